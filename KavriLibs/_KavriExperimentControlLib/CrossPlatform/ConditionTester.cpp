/*
 * Builds the test that belongs to a trigger mode and decides whether a watched value meets its
 * level. The tests share one tolerant comparison, so a value within the tolerance counts as being
 * at the level. Above, below and equals look at the current value alone, while the two edge tests
 * also remember the last one and so depend on call order.
 */
#include "ConditionTester.h"
#include "NoTest.h"
#include "ValueAboveTest.h"
#include "ValueBelowTest.h"
#include "ValueEqualsTest.h"
#include "ValueFallsBelowTest.h"
#include "ValueRisesAboveTest.h"
#include "ZDoubleHelper.h"

int ConditionTester::Compare(const ZDataValue& a, const ZDataValue& b)
{
    return ZDoubleHelper::Compare(a.GetRealOrNaN(), b.GetRealOrNaN(), kTolerance);
}

std::unique_ptr<ConditionTester> ConditionTester::Create(ZData::TriggerMode::Enum behavior,
                                                         const ZDataValue& level)
{
    switch (behavior)
    {
    case ZData::TriggerMode::None:
        return std::make_unique<NoTest>(level);
    case ZData::TriggerMode::PositiveEdge:
        return std::make_unique<ValueRisesAboveTest>(level);
    case ZData::TriggerMode::NegativeEdge:
        return std::make_unique<ValueFallsBelowTest>(level);
    case ZData::TriggerMode::IsAbove:
        return std::make_unique<ValueAboveTest>(level);
    case ZData::TriggerMode::IsBelow:
        return std::make_unique<ValueBelowTest>(level);
    case ZData::TriggerMode::Equals:
        return std::make_unique<ValueEqualsTest>(level);
    case ZData::TriggerMode::Immediate:
        break;
    }
    // Reached for Immediate and for values outside the enum, so callers must check for null.
    return nullptr;
}

bool NoTest::Test(const ZDataValue&)
{
    return true;
}

bool ValueAboveTest::Test(const ZDataValue& value)
{
    return Compare(value, mLevel) >= 0;
}

bool ValueBelowTest::Test(const ZDataValue& value)
{
    return Compare(value, mLevel) <= 0;
}

bool ValueEqualsTest::Test(const ZDataValue& value)
{
    return Compare(value, mLevel) == 0;
}

bool ValueRisesAboveTest::Test(const ZDataValue& value)
{
    // The first value only primes the test. Touching the level counts on both sides: with level 5,
    // the values 4, 5, 6 fire at 5 and again at 6.
    const bool fires = mHasPrevious && Compare(mPrevious, mLevel) <= 0 && Compare(mLevel, value) <= 0;
    mPrevious = value;
    mHasPrevious = true;
    return fires;
}

bool ValueFallsBelowTest::Test(const ZDataValue& value)
{
    const bool fires = mHasPrevious && Compare(mPrevious, mLevel) >= 0 && Compare(mLevel, value) >= 0;
    mPrevious = value;
    mHasPrevious = true;
    return fires;
}
