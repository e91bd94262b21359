/*
 * Checks how a clock column turns timer ticks into an evenly spaced series of time values in
 * seconds, and how it treats runs, data sets, its period and its XML form. Most tests build a
 * column with Clock, open a run with StartRun, drive it through TickAfter with milliseconds and
 * compare the stored values with an ideal series. Clock must run before StartRun, since both work
 * on the one instance held by the fixture. The XML tests read into separate columns, so nothing
 * they find can be left over from the one that was saved.
 */
#include "ClockTimerTestSupport.h"
#include "ZClockTimerMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataSet.h"

#include <QDomDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;
using ZData::RecordingMode;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
const ExperimentUID kClockID =
    ExperimentUID::FromString(QStringLiteral("{c1c1c1c1-0000-0000-0000-000000000001}"));
const ExperimentUID kClockRunSet =
    ExperimentUID::FromString(QStringLiteral("{c1c1c1c1-0000-0000-0000-000000000002}"));

class ClockTimerMeasurementTest : public ClockTimerFixture
{
protected:
    // Replaces the fixture's column, so references and set pointers taken from an earlier call are
    // dead afterwards. A refused period is reported, but the test carries on.
    ZClockTimerMeasurement& Clock(bool tracksRuns, bool fixedLength, double period)
    {
        clock = std::make_unique<ZClockTimerMeasurement>(nullptr, kClockID, tracksRuns, fixedLength);
        EXPECT_TRUE(clock->SetSamplePeriod(period));
        return *clock;
    }

    // Opens run 1 and returns the set now being collected, which is null when the column does not
    // track runs.
    ZDataSet* StartRun(RecordingMode::Enum mode = RecordingMode::Continuous)
    {
        clock->StartCollectingData(kClockRunSet, RunGroup::Run, 1, mode, 0.0, false, ZData::MaxTimeValue,
                                   true);
        return clock->GetCollectingDataSet();
    }

    void TearDown() override
    {
        // The column goes first, so that it never outlives what the base fixture tears down.
        clock.reset();
        ClockTimerFixture::TearDown();
    }

    std::unique_ptr<ZClockTimerMeasurement> clock;
};

// Each expected point is computed from its index, not by adding periods up, so rounding does not
// build up. The size assertion leaves only this helper; the calling test goes on.
void ExpectSeries(const std::vector<double>& values, double first, double period, size_t count)
{
    ASSERT_EQ(count, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(first + double(i) * period, values[i], 1e-9) << "point " << i;
}
} // namespace

TEST_F(ClockTimerMeasurementTest, FirstTickWritesTwoPointsAndLaterTicksOneEach)
{
    Clock(true, false, 0.05);
    ZDataSet* set = StartRun();
    ASSERT_NE(nullptr, set);
    EXPECT_TRUE(clock->GetTickTimer().IsActive());
    EXPECT_EQ(50, clock->GetTickTimer().GetInterval());
    EXPECT_TRUE(Values(set).empty());

    // The series starts one interval back, so the first 50 ms already span 0 to 0.05 and give two
    // points.
    TickAfter(*clock, 50);
    ExpectSeries(Values(set), 0.0, 0.05, 2);
    TickAfter(*clock, 50);
    ExpectSeries(Values(set), 0.0, 0.05, 3);

    // A late tick adds the whole periods and carries the remainder into the next tick.
    const double base = clock->GetTimeBase();
    // 120 ms hold two whole periods and 20 ms over: three points become five and the time base
    // moves by 100. The next 30 ms complete the 50 needed for a sixth point.
    TickAfter(*clock, 120);
    ExpectSeries(Values(set), 0.0, 0.05, 5);
    EXPECT_DOUBLE_EQ(base + 100.0, clock->GetTimeBase());
    TickAfter(*clock, 30);
    ExpectSeries(Values(set), 0.0, 0.05, 6);
}

TEST_F(ClockTimerMeasurementTest, TimerIntervalFollowsThePeriodButNeverBelowFiftyMilliseconds)
{
    struct Case
    {
        double period;
        int interval;
        size_t pointsPerLaterTick;
    };
    // At 0.01 s the timer stays at 50 ms, so each later tick has to add 50 / 10 = 5 points.
    for (const Case& c : {Case{1.0, 1000, 1}, Case{0.05, 50, 1}, Case{0.01, 50, 5}, Case{0.2, 200, 1}})
    {
        Clock(true, false, c.period);
        ZDataSet* set = StartRun();
        EXPECT_EQ(c.interval, clock->GetTickTimer().GetInterval()) << c.period;
        TickAfter(*clock, c.interval);
        // The first tick also writes the starting value, so only the second one shows the steady
        // rate.
        const size_t afterFirst = Values(set).size();
        TickAfter(*clock, c.interval);
        EXPECT_EQ(c.pointsPerLaterTick, Values(set).size() - afterFirst) << c.period;
        clock->StopCollectingData(ZData::MaxTimeValue);
    }
}

TEST_F(ClockTimerMeasurementTest, ClockKeepsWallTimeOverManyTicksWhateverThePeriod)
{
    // Periods whose tick advance is not a whole number of milliseconds, or not exactly representable.
    for (double period : {0.009, 0.0095, 0.03, 0.007})
    {
        Clock(true, false, period);
        ZDataSet* set = StartRun();
        const long long start = now;
        // 2000 ticks make 100 s. At 9 ms a tick holds five periods, 45 ms; dropping the other 5 ms
        // each time would leave the clock 10 s behind.
        for (int i = 0; i < 2000; ++i)
            TickAfter(*clock, 50);
        // The series started one interval in the past; it stays within one period of the wall clock.
        const double wall = (now - start + 50) / 1000.0;
        const std::vector<double> values = Values(set);
        ASSERT_FALSE(values.empty());
        // The last value may not run ahead of the wall clock, and must lie less than two periods
        // behind it, for example under 0.06 s at a period of 0.03.
        EXPECT_LE(values.back(), wall) << period;
        EXPECT_GT(values.back() + 2 * period, wall) << period;
        clock->StopCollectingData(ZData::MaxTimeValue);
    }
}

TEST_F(ClockTimerMeasurementTest, MovingBackHoldsTheClockOrCutsThePoints)
{
    Clock(true, false, 0.05);
    ZDataSet* set = StartRun();
    TickAfter(*clock, 50);
    TickAfter(*clock, 150); // 0 .. 0.2

    // With false the clock goes back to 0.1 but the five points stay.
    clock->SetCurrentTimeValue(ZDataValue(0.1), false);
    ExpectSeries(Values(set), 0.0, 0.05, 5);
    // The 0.1 s gap must pass on the wall clock before the clock adds anything.
    TickAfter(*clock, 100);
    // The clock has only caught up with 0.2, which already has its point.
    ExpectSeries(Values(set), 0.0, 0.05, 5);
    TickAfter(*clock, 100);
    EXPECT_GT(Values(set).size(), 5u);

    // With true the points after 0.12 are cut, leaving 0, 0.05 and 0.1. Going to 0.4 then fills
    // the series up to 0.4 / 0.05 + 1 = 9 points.
    clock->SetCurrentTimeValue(ZDataValue(0.12), true);
    ExpectSeries(Values(set), 0.0, 0.05, 3);
    clock->GotoReplayTime(0.4);
    ExpectSeries(Values(set), 0.0, 0.05, 9);
}

TEST_F(ClockTimerMeasurementTest, WithoutRunTrackingRunsLeaveTheClockAlone)
{
    Clock(false, false, 0.05);
    EXPECT_EQ(nullptr, StartRun());
    EXPECT_FALSE(clock->GetTickTimer().IsActive());
    EXPECT_EQ(0u, clock->GetNumberOfDataSets(ZData::DataSetFilter::AllSets));
}

TEST_F(ClockTimerMeasurementTest, ManualAndPreStartRunsTakeValuesAsPreview)
{
    for (RecordingMode::Enum mode :
         {RecordingMode::Continuous, RecordingMode::Manual, RecordingMode::PreStart})
    {
        Clock(true, false, 0.05);
        ZDataSet* set = StartRun(mode);
        ASSERT_NE(nullptr, set);
        // Only a continuous run takes its values for good at once; the set and the column must
        // agree on this.
        const bool preview = mode != RecordingMode::Continuous;
        EXPECT_EQ(preview, set->IsPreviewIntake()) << mode;
        EXPECT_EQ(preview, clock->IsPreviewRecording()) << mode;
    }
}

TEST_F(ClockTimerMeasurementTest, KeepingFromBeforeZeroSnapsToTheGridBeforeZero)
{
    Clock(true, false, 0.1);
    ZDataSet* set = StartRun(RecordingMode::PreStart);
    ASSERT_NE(nullptr, set);
    TickAfter(*clock, 100);
    TickAfter(*clock, 100);

    // 12.6 periods before zero: the kept series starts 13 periods before it.
    clock->StartKeepingData(-1.26, 0.0, RecordingMode::Continuous, ZData::MaxTimeValue);

    // Keeping is finished within the call, with no task left for a later tick.
    EXPECT_FALSE(set->HasKeepTask());
    // Rounding to 12 periods would start the series at -1.2, later than the -1.26 asked for.
    EXPECT_NEAR(set->GetTimeOffset(), 1.3, 1e-9);
}

TEST_F(ClockTimerMeasurementTest, CreateDataSetNamesAndNumbersTheSets)
{
    Clock(false, true, 0.05);
    ExperimentUID id;
    // The null ID is filled in, and %1 takes the next group number, which then moves on to 2.
    clock->CreateDataSet(id, "Set #%1", 3.0);
    ZDataSet* set = clock->GetDataSet(id);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ("Set #1", set->GetName());
    EXPECT_EQ(1u, set->GetDataGroupNumber());
    EXPECT_EQ(2u, static_cast<unsigned int>(set->GetDataGroup()));
    EXPECT_EQ(2u, clock->GetNextGroupNumber());
    // A fixed-length set is filled without any tick: 3.0 / 0.05 steps plus the point at zero.
    ExpectSeries(Values(set), 0.0, 0.05, 61);

    Clock(true, true, 0.05);
    ExperimentUID none;
    // A column that tracks runs refuses sets made this way: the ID stays null and no group number
    // is used up.
    clock->CreateDataSet(none, "Set #%1", 3.0);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(1u, clock->GetNextGroupNumber());
    EXPECT_EQ(0u, clock->GetNumberOfDataSets(ZData::DataSetFilter::AllSets));
}

TEST_F(ClockTimerMeasurementTest, PeriodChangeKeepsFixedLengthSetsAndEmptiesOthers)
{
    for (bool fixedLength : {true, false})
    {
        Clock(false, fixedLength, 0.05);
        ExperimentUID id;
        clock->CreateDataSet(id, "", 3.0);
        if (!fixedLength)
        {
            // The interval from 0 to 3 is set by hand here, so that the period change has
            // something to empty.
            ASSERT_EQ(0u, clock->GetDataSet(id)->_SetReceiverIntervalStorageEndValue(
                              ZDataValue(0.0), ZDataValue(3.0), false, true));
        }
        ASSERT_TRUE(clock->SetSamplePeriod(0.1));
        const std::vector<double> values = Values(clock->GetDataSet(id));
        // The length of 3 s is kept and refilled at the new spacing: 3.0 / 0.1 + 1 = 31 points.
        if (fixedLength)
            ExpectSeries(values, 0.0, 0.1, 31);
        else
            EXPECT_TRUE(values.empty());
    }
}

TEST_F(ClockTimerMeasurementTest, UnusablePeriodsAreRefused)
{
    Clock(true, false, 0.05);
    // NaN needs its own case because every ordering comparison with it is false, so a plain test
    // for "zero or less" would let it through.
    for (double period : std::vector<double>{0.0, -0.1, std::nan(""), INFINITY})
        EXPECT_FALSE(clock->SetSamplePeriod(period)) << period;
    EXPECT_DOUBLE_EQ(0.05, clock->GetSamplePeriod());
}

TEST_F(ClockTimerMeasurementTest, PeriodIsReadInSecondsOrMillisecondsAndBrokenPeriodsKeepTheDefault)
{
    struct Case
    {
        const char* periodIsDouble; // null: absent
        const char* period;
        double expected;
    };
    // Without PeriodIsDouble, or with FALSE, the number is in milliseconds, so "50" gives 0.05;
    // with TRUE or 1 it is in seconds. Zero, negative, non-finite and unreadable periods leave the
    // default of 1.0.
    const Case cases[] = {
        {nullptr, "50", 0.05}, {"TRUE", "0.05", 0.05}, {"1", "0.25", 0.25},  {"FALSE", "250", 0.25},
        {nullptr, "0", 1.0},   {"TRUE", "0", 1.0},     {"TRUE", "nan", 1.0}, {"TRUE", "inf", 1.0},
        {"TRUE", "-0.5", 1.0}, {nullptr, "abc", 1.0},
    };
    for (const Case& c : cases)
    {
        QDomDocument document;
        QDomElement element = document.createElement("DataSource");
        if (c.periodIsDouble != nullptr)
            element.setAttribute("PeriodIsDouble", c.periodIsDouble);
        element.setAttribute("Period", c.period);
        ZClockTimerMeasurement opened{nullptr};
        opened.Open(element);
        EXPECT_DOUBLE_EQ(c.expected, opened.GetSamplePeriod()) << c.period;
    }
}

TEST_F(ClockTimerMeasurementTest, SaveWritesFlagsAndPeriodThatOpenReadsBack)
{
    Clock(false, true, 0.05);
    ExperimentUID id;
    // Creating a set moves the next group number to 2, so the saved number differs from that of a
    // new column. The two flags also have opposite values, which would show up a swap.
    clock->CreateDataSet(id, "Set #%1", 1.0);
    QDomDocument document;
    QDomElement element = document.createElement("DataSource");
    clock->Save(element);
    EXPECT_EQ("TRUE", element.attribute("PeriodIsDouble"));
    EXPECT_EQ("0.05", element.attribute("Period"));
    EXPECT_EQ("FALSE", element.attribute("TracksRuns"));
    EXPECT_EQ("TRUE", element.attribute("UseFixedLengthDataSets"));
    EXPECT_EQ("2", element.attribute("NextGroupNumber"));

    ZClockTimerMeasurement opened{nullptr};
    opened.Open(element);
    EXPECT_DOUBLE_EQ(0.05, opened.GetSamplePeriod());
    EXPECT_FALSE(opened.GetTracksRuns());
    EXPECT_TRUE(opened.GetUseFixedLengthDataSets());
    EXPECT_EQ(2u, opened.GetNextGroupNumber());
}
