/*
 * Declares how callers steer the replay of recorded data and how they hear about it. Calls go in
 * through the pure virtual methods, and changes come back through the public events, which hand
 * the listener the control itself so that it can query the state from there.
 */
#pragma once
#include "ZDataReplayTimeUpdatedEventArgs.h"
#include "ZDataReplayVolumeChangedEventArgs.h"
#include "ZDataValue.h"
#include "ZEvent.h"

namespace ZData
{
// A forward declaration is enough, because the interface only returns a pointer to it.
class IDataTimeSyncAndControl;

// The replay clock of recorded runs.
class IDataReplayControl
{
public:
    ZEvent<IDataReplayControl&> ReplayPlayStarted;
    ZEvent<IDataReplayControl&> ReplayPlayPaused;
    ZEvent<IDataReplayControl&> ReplaySpeedChanged;
    ZEvent<IDataReplayControl&, ZDataReplayTimeUpdatedEventArgs&> ReplayTimeUpdated;
    ZEvent<IDataReplayControl&, ZDataReplayVolumeChangedEventArgs&> ReplayVolumeChanged;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual bool IsReplaying() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual void GotoTime(double time) = 0;
    // NaN when the clock holds no number.
    virtual double GetCurrentReplayTime() const = 0;
    virtual double GetStartTimeValue() const = 0;
    virtual void StepForward() = 0;
    virtual void StepBackward() = 0;
    virtual void GotoBeginningOfData() = 0;
    virtual void GotoEndOfData() = 0;
    // Both ends come back through the arguments, as ZDataValue and not as plain numbers.
    virtual void GetReplayTimeSpan(ZDataValue& start, ZDataValue& stop) const = 0;
    virtual IDataTimeSyncAndControl* GetReplayTimeSync() const = 0;
    // Returns no result, so a caller can get the limits from GetReplaySpeedRange first and read
    // the speed in force from GetReplaySpeed.
    virtual void SetReplaySpeed(int speed) = 0;
    virtual int GetReplaySpeed() const = 0;
    virtual void GetReplaySpeedRange(int& slowest, int& fastest) const = 0;
    virtual void SetReplayRepeat(bool repeat) = 0;
    virtual bool GetReplayRepeat() const = 0;
    virtual void Mute(bool mute) = 0;
    virtual bool GetIsMuted() const = 0;
    virtual void SetVolume(double volume) = 0;
    virtual double GetVolume() const = 0;
    virtual bool GetHasVideoData() const = 0;
    // Virtual, so that an implementation can be deleted through this interface.
    virtual ~IDataReplayControl() = default;
};
} // namespace ZData
