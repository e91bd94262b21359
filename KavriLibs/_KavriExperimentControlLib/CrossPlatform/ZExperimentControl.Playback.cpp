#include "ZExperimentControl.h"

namespace ExperimentControls
{
Error::Enum ZExperimentControl::PlaybackStart()
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::PlaybackStop()
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::PlaybackPause()
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::PlaybackPlay()
{
    return Error::NotImplemented;
}

bool ZExperimentControl::PlaybackCanPlay() const
{
    return false;
}

bool ZExperimentControl::PlaybackIsPlaying() const
{
    return false;
}

Error::Enum ZExperimentControl::PlaybackSetSpeed(int)
{
    return Error::NotImplemented;
}

int ZExperimentControl::PlaybackGetSpeed() const
{
    return Error::NotImplemented;
}

void ZExperimentControl::PlaybackGetSpeedRange(int&, int&) const {}

Error::Enum ZExperimentControl::PlaybackIncreaseSpeed()
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::PlaybackDecreaseSpeed()
{
    return Error::NotImplemented;
}

bool ZExperimentControl::PlaybackCanIncreaseSpeed() const
{
    return false;
}

bool ZExperimentControl::PlaybackCanDecreaseSpeed() const
{
    return false;
}

Error::Enum ZExperimentControl::PlaybackSetPosition(double)
{
    return Error::NotImplemented;
}

double ZExperimentControl::PlaybackGetPosition() const
{
    return 0.0;
}

void ZExperimentControl::PlaybackGetTimeSpan(double&, double&) const {}

Error::Enum ZExperimentControl::PlaybackSkip(Playback::Enum)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::PlaybackSetVolume(double)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::PlaybackMute(bool)
{
    return Error::NotImplemented;
}

bool ZExperimentControl::PlaybackGetIsMuted() const
{
    return false;
}

bool ZExperimentControl::PlaybackAtStart() const
{
    return false;
}

bool ZExperimentControl::PlaybackAtEnd() const
{
    return false;
}

bool ZExperimentControl::GetCanPlayback() const
{
    return false;
}

Error::Enum ZExperimentControl::Idle2Playback(State::Enum&)
{
    return Error::NotImplemented;
}
} // namespace ExperimentControls
