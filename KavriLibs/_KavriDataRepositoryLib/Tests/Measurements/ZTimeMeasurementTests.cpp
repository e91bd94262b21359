/*
 * Checks how a time measurement builds its sets of times from the columns it follows. Columns are
 * joined to it as associations, and for a run it keeps one set, stored as a plain interval where
 * the columns' intervals allow it and otherwise as an ordered merge without duplicates. A master
 * follows columns directly; a proxy is built on a master, shows its names and falls back to it
 * when it has no column left. The fixture supplies three columns and one master that start
 * unconnected, so the order in which a test adds runs, samples and associations is part of what it
 * tests.
 */
#include "TimeColumnTestSupport.h"
#include "ZHWResourceInfo.h"
#include "ZTimeMeasurement.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;

namespace
{
QString CatalogueName(const char* tag)
{
    return ZHWResourceInfo::Instance()->GetLocalizedSensorMeasurementName(tag);
}

QString CatalogueSymbol(const char* tag)
{
    return ZHWResourceInfo::Instance()->GetLocalizedMeasurementSymbolName(tag);
}

using RunGroup = ZData::DataParameter::DataGroup;

ExperimentUID NewID()
{
    return ExperimentUID(QUuid::createUuid());
}

class TimeMeasurementTest : public TimeColumnFixture
{
protected:
    // The master is registered with the repository like the columns, but no association is made
    // here. A test that forgets AddAssociation therefore sees a master without times.
    void SetUp() override
    {
        TimeColumnFixture::SetUp();
        master = std::make_unique<ZTimeMeasurement>(&repository, NewID(), false);
        repository.Add(*master);
        repository.Add(a);
        repository.Add(b);
        repository.Add(c);
    }
    // The proxy was built on the raw pointer of the master, so it is released first, and both go
    // before the base fixture is taken down. The columns are plain members and outlive all of
    // this.
    void TearDown() override
    {
        proxy.reset();
        master.reset();
        TimeColumnFixture::TearDown();
    }

    // Needs the master from SetUp. The proxy is not made there because its presence would add a
    // second listener to tests that look at the master alone.
    void MakeProxy()
    {
        proxy = std::make_unique<ZTimeMeasurement>(&repository, NewID(), false, master.get(), nullptr);
        repository.Add(*proxy);
    }

    // Compares sizes before values, so the loop cannot index past the shorter list, and prints the
    // times found when the sizes differ. A failed ASSERT leaves only this helper; the calling test
    // carries on with its next statement.
    static void ExpectTimes(ZDataSet* set, const QVector<double>& expected)
    {
        ASSERT_NE(set, nullptr);
        const QVector<double> times = Times(set);
        QStringList shown;
        for (double t : times)
            shown << QString::number(t);
        ASSERT_EQ(times.size(), expected.size()) << "times: " << shown.join(" ").toStdString();
        for (int i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], expected[i], 1e-9) << "at " << i;
    }

    // One run merged from a, sampled every 0.1 s, and b, sampled irregularly.
    struct MergedRun
    {
        ExperimentUID run;
        ZDataSet* regular;
        ZDataSet* irregular;
        ZDataSet* times;
    };
    // Both columns hold their samples before they are joined, so the master has to pick up
    // existing data. Six samples give five times, 0.0, 0.05, 0.1, 0.16 and 0.2, because 0.1 occurs
    // in both columns.
    MergedRun MergeRegularAndIrregular()
    {
        const ExperimentUID run = NewID();
        ZDataSet* x = a.AddRun(1, 0.1, run);
        ZDataSet* y = b.AddRun(1, 0.0, run);
        TimedColumn::Append(x, {0.0, 0.1, 0.2});
        TimedColumn::Append(y, {0.05, 0.1, 0.16});
        master->AddAssociation(a.Token());
        master->AddAssociation(b.Token());
        return {run, x, y, master->GetDataSet(run)};
    }

    TimedColumn a{&repository};
    TimedColumn b{&repository};
    TimedColumn c{&repository};
    std::unique_ptr<ZTimeMeasurement> master;
    std::unique_ptr<ZTimeMeasurement> proxy;
};
} // namespace

// --- Merging the columns' times ---

TEST_F(TimeMeasurementTest, SampleIntervalsDecideBetweenIntervalAndMergedStorage)
{
    struct Case
    {
        double first;
        double second;
        bool regular;
        QVector<double> times;
    };
    // An interval of 0.05 divides 0.1 evenly, so 0.05 alone describes both columns. 0.03 does not
    // divide 0.1, so the times must be stored one by one: three and seven samples share only 0.0
    // and leave nine times.
    const Case cases[] = {
        {0.1, 0.05, true, {0.0, 0.05, 0.1, 0.15, 0.2}},
        {0.1, 0.03, false, {0.0, 0.03, 0.06, 0.09, 0.1, 0.12, 0.15, 0.18, 0.2}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.second);
        // Each case gets its own columns and time measurement, so no association or run carries
        // over. The time measurement is declared after the columns and is therefore destroyed
        // before them.
        TimedColumn first{&repository};
        TimedColumn second{&repository};
        repository.Add(first);
        repository.Add(second);
        ZTimeMeasurement time(&repository, NewID(), false);
        const ExperimentUID run = NewID();
        ZDataSet* x = first.AddRun(1, test.first, run);
        ZDataSet* y = second.AddRun(1, test.second, run);
        time.AddAssociation(first.Token());
        time.AddAssociation(second.Token());
        ZDataSet* times = time.GetDataSet(run);
        ASSERT_NE(times, nullptr);
        // The kind of storage is settled from the intervals alone, since neither column has a
        // sample yet.
        EXPECT_EQ(times->DependentDataHasRegularInterval(), test.regular);
        if (test.regular)
        {
            EXPECT_NEAR(times->GetDependentDataInterval(), test.second, 1e-12);
            EXPECT_NEAR(time.GetRegularInterval(), test.second, 1e-12);
        }

        TimedColumn::Append(x, {0.0, 0.1, 0.2});
        if (test.regular)
            TimedColumn::Append(y, {0.0, 0.05, 0.1, 0.15, 0.2});
        else
            TimedColumn::Append(y, {0.0, 0.03, 0.06, 0.09, 0.12, 0.15, 0.18});
        ExpectTimes(times, test.times);
    }
}

TEST_F(TimeMeasurementTest, MergedTimesAreOrderedAndEachTimeIsPresentOnce)
{
    const auto [run, x, y, times] = MergeRegularAndIrregular();
    ExpectTimes(times, {0.0, 0.05, 0.1, 0.16, 0.2});
    EXPECT_FALSE(times->DependentDataHasRegularInterval());

    // These times lie behind the last merged time, 0.2, and are simply added at the end. The 0.17
    // that follows lies before 0.2 and has to be inserted in the middle.
    TimedColumn::Append(x, {0.3, 0.4});
    ExpectTimes(times, {0.0, 0.05, 0.1, 0.16, 0.2, 0.3, 0.4});
    TimedColumn::Append(y, {0.17});
    ExpectTimes(times, {0.0, 0.05, 0.1, 0.16, 0.17, 0.2, 0.3, 0.4});

    // The third column joins while it is still empty. Its one sample, 0.1, is already among the
    // times, so the merged set must stay as it was.
    ZDataSet* z = c.AddRun(1, 0.0, run);
    master->AddAssociation(c.Token());
    TimedColumn::Append(z, {0.1});
    ExpectTimes(times, {0.0, 0.05, 0.1, 0.16, 0.17, 0.2, 0.3, 0.4});
}

TEST_F(TimeMeasurementTest, TimesChangedBehindTheMergeAreReadAgain)
{
    const auto [run, x, y, times] = MergeRegularAndIrregular();
    TimedColumn::Append(y, {0.17});
    ExpectTimes(times, {0.0, 0.05, 0.1, 0.16, 0.17, 0.2});

    // The merge keeps what it read last; a change of the same size elsewhere must not leave it stale.
    QVector<ZDataValue> shifted;
    for (double t : {1.0, 1.05, 1.1, 1.16, 1.17, 1.2})
        shifted.append(ZDataValue(t));
    // Writes straight into the merged set, past the columns, and swaps six values for six others,
    // so the size gives no hint of the change. With the old times still in mind, the merge would
    // put 1.12 after 0.2, at the end; read again, it belongs between 1.1 and 1.16.
    ASSERT_EQ(times->_ModifyDataRangeAtIndex(0, shifted, shifted, false, true), 0u);
    TimedColumn::Append(y, {1.12});
    ExpectTimes(times, {1.0, 1.05, 1.1, 1.12, 1.16, 1.17, 1.2});
}

TEST_F(TimeMeasurementTest, ModifiedTimesRebuildFromThePreviousTime)
{
    const auto [run, x, y, times] = MergeRegularAndIrregular();

    // The sample at index 1 moves from 0.1 to 0.12. The time 0.1 stays because column a still has
    // it, and 0.12 is added.
    y->_ModifyDataAtIndex(1, ZDataValue(0.12), ZDataValue(0.12), true);
    ExpectTimes(times, {0.0, 0.05, 0.1, 0.12, 0.16, 0.2});
    // Here 0.05 moves to 0.02, and 0.05 disappears, since no other column holds it. A rebuild
    // starting at the new time's old place would miss the earlier 0.02.
    y->_ModifyDataAtIndex(0, ZDataValue(0.02), ZDataValue(0.02), true);
    ExpectTimes(times, {0.0, 0.02, 0.1, 0.12, 0.16, 0.2});

    // A column that loses its values leaves no times behind when it is the only one.
    master->RemoveAssociation(a.Token());
    y->ClearAllData();
    ExpectTimes(times, {});
}

// Uses a run long enough that an insert near the front and one deep inside have many later times
// behind them. The even numbers from 0 to 419998 leave room for odd ones that cannot be
// duplicates.
TEST_F(TimeMeasurementTest, InsertsFarFromTheEndOfALongRunKeepTheOrder)
{
    const ExperimentUID run = NewID();
    ZDataSet* x = a.AddRun(1, 0.0, run);
    const unsigned int count = 210000;
    QVector<ZDataValue> even;
    for (unsigned int i = 0; i < count; ++i)
        even.append(ZDataValue(2.0 * i));
    QVector<ZDataValue> values = even;
    ASSERT_EQ(x->_AppendDataRange(even, values, true), 0u);
    ZDataSet* y = b.AddRun(1, 0.0, run);
    master->AddAssociation(a.Token());
    master->AddAssociation(b.Token());
    ZDataSet* times = master->GetDataSet(run);
    ASSERT_EQ(times->GetDataSizeFullAccess(), count);

    // Both samples arrive in one append but belong far apart: 1.0 goes to index 1, and 300001.0
    // follows 150001 even numbers and the inserted 1.0, which makes its index 150002.
    TimedColumn::Append(y, {1.0, 300001.0});
    ASSERT_EQ(times->GetDataSizeFullAccess(), count + 2);
    ZDataValue previous;
    times->GetIndependentValueAtIndexFullAccess(0, previous);
    for (unsigned int i = 1; i < count + 2; ++i)
    {
        ZDataValue v;
        ASSERT_EQ(times->GetIndependentValueAtIndexFullAccess(i, v), 0u);
        // Strictly less, so a repeated time fails as well as a misplaced one. ASSERT stops at the
        // first bad index instead of reporting a failure for a great part of the run.
        ASSERT_LT(previous.GetValue(), v.GetValue()) << "at " << i;
        previous = v;
    }
    ZDataValue v;
    times->GetIndependentValueAtIndexFullAccess(1, v);
    EXPECT_EQ(v.GetValue(), 1.0);
    times->GetIndependentValueAtIndexFullAccess(150002, v);
    EXPECT_EQ(v.GetValue(), 300001.0);
    // After the loop this variable holds the last time of the run, which the inserts must have
    // pushed back without changing.
    EXPECT_EQ(previous.GetValue(), 2.0 * (count - 1));
}

TEST_F(TimeMeasurementTest, EventsEnteredByHandTakeTheTimesOfTheSlowestColumn)
{
    const ExperimentUID run = NewID();
    // The run's mode and the columns' sample rates are set before the columns are joined, because
    // the choice of column is checked right after joining.
    SetRunMode(run, 1, ZData::RecordingMode::Manual);
    ZDataSet* x = a.AddRun(1, 0.0, run);
    ZDataSet* y = b.AddRun(1, 0.0, run);
    a.sampleRates[run] = 10.0;
    b.sampleRates[run] = 2.0;
    TimedColumn::Append(x, {0.0, 1.0, 2.0});
    TimedColumn::Append(y, {0.5, 1.5});
    master->AddAssociation(a.Token());
    master->AddAssociation(b.Token());
    // Column b has the lower rate, 2 against 10, so its times are taken alone. The times 0.0, 1.0
    // and 2.0 of column a are not merged in, and only b's association forwards preview changes.
    ExpectTimes(master->GetDataSet(run), {0.5, 1.5});
    EXPECT_FALSE(master->GetAssociation(0)->GetForwardPreviewChanges());
    EXPECT_TRUE(master->GetAssociation(1)->GetForwardPreviewChanges());

    TimedColumn::Append(y, {2.5});
    ExpectTimes(master->GetDataSet(run), {0.5, 1.5, 2.5});
}

// --- Keeping one set per run ---

TEST_F(TimeMeasurementTest, EvaluationKeepsOneSetPerRun)
{
    // Both columns have a set for run 3, yet the master must list a single one, under the ID of
    // the set of the column joined first.
    ZDataSet* first = a.AddRun(3, 0.1);
    b.AddRun(3, 0.1);
    master->AddAssociation(a.Token());
    master->AddAssociation(b.Token());
    QList<ExperimentUID> ids;
    master->GetDataSetIDList(ids, ZData::DataSetFilter::OthersDefault);
    EXPECT_EQ(ids, QList<ExperimentUID>({first->GetDataSetID()}));

    // Removing the last association leaves the sets: the evaluation needs an association.
    master->RemoveAssociation(b.Token());
    master->RemoveAssociation(a.Token());
    EXPECT_EQ(master->GetNumberOfAssociations(), 0);
    EXPECT_NE(master->GetDataSet(first->GetDataSetID()), nullptr);

    master->AddAssociation(a.Token());
    // Switching to information only drops the sets while the association stays, so switching back
    // is enough to build them again.
    master->SetInformationOnly(true);
    EXPECT_EQ(master->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 0u);
    master->SetInformationOnly(false);
    EXPECT_NE(master->GetDataSet(first->GetDataSetID()), nullptr);
}

TEST_F(TimeMeasurementTest, DeletedColumnIsNoLongerFollowed)
{
    master->AddAssociation(a.Token());
    master->AddAssociation(b.Token());
    // The event is raised by hand; the column object itself stays alive as a member of the
    // fixture. The remaining association moves up, so b is found at index 0.
    ZData::ZDataSourceDeletedEventArgs args(&a, true);
    a.RaiseSourceDeletedEvent(args);
    ASSERT_EQ(master->GetNumberOfAssociations(), 1);
    EXPECT_EQ(master->GetAssociation(0)->GetMeasurement(), &b);
}

TEST_F(TimeMeasurementTest, BatchDefersTheEvaluation)
{
    ZDataSet* set = a.AddRun(1, 0.1);
    // Within the batch the association is accepted but no set is built from it. The evaluation
    // happens when the batch ends, so a caller must not expect sets before EndBatchAddRemove.
    master->BeginBatchAddRemove();
    master->AddAssociation(a.Token());
    EXPECT_EQ(master->GetDataSet(set->GetDataSetID()), nullptr);
    master->EndBatchAddRemove();
    EXPECT_NE(master->GetDataSet(set->GetDataSetID()), nullptr);
}

TEST_F(TimeMeasurementTest, AssociationsAcceptOnlyColumnsOfTheirKind)
{
    struct Case
    {
        ZData::DataSourceType::Enum type;
        ZData::IndependentVariableType::Enum independentType;
        bool byMaster;
        bool byProxy;
    };
    const auto Time = ZData::IndependentVariableType::Time;
    // A snapshot column is the one case where the two differ: a proxy follows it and a master does
    // not. A column over row index is refused by both even though its source type is otherwise
    // accepted.
    const Case cases[] = {
        {ZData::DataSourceType::SensorMeasurement, Time, true, true},
        {ZData::DataSourceType::Calculation, Time, true, true},
        {ZData::DataSourceType::VideoAnalysis, Time, true, true},
        {ZData::DataSourceType::Configurable, Time, true, true},
        {ZData::DataSourceType::Snapshot, Time, false, true},
        {ZData::DataSourceType::UserEnteredMeasurement, Time, false, false},
        {ZData::DataSourceType::SensorMeasurement, ZData::IndependentVariableType::RowIndex, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(static_cast<int>(test.type));
        TimedColumn column(&repository, test.type);
        column.independentType = test.independentType;
        repository.Add(column);
        ZTimeMeasurement columnProxy(&repository, NewID(), false, master.get(), nullptr);
        master->AddAssociation(column.Token());
        columnProxy.AddAssociation(column.Token());
        EXPECT_EQ(master->GetNumberOfAssociations(), test.byMaster ? 1 : 0);
        EXPECT_EQ(columnProxy.GetNumberOfAssociations(), test.byProxy ? 1 : 0);
        // The column lives for one pass of the loop while the master outlives it, so the master
        // has to let go of it here. The count of zero also gives the next case a clean start. The
        // proxy of this pass is declared after the column and goes before it.
        master->RemoveAssociation(column.Token());
        ASSERT_EQ(master->GetNumberOfAssociations(), 0);
    }
    MakeProxy();

    // Time and date-time never follow each other; nothing follows itself.
    ZTimeMeasurement dateTime(&repository, NewID(), true);
    ZTimeMeasurement dateTimeProxy(&repository, NewID(), true, &dateTime, nullptr);
    repository.Add(dateTime);
    repository.Add(dateTimeProxy);
    // Three refusals: a date-time proxy offered a time master, a time proxy offered a date-time
    // master, and a proxy offered itself. The last pair below shows that a proxy does accept a
    // master of its own kind.
    dateTimeProxy.AddAssociation(master->GetDataToken());
    proxy->AddAssociation(dateTime.GetDataToken());
    proxy->AddAssociation(proxy->GetDataToken());
    EXPECT_EQ(dateTimeProxy.GetNumberOfAssociations(), 0);
    EXPECT_EQ(proxy->GetNumberOfAssociations(), 0);
    dateTimeProxy.AddAssociation(dateTime.GetDataToken());
    EXPECT_EQ(dateTimeProxy.GetNumberOfAssociations(), 1);
}

TEST_F(TimeMeasurementTest, AccuracyIsTheLargestOfTheColumnsUnlessSetExplicitly)
{
    a.accuracy = 0.01;
    b.accuracy = 0.002;
    master->AddAssociation(a.Token());
    master->AddAssociation(b.Token());
    // The coarsest column decides: of 0.01 and 0.002 the result is 0.01, and once column a is gone
    // it drops to 0.002.
    EXPECT_DOUBLE_EQ(master->GetDefaultAccuracy(), 0.01);
    master->RemoveAssociation(a.Token());
    EXPECT_DOUBLE_EQ(master->GetDefaultAccuracy(), 0.002);

    // A value set by hand holds at 0.5 while columns come and go. ResetDefaults clears the flag
    // and works the accuracy out again from the columns joined by then, which is column a alone,
    // hence 0.01.
    master->SetDefaultAccuracy(0.5);
    master->AddAssociation(a.Token());
    master->RemoveAssociation(b.Token());
    EXPECT_DOUBLE_EQ(master->GetDefaultAccuracy(), 0.5);
    EXPECT_TRUE(master->IsUsingGlobalDefaultAccuracy());
    master->ResetDefaults();
    EXPECT_FALSE(master->IsUsingGlobalDefaultAccuracy());
    EXPECT_DOUBLE_EQ(master->GetDefaultAccuracy(), 0.01);
}

// --- Runs ---

TEST_F(TimeMeasurementTest, RunStartedWhileSuspendedGetsItsTimeSetWhenFiringResumes)
{
    master->AddAssociation(a.Token());
    const ExperimentUID run = NewID();
    // While firing is suspended the start is only remembered. It is given twice for the same run,
    // and resuming must still leave one set that is both the run's set and the collecting one.
    master->SuspendEventFiring();
    master->StartCollectingData(run, RunGroup::Run, 1, ZData::RecordingMode::Continuous, 0.0, false,
                                ZData::MaxTimeValue, true);
    master->StartCollectingData(run, RunGroup::Run, 1, ZData::RecordingMode::Continuous, 0.0, false,
                                ZData::MaxTimeValue, true);
    // The column's set with its interval of 0.05 appears after the start but before firing
    // resumes, so the time set created on resuming can take over that interval.
    ZDataSet* samples = a.AddRun(1, 0.05, run);
    EXPECT_EQ(master->GetDataSet(run), nullptr);

    master->ResumeEventFiring();
    ZDataSet* times = master->GetDataSet(run);
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(master->GetCollectingDataSet(), times);
    EXPECT_TRUE(times->IsCollectingData());
    EXPECT_TRUE(times->DependentDataHasRegularInterval());
    ExpectTimes(times, {});

    // Two blocks in a row must continue one another on the interval: the second starts at 0.15,
    // one step after the first ends.
    TimedColumn::Append(samples, {0.0, 0.05, 0.1});
    TimedColumn::Append(samples, {0.15, 0.2});
    ExpectTimes(times, {0.0, 0.05, 0.1, 0.15, 0.2});

    master->StopCollectingData(0.2);
    EXPECT_FALSE(times->IsCollectingData());
    EXPECT_EQ(master->GetCollectingDataSet(), nullptr);

    // After a pause the times are no longer on one interval.
    master->ResumeCollectingData(run, ZData::RecordingMode::Continuous);
    EXPECT_TRUE(times->IsCollectingData());
    // The set changes from a plain interval to stored times here, and the five times recorded
    // before the pause must come through that change unaltered.
    EXPECT_FALSE(times->DependentDataHasRegularInterval());
    ExpectTimes(times, {0.0, 0.05, 0.1, 0.15, 0.2});
}

TEST_F(TimeMeasurementTest, FramesOfTheColumnsFrameTheTimes)
{
    master->AddAssociation(a.Token());
    master->AddAssociation(b.Token());
    const ExperimentUID run = NewID();
    ZDataSet* x = a.AddRun(1, 0.1, run);
    ZDataSet* y = b.AddRun(1, 0.1, run);
    master->StartCollectingData(run, RunGroup::Run, 1, ZData::RecordingMode::Continuous, 0.0, false,
                                ZData::MaxTimeValue, true);
    ZDataSet* times = master->GetDataSet(run);
    ASSERT_NE(times, nullptr);

    // Frames of the two columns overlap. The time set's frame opens with them and must stay open
    // until the last column has ended its own, or readers would see times for which one column has
    // not delivered yet.
    x->StartDataFrame();
    y->StartDataFrame();
    EXPECT_TRUE(times->IsFrameInProgress());
    x->EndDataFrame();
    EXPECT_TRUE(times->IsFrameInProgress());
    y->EndDataFrame();
    EXPECT_FALSE(times->IsFrameInProgress());
}

TEST_F(TimeMeasurementTest, PendingStartsAndRecoveriesCompareByRunAndRecoverFlag)
{
    const ExperimentUID run = NewID();
    using Action = ZIndependentMeasurement::ZPendingCreateAndFillDataSetAction;
    // The last flag differs between the first two items and they still count as equal, so it takes
    // no part in the comparison. The run ID and the recover flag do, as the other items show, and
    // a null item equals nothing.
    ZPendingActionItem start(4, new Action(run, RunGroup::Run, 1, false, true));
    ZPendingActionItem sameStart(4, new Action(run, RunGroup::Run, 1, false, false));
    ZPendingActionItem otherRun(4, new Action(NewID(), RunGroup::Run, 1, false, true));
    ZPendingActionItem recover(3, new Action(run, RunGroup::Run, 1, true, false));
    ZPendingActionItem plainRecreate(3, new Action(run, RunGroup::Run, 1, false, false));
    EXPECT_TRUE(master->PendingActionItemsAreEqual(&start, &sameStart));
    EXPECT_FALSE(master->PendingActionItemsAreEqual(&start, &otherRun));
    EXPECT_FALSE(master->PendingActionItemsAreEqual(&start, &recover));
    EXPECT_FALSE(master->PendingActionItemsAreEqual(&recover, &plainRecreate));
    EXPECT_FALSE(master->PendingActionItemsAreEqual(&start, nullptr));
}

TEST_F(TimeMeasurementTest, DeletedRunComesBackWithItsTimes)
{
    ZDataSet* set = a.AddRun(1, 0.0);
    TimedColumn::Append(set, {0.0, 0.5});
    master->AddAssociation(a.Token());
    const ExperimentUID id = set->GetDataSetID();
    a.DeleteDataSetFromList(id, true);
    EXPECT_EQ(master->GetDataSet(id), nullptr);
    // The column's set is brought back before the master is asked to recover the run, so that the
    // samples 0.0 and 0.5 are there to be read.
    a.RecoverDeletedDataSet(id);
    master->RecoverDataSet(id);
    ExpectTimes(master->GetDataSet(id), {0.0, 0.5});
}

// --- Masters and proxies ---

TEST_F(TimeMeasurementTest, MastersOfTimeAndDateTime)
{
    ZTimeMeasurement dateTime(&repository, NewID(), true);
    EXPECT_EQ(master->GetDataSourceType(), ZData::DataSourceType::TimeMeasurement);
    EXPECT_EQ(dateTime.GetDataSourceType(), ZData::DataSourceType::TimeMeasurement);
    EXPECT_EQ(master->GetIndependentMeasurementType(), ZData::IndependentMeasurementType::Time);
    EXPECT_EQ(dateTime.GetIndependentMeasurementType(), ZData::IndependentMeasurementType::DateTime);
    EXPECT_FALSE(master->IsDateTime());
    EXPECT_TRUE(dateTime.IsDateTime());
    EXPECT_TRUE(master->IsMaster());
    EXPECT_FALSE(master->IsInternal());
    EXPECT_TRUE(master->IsToBeSaved());
    // Time is measured in seconds, while a date-time has no unit of its own and reports Unitless.
    EXPECT_EQ(master->GetBaseUnit(), ZData::UnitType::Seconds);
    EXPECT_EQ(dateTime.GetBaseUnit(), ZData::UnitType::Unitless);
    EXPECT_EQ(master->GetNumberFormatter().GetFixedPrecision(), 3);
    EXPECT_EQ(master->GetDataGroup(), RunGroup::Run);

    // The master's auto set counts rows and never holds times.
    ZDataSet* autoSet = master->GetAutoSet();
    ASSERT_NE(autoSet, nullptr);
    EXPECT_EQ(autoSet->GetDataGroupNumber(), ZTimeMeasurement::AutoSetRunNumber);
    QVariant runName;
    // The name is read from the run parameters under the fixed auto set ID, so it is found without
    // going through the set.
    ZDataParameterManager::Instance()->_GetRunParameterValue(runName, ZData::AutoSetID,
                                                             ZData::DataParameter::RunName);
    EXPECT_EQ(runName.toString(), ZTimeMeasurement::GetAutoTimeName());

    // Values that differ from the defaults are set first; otherwise ResetDefaults would have
    // nothing to undo and the checks below would pass without it.
    master->SetLongName("Clock");
    master->SetMinimumTypicalValue(-3.0);
    master->SetMaximumTypicalValue(30.0);
    master->ResetDefaults();
    EXPECT_EQ(master->GetLongName(), CatalogueName("Time"));
    EXPECT_EQ(master->GetShortName(), CatalogueName("time"));
    EXPECT_EQ(master->GetSymbolName(), CatalogueSymbol("t"));
    EXPECT_EQ(master->GetMinimumTypicalValue(), 0.0);
    EXPECT_EQ(master->GetMaximumTypicalValue(), 10.0);
}

TEST_F(TimeMeasurementTest, NewProxyOwnsOnlyTheUnannouncedAutoSetAndShowsTheMastersNames)
{
    MakeProxy();
    QList<ExperimentUID> ids;
    proxy->GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    ASSERT_EQ(ids, QList<ExperimentUID>({ZData::AutoSetID}));
    ZDataSet* autoSet = proxy->GetAutoSet();
    EXPECT_EQ(autoSet->GetDataGroupNumber(), ZTimeMeasurement::AutoSetRunNumber);
    EXPECT_NEAR(autoSet->GetDependentDataInterval(), 0.1, 1e-12);
    EXPECT_TRUE(proxy->IsInternal());
    EXPECT_FALSE(proxy->IsVisible());
    EXPECT_FALSE(proxy->IsMaster());

    SourceEventLog events(*proxy);
    ZData::ZDataSetAddedEventArgs autoAdded(ZData::AutoSetID, RunGroup::Run,
                                            ZTimeMeasurement::AutoSetRunNumber, autoSet);
    int added = 0;
    // Counts the announcements that reach a listener. The count lives in the test and is reached
    // by pointer.
    struct Counter : ZEventHandlerHost
    {
        int* count;
        void On(ZData::IDataMeasurement&, ZData::ZDataSetAddedEventArgs&) { ++*count; }
    } counter;
    counter.count = &added;
    proxy->DataSetAdded.AddDelegate(MakeDelegate(&counter, &Counter::On));
    // The event is raised by hand for the auto set and must not reach the handler: the proxy holds
    // back the announcement of this one set.
    proxy->RaiseDataSetAddedEvent(autoAdded);
    EXPECT_EQ(added, 0);

    // The name is changed on the master alone. The proxy shows it at once and raises a name event
    // of its own with the old and the new text.
    master->SetLongName("Clock");
    EXPECT_EQ(proxy->GetLongName(), "Clock");
    EXPECT_EQ(events.log, QStringList({"Name 2:" + CatalogueName("Time") + ">Clock"}));

    // Without its master the proxy goes on with what it copied.
    master.reset();
    EXPECT_EQ(proxy->GetMaster(), nullptr);
    // The name falls back from Clock to the catalogue's, because the rename was never copied into
    // the proxy.
    EXPECT_EQ(proxy->GetLongName(), CatalogueName("Time"));
}

TEST_F(TimeMeasurementTest, ProxyFormatterChangesTheMastersAndIsAnnouncedTwice)
{
    MakeProxy();
    SourceEventLog events(*proxy);
    ZNumberFormatter formatter = proxy->GetNumberFormatter();
    formatter.SetFixedPrecision(5);
    // The proxy passes the formatter on to its master instead of keeping a private one, so both
    // report a precision of 5. Listeners on the proxy get two events for the one change, and the
    // exact log makes that count part of the contract.
    proxy->SetNumberFormatter(formatter);
    EXPECT_EQ(master->GetNumberFormatter().GetFixedPrecision(), 5);
    EXPECT_EQ(proxy->GetNumberFormatter().GetFixedPrecision(), 5);
    EXPECT_EQ(events.log, QStringList({"Formatter", "Formatter"}));
}

TEST_F(TimeMeasurementTest, ProxyFallsBackToItsMasterWithoutColumns)
{
    MakeProxy();
    a.AddRun(1, 0.1);
    // With no column joined the proxy follows its master. Joining a column replaces that
    // association rather than adding to it, and removing the last column brings the master back,
    // so the count stays at one throughout.
    proxy->CheckAddMasterTimeAssociation();
    ASSERT_EQ(proxy->GetNumberOfAssociations(), 1);
    EXPECT_EQ(proxy->GetAssociation(0)->GetMeasurementObject(), master.get());

    proxy->AddAssociation(a.Token());
    ASSERT_EQ(proxy->GetNumberOfAssociations(), 1);
    EXPECT_EQ(proxy->GetAssociation(0)->GetMeasurement(), &a);

    proxy->RemoveAssociation(a.Token());
    ASSERT_EQ(proxy->GetNumberOfAssociations(), 1);
    EXPECT_EQ(proxy->GetAssociation(0)->GetMeasurementObject(), master.get());
}

TEST_F(TimeMeasurementTest, ProxyAutoSetHoldsTheTimesOfTheFollowedSets)
{
    MakeProxy();
    ZDataSet* x = a.AddRun(1, 0.1);
    ZDataSet* y = b.AddRun(2, 0.1);
    TimedColumn::Append(x, {0.0, 0.1, 0.2});
    TimedColumn::Append(y, {0.3, 0.4});
    // These tokens name one data set each, so the proxy follows a single run per column. Its auto
    // set then strings together the times of both runs.
    proxy->AddAssociation(a.Token(x->GetDataSetID()));
    proxy->AddAssociation(b.Token(y->GetDataSetID()));
    ZDataSet* autoSet = proxy->GetAutoSet();
    ExpectTimes(autoSet, {0.0, 0.1, 0.2, 0.3, 0.4});
    // The three sets are the auto set and one for each of the two followed runs.
    EXPECT_EQ(proxy->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 3u);

    TimedColumn::Append(y, {0.5});
    ExpectTimes(autoSet, {0.0, 0.1, 0.2, 0.3, 0.4, 0.5});

    b.DeleteDataSetFromList(y->GetDataSetID(), true);
    // The auto set is fetched again instead of using the earlier pointer, so the check also holds
    // if deleting run 2 replaced the set. Only the times of run 1 are left.
    ExpectTimes(proxy->GetAutoSet(), {0.0, 0.1, 0.2});
    EXPECT_EQ(proxy->GetDataSet(y->GetDataSetID()), nullptr);
}

TEST_F(TimeMeasurementTest, SavedSymbolsGoToTheRecreatedSetsOfTheirRuns)
{
    ZDataSet* run1 = a.AddRun(1, 0.1);
    ZDataSet* run2 = a.AddRun(2, 0.1);
    master->AddAssociation(a.Token());
    // Copied by value, so the comparison further down does not depend on the master's set.
    const ZDataSymbol symbol2 = *master->GetDataSet(run2->GetDataSetID())->GetDataSetSymbol();

    QDomDocument document;
    QDomElement element = document.createElement("MasterTimeMeasurement");
    document.appendChild(element);
    master->Save(element);
    QStringList runs;
    for (QDomElement e = element.firstChildElement("DataSetAttributes"); !e.isNull();
         e = e.nextSiblingElement("DataSetAttributes"))
        runs << e.attribute("DataGroupNumber");
    // Sorted because the order in which the runs are written is not part of what is checked.
    runs.sort();
    EXPECT_EQ(runs, QStringList({"1", "2"}));
    // The times themselves are not written; they come back from the columns. What is saved per run
    // is its attributes, keyed by run number.
    EXPECT_TRUE(element.firstChildElement("DataSet").isNull());
    EXPECT_EQ(element.attribute("UsingGlobalDefaultAccuracy"), "0");

    ZTimeMeasurement reopened(&repository, NewID(), false);
    repository.Add(reopened);
    reopened.Open(element);
    EXPECT_EQ(reopened.GetSavedSymbols().keys(), QList<unsigned int>({1, 2}));
    EXPECT_NE(reopened.GetAutoSet(), nullptr);
    EXPECT_EQ(reopened.GetLongName(), CatalogueName("Time"));
    // Run 1 is gone before the column is joined, so only the set of run 2 is created again. It
    // takes its saved symbol out of the waiting list, and the symbol of run 1 stays there.
    a.DeleteDataSetFromList(run1->GetDataSetID(), false);
    reopened.AddAssociation(a.Token());
    EXPECT_TRUE(*reopened.GetDataSet(run2->GetDataSetID())->GetDataSetSymbol() == symbol2);
    EXPECT_EQ(reopened.GetSavedSymbols().keys(), QList<unsigned int>({1}));

    // A proxy writes nothing.
    MakeProxy();
    QDomElement proxyElement = document.createElement("Proxy");
    proxy->Save(proxyElement);
    EXPECT_TRUE(proxyElement.attributes().isEmpty());
    EXPECT_TRUE(proxyElement.firstChild().isNull());
}
