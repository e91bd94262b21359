/*
 * Creates, starts, resets and tears down the experiment control that the program shares, and
 * answers a few queries about it. Instance builds the object on demand, but its handlers are bound
 * to the hardware only in Startup. Reset empties the settings and a list of the control's own
 * events yet leaves the hardware bindings in place, so no new Startup is needed. Shutdown removes
 * those bindings and finally empties Holder, which owns the object.
 */
#include "IDataReplayControl.h"
#include "IDataTimer.h"
#include "IRepository.h"
#include "ZExperimentControl.h"
#include "ZExperimentSettings.h"
#include "ZNamespaceFactory.h"
#include "ZTriggerManager.h"
#include "_ControlNames.h"
#include <QDebug>

namespace ExperimentControls
{
// The static is built at the first call, so it is ready however early it is needed. Returning a
// reference lets callers replace the owner itself.
std::unique_ptr<ZExperimentControl>& ZExperimentControl::Holder()
{
    static std::unique_ptr<ZExperimentControl> holder;
    return holder;
}

// An empty holder, as after Shutdown, gets a new control that has not been through Startup. The
// holder keeps ownership, so do not hold the pointer across InstallInstance or Shutdown.
ZExperimentControl* ZExperimentControl::Instance()
{
    std::unique_ptr<ZExperimentControl>& holder = Holder();
    if (!holder)
        holder.reset(new ZExperimentControl());
    return holder.get();
}

void ZExperimentControl::InstallInstance(std::unique_ptr<ZExperimentControl> control)
{
    // The default set listens to the instance it was built under.
    ZExperimentSettings::DeleteDefaultSettings();
    // Move assignment stores the new pointer before deleting the old control, so Instance already
    // returns the new one while the old destructor runs. A null argument makes the next Instance
    // call build a default control.
    Holder() = std::move(control);
}

ZData::IRepositoryRunControl* ZExperimentControl::RunControl() const
{
    return ZData::Repository();
}

IExperimentControl* ExperimentControl()
{
    return ZExperimentControl::Instance();
}

// Only writes to the Qt debug log; the control's Error event is not raised, so its subscribers
// hear nothing.
void FireErrorEvent(Error::Enum code, const char* file, int line)
{
    qDebug() << "Experiment control error: " << Error::ToString(code) << " in " << file << ", line " << line;
}

ZExperimentControl::ZExperimentControl() = default;

// Empties the containers in a fixed order while the other members still exist. Hardware delegates
// are not removed here, so a control that has run Startup must go through Shutdown, or the
// hardware would keep delegates to a dead object.
ZExperimentControl::~ZExperimentControl()
{
    removedSensorRuns.clear();
    settings.clear();
    deletedSettings.clear();
    workingSettings.reset();
}

void ZExperimentControl::Startup()
{
    workingSettings = std::make_unique<ZExperimentSettings>();
    monitorRunName = Namespaces::ZNamespaceFactory::Instance()->GetCommonObjectName(kRunNamespace);

    // If there is no hardware yet, the block is skipped and not retried here, so the hardware must
    // exist before Startup. A delegate added here needs its matching RemoveDelegate in Shutdown.
    if (Vorlan::IVorlan* hw = Vorlan::Hardware())
    {
        hw->Error.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnVorlanError));
        hw->SensorAdded.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorAdded));
        hw->SensorRemoved.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorRemoved));
        hw->SensorRestored.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorRestored));
        hw->SensorConnected.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorConnected));
        hw->SensorDisconnected.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorDisconnected));
        hw->SensorTurnedOn.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorTurnedOn));
        hw->SensorTurnedOff.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorTurnedOff));
        hw->InterfaceAdded.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnInterfaceAdded));
        hw->InterfaceRemoved.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnInterfaceRemoved));
        hw->InterfaceConnected.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnInterfaceConnected));
        hw->InterfaceDisconnected.AddDelegate(
            MakeDelegate(this, &ZExperimentControl::OnInterfaceDisconnected));
        hw->CanRemoveSensor.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnCanRemoveSensor));
        hw->DataBuffersFlushed.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnDataBuffersFlushed));
        hw->VideoSensorAdded.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnVideoSensorAdded));
        hw->VideoSensorRemoved.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnVideoSensorRemoved));
        hw->VideoSensorRestored.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnVideoSensorRestored));
        hw->VideoSensorConnected.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnVideoSensorConnected));
        hw->VideoSensorDisconnected.AddDelegate(
            MakeDelegate(this, &ZExperimentControl::OnVideoSensorDisconnected));
        hw->VideoSensorTurnedOn.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnVideoSensorTurnedOn));
        hw->VideoSensorTurnedOff.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnVideoSensorTurnedOff));
        hw->ChannelPlugged.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnChannelPluged));
        hw->ChannelUnplugged.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnChannelUnpluged));
        hw->DigitalEvent.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnDigitalEvent));
        hw->StartLoggedDataRun.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnStartLoggedDataRun));
        hw->EndLoggedDataRun.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnEndLoggedDataRun));
        hw->DownloadLoggedDataQuery.AddDelegate(
            MakeDelegate(this, &ZExperimentControl::OnDownloadLoggedDataQuery));
    }
    if (ZData::IDataParameterControl* runParameters = ZData::RunParameterControl())
        runParameters->RunParameterValueChanged.AddDelegate(
            MakeDelegate(this, &ZExperimentControl::OnRunParameterChanged));

    ZExperimentSettings::Initialize();
    // Set last, so the assertion in Reset catches a call made before Startup has finished.
    mSubsystemStarted = true;
}

void ZExperimentControl::Reset()
{
    Q_ASSERT_X(mSubsystemStarted, "ZExperimentControl::Reset", "mSubsystemStarted");
    // Raised first, while listeners can still read the old settings and ids. Resetting is not in
    // the list emptied below, so its subscribers stay bound.
    Resetting.Raise(*this, ZEventArgs());
    ZExperimentSettings::Reset();
    settings.clear();
    deletedSettings.clear();

    // With current 3, previous 2 and active 3, all three end on Null's number, so none refers to a
    // set just cleared.
    currentSettingsID = Namespaces::ZNumberedObjectID::Null.GetValue();
    previousSettingsID = currentSettingsID;
    activeSettingsID = currentSettingsID;
    // Assigned directly: going from Recording to Idle here raises neither StateChanging nor
    // StateChanged.
    state = State::Idle;
    manualSamplingTargets.clear();
    currentRun = Namespaces::ZNumberedObjectID::Null;

    ZTriggerManager::ReleaseTriggers();

    // The common base lets events with different arguments share one array. A new event must be
    // listed here if Reset is to drop its subscribers.
    ZEventBase* const emptied[] = {&Error,
                                   &StateChanging,
                                   &StateChanged,
                                   &SpareStateEvent,
                                   &CurrentSettingsChanged,
                                   &ActiveManualTargetsChanged,
                                   &PlaybackChanged,
                                   &RunCreated,
                                   &RunDeleted,
                                   &RunRecycled,
                                   &RunRestored,
                                   &SpareRunEvent,
                                   &RunNameChanged,
                                   &CurrentRunChanged,
                                   &SamplingRateChanging,
                                   &SamplingRateChanged,
                                   &SensorSamplingRateChanging,
                                   &SensorSamplingRateChanged};
    // Comes last, so events raised by the steps above still reach their listeners. Clients of
    // these events must subscribe again after a Reset.
    for (ZEventBase* event : emptied)
        event->RemoveAllDelegates();
}

void ZExperimentControl::Shutdown()
{
    // Runs while the handlers are still bound, so hardware events caused by stopping are still
    // handled.
    StopActivity();
    removedSensorRuns.clear();

    // The delegates are built anew, so removal relies on the same object and method as in Startup,
    // not on a stored handle.
    if (Vorlan::IVorlan* hw = Vorlan::Hardware())
    {
        hw->Error.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnVorlanError));
        hw->SensorAdded.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorAdded));
        hw->SensorRemoved.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorRemoved));
        hw->SensorRestored.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorRestored));
        hw->SensorConnected.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorConnected));
        hw->SensorDisconnected.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorDisconnected));
        hw->SensorTurnedOn.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorTurnedOn));
        hw->SensorTurnedOff.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnSensorTurnedOff));
        hw->InterfaceAdded.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnInterfaceAdded));
        hw->InterfaceRemoved.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnInterfaceRemoved));
        hw->InterfaceConnected.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnInterfaceConnected));
        hw->InterfaceDisconnected.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnInterfaceDisconnected));
        hw->CanRemoveSensor.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnCanRemoveSensor));
        hw->ChannelPlugged.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnChannelPluged));
        hw->ChannelUnplugged.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnChannelUnpluged));
        hw->DigitalEvent.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnDigitalEvent));
        hw->DataBuffersFlushed.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnDataBuffersFlushed));
        hw->VideoSensorAdded.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnVideoSensorAdded));
        hw->VideoSensorRemoved.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnVideoSensorRemoved));
        hw->VideoSensorRestored.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnVideoSensorRestored));
        hw->VideoSensorConnected.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnVideoSensorConnected));
        hw->VideoSensorDisconnected.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnVideoSensorDisconnected));
        hw->VideoSensorTurnedOn.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnVideoSensorTurnedOn));
        hw->VideoSensorTurnedOff.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnVideoSensorTurnedOff));
        hw->StartLoggedDataRun.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnStartLoggedDataRun));
        hw->EndLoggedDataRun.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnEndLoggedDataRun));
        hw->DownloadLoggedDataQuery.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnDownloadLoggedDataQuery));
    }
    if (ZData::IDataParameterControl* runParameters = ZData::RunParameterControl())
        runParameters->RunParameterValueChanged.RemoveDelegate(
            MakeDelegate(this, &ZExperimentControl::OnRunParameterChanged));

    // Triggers and default settings go while the holder is still filled, so a call to Instance
    // during their clean-up does not build a new control.
    ZTriggerManager::ReleaseTriggers();
    ZExperimentSettings::DeleteDefaultSettings();
    mSubsystemStarted = false;
    shutDown = true;
    workingSettings.reset();
    // Deletes this object if it is the installed one, so this must stay the last statement and
    // callers must drop their pointers. The holder is empty before the destructor runs; calling
    // Instance from there would create a second control.
    Holder().reset();
}

// The state picks the clock: the replay position in Playback, the data timer in the other four. A
// timer at 12.5 while Recording gives 12.5, marked Unitless. A missing repository, timer or replay
// control gives 0.0, which looks the same as a real time of zero.
ZPhysicalQuantity ZExperimentControl::GetExperimentTime() const
{
    ZData::IRepositoryRunControl* runControl = RunControl();
    switch (state)
    {
    case State::Idle:
    case State::Waiting:
    case State::Recording:
    case State::Monitoring:
        if (runControl != nullptr && runControl->GetDataTimer() != nullptr)
            return ZPhysicalQuantity(runControl->GetDataTimer()->GetCurrentTimeValue(),
                                     ZData::UnitType::Unitless);
        break;
    case State::Playback:
        if (runControl != nullptr && runControl->GetDataReplayControl() != nullptr)
            return ZPhysicalQuantity(runControl->GetDataReplayControl()->GetCurrentReplayTime(),
                                     ZData::UnitType::Unitless);
        break;
    }
    return ZPhysicalQuantity(0.0, ZData::UnitType::Unitless);
}

// Each set is followed by a line break, the last one included; no settings give an empty string.
// Sets in deletedSettings are left out.
QString ZExperimentControl::toString() const
{
    QString text;
    for (const auto& entry : settings)
        text += entry.second->toString() + QLatin1Char('\n');
    return text;
}

// Uses find, so an unknown id gives null without inserting an entry, as does an id held only in
// deletedSettings. Do not keep the pointer across Reset, which clears the map.
IExperimentSettings* ZExperimentControl::GetSettings(unsigned int id)
{
    auto it = settings.find(id);
    return it == settings.end() ? nullptr : it->second.get();
}

void ZExperimentControl::SetClientFlag(bool flag)
{
    clientFlag = flag;
}

bool ZExperimentControl::GetClientFlag() const
{
    return clientFlag;
}

// Worked out from dataGroup on each call, so it cannot fall out of step with the group.
bool ZExperimentControl::GetPerformingCalibrationRuns() const
{
    return dataGroup == ZData::DataParameter::DataGroup::CalibrationRun;
}
} // namespace ExperimentControls

// Gives the concrete type, for callers that need more than the IExperimentControl interface; the
// object is the same one.
ExperimentControls::ZExperimentControl* zExperimentControl()
{
    return ExperimentControls::ZExperimentControl::Instance();
}
