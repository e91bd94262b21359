/*
 * These tests drive a data bundle against a running repository: its defaults, its task queue, the
 * connection of inputs to data, unit and offset adapters, and the selection scope. A typical test
 * plugs fake measurements, records runs through the repository, builds a bundle on that store, and
 * then compares the set an input reads with the set recorded for a given run. Work that the bundle
 * defers to its timers is either ticked by hand through the test subclass or awaited by pumping
 * events. Measurements must be plugged and listed before a run is recorded, and the fixture's
 * bundle must go before the repository does.
 */
#include "EventPump.h"
#include "IDataBundleOwner.h"
#include "IDataInfo.h"
#include "IIndependentMeasurement.h"
#include "RunningRepositoryFixture.h"
#include "ZAdapterOffset.h"
#include "ZAdapterToken.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundleSeam.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataSet.h"
#include "ZDataStats.h"
#include "ZDateTime.h"
#include "ZInputAdapterChangedEventArgs.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionManager.h"
#include "ZSensorMeasurement.h"
#include "ZUpdateAlignedDataAttributeTaskArgs.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
// Agrees to every request whatever its arguments are, so a refusal seen in a test comes from the
// bundle's own rules and not from its owner.
class CoreBundleOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("test"); }
    bool AllowsOffsetAdapter() override { return true; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// A kind of bundle that adds inputs freely and lets the tests tick its task timer.
class CoreTestBundle : public ZDataBundleSeam
{
public:
    CoreTestBundle(ZData::IDataStore* store, ZData::IDataBundleOwner* owner)
        : ZDataBundleSeam(store, owner, ZData::BundleType::nD)
    {
    }

    unsigned int Add(const ZDataToken& token) { return ZDataBundle::AddDataInput(token); }
    // The kinds that follow selections reach the base's scope handling.
    void Scope(const ExperimentUID& id) { ZDataBundle::SetSelectionScope(id); }
    // Runs the timer handler directly, without waiting for the event loop, so a test decides
    // exactly when the next queued task is taken.
    void TickTasks()
    {
        ZTimerElapsedEventArgs args;
        OnTaskTimerElapsed(mTaskTimer, args);
    }
    // Exposes the choice of a data set without connecting anything. The null set ID means that the
    // caller asks for no particular run.
    ExperimentUID Choose(ZDataInput* input, ZData::IDataSource* source) const
    {
        return ChooseDataSetID(input, source, ZData::NullSetID, false);
    }
    // Both counters are raised by the overrides below, which don't forward to the base. A
    // selection task therefore leaves no trace but its count, and no selection listener is needed.
    int deactivated = 0;
    int added = 0;

protected:
    void RaiseSelectionAddedEvent(ZData::ZSelectionEventArgs&) override { ++added; }
    void RaiseSelectionDeactivatedEvent(ZData::ZSelectionEventArgs&) override { ++deactivated; }
};

// Writes the bundle's connection events in the order they come.
class CoreEventLog : public ZEventHandlerHost
{
public:
    // Listening starts here, so anything raised earlier is not logged. Tests add their inputs
    // first and create the log afterwards to keep the set-up out of the expected list.
    explicit CoreEventLog(ZData::IDataBundle& b)
    {
        b.InputDataSourceChanged.AddDelegate(MakeDelegate(this, &CoreEventLog::OnSourceChanged));
        b.InputDataSetChanged.AddDelegate(MakeDelegate(this, &CoreEventLog::OnSetChanged));
        b.InputConnectedToDataSource.AddDelegate(MakeDelegate(this, &CoreEventLog::OnConnectedSource));
        b.InputConnectedToDataSet.AddDelegate(MakeDelegate(this, &CoreEventLog::OnConnectedSet));
        b.DefaultUnitChanged.AddDelegate(MakeDelegate(this, &CoreEventLog::OnUnit));
        b.InputAdapterChanged.AddDelegate(MakeDelegate(this, &CoreEventLog::OnAdapter));
        b.BundleDataChanged.AddDelegate(MakeDelegate(this, &CoreEventLog::OnDataChanged));
    }
    // Counted apart: they come later, from the align timer.
    void OnDataChanged(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs&) { ++dataChanges; }
    void OnSourceChanged(ZData::IDataBundle&, ZData::ZInputDataSourceChangedEventArgs&)
    {
        log << "InputDataSourceChanged";
    }
    void OnSetChanged(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs&)
    {
        log << "InputDataSetChanged";
    }
    void OnConnectedSource(ZData::IDataBundle&, ZData::ZInputDataSourceChangedEventArgs&)
    {
        log << "InputConnectedToDataSource";
    }
    void OnConnectedSet(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs&)
    {
        log << "InputConnectedToDataSet";
    }
    void OnUnit(ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs&) { log << "DefaultUnitChanged"; }
    void OnAdapter(ZData::IDataBundle&, ZData::ZInputAdapterChangedEventArgs&)
    {
        log << "InputAdapterChanged";
    }

    // Holds names only, in order of arrival, so one list comparison checks both the order and the
    // absence of extra events.
    QStringList log;
    int dataChanges = 0;
};

class DataBundleCoreTest : public RunningRepositoryFixture
{
protected:
    // The bundle was built on the repository pointer, so it is destroyed while the repository is
    // still up; the base class then takes that down.
    void TearDown() override
    {
        bundle.reset();
        RunningRepositoryFixture::TearDown();
    }
    // Records one complete run in which each measurement in plugged gets the same two rows, at 0.0
    // and 0.05. A measurement that was plugged in but not appended to that list receives nothing,
    // so append it before calling this.
    void RecordRun(unsigned int run)
    {
        repo->StartCollectingRunData(RunGroup::Run, run, QStringLiteral("Run %1").arg(run),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        for (FakeMeasurement* m : plugged)
            m->Deliver({{0.0, 1.0}, {0.05, 2.0}});
        repo->StopCollectingRunData();
    }
    // Gives the ID of the set that a measurement recorded in one run. The run must have been
    // recorded with that measurement, because the results of the cast and of the lookup are
    // dereferenced straight away.
    ExperimentUID RunSet(FakeMeasurement* m, unsigned int run) const
    {
        const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(m));
        return measurement->GetDataSet(RunGroup::Run, run)->GetDataSetID();
    }
    // An input without data yields the null set ID instead of a crash, so a failed connection
    // shows up as an ordinary mismatch in the comparison.
    ExperimentUID SetOf(unsigned int input) const
    {
        ZData::IDataInfo* set = bundle->GetInput(input)->GetDataInfo();
        return set != nullptr ? set->GetDataSetID() : ZData::NullSetID;
    }
    // Replaces the fixture's bundle. The new one is constructed before the old one is destroyed,
    // so two exist for a moment, and a reference from an earlier call is dangling afterwards.
    CoreTestBundle& Make()
    {
        bundle = std::make_unique<CoreTestBundle>(repo, &owner);
        return *bundle;
    }
    // Builds equal contents on each call for the same event: same source ID, same numbers, empty
    // selections. Two such tasks differ only by address, which lets the queue test show that a
    // repeat is recognised by what it holds.
    ZUpdateAlignedDataAttributeTaskArgs* SelectionTask(BundleSelectionEvent::Enum event) const
    {
        ZDataToken token;
        token.SetDataSourceID(ExperimentUID(QUuid(QStringLiteral("{00000000-0000-0000-0000-0000000000a1}"))));
        return new ZUpdateAlignedDataAttributeTaskArgs(
            token, 3, 7, event, new ZData::ZSelectionEventArgs(ZSelection(), ZSelection()));
    }

    // Declared before the bundle, so it is destroyed after it; the bundle is given its address.
    CoreBundleOwner owner;
    std::unique_ptr<CoreTestBundle> bundle;
    QList<FakeMeasurement*> plugged;
};

TEST_F(DataBundleCoreTest, ANewBundleStartsWithItsDefaultsAndHoldsTheRecordingModeOfARun)
{
    CoreTestBundle& idle = Make();
    EXPECT_EQ(idle.GetGenericTokenMode(), 1u);
    EXPECT_EQ(idle.GetAllInputsTrackingMode(), ZData::InputLatestDataSetTrackingMode::Default);
    EXPECT_EQ(idle.GetAlignmentMode(), ZData::ZAlignmentMode::Index);
    EXPECT_EQ(idle.GetBundleUsage(), 1u);
    EXPECT_EQ(idle.GetFrameMode(), ZData::FrameMode::Off);
    // All bits set is the unsigned form of -1: no row has been aligned yet. The bundle still
    // counts as aligned, since it has no inputs to wait for.
    EXPECT_EQ(idle.GetLastAlignedIndex(), 0xFFFFFFFFu);
    EXPECT_TRUE(idle.IsAligned());
    EXPECT_TRUE(idle.HasNoInputs());
    EXPECT_FALSE(idle.IsTaskTimerActive());
    EXPECT_FALSE(idle.IsAlignTimerActive());
    EXPECT_EQ(idle.GetManualSampleTarget().GetRowIndex(), -1);
    EXPECT_EQ(idle.GetRecordingState().mode, ZData::RecordingMode::None);

    plugged << Plug(QStringLiteral("Position"), PositionType);
    // The run starts before the next bundle exists, so that bundle cannot learn the mode from a
    // start event and has to ask the store while it is constructed.
    repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Run 1"), ZData::RecordingMode::Manual, 0.0,
                                 false, ZData::MaxTimeValue);
    CoreTestBundle duringRun(repo, &owner);
    EXPECT_EQ(duringRun.GetRecordingState().mode, ZData::RecordingMode::Manual);
    EXPECT_EQ(duringRun.GetRecordingState().uniqueGroupID, repo->GetRunParameterSetID());
    repo->StopCollectingRunData();
    // Stopping reaches the bundle within the call: the mode is back to None without any events
    // being pumped.
    EXPECT_EQ(duringRun.GetRecordingState().mode, ZData::RecordingMode::None);
}

TEST_F(DataBundleCoreTest, TheTaskQueueRunsOneTaskPerTickAndDropsARepeatedClearTask)
{
    CoreTestBundle& b = Make();
    // Four tasks go in and three stay. The second clear task equals the first and is dropped,
    // while the two set tasks are both kept although they are equal too.
    b.AddBundleTask(BundleTask::ClearSelectionAttributes, SelectionTask(BundleSelectionEvent::Deactivated));
    b.AddBundleTask(BundleTask::ClearSelectionAttributes, SelectionTask(BundleSelectionEvent::Deactivated));
    b.AddBundleTask(BundleTask::SetSelectionAttributes, SelectionTask(BundleSelectionEvent::Added));
    b.AddBundleTask(BundleTask::SetSelectionAttributes, SelectionTask(BundleSelectionEvent::Added));
    EXPECT_EQ(b.GetTaskCount(), 3);
    EXPECT_TRUE(b.IsTaskTimerActive());
    // Three ticks for three tasks give one deactivation and two additions, which also proves that
    // the dropped task was not run.
    for (int i = 0; i < 3; ++i)
        b.TickTasks();
    EXPECT_EQ(b.deactivated, 1);
    EXPECT_EQ(b.added, 2);
    EXPECT_FALSE(b.IsTaskTimerActive());

    for (int i = 0; i < 10; ++i)
        b.AddBundleTask(BundleTask::SetSelectionAttributes, SelectionTask(BundleSelectionEvent::Added));
    for (int i = 9; i >= 0; --i)
    {
        // Each tick takes one task, so the count falls 9, 8, ... 0. The timer has to stop in the
        // same tick that empties the queue, not one tick later.
        b.TickTasks();
        EXPECT_EQ(b.GetTaskCount(), i);
        EXPECT_EQ(b.IsTaskTimerActive(), i > 0);
    }

    // The timer itself drains the queue and stops.
    b.AddBundleTask(BundleTask::ReleaseInterpolationController, nullptr);
    // This task sits behind one that carries no arguments, so it runs only if the null pointer
    // before it is coped with.
    b.AddBundleTask(BundleTask::SetSelectionAttributes, SelectionTask(BundleSelectionEvent::Added));
    EXPECT_TRUE(PumpUntil([&b] { return b.GetTaskCount() == 0; }));
    // The counter was never reset: 2 from the first part, 10 from the loop and 1 from here make
    // 13.
    EXPECT_EQ(b.added, 13);
    EXPECT_FALSE(b.IsTaskTimerActive());
}

TEST_F(DataBundleCoreTest, ConnectingAnInputRaisesTheConnectionEventsInOrderAndReadsTheLatestRun)
{
    FakeMeasurement* position = Plug(QStringLiteral("Position"), PositionType);
    plugged << position;
    // Two runs are needed to tell the latest from the first; with one run the check on the set ID
    // would pass for either choice.
    RecordRun(1);
    RecordRun(2);
    CoreTestBundle& b = Make();
    ASSERT_EQ(b.Add(ZDataToken()), 0u);
    CoreEventLog events(b);

    ZDataToken token;
    token.SetDataSourceID(position->GetEUID());
    EXPECT_EQ(b.ConnectInputToData(0, token), ZData::DataError::NoError);
    // The source is announced before the set, both changes before the two connected events, and
    // the unit last, once there is data to take it from. Listeners may depend on this order.
    EXPECT_EQ(events.log,
              QStringList({"InputDataSourceChanged", "InputDataSetChanged", "InputConnectedToDataSource",
                           "InputConnectedToDataSet", "DefaultUnitChanged"}));
    EXPECT_EQ(SetOf(0), RunSet(position, 2));
    // The rows follow from the align timer.
    EXPECT_EQ(events.dataChanges, 0);
    // Alignment is deferred, so the row count is meaningful only after this wait. The log still
    // has five entries then, because alignment reports through the separately counted event.
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return events.dataChanges > 0; }, 5000));
    EXPECT_EQ(events.log.size(), 5);
    // Two rows, as many as RecordRun delivers for one run; the rows of run 1 are not added to
    // them.
    EXPECT_EQ(b.GetAlignedDataSize(), 2u);

    // Locking keeps the run; a bad index changes nothing.
    b.LockInputDataSetTracking(0);
    EXPECT_FALSE(b.IsInputTrackingDataSets(0));
    b.UnlockInputDataSetTracking(0);
    EXPECT_EQ(b.GetLatestDataSetTrackingModeForInput(0), ZData::InputLatestDataSetTrackingMode::Default);
    // The bundle has one input, so index 5 is refused by its return value.
    EXPECT_EQ(b.ConnectInputToData(5, token), ZData::DataError::InputIndexInvalid);

    // Moving the input to a run by ID, then away from every source.
    events.log.clear();
    // The source stays the same and only the run changes, so neither the source events nor the
    // unit event may appear in the log.
    EXPECT_EQ(b.ChangeInputDataConnection(0, RunSet(position, 1)), ZData::DataError::NoError);
    EXPECT_EQ(SetOf(0), RunSet(position, 1));
    EXPECT_EQ(events.log, QStringList({"InputDataSetChanged", "InputConnectedToDataSet"}));
    b.DisconnectInputFromData(0);
    EXPECT_EQ(b.GetInput(0)->GetDataSource(), nullptr);
}

TEST_F(DataBundleCoreTest, TheTokenModeDecidesWhichRunANewConnectionReads)
{
    FakeMeasurement* position = Plug(QStringLiteral("Position"), PositionType);
    FakeMeasurement* force = Plug(QStringLiteral("Force"), ForceType);
    plugged << position << force;
    for (unsigned int run = 1; run <= 3; ++run)
        RecordRun(run);

    const struct
    {
        unsigned int mode;
        // Input 0 reads run 1 of the force while run 3 is the latest. Mode 1 gives the new input
        // the latest run, 3; modes 2 and 3 give it run 1, the one its neighbour already reads.
        unsigned int expectedRun;
    } cases[] = {{1, 3}, {2, 1}, {3, 1}};
    for (const auto& c : cases)
    {
        CoreTestBundle& b = Make();
        b.SetGenericTokenMode(c.mode);
        // This first input is what modes 2 and 3 go by; without it no other input would name a run
        // to follow.
        b.Add(repo->GetDataToken(force->GetEUID(), RunSet(force, 1)));
        b.Add(ZDataToken());
        ZDataToken token;
        token.SetDataSourceID(position->GetEUID());
        b.ConnectInputToData(1, token);
        EXPECT_EQ(SetOf(1), RunSet(position, c.expectedRun)) << "mode " << c.mode;
    }

    // An input already on another measurement keeps its run ID when the new one has it.
    CoreTestBundle& moved = Make();
    // Run 2 is neither the first nor the latest of the three, so the expected result can come only
    // from carrying the run over to the new measurement.
    moved.Add(repo->GetDataToken(force->GetEUID(), RunSet(force, 2)));
    moved.ChangeInputMeasurementConnection(0, position->GetEUID());
    EXPECT_EQ(SetOf(0), RunSet(position, 2));
}

TEST_F(DataBundleCoreTest, IndependentSourcesGoThroughTheBundlesProxies)
{
    CoreTestBundle& b = Make();
    b.Add(ZDataToken());
    b.ConnectInputToData(0, repo->GetTimeDataToken());
    ZData::IDataSource* source = b.GetInput(0)->GetDataSource();
    ASSERT_NE(source, nullptr);
    // The input is not wired to the repository's own time source: the bundle puts a proxy with its
    // own ID in between. Comparing source IDs with those of the repository therefore fails for
    // independent inputs.
    EXPECT_NE(source->GetDataSourceID(), repo->GetTimeDataToken().GetDataSourceID());
    auto* proxy = dynamic_cast<ZData::IIndependentMeasurement*>(source);
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->IsMaster());
    EXPECT_EQ(b.GetIndependentMeasurements().size(), 1);
    EXPECT_NE(b.GetTimeAlignmentInput(), nullptr);

    // A second time input shares the proxy.
    b.Add(repo->GetTimeDataToken());
    // Comparing the pointers shows that the proxy is shared and not merely equal, and the list of
    // independent measurements stays at one.
    EXPECT_EQ(b.GetInput(1)->GetDataSource(), source);
    EXPECT_EQ(b.GetIndependentMeasurements().size(), 1);

    // An index source reads the index set whatever the mode.
    ZData::IDataSource* index = repo->GetDataSource(repo->GetIndexDataToken().GetDataSourceID());
    ASSERT_NE(index, nullptr);
    // The modes that pick different runs for a measurement must make no difference here, since an
    // index has no runs to choose from.
    for (unsigned int mode : {0u, 1u, 2u, 4u})
    {
        b.SetGenericTokenMode(mode);
        EXPECT_EQ(b.Choose(b.GetInput(0), index), ZData::IndexSetID) << "mode " << mode;
    }
}

TEST_F(DataBundleCoreTest, AdapterDescriptionsAddOnceAndRestartTheStatisticsOnEveryWayOut)
{
    // Statistics of a live run keep following its data until they are stopped.
    FakeMeasurement* position = Plug(QStringLiteral("Position"), PositionType);
    // The run is left open until the end of the test, because only statistics of live data have
    // something to follow.
    repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Live"), ZData::RecordingMode::Continuous,
                                 0.0, false, ZData::MaxTimeValue);
    position->Deliver({{0.0, 1.0}, {0.05, 2.0}});
    CoreTestBundle& b = Make();
    b.Add(repo->GetDataToken(position->GetEUID(), RunSet(position, 1)));
    CoreEventLog events(b);
    ZDataStats* stats = b.GetInput(0)->GetStats();
    ASSERT_NE(stats, nullptr);

    // The same token is used again below, first as a refused second addition and then with a bad
    // input index.
    const ZAdapterToken add(ZAdapterToken::Add, ZData::DataAdapterType::Offset, 0, QVariant(2.5));
    EXPECT_EQ(b.ProcessAdapterToken(0, add), ZData::DataError::NoError);
    EXPECT_EQ(events.log, QStringList{"InputAdapterChanged"});
    ZAdapterToken described;
    ASSERT_TRUE(b.QueryAdapterToken(0, ZData::DataAdapterType::Offset, described));
    EXPECT_DOUBLE_EQ(described.GetFirstParameter().toDouble(), 2.5);

    // Every refusal stops at a different check. Each must return InvalidOperation and also leave
    // the statistics running, so a new early return in the bundle deserves a row here.
    const struct
    {
        const char* name;
        ZAdapterToken token;
    } refusals[] = {
        {"adding it twice", add},
        {"changing a missing adapter",
         ZAdapterToken(ZAdapterToken::Change, ZData::DataAdapterType::Smoothing, 0)},
        {"changing the unit converter",
         ZAdapterToken(ZAdapterToken::Change, ZData::DataAdapterType::UnitConverter, 0)},
        {"removing a missing adapter",
         ZAdapterToken::CreateAdapterRemovalToken(ZData::DataAdapterType::Smoothing)},
        {"no action", ZAdapterToken(ZAdapterToken::NoAction, ZData::DataAdapterType::Offset, 0)},
    };
    for (const auto& r : refusals)
    {
        EXPECT_EQ(b.ProcessAdapterToken(0, r.token), ZData::DataError::InvalidOperation) << r.name;
        EXPECT_TRUE(stats->IsFollowing()) << r.name << " leaves the statistics stopped";
    }
    // Still the single entry from the first addition: a refused token raises no event.
    EXPECT_EQ(events.log, QStringList{"InputAdapterChanged"});
    EXPECT_EQ(b.ProcessAdapterToken(3, add), ZData::DataError::InputIndexInvalid);

    // The offset exists by now, so this takes the changing half of ChangeOrAdd and 2.5 becomes
    // 4.0.
    const ZAdapterToken change(ZAdapterToken::ChangeOrAdd, ZData::DataAdapterType::Offset, 0, QVariant(4.0));
    EXPECT_EQ(b.ProcessAdapterToken(0, change), ZData::DataError::NoError);
    ASSERT_TRUE(b.QueryAdapterToken(0, ZData::DataAdapterType::Offset, described));
    EXPECT_DOUBLE_EQ(described.GetFirstParameter().toDouble(), 4.0);
    EXPECT_EQ(
        b.ProcessAdapterToken(0, ZAdapterToken::CreateAdapterRemovalToken(ZData::DataAdapterType::Offset)),
        ZData::DataError::NoError);
    EXPECT_FALSE(b.QueryAdapterToken(0, ZData::DataAdapterType::Offset, described));
    repo->StopCollectingRunData();
}

TEST_F(DataBundleCoreTest, ATimeInputOfADateTimeRunIsOffsetByTheRunsStartInWholeSeconds)
{
    FakeMeasurement* position = Plug(QStringLiteral("Position"), PositionType);
    plugged << position;
    RecordRun(1);
    CoreTestBundle& b = Make();
    b.Add(repo->GetDataToken(position->GetEUID(), RunSet(position, 1)));
    b.Add(repo->GetDateTimeDataToken());
    ZDataInput* input = b.GetInput(1);
    ASSERT_NE(input->GetDataSource(), nullptr);
    ASSERT_NE(input->GetDataInfo(), nullptr);
    // Nobody adds this adapter by hand; it comes with the connection to the date-time source, next
    // to an input that reads a recorded run.
    auto* offset =
        dynamic_cast<ZAdapterOffset*>(input->FindDataAdapter(ZData::DataAdapterType::DateTimeOffset, true));
    ASSERT_NE(offset, nullptr);
    // The division below is on integers, so the milliseconds are cut off and not rounded: 5999 ms
    // would give an offset of 5 seconds, not 6.
    const qint64 ms = ZDateTime(input->GetDataInfo()->GetStartTime()).ToMSecsSinceEpoch();
    EXPECT_DOUBLE_EQ(offset->GetOffset(), double(ms / 1000));

    // Plain time needs no start offset, so the adapter must go when the source changes; left
    // behind, it would keep shifting the new values.
    b.ConnectInputToData(1, repo->GetTimeDataToken());
    EXPECT_EQ(b.GetInput(1)->FindDataAdapter(ZData::DataAdapterType::DateTimeOffset, true), nullptr);
}
} // namespace

namespace
{
TEST_F(DataBundleCoreTest, TheSelectionScopeGivesInputsTheirSelectionAdapterAndQueuesTheChanges)
{
    FakeMeasurement* position = Plug(QStringLiteral("Position"), PositionType);
    plugged << position;
    RecordRun(1);
    CoreTestBundle& b = Make();
    const ZDataToken column = repo->GetDataToken(position->GetEUID(), RunSet(position, 1));
    b.Add(column);
    const ExperimentUID scope(QUuid::createUuid());
    ZSelectionManager* manager = ZSelectionManager::Instance();
    ASSERT_NE(manager, nullptr);
    // The scope is created by setting it on the bundle. It has to exist before the selection below
    // is made in it.
    b.Scope(scope);
    EXPECT_TRUE(manager->SelectionScopeExists(scope));
    EXPECT_EQ(b.GetSelectionScope(), scope);

    // The adapter arrives at once through the manager, with no call on the bundle. No task is
    // queued yet.
    const ExperimentUID id = manager->CreateSelection(column, scope, false);
    EXPECT_TRUE(b.GetInput(0)->HasSelectionAdapter());
    EXPECT_EQ(b.GetTaskCount(), 0) << "a selection without a type does not count";

    ZSelection selection = manager->GetSelection(id);
    selection.SetIndexRange(1, 0);
    // Pushed once as inactive and once as active, so that the second update is a real change of
    // state and not a repeat.
    selection.active = false;
    ZSelectionResult result;
    manager->UpdateSelection(selection, true, true, result);
    selection.active = true;
    manager->UpdateSelection(selection, true, true, result);
    // A lower bound only, since the test does not fix how many tasks the two updates lead to. The
    // loop then empties the queue before the scope changes.
    EXPECT_GE(b.GetTaskCount(), 1);
    while (b.GetTaskCount() > 0)
        b.TickTasks();

    // A scope of its own: the old scope's adapters go, the new scope has no selection for the column.
    b.Scope(ExperimentUID(QUuid::createUuid()));
    EXPECT_FALSE(b.GetInput(0)->HasSelectionAdapter());
}
} // namespace
