/*
 * Drives the state changes of experiment control and checks what can be seen from outside: the
 * order of the notices, power modes, hardware calls, logged errors and whether the repository is
 * collecting. Further tests cover which event subscribers survive Reset and how Startup and
 * Shutdown bind and release the hardware events. Shutdown destroys the control itself, so tests
 * that call it must clear the fixture's pointer right afterwards. State notices read as old state
 * then new state, in numbers, with Idle as 0.
 */
#include "ExperimentControlTestSupport.h"
#include "IDataParameterControl.h"
#include <utility>
#include <vector>
#include <gtest/gtest.h>

using namespace ExperimentControls;
using ExperimentControlTest::LogCapture;
using ExperimentControlTest::PowerModeRecorder;
using ExperimentControlTest::StateNoticeLog;

namespace
{
class ExperimentControlStateTest : public ExperimentControlTest::StartedExperimentControlFixture
{
};

// A plain TEST is enough because FireErrorEvent is a free function and needs no started control.
TEST(ExperimentControlErrorLine, NamesTheQuotedCodeFileAndLine)
{
    LogCapture capture;
    FireErrorEvent(Error::StateTransitionIsInvalid, "ZExperimentControl.cpp", 42);
    // The cast makes an error value without a name; the line is still logged, with "***Bad
    // value***" in place of the name.
    FireErrorEvent(static_cast<Error::Enum>(21), "Recording.cpp", 7);
    ASSERT_EQ(capture.lines.size(), 2);
    // The whole line is compared, so the doubled spaces, the space before the comma and the quotes
    // around the code are part of the expected format.
    EXPECT_EQ(capture.lines[0],
              QStringLiteral(
                  "Experiment control error:  \"StateTransitionIsInvalid\"  in  ZExperimentControl.cpp , "
                  "line  42"));
    EXPECT_TRUE(capture.lines[1].contains(QStringLiteral("\"***Bad value***\"")));
}

TEST_F(ExperimentControlStateTest, IdleToIdleIsRefusedAfterStateChanging)
{
    StateNoticeLog notices{*control};
    LogCapture capture;
    EXPECT_FALSE(control->SetState(State::Idle));
    // Changing is raised before the request is refused, and no Changed follows. A listener
    // therefore cannot count on the two coming in pairs.
    EXPECT_EQ(notices.log, QStringList{QStringLiteral("Changing 0 0")});
    ASSERT_EQ(capture.lines.size(), 1);
    EXPECT_TRUE(capture.lines[0].contains(QStringLiteral("\"StateTransitionIsInvalid\"")));
}

TEST_F(ExperimentControlStateTest, WaitingRequestedFromIdleStaysIdle)
{
    StateNoticeLog notices{*control};
    // The request is accepted and returns true, yet the control is Idle afterwards and reports
    // "Changed 0 0". A true result does not prove that the requested state was reached, so callers
    // have to read GetState.
    EXPECT_TRUE(control->SetState(State::Waiting));
    EXPECT_EQ(notices.log, (QStringList{QStringLiteral("Changing 0 1"), QStringLiteral("Changed 0 0")}));
    EXPECT_EQ(control->GetState(), State::Idle);
}

TEST_F(ExperimentControlStateTest, ValidStatesFollowTheTable)
{
    // These are the states on offer from Idle. Idle itself is absent, in keeping with the refusal
    // of Idle to Idle, while GetValidStates is a separate list of five.
    EXPECT_EQ(control->GetStates(),
              (QVector<State::Enum>{State::Waiting, State::Recording, State::Playback, State::Monitoring}));
    EXPECT_EQ(control->GetValidStates().size(), 5);
    EXPECT_FALSE(control->IsCollecting());
}

TEST_F(ExperimentControlStateTest, MonitoringCollectsTheMonitorRunAndStopsCleanly)
{
    StateNoticeLog notices{*control};
    PowerModeRecorder power;
    ASSERT_TRUE(control->SetState(State::Monitoring));
    EXPECT_EQ(control->GetState(), State::Monitoring);
    EXPECT_TRUE(control->IsCollecting());
    EXPECT_TRUE(RepositoryCollecting());
    // This is 2^32 - 4, or -4 held in an unsigned 32-bit number, which keeps the monitor run far
    // away from ordinary runs counted up from 1.
    EXPECT_EQ(control->GetCurrentRunID().GetValue(), 4294967292u);
    // The run is created between the two notices, so a RunCreated handler runs before the change
    // to Monitoring has been announced as done.
    EXPECT_EQ(notices.log,
              (QStringList{QStringLiteral("Changing 0 4"), QStringLiteral("RunCreated 4294967292"),
                           QStringLiteral("Changed 0 4")}));
    EXPECT_EQ(power.modes, std::vector<PowerMode::Enum>{PowerMode::Replaying});
    // Idle is the only way out of Monitoring; going on to another activity takes a stop first.
    EXPECT_EQ(control->GetStates(), QVector<State::Enum>{State::Idle});

    // Forgets the calls made while monitoring started, so that the exact list below covers the
    // stop alone: sampling ends first, then data delivery is suspended.
    hardware->calls.clear();
    control->StopActivity();
    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_EQ(hardware->calls, (QStringList{QStringLiteral("StopSampling(0, 0)"),
                                            QStringLiteral("SetDataDeliverySuspended(1)")}));
    EXPECT_FALSE(RepositoryCollecting());
    // The Replaying entry from the start is still in the list, so only the newest mode is
    // compared.
    EXPECT_EQ(power.modes.back(), PowerMode::Idle);
}

TEST_F(ExperimentControlStateTest, FailedSamplingLeavesTheRepositoryIdle)
{
    // Makes the hardware's start report 5. The same number has to come back from
    // GetLastHardwareError, which shows that the code is kept and not replaced by a general one.
    hardware->startResult = 5;
    StateNoticeLog notices{*control};
    LogCapture capture;
    EXPECT_FALSE(control->SetState(State::Monitoring));
    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_EQ(control->GetLastHardwareError(), 5);
    EXPECT_FALSE(RepositoryCollecting());
    // Unlike a refused request, a failed start does end with a Changed notice, with the old state
    // as the new one.
    EXPECT_EQ(notices.log.last(), QStringLiteral("Changed 0 0"));
    EXPECT_TRUE(capture.lines.last().contains(QStringLiteral("\"HardwareError\"")));
}

TEST_F(ExperimentControlStateTest, ResetEmptiesEighteenEventsAndKeepsThirteen)
{
    ExperimentControlTest::RecordingExperimentControl& c = *control;
    // Every event of experiment control, in declaration order, with whether Reset keeps its subscribers.
    const std::vector<std::pair<ZEventBase*, bool>> events = {{&c.Error, false},
                                                              {&c.Resetting, true},
                                                              {&c.InterfaceConnectionChanged, true},
                                                              {&c.Opening, true},
                                                              {&c.Opened, true},
                                                              {&c.StateChanging, false},
                                                              {&c.StateChanged, false},
                                                              {&c.SpareStateEvent, false},
                                                              {&c.CurrentSettingsChanging, true},
                                                              {&c.CurrentSettingsChanged, false},
                                                              {&c.VideoSensorAdded, true},
                                                              {&c.VideoSensorRemoved, true},
                                                              {&c.VideoSensorRestored, true},
                                                              {&c.VideoSensorConnected, true},
                                                              {&c.VideoSensorDisconnected, true},
                                                              {&c.ActiveManualTargetsChanged, false},
                                                              {&c.PlaybackChanged, false},
                                                              {&c.HardwarePrepared, true},
                                                              {&c.RunCreated, false},
                                                              {&c.RunResumed, true},
                                                              {&c.RunDeleted, false},
                                                              {&c.RunRecycled, false},
                                                              {&c.RunRestored, false},
                                                              {&c.SpareRunEvent, false},
                                                              {&c.RunNameChanged, false},
                                                              {&c.CurrentRunChanged, false},
                                                              {&c.SensorSamplingRateChanging, false},
                                                              {&c.SensorSamplingRateChanged, false},
                                                              {&c.SamplingRateChanging, false},
                                                              {&c.SamplingRateChanged, false},
                                                              {&c.CommonSamplingRateRangeChanged, true}};
    // Guards the table itself: 18 emptied and 13 kept events make 31, so an entry lost while
    // editing stops the test here.
    ASSERT_EQ(events.size(), 31u);
    // Each event needs a subscriber before Reset; otherwise an empty event afterwards would prove
    // nothing.
    ExperimentControlTest::AnySubscriber subscriber;
    subscriber.SubscribeAll(c);
    c.Reset();
    int kept = 0;
    for (size_t i = 0; i < events.size(); ++i)
    {
        // The message counts from 1, so "event 9" is the ninth row of the table,
        // CurrentSettingsChanging.
        EXPECT_EQ(events[i].first->HasDelegates(), events[i].second) << "event " << i + 1;
        kept += events[i].first->HasDelegates() ? 1 : 0;
    }
    EXPECT_EQ(kept, 13);

    // A second Reset starts from events that are partly empty already. It must leave the same
    // picture, so the kept subscribers survive repeated resets and not just the first.
    c.Reset();
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].first->HasDelegates(), events[i].second) << "event " << i + 1;
}

// What the hardware manager and the control looked like when the control announced Idle.
class ShutdownStateProbe : public ZEventHandlerHost
{
public:
    // The flag is taken by reference because it has to be read when the event arrives, not when
    // the probe is built. Both the flag and the hardware must therefore outlive the probe.
    ShutdownStateProbe(IExperimentControl& control, Vorlan::IVorlan& hardware, const bool& destroyed)
        : mHardware(hardware), mDestroyed(destroyed)
    {
        control.StateChanged.AddDelegate(MakeDelegate(this, &ShutdownStateProbe::OnChanged));
    }
    void OnChanged(IExperimentControl&, const ZExperimentControlEventArgs& args)
    {
        if (args.newState != State::Idle)
            return;
        hardwareSubscribersAtIdle = mHardware.Error.GetDelegateCount();
        destroyedAtIdle = mDestroyed;
    }

    // The starting values are the opposite of a pass: the test expects 1 and false, so it fails if
    // Idle is never announced.
    int hardwareSubscribersAtIdle = -1;
    bool destroyedAtIdle = true;

private:
    Vorlan::IVorlan& mHardware;
    const bool& mDestroyed;
};

TEST_F(ExperimentControlStateTest, ShutdownWhileMonitoringGoesIdleThenDestroysItself)
{
    ASSERT_TRUE(control->SetState(State::Monitoring));
    bool destroyed = false;
    // The control reports its own destruction through this pointer, so the local flag has to live
    // until Shutdown has returned.
    control->destroyed = &destroyed;
    StateNoticeLog notices{*control};
    ShutdownStateProbe probe{*control, *hardware, destroyed};
    control->Shutdown();
    // The object is gone once Shutdown returns; clearing the pointer keeps later code, the
    // fixture's teardown included, from using it.
    control = nullptr;
    EXPECT_EQ(notices.log, (QStringList{QStringLiteral("Changing 4 0"), QStringLiteral("Changed 4 0")}));
    EXPECT_EQ(probe.hardwareSubscribersAtIdle, 1) << "Idle is announced before the hardware is let go";
    EXPECT_FALSE(probe.destroyedAtIdle);
    EXPECT_TRUE(destroyed);
    // The count was 1 when Idle was announced and is 0 now, so the hardware events are released
    // between that notice and the end of Shutdown.
    EXPECT_EQ(hardware->Error.GetDelegateCount(), 0);
    EXPECT_EQ(hardware->DownloadLoggedDataQuery.GetDelegateCount(), 0);
    EXPECT_FALSE(RepositoryCollecting());
}

TEST_F(ExperimentControlStateTest, StartupAndShutdownBindEachHardwareEventOnce)
{
    Vorlan::IVorlan& hw = *hardware;
    // The hardware events in the order Startup binds them.
    const std::vector<std::pair<const char*, ZEventBase*>> events = {
        {"Error", &hw.Error},
        {"SensorAdded", &hw.SensorAdded},
        {"SensorRemoved", &hw.SensorRemoved},
        {"SensorRestored", &hw.SensorRestored},
        {"SensorConnected", &hw.SensorConnected},
        {"SensorDisconnected", &hw.SensorDisconnected},
        {"SensorTurnedOn", &hw.SensorTurnedOn},
        {"SensorTurnedOff", &hw.SensorTurnedOff},
        {"InterfaceAdded", &hw.InterfaceAdded},
        {"InterfaceRemoved", &hw.InterfaceRemoved},
        {"InterfaceConnected", &hw.InterfaceConnected},
        {"InterfaceDisconnected", &hw.InterfaceDisconnected},
        {"CanRemoveSensor", &hw.CanRemoveSensor},
        {"DataBuffersFlushed", &hw.DataBuffersFlushed},
        {"VideoSensorAdded", &hw.VideoSensorAdded},
        {"VideoSensorRemoved", &hw.VideoSensorRemoved},
        {"VideoSensorRestored", &hw.VideoSensorRestored},
        {"VideoSensorConnected", &hw.VideoSensorConnected},
        {"VideoSensorDisconnected", &hw.VideoSensorDisconnected},
        {"VideoSensorTurnedOn", &hw.VideoSensorTurnedOn},
        {"VideoSensorTurnedOff", &hw.VideoSensorTurnedOff},
        {"ChannelPlugged", &hw.ChannelPlugged},
        {"ChannelUnplugged", &hw.ChannelUnplugged},
        {"DigitalEvent", &hw.DigitalEvent},
        {"StartLoggedDataRun", &hw.StartLoggedDataRun},
        {"EndLoggedDataRun", &hw.EndLoggedDataRun},
        {"DownloadLoggedDataQuery", &hw.DownloadLoggedDataQuery}};
    ASSERT_EQ(events.size(), 27u);
    // This event belongs to the run parameter control and not to the hardware, but the control
    // binds and releases it in the same way, so it is counted alongside.
    ZEventBase& runParameters = ZData::RunParameterControl()->RunParameterValueChanged;

    // The counts are measured rather than assumed, because others may subscribe to the same
    // events. Only the differences matter: an event that starts at 2 must show 1 after Shutdown
    // and 2 again after the next Startup.
    std::vector<int> started;
    for (const auto& entry : events)
        started.push_back(entry.second->GetDelegateCount());
    const int runParametersStarted = runParameters.GetDelegateCount();

    control->Shutdown();
    control = nullptr;
    // Shutdown must take away exactly one subscriber per event; a binding left behind or one
    // removed too many gives a different number, and the message names the event.
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].second->GetDelegateCount(), started[i] - 1) << events[i].first;
    EXPECT_EQ(runParameters.GetDelegateCount(), runParametersStarted - 1);

    // A new control goes into the fixture's pointer, so teardown has a live object again. Equal
    // counts after its Startup show that no event was missed or bound twice.
    control = ExperimentControlTest::RecordingExperimentControl::Install();
    control->Startup();
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].second->GetDelegateCount(), started[i]) << events[i].first;
    EXPECT_EQ(runParameters.GetDelegateCount(), runParametersStarted);
}
} // namespace
