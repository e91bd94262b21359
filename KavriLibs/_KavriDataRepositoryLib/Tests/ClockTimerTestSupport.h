/*
 * Lets tests run clock timers without waiting for real time. The fixture puts its own counter in
 * place of the wall clock shared by the clock timers, and TickAfter moves that counter and then
 * delivers a timer event. FakeTimeSync is the other side of a replay: it writes the commands it
 * receives into calls as text and raises replay events when a test asks for them.
 */
#pragma once
#include "DataSetTestSupport.h"
#include "IDataTimeSyncAndControl.h"
#include "ZClockTimerBase.h"
#include "ZDataSet.h"
#include "ZTimerElapsedEventArgs.h"

#include <QStringList>
#include <vector>

namespace KavriTest
{
// Every clock timer reads this clock while the fixture lives; tests move it by hand.
class ClockTimerFixture : public DataSetFixture
{
protected:
    void SetUp() override
    {
        DataSetFixture::SetUp();
        ZClockTimerBase::SetWallClock([this]() { return now; });
    }
    void TearDown() override
    {
        // The installed function reads now from this fixture, so it has to be removed before the
        // fixture is destroyed.
        ZClockTimerBase::SetWallClock(nullptr);
        DataSetFixture::TearDown();
    }

    // One tick of the clock's timer at now + ms.
    void TickAfter(ZClockTimerBase& clock, long long ms)
    {
        // The clock moves before the event, so the handler already sees the new time: from
        // 1000000, a tick after 50 is handled at 1000050.
        now += ms;
        ZTimerElapsedEventArgs args;
        clock.OnTimerEvent(const_cast<ZTimer&>(clock.GetTickTimer()), args);
    }

    static std::vector<double> Values(const ZDataSet* set)
    {
        return set == nullptr ? std::vector<double>() : Dependents(*set, true);
    }

    static double Last(const ZDataSet* set)
    {
        const std::vector<double> values = Values(set);
        // Marks an empty or null set with a number that test data will hardly contain, where 0
        // could be a real value.
        return values.empty() ? -1e300 : values.back();
    }

    long long now = 1000000;
};

// A follower of the replay clock that records what it was told and answers what the test sets.
class FakeTimeSync : public ZData::IDataTimeSyncAndControl
{
public:
    double GetReplayStep() override { return step; }
    void GetReplayFrameRate(int& numerator, int& denominator) override
    {
        numerator = 0;
        denominator = 0;
    }
    double GetReplayTimeOffset(const ExperimentUID&) override { return offset; }
    double GetReplayDuration(const ExperimentUID&) override { return duration; }
    double GetReplayStartTime() override { return startTime; }
    bool IsReplayReady() override { return true; }
    bool HasVideoData() override { return video; }
    void Play() override { calls << "Play"; }
    void Pause() override { calls << "Pause"; }
    void GotoTime(double time) override { calls << QStringLiteral("Goto %1").arg(time); }
    void GotoBeginning() override { calls << "Beginning"; }
    void GotoEnd() override { calls << "End"; }
    void SetReplaySpeed(int code) override { calls << QStringLiteral("Speed %1").arg(code); }
    // The flag is written as a number, so Mute(true) is logged as "Mute 1".
    void Mute(bool mute) override { calls << QStringLiteral("Mute %1").arg(mute); }
    void SetVolumeLevel(double volume) override { calls << QStringLiteral("Volume %1").arg(volume); }

    void AnnounceTime(double time)
    {
        ZData::ZDataReplayTimeUpdatedEventArgs args{ZDataValue(time)};
        ReplayTimeSync.Raise(*this, args);
    }
    void AnnounceEnd()
    {
        ZData::ZDataReplayTimeUpdatedEventArgs args{ZDataValue(duration)};
        ReplayPlaybackEnd.Raise(*this, args);
    }
    void AnnounceOffset(double newOffset)
    {
        // Stored before the event, so a listener that calls GetReplayTimeOffset in its handler
        // gets the new offset.
        offset = newOffset;
        ZData::ZDataReplayTimeOffsetChangedEventArgs args(newOffset);
        ReplayTimeOffsetChanged.Raise(*this, args);
    }

    double step = 0.001;
    double offset = 0.0;
    double duration = 0.0;
    double startTime = 0.0;
    bool video = false;
    QStringList calls;
};
} // namespace KavriTest
