#include "IDataReplayControl.h"
#include "IExperimentSettings.h"
#include "IRepositoryRunControl.h"
#include "ZExperimentControl.h"
#include "ZPowerManager.h"
#include <limits>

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

Error::Enum ZExperimentControl::PlaybackSetSpeed(int speed)
{
    ZData::IRepositoryRunControl* runControl = RunControl();
    ZData::IDataReplayControl* replay = runControl != nullptr ? runControl->GetDataReplayControl() : nullptr;
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    replay->SetReplaySpeed(speed);
    return Error::Ok;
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

void ZExperimentControl::PlaybackGetTimeSpan(double& start, double& end) const
{
    ZData::IRepositoryRunControl* runControl = RunControl();
    ZData::IDataReplayControl* replay = runControl != nullptr ? runControl->GetDataReplayControl() : nullptr;
    if (replay == nullptr)
        return;
    ZDataValue first;
    ZDataValue last;
    replay->GetReplayTimeSpan(first, last);
    start = first.GetRealOrNaN();
    end = last.GetRealOrNaN();
}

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

Error::Enum ZExperimentControl::Idle2Playback(State::Enum& newState)
{
    newState = State::Idle;
    if (currentRun.GetValue() == 0)
    {
        FireErrorEvent(Error::NoCurrentRun, __FILE__, __LINE__);
        return Error::NoCurrentRun;
    }
    IExperimentSettings* current = GetCurrentSettings();
    const unsigned int run = current->GetPlaybackRun().GetValue();
    ZData::IRepositoryRunControl* runControl = RunControl();
    if (runControl != nullptr)
        runControl->StartDataReplay(dataGroup, run);

    double position = current->GetPlaybackPosition(run);
    if (position >= std::numeric_limits<double>::infinity())
    {
        double end = 0.0;
        PlaybackGetTimeSpan(position, end);
    }
    PlaybackSetSpeed(current->GetPlaybackSpeed());
    ZData::IDataReplayControl* replay = runControl != nullptr ? runControl->GetDataReplayControl() : nullptr;
    if (replay != nullptr)
        replay->GotoTime(position);

    newState = State::Playback;
    ZPowerManager::SetPowerMode(PowerMode::Replaying);
    return Error::Ok;
}
} // namespace ExperimentControls
