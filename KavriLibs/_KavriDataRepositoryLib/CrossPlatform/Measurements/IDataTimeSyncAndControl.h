#pragma once
#include "ExperimentUID.h"
#include "ZDataReplayTimeOffsetChangedEventArgs.h"
#include "ZDataReplayTimeUpdatedEventArgs.h"
#include "ZEvent.h"

namespace ZData
{
// An object that follows or leads the replay clock (a remote run's player, a video). Registered with the
// repository, which hands it to the data timer; the data timer never owns it.
class IDataTimeSyncAndControl
{
public:
    // The control's own current time.
    ZEvent<IDataTimeSyncAndControl&, ZDataReplayTimeUpdatedEventArgs&> ReplayTimeSync;
    // The control reached its end.
    ZEvent<IDataTimeSyncAndControl&, ZDataReplayTimeUpdatedEventArgs&> ReplayPlaybackEnd;
    ZEvent<IDataTimeSyncAndControl&, ZDataReplayTimeOffsetChangedEventArgs&> ReplayTimeOffsetChanged;

    // Seconds between two positions the control can show.
    virtual double GetReplayStep() = 0;
    // Not used by the data timer.
    virtual void GetReplayFrameRate(int& numerator, int& denominator) = 0;
    virtual double GetReplayTimeOffset(const ExperimentUID& setID) = 0;
    virtual double GetReplayDuration(const ExperimentUID& setID) = 0;
    virtual double GetReplayStartTime() = 0;
    // Not used by the data timer.
    virtual bool IsReplayReady() = 0;
    virtual bool HasVideoData() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void GotoTime(double time) = 0;
    virtual void GotoBeginning() = 0;
    virtual void GotoEnd() = 0;
    virtual void SetReplaySpeed(int speedCode) = 0;
    virtual void Mute(bool mute) = 0;
    virtual void SetVolumeLevel(double volume) = 0;
    virtual ~IDataTimeSyncAndControl() = default;
};
} // namespace ZData
