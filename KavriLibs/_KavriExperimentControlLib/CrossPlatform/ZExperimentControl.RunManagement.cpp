/*
 * Creates, names, deletes and restores runs while keeping run numbers, repository data and the
 * settings' choice of playback run in step. The live and recycled numbers come from
 * ZNumberedObjectID and are asked for again whenever they may have changed. The other ways of
 * deleting all end in the DeleteRun that takes a run ID, which stops a replay, removes data and
 * ID, chooses replacements and only then raises its event. RestoreRun undoes a recycling, and
 * UpdateRunList uses both to match the runs to the data sets the repository really has.
 */
#include "IDataParameterControl.h"
#include "IDataReplayControl.h"
#include "IExperimentSettings.h"
#include "IRepository.h"
#include "IRepositoryRunControl.h"
#include "Namespace.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterValueChangedEventArgs.h"
#include "ZExperimentControl.h"
#include "ZNamespaceFactory.h"
#include "ZRunEventArgs.h"

namespace ExperimentControls
{
namespace
{
Namespaces::ZNumberedObjectID RunID(unsigned int number)
{
    return Namespaces::ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, number);
}
} // namespace

QList<unsigned int> ZExperimentControl::GetRunIDs() const
{
    return Namespaces::ZNumberedObjectID::createdIDs(Namespaces::Namespace::Run);
}

QMap<unsigned int, Namespaces::ZNumberedObjectID> ZExperimentControl::GetRuns() const
{
    QMap<unsigned int, Namespaces::ZNumberedObjectID> runs;
    for (unsigned int number : GetRunIDs())
        runs.insert(number, RunID(number));
    return runs;
}

Namespaces::ZNumberedObjectID ZExperimentControl::GetCurrentRunID() const
{
    // During calibration a separate run counts as current, and currentRun keeps its value for
    // afterwards.
    return GetPerformingCalibrationRuns() ? currentCalibrationRun : currentRun;
}

Error::Enum ZExperimentControl::SetCurrentRun(Namespaces::ZNumberedObjectID run)
{
    if (state != State::Idle && state != State::Playback)
        FireErrorEvent(Error::CanChangeModeWhenIdleOnly, __FILE__, __LINE__);
    // A reference, so that the comparison and the assignment below both act on whichever run is
    // current in this mode.
    Namespaces::ZNumberedObjectID& current =
        GetPerformingCalibrationRuns() ? currentCalibrationRun : currentRun;
    // The namespace is compared as well, so that run 3 and calibration run 3 are not taken for the
    // same run. Setting the same run again raises no event.
    if (run == current && run.GetNamespace() == current.GetNamespace())
        return Error::Ok;
    current = run;
    CurrentRunChanged.Raise(*this, ZRunEventArgs(run.GetValue()));
    return Error::Ok;
}

// Unlike CreateRun, this also has the repository create the run, makes it current and announces
// it, so no recording has to follow.
unsigned int ZExperimentControl::CreateEmptyRun()
{
    const Namespaces::ZNumberedObjectID run =
        Namespaces::ZNumberedObjectID::Create(Namespaces::Namespace::Run);
    const QString name = Namespaces::ZNamespaceFactory::Instance()->GetDefaultName(run);
    if (ZData::IRepositoryRunControl* runControl = RunControl())
        runControl->CreateRun(dataGroup, run.GetValue(), name);
    SetCurrentRun(run);
    RunCreated.Raise(*this, ZRunEventArgs(run.GetValue()));
    return run.GetValue();
}

// Only the ID is made here. The caller opens collection in the repository and raises RunCreated,
// which lets a failed start drop the run before it is announced.
Namespaces::ZNumberedObjectID ZExperimentControl::CreateRun()
{
    const QString& ns =
        GetPerformingCalibrationRuns() ? Namespaces::Namespace::CalibrationRun : Namespaces::Namespace::Run;
    const Namespaces::ZNumberedObjectID run = Namespaces::ZNumberedObjectID::Create(ns);
    const IExperimentSettings* current = GetCurrentSettings();
    ZData::IRepository* repository = ZData::Repository();
    // A manual run begins with a single wildcard target in row 0. KeepSample moves it to row 1
    // after the first kept sample.
    if (current != nullptr && repository != nullptr &&
        current->GetRecordingMode() == ZData::RecordingMode::Manual)
        SetManualSamplingTargets({ZData::ZDataAddress(repository->GetWildCardDataToken(), 0)});
    return run;
}

QString ZExperimentControl::GetRunName(const Namespaces::ZNumberedObjectID& run) const
{
    Namespaces::ZNamespaceFactory* factory = Namespaces::ZNamespaceFactory::Instance();
    // Number 0 stands for no particular run, so it gets the default name of the namespace without
    // a lookup.
    if (run.GetValue() == 0)
        return factory->GetDefaultName(Namespaces::Namespace::Run);
    QVariant value;
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    // A result of 0 means that the value was read. If that fails, or there is no parameter
    // control, the factory's name for a null object is used.
    if (parameters != nullptr &&
        parameters->GetRunParameterValue(value, run.GetValue(), ZData::DataParameter::RunName) == 0)
        return value.toString();
    return factory->GetNullObjectName(Namespaces::Namespace::Run);
}

QString ZExperimentControl::GetRunName(unsigned int run) const
{
    return GetRunName(RunID(run));
}

ExperimentUID ZExperimentControl::GetUniqueRunGroupID(const Namespaces::ZNumberedObjectID& run)
{
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    return parameters != nullptr ? parameters->GetUniqueRunGroupID(run.GetValue()) : ExperimentUID();
}

Error::Enum ZExperimentControl::DeleteRun(Namespaces::ZNumberedObjectID run, bool recycle,
                                          ZData::DeleteRunReason::Enum reason)
{
    if (GetRunIDs().isEmpty())
    {
        FireErrorEvent(Error::NoRunsExits, __FILE__, __LINE__);
        return Error::NoRunsExits;
    }
    ZData::IRepositoryRunControl* repository = RunControl();
    IExperimentSettings* current = GetCurrentSettings();
    // Remembered now, because the state may have changed by the time the replay is to be started
    // again.
    const bool inPlayback = state == State::Playback;
    bool wasPlaybackRun = false;
    if (inPlayback)
    {
        // Asked before the settings are pointed at another run further down; after that the answer
        // would be lost.
        wasPlaybackRun = current != nullptr && current->GetPlaybackRun() == run;
        // The replay is stopped whichever run is deleted, and before the data goes, so it does not
        // read from a data set that is being removed.
        if (repository != nullptr)
            repository->StopDataReplay();
    }
    if (repository != nullptr)
        repository->DeleteDataRun(dataGroup, run.GetValue(), recycle, reason);
    // Compared before Delete acts on this ID.
    const bool wasCurrent = run == currentRun;
    run.Delete(recycle);

    // Read after the deletion, so the deleted run cannot be chosen as its own replacement.
    const QList<unsigned int> live = GetRunIDs();
    Namespaces::ZNumberedObjectID newPlaybackRun;
    if (inPlayback)
    {
        // If the run being played was deleted, the last live one takes over: with 1, 2 and 4 left
        // in that order, playback moves to 4. If another run was deleted, the present playback run
        // is kept. With none left the ID stays at its default.
        if (!live.isEmpty())
            newPlaybackRun =
                wasPlaybackRun || current == nullptr ? RunID(live.last()) : current->GetPlaybackRun();
        // All sets are checked, not just the current one, so that switching to another set later
        // does not lead to the deleted run.
        for (const auto& entry : settings)
        {
            if (entry.second->GetPlaybackRun() == run)
                entry.second->SetPlaybackRun(newPlaybackRun);
        }
    }
    if (wasCurrent)
        currentRun = live.isEmpty() ? Namespaces::ZNumberedObjectID() : RunID(live.last());
    // Playback and recording make no sense without a run, so the last deletion leads back to idle
    // and to the record tool. The settings are asked for again after the state change instead of
    // relying on the earlier pointer.
    if (live.isEmpty() && state != State::Idle)
    {
        SetState(State::Idle);
        if (IExperimentSettings* settingsNow = GetCurrentSettings())
            settingsNow->SetToolMode(ToolMode::Record);
    }
    // Needed even when a different run was deleted: deleting run 5 while run 2 plays has stopped
    // the replay above, and run 2 must be set up again at its stored position. Number 0 means that
    // nothing is left to play.
    if (inPlayback && newPlaybackRun.GetValue() != 0 && repository != nullptr)
    {
        repository->StartDataReplay(dataGroup, newPlaybackRun.GetValue());
        if (ZData::IDataReplayControl* replay = repository->GetDataReplayControl())
        {
            if (current != nullptr)
                replay->GotoTime(current->GetPlaybackPosition(newPlaybackRun.GetValue()));
        }
    }
    // Raised last, when the current run, the playback runs and the state have settled, so handlers
    // see the final result.
    if (recycle)
        RunRecycled.Raise(*this, ZRunEventArgs(run.GetValue()));
    else
        RunDeleted.Raise(*this, ZRunEventArgs(run.GetValue()));
    return Error::Ok;
}

Error::Enum ZExperimentControl::DeleteRun(ExperimentUID runGroupID, bool recycle,
                                          ZData::DeleteRunReason::Enum reason)
{
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (parameters == nullptr)
        return Error::Ok;
    // Live runs are searched before recycled ones, and the first match ends the search, so the
    // lists are not used after a deletion. Finding no match is not an error.
    for (const QList<unsigned int>& numbers :
         {GetRunIDs(), Namespaces::ZNumberedObjectID::recycledIDs(Namespaces::Namespace::Run)})
    {
        for (unsigned int number : numbers)
        {
            if (parameters->GetUniqueRunGroupID(number) == runGroupID)
                return DeleteRun(RunID(number), recycle, reason);
        }
    }
    return Error::Ok;
}

Error::Enum ZExperimentControl::DeleteAllRuns(bool recycle, ZData::DeleteRunReason::Enum reason)
{
    // The list is fetched again after each deletion, and the loop ends when it is empty. It
    // therefore depends on DeleteRun taking the number out of the live ones each time.
    for (QList<unsigned int> live = GetRunIDs(); !live.isEmpty(); live = GetRunIDs())
        DeleteRun(RunID(live.last()), recycle, reason);
    return Error::Ok;
}

Error::Enum ZExperimentControl::DeleteLastRun(bool recycle, ZData::DeleteRunReason::Enum reason)
{
    const QList<unsigned int> live = GetRunIDs();
    if (live.isEmpty())
    {
        FireErrorEvent(Error::NoRunsExits, __FILE__, __LINE__);
        return Error::NoRunsExits;
    }
    return DeleteRun(RunID(live.last()), recycle, reason);
}

Error::Enum ZExperimentControl::RestoreRun(unsigned int run, ExperimentUID runGroupID)
{
    // A number that is not in the recycled state is left alone, with Ok and without an event, so a
    // repeated restore does nothing.
    if (!Namespaces::ZNumberedObjectID::IsRecycled(Namespaces::Namespace::Run, run))
        return Error::Ok;
    RunID(run).Restore();
    // The data is found by its group ID, not by its run number, so the caller must supply the ID
    // that belongs to this run.
    if (ZData::IRepositoryRunControl* runControl = RunControl())
        runControl->RecoverDataRun(runGroupID);
    RunRestored.Raise(*this, ZRunEventArgs(run));
    return Error::Ok;
}

void ZExperimentControl::UpdateRunList(bool restore, QMap<unsigned int, ExperimentUID>* runGroups)
{
    ZData::IRepositoryRunControl* repository = RunControl();
    if (repository == nullptr)
        return;
    if (!restore)
    {
        // GetRunIDs returns its list by value, so deleting inside the loop does not disturb the
        // walk over it.
        for (unsigned int number : GetRunIDs())
        {
            if (repository->DoesRunDataSetExist(dataGroup, number))
                continue;
            // The group ID is noted before the run is recycled, so that a later restoring call
            // with the same map can find the data. An entry already present is kept.
            if (runGroups != nullptr && !runGroups->contains(number))
                runGroups->insert(number, GetUniqueRunGroupID(RunID(number)));
            DeleteRun(RunID(number), true, ZData::DeleteRunReason::RunListUpdate);
        }
        return;
    }
    for (unsigned int number : Namespaces::ZNumberedObjectID::recycledIDs(Namespaces::Namespace::Run))
    {
        // Only runs whose data is there again are brought back; the others stay recycled.
        if (!repository->DoesRunDataSetExist(dataGroup, number))
            continue;
        // The ID noted when the run was recycled comes first, and the lookup serves runs that are
        // not in the map. If run 4 was noted with its group, that group is what RestoreRun
        // receives for 4.
        const ExperimentUID group = runGroups != nullptr && runGroups->contains(number)
                                        ? runGroups->value(number)
                                        : GetUniqueRunGroupID(RunID(number));
        RestoreRun(number, group);
    }
}

void ZExperimentControl::OnRunParameterChanged(ZData::IDataParameterControl& control,
                                               ZData::ZDataParameterValueChangedEventArgs& args)
{
    if (args.GetParameterID() != ZData::DataParameter::RunName)
        return;
    // The monitor run's name is also held in monitorRunName, which Save writes to the document, so
    // a rename has to be copied there. If the value cannot be read, the old name stays.
    if (args.GetRunNumber() == MonitorRunNumber)
    {
        QVariant value;
        if (control.GetRunParameterValue(value, MonitorRunNumber, ZData::DataParameter::RunName) == 0)
            monitorRunName = value.toString();
    }
    RunNameChanged.Raise(*this, ZRunEventArgs(GetCurrentRunID().GetValue()));
}
} // namespace ExperimentControls
