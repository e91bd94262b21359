#include "ExperimentControlTestSupport.h"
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

TEST(ExperimentControlErrorLine, NamesTheQuotedCodeFileAndLine)
{
    LogCapture capture;
    FireErrorEvent(Error::StateTransitionIsInvalid, "ZExperimentControl.cpp", 42);
    FireErrorEvent(static_cast<Error::Enum>(21), "Recording.cpp", 7);
    ASSERT_EQ(capture.lines.size(), 2);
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
    EXPECT_EQ(notices.log, QStringList{QStringLiteral("Changing 0 0")});
    ASSERT_EQ(capture.lines.size(), 1);
    EXPECT_TRUE(capture.lines[0].contains(QStringLiteral("\"StateTransitionIsInvalid\"")));
}

TEST_F(ExperimentControlStateTest, WaitingRequestedFromIdleStaysIdle)
{
    StateNoticeLog notices{*control};
    EXPECT_TRUE(control->SetState(State::Waiting));
    EXPECT_EQ(notices.log, (QStringList{QStringLiteral("Changing 0 1"), QStringLiteral("Changed 0 0")}));
    EXPECT_EQ(control->GetState(), State::Idle);
}

TEST_F(ExperimentControlStateTest, ValidStatesFollowTheTable)
{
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
    EXPECT_EQ(control->GetCurrentRunID().GetValue(), 4294967292u);
    EXPECT_EQ(notices.log,
              (QStringList{QStringLiteral("Changing 0 4"), QStringLiteral("RunCreated 4294967292"),
                           QStringLiteral("Changed 0 4")}));
    EXPECT_EQ(power.modes, std::vector<PowerMode::Enum>{PowerMode::Replaying});
    EXPECT_EQ(control->GetStates(), QVector<State::Enum>{State::Idle});

    hardware->calls.clear();
    control->StopActivity();
    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_EQ(hardware->calls, (QStringList{QStringLiteral("StopSampling(0, 0)"),
                                            QStringLiteral("SetDataDeliverySuspended(1)")}));
    EXPECT_FALSE(RepositoryCollecting());
    EXPECT_EQ(power.modes.back(), PowerMode::Idle);
}

TEST_F(ExperimentControlStateTest, FailedSamplingLeavesTheRepositoryIdle)
{
    hardware->startResult = 5;
    StateNoticeLog notices{*control};
    LogCapture capture;
    EXPECT_FALSE(control->SetState(State::Monitoring));
    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_EQ(control->GetLastHardwareError(), 5);
    EXPECT_FALSE(RepositoryCollecting());
    EXPECT_EQ(notices.log.last(), QStringLiteral("Changed 0 0"));
    EXPECT_TRUE(capture.lines.last().contains(QStringLiteral("\"HardwareError\"")));
}

TEST_F(ExperimentControlStateTest, ResetEmptiesEighteenEventsAndKeepsThirteen)
{
    std::vector<ZEventBase*> all = {&control->Error,
                                    &control->Resetting,
                                    &control->InterfaceConnectionChanged,
                                    &control->Opening,
                                    &control->Opened,
                                    &control->StateChanging,
                                    &control->StateChanged,
                                    &control->SpareStateEvent,
                                    &control->CurrentSettingsChanging,
                                    &control->CurrentSettingsChanged,
                                    &control->VideoSensorAdded,
                                    &control->VideoSensorRemoved,
                                    &control->VideoSensorRestored,
                                    &control->VideoSensorConnected,
                                    &control->VideoSensorDisconnected,
                                    &control->ActiveManualTargetsChanged,
                                    &control->PlaybackChanged,
                                    &control->HardwarePrepared,
                                    &control->RunCreated,
                                    &control->RunResumed,
                                    &control->RunDeleted,
                                    &control->RunRecycled,
                                    &control->RunRestored,
                                    &control->SpareRunEvent,
                                    &control->RunNameChanged,
                                    &control->CurrentRunChanged,
                                    &control->SensorSamplingRateChanging,
                                    &control->SensorSamplingRateChanged,
                                    &control->SamplingRateChanging,
                                    &control->SamplingRateChanged,
                                    &control->CommonSamplingRateRangeChanged};
    ASSERT_EQ(all.size(), 31u);
    ExperimentControlTest::AnySubscriber subscriber;
    subscriber.SubscribeAll(*control);
    control->Reset();
    int kept = 0;
    for (ZEventBase* event : all)
        kept += event->HasDelegates() ? 1 : 0;
    EXPECT_EQ(kept, 13);
    EXPECT_TRUE(control->Resetting.HasDelegates());
    EXPECT_TRUE(control->CommonSamplingRateRangeChanged.HasDelegates());
    EXPECT_FALSE(control->StateChanged.HasDelegates());
}

TEST_F(ExperimentControlStateTest, ShutdownWhileMonitoringGoesIdleThenDestroysItself)
{
    ASSERT_TRUE(control->SetState(State::Monitoring));
    StateNoticeLog notices{*control};
    control->Shutdown();
    control = nullptr;
    EXPECT_EQ(notices.log, (QStringList{QStringLiteral("Changing 4 0"), QStringLiteral("Changed 4 0")}));
    EXPECT_EQ(hardware->Error.GetDelegateCount(), 0);
    EXPECT_EQ(hardware->DownloadLoggedDataQuery.GetDelegateCount(), 0);
    EXPECT_FALSE(RepositoryCollecting());
}

TEST_F(ExperimentControlStateTest, StartupSubscribesTheHardwareEvents)
{
    EXPECT_EQ(hardware->Error.GetDelegateCount(), 1);
    EXPECT_EQ(hardware->SensorAdded.GetDelegateCount() >= 1, true);
    EXPECT_EQ(hardware->DataBuffersFlushed.GetDelegateCount(), 1);
    EXPECT_EQ(hardware->DownloadLoggedDataQuery.GetDelegateCount(), 1);
}
} // namespace
