/*
 * Checks a measurement as the keeper of its data sets: adding, filtering and removing them,
 * recovering kept ones, holding back events while firing is suspended, replay, colours, saving and
 * storage creation. The fixture builds sets on buffer storages and the tests hand them to a
 * TestMeasurement, which then decides when a set is destroyed. SetEventLog listens to the
 * measurement and DestructionWatch to a single set, so a test can compare what was announced with
 * the moment the set went. Both must be connected before the action they are meant to observe.
 */
#include "DataSourceTestSupport.h"
#include "IDataReplayControl.h"
#include "IDataStorage.h"
#include "StorageTestFolder.h"
#include "VorlanManagerTestDouble.h"
#include "ZDataIdentifiers.h"
#include "ZDataStorageFactory.h"
#include "ZDataSet.h"
#include "ZDataSetAdapter.h"
#include "ZStorageCacheBase.h"

#include <QDomDocument>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

using namespace KavriTest;

namespace
{
using RunGroup = ZData::DataParameter::DataGroup;
// Lets a test name a group by a bare number such as 12 or 1536, since C++ does not convert an
// integer to an enum implicitly.
ZData::DataParameter::DataGroup::Enum GroupNumbered(unsigned int g)
{
    return static_cast<ZData::DataParameter::DataGroup::Enum>(g);
}
// Does the same for filters, so that a combined value such as 13 or 0x1001 can be passed.
ZData::DataSetFilter::Enum Filter(unsigned int f)
{
    return static_cast<ZData::DataSetFilter::Enum>(f);
}

// Records the data-set events of a measurement as short texts and keeps the last set pointer.
class SetEventLog : public ZEventHandlerHost
{
public:
    explicit SetEventLog(ZData::IDataMeasurement& m)
    {
        // Sets added before these connections are made leave no trace in the log.
        m.DataSetAdded.AddDelegate(MakeDelegate(this, &SetEventLog::OnAdded));
        m.DataSetRemoved.AddDelegate(MakeDelegate(this, &SetEventLog::OnRemoved));
        m.DataSetRecovered.AddDelegate(MakeDelegate(this, &SetEventLog::OnRecovered));
    }
    void OnAdded(ZData::IDataMeasurement&, ZData::ZDataSetAddedEventArgs& a)
    {
        log << QString("Added %1").arg(a.GetDataGroupNumber());
        lastInfo = a.GetDataInfo();
    }
    void OnRemoved(ZData::IDataMeasurement&, ZData::ZDataSetDeletedEventArgs& a)
    {
        // The bool prints as 1 or 0, so a removal that can still be recovered reads "kept=1" and a
        // final one "kept=0".
        log << QString("Removed kept=%1").arg(a.IsKept());
        lastInfo = a.GetDataSet();
    }
    void OnRecovered(ZData::IDataMeasurement&, ZData::ZDataSetUndeletedEventArgs& a)
    {
        log << "Recovered";
        lastInfo = a.GetDataInfo();
    }
    QStringList log;
    // A removal logged with kept=0 goes together with the set's destruction, so this pointer may
    // be followed only while the set is known to live.
    ZData::IDataInfo* lastInfo = nullptr;
};

// Counts the destruction of one data set.
class DestructionWatch : public ZEventHandlerHost
{
public:
    explicit DestructionWatch(ZDataSet* set)
    {
        // The count is held by the watch and not by the set, so it can still be read after the set
        // has gone.
        set->DataSetDeleted.AddDelegate(MakeDelegate(this, &DestructionWatch::On));
    }
    void On(ZDataSet&, ZData::ZDataSetDeletedEventArgs&) { ++count; }
    int count = 0;
};

class ZDataMeasurementTest : public StorageTestFolder
{
protected:
    void SetUp() override
    {
        // The base class prepares the test folder in its own SetUp, which this override would
        // otherwise skip.
        StorageTestFolder::SetUp();
        ZDataValue::InitializeEnvironment();
    }

    // Returns a bare pointer that the tests pass to AddDataSetToList and do not delete themselves.
    // Default arguments are evaluated anew at each call, so sets made without an explicit
    // identifier get different random ones and do not collide in the list.
    ZDataSet* NewSet(unsigned int number, ZData::DataParameter::DataGroup::Enum group = RunGroup::Run,
                     const ExperimentUID& id = ExperimentUID(QUuid::createUuid()),
                     ZData::IndependentVariableType::Enum type = ZData::IndependentVariableType::Time)
    {
        // The set gets two separate storages with the same settings, one for its independent and
        // one for its dependent values.
        IDataStorage* independent = ZDataStorageFactory::CreateBufferDataStorage(
            ZData::BufferStorageType::Numbers, 10, 1e-9, false, false);
        IDataStorage* dependent = ZDataStorageFactory::CreateBufferDataStorage(
            ZData::BufferStorageType::Numbers, 10, 1e-9, false, false);
        return new ZDataSet(id, number, group, false, type, independent, dependent, &measurement);
    }

    // Must stay declared before the measurement, which takes its address. Members are destroyed in
    // reverse order, so the measurement goes first.
    FakeRepository repository;
    TestMeasurement measurement{&repository};
};
} // namespace

TEST_F(ZDataMeasurementTest, FiltersCountAndOrderRuns)
{
    // Identifiers chosen so that identifier order differs from run order.
    measurement.AddDataSetToList(
        NewSet(2, RunGroup::Run, ExperimentUID("{00000000-0000-0000-0000-000000000001}")));
    measurement.AddDataSetToList(
        NewSet(3, RunGroup::Run, ExperimentUID("{00000000-0000-0000-0000-000000000002}")));
    measurement.AddDataSetToList(
        NewSet(1, RunGroup::Run, ExperimentUID("{00000000-0000-0000-0000-000000000003}")));
    measurement.AddDataSetToList(NewSet(0, RunGroup::Run, ZData::AutoSetID));

    // The three sets with identifiers of their own count under 1 and the automatic one under 8.
    // The value 13 contains both bits (8 + 4 + 1), so it gives 3 + 1 = 4.
    EXPECT_EQ(measurement.GetNumberOfDataSets(Filter(1)), 3u);
    EXPECT_EQ(measurement.GetNumberOfDataSets(Filter(8)), 1u);
    EXPECT_EQ(measurement.GetNumberOfDataSets(Filter(13)), 4u);

    QList<ExperimentUID> ids;
    measurement.GetDataSetIDList(ids, Filter(1));
    QList<unsigned int> runs;
    for (const ExperimentUID& id : ids)
        runs << measurement.GetDataSet(id)->GetDataGroupNumber();
    // Identifier order would give runs 2, 3, 1, so this result shows that the list is sorted by
    // run number.
    EXPECT_EQ(runs, QList<unsigned int>({1, 2, 3}));

    // The latest run is the one with the highest number, run 3. It is neither the set added last
    // nor the one with the highest identifier.
    EXPECT_EQ(measurement.GetLatestDataSetID(RunGroup::Run),
              ExperimentUID("{00000000-0000-0000-0000-000000000002}"));
    EXPECT_EQ(measurement.GetDataInfo(RunGroup::Run, 1u)->GetDataGroupNumber(), 1u);
    EXPECT_EQ(measurement.GetDataInfo(RunGroup::Run, 9u), nullptr);

    // The list starts with 3 already in it. The call keeps that entry, does not add 3 a second
    // time and puts the remaining runs after it in falling order.
    QVector<unsigned int> numbers{3};
    measurement.GetDataSetRunNumberList(numbers, Filter(1));
    EXPECT_EQ(numbers, QVector<unsigned int>({3, 2, 1}));
}

TEST_F(ZDataMeasurementTest, UngroupedRunIsLeftOutOnlyByRunQueries)
{
    measurement.AddDataSetToList(NewSet(0xFFFFFFFCu));
    measurement.AddDataSetToList(NewSet(4));
    // The same filter value is used for both queries. The run map leaves out the set with the
    // special number and has the single key 4, while the plain count still sees both sets.
    ZDataMeasurement::NumberToIDMap runs;
    measurement.GetOrderedDataSetIDListOfGroup(runs, RunGroup::Run, Filter(0x1001));
    EXPECT_EQ(runs.keys(), QList<unsigned int>({4}));
    EXPECT_EQ(measurement.GetNumberOfDataSets(Filter(0x1001)), 2u);
}

TEST_F(ZDataMeasurementTest, NoRunsGiveNullLatest)
{
    // The automatic set belongs to the Run group, yet it does not qualify as a latest run. The
    // queries therefore answer with a null identifier and a null pointer, not with this set.
    measurement.AddDataSetToList(NewSet(0, RunGroup::Run, ZData::AutoSetID));
    EXPECT_TRUE(measurement.GetLatestDataSetID(RunGroup::Run).IsNull());
    EXPECT_EQ(measurement.GetLatestData(RunGroup::Run), nullptr);
    EXPECT_EQ(measurement.GetDataSet(ZData::NullSetID), nullptr);
}

TEST_F(ZDataMeasurementTest, RemoveWithKeepAndRecoverGivesTheSameSetBack)
{
    SetEventLog events(measurement);
    ZDataSet* set = NewSet(1);
    const ExperimentUID id = set->GetDataSetID();
    measurement.AddDataSetToList(set);

    // With keep set to true, the set leaves the live lookup but stays reachable among the deleted
    // ones, both by identifier and by group and number.
    measurement.DeleteDataSet(id, true, ZData::DeleteRunReason::Undefined);
    EXPECT_EQ(measurement.GetDataSet(id), nullptr);
    EXPECT_EQ(measurement.GetDeletedDataInfo(id), static_cast<ZData::IDataInfo*>(set));
    EXPECT_EQ(measurement.GetDeletedDataInfo(RunGroup::Run, 1u), static_cast<ZData::IDataInfo*>(set));

    measurement.RecoverDataSet(id);
    // The same pointer comes back, so the set was held aside and not rebuilt.
    EXPECT_EQ(measurement.GetDataSet(id), set);
    EXPECT_EQ(events.log, QStringList({"Added 1", "Removed kept=1", "Recovered"}));
    EXPECT_EQ(events.lastInfo, static_cast<ZData::IDataInfo*>(set));

    // Nothing deleted under that identifier any more.
    measurement.RecoverDataSet(id);
    EXPECT_EQ(events.log.size(), 3);
}

TEST_F(ZDataMeasurementTest, SuspendedFiringCollapsesAndUndoesAnnouncements)
{
    SetEventLog events(measurement);
    ZDataSet* set = NewSet(1);
    const ExperimentUID id = set->GetDataSetID();

    measurement.SuspendEventFiring();
    measurement.AddDataSetToList(set);
    // Adding the same set twice during the suspension must end in one announcement when firing
    // resumes.
    measurement.AddDataSetToList(set);
    measurement.ResumeEventFiring();
    EXPECT_EQ(events.log, QStringList({"Added 1"}));

    events.log.clear();
    measurement.SuspendEventFiring();
    // A kept removal and its recovery cancel each other out while events are held back. Listeners
    // hear nothing, and the set is live again with no entry left among the deleted ones.
    measurement.DeleteDataSetFromList(id, true);
    measurement.RecoverDeletedDataSet(id);
    measurement.ResumeEventFiring();
    EXPECT_TRUE(events.log.isEmpty());
    EXPECT_EQ(measurement.GetDataSet(id), set);
    EXPECT_EQ(measurement.GetDeletedDataInfo(id), nullptr);
}

TEST_F(ZDataMeasurementTest, SetRemovedForGoodWhileSuspendedGoesAtDelivery)
{
    SetEventLog events(measurement);
    ZDataSet* set = NewSet(1);
    DestructionWatch watch(set);
    measurement.AddDataSetToList(set);

    measurement.SuspendEventFiring();
    measurement.DeleteDataSetFromList(set->GetDataSetID(), false);
    // The pending removal event still carries the set's pointer, so the set has to survive until
    // ResumeEventFiring has delivered it. Destroying it in the delete call would leave listeners
    // with a dangling pointer.
    EXPECT_EQ(watch.count, 0);
    measurement.ResumeEventFiring();
    EXPECT_EQ(watch.count, 1);
    EXPECT_EQ(events.log, QStringList({"Added 1", "Removed kept=0"}));
}

TEST_F(ZDataMeasurementTest, KeptThenPurgedWhileSuspendedIsDestroyedOnce)
{
    SetEventLog events(measurement);
    ZDataSet* set = NewSet(1);
    DestructionWatch watch(set);
    const ExperimentUID id = set->GetDataSetID();
    measurement.AddDataSetToList(set);

    measurement.SuspendEventFiring();
    measurement.DeleteDataSetFromList(id, true);
    // The second call finds the set already among the deleted ones and turns the kept removal into
    // a final one. Listeners see a single event with kept=0, and the set must not be destroyed
    // once for each call.
    measurement.DeleteDataSetFromList(id, false);
    EXPECT_EQ(watch.count, 0);
    measurement.ResumeEventFiring();
    EXPECT_EQ(watch.count, 1);
    EXPECT_EQ(events.log, QStringList({"Added 1", "Removed kept=0"}));
}

TEST_F(ZDataMeasurementTest, ClearRemovesDeletedAndDuplicateNumberedSets)
{
    SetEventLog events(measurement);
    ZDataSet* kept = NewSet(1);
    const ExperimentUID keptID = kept->GetDataSetID();
    measurement.AddDataSetToList(kept);
    measurement.DeleteDataSetFromList(keptID, true);
    measurement.AddDataSetToList(NewSet(2));
    // Two live sets now share run number 2 but have different identifiers. A walk keyed by run
    // number would reach just one of them.
    measurement.AddDataSetToList(NewSet(2));
    events.log.clear();

    measurement.ClearDataSetList();
    EXPECT_EQ(measurement.GetNumberOfDataSets(Filter(13)), 0u);
    EXPECT_EQ(measurement.GetDeletedDataInfo(keptID), nullptr);
    // Three removals are expected: the kept set from the deleted list and the two live sets
    // numbered 2.
    EXPECT_EQ(events.log, QStringList({"Removed kept=0", "Removed kept=0", "Removed kept=0"}));
}

TEST_F(ZDataMeasurementTest, SnapshotNumbers)
{
    struct Case
    {
        unsigned int keyGroup, keyNumber, snapshotGroup, expected;
    };
    // The rows build on each other, so their order matters. Key 1/4 in group 9 counts 1, 2 and, in
    // the fifth row, 3, undisturbed by the requests for group 8 and key 1/5, which start at 1 on
    // their own. Group 11 answers 1 both times, so it does not count up.
    const Case cases[] = {{1, 4, 9, 1}, {1, 4, 9, 2},  {1, 4, 8, 1}, {1, 5, 9, 1},
                          {1, 4, 9, 3}, {1, 4, 11, 1}, {1, 4, 11, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(measurement.GetNextSnapshotNumber(GroupNumbered(c.keyGroup), c.keyNumber,
                                                    GroupNumbered(c.snapshotGroup)),
                  c.expected)
            << c.keyGroup << "/" << c.keyNumber << " in " << c.snapshotGroup;
}

TEST_F(ZDataMeasurementTest, PredictionSetNames)
{
    ExperimentUID first;
    // The identifier is passed by reference and comes back filled in, which is how the new set is
    // found below. The %1 in the name is replaced by the number 3.
    measurement.CreatePredictionDataSet(first, "Prediction %1", 3, ZData::IndependentVariableType::Time);
    ASSERT_FALSE(first.IsNull());
    ZDataSet* set = measurement.GetDataSet(first);
    // Stops the test here, before a null pointer would be followed.
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetName(), "Prediction 3");
    EXPECT_EQ(set->GetDataGroup(), GroupNumbered(12));
    EXPECT_EQ(set->GetDataGroupNumber(), 3u);

    ExperimentUID second(QUuid::createUuid());
    // This identifier is not null, and the new set is stored under it. A name without a
    // placeholder is used unchanged, so the 4 does not appear in it.
    measurement.CreatePredictionDataSet(second, "Fixed", 4, ZData::IndependentVariableType::Time);
    EXPECT_EQ(measurement.GetDataSet(second)->GetName(), "Fixed");
}

TEST_F(ZDataMeasurementTest, ReplayStartsOnlyOnTimeSetsOutsidePredictions)
{
    ZDataSet* prediction = NewSet(1, GroupNumbered(12));
    measurement.AddDataSetToList(prediction);
    // For a prediction set the replay identifier is recorded, but no replay starts and no set is
    // collecting. A test of the identifier alone therefore does not tell whether a replay is
    // running.
    measurement.StartDataReplay(prediction->GetDataSetID(), nullptr);
    EXPECT_EQ(measurement.GetReplayDataSetID(), prediction->GetDataSetID());
    EXPECT_FALSE(measurement.IsReplaying());
    EXPECT_EQ(measurement.GetCollectingDataSet(), nullptr);

    ZDataSet* run = NewSet(1);
    measurement.AddDataSetToList(run);
    // With an ordinary time run the replay does start, and the replayed set becomes the collecting
    // one. Stopping resets the replay identifier to null as well.
    measurement.StartDataReplay(run->GetDataSetID(), nullptr);
    EXPECT_TRUE(measurement.IsReplaying());
    EXPECT_EQ(measurement.GetCollectingDataSet(), run);
    measurement.StopDataReplay();
    EXPECT_FALSE(measurement.IsReplaying());
    EXPECT_TRUE(measurement.GetReplayDataSetID().IsNull());
}

TEST_F(ZDataMeasurementTest, ContainerCallbacks)
{
    // The calls go through the container interface, the side of the measurement that a data set
    // works with.
    IDataSetContainer& container = measurement;
    ZDataSet* set = NewSet(1);
    measurement.AddDataSetToList(set);
    measurement.ResumeCollectingData(set->GetDataSetID(), ZData::RecordingMode::Manual);
    // Preview recording needs two things together: Manual mode and a set that is collecting.
    // Manual alone gives false, adding the collecting flag gives true, and Continuous mode with
    // the same set still collecting gives false again.
    EXPECT_FALSE(container.IsPreviewRecording());
    set->SetCollectingData(true);
    EXPECT_TRUE(container.IsPreviewRecording());
    measurement.ResumeCollectingData(set->GetDataSetID(), ZData::RecordingMode::Continuous);
    EXPECT_FALSE(container.IsPreviewRecording());

    // Both notices are passed on to the repository in the order they came. The first also sets the
    // measurement's own stop-time flag.
    container._NotifyReceivedStopTime();
    container._NotifyStorageOverflow();
    EXPECT_TRUE(measurement.HasReceivedStopTime());
    EXPECT_EQ(repository.calls, QStringList({"ReceivedStopTime", "Overflow"}));
    measurement.SetStopTimeSet(true);
    // Stopping clears both stop-time flags and sets the recording mode back to None, so the next
    // recording does not start with old state.
    measurement.StopCollectingData(1.0);
    EXPECT_FALSE(measurement.HasReceivedStopTime());
    EXPECT_FALSE(measurement.IsStopTimeSet());
    EXPECT_EQ(measurement.GetRecordingMode(), ZData::RecordingMode::None);

    measurement.SetPreferredColor(ZColor(0xFF112233u));
    // A preferred colour that is set but not switched on is not handed out; callers get the value
    // of a default ZColor until SetUsePreferredColor(true).
    EXPECT_EQ(container.GetPreferredColor(), ZColor().GetARGB());
    measurement.SetUsePreferredColor(true);
    EXPECT_TRUE(container.HasPreferredColor());
    EXPECT_EQ(container.GetPreferredColor(), 0xFF112233u);
    EXPECT_EQ(container.GetDataSource(), static_cast<ZData::IDataSource*>(&measurement));
    EXPECT_EQ(container.GetDataSourceID(), measurement.GetDataSourceID());
}

TEST_F(ZDataMeasurementTest, PreferredColorRecolorsLiveSets)
{
    ZDataSet* a = NewSet(1);
    ZDataSet* b = NewSet(2);
    measurement.AddDataSetToList(a);
    measurement.AddDataSetToList(b);
    const ZColor preferred(0xFF00FF00u);
    measurement.SetPreferredColor(preferred);
    // Switching the use on recolours the sets that are already in the list. While it stays on, a
    // new preferred colour reaches them at once.
    measurement.SetUsePreferredColor(true);
    EXPECT_EQ(a->GetDataSetColor(), preferred);
    EXPECT_EQ(b->GetDataSetColor(), preferred);

    measurement.SetPreferredColor(ZColor(0xFF0000FFu));
    EXPECT_EQ(a->GetDataSetColor(), ZColor(0xFF0000FFu));

    measurement.SetUsePreferredColor(false);
    // After switching off, the check is only that the set has left the preferred colour, not which
    // colour it gets.
    EXPECT_NE(a->GetDataSetColor(), ZColor(0xFF0000FFu));

    QMap<ExperimentUID, ZDataSymbol> symbols;
    // This is a copy, so changing its colour leaves the set alone until RestorePreferredColorUse
    // applies the map, which is keyed by set identifier.
    ZDataSymbol symbol = *b->GetDataSetSymbol();
    symbol.SetColor(ZColor(0xFF123456u));
    symbols.insert(b->GetDataSetID(), symbol);
    measurement.RestorePreferredColorUse(symbols);
    EXPECT_EQ(b->GetDataSetColor(), ZColor(0xFF123456u));
}

TEST_F(ZDataMeasurementTest, SaveLeavesOutAutoAndUnsavedSetsAndOpenRestores)
{
    measurement.SetDataGroup(RunGroup::Run);
    measurement.SetNeverPreviews(true);
    ZDataSet* run = NewSet(1);
    run->SetName("Run 1");
    measurement.AddDataSetToList(run);
    // Of the three sets in the list only "Run 1" may be written. This one is automatic, and the
    // next is left out because of its group.
    measurement.AddDataSetToList(NewSet(0, RunGroup::Run, ZData::AutoSetID));
    measurement.AddDataSetToList(NewSet(5, GroupNumbered(1536)));
    // These calls move the counters forward: key 1 in group 9 reaches 2 and key 2 in group 8
    // reaches 1. After reopening, the next numbers must therefore be 3 and 2.
    measurement.GetNextSnapshotNumber(RunGroup::Run, 1, GroupNumbered(9));
    measurement.GetNextSnapshotNumber(RunGroup::Run, 1, GroupNumbered(9));
    measurement.GetNextSnapshotNumber(RunGroup::Run, 2, GroupNumbered(8));

    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    doc.appendChild(e);
    measurement.Save(e);
    EXPECT_EQ(e.attribute("DataGroup"), "1");
    EXPECT_EQ(e.attribute("DataMeasNeverPreviews"), "TRUE");
    EXPECT_EQ(e.elementsByTagName("DataSet").size(), 1);
    // Collects the tag names in document order, so the check below covers both which children
    // exist and the sequence they are written in.
    QStringList childOrder;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        childOrder << c.tagName();
    EXPECT_EQ(childOrder, QStringList({"DataSourceNumberFormatter", "DataSet", "NextScopeSnapshotMap",
                                       "NextFFTSnapshotMap"}));

    TestMeasurement copy{&repository};
    // Connected before Open, because opening announces the restored set like any added one.
    SetEventLog events(copy);
    copy.Open(e);
    EXPECT_EQ(copy.GetDataGroup(), RunGroup::Run);
    EXPECT_EQ(copy.GetDataSourceID(), measurement.GetDataSourceID());
    // What each set restores of itself is the data set's own business; one set per element is ours.
    EXPECT_EQ(copy.GetNumberOfDataSets(Filter(13)), 1u);
    EXPECT_EQ(events.log.size(), 1);
    EXPECT_EQ(copy.GetNextSnapshotNumber(RunGroup::Run, 1, GroupNumbered(9)), 3u);
    EXPECT_EQ(copy.GetNextSnapshotNumber(RunGroup::Run, 2, GroupNumbered(8)), 2u);
}

TEST_F(ZDataMeasurementTest, OpenWithoutDataGroupKeepsTheDefault)
{
    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    TestMeasurement fresh{&repository};
    // The element carries no attributes at all, so Open has to leave the group as the constructor
    // set it.
    fresh.Open(e);
    EXPECT_EQ(fresh.GetDataGroup(), ZData::DataParameter::DataGroup::NoGroup);
}

TEST_F(ZDataMeasurementTest, MeasurementFormatsWithTwoDecimalsAndSetsGetAdapters)
{
    EXPECT_EQ(measurement.GetNumberFormatter().GetFixedPrecision(), 2);
    ZDataSet* set = NewSet(1);
    measurement.AddDataSetToList(set);
    // The adapter is a new object that belongs to the caller, hence the unique_ptr. An unknown
    // identifier gives null, so there is nothing to release in that case.
    std::unique_ptr<ZDataAdapter> adapter(measurement.GetDataSetAdapter(set->GetDataSetID()));
    EXPECT_NE(adapter, nullptr);
    EXPECT_EQ(measurement.GetDataSetAdapter(ExperimentUID(QUuid::createUuid())), nullptr);

    ZDataValue min, max;
    EXPECT_EQ(measurement.GetDefaultDataRange(min, max), ZData::DataError::UndefinedResult);
}

TEST_F(ZDataMeasurementTest, AHardwareTriggeredRunReservesTheTriggeredBlockNotThePeriodsSpan)
{
    // Declared before the hardware double, which holds its address, so it is destroyed after it.
    FrameModeTestDouble frameMode;
    VorlanManagerTestDouble hardware;
    hardware.frameMode = &frameMode;
    struct Row
    {
        bool triggered;
        qint64 records;
    };
    // A 50 ms period reserves 120 s of samples; a triggered block has a size of its own.
    for (const Row& row : {Row{false, 2400}, Row{true, 1500}})
    {
        // The period passed below is 0.05 s in both rows. Without the trigger, 120 s / 0.05 s =
        // 2400 records are reserved; with it the size is 1500, whatever the period would ask for.
        frameMode.usingHardwareTrigger = row.triggered;
        IDataStorage* independent = nullptr;
        IDataStorage* dependent = nullptr;
        measurement.CreateDataStorage(ZData::IndependentVariableType::Time, &independent, &dependent, 0.05,
                                      false);
        // The storages come back as raw pointers. Wrapping them at once frees them even when the
        // ASSERT below leaves the test early.
        std::unique_ptr<IDataStorage> ownedIndependent(independent);
        std::unique_ptr<IDataStorage> ownedDependent(dependent);
        for (IDataStorage* storage : {independent, dependent})
        {
            // The reserved size is read from the cache's temporary file, so the storage has to be
            // a cache. No value has been written yet, which means that the file size shows the
            // reservation alone: records times the size of one number entry.
            auto* cache = dynamic_cast<ZStorageCacheBase*>(storage);
            ASSERT_NE(cache, nullptr);
            EXPECT_EQ(QFileInfo(cache->GetCacheTempFileName()).size(),
                      row.records * qint64(ZStorageCacheBase::kNumberEntrySize))
                << row.triggered;
        }
    }
}
