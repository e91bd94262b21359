/*
 * Compares column statistics with figures worked out by hand: which rows count, when a result is
 * announced, and how results are saved and opened. Values go into a VectorColumn, SetInputs hands
 * that column to ZDataStats, and the result comes back through ReportStatistics, through the
 * column's completion event, or from CalculateStatsInline as a list. StatsEventRecorder listens to
 * that event and has to be connected before the calculation starts, or its count comes out too
 * low.
 */
#include "VectorColumnTestSupport.h"
#include "ZDataStats.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

using namespace KavriTest;

namespace
{
// Counts the statistics events a column raises and keeps the last record.
struct StatsEventRecorder : ZEventHandlerHost
{
    explicit StatsEventRecorder(ZData::IDataRead& column)
    {
        // The event is raised on the column, so the recorder can be connected before a ZDataStats
        // object exists.
        column.StatsCalculationComplete.AddDelegate(MakeDelegate(this, &StatsEventRecorder::OnComplete));
    }
    void OnComplete(ZData::IDataRead&, ZData::ZDataStatsEventArgs& args)
    {
        ++events;
        // Copied, because the test reads the record after the event arguments are gone.
        last = args.info;
    }
    int events = 0;
    ZStatisticsInfo last;
};

ZDataValue Flagged(double value, unsigned int flag)
{
    // The value is otherwise an ordinary number, so a row that is skipped is skipped for its flag
    // alone.
    ZDataValue v(value);
    v.SetFlag(flag);
    return v;
}

// Statistics over the rows 0, 1, 2.
class DataStatsOnThreeRows : public ::testing::Test
{
protected:
    DataStatsOnThreeRows()
    {
        column.Fill(3, 0.0, 1.0, [](double x) { return x; });
        stats.SetInputs(&column, 0, nullptr);
    }

    VectorColumn column;
    // Declared after column, which its initializer uses. Destruction runs in reverse, so stats and
    // recorder both go before the column they refer to.
    StatsEventRecorder recorder{column};
    ZDataStats stats;
};

// The values at rows 0, 1, 2, ...
void FillRows(VectorColumn& column, const std::vector<ZDataValue>& values)
{
    for (const ZDataValue& v : values)
    {
        // The size before the append is the index of the new row: with three rows present the next
        // independent value is 3.
        column.xs.append(ZDataValue(double(column.xs.size())));
        column.ys.append(v);
    }
}

double Stat(const ZStatisticsInfo& info, ZStatisticsInfo::Statistic which)
{
    // Returns the number whether or not it is valid, so tests that care check IsValid as well.
    return info.statistics[which].GetValue();
}
} // namespace

TEST(DataStatsTest, CountsOnlyUsableRows)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<ZDataValue> values;
        bool usePreview;
        double minimum, maximum, mean, count, deviation;
    };
    // Deviations divide by n - 1. For 1, 2, 3, 4 the squared distances from 2.5 add up to 5,
    // giving sqrt(5 / 3); for 2, 8, 5 they add up to 18 around 5, giving sqrt(18 / 2) = 3.
    const Case cases[] = {
        {"plain",
         {ZDataValue(1.0), ZDataValue(2.0), ZDataValue(3.0), ZDataValue(4.0)},
         false,
         1,
         4,
         2.5,
         4,
         std::sqrt(5.0 / 3.0)},
        {"excluded",
         {ZDataValue(1.0), Flagged(100.0, ZDataValue::ExcludedFlag), ZDataValue(3.0)},
         false,
         1,
         3,
         2,
         2,
         std::sqrt(2.0)},
        {"preview left out",
         {ZDataValue(2.0), Flagged(8.0, ZDataValue::PreviewFlag), ZDataValue(4.0)},
         false,
         2,
         4,
         3,
         2,
         std::sqrt(2.0)},
        {"preview counted",
         {ZDataValue(2.0), Flagged(8.0, ZDataValue::PreviewFlag), ZDataValue(5.0)},
         true,
         2,
         8,
         5,
         3,
         3.0},
        {"not a number",
         {ZDataValue(nan), ZDataValue(-5.0), ZDataValue(7.0)},
         false,
         -5,
         7,
         1,
         2,
         std::sqrt(72.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VectorColumn column;
        FillRows(column, c.values);
        // A new column and recorder in each pass keep the expected event count at 1 for each case.
        StatsEventRecorder recorder(column);
        ZDataStats stats;
        stats.SetInputs(&column, 0, nullptr);
        // Set before the calculation, since it decides whether the row with the preview flag is
        // counted.
        stats.SetUsePreviewDataForStats(c.usePreview);
        ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QStringLiteral("column")));

        EXPECT_EQ(recorder.events, 1);
        ZStatisticsInfo info;
        stats.ReportStatistics(info);
        EXPECT_TRUE(info.complete);
        EXPECT_EQ(info.progress, 100);
        EXPECT_DOUBLE_EQ(Stat(info, ZStatisticsInfo::Minimum), c.minimum);
        EXPECT_DOUBLE_EQ(Stat(info, ZStatisticsInfo::Maximum), c.maximum);
        EXPECT_DOUBLE_EQ(Stat(info, ZStatisticsInfo::Mean), c.mean);
        EXPECT_DOUBLE_EQ(Stat(info, ZStatisticsInfo::Count), c.count);
        // Roots and divisions may round differently from the expected expression, so this check
        // has a fixed tolerance instead of the few last-place units allowed above.
        EXPECT_NEAR(Stat(info, ZStatisticsInfo::StandardDeviation), c.deviation, 1e-12);
        EXPECT_TRUE(info.statistics[ZStatisticsInfo::StandardDeviation].IsValid());
        // The record sent with the event has to carry the same result as the one asked for
        // afterwards.
        EXPECT_DOUBLE_EQ(Stat(recorder.last, ZStatisticsInfo::Mean), c.mean);
    }
}

// The steps build on each other: the event count grows from 1 to 3 over the whole test, so a step
// cannot be moved or dropped without changing the later expectations.
TEST_F(DataStatsOnThreeRows, FollowsAppendsUntilStoppedAndReportsAnEmptiedColumn)
{
    ZStatisticsInfo info;
    stats.ReportStatistics(info);
    // Before the first calculation a report is possible, but it is incomplete and its values are
    // invalid.
    EXPECT_FALSE(info.complete);
    EXPECT_FALSE(info.statistics[ZStatisticsInfo::Minimum].IsValid());

    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    column.Append(3.0, 9.0);
    // The two numbers are the first and last changed row, both 3 for the single row just appended.
    column.Announce(3, 3);
    stats.ReportStatistics(info);
    EXPECT_DOUBLE_EQ(Stat(info, ZStatisticsInfo::Count), 4.0);
    // (0 + 1 + 2 + 9) / 4 = 3.
    EXPECT_DOUBLE_EQ(Stat(info, ZStatisticsInfo::Mean), 3.0);
    EXPECT_EQ(recorder.events, 2);

    stats.StopCalculatingStatistics();
    column.Append(4.0, 100.0);
    column.Announce(4, 4);
    stats.ReportStatistics(info);
    // Had the row with 100 been taken in after the stop, the count would be 5.
    EXPECT_DOUBLE_EQ(Stat(info, ZStatisticsInfo::Count), 4.0);
    EXPECT_EQ(recorder.events, 2);

    // Emptied: one event with a fresh list marked complete, though it has no minimum or maximum.
    column.xs.clear();
    column.ys.clear();
    // Announced after both lists are empty, so a recalculation finds no rows. The range 0 to 4
    // covers the five rows that were there.
    column.Announce(0, 4, ZData::DataValueChangeAction::Deleted);
    // This event arrives even though calculating was stopped earlier.
    EXPECT_EQ(recorder.events, 3);
    EXPECT_TRUE(recorder.last.complete);
    EXPECT_FALSE(recorder.last.statistics[ZStatisticsInfo::Minimum].IsValid());
}

TEST_F(DataStatsOnThreeRows, SwitchedOffCalculatesNothing)
{
    stats.DoNotCalculateStats(true);
    // While switched off, a restart and a call with a plain number are both refused, and no worker
    // is created for either.
    EXPECT_FALSE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    EXPECT_FALSE(stats.CalculateStatistics(2, QString()));
    EXPECT_EQ(recorder.events, 0);
    EXPECT_EQ(stats.GetWorker(), nullptr);
    stats.DoNotCalculateStats(false);
    // Switching back on is enough for the same object to calculate again, with its inputs still
    // set.
    EXPECT_TRUE(stats.CalculateStatistics(0, QString()));
    EXPECT_EQ(recorder.events, 1);
}

TEST(DataStatsTest, SavesSevenStatisticsAndOpensAnEmptyElementAsCompleteZeros)
{
    QDomDocument doc;
    QDomElement saved = doc.createElement(QStringLiteral("Statistics"));
    ZDataStats fresh;
    fresh.Save(saved);
    const char* const names[] = {"StatMin",   "StatMax",  "StatMean", "StatStdDev",
                                 "StatCount", "StatMode", "StatArea"};
    // Seven statistics with two attributes each, the value and its validity flag.
    EXPECT_EQ(saved.attributes().count(), 14);
    for (const char* name : names)
    {
        EXPECT_TRUE(saved.hasAttribute(QLatin1String(name))) << name;
        EXPECT_EQ(saved.attribute(QLatin1String(name) + QLatin1String("Valid")), QStringLiteral("FALSE"))
            << name;
    }

    QDomElement empty = doc.createElement(QStringLiteral("Statistics"));
    ZDataStats opened;
    // The element has no attributes at all, which must read as a finished calculation with invalid
    // zeros and not as one still to be run.
    opened.Open(empty);
    EXPECT_TRUE(opened.IsComplete());
    EXPECT_EQ(opened.GetPercentComplete(), 100u);
    for (int i = 0; i < ZDataStats::kSavedCount; ++i)
    {
        EXPECT_FALSE(opened.GetCurrentStatistics()[i].IsValid()) << i;
        EXPECT_EQ(opened.GetCurrentStatistics()[i].GetValue(), 0.0) << i;
    }
}

// The immediate minimum and maximum skip what the statistics would not count, and stay invalid without
// a value that counts.
TEST(DataStatsTest, InlineMinimumAndMaximumNeedACountedValue)
{
    ZDataValue text(3.0);
    // The value still holds 3.0, so it has to be skipped for its state. If it were counted, the
    // second case would report a maximum of 3 instead of 2.
    text.SetState(ZDataValue::StateText);
    struct Case
    {
        const char* name;
        std::vector<ZDataValue> values;
        bool usePreview;
        bool valid;
        double minimum, maximum;
    };
    // With nothing counted, the minimum stays at the largest double and the maximum at the most
    // negative one, where any counted value would replace them. They carry no meaning while
    // IsValid is false.
    const Case cases[] = {
        {"nothing counted",
         {Flagged(-5.0, ZDataValue::ExcludedFlag), Flagged(9.0, ZDataValue::PreviewFlag), text,
          ZDataValue(std::numeric_limits<double>::quiet_NaN()), ZDataValue()},
         false,
         false,
         std::numeric_limits<double>::max(),
         -std::numeric_limits<double>::max()},
        {"one counted among skipped",
         {Flagged(-5.0, ZDataValue::ExcludedFlag), ZDataValue(2.0), Flagged(9.0, ZDataValue::PreviewFlag),
          text},
         false,
         true,
         2.0,
         2.0},
        {"preview counted", {ZDataValue(2.0), Flagged(9.0, ZDataValue::PreviewFlag)}, true, true, 2.0, 9.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VectorColumn column;
        FillRows(column, c.values);
        ZDataStats stats;
        stats.SetInputs(&column, 0, nullptr);
        stats.SetUsePreviewDataForStats(c.usePreview);
        QList<ZPhysicalQuantity> list;
        stats.CalculateStatsInline(list);
        // The list is indexed by statistic below, so a short list has to end the test here.
        ASSERT_EQ(list.size(), int(ZStatisticsInfo::StatisticCount));
        EXPECT_EQ(list[ZStatisticsInfo::Minimum].IsValid(), c.valid);
        EXPECT_EQ(list[ZStatisticsInfo::Maximum].IsValid(), c.valid);
        // Compared exactly, because a minimum or maximum is one of the inputs and involves no
        // arithmetic.
        EXPECT_EQ(list[ZStatisticsInfo::Minimum].GetValue(), c.minimum);
        EXPECT_EQ(list[ZStatisticsInfo::Maximum].GetValue(), c.maximum);
    }
}
