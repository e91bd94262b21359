/*
 * Exercises trigger managers through experiment control: which of them use the one shared hardware
 * trigger, which get a software trigger, and which changes a manager refuses because of the
 * others. A manager created in Idle has no trigger object; starting to monitor can give it one,
 * and stopping or recycling takes it away. The hardware trigger, its use count and the collections
 * of live and recycled managers are reached through static calls and shared by the managers, so
 * tear-down has to empty them. Some tests store rates through the base class first, to get a known
 * start without negotiation.
 */
#include "EventPump.h"
#include "DigitalLoggerTestSupport.h"
#include "ExperimentControlTestSupport.h"
#include "FakeVantixDevice.h"
#include "IDataBundle.h"
#include "IDataBundle2D.h"
#include "RepositoryRunFixture.h"
#include "SamplingRateOrder.h"
#include "SensorTestSupport.h"
#include "VantixInterface.h"
#include "ZExperimentSettings.h"
#include "ZFrameControl.h"
#include "ZRunEventArgs.h"
#include "ZSoftTrigger.h"
#include "ZTriggerFrameModeEventArgs.h"
#include "ZTriggerInTheBox.h"
#include "ZTriggerManager.h"
#include <gtest/gtest.h>
#include <vector>

using namespace ExperimentControls;
using ExperimentControlTest::RecordingExperimentControl;

namespace
{
constexpr int kTriggerLoggerProduct = 3;
constexpr int kTriggerMotionSensor = 1130;

// Counts the frame-mode notices of a trigger.
class TriggerFrameModeNotices : public ZEventHandlerHost
{
public:
    explicit TriggerFrameModeNotices(Conditions::ICondition& trigger)
    {
        trigger.TriggerFrameModeChanged.AddDelegate(MakeDelegate(this, &TriggerFrameModeNotices::On));
    }
    void On(IExperimentControl&, Conditions::ZTriggerFrameModeEventArgs&) { ++notices; }
    int notices = 0;
};

// Passes on a trigger's sampling-rate notices; cancels the announced change when asked to.
class TriggerRateNotices : public ZEventHandlerHost
{
public:
    explicit TriggerRateNotices(Conditions::ICondition& trigger)
    {
        trigger.SensorSamplingRateChanging.AddDelegate(MakeDelegate(this, &TriggerRateNotices::OnChanging));
        trigger.SensorSamplingRateChanged.AddDelegate(MakeDelegate(this, &TriggerRateNotices::OnChanged));
    }
    void OnChanging(IExperimentControl&, Conditions::ZSensorSamplingRateEventArgs& args)
    {
        ++changing;
        // The arguments come by reference, so the answer travels back to whoever raised the event.
        // False is written too, which replaces a refusal set earlier.
        args.Cancel = cancel;
    }
    void OnChanged(IExperimentControl&, Conditions::ZSensorSamplingRateEventArgs& args)
    {
        changed.push_back(SamplingRateOrder::Period(args.NewSamplingRate));
    }
    bool cancel = false;
    int changing = 0;
    std::vector<double> changed;
};

SamplingRate TriggerPeriod(double seconds)
{
    return SamplingRateOrder::FromPeriod(seconds);
}

Conditions::ConditionBuffers TriggerLengths(double pre, double post)
{
    return {ZDuration(pre, ZData::UnitType::Seconds), ZDuration(post, ZData::UnitType::Seconds)};
}

// Experiment control on the real hardware manager with two motion sensors on the data logger (the
// digital-sensor simulator on the fake bus), and
// the real repository; bundles show each sensor's first measurement.
class TriggerManagerTest : public KavriSensorTest::RepositoryRunFixture<KavriSensorTest::SensorFixture>
{
protected:
    void SetUp() override
    {
        RepositoryRunFixture::SetUp();
        ExperimentControlTest::UseThreadlessDigitalSensorDrivers();
        UseShippedCatalogue();
        device = std::make_unique<KavriTest::FakeVantixDevice>(bus, kTriggerLoggerProduct, 2);
        QByteArray sheet;
        // The sheet holds the sensor number as two bytes, low byte first: 1130 is 0x046A, so 6A
        // and then 04. Both ports get the same kind of sensor, so the sensor type cannot explain a
        // difference between the two bundles.
        sheet.append(char(kTriggerMotionSensor & 0xFF)).append(char(kTriggerMotionSensor >> 8));
        for (int port = 0; port < 2; ++port)
        {
            device->SetSensorPresent(port, true);
            device->SetDataSheet(port, sheet);
        }
        Rescan();
        iface = ExperimentControlTest::FindDigitalSensorInterface(*hardware);
        ASSERT_NE(iface, nullptr);
        iface->PollForConnections();
        for (int i = 0; i < 2; ++i)
        {
            sensors[i] = iface->GetChannels()[i]->GetKavriSensor();
            ASSERT_NE(sensors[i], nullptr);
        }
        control = RecordingExperimentControl::Install();
        control->Startup();
        settings = control->CreateSettings(1, false);
        ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);
        // Manual is the common starting point; in Continuous mode two scope triggers leave the
        // managers without a trigger object, as one test below shows.
        settings->SetRecordingMode(ZData::RecordingMode::Manual);
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_FALSE(sensors[i]->Measurements().isEmpty());
            ZDataToken token;
            token.SetDataSourceID(sensors[i]->Measurements().first()->GetEUID());
            bundles[i] = repo->CreateDataBundle2D(&owner);
            ASSERT_EQ(bundles[i]->ConnectInputToData(1, token), 0u);
            dynamic_cast<ZData::IDataBundle2D*>(bundles[i])->ConnectToNaturalIndependent();
        }
    }
    void TearDown() override
    {
        // Live managers go first, then the recycled ones, which ReleaseTriggers leaves alone. A
        // recycled manager is restored before it is released for good, since releasing it while
        // recycled is refused. This comes before the bundles and the control are given up.
        ZTriggerManager::ReleaseTriggers();
        // A copy, because restoring and releasing change the recycled managers while the loop
        // runs.
        const QSet<ZTriggerManager*> recycledTriggers = ZTriggerManager::GetRecycledTriggers();
        for (ZTriggerManager* recycled : recycledTriggers)
        {
            ZTriggerManager::RestoreTrigger(recycled);
            ZTriggerManager::ReleaseTrigger(recycled, false);
        }
        ExperimentControlTest::ReleaseTestBundles(*repo, {bundles[0], bundles[1]});
        if (control != nullptr)
            control->Shutdown();
        VantixInterface::SetDriverFactory(nullptr);
        RepositoryRunFixture::TearDown();
    }

    ZTriggerManager* Create(TriggerBehavior::Enum behavior, ZData::IDataBundle* source = nullptr)
    {
        Conditions::ICondition* trigger = nullptr;
        EXPECT_EQ(control->CreateTrigger(trigger, behavior), Error::Ok);
        auto* manager = dynamic_cast<ZTriggerManager*>(trigger);
        if (manager != nullptr && source != nullptr)
        {
            EXPECT_EQ(manager->SetSwitchingDataSource(source, 1), Error::Ok);
        }
        return manager;
    }
    ZFrameControl* MonitorFrames(ZTriggerManager* manager) const
    {
        return manager->GetFrameControl(ZExperimentControl::MonitorRunNumber);
    }

    std::unique_ptr<KavriTest::FakeVantixDevice> device;
    VantixInterface* iface = nullptr;
    KavriSensor* sensors[2] = {nullptr, nullptr};
    ExperimentControlTest::TestBundleOwner owner;
    ZData::IDataBundle* bundles[2] = {nullptr, nullptr};
    RecordingExperimentControl* control = nullptr;
    IExperimentSettings* settings = nullptr;
};

TEST_F(TriggerManagerTest, MonitoringGivesAHardwareBoundSourceTheSharedHardwareTriggerAndOthersSoftOnes)
{
    // Created in Idle, where neither kind of trigger exists, so that it is the start of monitoring
    // that builds the hardware trigger.
    ZTriggerManager* scope = Create(TriggerBehavior::Scope, bundles[0]);
    EXPECT_EQ(scope->GetSoftTrigger(), nullptr) << "nothing in Idle";
    EXPECT_EQ(ZTriggerManager::GetHardTrigger(), nullptr);

    ASSERT_TRUE(control->StartMonitoring());
    ASSERT_NE(ZTriggerManager::GetHardTrigger(), nullptr);
    EXPECT_TRUE(scope->UsesHardTrigger());
    EXPECT_EQ(scope->GetSoftTrigger(), nullptr);
    EXPECT_EQ(ZTriggerManager::GetHardTriggerRefCount(), 1);

    // Created during monitoring on the same source, the second manager joins the existing hardware
    // trigger and raises the count to 2. A manager on the other sensor must not join and gets a
    // software trigger.
    ZTriggerManager* sharing = Create(TriggerBehavior::Other, bundles[0]);
    EXPECT_TRUE(sharing->UsesHardTrigger());
    EXPECT_EQ(ZTriggerManager::GetHardTriggerRefCount(), 2);

    ZTriggerManager* other = Create(TriggerBehavior::Other, bundles[1]);
    EXPECT_FALSE(other->UsesHardTrigger());
    ASSERT_NE(other->GetSoftTrigger(), nullptr);
    // Built after the run started, it works on run 0 until the next state change names the run.
    EXPECT_EQ(other->GetSoftTrigger()->GetFrameControl(), other->GetFrameControl(0));
    EXPECT_EQ(ZTriggerManager::GetHardTriggerRefCount(), 2);

    // Only managers that took the hardware trigger lower its count.
    EXPECT_EQ(control->ReleaseTrigger(other, false), Error::Ok);
    EXPECT_EQ(ZTriggerManager::GetHardTriggerRefCount(), 2);
    // The count goes from 2 to 1 to 0, and the trigger has to survive until its last user leaves;
    // then the shared pointer becomes null.
    EXPECT_EQ(control->ReleaseTrigger(sharing, false), Error::Ok);
    EXPECT_EQ(ZTriggerManager::GetHardTriggerRefCount(), 1);
    ASSERT_NE(ZTriggerManager::GetHardTrigger(), nullptr);
    EXPECT_EQ(control->ReleaseTrigger(scope, false), Error::Ok);
    EXPECT_EQ(ZTriggerManager::GetHardTrigger(), nullptr);
    EXPECT_EQ(ZTriggerManager::GetHardTriggerRefCount(), 0);
}

TEST_F(TriggerManagerTest, TheBuilderLeavingHandsTheHardwareTriggerToTheManagerStillUsingIt)
{
    ZTriggerManager* scope = Create(TriggerBehavior::Scope, bundles[0]);
    ASSERT_TRUE(control->StartMonitoring());
    ZTriggerManager* sharing = Create(TriggerBehavior::Other, bundles[0]);
    ASSERT_EQ(ZTriggerManager::GetHardTriggerRefCount(), 2);

    // The manager released here is the one for which monitoring built the hardware trigger. The
    // remaining one must neither lose it nor fall back to software, and the count drops only to 1.
    // The test asks for a hardware trigger, not for the same object as before.
    EXPECT_EQ(control->ReleaseTrigger(scope, false), Error::Ok);

    EXPECT_NE(ZTriggerManager::GetHardTrigger(), nullptr);
    EXPECT_TRUE(sharing->UsesHardTrigger());
    EXPECT_EQ(ZTriggerManager::GetHardTriggerRefCount(), 1);
}

TEST_F(TriggerManagerTest, TwoScopeTriggersGetSoftTriggersAndStoppingResetsThem)
{
    ZTriggerManager* first = Create(TriggerBehavior::Scope, bundles[0]);
    ZTriggerManager* second = Create(TriggerBehavior::Scope, bundles[1]);
    first->AddGatedDataSource(bundles[1]);

    ASSERT_TRUE(control->StartMonitoring());
    EXPECT_EQ(ZTriggerManager::GetHardTrigger(), nullptr);
    // With two scope triggers on different sensors neither gets the hardware trigger. Each
    // software trigger has to work on its own manager's frame control for the monitoring run.
    for (ZTriggerManager* manager : {first, second})
    {
        ASSERT_NE(manager->GetSoftTrigger(), nullptr);
        EXPECT_EQ(manager->GetSoftTrigger()->GetFrameControl(), MonitorFrames(manager));
    }

    control->StopActivity();
    EXPECT_EQ(first->GetSoftTrigger(), nullptr);
    EXPECT_EQ(second->GetSoftTrigger(), nullptr);
    EXPECT_TRUE(first->GetDataSources().contains(bundles[0]));
    EXPECT_FALSE(first->GetDataSources().contains(bundles[1])) << "the gated bundles are forgotten";
    EXPECT_NE(MonitorFrames(first), nullptr) << "the frame controls stay";
}

TEST_F(TriggerManagerTest, BehaviourOneInContinuousBuildsNothingAndDropsTheRunsFrameControl)
{
    // Set before monitoring starts, because that is when the trigger objects are built. The two
    // scope triggers have no source, yet in this mode the third manager, which has one, ends up
    // with no trigger object and no frame control for the run, and its bundle is at Off.
    settings->SetRecordingMode(ZData::RecordingMode::Continuous);
    Create(TriggerBehavior::Scope);
    Create(TriggerBehavior::Scope);
    ZTriggerManager* framed = Create(TriggerBehavior::Other, bundles[0]);

    ASSERT_TRUE(control->StartMonitoring());

    EXPECT_EQ(framed->GetSoftTrigger(), nullptr);
    EXPECT_FALSE(framed->UsesHardTrigger());
    EXPECT_EQ(MonitorFrames(framed), nullptr);
    EXPECT_EQ(bundles[0]->GetFrameMode(), ZData::FrameMode::Off);
}

TEST_F(TriggerManagerTest, ResettingWithoutTheRunsFrameControlStillDeletesTheSoftTrigger)
{
    ZTriggerManager* first = Create(TriggerBehavior::Scope, bundles[0]);
    Create(TriggerBehavior::Scope, bundles[1]);
    ASSERT_TRUE(control->StartMonitoring());
    ASSERT_NE(first->GetSoftTrigger(), nullptr);

    // Raised by hand for run 77, which was never announced as created. The manager takes over the
    // number but has no frame control for it, and in that state Reset must still delete the
    // software trigger.
    control->CurrentRunChanged.Raise(*control, ZRunEventArgs(77));
    ASSERT_EQ(first->GetRunNumber(), 77u);
    ASSERT_EQ(first->GetFrameControl(77), nullptr);
    first->Reset();

    EXPECT_EQ(first->GetSoftTrigger(), nullptr);
}

TEST_F(TriggerManagerTest, DeletingARunDropsOnlyItsOwnFrameControl)
{
    ZTriggerManager* manager = Create(TriggerBehavior::Scope, bundles[0]);
    // Each RunCreated gives the manager a frame control for that run and moves its run number on.
    // The number is therefore 6 when run 5 is deleted, and must stay 6.
    control->RunCreated.Raise(*control, ZRunEventArgs(5));
    control->RunCreated.Raise(*control, ZRunEventArgs(6));
    ASSERT_NE(manager->GetFrameControl(5), nullptr);

    control->RunDeleted.Raise(*control, ZRunEventArgs(5));

    EXPECT_EQ(manager->GetFrameControl(5), nullptr);
    EXPECT_NE(manager->GetFrameControl(6), nullptr);
    EXPECT_EQ(manager->GetRunNumber(), 6u);
}

TEST_F(TriggerManagerTest, AOneShotFrameStopsTheActivityOnTheNextEventLoopPass)
{
    ZTriggerManager* first = Create(TriggerBehavior::Scope, bundles[0]);
    Create(TriggerBehavior::Scope, bundles[1]);
    ASSERT_EQ(first->SetOneShot(true), Error::Ok);
    // The second session reuses the frame control that stopping the first one reset.
    for (int session = 0; session < 2; ++session)
    {
        ASSERT_TRUE(control->StartMonitoring());
        ZFrameControl* frames = MonitorFrames(first);
        ASSERT_NE(frames, nullptr);

        // The finished frame is announced by hand. Stopping resets the frame control that is
        // raising this event, so the state must still be Monitoring right after the call and
        // become Idle only once the event loop has run.
        frames->FrameComplete.Raise(*frames);
        EXPECT_EQ(control->GetState(), State::Monitoring) << "not inside the notification";
        EXPECT_TRUE(KavriTest::PumpUntil([this] { return control->GetState() == State::Idle; })) << session;
    }
}

TEST_F(TriggerManagerTest, ABurstEndStopsAOneShotActivityAtOnce)
{
    // Each round makes and releases its own manager, so one trigger exists at a time. After
    // BurstStopped the one-shot round must be Idle without pumping the event loop, while the other
    // keeps recording until StopActivity.
    for (bool oneShot : {false, true})
    {
        ZTriggerManager* manager = Create(TriggerBehavior::Scope);
        manager->SetOneShot(oneShot);
        Namespaces::ZNumberedObjectID run;
        ASSERT_TRUE(control->StartRecording(run));
        ASSERT_EQ(control->GetState(), State::Recording);

        hardware->BurstStopped.Raise(*hardware, 0);

        EXPECT_EQ(control->GetState(), oneShot ? State::Idle : State::Recording) << oneShot;
        control->StopActivity();
        control->ReleaseTrigger(manager, false);
    }
}

TEST_F(TriggerManagerTest, RecyclingResetsAndRestoringRebuilds)
{
    ZTriggerManager* first = Create(TriggerBehavior::Scope, bundles[0]);
    ZTriggerManager* second = Create(TriggerBehavior::Scope, bundles[1]);
    first->AddGatedDataSource(bundles[1]);
    ASSERT_TRUE(control->StartMonitoring());

    // Recycling during monitoring does to this manager what a stop does: the software trigger goes
    // and the gated bundles are forgotten. It also leaves the list of set 1. The object still
    // exists and can be queried, but it takes no setting and cannot be released a second time.
    EXPECT_EQ(control->ReleaseTrigger(first, true), Error::Ok);
    EXPECT_TRUE(first->IsReleased());
    EXPECT_EQ(first->GetSoftTrigger(), nullptr);
    EXPECT_FALSE(first->GetDataSources().contains(bundles[1]));
    EXPECT_FALSE(control->GetTriggers(1).contains(first));
    EXPECT_EQ(first->SetActive(true), Error::Ignored) << "a released trigger takes no setting";
    EXPECT_EQ(control->ReleaseTrigger(first, true), Error::InvalidParameterValue);

    // The two errors differ: a live manager is not among the recycled ones and gives
    // ItemDoesNotExist, while a null pointer is an invalid parameter.
    EXPECT_EQ(ZTriggerManager::RestoreTrigger(second), Error::ItemDoesNotExist);
    EXPECT_EQ(ZTriggerManager::RestoreTrigger(nullptr), Error::InvalidParameterValue);
    EXPECT_EQ(control->RestoreTrigger(first), Error::Ok);
    EXPECT_FALSE(first->IsReleased());
    // Monitoring is still running, so the restored manager has its software trigger back at once,
    // without waiting for another start.
    EXPECT_NE(first->GetSoftTrigger(), nullptr);

    ASSERT_EQ(control->ReleaseTrigger(first, true), Error::Ok);
    ZTriggerManager::ReleaseTriggers();
    EXPECT_TRUE(ZTriggerManager::GetLiveTriggers().isEmpty());
    EXPECT_TRUE(ZTriggerManager::GetRecycledTriggers().contains(first)) << "recycled managers stay";
}

TEST_F(TriggerManagerTest, NegotiationsRefuseWhatTheOtherTriggersOfTheSetForbid)
{
    ZTriggerManager* scope = Create(TriggerBehavior::Scope, bundles[0]);
    EXPECT_EQ(scope->SetSwitchingDataSource(bundles[0], 1), Error::Ignored) << "the same source again";
    EXPECT_EQ(scope->SetFrameMode(ZData::FrameMode::CompleteFrame), Error::Ok) << "a lone trigger";
    EXPECT_EQ(scope->SetBehavior(ZData::TriggerMode::PositiveEdge), Error::Ok);
    // A trigger manager accepts neither a value offset nor a data source given by ID; its source
    // is set as a bundle and an input. Both calls must say so and not be silently ignored.
    EXPECT_EQ(scope->SetValueOffset(ZPhysicalQuantity(1.0, ZData::UnitType::Unitless)), Error::NotSupported);
    EXPECT_EQ(scope->SetDataSource(ExperimentUID(QUuid::createUuid())), Error::NotSupported);

    // A second manager changes the answers: the Other trigger may set neither activity nor
    // behaviour, while the scope trigger may still choose its behaviour.
    ZTriggerManager* framed = Create(TriggerBehavior::Other, bundles[1]);
    EXPECT_EQ(framed->SetActive(true), Error::Ignored);
    EXPECT_EQ(framed->SetBehavior(ZData::TriggerMode::IsAbove), Error::Ignored) << "two managers live";
    EXPECT_EQ(scope->SetBehavior(ZData::TriggerMode::IsBelow), Error::Ok);

    EXPECT_EQ(scope->SetFrameMode(ZData::FrameMode::Off), Error::Ok) << "no scope trigger is active";
    // An active scope trigger locks the frame mode for both managers: Off was accepted just
    // before, and now each is refused and the scope trigger keeps Off.
    ASSERT_EQ(scope->SetActive(true), Error::Ok);
    EXPECT_EQ(scope->SetFrameMode(ZData::FrameMode::AsDataIsAvailable), Error::Ignored);
    EXPECT_EQ(framed->SetFrameMode(ZData::FrameMode::AsDataIsAvailable), Error::Ignored);
    EXPECT_EQ(scope->GetFrameMode(), ZData::FrameMode::Off);

    // Without a hardware trigger any positive length is taken, a zero one refused.
    const ZDuration zero{0.0, ZData::UnitType::Seconds};
    // The two parts count together: 0 s before and 0 s after is refused, but 0 s before with 0.5 s
    // after is taken.
    EXPECT_EQ(scope->SetDataLength({zero, zero}), Error::Ignored);
    EXPECT_EQ(scope->SetDataLength({zero, ZDuration(0.5, ZData::UnitType::Seconds)}), Error::Ok);
}

TEST_F(TriggerManagerTest, AnUpdateOpenWhenMonitoringEndedCannotBeClosedNorReopened)
{
    ZTriggerManager* scope = Create(TriggerBehavior::Scope, bundles[0]);
    EXPECT_EQ(scope->BeginTriggerUpdate(), Error::Ignored) << "only while monitoring";
    ASSERT_TRUE(control->StartMonitoring());
    // The update opened here outlives the monitoring session. In Idle it cannot be closed; in the
    // next session Begin is refused because it is still open, and End then closes it.
    ASSERT_EQ(scope->BeginTriggerUpdate(), Error::Ok);
    control->StopActivity();

    EXPECT_EQ(scope->EndTriggerUpdate(), Error::Ignored);
    ASSERT_TRUE(control->StartMonitoring());
    EXPECT_EQ(scope->BeginTriggerUpdate(), Error::Ignored);
    EXPECT_EQ(scope->EndTriggerUpdate(), Error::Ok);
}

TEST_F(TriggerManagerTest, WhileAnotherSetRecordsAFrameModeIsOnlyStored)
{
    control->CreateSettings(2, false);
    ASSERT_EQ(control->SetCurrentSettings(2), Error::Ok);
    ZTriggerManager* idle = Create(TriggerBehavior::Scope);
    ASSERT_EQ(idle->GetSettingsID(), 2u);
    ASSERT_EQ(control->SetCurrentSettings(1), Error::Ok);
    TriggerFrameModeNotices notices{*idle};
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));

    // The manager belongs to set 2 while set 1 records, so the new mode is stored without a
    // notice. Once the activity has ended, the same setter raises one.
    EXPECT_EQ(idle->SetFrameMode(ZData::FrameMode::CompleteFrame), Error::Ok);
    EXPECT_EQ(idle->GetFrameMode(), ZData::FrameMode::CompleteFrame);
    EXPECT_EQ(notices.notices, 0);

    control->StopActivity();
    EXPECT_EQ(idle->SetFrameMode(ZData::FrameMode::Off), Error::Ok);
    EXPECT_EQ(notices.notices, 1);
}

TEST_F(TriggerManagerTest, WithTheHardwareTriggerOnlyTheFastestManagerMaySlowTheRate)
{
    ZTriggerManager* scope = Create(TriggerBehavior::Scope, bundles[0]);
    ASSERT_TRUE(control->StartMonitoring());
    ZTriggerManager* sharing = Create(TriggerBehavior::Other, bundles[0]);
    ASSERT_EQ(ZTriggerManager::GetHardTriggerRefCount(), 2);

    // An accepted rate reaches every manager of the set through the settings' notice, so each case
    // starts from stored rates of its own.
    struct Case
    {
        double scopeRate;
        double sharingRate;
        bool byScope;
        double period;
        double expected;
    };
    const Case cases[] = {
        {0.05, 0.1, false, 0.2, 0.1},   // slower than the fastest manager's rate: refused
        {0.05, 0.1, false, 0.04, 0.04}, // faster: taken
        {0.05, 0.1, true, 0.5, 0.5},    // the manager holding the fastest rate chooses freely
        {0.1, 0.05, true, 0.5, 0.1},
    };
    for (const Case& c : cases)
    {
        // The base class setter stores the starting rates as they are; the manager's own setter
        // could refuse them or pass them on to the other manager.
        scope->ZCondition::SetSamplingRate(TriggerPeriod(c.scopeRate));
        sharing->ZCondition::SetSamplingRate(TriggerPeriod(c.sharingRate));
        ZTriggerManager* manager = c.byScope ? scope : sharing;
        // Ok comes back even for a refused rate, so the rate held afterwards is what has to be
        // checked. In the last case sharing holds the fastest rate, 0.05 s; scope asks for 0.5 s
        // and keeps its 0.1 s.
        EXPECT_EQ(manager->SetSamplingRate(TriggerPeriod(c.period)), Error::Ok);
        EXPECT_DOUBLE_EQ(SamplingRateOrder::Period(manager->GetSamplingRate()), c.expected)
            << c.byScope << " " << c.period;
    }
}

TEST_F(TriggerManagerTest, WithoutTheHardwareTriggerASlowerRateIsTaken)
{
    ZTriggerManager* fast = Create(TriggerBehavior::Scope, bundles[0]);
    // This manager holds 0.02 s, faster than the other's 0.1 s. Under a shared hardware trigger
    // the other's step down to 0.5 s would be refused; in Idle there is none, so it is taken.
    fast->ZCondition::SetSamplingRate(TriggerPeriod(0.02));
    ZTriggerManager* other = Create(TriggerBehavior::Scope, bundles[1]);
    other->ZCondition::SetSamplingRate(TriggerPeriod(0.1));

    EXPECT_EQ(other->SetSamplingRate(TriggerPeriod(0.5)), Error::Ok);

    EXPECT_EQ(other->GetSoftTrigger(), nullptr) << "in Idle it has no implementation";
    EXPECT_DOUBLE_EQ(SamplingRateOrder::Period(other->GetSamplingRate()), 0.5);
}

TEST_F(TriggerManagerTest, ClearingTheSwitchingSourceForgetsItAndItsSensor)
{
    ZTriggerManager* manager = Create(TriggerBehavior::Scope, bundles[0]);
    manager->AddGatedDataSource(bundles[1]);
    ASSERT_EQ(manager->GetParticipatingSensors().size(), 2);

    EXPECT_EQ(manager->SetSwitchingDataSource(nullptr, 1), Error::Ok);

    // Starts out non-null, so that the null read back must have been written by
    // GetSwitchingDataSource.
    ZData::IDataBundle* bundle = bundles[0];
    unsigned int input = 0;
    manager->GetSwitchingDataSource(bundle, input);
    EXPECT_EQ(bundle, nullptr);
    EXPECT_EQ(manager->GetDataSources(), QList<ZData::IDataBundle*>{bundles[1]});
    EXPECT_EQ(manager->GetParticipatingSensors(), Vorlan::SensorCollection{sensors[1]});
    EXPECT_EQ(manager->SetSwitchingDataSource(nullptr, 1), Error::Ignored) << "already clear";
}

TEST_F(TriggerManagerTest, WithTheHardwareTriggerOnlyTheLongestFrameMayShorten)
{
    ZTriggerManager* scope = Create(TriggerBehavior::Scope, bundles[0]);
    ASSERT_TRUE(control->StartMonitoring());
    ZTriggerManager* sharing = Create(TriggerBehavior::Other, bundles[0]);
    ASSERT_NE(ZTriggerManager::GetHardTrigger(), nullptr);

    struct Case
    {
        ZTriggerManager* manager;
        double pre;
        double post;
        Error::Enum expected;
    };
    const Case cases[] = {
        {scope, 0.0, 0.0, Error::Ignored},   {scope, 0.1, 0.2, Error::Ok},
        {sharing, 0.1, 0.1, Error::Ignored}, // not the longest, and not longer
        {sharing, 0.1, 0.3, Error::Ok},      {scope, 0.1, 0.25, Error::Ignored},
        {sharing, 0.0, 0.1, Error::Ok}, // the longest may shorten
    };
    // The cases build on each other, so their order matters. Once sharing has 0.1 s and 0.3 s it
    // is the longest; 0.1 s and 0.25 s would lengthen scope's own frame but falls short of that
    // and is refused. Sharing, as the longest, may then drop to 0 s and 0.1 s. The checks after
    // the loop show that the refused lengths were not stored.
    for (const Case& c : cases)
        EXPECT_EQ(c.manager->SetDataLength(TriggerLengths(c.pre, c.post)), c.expected)
            << c.pre << " " << c.post;
    EXPECT_DOUBLE_EQ(scope->GetDataLength().PostData.GetRealOrNaN(), 0.2);
    EXPECT_DOUBLE_EQ(sharing->GetDataLength().PostData.GetRealOrNaN(), 0.1);
}

TEST_F(TriggerManagerTest, TheSettingsRateNoticesPassThroughTheManager)
{
    ZTriggerManager* manager = Create(TriggerBehavior::Scope, bundles[0]);
    TriggerRateNotices notices{*manager};
    notices.cancel = true;

    // Built and raised by hand on the settings. The manager passes the subscriber's answer back in
    // the same arguments object, so Cancel can be read from it after the call.
    Conditions::ZSensorSamplingRateEventArgs announced(sensors[0]->GetEUID(), TriggerPeriod(0.1),
                                                       TriggerPeriod(0.05), nullptr);
    settings->SensorSamplingRateChanging.Raise(*control, announced);
    EXPECT_EQ(notices.changing, 1);
    EXPECT_TRUE(announced.Cancel) << "the subscriber answers the settings set";

    Vorlan::SensorCollection sensor{sensors[0]};
    SamplingRate rate = TriggerPeriod(0.1);
    // The subscriber would still answer with a refusal, yet a rate set directly on the settings is
    // expected to go through. The manager must report it and take 0.1 s as its own rate.
    ASSERT_EQ(settings->SetSamplingRate(sensor, rate), 0);
    ASSERT_FALSE(notices.changed.empty());
    EXPECT_DOUBLE_EQ(notices.changed.back(), 0.1);
    EXPECT_DOUBLE_EQ(SamplingRateOrder::Period(manager->GetSamplingRate()), 0.1);
}
} // namespace
