#pragma once
#include "ConditionTester.h"

// Passes when the data rises through the level: the previous value at or below it, the new one at or above.
// The first value after construction or Reset only becomes the previous one.
class ValueRisesAboveTest : public ConditionTester
{
public:
    using ConditionTester::ConditionTester;
    void Reset() override { mHasPrevious = false; }
    bool Test(const ZDataValue& value) override;

private:
    ZDataValue mPrevious{0.0};
    bool mHasPrevious = false;
};
