/*
 * Controls the replay of recorded runs by passing commands to a replay control, which is looked up
 * again on every call and may be absent. PlaybackStart attaches the event handlers and asks for
 * the playback state, and Idle2Playback does the work of entering it: it starts the replay, then
 * restores speed and position. While the replay runs, its events come back through the OnReplay
 * handlers, which turn them into PlaybackChanged and store the position in the active settings.
 * Without a replay control, the play, pause, seek and volume commands answer ItemDoesNotExist, and
 * the queries fall back to false, 0 or NaN.
 */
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
// A NaN bound matches nothing.
bool AtReplayTime(double bound, double position)
{
    // Times are floating point, so equality is judged within a tolerance instead of bit by bit.
    return ZDoubleHelper::Compare(position, bound, ZDoubleHelper::MachineEpsilon) == 0;
}

// False without a replay control.
bool ReplaySpeeds(const ZData::IDataReplayControl* replay, int& speed, int& slowest, int& fastest)
{
    if (replay == nullptr)
        return false;
    replay->GetReplaySpeedRange(slowest, fastest);
    speed = replay->GetReplaySpeed();
    return true;
}
} // namespace

ZData::IDataReplayControl* ZExperimentControl::ReplayControl() const
{
    // A missing run control and a run control without a replay control both come out as null, so
    // callers have a single case to test.
    ZData::IRepositoryRunControl* runControl = RunControl();
    return runControl != nullptr ? runControl->GetDataReplayControl() : nullptr;
}

void ZExperimentControl::SubscribeReplayHandlers(bool subscribe)
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return;
    // The same five delegates serve both branches. A handler added in one branch but left out of
    // the other would stay attached after playback has stopped.
    const auto started = MakeDelegate(this, &ZExperimentControl::OnReplayPlayStarted);
    const auto paused = MakeDelegate(this, &ZExperimentControl::OnReplayPlayPaused);
    const auto time = MakeDelegate(this, &ZExperimentControl::OnReplayTimeUpdated);
    const auto speed = MakeDelegate(this, &ZExperimentControl::OnReplaySpeedChanged);
    const auto volume = MakeDelegate(this, &ZExperimentControl::OnReplayVolumeChanged);
    if (subscribe)
    {
        replay->ReplayPlayStarted.AddDelegate(started);
        replay->ReplayPlayPaused.AddDelegate(paused);
        replay->ReplayTimeUpdated.AddDelegate(time);
        replay->ReplaySpeedChanged.AddDelegate(speed);
        replay->ReplayVolumeChanged.AddDelegate(volume);
    }
    else
    {
        replay->ReplayPlayStarted.RemoveDelegate(started);
        replay->ReplayPlayPaused.RemoveDelegate(paused);
        replay->ReplayTimeUpdated.RemoveDelegate(time);
        replay->ReplaySpeedChanged.RemoveDelegate(speed);
        replay->ReplayVolumeChanged.RemoveDelegate(volume);
    }
}

Error::Enum ZExperimentControl::PlaybackStart()
{
    // The handlers are attached before the transition, so events raised while it sets speed and
    // position already reach them.
    SubscribeReplayHandlers(true);
    // A refused transition has reported its own error.
    return SetState(State::Playback) ? Error::Ok : Error::StateTransitionIsInvalid;
}

Error::Enum ZExperimentControl::PlaybackStop()
{
    // The state changes while the handlers are still attached, so replay events raised on the way
    // to idle are passed on as PlaybackChanged.
    const bool idle = SetState(State::Idle);
    SubscribeReplayHandlers(false);
    return idle ? Error::Ok : Error::StateTransitionIsInvalid;
}

Error::Enum ZExperimentControl::PlaybackPause()
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    // Pausing a replay that is not playing is a harmless request and also ends in Ok.
    if (replay->IsPlaying())
        replay->Pause();
    return Error::Ok;
}

Error::Enum ZExperimentControl::PlaybackPlay()
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    // With a replay control but no replay set up, the request is dropped and the answer is still
    // Ok. PlaybackIsPlaying tells whether play really began.
    if (PlaybackCanPlay())
    {
        // The speed is taken from the settings on every play, so a change made there during a
        // pause takes effect now, and it replaces a speed set directly through PlaybackSetSpeed.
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
    // Without a replay control both references keep the caller's values, so callers must give them
    // a start value.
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
    int speed = 0;
    int slowest = 0;
    int fastest = 0;
    // The short circuit keeps the zeros above from being compared when there is no replay control.
    // With a range of 1 to 4, speed 3 can still rise and speed 4 cannot.
    return ReplaySpeeds(ReplayControl(), speed, slowest, fastest) && speed < fastest;
}

bool ZExperimentControl::PlaybackCanDecreaseSpeed() const
{
    int speed = 0;
    int slowest = 0;
    int fastest = 0;
    // The mirror of the test for increasing: with a range of 1 to 4, speed 2 can fall and speed 1
    // cannot.
    return ReplaySpeeds(ReplayControl(), speed, slowest, fastest) && speed > slowest;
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
    // For a span of 2 to 10, a time of 1 is raised to 2, a time of 5 stays, and a time of 12
    // passes the lower limit and is cut to 10 here. The order of the operands matters: a
    // comparison with NaN is false, and false has to select the value that came in.
    replay->GotoTime(end < lower ? end : lower);
    return Error::Ok;
}

double ZExperimentControl::PlaybackGetPosition() const
{
    ZData::IDataReplayControl* replay = ReplayControl();
    // NaN marks the lack of a position, since 0.0 could be mistaken for a real replay time.
    return replay != nullptr ? replay->GetCurrentReplayTime() : std::numeric_limits<double>::quiet_NaN();
}

void ZExperimentControl::PlaybackGetTimeSpan(double& start, double& end) const
{
    ZData::IDataReplayControl* replay = ReplayControl();
    // The caller's values stay as they were. PlaybackAtStart and PlaybackAtEnd therefore preset
    // them to NaN, so that their tests fail instead of matching an invented bound.
    if (replay == nullptr)
        return;
    ZDataValue first;
    ZDataValue last;
    replay->GetReplayTimeSpan(first, last);
    start = first.GetRealOrNaN();
    end = last.GetRealOrNaN();
}

Error::Enum ZExperimentControl::PlaybackSkip(Playback::Enum target)
{
    ZData::IDataReplayControl* replay = ReplayControl();
    if (replay == nullptr)
        return Error::ItemDoesNotExist;
    // The alternate steps share the plain steps' calls. A target outside this list moves nothing
    // and still ends in Ok.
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

// The time is a parameter because a time update brings its own, while the other handlers ask the
// control for the current one. Speed and start time are read from the control as the event is
// raised.
void ZExperimentControl::RaisePlaybackChanged(ZData::IDataReplayControl& control, unsigned int kind,
                                              double time)
{
    PlaybackChanged.Raise(
        *this, PlaybackEventArgs(kind, time, control.GetReplaySpeed(), control.GetStartTimeValue()));
}

void ZExperimentControl::OnReplayPlayStarted(ZData::IDataReplayControl& control)
{
    RaisePlaybackChanged(control, PlaybackEventArgs::Playing, control.GetCurrentReplayTime());
}

void ZExperimentControl::OnReplayPlayPaused(ZData::IDataReplayControl& control)
{
    RaisePlaybackChanged(control, PlaybackEventArgs::Paused, control.GetCurrentReplayTime());
}

// A speed change has no kind of its own here. It is announced as the present play state, and
// listeners find the new speed in the event's arguments.
void ZExperimentControl::OnReplaySpeedChanged(ZData::IDataReplayControl& control)
{
    RaisePlaybackChanged(control,
                         control.IsPlaying() ? PlaybackEventArgs::Playing : PlaybackEventArgs::Paused,
                         control.GetCurrentReplayTime());
}

void ZExperimentControl::OnReplayVolumeChanged(ZData::IDataReplayControl& control,
                                               ZData::ZDataReplayVolumeChangedEventArgs&)
{
    // Sends the present play state again to make listeners refresh. The new volume itself is not
    // part of the event.
    OnReplaySpeedChanged(control);
}

void ZExperimentControl::OnReplayTimeUpdated(ZData::IDataReplayControl& control,
                                             ZData::ZDataReplayTimeUpdatedEventArgs& args)
{
    const double time = args.GetTime().GetRealOrNaN();
    RaisePlaybackChanged(control, PlaybackEventArgs::TimeUpdated, time);
    // The position is stored under the number of the run being played, which is also how
    // Idle2Playback looks one up, so each run keeps its own place.
    IExperimentSettings* active = GetActiveSettings();
    if (active != nullptr)
        active->SetPlaybackPosition(active->GetPlaybackRun().GetValue(), time);
}

Error::Enum ZExperimentControl::Idle2Playback(State::Enum& newState)
{
    // Set first, so that the early return below leaves the caller with Idle.
    newState = State::Idle;
    if (currentRun.GetValue() == 0)
    {
        FireErrorEvent(Error::NoCurrentRun, __FILE__, __LINE__);
        return Error::NoCurrentRun;
    }
    IExperimentSettings* current = GetCurrentSettings();
    const unsigned int run = current->GetPlaybackRun().GetValue();
    ZData::IRepositoryRunControl* runControl = RunControl();
    // The replay has to be started before the time span, speed and position are dealt with,
    // because those calls act on the replay control for the run that is set up here.
    if (runControl != nullptr)
        runControl->StartDataReplay(dataGroup, run);

    double position = current->GetPlaybackPosition(run);
    // An infinite stored position means that there is no place to return to, so the start of the
    // data is used. A stored 7.5 is kept; a stored infinity with a span of 0.5 to 20 becomes 0.5,
    // and the end is not used. Without a replay control the infinity stays, but then GotoTime is
    // not called either.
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
