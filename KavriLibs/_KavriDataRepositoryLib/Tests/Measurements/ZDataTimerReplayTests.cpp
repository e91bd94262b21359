/*
 * Replays a recorded run on the data timer and checks where the replay clock ends up. The fixture
 * stores the run in a time measurement, starts the replay of it on a timer built on that
 * measurement, and hands the timer back as a replay control. The clock then moves by ticks of the
 * timer's own tick timer, by steps and seeks, or by times that an attached time sync announces. A
 * listener on the control's events and the call list of the fake time sync show what the timer
 * passed on. The replay has to be started before playing or seeking has an effect.
 */
#include "ClockTimerTestSupport.h"
#include "ZDataConstants.h"
#include "ZDataStorageFactory.h"
#include "ZDataSet.h"
#include "ZDataTimer.h"
#include "ZEventHandlerHost.h"
#include "ZTimeMeasurement.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
const ExperimentUID kReplayTimerID =
    ExperimentUID::FromString(QStringLiteral("{e8e8e8e8-0000-0000-0000-000000000001}"));
const ExperimentUID kReplayMasterID =
    ExperimentUID::FromString(QStringLiteral("{e8e8e8e8-0000-0000-0000-000000000002}"));
const ExperimentUID kReplayRunSet =
    ExperimentUID::FromString(QStringLiteral("{e8e8e8e8-0000-0000-0000-000000000003}"));

// Records the replay control's events; may seek from inside ReplayTimeUpdated.
class ReplayListener : public ZEventHandlerHost
{
public:
    // Subscribing happens here, so events raised before the listener exists, such as those from
    // starting the replay, are not recorded.
    explicit ReplayListener(ZData::IDataReplayControl& control) : mControl(control)
    {
        control.ReplayPlayStarted.AddDelegate(MakeDelegate(this, &ReplayListener::OnStarted));
        control.ReplayPlayPaused.AddDelegate(MakeDelegate(this, &ReplayListener::OnPaused));
        control.ReplaySpeedChanged.AddDelegate(MakeDelegate(this, &ReplayListener::OnSpeed));
        control.ReplayTimeUpdated.AddDelegate(MakeDelegate(this, &ReplayListener::OnTime));
        control.ReplayVolumeChanged.AddDelegate(MakeDelegate(this, &ReplayListener::OnVolume));
    }
    void OnStarted(ZData::IDataReplayControl&) { events << "started"; }
    void OnPaused(ZData::IDataReplayControl&) { events << "paused"; }
    void OnSpeed(ZData::IDataReplayControl&) { events << "speed"; }
    void OnTime(ZData::IDataReplayControl&, ZData::ZDataReplayTimeUpdatedEventArgs& args)
    {
        // Times are kept apart from the other events, so that a test can compare the event list
        // exactly, whatever number of time updates came in between.
        times.push_back(args.GetTime().GetValue());
        // Zero is a valid target, so a negative value stands for "do not seek". The call is made
        // while the timer is still announcing a time, which is the nesting that the handler test
        // needs.
        if (seekFromHandler >= 0.0)
            mControl.GotoTime(seekFromHandler);
    }
    void OnVolume(ZData::IDataReplayControl&, ZData::ZDataReplayVolumeChangedEventArgs& args)
    {
        // The mute flag is printed as 0 or 1: a change to 60 without mute reads "volume 60 0".
        events << QStringLiteral("volume %1 %2").arg(args.GetVolume()).arg(args.IsMuted());
    }

    QStringList events;
    std::vector<double> times;
    double seekFromHandler = -1.0;

private:
    ZData::IDataReplayControl& mControl;
};

class DataTimerReplayTest : public ClockTimerFixture
{
protected:
    void SetUp() override
    {
        ClockTimerFixture::SetUp();
        // An empty node list keeps sensors out of these tests. The source is static and so shared
        // by all timers, which is why TearDown has to take it away again.
        ZDataTimer::SetSensorNodeSource([]() { return QList<ZDataTimer::SensorNode>(); });
        master = std::make_unique<ZTimeMeasurement>(nullptr, kReplayMasterID, false);
        timer = std::make_unique<ZDataTimer>(nullptr, kReplayTimerID, master.get());
    }
    void TearDown() override
    {
        // The timer was built with a pointer to the master, so it has to go first.
        timer.reset();
        master.reset();
        ZDataTimer::SetSensorNodeSource(nullptr);
        ClockTimerFixture::TearDown();
    }

    // The master's times of the replayed run: first to last at 0.1 s.
    void RecordedRun(double first, double last)
    {
        // Interval storage holds evenly spaced times, so setting the first and last value
        // describes the whole run: 0 to 90 at 0.1 s stands for 901 rows without writing them one
        // by one.
        auto set = new ZDataSet(kReplayRunSet, 1u, RunGroup::Run, true, ZData::IndependentVariableType::Time,
                                ZDataStorageFactory::CreateIntervalDataStorage(0.1),
                                ZDataStorageFactory::CreateIntervalDataStorage(0.1), master.get());
        // ASSERT needs a void function and leaves just this helper when it fails. Replay returns a
        // reference and therefore uses EXPECT.
        ASSERT_EQ(0u,
                  set->_SetReceiverIntervalStorageEndValue(ZDataValue(first), ZDataValue(last), false, true));
        // StartDataReplay is given the run's ID and not the set, so the set must be in the
        // master's list before the replay starts.
        master->AddDataSetToList(set);
    }

    // After this call the replay stands one 0.1 s period before the first recorded time, so with
    // the default run the tests start at -0.1 and not at 0.
    ZData::IDataReplayControl& Replay(double first = 0.0, double last = 90.0)
    {
        RecordedRun(first, last);
        timer->StartDataReplay(kReplayRunSet, timer.get());
        EXPECT_TRUE(timer->IsReplaying());
        return *timer;
    }

    void ExpectSpan(double start, double stop)
    {
        ZDataValue a, b;
        timer->GetReplayTimeSpan(a, b);
        // The tolerance grows with the value: 1e-9 up to a size of 1, but 0.1 for a stop at 1e8,
        // where an absolute 1e-9 would be finer than a double can hold.
        EXPECT_NEAR(start, a.GetValue(), 1e-9 * std::max(1.0, std::fabs(start)));
        EXPECT_NEAR(stop, b.GetValue(), 1e-9 * std::max(1.0, std::fabs(stop)));
    }

    // Outlives the timer, which may still be subscribed to it.
    FakeTimeSync video;
    std::unique_ptr<ZTimeMeasurement> master;
    std::unique_ptr<ZDataTimer> timer;
};
} // namespace

// The slowest speed code is -4 for every run, while the fastest rises with the run's last time and
// stays at 4 for short runs.
TEST_F(DataTimerReplayTest, SpanStartsOnePeriodEarlyAndSpeedRangeFollowsTheRunLength)
{
    struct Case
    {
        double first;
        double last;
        int fastest;
        double stop;
    };
    // Runs ending at or before zero have no logarithm: they get the lowest code. Without a time sync
    // the replay never ends before zero.
    const Case cases[] = {{0.0, 90.0, 4, 90.0},    {0.0, 3600.0, 6, 3600.0}, {0.0, 1.0e7, 17, 1.0e7},
                          {0.0, 1.0e8, 20, 1.0e8}, {0.0, 0.0, 4, 0.0},       {-10.0, -5.0, 4, 0.0}};
    for (const Case& c : cases)
    {
        // Each case needs a new pair, because the runs share one set ID and the master would
        // otherwise still hold the previous one. The old timer goes before the assignment destroys
        // its master.
        timer.reset();
        master = std::make_unique<ZTimeMeasurement>(nullptr, kReplayMasterID, false);
        timer = std::make_unique<ZDataTimer>(nullptr, kReplayTimerID, master.get());
        Replay(c.first, c.last);
        EXPECT_TRUE(timer->IsReplayActive()) << c.last;
        int slowest = 0, fastest = 0;
        timer->GetReplaySpeedRange(slowest, fastest);
        EXPECT_EQ(-4, slowest);
        EXPECT_EQ(c.fastest, fastest) << c.last;
        // For the run from -10 to -5 this expects -10.1 to 0: the start is one period early, and
        // the stop is raised to zero.
        ExpectSpan(c.first - 0.1, c.stop);
        EXPECT_NEAR(c.first, timer->GetStartTimeValue(), 1e-9);
        EXPECT_NEAR(c.first - 0.1, timer->GetCurrentReplayTime(), 1e-9);
    }
}

// Speed codes are powers of two, so code 0 plays at wall time and code 1 at twice that.
TEST_F(DataTimerReplayTest, PlayAdvancesWithWallTimeScaledBySpeedAndPauseStops)
{
    ZData::IDataReplayControl& replay = Replay();
    ReplayListener listener(replay);
    replay.Play();
    EXPECT_TRUE(replay.IsPlaying());
    EXPECT_TRUE(timer->GetTickTimer().IsActive());
    EXPECT_EQ(50, timer->GetTickTimer().GetInterval());
    // The first tick after Play counts one 0.1 s step less than the wall time: -0.1 + 1.0 - 0.1 =
    // 0.8.
    TickAfter(*timer, 1000);
    EXPECT_NEAR(0.8, replay.GetCurrentReplayTime(), 1e-9);
    ASSERT_FALSE(listener.times.empty());
    EXPECT_NEAR(0.8, listener.times.back(), 1e-9);

    replay.SetReplaySpeed(1);
    EXPECT_EQ(1, replay.GetReplaySpeed());
    // Changing the speed while playing keeps the position and costs no further step: 0.8 + 1.0 * 2
    // = 2.8.
    TickAfter(*timer, 1000);
    EXPECT_NEAR(2.8, replay.GetCurrentReplayTime(), 1e-9);

    replay.Pause();
    EXPECT_FALSE(replay.IsPlaying());
    EXPECT_FALSE(timer->GetTickTimer().IsActive());
    EXPECT_EQ((QStringList{"started", "speed", "paused"}), listener.events);
}

// One step is the run's 0.1 s period. The default span is -0.1 to 90, so the first step forward
// lands on 0.
TEST_F(DataTimerReplayTest, StepsMoveByTheReplayStepAndNeverPastTheEnds)
{
    ZData::IDataReplayControl& replay = Replay();
    replay.StepForward();
    EXPECT_NEAR(0.0, replay.GetCurrentReplayTime(), 1e-9);
    replay.StepForward();
    EXPECT_NEAR(0.1, replay.GetCurrentReplayTime(), 1e-9);
    replay.StepBackward();
    EXPECT_NEAR(0.0, replay.GetCurrentReplayTime(), 1e-9);
    replay.StepBackward();
    EXPECT_NEAR(-0.1, replay.GetCurrentReplayTime(), 1e-9);

    replay.GotoTime(89.9);
    replay.StepForward();
    EXPECT_NEAR(90.0, replay.GetCurrentReplayTime(), 1e-9);
    // A step at the end leaves the clock at 90 instead of failing or wrapping to the start.
    replay.StepForward();
    EXPECT_NEAR(90.0, replay.GetCurrentReplayTime(), 1e-9);
}

TEST_F(DataTimerReplayTest, SeekingBeforeTheFirstStoredTimeMovesTheClockToTheTarget)
{
    // The replayed run's own clock times start at 0, one period after the span's start.
    ZData::IDataReplayControl& replay = Replay();
    ZDataSet* clock = timer->GetCollectingDataSet();
    ASSERT_NE(clock, nullptr);
    // Gives the clock's own data set the times 0 to 10 directly, which puts the current time at 10
    // and leaves no stored row for -0.1, although -0.1 is inside the span.
    clock->ClearAllData();
    ASSERT_EQ(0u, clock->_SetReceiverIntervalStorageEndValue(ZDataValue(0.0), ZDataValue(10.0), false, true));
    ASSERT_NEAR(10.0, replay.GetCurrentReplayTime(), 1e-9);
    ReplayListener listener(replay);

    replay.GotoTime(-0.1);

    EXPECT_NEAR(-0.1, replay.GetCurrentReplayTime(), 1e-9);
    ASSERT_FALSE(listener.times.empty());
    EXPECT_NEAR(-0.1, listener.times.back(), 1e-9);
}

// A target past the end is remembered, whereas one before the start is dropped.
TEST_F(DataTimerReplayTest, SeekBeyondTheEndWaitsUntilTheEndGrows)
{
    ZData::IDataReplayControl& replay = Replay();
    replay.GotoTime(10.0);
    replay.GotoTime(100.0);
    EXPECT_NEAR(10.0, replay.GetCurrentReplayTime(), 1e-9);
    EXPECT_NEAR(100.0, timer->GetPendingGotoTime().GetValue(), 1e-9);
    // -5 lies before the span's start at -0.1. It neither moves the clock nor replaces the pending
    // 100, which is still carried out below.
    replay.GotoTime(-5.0);
    EXPECT_NEAR(10.0, replay.GetCurrentReplayTime(), 1e-9);

    video.step = 0.1;
    video.duration = 120.0;
    // The video's 120 s moves the end from 90 to 120. That brings the pending 100 into the span,
    // so the timer jumps there, sends the video along and clears the pending time.
    timer->AddDataReplayTimeSyncAndControl(&video);
    EXPECT_EQ(&video, replay.GetReplayTimeSync());
    ExpectSpan(-0.1, 120.0);
    EXPECT_NEAR(100.0, replay.GetCurrentReplayTime(), 1e-9);
    EXPECT_TRUE(timer->GetPendingGotoTime().IsEmpty());
    EXPECT_TRUE(video.calls.contains("Goto 100"));
}

// The handler's seek to 50 arrives while the seek to 10 is being announced. Accepting it would
// move the clock under the other listeners and announce times recursively.
TEST_F(DataTimerReplayTest, SeekFromAReplayTimeHandlerIsIgnored)
{
    ZData::IDataReplayControl& replay = Replay();
    ReplayListener listener(replay);
    listener.seekFromHandler = 50.0;
    replay.GotoTime(10.0);
    EXPECT_NEAR(10.0, replay.GetCurrentReplayTime(), 1e-9);
    listener.seekFromHandler = -1.0;
    // An ordinary seek works again afterwards, so the block ends with the announcement.
    replay.GotoTime(20.0);
    EXPECT_NEAR(20.0, replay.GetCurrentReplayTime(), 1e-9);
}

// Among controls without an offset the one with the smaller step leads. A control with an offset,
// positive or negative, goes before those without one, and among these the smaller step wins
// again.
TEST_F(DataTimerReplayTest, ControlWithATimeOffsetBecomesTheTimeSync)
{
    Replay();
    FakeTimeSync fine, finer, offset, offsetFiner;
    fine.step = 0.01;
    finer.step = 0.005;
    offset.step = 0.04;
    offset.offset = 0.5;
    offsetFiner.step = 0.02;
    offsetFiner.offset = -0.2;
    offsetFiner.video = true;

    timer->AddDataReplayTimeSyncAndControl(&fine);
    EXPECT_EQ(&fine, timer->GetReplayTimeSync());
    timer->AddDataReplayTimeSyncAndControl(&finer);
    EXPECT_EQ(&finer, timer->GetReplayTimeSync());
    // A step of 0.04 is coarser than 0.005, yet this control takes over because of its offset.
    timer->AddDataReplayTimeSyncAndControl(&offset);
    EXPECT_EQ(&offset, timer->GetReplayTimeSync());
    timer->AddDataReplayTimeSyncAndControl(&fine);
    EXPECT_EQ(&offset, timer->GetReplayTimeSync());
    EXPECT_FALSE(timer->GetHasVideoData());
    timer->AddDataReplayTimeSyncAndControl(&offsetFiner);
    EXPECT_EQ(&offsetFiner, timer->GetReplayTimeSync());
    EXPECT_TRUE(timer->GetHasVideoData());
    // Removing the leader makes the timer choose again from the controls that remain, here the
    // other one with an offset.
    timer->RemoveDataReplayTimeSyncAndControl(&offsetFiner);
    EXPECT_EQ(&offset, timer->GetReplayTimeSync());
    // These controls are local to the test and are destroyed before TearDown resets the timer, so
    // all of them have to be detached here.
    timer->RemoveDataReplayTimeSyncAndControl(&offset);
    timer->RemoveDataReplayTimeSyncAndControl(&finer);
    timer->RemoveDataReplayTimeSyncAndControl(&fine);
    EXPECT_EQ(nullptr, timer->GetReplayTimeSync());
}

TEST_F(DataTimerReplayTest, ReachingTheEndRepeatsOrPausesWithTheControlsAtTheirEnd)
{
    for (bool repeat : {true, false})
    {
        timer.reset();
        master = std::make_unique<ZTimeMeasurement>(nullptr, kReplayMasterID, false);
        timer = std::make_unique<ZDataTimer>(nullptr, kReplayTimerID, master.get());
        ZData::IDataReplayControl& replay = Replay(0.0, 5.0);
        FakeTimeSync follower;
        follower.step = 0.1;
        timer->AddDataReplayTimeSyncAndControl(&follower);
        replay.SetReplayRepeat(repeat);
        replay.Play();
        // A minute of wall time is far more than the 5 s run, so the end is certain to be reached.
        TickAfter(*timer, 60000);
        if (repeat)
        {
            EXPECT_TRUE(replay.IsPlaying());
            EXPECT_TRUE(timer->GetTickTimer().IsActive());
            // Repeating returns to the start of the span, one period before the first recorded
            // time, and keeps playing.
            EXPECT_NEAR(-0.1, replay.GetCurrentReplayTime(), 1e-9);
            EXPECT_TRUE(follower.calls.contains("Beginning"));
        }
        else
        {
            EXPECT_FALSE(replay.IsPlaying());
            EXPECT_FALSE(timer->GetTickTimer().IsActive());
            EXPECT_NEAR(5.0, replay.GetCurrentReplayTime(), 1e-9);
            ASSERT_FALSE(follower.calls.isEmpty());
            EXPECT_EQ("End", follower.calls.last());
            EXPECT_FALSE(timer->AreControlsPlaying());
        }
        // The follower lives for one pass of the loop, but the timer lives until the next pass or
        // TearDown.
        timer->RemoveDataReplayTimeSyncAndControl(&follower);
    }
}

// Once the time sync plays, the timer's own ticks stop and the clock follows the announced times.
TEST_F(DataTimerReplayTest, TimeSyncLeadsTheClockOnceItPlays)
{
    ZData::IDataReplayControl& replay = Replay();
    video.step = 0.1;
    timer->AddDataReplayTimeSyncAndControl(&video);
    // A new replay stands at -0.1, before the video's own beginning. Moving to 0 first lets Play
    // start the video at once.
    replay.GotoTime(0.0);
    replay.Play();
    EXPECT_TRUE(video.calls.contains("Play"));
    EXPECT_FALSE(timer->GetTickTimer().IsActive());

    video.AnnounceTime(1.0);
    EXPECT_NEAR(1.0, replay.GetCurrentReplayTime(), 1e-9);
    // 1.02 is just 0.02 s on, less than the 0.1 s step, so the clock stays at 1.0. The earlier
    // time 0.5 below does not pull it back either.
    video.AnnounceTime(1.02);
    EXPECT_NEAR(1.0, replay.GetCurrentReplayTime(), 1e-9);
    video.AnnounceTime(0.5);
    EXPECT_NEAR(1.0, replay.GetCurrentReplayTime(), 1e-9);

    // The video ends before the data: the clock carries on.
    video.AnnounceEnd();
    EXPECT_TRUE(timer->GetTickTimer().IsActive());
}

// The first two calls repeat the starting state, volume 50 and not muted, and so raise no event.
TEST_F(DataTimerReplayTest, VolumeAndMuteAnnounceOnlyChanges)
{
    ZData::IDataReplayControl& replay = Replay();
    timer->AddDataReplayTimeSyncAndControl(&video);
    ReplayListener listener(replay);
    replay.SetVolume(50.0);
    replay.Mute(false);
    EXPECT_TRUE(listener.events.isEmpty());
    replay.SetVolume(60.0);
    replay.Mute(true);
    replay.Mute(true);
    EXPECT_EQ((QStringList{"volume 60 0", "volume 60 1"}), listener.events);
    EXPECT_TRUE(video.calls.contains("Volume 60"));
    // The second Mute(true) must not reach the control either, so a single call is counted.
    EXPECT_EQ(1, video.calls.count("Mute 1"));
}

TEST_F(DataTimerReplayTest, StopEndsTheReplayAndResetsTheSpeed)
{
    ZData::IDataReplayControl& replay = Replay();
    video.step = 0.1;
    timer->AddDataReplayTimeSyncAndControl(&video);
    replay.SetReplaySpeed(2);
    // Speed code 2 means a factor of 2 * 2 = 4.
    EXPECT_DOUBLE_EQ(4.0, timer->GetRateFactor());
    EXPECT_TRUE(video.calls.contains("Speed 2"));
    replay.Play();
    timer->StopDataReplay();
    EXPECT_FALSE(replay.IsReplaying());
    EXPECT_FALSE(replay.IsPlaying());
    EXPECT_EQ(0, replay.GetReplaySpeed());
    EXPECT_DOUBLE_EQ(1.0, timer->GetRateFactor());
    EXPECT_FALSE(timer->GetTickTimer().IsActive());
    // Without a replay the span is empty, and both of its ends read as zero.
    ExpectSpan(0.0, 0.0);
    EXPECT_EQ("End", video.calls.last());
    // Without a replay nothing moves.
    replay.Play();
    replay.GotoTime(3.0);
    EXPECT_FALSE(replay.IsPlaying());
}

TEST_F(DataTimerReplayTest, PositiveTimeOffsetStartsTheControlsWhenTheReplayReachesMinusOffset)
{
    ZData::IDataReplayControl& replay = Replay();
    video.step = 0.1;
    timer->AddDataReplayTimeSyncAndControl(&video);
    video.AnnounceOffset(0.5);
    EXPECT_DOUBLE_EQ(0.5, timer->GetReplayTimeOffset());
    // An offset of 0.5 widens the span at both ends: -0.1 - 0.5 = -0.6 and 90 + 0.5 = 90.5.
    ExpectSpan(-0.6, 90.5);

    replay.Play();
    EXPECT_FALSE(video.calls.contains("Play"));
    // The first tick again counts one 0.1 s step less, so these 100 ms leave the clock at -0.6,
    // and the video has to wait.
    TickAfter(*timer, 100);
    EXPECT_NEAR(-0.6, replay.GetCurrentReplayTime(), 1e-9);
    EXPECT_FALSE(video.calls.contains("Play"));
    // This tick reaches -0.5, which is minus the offset and so the moment at which the video is at
    // its own zero.
    TickAfter(*timer, 100);
    EXPECT_NEAR(-0.5, replay.GetCurrentReplayTime(), 1e-9);
    EXPECT_TRUE(video.calls.contains("Play"));
    // The time sync leads from here.
    EXPECT_FALSE(timer->GetTickTimer().IsActive());
}
