/*
 * Runs the experiment's state machine and links it to the hardware, the data repository and the
 * settings sets. SetState looks up a transition method by present and requested state; the method
 * does the work and writes the new state, with StateChanging raised before it and StateChanged
 * after. Requests for Idle go through GotoIdle to ForceIdle, which winds down sampling, data
 * collection, conditions and triggers according to the state being left. The hardware handlers
 * pass events on to the numbered settings sets, keep the run list and interface map current, and
 * stop a run when its hardware drops out.
 */
#include "ZExperimentControl.h"
#include "ChannelEventArgs.h"
#include "ErrorEventArgs.h"
#include "ICondition.h"
#include "InterfaceEventArgs.h"
#include "InterfaceRemovedEventArgs.h"
#include "SensorEventArgs.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZExperimentControlErrorEventArgs.h"
#include "ZVideoSensorConnectionEventArgs.h"
#include "ZVideoSensorEventArgs.h"
#include <QDebug>
#include "ICustomTimer.h"
#include "IDigitalInterface.h"
#include "IMeasurementInfo.h"
#include "IRepositoryRunControl.h"
#include "ISensor.h"
#include "IVideoSensor.h"
#include "ZDataConstants.h"
#include "ZExperimentSettings.h"
#include "ZPowerManager.h"
#include "ZTriggerManager.h"
#include "_ControlNames.h"
#include <limits>

namespace ExperimentControls
{
// Rows are the present state and columns the requested one, both in the order Idle, Waiting,
// Recording, Playback, Monitoring, so the table must change together with the State enum. A null
// cell forbids the move: Waiting can go to Idle or Recording, while Playback can go to Idle alone
// and so cannot lead straight to Recording.
const ZExperimentControl::Transition ZExperimentControl::mStateTransions[State::Count][State::Count] = {
    {nullptr, &ZExperimentControl::Idle2Waiting, &ZExperimentControl::Idle2Recording,
     &ZExperimentControl::Idle2Playback, &ZExperimentControl::Idle2Monitoring},
    {&ZExperimentControl::GotoIdle, nullptr, &ZExperimentControl::Waiting2Recording, nullptr, nullptr},
    {&ZExperimentControl::GotoIdle, nullptr, nullptr, nullptr, nullptr},
    {&ZExperimentControl::GotoIdle, nullptr, nullptr, nullptr, nullptr},
    {&ZExperimentControl::GotoIdle, nullptr, nullptr, nullptr, nullptr},
};

ZExperimentControlEventArgs ZExperimentControl::StateArgs(State::Enum oldState, State::Enum newState,
                                                          bool condition)
{
    // The run and the recording mode are read at the moment of the call, so the notices before and
    // after one transition can carry different runs.
    const IExperimentSettings* current = GetCurrentSettings();
    const ZData::RecordingMode::Enum mode =
        current != nullptr ? current->GetRecordingMode() : ZData::RecordingMode::None;
    return ZExperimentControlEventArgs(currentRun, oldState, newState, mode, condition);
}

bool ZExperimentControl::SetState(State::Enum requested)
{
    activeSettingsID = 0;
    // A repeat of a running state is dropped without an event. A request for Idle while idle goes
    // on, raises StateChanging and is then refused because its table cell is null; StopActivity
    // avoids this by testing first.
    if (requested == state && state != State::Idle)
        return false;

    StateChanging.Raise(*this, StateArgs(state, requested, false));
    // StateChanging goes out before this check, so a handler can hear of a move that is then
    // refused. A handler can also change the state itself, which is why the check and the table
    // row use state as it stands after the event.
    if (!GetIsValidStateTransition(requested))
    {
        FireErrorEvent(Error::StateTransitionIsInvalid, __FILE__, __LINE__);
        return false;
    }

    const State::Enum before = state;
    // The transition gets state itself by reference. Until it assigns newState, the code it calls
    // still sees the old state, and ForceIdle depends on that.
    const Error::Enum code = (this->*mStateTransions[before][requested])(state);
    if (code != Error::Ok)
    {
        FireErrorEvent(code, __FILE__, __LINE__);
        // A failed transition ends in Idle whatever state it began in. StateChanged then reports
        // the move to Idle, so listeners that reacted to StateChanging are not left waiting.
        state = State::Idle;
        StateChanged.Raise(*this, StateArgs(before, State::Idle, false));
        return false;
    }

    if (state != State::Idle)
    {
        // Pins the set this activity began with, so GetActiveSettings keeps its answer if the
        // current set is switched meanwhile.
        IExperimentSettings* current = GetCurrentSettings();
        activeSettingsID = current != nullptr ? current->GetID() : 0;
    }
    else
    {
        activeSettingsID = Namespaces::ZNumberedObjectID::Null.GetValue();
    }
    StateChanged.Raise(*this, StateArgs(before, state, byCondition));
    // state is read again because a StateChanged handler may already have gone back to Idle, and
    // then there is no running activity to apply triggers to.
    if (state != State::Idle)
        ZTriggerManager::ApplyTriggers(currentRun.GetValue());
    return true;
}

bool ZExperimentControl::GetIsValidStateTransition(State::Enum requested) const
{
    // Both values are checked because either one could otherwise index outside the table.
    if (requested < 0 || requested >= State::Count || state < 0 || state >= State::Count)
        return false;
    return mStateTransions[state][requested] != nullptr;
}

QVector<State::Enum> ZExperimentControl::GetStates() const
{
    // Lists the moves possible now: while Waiting that is Idle and Recording. GetValidStates names
    // the five states whatever the present one is.
    QVector<State::Enum> states;
    for (int s = 0; s < State::Count; ++s)
        if (GetIsValidStateTransition(static_cast<State::Enum>(s)))
            states << static_cast<State::Enum>(s);
    return states;
}

QVector<State::Enum> ZExperimentControl::GetValidStates() const
{
    return {State::Idle, State::Waiting, State::Recording, State::Playback, State::Monitoring};
}

State::Enum ZExperimentControl::GetState() const
{
    return state;
}

bool ZExperimentControl::IsIdle() const
{
    return state == State::Idle;
}

bool ZExperimentControl::IsInPlayback() const
{
    return state == State::Playback;
}

bool ZExperimentControl::IsCollecting() const
{
    // Monitoring counts because Idle2Monitoring also starts collecting a run in the repository.
    // Playback does not, as it replays a run, and ForceIdle stops it by another call.
    return state == State::Waiting || state == State::Recording || state == State::Monitoring;
}

void ZExperimentControl::StopActivity()
{
    if (state != State::Idle)
        SetState(State::Idle);
}

bool ZExperimentControl::StartMonitoring()
{
    if (!GetCanMonitor())
        return false;
    // Cleared so that the StateChanged notice does not name a condition as the cause of this
    // start.
    byCondition = false;
    return SetState(State::Monitoring);
}

bool ZExperimentControl::GetCanMonitor() const
{
    // The two sensor queries ask different things. The first wants a source that is switched on,
    // and a custom timer can satisfy it; the second wants a connected sensor that is not a digital
    // adapter, or a ready video sensor. The table lets monitoring start from Idle alone.
    return GetSensorsConnectedAndOn(true, false, false) && GetIsValidStateTransition(State::Monitoring) &&
           GetSensorsConnected();
}

void ZExperimentControl::SetKeepEmptyRuns(bool keep)
{
    keepEmptyRuns = keep;
}

bool ZExperimentControl::GetKeepEmptyRuns() const
{
    return keepEmptyRuns;
}

Error::Enum ZExperimentControl::Idle2Waiting(State::Enum& newState)
{
    newState = State::Idle;
    return Error::Ok;
}

Error::Enum ZExperimentControl::Waiting2Recording(State::Enum& newState)
{
    newState = State::Recording;
    return Error::Ok;
}

Error::Enum ZExperimentControl::GotoIdle(State::Enum& newState)
{
    // ForceIdle picks its work from the state being left, so Idle must be written after it.
    // Written first, a running replay or collection would not be stopped in the repository.
    ForceIdle();
    newState = State::Idle;
    return Error::Ok;
}

Error::Enum ZExperimentControl::Idle2Monitoring(State::Enum& newState)
{
    IExperimentSettings* current = GetCurrentSettings();
    // The activity works on its own copy of the current set, which ForceIdle can clear at the end
    // without touching the user's set.
    if (auto* source = dynamic_cast<ZExperimentSettings*>(current))
        workingSettings->Clone(*source);
    lastHardwareError = PrepareHardware(ZData::RecordingMode::FastMonitor);

    ZData::IRepositoryRunControl* runControl = RunControl();
    if (runControl == nullptr)
        return Error::HardwareError;
    // Monitoring reuses one fixed run number, so what an earlier monitoring run left under it has
    // to go before new data is collected.
    runControl->DeleteDataRun(dataGroup, MonitorRunNumber, false, ZData::DeleteRunReason::Undefined);
    runControl->StartCollectingRunData(dataGroup, MonitorRunNumber, monitorRunName,
                                       ZData::RecordingMode::FastMonitor, 0.0, false, ZData::MaxTimeValue);
    // Raised before the run becomes current, so a handler must take the run number from the event
    // and not from the current run.
    RunCreated.Raise(*this, ZRunEventArgs(MonitorRunNumber));
    SetCurrentRun(Namespaces::ZNumberedObjectID::FromValue(kRunNamespace, MonitorRunNumber));

    lastHardwareError = StartSampling();
    if (lastHardwareError != NoHardwareError)
    {
        // ForceIdle still reads Idle here and would leave the repository collecting the monitoring run.
        runControl->StopCollectingRunData();
        ForceIdle();
        return Error::HardwareError;
    }
    // Assigned once sampling has started, so the failure returns above leave state at Idle.
    newState = State::Monitoring;
    ZPowerManager::SetPowerMode(PowerMode::Replaying);
    return Error::Ok;
}

void ZExperimentControl::ForceIdle()
{
    ZPowerManager::SetPowerMode(PowerMode::Idle);
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    if (hw != nullptr && hw->IsSampling())
    {
        // The hardware stops first, so the repository closes the run after sampling has ended. The
        // first argument tells the hardware whether a recording is being ended, which is one more
        // reason why state must still hold the old value.
        hw->StopSampling(state == State::Recording, false);
        hw->SetDataDeliverySuspended(true);
    }

    ZData::IRepositoryRunControl* runControl = RunControl();
    if (runControl != nullptr)
    {
        if (state == State::Playback)
            runControl->StopDataReplay();
        if (IsCollecting())
            runControl->StopCollectingRunData();
    }

    if (workingSettings)
    {
        // Testing stops and the handlers are detached before Clear, so a condition can't start or
        // stop a run that is already being wound down.
        ZStartStopCondition& start = workingSettings->StartCondition();
        start.StopTesting();
        start.Triggered.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnStartConditionTriggered));
        ZStartStopCondition& stop = workingSettings->StopCondition();
        stop.StopTesting();
        stop.Triggered.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnStopConditionTriggered));
        workingSettings->Clear();
    }
    ZTriggerManager::ResetTriggers();

    // A run is deleted here as empty if recordingStart is 1 and the repository holds no data for
    // it in the group. Leaving Waiting drops such a run whatever keepEmptyRuns says; leaving
    // Recording or Monitoring drops it when keepEmptyRuns is false. With keepEmptyRuns true, an
    // empty run survives a stop from Recording but not one from Waiting.
    const bool newRun = recordingStart == 1;
    const bool dropEmpty = state == State::Waiting ||
                           ((state == State::Recording || state == State::Monitoring) && !keepEmptyRuns);
    if (newRun && dropEmpty && runControl != nullptr &&
        !runControl->DoesRunDataExistInAnySet(dataGroup, currentRun.GetValue()))
        DeleteLastRun(false, ZData::DeleteRunReason::ForcedIdle);

    if (state == State::Recording || state == State::Monitoring)
    {
        const QList<unsigned int> created = Namespaces::ZNumberedObjectID::createdIDs(kRunNamespace);
        IExperimentSettings* current = GetCurrentSettings();
        if (!created.isEmpty() && current != nullptr)
        {
            // An infinite time lies beyond the last sample, so the position can be set without
            // knowing how long the run lasted.
            current->SetPlaybackPosition(created.last(), std::numeric_limits<double>::infinity());
            current->SetPlaybackRun(currentRun);
        }
    }
    // Reset last, because the test for a new run above needs the old value. A second call then
    // finds no new run to delete.
    recordingStart = 0;
}

// --- Hardware queries ---

bool ZExperimentControl::GetSensorsConnectedAndOn(bool noDigitalAdapters, bool skipVideoSensors,
                                                  bool skipCustomTimers) const
{
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    if (hw == nullptr)
        return false;
    // Three kinds of source are tried in turn, and the first one that is ready ends the search.
    // noDigitalAdapters narrows the plain sensor list alone: a custom timer on the digital
    // interface still counts through its measurement's sensor unless skipCustomTimers is set.
    const Vorlan::SensorCollection sensors =
        noDigitalAdapters ? hw->GetConnectedSensorsNoDigitalAdapters() : hw->GetConnectedSensors();
    for (Vorlan::ISensor* sensor : sensors)
        if (sensor != nullptr && sensor->IsSensorConnected() && sensor->IsSensorEnabledAndOn())
            return true;
    if (!skipVideoSensors)
        for (Vorlan::IVideoSensor* video : hw->GetConnectedVideoSensors())
            if (video != nullptr && video->IsReady() && video->IsActive())
                return true;
    if (!skipCustomTimers)
    {
        if (Vorlan::IDigitalInterface* digital = hw->GetDigitalInterface())
        {
            for (Vorlan::ICustomTimer* timer : digital->GetCustomTimers())
            {
                Vorlan::IMeasurementInfo* measurement = timer != nullptr ? timer->GetMeasurement() : nullptr;
                Vorlan::ISensor* sensor = measurement != nullptr ? measurement->GetSensor() : nullptr;
                if (sensor != nullptr && sensor->IsSensorConnected() && sensor->IsSensorEnabledAndOn())
                    return true;
            }
        }
    }
    return false;
}

bool ZExperimentControl::GetSensorsConnected() const
{
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    if (hw == nullptr)
        return false;
    // Being switched on is not asked for here, unlike in GetSensorsConnectedAndOn, and a digital
    // adapter by itself does not count.
    for (Vorlan::ISensor* sensor : hw->GetSensors())
        if (sensor != nullptr && sensor->IsSensorConnected() && !sensor->IsDigitalAdapter())
            return true;
    for (Vorlan::IVideoSensor* video : hw->GetConnectedVideoSensors())
        if (video != nullptr && video->IsReady())
            return true;
    return false;
}

bool ZExperimentControl::AnySensorsConnected() const
{
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    return hw != nullptr && !hw->GetConnectedSensors().isEmpty();
}

bool ZExperimentControl::AnyVideoSensorsConnected() const
{
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    return hw != nullptr && !hw->GetConnectedVideoSensors().isEmpty();
}

bool ZExperimentControl::AnyInterfacesConnected() const
{
    // Iterating a Qt associative container this way gives its values, so the loop reads the
    // connected flags and not the interface pointers.
    for (bool connected : interfaceConnected)
        if (connected)
            return true;
    return false;
}

bool ZExperimentControl::HasDisconnectedSensors() const
{
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    return hw != nullptr && !hw->GetUnconnectedSensors().isEmpty();
}

int ZExperimentControl::GetLastHardwareError() const
{
    return lastHardwareError;
}

QList<unsigned int> ZExperimentControl::GetTrials() const
{
    return trials;
}

void ZExperimentControl::OnDataSetAdded(ZData::IDataMeasurement&, ZData::ZDataSetAddedEventArgs&) {}

void ZExperimentControl::OnDataSetRemoved(ZData::IDataMeasurement&, ZData::ZDataSetDeletedEventArgs& args)
{
    const unsigned int run = Namespaces::ZNumberedObjectID::FromValue(kRunNamespace, 0).GetValue();
    if (args.IsKept())
        RunRecycled.Raise(*this, ZRunEventArgs(run));
    else
        RunDeleted.Raise(*this, ZRunEventArgs(run));
}

// --- Hardware-manager handlers ---

QString ZExperimentControl::HardwareErrorName(int code)
{
    // The array index is the error code, so names must stay in numeric order: 3 gives
    // "DataOverflowError", while 6 is past the end and gives the bad-value text.
    static const char* const kNames[] = {"Ok",
                                         "GeneralError",
                                         "DataReadError",
                                         "DataOverflowError",
                                         "BadParameterValue",
                                         "FailedToStartSampling"};
    if (code < 0 || code >= int(sizeof(kNames) / sizeof(kNames[0])))
        return QStringLiteral("***Bad value***");
    return QString::fromLatin1(kNames[code]);
}

namespace
{
// Calls handler on every settings object in ascending ID order, but never on one with ID 0.
template <typename Handler>
void ForEachNumberedSettings(const std::map<unsigned int, std::unique_ptr<IExperimentSettings>>& all,
                             Handler handler)
{
    // The handler must not delete a set, because erasing the entry being visited would invalidate
    // the loop. Sets waiting in deletedSettings are not visited and so miss these events.
    for (const auto& entry : all)
        if (entry.second && entry.second->GetID() != 0)
            handler(*entry.second);
}

// For notices about interfaces, which concern neither a run nor a state change.
ZExperimentControlEventArgs NoStateArgs()
{
    return ZExperimentControlEventArgs(
        Namespaces::ZNumberedObjectID::Null, ZExperimentControlEventArgs::NoState,
        ZExperimentControlEventArgs::NoState, ZData::RecordingMode::None, false);
}
} // namespace

void ZExperimentControl::OnVorlanError(Vorlan::IVorlan& hardware, Vorlan::ErrorEventArgs& args)
{
    const int code = args.GetErrorCode();
    qDebug() << "ExperimentControl: Hardware error " << code << "( " << HardwareErrorName(code)
             << " ) detected.";
    lastHardwareError = code;
    // A hardware error ends an activity that is waiting or recording. Monitoring tries to carry on
    // instead: a read or overflow error restarts sampling in place, without a state change, and
    // other codes are just kept in lastHardwareError.
    if (state == State::Waiting || state == State::Recording)
    {
        StopActivity();
        if (state != State::Idle)
        {
            const QString message =
                QStringLiteral("Hardware error detected: \"%1\"").arg(HardwareErrorName(code));
            Error.Raise(*this, ZExperimentControlErrorEventArgs(Error::HardwareError, message));
        }
    }
    else if (state == State::Monitoring && (code == kDataReadError || code == kDataOverflowError))
    {
        hardware.StartSampling(false);
    }
}

void ZExperimentControl::OnSensorAdded(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    if (sensor == nullptr)
        return;
    if (IsIgnoredSensor(sensor->GetSensorID()))
        return;
    ForEachNumberedSettings(settings, [sensor](IExperimentSettings& s) { s.OnSensorAdded(sensor); });
}

void ZExperimentControl::OnSensorRemoved(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    if (sensor == nullptr)
        return;
    const ExperimentUID id = sensor->GetEUID();
    // A second removal notice for a sensor already on record is dropped whole. Going on would
    // replace the record that OnSensorRestored needs for its run groups.
    if (removedSensorRuns.count(id) != 0)
        return;
    auto record = std::make_unique<RemovedSensorRecord>();
    record->sensor = id;
    // The record's run groups go to UpdateRunList here and again, from the same record, when the
    // sensor is restored, so the two calls form a pair for one sensor.
    UpdateRunList(false, &record->runGroups);
    removedSensorRuns[id] = std::move(record);
    ForEachNumberedSettings(settings, [sensor](IExperimentSettings& s) { s.OnSensorRemoved(sensor); });
}

void ZExperimentControl::OnSensorRestored(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    if (sensor == nullptr)
        return;
    auto found = removedSensorRuns.find(sensor->GetEUID());
    if (found != removedSensorRuns.end())
    {
        // The record is moved out before its entry is erased, which keeps the run groups alive for
        // the update. With the entry gone, a later removal of the same sensor is recorded afresh.
        std::unique_ptr<RemovedSensorRecord> record = std::move(found->second);
        removedSensorRuns.erase(found);
        UpdateRunList(true, &record->runGroups);
    }
    else
    {
        UpdateRunList(true, nullptr);
    }
    ForEachNumberedSettings(settings, [sensor](IExperimentSettings& s) { s.OnSensorRestored(sensor); });
}

void ZExperimentControl::OnSensorConnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    ForEachNumberedSettings(settings, [sensor](IExperimentSettings& s) { s.OnSensorConnected(sensor); });
}

void ZExperimentControl::OnSensorDisconnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    // The activity is stopped first, so the run is wound down before the run list and the sets
    // learn that the sensor is gone.
    if (IsCollecting())
        StopActivity();
    UpdateRunList(false, nullptr);
    Vorlan::ISensor* sensor = args.GetSensor();
    ForEachNumberedSettings(settings, [sensor](IExperimentSettings& s) { s.OnSensorDisconnected(sensor); });
}

void ZExperimentControl::OnSensorTurnedOn(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    ForEachNumberedSettings(settings,
                            [sensor](IExperimentSettings& s) { s.OnSensorTurnedOnOrOff(sensor, true); });
}

void ZExperimentControl::OnSensorTurnedOff(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    ForEachNumberedSettings(settings,
                            [sensor](IExperimentSettings& s) { s.OnSensorTurnedOnOrOff(sensor, false); });
}

void ZExperimentControl::OnInterfaceAdded(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs& args)
{
    Vorlan::IInterface* iface = args.GetInterface();
    if (iface == nullptr)
        return;
    // An added interface counts as not connected until OnInterfaceConnected sets its flag.
    interfaceConnected[iface] = false;
    ForEachNumberedSettings(settings, [iface](IExperimentSettings& s) { s.OnInterfaceAdded(*iface); });
}

void ZExperimentControl::OnInterfaceRemoved(Vorlan::IVorlan&, Vorlan::InterfaceRemovedEventArgs& args)
{
    Vorlan::IInterface* iface = args.GetInterface();
    if (iface == nullptr)
        return;
    interfaceConnected.remove(iface);
    ForEachNumberedSettings(settings, [iface](IExperimentSettings& s) { s.OnInterfaceRemoved(*iface); });
}

void ZExperimentControl::OnInterfaceConnected(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs& args)
{
    // operator[] adds a missing entry, so this also works for an interface that OnInterfaceAdded
    // did not announce.
    interfaceConnected[args.GetInterface()] = true;
    InterfaceConnectionChanged.Raise(*this, NoStateArgs());
}

void ZExperimentControl::OnInterfaceDisconnected(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs& args)
{
    // The flag is cleared before the stop, so handlers of the state events already find this
    // interface disconnected. While collecting, those state events serve as the notice and
    // InterfaceConnectionChanged is not raised.
    interfaceConnected[args.GetInterface()] = false;
    if (IsCollecting())
    {
        StopActivity();
        return;
    }
    InterfaceConnectionChanged.Raise(*this, NoStateArgs());
}

void ZExperimentControl::OnCanRemoveSensor(Vorlan::IVorlan&, Vorlan::SensorQueryEventArgs&) {}

void ZExperimentControl::OnDataBuffersFlushed(Vorlan::IVorlan&, const ZEventArgs&)
{
    ForceIdle();
}

void ZExperimentControl::OnVideoSensorAdded(Vorlan::IVorlan&, Vorlan::VideoSensorEventArgs&)
{
    VideoSensorAdded.Raise(*this, ZVideoSensorEventArgs());
}

void ZExperimentControl::OnVideoSensorRemoved(Vorlan::IVorlan&, Vorlan::VideoSensorRemovedEventArgs&)
{
    UpdateRunList(false, nullptr);
    VideoSensorRemoved.Raise(*this, ZVideoSensorEventArgs());
}

void ZExperimentControl::OnVideoSensorRestored(Vorlan::IVorlan&, Vorlan::VideoSensorEventArgs&)
{
    UpdateRunList(true, nullptr);
    VideoSensorRestored.Raise(*this, ZVideoSensorEventArgs());
}

void ZExperimentControl::OnVideoSensorConnected(Vorlan::IVorlan&, Vorlan::VideoSensorConnectionEventArgs&)
{
    // Video sensors pass no run groups, because removal records are kept for plain sensors alone.
    UpdateRunList(true, nullptr);
    VideoSensorConnected.Raise(*this, ZVideoSensorConnectionEventArgs());
}

void ZExperimentControl::OnVideoSensorDisconnected(Vorlan::IVorlan&, Vorlan::VideoSensorConnectionEventArgs&)
{
    UpdateRunList(false, nullptr);
}

void ZExperimentControl::OnVideoSensorTurnedOn(Vorlan::IVorlan&, Vorlan::VideoSensorEventArgs&)
{
    // The sets' handler takes a plain sensor, so null is passed for a video sensor.
    // Implementations of OnSensorTurnedOnOrOff must therefore accept null.
    ForEachNumberedSettings(settings, [](IExperimentSettings& s) { s.OnSensorTurnedOnOrOff(nullptr, true); });
}

void ZExperimentControl::OnVideoSensorTurnedOff(Vorlan::IVorlan&, Vorlan::VideoSensorEventArgs&)
{
    ForEachNumberedSettings(settings,
                            [](IExperimentSettings& s) { s.OnSensorTurnedOnOrOff(nullptr, false); });
}

void ZExperimentControl::OnChannelPluged(Vorlan::IVorlan&, Vorlan::ChannelEventArgs& args)
{
    Vorlan::IInterfaceChannel* channel = args.GetChannel();
    // The sets receive the channel by reference, so a null one has to stop here.
    if (channel != nullptr)
        ForEachNumberedSettings(settings, [channel](IExperimentSettings& s) { s.OnChannelPluged(*channel); });
}

void ZExperimentControl::OnChannelUnpluged(Vorlan::IVorlan&, Vorlan::ChannelEventArgs& args)
{
    Vorlan::IInterfaceChannel* channel = args.GetChannel();
    if (channel != nullptr)
        ForEachNumberedSettings(settings,
                                [channel](IExperimentSettings& s) { s.OnChannelUnpluged(*channel); });
}

void ZExperimentControl::OnDigitalEvent(Vorlan::IVorlan&, Vorlan::DigitalEventArgs&) {}
void ZExperimentControl::OnStartLoggedDataRun(Vorlan::IVorlan&, Vorlan::StartLoggedDataRunArgs&) {}
void ZExperimentControl::OnEndLoggedDataRun(Vorlan::IVorlan&, Vorlan::EndLoggedDataRunArgs&) {}
} // namespace ExperimentControls
