/*
 * Checks a soft trigger built over a trigger manager: how it takes over the manager's condition,
 * picks a value test for its behaviour, fires on data, and passes changes on to a frame control if
 * it has one. The fixture records a rising position run and shows it in two graphs; a test then
 * builds the manager, an optional frame control and the trigger, in that order. Data reaches the
 * trigger through the frame control's adapter, either live or offered again from the recorded run.
 * Firings are observed through the trigger's event, which a small log subscribes to.
 */
#include "EventPump.h"
#include "ExperimentControlTestSupport.h"
#include "IBundleDetail.h"
#include "DigitalLoggerTestSupport.h"
#include "NoTest.h"
#include "RunningRepositoryFixture.h"
#include "SoftTriggerAdapter.h"
#include "StartedRepository.h"
#include "ValueAboveTest.h"
#include "ValueBelowTest.h"
#include "ValueFallsBelowTest.h"
#include "ValueRisesAboveTest.h"
#include "ZDataBundle2D.h"
#include "ZFrameControl.h"
#include "ZSoftTrigger.h"
#include "ZTriggerManager.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <typeinfo>

using namespace ExperimentControls;
using ExperimentControlTest::RecordingExperimentControl;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
// The times a condition fired at.
class SoftFiringLog : public ZEventHandlerHost
{
public:
    // Subscribes on construction, so a log has to be created before the data that should fire.
    // Without a control only the times are collected.
    explicit SoftFiringLog(Conditions::ICondition& condition, IExperimentControl* control = nullptr)
        : mControl(control)
    {
        condition.Triggered.AddDelegate(MakeDelegate(this, &SoftFiringLog::On));
    }
    void On(Conditions::ICondition&, Conditions::ZConditionTriggeredEventArgs& args)
    {
        // The state is read inside the event itself, which lets a test tell a stop made during the
        // firing from one made later.
        times.push_back(args.Time.GetValue());
        if (mControl != nullptr)
            states.push_back(mControl->GetState());
    }
    std::vector<double> times;
    std::vector<State::Enum> states;

private:
    IExperimentControl* mControl;
};

// Both lengths share one unit, and the tests rely on that unit being stored unconverted.
Conditions::ConditionBuffers SoftLengths(double pre, double post, ZData::UnitType::Enum unit)
{
    return Conditions::ConditionBuffers{ZDuration(pre, unit), ZDuration(post, unit)};
}

ZPhysicalQuantity SoftLevel(double value)
{
    return ZPhysicalQuantity(value, ZData::UnitType::Meters);
}

// Experiment control on the sampling double and the real repository with a recorded position run
// (0, 10, ..., 390 every 0.05 s) shown by two graphs, and a trigger manager whose switching source is the
// first graph's position and whose gated source is the other graph.
class SoftTriggerTest : public KavriTest::RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        // Runs the storage folder's set-up directly and starts the repository here, once the
        // sampling hardware double is in place.
        KavriTest::StorageTestFolder::SetUp();
        mHardware = std::make_unique<ExperimentControlTest::SamplingHardwareDouble>();
        ZData::StartRepository();
        repo = KavriTest::StartedRepository();
        control = RecordingExperimentControl::Install();
        control->Startup();
        control->CreateSettings(1, false);
        ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);

        position = Plug(QStringLiteral("Position"), KavriTest::PositionType);
        // The walk has to arrive between start and stop to belong to run 1, and the graphs come
        // afterwards because they look up that run's data set.
        repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        DeliverWalk();
        repo->StopCollectingRunData();
        graph = NewGraph(1);
        single = NewGraph(1);
    }
    void TearDown() override
    {
        // The trigger clears itself from its frame control, so it goes first.
        soft.reset();
        frames.reset();
        manager.reset();
        // The graphs are released while the repository that created them is still running.
        ExperimentControlTest::ReleaseTestBundles(*repo, bundles);
        if (control != nullptr)
            control->Shutdown();
        RunningRepositoryFixture::TearDown();
    }

    // Row i holds 10 * i at 0.05 * i seconds, so the manager's threshold of 100 is met at row 10,
    // about 0.5 s in.
    void DeliverWalk()
    {
        std::vector<ZPointEx<double>> points;
        for (int i = 0; i < 40; ++i)
            points.push_back({0.05 * i, 10.0 * i});
        position->Deliver(points);
    }
    // A graph of the position in a run.
    ZData::IDataBundle* NewGraph(unsigned int run)
    {
        const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(position));
        EXPECT_NE(measurement, nullptr);
        // The token names the position's data set in one particular run, so a graph shows that run
        // alone. A live test passes the current run's number instead of 1.
        const ZDataToken token = repo->GetDataToken(
            position->GetEUID(), measurement->GetDataSet(RunGroup::Run, run)->GetDataSetID());
        ZData::IDataBundle* bundle = repo->CreateDataBundle2D(&owner);
        EXPECT_EQ(bundle->ConnectInputToData(1, token), 0u);
        // Pairs the position with its natural independent column, from which `TimeAt` later reads
        // the firing times.
        dynamic_cast<ZData::IDataBundle2D*>(bundle)->ConnectToNaturalIndependent();
        // Noted so that teardown can release every graph, including those a test adds.
        bundles.push_back(bundle);
        return bundle;
    }
    // Built after any state change: entering a state would give it an implementation of its own.
    void MakeManager(ZData::IDataBundle* switching)
    {
        manager = std::make_unique<ZTriggerManager>(TriggerBehavior::Scope);
        // The `ZCondition::` prefix calls the base version directly and bypasses any override in
        // the manager, so only the condition's own fields are set.
        EXPECT_EQ(manager->ZCondition::SetSwitchingDataSource(switching, 1), Error::Ok);
        EXPECT_EQ(manager->ZCondition::AddGatedDataSource(single), Error::Ok);
        manager->ZCondition::SetActive(true);
        manager->ZCondition::SetBehavior(ZData::TriggerMode::IsAbove);
        manager->ZCondition::SetValueThreshold(SoftLevel(100.0));
        manager->ZCondition::SetFrameMode(ZData::FrameMode::CompleteFrame);
        manager->ZCondition::SetDataLength(SoftLengths(500.0, 2000.0, ZData::UnitType::Milliseconds));
    }
    void Build(bool withFrames = true)
    {
        // A test that needs another switching graph or an inactive manager calls `MakeManager`
        // first, and that manager is kept here.
        if (manager == nullptr)
            MakeManager(graph);
        if (withFrames)
            frames = std::make_unique<ZFrameControl>(repo);
        // Without frames the trigger gets a null frame control and has to work on its own fields
        // alone.
        soft = std::make_unique<ZSoftTrigger>(manager.get(), frames.get());
    }
    // Offers the whole recorded run to the frame control's soft-trigger adapter.
    void OfferRun()
    {
        SoftTriggerAdapter* adapter = frames->GetSoftTriggerAdapter();
        ASSERT_NE(adapter, nullptr);
        ASSERT_NE(adapter->GetUpstreamAdapter(), nullptr);
        // Both ends of the range count: rows 0 to 39 are all 40 points of the walk. This needs a
        // trigger built with frames, since the adapter belongs to the frame control.
        ZData::ZDataChangedEventArgs all(0, 39, ZData::DataValueChangeAction::Appended, true);
        adapter->OnDataValuesChanged(*adapter->GetUpstreamAdapter(), all);
    }
    // The time of a row of the triggering graph.
    double TimeAt(unsigned int row) const
    {
        // Expected times are read from the column the trigger itself sees, so tests can compare
        // them exactly instead of recomputing 0.05 * row.
        ZDataValue x;
        frames->GetSoftTriggerAdapter()->GetUpstreamAdapter()->GetIndependentValueAtIndex(row, x);
        return x.GetValue();
    }
    ExperimentUID BundleID(ZData::IDataBundle* bundle) const
    {
        return repo->GetIBundleDetailInterface(bundle)->GetBundleID();
    }
    bool TestIs(const std::type_info& type) const
    {
        // Compares the exact dynamic type, so a test class derived from the expected one would not
        // pass. The null check comes first because `typeid` on a dereferenced null pointer throws.
        return soft->GetTest() != nullptr && typeid(*soft->GetTest()) == type;
    }

    RecordingExperimentControl* control = nullptr;
    ExperimentControlTest::TestBundleOwner owner;
    KavriTest::FakeMeasurement* position = nullptr;
    std::vector<ZData::IDataBundle*> bundles;
    ZData::IDataBundle* graph = nullptr;
    ZData::IDataBundle* single = nullptr;
    std::unique_ptr<ZTriggerManager> manager;
    std::unique_ptr<ZFrameControl> frames;
    std::unique_ptr<ZSoftTrigger> soft;
};
} // namespace

TEST_F(SoftTriggerTest, FramesTheManagersBundlesWithItselfAsTheTriggerCondition)
{
    Build();
    EXPECT_TRUE(frames->IsLinked(BundleID(graph)));
    EXPECT_TRUE(frames->IsLinked(BundleID(single)));
    EXPECT_EQ(frames->GetTriggerCondition(), soft.get());
    EXPECT_EQ(frames->GetTriggerBundleID(), BundleID(graph));
    EXPECT_EQ(frames->GetTriggerInput(), 1u);
    EXPECT_EQ(frames->GetFrameMode(), ZData::FrameMode::CompleteFrame);
    EXPECT_EQ(frames->GetPreTrigger(), 500.0) << "the lengths as stored, not in seconds";
    EXPECT_EQ(frames->GetPostTrigger(), 2000.0);

    EXPECT_EQ(soft->GetBehavior(), ZData::TriggerMode::IsAbove);
    EXPECT_TRUE(TestIs(typeid(ValueAboveTest)));
    EXPECT_EQ(soft->GetTest()->GetLevel().GetValue(), 100.0);
    EXPECT_EQ(soft->GetParticipatingSensors(), manager->GetParticipatingSensors());
    // Both graphs show the same position sensor, so it is counted once.
    EXPECT_EQ(soft->GetParticipatingSensors().size(), 1);
    EXPECT_EQ(soft->GetDataSources(), manager->GetDataSources());

    // Removing a graph through the trigger unlinks it from the frame control, but the trigger's
    // and the manager's lists of sources still agree.
    EXPECT_EQ(soft->RemoveGatedDataSource(single), Error::Ok);
    EXPECT_FALSE(frames->IsLinked(BundleID(single)));
    EXPECT_EQ(soft->GetDataSources(), manager->GetDataSources()) << "its own sources stay";
}

TEST_F(SoftTriggerTest, AOneShotFiringOnLiveDataReachesTheManagerAndStopsMonitoringOnTheNextLoopPass)
{
    // Monitoring starts first because the switching graph must show the run that monitoring opens,
    // and the manager must be built after the state change.
    ASSERT_TRUE(control->SetState(State::Monitoring));
    MakeManager(NewGraph(control->GetCurrentRunID().GetValue()));
    manager->ZCondition::SetOneShot(true);
    Build();
    SoftFiringLog firings{*soft, control};
    // The same walk is delivered again, now as live data of the monitored run.
    DeliverWalk();
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return !firings.times.empty(); }));
    EXPECT_EQ(firings.times, std::vector<double>({TimeAt(10)})) << "the first value at or above 100";
    EXPECT_EQ(firings.states, std::vector<State::Enum>({State::Monitoring}))
        << "not stopped inside the firing";
    // A one-shot firing drops the test. While the trigger is active, having no test means no value
    // passes, not even 1000 against a level of 100.
    EXPECT_EQ(soft->GetTest(), nullptr);
    EXPECT_FALSE(soft->Test(ZDataValue(1000.0))) << "disarmed while active";
    // The stop comes from a later pass of the event loop, so the loop has to be pumped until the
    // state is idle.
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return control->GetState() == State::Idle; }));
    EXPECT_EQ(firings.times.size(), 1u);
    // Once inactive, the trigger lets values through: 0 passes although it is far below the
    // threshold.
    soft->SetActive(false);
    EXPECT_TRUE(soft->Test(ZDataValue(0.0)));
}

TEST_F(SoftTriggerTest, OverAnInactiveManagerItFiresImmediatelyAtTheFirstValue)
{
    MakeManager(graph);
    // Switched off before the trigger is built, because the trigger takes its behaviour from the
    // manager at construction. It reports `Immediate` although the manager was set to `IsAbove`.
    manager->ZCondition::SetActive(false);
    Build();
    EXPECT_EQ(soft->GetBehavior(), ZData::TriggerMode::Immediate);
    EXPECT_TRUE(TestIs(typeid(NoTest)));
    EXPECT_TRUE(soft->Test(ZDataValue(-1e9)));
    SoftFiringLog firings{*soft};
    // All 40 rows are offered, yet there is a single firing, at row 0.
    OfferRun();
    EXPECT_EQ(firings.times, std::vector<double>({TimeAt(0)}));
}

TEST_F(SoftTriggerTest, EachBehaviourBuildsItsTestAndTheOthersKeepTheCurrentOne)
{
    Build(false);
    // The order of the rows matters. `Immediate` and `Equals` build no test of their own, so each
    // is expected to show the test left by the row before it.
    const struct
    {
        ZData::TriggerMode::Enum behavior;
        const std::type_info& test;
    } rows[] = {
        {ZData::TriggerMode::PositiveEdge, typeid(ValueRisesAboveTest)},
        {ZData::TriggerMode::Immediate, typeid(ValueRisesAboveTest)},
        {ZData::TriggerMode::NegativeEdge, typeid(ValueFallsBelowTest)},
        {ZData::TriggerMode::IsBelow, typeid(ValueBelowTest)},
        {ZData::TriggerMode::Equals, typeid(ValueBelowTest)},
        {ZData::TriggerMode::IsAbove, typeid(ValueAboveTest)},
        {ZData::TriggerMode::None, typeid(NoTest)},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(soft->SetBehavior(row.behavior), Error::Ok);
        EXPECT_EQ(soft->GetBehavior(), row.behavior);
        EXPECT_TRUE(TestIs(row.test)) << row.behavior;
    }
    // The last row set `None`, so the threshold of 100 taken from the manager no longer shows in
    // the test's level.
    EXPECT_EQ(soft->GetTest()->GetLevel().GetValue(), 0.0) << "NoTest has level 0";
}

TEST_F(SoftTriggerTest, AThresholdChangeMovesAnArmedEdgeTestsLevelButKeepsItsPreviousValue)
{
    Build(false);
    soft->SetBehavior(ZData::TriggerMode::PositiveEdge);
    // The first value has nothing before it to rise from, so it cannot fire and is merely
    // remembered.
    EXPECT_FALSE(soft->Test(ZDataValue(50.0)));
    // Against the old level of 100, going from 50 to 80 would not fire. Against 70 it does,
    // provided the remembered 50 survives the change.
    EXPECT_EQ(soft->SetValueThreshold(SoftLevel(70.0)), Error::Ok);
    EXPECT_EQ(soft->GetTest()->GetLevel().GetValue(), 70.0);
    EXPECT_TRUE(soft->Test(ZDataValue(80.0))) << "50 then 80 rises through 70";

    // A trigger that is not one-shot rearms its test: the next value only becomes the previous one.
    SoftFiringLog firings{*soft};
    // Fires directly with the given time, without any data passing through a test.
    soft->Trigger(1.25);
    EXPECT_EQ(firings.times, std::vector<double>({1.25}));
    ASSERT_NE(soft->GetTest(), nullptr);
    // 90 lies above the level of 70, but the rearmed test has no previous value, so there is no
    // rise to detect yet.
    EXPECT_FALSE(soft->Test(ZDataValue(90.0)));
}

TEST_F(SoftTriggerTest, WithoutAFrameControlOnlyItsOwnFieldsChange)
{
    Build(false);
    // The sources are captured up front, because the calls below report success while this list
    // has to stay the same.
    const QList<ZData::IDataBundle*> sources = soft->GetDataSources();
    // A null switching source is ignored rather than treated as a request to clear it.
    EXPECT_EQ(soft->SetSwitchingDataSource(nullptr, 1), Error::Ignored);
    EXPECT_EQ(soft->SetSwitchingDataSource(single, 0), Error::Ok);
    EXPECT_EQ(soft->AddGatedDataSource(graph), Error::Ok);
    EXPECT_EQ(soft->RemoveGatedDataSource(single), Error::Ok);
    EXPECT_EQ(soft->GetDataSources(), sources);
    EXPECT_EQ(soft->SetFrameMode(ZData::FrameMode::AsDataIsAvailable), Error::Ok);
    EXPECT_EQ(soft->GetFrameMode(), ZData::FrameMode::AsDataIsAvailable);
    EXPECT_EQ(soft->SetDataLength(SoftLengths(1.0, 3.0, ZData::UnitType::Seconds)), Error::Ok);
    EXPECT_EQ(soft->GetDataLength().PostData.GetValue(), 3.0);
}

TEST_F(SoftTriggerTest, TheOwnerDescriptionNamesTheTriggerBySerialNotByAddress)
{
    Build(false);
    // A second trigger over the same manager: only the serial number in the description can tell
    // the two apart.
    ZSoftTrigger other(manager.get(), nullptr);
    const QRegularExpression form(QStringLiteral("^Soft trigger\\( #(\\d+) \\)$"));
    const QRegularExpressionMatch first = form.match(soft->GetBundleOwnerDescription());
    const QRegularExpressionMatch second = form.match(other.GetBundleOwnerDescription());
    ASSERT_TRUE(first.hasMatch()) << soft->GetBundleOwnerDescription().toStdString();
    ASSERT_TRUE(second.hasMatch());
    EXPECT_NE(first.captured(1), second.captured(1));
    EXPECT_FALSE(soft->AllowsOffsetAdapter());
    // Replacement is accepted even for two default identifiers, so the answer does not hinge on a
    // matching source.
    EXPECT_TRUE(soft->AcceptsDataSourceReplacement(ExperimentUID(), ExperimentUID(), false));
}
