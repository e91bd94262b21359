/*
 * Checks ZModelRangeCache, a read-only grid computed from a begin, an end and a number of steps or
 * an increment, and ZEvaluationCache, which passes each value to an expression. The grid tests
 * read all points through Values and compare them with the expected list, then try lookups,
 * exclusions and a round trip through a document. The evaluation test uses Doubling as its
 * expression and covers success, failure and a clone that has no expression.
 */
#include "CalculationExpressionTestDouble.h"
#include "ZEvaluationCache.h"
#include "ZModelRangeCache.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <memory>

using ZData::DataError;

namespace
{

// Reads row by row with GetDataAtIndex, not with a range read, because the two can differ in the
// last point.
std::vector<double> Values(IDataStorage& storage)
{
    std::vector<double> out;
    for (unsigned int i = 0; i < storage.GetDataSize(); ++i)
    {
        ZDataValue v;
        EXPECT_EQ(storage.GetDataAtIndex(i, v), DataError::NoError);
        out.push_back(v.GetValue());
    }
    return out;
}

// y = 2x; fails for negative x.
class Doubling : public KavriTest::CalculationExpressionTestDouble
{
public:
    bool IsClassifiedAsAnEquation() override { return true; }
    // A result other than 0 means failure, and `result` is then left as it was; clearing it is up
    // to the storage.
    int OnEvaluate(ZDataValue x, ZDataValue& result) override
    {
        if (x.GetValue() < 0)
            return 1;
        result = ZDataValue(2.0 * x.GetValue());
        return 0;
    }
};
} // namespace

TEST(ZModelRangeCacheTest, StepsGiveAnEvenGridWithLookupsOnIt)
{
    // Four steps make five points, since both ends belong to the grid.
    ZModelRangeCache quarters(0.0, 1.0, 4u);
    EXPECT_EQ(Values(quarters), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(quarters.GetRegularInterval(), 0.25);
    EXPECT_TRUE(quarters.IsSortedAscending());
    // 0.6 / 0.25 = 2.4 is accepted as row 2, so this lookup does not ask for an exact grid value.
    // 1.5 would be row 6, past the last row 4, and only GetIndexOfAnyData reports it.
    EXPECT_EQ(quarters.GetIndexOfData(ZDataValue(0.6)), 2u);
    EXPECT_EQ(quarters.GetIndexOfData(ZDataValue(1.5)), ZData::NoDataIndex);
    EXPECT_EQ(quarters.GetIndexOfAnyData(ZDataValue(1.5)), 6u);
    // 0.3 lies at 1.2 and goes up to row 2. 1.2 lies at 4.8, and going up would leave the grid.
    EXPECT_EQ(quarters.GetNearestIndexOfAnyData(ZDataValue(0.3), true, false), 2u);
    EXPECT_EQ(quarters.GetNearestIndexOfAnyData(ZDataValue(1.2), true, true), ZData::NoDataIndex);
    ZDataValue v;
    EXPECT_EQ(quarters.GetDataAtIndex(5, v), DataError::InvalidIndex);
    EXPECT_TRUE(v.IsEmpty());
}

TEST(ZModelRangeCacheTest, AnIncrementThatMissesTheEndStopsShortButARangeReadEndsAtTheEnd)
{
    // The last computed point stays short of the end when it lies further away than the epsilon,
    // while a range read that reaches the last index ends with the end itself.
    ZModelRangeCache tenths(0.0, 1.0, 0.3);
    EXPECT_EQ(tenths.GetSteps(), 3u);
    EXPECT_EQ(tenths.GetIncrement(), 0.3);
    // Three increments reach 0.9 and a fourth would pass 1.0, so the computed points end there.
    EXPECT_DOUBLE_EQ(Values(tenths).back(), 3 * 0.3);
    QVector<ZDataValue> range;
    // The count is input and output: ten rows are asked for, and three, rows 1 to 3, are
    // delivered.
    unsigned int count = 10;
    ASSERT_EQ(tenths.GetDataRangeAtIndex(1, count, range), DataError::NoError);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(range.back().GetValue(), 1.0);
    // A count of zero still delivers the one row from 3 to the end. Read alone, it holds the
    // computed 0.9 and not the end value.
    count = 0;
    ASSERT_EQ(tenths.GetDataRangeAtIndex(3, count, range), DataError::NoError);
    EXPECT_EQ(count, 1u);
    EXPECT_DOUBLE_EQ(range[0].GetValue(), 0.9);
    // A failed read sets the count to zero.
    EXPECT_EQ(tenths.GetDataRangeAtIndex(4, count, range), DataError::InvalidIndex);
    EXPECT_EQ(count, 0u);
}

TEST(ZModelRangeCacheTest, ALastPointWithinTheEpsilonSnapsToTheEnd)
{
    ZModelRangeCache thirds(0.0, 1.0, 1.0 / 3.0);
    // The comparison is exact, so the last point must be the end itself, not a value close to it.
    EXPECT_EQ(Values(thirds).back(), 1.0);
}

TEST(ZModelRangeCacheTest, DegenerateRanges)
{
    // With no steps given, the range consists of its two ends.
    ZModelRangeCache pair(2.0, 5.0);
    EXPECT_EQ(Values(pair), (std::vector<double>{2, 5}));

    // An increment that points away from the end is dropped: it becomes 0 with a single step, and
    // the range still does not count as degenerate.
    ZModelRangeCache wrongSign(0.0, 1.0, -0.1);
    EXPECT_EQ(wrongSign.GetIncrement(), 0.0);
    EXPECT_EQ(wrongSign.GetSteps(), 1u);
    EXPECT_FALSE(wrongSign.IsDegenerate());

    // With zero steps the single point is the end of the range, not its begin.
    ZModelRangeCache single(3.0, 4.0, 0u);
    EXPECT_EQ(Values(single), (std::vector<double>{4}));
}

TEST(ZModelRangeCacheTest, ADescendingRangeIsNotSortedAscendingButFindsItsValues)
{
    ZModelRangeCache down(1.0, 0.0, 4u);
    EXPECT_FALSE(down.IsSortedAscending());
    // Rows count from the begin, so 0.25 is found at row 3: 1 - 3 * 0.25.
    EXPECT_EQ(down.GetIndexOfData(ZDataValue(0.25)), 3u);
}

TEST(ZModelRangeCacheTest, WritesAreIgnoredAndExclusionsKept)
{
    ZModelRangeCache storage(0.0, 1.0, 4u);
    // Numeric writes report success but leave the grid unchanged, so the result code does not tell
    // a caller that nothing was stored. Appending a string is refused.
    EXPECT_EQ(storage.AddData(ZDataValue(9.0)), DataError::NoError);
    EXPECT_EQ(storage.ModifyDataAtIndex(1, ZDataValue(9.0)), DataError::NoError);
    EXPECT_EQ(storage.DeleteDataRange(0, 3), DataError::NoError);
    EXPECT_EQ(storage.AddData(ZStringValue(QStringLiteral("9"))), DataError::InvalidOperation);
    EXPECT_EQ(Values(storage), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));

    QVector<IncludeExcludeRecoveryRec> records;
    // Ten rows from row 3 are clipped to the last row, 4.
    ASSERT_EQ(storage.ExcludeDataRange(3, 10, records), DataError::NoError);
    EXPECT_EQ(records, (QVector<IncludeExcludeRecoveryRec>{{1, 3, 4}}));
    EXPECT_EQ(storage.ExcludeDataRange(5, 1, records), DataError::InvalidIndex);
    EXPECT_EQ(storage.ExcludeDataRange(0, 0, records), DataError::InvalidIndex);
    ZDataValue last;
    storage.GetDataAtIndex(4, last);
    EXPECT_TRUE(last.HasFlag(ZDataValue::ExcludedFlag));
    EXPECT_FALSE(storage.HasNonExcludedDataInRange(3, 4));

    std::unique_ptr<IDataStorage> copy(storage.Clone());
    EXPECT_TRUE(copy->HasExcludedDataInRange(4, 4));
    EXPECT_EQ(copy->GetDataSize(), 5u);

    // Clearing drops the exclusions, while the five points remain because they follow from the
    // range.
    ASSERT_EQ(storage.ClearCache(), DataError::NoError);
    EXPECT_FALSE(storage.HasExcludedData());
    EXPECT_EQ(storage.GetDataSize(), 5u);
}

TEST(ZModelRangeCacheTest, SaveAndOpen)
{
    ZModelRangeCache storage(0.0, 1.0, 4u);
    QVector<IncludeExcludeRecoveryRec> records;
    storage.ExcludeDataRange(1, 1, records);
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("IndependentStorageElement"));
    storage.Save(element);
    EXPECT_EQ(element.attribute(QStringLiteral("ModelRangeCacheInc")), QStringLiteral("0.25"));
    EXPECT_EQ(element.attribute(QStringLiteral("ModelRangeCacheSteps")), QStringLiteral("4"));
    EXPECT_EQ(element.attribute(QStringLiteral("CacheEpsilon")), QStringLiteral("1e-08"));

    ZModelRangeCache opened;
    opened.Open(element);
    EXPECT_EQ(opened.GetIncrement(), 0.25);
    EXPECT_EQ(Values(opened), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_TRUE(opened.HasExcludedDataInRange(1, 1));

    // Steps from a document are truncated and kept addressable.
    element.setAttribute(QStringLiteral("ModelRangeCacheSteps"), QStringLiteral("2.9"));
    element.removeAttribute(QStringLiteral("CacheEpsilon"));
    opened.Open(element);
    EXPECT_EQ(opened.GetSteps(), 2u);
    EXPECT_EQ(opened.GetEpsilon(), 1e-8);
    // 1e12 does not fit into 32 bits, and one more point than steps must still be countable. The
    // size must not wrap to zero.
    element.setAttribute(QStringLiteral("ModelRangeCacheSteps"), QStringLiteral("1e12"));
    opened.Open(element);
    EXPECT_GT(opened.GetDataSize(), 0u);
}

TEST(ZEvaluationCacheTest, EvaluatesThroughItsExpression)
{
    // Declared before the storage, which receives its address, so it is destroyed after it.
    Doubling expression;
    ZEvaluationCache storage(&expression);
    ZDataValue result(5.0);
    ASSERT_EQ(storage.EvaluateAt(ZDataValue(1.5), result), DataError::NoError);
    EXPECT_EQ(result.GetValue(), 3.0);
    // The expression fails for a negative value. The storage turns that into InvalidValue and
    // empties the result left from the call before.
    EXPECT_EQ(storage.EvaluateAt(ZDataValue(-1.0), result), DataError::InvalidValue);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(storage.GetEpsilon(), 1e-7);

    // The clone does not take the expression along, so evaluating reports NoDataConnection and
    // clears the 5.0 put in beforehand.
    std::unique_ptr<IDataStorage> copy(storage.Clone());
    result = ZDataValue(5.0);
    EXPECT_EQ(copy->EvaluateAt(ZDataValue(1.5), result), DataError::NoDataConnection);
    EXPECT_TRUE(result.IsEmpty());

    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("DependentStorageElement"));
    storage.SetEpsilon(1e-3);
    storage.Save(element);
    ZEvaluationCache opened;
    opened.Open(element);
    EXPECT_EQ(opened.GetEpsilon(), 1e-3);
    // Opening without the attribute gives 1e-8, neither the 1e-3 read before nor the 1e-7 of a
    // newly built storage.
    element.removeAttribute(QStringLiteral("CacheEpsilon"));
    opened.Open(element);
    EXPECT_EQ(opened.GetEpsilon(), 1e-8);
}
