/*
 * Runs a ZDataStats on small synthetic columns and checks the figures it delivers, the row blocks
 * it reads and the events it raises. A test fills its columns, connects them with SetInputs and
 * where needed a bundle, starts a pass with kRestart, then pumps until the results are in. Columns
 * may be held, set live, or made to fail one read, so that a restart, a stop or a destruction
 * meets the worker in the middle of a pass. Columns and bundles are declared before the statistics
 * that use them, so they are destroyed later and outlive the worker's reads.
 */
#include "StatsTestSupport.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZInputAdapterChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZSelectionEventArgs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <thread>

using namespace KavriTest;
using ZData::DataValueChangeAction;

namespace
{
// One row of the expected results. An empty ys selects the generated random columns; otherwise xs
// needs at least as many entries as ys, because the loop over ys indexes both. Only deviation and
// area carry a validity flag: the other figures must be valid in every case. The deviation and
// area values are compared even where their flag is false.
struct StatsOracleCase
{
    const char* name;
    std::vector<double> xs;
    std::vector<double> ys;
    double count;
    double mean;
    double deviation;
    bool deviationValid;
    double minimum;
    double maximum;
    double area;
    bool areaValid;
};
#include "stats_table.inc"

// The random column of stats_oracle.py, made by the same generator.
void FillOracleRandomColumns(StatsColumn& x, StatsColumn& y)
{
    // The state is unsigned 64 bit, so the multiplication and addition wrap modulo 2^64, which the
    // language defines. The expected figures belong to this exact sequence: another constant,
    // shift or order of draws makes different columns and the table no longer fits.
    std::uint64_t state = kStatsRandomSeed;
    const auto next = [&state]
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    for (unsigned int row = 0; row < kStatsRandomRows; ++row)
    {
        // The top 53 bits scaled by 2^-53 give a number in [0, 1) that a double holds exactly,
        // here spread over [-100, 100). This draw comes before the one in the switch, and both
        // happen for every row, so a row's kind never shifts the numbers of the rows after it.
        ZDataValue value(double(next() >> 11) * 0x1p-53 * 200.0 - 100.0);
        // The top five bits give 0 to 31, so about 6 rows in 32 become special and the rest stay
        // plain numbers. Cases 2 to 5 keep the drawn number and change only its state or flag, so
        // a row treated wrongly shows up in the sums and not just in the count.
        switch (next() >> 59)
        {
        case 0:
            value = ZDataValue(std::numeric_limits<double>::quiet_NaN());
            break;
        case 1:
            value = ZDataValue();
            break;
        case 2:
            value.SetState(ZDataValue::StateImaginary);
            break;
        case 3:
            value.SetState(ZDataValue::StateText);
            break;
        case 4:
            value.SetFlag(ZDataValue::ExcludedFlag);
            break;
        case 5:
            value.SetFlag(ZDataValue::PreviewFlag);
            break;
        default:
            break;
        }
        x.Append(ZDataValue(row / 100.0));
        y.Append(value);
    }
}

// The tolerance scales with the expected value, so an expected 0 demands exactly 0. A NaN result
// fails too, since no comparison with NaN is true.
void ExpectRelative(double actual, double expected)
{
    EXPECT_LE(std::fabs(actual - expected), 1e-12 * std::fabs(expected)) << actual << " vs " << expected;
}

// The values 1 to n, whose mean is (n + 1) / 2: 12500.5 for 25000 rows. A block lost or counted
// twice therefore changes the mean as well as the count.
std::vector<double> Ramp(unsigned int n)
{
    std::vector<double> values(n);
    std::iota(values.begin(), values.end(), 1.0);
    return values;
}

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class DataStatsWorkerTest : public StatsWorkerFixture
{
};
} // namespace

TEST_F(DataStatsWorkerTest, MatchesTheOracleTable)
{
    for (const StatsOracleCase& c : kStatsOracleCases)
    {
        SCOPED_TRACE(c.name);
        StatsColumn x;
        StatsColumn y;
        if (c.ys.empty())
            FillOracleRandomColumns(x, y);
        for (size_t i = 0; i < c.ys.size(); ++i)
        {
            x.Append(ZDataValue(c.xs[i]));
            y.Append(ZDataValue(c.ys[i]));
        }
        // Taken from the column and not from c.ys, which is empty in the random case.
        const unsigned int rows = y.GetDataSize();
        ZDataStats stats(kPollMs);
        stats.SetInputs(&y, 1, &x);
        ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QStringLiteral("oracle")));
        ASSERT_TRUE(WaitForComplete(stats));

        EXPECT_EQ(Stat(stats, ZStatisticsInfo::Count), c.count);
        ExpectRelative(Stat(stats, ZStatisticsInfo::Mean), c.mean);
        ExpectRelative(Stat(stats, ZStatisticsInfo::StandardDeviation), c.deviation);
        EXPECT_EQ(Valid(stats, ZStatisticsInfo::StandardDeviation), c.deviationValid);
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::Minimum), c.minimum);
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::Maximum), c.maximum);
        ExpectRelative(Stat(stats, ZStatisticsInfo::Area), c.area);
        EXPECT_EQ(Valid(stats, ZStatisticsInfo::Area), c.areaValid);
        // Holds for every table row, so a case without a single usable row does not belong in the
        // table; SelectionsLimitTheRowsCounted covers that situation.
        for (auto which : {ZStatisticsInfo::Minimum, ZStatisticsInfo::Maximum, ZStatisticsInfo::Mean,
                           ZStatisticsInfo::Count})
            EXPECT_TRUE(Valid(stats, which)) << which;
        // Every row is covered, the skipped ones too.
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::FurtherValue), rows);
        EXPECT_EQ(stats.GetPercentComplete(), 100u);
    }
}

TEST_F(DataStatsWorkerTest, ALiveColumnIsReadInBlocksAndReportsEachOne)
{
    StatsColumn y;
    y.Append(Ramp(25000));
    y.SetLive(true);
    // The log has to exist before the calculation starts, or the event of the first block could be
    // missed.
    StatsEventLog log(y);
    ZDataStats stats(kPollMs);
    stats.SetInputs(&y, 0, nullptr);
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    ASSERT_TRUE(PumpUntil([&log] { return log.events >= 4; }));
    // Polls of a live column that finds nothing new report nothing.
    PumpFor(10 * kPollMs);
    y.SetLive(false);

    const std::vector<std::pair<unsigned int, unsigned int>> blocks = {
        {0, 10000}, {10000, 10000}, {20000, 5000}};
    EXPECT_EQ(y.Reads(), blocks);
    ASSERT_EQ(log.events, 4);
    // Progress is rows covered over rows present: 10000 / 25000 is 40, 20000 / 25000 is 80, and
    // the short last block of 5000 reaches 100. The fourth event repeats 100 but is the only one
    // marked complete, so 100 percent alone does not mean that the pass has ended.
    const int percents[] = {40, 80, 100, 100};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(log.records[i].complete, i == 3) << i;
        EXPECT_EQ(log.records[i].progress, percents[i]) << i;
    }
    const ZPhysicalQuantity& covered = log.records[3].statistics[ZStatisticsInfo::FurtherValue];
    EXPECT_TRUE(covered.IsValid());
    EXPECT_EQ(covered.GetValue(), 25000.0);
    EXPECT_EQ(log.records[3].statistics[ZStatisticsInfo::Count].GetValue(), 25000.0);
}

TEST_F(DataStatsWorkerTest, SelectionsLimitTheRowsCounted)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned int> selectedRows;
        double count;
    };
    // The cells hold 0, 2, 4, 6 and 8. Selecting rows 1 and 3 leaves 2 and 6, hence count 2, mean
    // 4 and minimum 2. With selections in use but no row marked, nothing counts; it must not fall
    // back to counting all rows.
    const Case cases[] = {{"none selected", {}, 0}, {"two selected", {1, 3}, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StatsTestBundle bundle;
        bundle.usingSelections[0] = true;
        StatsColumn y;
        for (unsigned int row = 0; row < 5; ++row)
        {
            ZDataValue value(row * 2.0);
            if (std::find(c.selectedRows.begin(), c.selectedRows.end(), row) != c.selectedRows.end())
                value.SetFlag(ZDataValue::SelectedFlag);
            y.Append(value);
        }
        ZDataStats stats(kPollMs);
        stats.SetInputs(&y, 0, nullptr);
        stats.SetBundle(&bundle);
        ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
        ASSERT_TRUE(WaitForComplete(stats));

        EXPECT_EQ(stats.GetPercentComplete(), 100u);
        // Counts the rows gone through, not those used, so it is 5 in both cases.
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::FurtherValue), 5.0);
        if (c.count == 0)
        {
            // FurtherValue serves as the upper bound here: every figure with a lower index must be
            // invalid when no row counted, while the covered row count stays valid and the pass
            // still completes.
            for (int i = 0; i < ZStatisticsInfo::FurtherValue; ++i)
                EXPECT_FALSE(stats.GetCurrentStatistics()[i].IsValid()) << i;
            continue;
        }
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::Count), c.count);
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::Mean), 4.0);
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::Minimum), 2.0);
    }
}

// Statistics of a time or index column take their selections from the other input, and its exclusions.
TEST_F(DataStatsWorkerTest, TimeAndIndexColumnsFollowTheOtherInput)
{
    using Type = ZData::DataSourceType;
    // The two columns mark different rows, so each count tells which marks were applied. 3 is rows
    // 0 to 2, selected in one column or the other; 1 is row 0 alone; 5 is all six rows less the
    // excluded row 4. 6 means that neither the selections nor the exclusion of the other column
    // were applied, as happens when that column is a time source.
    struct Case
    {
        const char* name;
        Type::Enum dependentType;
        unsigned int dependentIndex;
        bool usingSelections[2];
        bool otherIsTime;
        double count;
    };
    // The dependent column has row 0 selected; the other one rows 1 and 2 selected and row 4 excluded.
    const Case cases[] = {
        {"time, other selecting", Type::TimeMeasurement, 0, {false, true}, false, 3},
        {"time, own selections ignored", Type::TimeMeasurement, 0, {true, false}, false, 5},
        {"index, own selections", Type::Index, 0, {true, false}, false, 1},
        {"index, other selecting", Type::Index, 0, {false, true}, false, 3},
        {"plain, other selecting", Type::SensorMeasurement, 1, {true, false}, false, 3},
        {"plain, other is time", Type::SensorMeasurement, 1, {true, false}, true, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestDataSource time(nullptr, Type::TimeMeasurement);
        StatsTestBundle bundle;
        bundle.usingSelections[0] = c.usingSelections[0];
        bundle.usingSelections[1] = c.usingSelections[1];
        // Only the last case registers a source. The type of the other input is thus learned from
        // the bundle, not from the column handed to SetInputs.
        if (c.otherIsTime)
            bundle.sources[0] = &time;
        StatsColumn dependent(c.dependentType);
        StatsColumn other;
        for (unsigned int row = 0; row < 6; ++row)
        {
            ZDataValue own(row + 1.0);
            ZDataValue theirs(row + 10.0);
            if (row == 0)
                own.SetFlag(ZDataValue::SelectedFlag);
            if (row == 1 || row == 2)
                theirs.SetFlag(ZDataValue::SelectedFlag);
            if (row == 4)
                theirs.SetFlag(ZDataValue::ExcludedFlag);
            dependent.Append(own);
            other.Append(theirs);
        }
        ZDataStats stats(kPollMs);
        stats.SetInputs(&dependent, c.dependentIndex, &other);
        stats.SetBundle(&bundle);
        ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
        ASSERT_TRUE(WaitForComplete(stats));
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::Count), c.count);
    }
}

TEST_F(DataStatsWorkerTest, ARestartDuringAPassReturnsAndTheNextPassStartsAtRowZero)
{
    StatsColumn y;
    y.Append(Ramp(25000));
    y.SetLive(true);
    ZDataStats stats(kPollMs);
    stats.SetInputs(&y, 0, nullptr);
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    ASSERT_TRUE(WaitForComplete(stats));

    // The first pass has to complete before this, because the test later expects its result to be
    // still readable. The hold then catches the second pass inside a read, and the third restart
    // arrives while that read is blocked.
    y.Hold();
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    ASSERT_TRUE(y.WaitForHeldReader());
    // Drops the reads made so far, so that the list checked at the end starts with the interrupted
    // pass.
    y.ForgetReads();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    // Back after the handshake, with the reader still held.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(y.HeldReaders(), 1);

    // Readers of a column being recalculated keep the last complete result.
    ZStatisticsInfo info;
    stats.ReportStatistics(info);
    EXPECT_TRUE(info.complete);
    EXPECT_EQ(info.progress, 100);
    EXPECT_EQ(info.statistics[ZStatisticsInfo::Count].GetValue(), 25000.0);

    y.Release();
    y.SetLive(false);
    ASSERT_TRUE(WaitForComplete(stats));
    const auto reads = y.Reads();
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[0].first, 0u);
    // Two reads in a row from row 0 show that the interrupted pass was given up. Had it carried
    // on, its second block would start at 10000.
    EXPECT_EQ(reads[1].first, 0u);
    EXPECT_EQ(Stat(stats, ZStatisticsInfo::Count), 25000.0);
}

TEST_F(DataStatsWorkerTest, AFailedReadCountsNoRowTwice)
{
    StatsColumn y;
    y.Append(Ramp(25000));
    y.FailOnceAt(10000);
    ZDataStats stats(kPollMs);
    stats.SetInputs(&y, 0, nullptr);
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    ASSERT_TRUE(WaitForComplete(stats));
    EXPECT_EQ(Stat(stats, ZStatisticsInfo::Count), 25000.0);
    EXPECT_EQ(Stat(stats, ZStatisticsInfo::Mean), 12500.5);
    // The second entry is the read that fails. The worker then starts again at row 0 rather than
    // repeating that block, and must drop the sums of the first 10000 rows as it does so; if it
    // kept them, the count would come out as 35000.
    const std::vector<std::pair<unsigned int, unsigned int>> reads = {
        {0, 10000}, {10000, 10000}, {0, 10000}, {10000, 10000}, {20000, 5000}};
    EXPECT_EQ(y.Reads(), reads);
}

TEST_F(DataStatsWorkerTest, DestroyingTheStatisticsWaitsForARunningRead)
{
    StatsColumn y;
    y.Append(Ramp(100));
    y.Hold();
    auto stats = std::make_unique<ZDataStats>(kPollMs);
    stats->SetInputs(&y, 0, nullptr);
    ASSERT_TRUE(stats->CalculateStatistics(ZDataStats::kRestart, QString()));
    ASSERT_TRUE(y.WaitForHeldReader());

    std::atomic<bool> released{false};
    // No ASSERT may stand between here and the join: a failing one returns from the test, and
    // destroying a thread that is still joinable terminates the process.
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * kPollMs));
            // Set before Release, so whoever gets past the held read because of the release
            // already finds it true. In the other order the destructor could finish in between and
            // the check would fail at random.
            released = true;
            y.Release();
        });
    stats.reset();
    EXPECT_TRUE(released);
    releaser.join();
}

// Once a stop returns, the caller may free the columns: a pass reading them has ended.
TEST_F(DataStatsWorkerTest, AStopWaitsForTheRunningPassSoThatTheColumnsMayBeFreed)
{
    StatsColumn y;
    y.Append(Ramp(100));
    auto x = std::make_unique<StatsColumn>();
    x->Append(Ramp(100));
    ZDataStats stats(kPollMs);
    stats.SetInputs(&y, 0, x.get());
    y.Hold();
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    ASSERT_TRUE(y.WaitForHeldReader());

    // Held past the owner's handshake; the pass reads x next.
    std::atomic<bool> released{false};
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * kPollMs));
            released = true;
            y.Release();
        });
    // Must block until the releaser lets the read go, 20 poll intervals later. If it came back
    // earlier, the pass would go on to read x after the reset below has freed it.
    stats.StopCalculatingStatistics();
    EXPECT_TRUE(released);
    x.reset();
    releaser.join();
    // Counted after the stop has returned; an unchanged number ten poll intervals later shows that
    // the worker starts no further pass on its own.
    const size_t reads = y.Reads().size();
    PumpFor(10 * int(kPollMs));
    EXPECT_EQ(y.Reads().size(), reads);
}

TEST_F(DataStatsWorkerTest, OnlyTheFirstAppendAfterARestartContinuesUnlessRowsAreUserEntered)
{
    struct Case
    {
        const char* name;
        ZData::DataParameter::DataGroup::Enum group;
        double countAfterSecondAppend;
    };
    // Both groups start with ten rows and take up the eleventh. The twelfth is appended and
    // announced in the same way, but only the user entered column goes on to 12, while the other
    // stays at 11.
    const Case cases[] = {{"run", ZData::DataParameter::DataGroup::Run, 11},
                          {"user entered", ZData::DataParameter::DataGroup::UserEntered, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StatsColumn y(c.group, ZData::DataSourceType::SensorMeasurement);
        y.Append(Ramp(10));
        ZDataStats stats(kPollMs);
        stats.SetInputs(&y, 0, nullptr);
        ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
        ASSERT_TRUE(WaitForComplete(stats));

        y.Append(std::vector<double>{11.0});
        y.Announce(10, 10);
        ASSERT_TRUE(PumpUntil([&] { return Stat(stats, ZStatisticsInfo::Count) == 11.0; }));
        // A worker still between passes would take the new row up on its own.
        ASSERT_TRUE(PumpUntil([&stats] { return stats.IsWorkerWaiting(); }, 5000));
        y.Append(std::vector<double>{12.0});
        y.Announce(11, 11);
        // The result is not asserted, because in the first case this wait is meant to run out. It
        // gives a wrongly continued calculation time to show itself before the count is checked.
        PumpUntil([&] { return Stat(stats, ZStatisticsInfo::Count) == 12.0; }, int(25 * kPollMs));
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::Count), c.countAfterSecondAppend);
    }
}

TEST_F(DataStatsWorkerTest, EmptyingTheColumnReportsAFreshCompleteListOnce)
{
    StatsColumn y;
    y.Append(Ramp(3));
    StatsEventLog log(y);
    ZDataStats stats(kPollMs);
    stats.SetInputs(&y, 0, nullptr);
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    ASSERT_TRUE(WaitForComplete(stats));
    ASSERT_EQ(log.events, 1);

    y.Clear();
    y.Announce(0, 2, DataValueChangeAction::Deleted);
    // Checked without pumping, so the report has to be raised before Announce returns. The list it
    // carries is complete with progress 100, yet every figure in it is invalid.
    ASSERT_EQ(log.events, 2);
    EXPECT_TRUE(log.records.back().complete);
    EXPECT_EQ(log.records.back().progress, 100);
    for (const ZPhysicalQuantity& statistic : log.records.back().statistics)
        EXPECT_FALSE(statistic.IsValid());
    // The restart over no rows completes without another event.
    ASSERT_TRUE(WaitForComplete(stats));
    EXPECT_EQ(Stat(stats, ZStatisticsInfo::FurtherValue), 0.0);
    EXPECT_EQ(log.events, 2);
}

// How the bundle's events move the statistics of a three-row column that has two more rows unannounced.
TEST_F(DataStatsWorkerTest, BundleEventsRestartContinueOrLeaveTheStatistics)
{
    // Restart discards the figures and counts from row 0, Continue adds the new rows to the
    // existing figures, and Nothing leaves the count at 3 although more rows are present.
    enum Outcome
    {
        Restart,
        Continue,
        Nothing
    };
    using Bundle = StatsTestBundle;
    using Cause = ZData::BundleDataChangeAction;
    const auto dataChange = [](unsigned int first, unsigned int last, DataValueChangeAction::Enum change,
                               Cause::Enum cause, DataValueChangeAction::Enum inputChange)
    {
        // Captures by copy, since the returned function is called long after the parameters of the
        // outer lambda are gone.
        return [=](Bundle& bundle)
        {
            ZData::ZBundleDataChangedEventArgs args(first, last, 0, change, cause, inputChange, false);
            bundle.BundleDataChanged.Raise(bundle, args);
        };
    };
    // The event is passed as a pointer to member, so one helper serves all selection events and
    // the bundle is supplied only when the case runs.
    const auto selection =
        [](ZEvent<ZData::IDataBundle&, ZData::ZSelectionEventArgs&> ZData::IDataBundle::*event)
    {
        return [event](Bundle& bundle)
        {
            ZData::ZSelectionEventArgs args{ZSelection(), ZSelection()};
            (bundle.*event).Raise(bundle, args);
        };
    };
    const auto unit =
        [](ZEvent<ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs&> ZData::IDataBundle::*event)
    {
        return [event](Bundle& bundle)
        {
            ZData::ZInputUnitChangedEventArgs args(0, 0, 1);
            (bundle.*event).Raise(bundle, args);
        };
    };
    const auto appended = DataValueChangeAction::Appended;
    struct Case
    {
        const char* name;
        std::function<void(Bundle&)> raise;
        unsigned int selections;
        Outcome outcome;
    };
    // For appended rows the outcome depends on the first row and the cause. With three rows
    // counted, a range from row 3 continues, while one from row 1 is ignored as already counted
    // unless a unit change caused it. Row 0, a new data connection or an existing selection forces
    // a restart. The change of the input is judged as well as that of the bundle: deleted input
    // rows restart even though the bundle reports an append.
    const Case cases[] = {
        {"appended from row 0", dataChange(0, 4, appended, Cause::MeasurementDataChanged, appended), 0,
         Restart},
        {"appended past the count", dataChange(3, 4, appended, Cause::MeasurementDataChanged, appended), 0,
         Continue},
        {"appended below the count by a unit change",
         dataChange(1, 1, appended, Cause::UnitChanged, appended), 0, Restart},
        {"appended below the count by new data",
         dataChange(1, 1, appended, Cause::MeasurementDataChanged, appended), 0, Nothing},
        {"input connected to other data",
         dataChange(2, 4, appended, Cause::InputChangedDataConnection, appended), 0, Restart},
        {"rows modified",
         dataChange(1, 1, DataValueChangeAction::Modified, Cause::MeasurementDataChanged,
                    DataValueChangeAction::Modified),
         0, Restart},
        {"rows excluded",
         dataChange(1, 1, DataValueChangeAction::Attribute_Exclusion, Cause::MeasurementDataChanged,
                    DataValueChangeAction::Attribute_Exclusion),
         0, Restart},
        {"selection marks",
         dataChange(1, 1, DataValueChangeAction::Attribute_Selection, Cause::MeasurementDataChanged,
                    DataValueChangeAction::Attribute_Selection),
         0, Nothing},
        {"input rows deleted",
         dataChange(3, 4, appended, Cause::MeasurementDataChanged, DataValueChangeAction::Deleted), 0,
         Restart},
        {"appended while a selection exists",
         dataChange(3, 4, appended, Cause::MeasurementDataChanged, appended), 1, Restart},
        {"selection added without selections", selection(&ZData::IDataBundle::SelectionAdded), 0, Nothing},
        {"selection added", selection(&ZData::IDataBundle::SelectionAdded), 1, Restart},
        {"selection activated", selection(&ZData::IDataBundle::SelectionActivated), 1, Restart},
        {"selection deactivated", selection(&ZData::IDataBundle::SelectionDeactivated), 0, Restart},
        {"selection deleted", selection(&ZData::IDataBundle::SelectionDeleted), 0, Restart},
        {"display unit changed", unit(&ZData::IDataBundle::DefaultUnitChanged), 0, Restart},
        {"base unit changed", unit(&ZData::IDataBundle::BaseUnitChanged), 0, Restart},
        {"adapter changed",
         [](Bundle& bundle)
         {
             ZData::ZInputAdapterChangedEventArgs args(0, 0, ZAdapterToken(), ZAdapterToken());
             bundle.InputAdapterChanged.Raise(bundle, args);
         },
         0, Restart},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StatsTestBundle bundle;
        StatsColumn y;
        y.Append(Ramp(3));
        ZDataStats stats(kPollMs);
        stats.SetInputs(&y, 0, nullptr);
        stats.SetBundle(&bundle);
        ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
        ASSERT_TRUE(WaitForComplete(stats));
        // A worker still between passes would take the new rows up on its own.
        ASSERT_TRUE(PumpUntil([&stats] { return stats.IsWorkerWaiting(); }, 5000));
        // Brings the column to eight rows without announcing them. A continue therefore ends at 8
        // even though its event names only rows 3 and 4: it reads on to the end of the column, not
        // to the end of the announced range.
        y.Append(Ramp(5));
        bundle.selections[1] = c.selections;

        c.raise(bundle);
        // Has to be looked at before any pumping. Restart and Continue both end at count 8, so the
        // only thing that tells them apart is that a restart has already cleared the figures when
        // the event returns.
        EXPECT_EQ(!stats.IsComplete() && !Valid(stats, ZStatisticsInfo::FurtherValue), c.outcome == Restart);
        if (c.outcome == Nothing)
            PumpFor(int(25 * kPollMs));
        else
            PumpUntil([&] { return Stat(stats, ZStatisticsInfo::Count) == 8.0 && stats.IsComplete(); });
        EXPECT_EQ(Stat(stats, ZStatisticsInfo::Count), c.outcome == Nothing ? 3.0 : 8.0);
    }
}

// Rows arrive in blocks of 50 while selection, unit and bundle events restart and continue the
// statistics, first into a recorded column, then into one that is not; at the end every usable row counts
// exactly once.
TEST_F(DataStatsWorkerTest, UnderLoadEveryUsableRowCountsOnce)
{
    StatsTestBundle bundle;
    StatsColumn x;
    StatsColumn y;
    y.SetLive(true);
    ZDataStats stats(kPollMs);
    stats.SetInputs(&y, 1, &x);
    stats.SetBundle(&bundle);
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QStringLiteral("load")));

    constexpr unsigned int kBlocks = 400;
    constexpr unsigned int kBlockRows = 50;
    // Multiples of 1/8, so that the expected sum is exact.
    double sum = 0.0;
    unsigned int usable = 0;
    unsigned int rows = 0;
    for (unsigned int block = 0; block < kBlocks; ++block)
    {
        // The first 200 blocks arrive in a live column, the other 200 in one that is not, without
        // stopping the statistics in between.
        y.SetLive(block < kBlocks / 2);
        const unsigned int first = rows;
        for (unsigned int k = 0; k < kBlockRows; ++k, ++rows)
        {
            // Runs from -60 to 64.875; row 1, for instance, gives 919 / 8 - 60 = 54.875. Sums of
            // such values are exact in a double whatever the order or block size, which is why the
            // mean can be compared with EXPECT_EQ.
            const double value = double((rows * 7919u) % 1000u) / 8.0 - 60.0;
            ZDataValue cell(value);
            // Excludes rows 0, 13, 26 and so on, 1539 of the 20000, which leaves 18461 usable. The
            // excluded cells keep their value, so counting one by mistake changes the count.
            if (rows % 13 == 0)
                cell.SetFlag(ZDataValue::ExcludedFlag);
            else
            {
                sum += value;
                ++usable;
            }
            x.Append(ZDataValue(rows / 100.0));
            y.Append(cell);
        }
        // Each block is announced twice, by the column here and by the bundle below. The rows must
        // still count once, whichever of the two the statistics act on.
        y.Announce(first, rows - 1);
        // As a bundle reports every append, and now and then a change that restarts the statistics.
        ZData::ZBundleDataChangedEventArgs appended(first, rows - 1, 0, DataValueChangeAction::Appended,
                                                    ZData::BundleDataChangeAction::MeasurementDataChanged,
                                                    DataValueChangeAction::Appended, false);
        bundle.BundleDataChanged.Raise(bundle, appended);
        // Restarts come in blocks 1, 9, 17 and so on, and from the unit change in blocks 4, 12,
        // 20, so each kind occurs 50 times and at least two plain appends lie between any two
        // restarts.
        if (block % 8 == 1)
        {
            ZData::ZSelectionEventArgs args{ZSelection(), ZSelection()};
            bundle.SelectionDeleted.Raise(bundle, args);
        }
        if (block % 8 == 4)
        {
            ZData::ZInputUnitChangedEventArgs args(1, 0, 1);
            bundle.DefaultUnitChanged.Raise(bundle, args);
        }
        QCoreApplication::processEvents();
    }

    // Being complete is not enough, since a pass that ended before the last block is complete as
    // well. Only a covered row count equal to rows shows that the final block is included.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return stats.IsComplete() && Valid(stats, ZStatisticsInfo::FurtherValue) &&
                   Stat(stats, ZStatisticsInfo::FurtherValue) == rows;
        },
        20000));
    EXPECT_EQ(Stat(stats, ZStatisticsInfo::Count), usable);
    EXPECT_EQ(Stat(stats, ZStatisticsInfo::Mean), sum / usable);
}
