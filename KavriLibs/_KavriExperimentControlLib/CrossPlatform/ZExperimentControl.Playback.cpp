#include "IDataReplayControl.h"
#include "IExperimentSettings.h"
#include "IRepositoryRunControl.h"
#include "ZExperimentControl.h"
#include "ZPowerManager.h"
#include "ZDataReplayVolumeChangedEventArgs.h"
#include "ZDoubleHelper.h"
#include <limits>

namespace ExperimentControls
{
namespace
{
// Imaginary times are no time.
double ReplayTime(const ZDataValue& value)
{
    return value.IsImaginary() ? std::numeric_limits<double>::quiet_NaN() : value.GetValue();
}

// A NaN bound matches nothing.
bool AtReplayTime(double bound, double position)
{
    return ZDoubleHelper::Compare(position, bound, ZDoubleHelper::MachineEpsilon) == 0;
}
} // namespace

ZData::IDataReplayControl* ZExperimentControl::ReplayControl() const
{
    ZData::IRepositoryRunControl* runControl = RunControl();
    return runControl != nullptr ? runControl->GetDataReplayControl() : nullptr;
}

Error::Enum ZExperimentControl::PlaybackStart()
{
    if (ZData::IDataReplayControl* replay = ReplayControl())
    {
        replay->ReplayPlayStarted.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnReplayPlayStarted));
        replay->ReplayPlayPaused.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnReplayPlayPaused));
        replay->ReplayTimeUpdated.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnReplayTimeUpdated));
        replay->ReplaySpeedChanged.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnReplaySpeedChanged));
        replay->ReplayVolumeChanged.AddDelegate(
            MakeDelegate(this, &ZExperimentControl::OnReplayVolumeChanged));
    }
    // A refused transition has reported its own error.
    return SetState(State::Playback) ? Error::Ok : Error::StateTransitionIsInvalid;
}

Error::Enum ZExperimentControl::PlaybackStop()
{
    const bool idle = SetState(State::Idle);
    if (ZData::IDataReplayControl* replay = ReplayControl())
    {
        replay->ReplayPlayStarted.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnReplayPlayStarted));
        replay->ReplayPlayPaused.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnReplayPlayPaused));
        replay->ReplayTimeUpdated.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnReplayTimeUpdated));
        replay->ReplaySpeedChanged.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnReplaySpeedChanged));
        replay->ReplayVolumeChanged.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnReplayVolumeChanged));
    }
    return idle ? Error::Ok : Error::StateTransitionIsInvalid;
}

Error::Enum ZExperimentControl::PlaybackPause()
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    if (replay->IsPlaying())
        replay->Pause();
    return Error::Ok;
}

Error::Enum ZExperimentControl::PlaybackPlay()
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    if (PlaybackCanPlay())
    {
        PlaybackSetSpeed(GetCurrentSettings()->GetPlaybackSpeed());
        replay->Play();
    }
    return Error::Ok;
}

bool ZExperimentControl::PlaybackCanPlay() const
{
    // The replay control can play once a replay is set up.
    ZData::IDataReplayControl* replay = ReplayControl();
    return replay != nullptr && replay->IsReplaying();
}

bool ZExperimentControl::PlaybackIsPlaying() const
{
    ZData::IDataReplayControl* replay = ReplayControl();
    return replay != nullptr && replay->IsPlaying();
}

Error::Enum ZExperimentControl::PlaybackSetSpeed(int speed)
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    replay->SetReplaySpeed(speed);
    return Error::Ok;
}

int ZExperimentControl::PlaybackGetSpeed() const
{
    ZData::IDataReplayControl* replay = ReplayControl();
    return replay != nullptr ? replay->GetReplaySpeed() : 0;
}

void ZExperimentControl::PlaybackGetSpeedRange(int& slowest, int& fastest) const
{
    if (ZData::IDataReplayControl* replay = ReplayControl())
        replay->GetReplaySpeedRange(slowest, fastest);
}

Error::Enum ZExperimentControl::PlaybackIncreaseSpeed()
{
    FireErrorEvent(Error::NotImplemented, __FILE__, __LINE__);
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::PlaybackDecreaseSpeed()
{
    FireErrorEvent(Error::NotImplemented, __FILE__, __LINE__);
    return Error::NotImplemented;
}

bool ZExperimentControl::PlaybackCanIncreaseSpeed() const
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return false;
    int slowest = 0;
    int fastest = 0;
    replay->GetReplaySpeedRange(slowest, fastest);
    return replay->GetReplaySpeed() < fastest;
}

bool ZExperimentControl::PlaybackCanDecreaseSpeed() const
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return false;
    int slowest = 0;
    int fastest = 0;
    replay->GetReplaySpeedRange(slowest, fastest);
    return replay->GetReplaySpeed() > slowest;
}

Error::Enum ZExperimentControl::PlaybackSetPosition(double time)
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    double start = 0.0;
    double end = 0.0;
    PlaybackGetTimeSpan(start, end);
    // Written so that a NaN bound limits nothing.
    const double lower = start > time ? start : time;
    replay->GotoTime(end < lower ? end : lower);
    return Error::Ok;
}

double ZExperimentControl::PlaybackGetPosition() const
{
    ZData::IDataReplayControl* replay = ReplayControl();
    return replay != nullptr ? replay->GetCurrentReplayTime() : std::numeric_limits<double>::quiet_NaN();
}

void ZExperimentControl::PlaybackGetTimeSpan(double& start, double& end) const
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return;
    ZDataValue first;
    ZDataValue last;
    replay->GetReplayTimeSpan(first, last);
    start = ReplayTime(first);
    end = ReplayTime(last);
}

Error::Enum ZExperimentControl::PlaybackSkip(Playback::Enum target)
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    switch (target)
    {
    case Playback::ToBeginning:
        replay->GotoBeginningOfData();
        break;
    case Playback::StepBack:
    case Playback::StepBackAlternate:
        replay->StepBackward();
        break;
    case Playback::StepAhead:
    case Playback::StepAheadAlternate:
        replay->StepForward();
        break;
    case Playback::ToEnd:
        replay->GotoEndOfData();
        break;
    }
    return Error::Ok;
}

Error::Enum ZExperimentControl::PlaybackSetVolume(double volume)
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    replay->SetVolume(volume);
    return Error::Ok;
}

Error::Enum ZExperimentControl::PlaybackMute(bool mute)
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    replay->Mute(mute);
    return Error::Ok;
}

bool ZExperimentControl::PlaybackGetIsMuted() const
{
    ZData::IDataReplayControl* replay = ReplayControl();
    return replay != nullptr && replay->GetIsMuted();
}

bool ZExperimentControl::PlaybackAtStart() const
{
    double start = std::numeric_limits<double>::quiet_NaN();
    double end = start;
    PlaybackGetTimeSpan(start, end);
    return AtReplayTime(start, PlaybackGetPosition());
}

bool ZExperimentControl::PlaybackAtEnd() const
{
    double start = std::numeric_limits<double>::quiet_NaN();
    double end = start;
    PlaybackGetTimeSpan(start, end);
    return AtReplayTime(end, PlaybackGetPosition());
}

bool ZExperimentControl::GetCanPlayback() const
{
    return GetIsValidStateTransition(State::Playback) && !GetRunIDs().isEmpty();
}

void ZExperimentControl::OnReplayPlayStarted(ZData::IDataReplayControl& control)
{
    PlaybackChanged.Raise(*this, PlaybackEventArgs(PlaybackEventArgs::Playing, control.GetCurrentReplayTime(),
                                                   control.GetReplaySpeed(), control.GetStartTimeValue()));
}

void ZExperimentControl::OnReplayPlayPaused(ZData::IDataReplayControl& control)
{
    PlaybackChanged.Raise(*this, PlaybackEventArgs(PlaybackEventArgs::Paused, control.GetCurrentReplayTime(),
                                                   control.GetReplaySpeed(), control.GetStartTimeValue()));
}

void ZExperimentControl::OnReplaySpeedChanged(ZData::IDataReplayControl& control)
{
    const unsigned int kind = control.IsPlaying() ? PlaybackEventArgs::Playing : PlaybackEventArgs::Paused;
    PlaybackChanged.Raise(*this, PlaybackEventArgs(kind, control.GetCurrentReplayTime(),
                                                   control.GetReplaySpeed(), control.GetStartTimeValue()));
}

void ZExperimentControl::OnReplayVolumeChanged(ZData::IDataReplayControl& control,
                                               ZData::ZDataReplayVolumeChangedEventArgs&)
{
    OnReplaySpeedChanged(control);
}

void ZExperimentControl::OnReplayTimeUpdated(ZData::IDataReplayControl& control,
                                             ZData::ZDataReplayTimeUpdatedEventArgs& args)
{
    const double time = ReplayTime(args.GetTime());
    PlaybackChanged.Raise(*this, PlaybackEventArgs(PlaybackEventArgs::TimeUpdated, time,
                                                   control.GetReplaySpeed(), control.GetStartTimeValue()));
    IExperimentSettings* active = GetActiveSettings();
    if (active != nullptr)
        active->SetPlaybackPosition(active->GetPlaybackRun().GetValue(), time);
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
    if (ZData::IDataReplayControl* replay = ReplayControl())
        replay->GotoTime(position);

    newState = State::Playback;
    ZPowerManager::SetPowerMode(PowerMode::Replaying);
    return Error::Ok;
}
} // namespace ExperimentControls
