/*
 * Starts and resumes recordings, harvests data logged by sensors, and keeps samples on request.
 * StartRecording and ResumeRecording note in recordingStart whether the run is new (1) or
 * continued (3) and ask for the recording state. Idle2Recording then does the work in a fixed
 * order: copy the settings, attach the conditions, set the sample periods, choose the run, open
 * collection in the repository, and start the hardware last so that data has somewhere to go. With
 * an active start condition the state stays at Waiting until OnStartConditionTriggered moves it
 * on. Harvesting is marked by a filled harvestSensors list.
 */
#include "IDataTimer.h"
#include "IRepositoryRunControl.h"
#include "ISensor.h"
#include "ISensorSettings.h"
#include "ZDataConstants.h"
#include "ZExperimentControl.h"
#include "ZExperimentSettings.h"
#include "ZNamespaceFactory.h"
#include "ZPowerManager.h"
#include <QDebug>
#include <limits>

namespace ExperimentControls
{
namespace
{
// A remote run that got no run-group identifier; the code has no name of its own.
constexpr Error::Enum kNoRemoteRunGroup = static_cast<Error::Enum>(21);

// An invalid number becomes NaN, so that it cannot be taken for a real 0.
double NumberOf(const ZDataValue& value)
{
    return value.IsValidNumber() ? value.GetValue() : std::numeric_limits<double>::quiet_NaN();
}

ExperimentUID DataTimerID(ZData::IRepositoryRunControl* runControl)
{
    ZData::IDataTimer* timer = runControl != nullptr ? runControl->GetDataTimer() : nullptr;
    return timer != nullptr ? timer->GetDataSourceID() : ExperimentUID();
}

QString DefaultRunName(const Namespaces::ZNumberedObjectID& run)
{
    return Namespaces::ZNamespaceFactory::Instance()->GetDefaultName(run);
}
} // namespace

bool ZExperimentControl::StartRecording(Namespaces::ZNumberedObjectID& run)
{
    const IExperimentSettings* current = GetCurrentSettings();
    const bool remote = current != nullptr && current->GetRemoteRecording();
    // A remote recording is let through without the local sensor and transition checks. SetState
    // still decides whether it starts.
    if (!remote && !GetCanStartRecording())
        return false;
    // Cleared so that it can serve as the result: a value that is still Null after the state
    // change means that no run was made current.
    currentRun = Namespaces::ZNumberedObjectID::Null;
    byCondition = false;
    recordingStart = 1;
    // On failure the caller's run is left as it was.
    if (SetState(State::Recording))
        run = currentRun;
    return !(currentRun == Namespaces::ZNumberedObjectID::Null);
}

bool ZExperimentControl::ResumeRecording(Namespaces::ZNumberedObjectID& run)
{
    if (!GetCanStartRecording())
        return false;
    byCondition = false;
    // The value 3 makes Idle2Recording take its run from currentRun instead of creating one, so
    // both members must be set before SetState is called.
    recordingStart = 3;
    currentRun = run;
    manualSamplingTargets.clear();
    // The caller learns whether the run really goes on.
    return SetState(State::Recording);
}

bool ZExperimentControl::StartHarvestingData(const Vorlan::SensorCollection& sensors,
                                             Namespaces::ZNumberedObjectID& run, bool remote)
{
    if (!remote && !GetCanStartRecording())
        return false;
    currentRun = Namespaces::ZNumberedObjectID::Null;
    byCondition = false;
    // Held in the member for the length of the harvest, because OnDownloadLoggedDataQuery agrees
    // to a download only while this list has entries.
    harvestSensors = sensors;
    run = CreateRun();
    const QString name = DefaultRunName(run);
    ZData::IRepositoryRunControl* runControl = RunControl();
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    bool success = true;
    if (!remote)
    {
        // Collection is opened before the export and closed after it, so the exported data has a
        // run to land in.
        if (runControl != nullptr)
            runControl->StartCollectingLoggedData(harvestSensors, run.GetValue(), name);
        // Delivery is let through just for the export and suspended again afterwards, whether the
        // export worked or not.
        if (hw != nullptr)
            hw->SetDataDeliverySuspended(false);
        success = hw != nullptr && hw->ExportLoggedData(harvestSensors, false);
        // The new run is taken back before it is announced: RunCreated is skipped and currentRun
        // stays Null, so the method answers false. Missing hardware counts as a failed export.
        if (!success)
            DeleteRun(run, false, ZData::DeleteRunReason::ForcedIdle);
        if (hw != nullptr)
            hw->SetDataDeliverySuspended(true);
        if (runControl != nullptr)
            runControl->StopCollectingLoggedData();
        qDebug() << "StartHarvestingData"
                 << " Harvesting complete.";
    }
    else if (runControl != nullptr)
    {
        // This branch has no export whose failure could be seen, so success keeps its initial true
        // and the run is announced.
        runControl->StartCollectingRemoteLoggedData(harvestSensors, run.GetValue(), name);
        runControl->StopCollectingRemoteLoggedData();
    }
    harvestSensors.clear();
    if (success)
    {
        RunCreated.Raise(*this, ZRunEventArgs(run.GetValue()));
        SetCurrentRun(run);
    }
    return !(currentRun == Namespaces::ZNumberedObjectID::Null);
}

bool ZExperimentControl::GetCanStartRecording() const
{
    if (!GetSensorsConnectedAndOn(true, false, false) || !GetIsValidStateTransition(State::Recording))
        return false;
    const IExperimentSettings* current = GetCurrentSettings();
    // A remote recording is done at this point, while a local one must also pass
    // GetSensorsConnected.
    if (current != nullptr && current->GetRemoteRecording())
        return true;
    return GetSensorsConnected();
}

Error::Enum ZExperimentControl::KeepSample()
{
    const IExperimentSettings* current = GetCurrentSettings();
    if (current == nullptr || current->GetRecordingMode() != ZData::RecordingMode::Manual)
    {
        FireErrorEvent(Error::ValidInManualRecordingModeOnly, __FILE__, __LINE__);
        return Error::ValidInManualRecordingModeOnly;
    }
    // The experiment time is read once, before the loop, so that targets served later are not
    // given a later time.
    ZDataValue value(GetExperimentTime());
    if (manualSamplingTargets.isEmpty())
        return Error::Ok;
    ZData::IRepositoryRunControl* runControl = RunControl();
    // The new addresses go into a separate list, because the loop below is walking over
    // manualSamplingTargets itself.
    QVector<ZData::ZDataAddress> next;
    Error::Enum result = Error::Ok;
    // Every target is asked, and moves on when its own sample was kept: a target that fails must
    // neither cost the later ones their sample nor leave a kept one to be overwritten by the next.
    for (const ZData::ZDataAddress& target : manualSamplingTargets)
    {
        const ZData::DataError::Enum kept = runControl != nullptr ? runControl->KeepSample(target, value)
                                                                  : ZData::DataError::NoDataConnection;
        ZData::ZDataAddress moved = target;
        if (kept == ZData::DataError::NoError)
        {
            // With targets in rows 4 and 7, where only the first sample is kept, the next list
            // holds rows 5 and 7: the first moves on, and the second tries the same row again at
            // the next call.
            moved.SetRowIndex(target.GetRowIndex() + 1);
        }
        else if (result == Error::Ok)
        {
            // Only the first failure is logged and raised as an error. Once result is no longer
            // Ok, later failures just leave their targets where they are.
            qDebug() << "KeepSample"
                     << " no sample kept in row" << target.GetRowIndex() << "of"
                     << target.GetDataToken().GetDataSourceID().ToString() << ":"
                     << ZData::DataError::toString(kept);
            result = Error::InvalidParameterValue;
            FireErrorEvent(result, __FILE__, __LINE__);
        }
        next << moved;
    }
    // One call for the whole batch gives listeners a single change event. If no target moved, the
    // list equals the old one and nothing is raised. A failed sample takes precedence over this
    // call's own result.
    const Error::Enum moved = SetManualSamplingTargets(next);
    return result != Error::Ok ? result : moved;
}

Error::Enum ZExperimentControl::SetManualSamplingTarget(const ZData::ZDataAddress& target)
{
    return SetManualSamplingTargets({target});
}

Error::Enum ZExperimentControl::SetManualSamplingTargets(const QVector<ZData::ZDataAddress>& targets)
{
    // An unchanged list must not raise an event or reach the repository again. The order of the
    // targets counts in this comparison.
    if (targets == manualSamplingTargets)
        return Error::Ok;
    // Built before the assignment, while the old list is still there to be reported beside the new
    // one.
    const ZActiveManualTargetsEventArgs args(manualSamplingTargets, targets);
    manualSamplingTargets = targets;
    ActiveManualTargetsChanged.Raise(*this, args);
    if (ZData::IRepositoryRunControl* runControl = RunControl())
        runControl->SetManualSamplingTargets(manualSamplingTargets);
    return Error::Ok;
}

QVector<ZData::ZDataAddress> ZExperimentControl::GetManualSamplingTargets() const
{
    return manualSamplingTargets;
}

// Idle2Recording calls this after it has opened collection of the logged data. The export is made,
// collection is closed, and the activity is then stopped at once, since a harvest has no running
// phase.
int ZExperimentControl::StartHarvesting()
{
    lastHardwareError = NoHardwareError;
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    // Missing hardware and a refused export give the same error. Neither returns early, because
    // the collection and the sensor list still have to be cleaned up.
    if (hw == nullptr || !hw->ExportLoggedData(harvestSensors, false))
        lastHardwareError = kFailedToStartSampling;
    if (ZData::IRepositoryRunControl* runControl = RunControl())
        runControl->StopCollectingLoggedData();
    qDebug() << "StartHarvesting"
             << " Harvesting complete.";
    // Emptied only after the export, since the list is what makes OnDownloadLoggedDataQuery accept
    // the download.
    harvestSensors.clear();
    StopActivity();
    return lastHardwareError;
}

void ZExperimentControl::OnStartConditionTriggered(Conditions::ICondition& condition,
                                                   Conditions::ZConditionTriggeredEventArgs& args)
{
    // The handler detaches itself, so a condition that is met a second time cannot start the
    // recording again.
    condition.Triggered.RemoveDelegate(MakeDelegate(this, &ZExperimentControl::OnStartConditionTriggered));
    const double preTrigger =
        condition.GetKeepPreTriggeredData() ? NumberOf(condition.GetDataLength().PreData) : 0.0;
    // The offset moves the start relative to the trigger: a trigger at 12.0 with an offset of 0.5
    // gives 12.5. The amount of earlier data to keep is passed separately and not subtracted here.
    // An invalid offset or trigger time makes the sum NaN.
    const double startTime = NumberOf(condition.GetValueOffset()) + NumberOf(args.Time);
    if (ZData::IRepositoryRunControl* runControl = RunControl())
        runControl->StartKeepingCollectedData(startTime, preTrigger);
    // The stop condition is first tested now, so it cannot end a run that is still waiting for its
    // start.
    if (workingSettings && workingSettings->StopCondition().GetActive())
        workingSettings->StopCondition().StartTesting();
    // Set before the state change, so that code run by the change can tell a triggered start from
    // a requested one.
    byCondition = true;
    SetState(State::Recording);
}

void ZExperimentControl::OnStopConditionTriggered(Conditions::ICondition&,
                                                  Conditions::ZConditionTriggeredEventArgs& args)
{
    byCondition = true;
    // The repository gets the trigger's own time before the activity is stopped, so the end of the
    // run does not depend on how long stopping takes.
    if (ZData::IRepositoryRunControl* runControl = RunControl())
        runControl->SetRunStopTime(NumberOf(args.Time));
    StopActivity();
}

void ZExperimentControl::OnDownloadLoggedDataQuery(Vorlan::IVorlan&,
                                                   Vorlan::DownloadLoggedDataQueryArgs& args)
{
    // An empty list means that no harvest is under way, so the query is left with the answer it
    // came with.
    if (harvestSensors.isEmpty())
        return;
    args.SetDownload(true);
    qDebug() << "OnDownloadLoggedDataQuery"
             << " Harvesting started event, e.mDownloadData = true";
}

Error::Enum ZExperimentControl::Idle2Recording(State::Enum& newState)
{
    IExperimentSettings* current = GetCurrentSettings();
    // Recording works on a copy, so later edits to the current settings do not reach the
    // conditions and rates in use. Settings of another type are not copied, and workingSettings
    // then stays as it was.
    if (auto* source = dynamic_cast<ZExperimentSettings*>(current))
        workingSettings->Clone(*source);
    // Taken after the copy was made, so both references are to the conditions as they stand for
    // this recording.
    ZStartStopCondition& start = workingSettings->StartCondition();
    ZStartStopCondition& stop = workingSettings->StopCondition();
    const bool manual = workingSettings->GetRecordingMode() == ZData::RecordingMode::Manual;
    const bool remote = current != nullptr && current->GetRemoteRecording();
    const ZData::RecordingMode::Enum currentMode =
        current != nullptr ? current->GetRecordingMode() : ZData::RecordingMode::None;
    const bool harvesting = !harvestSensors.isEmpty();

    if (!harvesting)
    {
        // Manual recording takes samples on request, so neither condition's handler is attached in
        // that mode. The integrity check comes before the handler, so a bad condition is not
        // subscribed to.
        if (start.GetActive() && !manual)
        {
            if (!start.CheckIntegrity())
                return Error::BadStartCondition;
            start.Triggered.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnStartConditionTriggered));
        }
        if (stop.GetActive() && !manual)
        {
            if (!stop.CheckIntegrity())
                return Error::BadStopCondition;
            stop.Triggered.AddDelegate(MakeDelegate(this, &ZExperimentControl::OnStopConditionTriggered));
        }
        // PrepareHardware treats Continuous and Manual alike, so this fixed argument serves both
        // modes.
        lastHardwareError = PrepareHardware(ZData::RecordingMode::Continuous);
        // Raised for failed preparation too; handlers cannot take it as a sign of success.
        HardwarePrepared.Raise(*this, ZEventArgs());
        if (lastHardwareError != NoHardwareError)
        {
            ForceIdle();
            return Error::HardwareError;
        }
    }

    ZData::IRepositoryRunControl* runControl = RunControl();
    if (runControl == nullptr)
        return Error::HardwareError;
    runControl->DeleteDataRun(dataGroup, MonitorRunNumber, true, ZData::DeleteRunReason::Undefined);

    Namespaces::ZNumberedObjectID run;
    // A resumed run keeps the ID that ResumeRecording put in currentRun, and a new one gets a
    // fresh ID. With another value of recordingStart the ID stays at its default, and neither
    // RunResumed nor RunCreated is raised below.
    if (recordingStart == 3)
        run = currentRun;
    else if (recordingStart == 1)
        run = CreateRun();
    const QString name = DefaultRunName(run);

    bool collecting = false;
    if (harvesting)
    {
        runControl->StartCollectingLoggedData(harvestSensors, run.GetValue(), name);
    }
    else
    {
        const ExperimentUID timer = DataTimerID(runControl);
        // A stop condition on the data timer has a threshold that is itself a time, so the
        // repository can be told the end in advance: a threshold of 60 gives a stop time of 60. A
        // threshold of 60 on a sensor is a reading, so the stop time stays at the maximum and the
        // condition's trigger has to end the run.
        const double stopTime = stop.GetActive() && stop.GetDataSource() == timer
                                    ? NumberOf(stop.GetValueThreshold())
                                    : ZData::MaxTimeValue;
        if (start.GetActive() && workingSettings->GetRecordingMode() == ZData::RecordingMode::Continuous)
        {
            newState = State::Waiting;
            double startTime = 0.0;
            bool keep = false;
            // The meaning of startTime depends on the source. A timer condition with threshold 30
            // passes 30 and keep as true. A sensor condition that keeps 5 of earlier data passes 5
            // and keep as false, so the number is then an amount, not a moment. A sensor condition
            // without earlier data passes 0 and false.
            if (start.GetDataSource() == timer)
            {
                startTime = NumberOf(start.GetValueThreshold());
                keep = true;
            }
            else if (start.GetKeepPreTriggeredData())
            {
                startTime = NumberOf(start.GetDataLength().PreData);
            }
            start.StartTesting();
            runControl->StartCollectingRunData(dataGroup, run.GetValue(), name,
                                               ZData::RecordingMode::PreStart, startTime, keep, stopTime);
            collecting = true;
        }
        else if (recordingStart == 3)
        {
            runControl->ResumeCollectingRunData(run.GetValue());
            collecting = true;
        }
        else if (recordingStart == 1 && remote)
        {
            // collecting stays false here, because that flag guards the call that stops local
            // collection, and a remote run is stopped by a call of its own.
            runControl->StartCollectingRemoteRunData(ZData::DataParameter::DataGroup::Run, run.GetValue(),
                                                     name, currentMode);
            if (GetUniqueRunGroupID(run).isNull())
            {
                // ForceIdle reads Idle here and would leave the run collecting.
                runControl->StopCollectingRemoteRunData();
                ForceIdle();
                return kNoRemoteRunGroup;
            }
        }
        else if (recordingStart == 1)
        {
            runControl->StartCollectingRunData(dataGroup, run.GetValue(), name, currentMode, 0.0, false,
                                               stopTime);
            collecting = true;
            // No start condition holds this run back, so the stop condition is tested from the
            // outset. In the waiting case OnStartConditionTriggered begins the test.
            if (stop.GetActive())
                stop.StartTesting();
        }
    }

    if (recordingStart == 3)
    {
        RunResumed.Raise(*this, ZRunEventArgs(run.GetValue()));
    }
    else if (recordingStart == 1)
    {
        // Listeners learn that the run exists before they are told that it is the current one.
        RunCreated.Raise(*this, ZRunEventArgs(run.GetValue()));
        SetCurrentRun(run);
    }

    // Three ways on from here: a harvest exports the logged data, a remote run skips local
    // sampling through the short circuit, and the rest start the hardware now that the repository
    // is ready to receive.
    if (harvesting)
    {
        StartHarvesting();
    }
    else if (!remote && StartSampling() != NoHardwareError)
    {
        // ForceIdle reads Idle here and would leave the repository collecting the new run.
        if (collecting)
            runControl->StopCollectingRunData();
        ForceIdle();
        DeleteRun(run, false, ZData::DeleteRunReason::ForcedIdle);
        return Error::HardwareError;
    }

    // A Waiting chosen above must survive, since the recording proper begins only when the start
    // condition is met.
    if (newState != State::Waiting)
        newState = State::Recording;
    ZPowerManager::SetPowerMode(PowerMode::Recording);
    return Error::Ok;
}

int ZExperimentControl::PrepareHardware(ZData::RecordingMode::Enum mode)
{
    lastHardwareError = NoHardwareError;
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    // Without hardware or working settings there is nothing to set up, and that counts as success.
    if (hw == nullptr || !workingSettings)
        return lastHardwareError;
    for (Vorlan::ISensor* sensor : hw->GetConnectedSensors())
    {
        // Sensors with a fixed rate are passed over, as a refusal from one of them would otherwise
        // fail the whole recording.
        if (sensor == nullptr || !sensor->CanChangeSampleRate())
            continue;
        const ISensorSettings* own = workingSettings->GetSensorSettings().Find(sensor->GetEUID());
        SamplingRate rate = SamplingRate::Null;
        // FastMonitor prefers the sensor's own rate and falls back to the common one. Continuous
        // and Manual follow the common-rate flag instead. With a common rate of 10 and an own rate
        // of 50, FastMonitor takes 50, while Continuous takes 10 with the flag set and 50 without
        // it. Where no rule applies the rate stays Null.
        switch (mode)
        {
        case ZData::RecordingMode::FastMonitor:
            rate = own != nullptr ? own->GetSamplingRate() : SamplingRate::Null;
            if (own == nullptr || rate == SamplingRate::Null)
                rate = workingSettings->GetCommonSamplingRate();
            break;
        case ZData::RecordingMode::Continuous:
        case ZData::RecordingMode::Manual:
            if (workingSettings->GetUseCommonSamplingRate())
                rate = workingSettings->GetCommonSamplingRate();
            else if (own != nullptr)
                rate = own->GetSamplingRate();
            break;
        default:
            break;
        }
        const double period = NumberOf(rate.toSeconds());
        // SetSamplePeriod answers true when the sensor refuses the period.
        lastHardwareError = sensor->SetSamplePeriod(period) ? kGeneralError : NoHardwareError;
        // The first refusal ends the loop. Sensors handled before it keep their new period, and
        // later ones are not touched.
        if (lastHardwareError != NoHardwareError)
            return lastHardwareError;
    }
    return lastHardwareError;
}

int ZExperimentControl::StartSampling()
{
    lastHardwareError = NoHardwareError;
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    // As in PrepareHardware, missing hardware is not an error, so a recording can go on without
    // it.
    if (hw == nullptr)
        return lastHardwareError;
    // Delivery is opened before sampling begins, so the first samples are not held back.
    hw->SetDataDeliverySuspended(false);
    lastHardwareError = hw->StartSampling(false);
    return lastHardwareError;
}
} // namespace ExperimentControls
