/*
 * Carries a replay volume together with its mute flag, so a muted state still reports its volume.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class ZDataReplayVolumeChangedEventArgs : public ZEventArgs
{
public:
    ZDataReplayVolumeChangedEventArgs(double volume, bool muted) : mVolume(volume), mMuted(muted) {}
    double GetVolume() const { return mVolume; }
    bool IsMuted() const { return mMuted; }

private:
    double mVolume;
    bool mMuted;
};
} // namespace ZData
