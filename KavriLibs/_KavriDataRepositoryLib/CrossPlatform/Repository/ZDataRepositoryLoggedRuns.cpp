/*
 * Starts and stops logged runs, remote runs and the replay of a stored run. A collection start
 * picks a run set ID, enters the collection state, starts the master time columns and then the
 * measurements with their events suspended, and resumes events before it raises
 * DataCollectionStarted. Remote run data also uses a SurrogateTimeSync, which receives the times
 * given to SynchronizeExperimentClockTime. Replay shares mRunSetID and mCollectionKind with
 * collection, but is driven by the time updates of mDataTimer.
 */
#include "IInterface.h"
#include "ISensor.h"
#include "IVorlan.h"
#include "ZDataMeasurement.h"
#include "ZDataParameterManager.h"
#include "ZDataRepository.h"
#include "ZDataTimer.h"
#include "ZExperimentUIDManager.h"
#include "ZSensorMeasurement.h"
#include "ZVideoDataSource.h"
#include <QDateTime>
#include <QVariant>

// A run that already has a parameter set keeps its group ID, so new data joins that run.
// Otherwise, or when there is no parameter manager, a new unique ID is drawn.
ExperimentUID ZDataRepository::ChooseRunSetID(unsigned int run) const
{
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    if (parameters != nullptr && parameters->RunParameterSetExists(run))
        return parameters->GetUniqueRunGroupID(run);
    return ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
}

void ZDataRepository::StartCollectingLoggedData(Vorlan::SensorCollection& sensors, unsigned int run,
                                                QString name)
{
    _StartCollectingLoggedData(sensors, run, name, false);
}

void ZDataRepository::StartCollectingRemoteLoggedData(Vorlan::SensorCollection& sensors, unsigned int run,
                                                      QString name)
{
    _StartCollectingLoggedData(sensors, run, name, true);
}

// Logged runs, local and remote alike, end through the ordinary stop of run data; only
// StartCollectingRemoteRunData has a stop of its own.
void ZDataRepository::StopCollectingLoggedData()
{
    StopCollectingRunData();
}

void ZDataRepository::StopCollectingRemoteLoggedData()
{
    StopCollectingRunData();
}

// Common path of the local and remote logged starts; the remote flag only decides which start call
// the measurements get. A collection in progress is left alone, since going on would overwrite its
// run set ID.
void ZDataRepository::_StartCollectingLoggedData(Vorlan::SensorCollection& sensors, unsigned int run,
                                                 QString name, bool remote)
{
    if (IsCollectingData())
        return;
    const auto runGroup = ZData::DataParameter::DataGroup::Run;
    const auto continuous = ZData::RecordingMode::Continuous;
    mOverflowReported = false;
    mRunSetID = ChooseRunSetID(run);
    const ExperimentUID id = mRunSetID;
    // Has to come before the start times are written further down, as those go to the parameters
    // of this run ID.
    AddNewRunParameters(sensors, id, run, name, continuous);

    EnterCollectionState(continuous, runGroup, 0.0, false, ZData::MaxTimeValue);
    mCollectionKind = LoggedData;

    StartMasterTimeMeasurements(id, runGroup, run, continuous, 0.0, false, 0.0, false);
    for (Vorlan::ISensor* sensor : sensors)
    {
        if (sensor == nullptr)
            continue;
        // Sensors are matched by ID and not by pointer, so a measurement bound to a different
        // object for the same sensor is still found.
        const ExperimentUID sensorID = sensor->GetEUID();
        for (ZDataSource* source : mDataSources)
        {
            if (source->IsDeleted() ||
                source->GetDataSourceType() != ZData::DataSourceType::SensorMeasurement)
                continue;
            auto* measurement = dynamic_cast<ZSensorMeasurement*>(source);
            Vorlan::ISensor* own = measurement != nullptr ? measurement->GetVorlanSensor() : nullptr;
            if (own == nullptr || own->GetEUID() != sensorID)
                continue;
            // Events stay held back until ResumeAllMeasurementEventFiring, so listeners do not see
            // a run in which only some columns have started.
            measurement->SuspendEventFiring();
            if (remote)
                measurement->StartCollectingRemoteData(id, runGroup, run, continuous);
            else
                measurement->StartCollectingData(id, runGroup, run, continuous, 0.0, false, 0.0, false);
        }
    }

    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    // The first sensor's interface supplies the start time for the whole run. With an empty
    // collection or a null first entry, the start times are not written here.
    Vorlan::IInterface* iface =
        !sensors.isEmpty() && sensors.first() != nullptr ? sensors.first()->GetInterface() : nullptr;
    if (id != ZData::NullUniqueGroupID && iface != nullptr && parameters != nullptr)
    {
        // The time stamp is read as milliseconds since the epoch, so 1000 means one second after
        // the start of 1970 in UTC. Both parameters get this logged time and not the moment at
        // which the data is fetched.
        const QVariant start(QDateTime::fromMSecsSinceEpoch(iface->GetLoggingTimeStamp()));
        parameters->_SetRunParameterValue(id, ZData::DataParameter::RecordingStartTime, start, true);
        parameters->_SetRunParameterValue(id, ZData::DataParameter::RunStartTime, start, true);
    }

    ResumeAllMeasurementEventFiring();
    ZData::DataCollectionEventArgs args(continuous, mPreviousRecordingMode, 0.0, false, id, false);
    DataCollectionStarted.Raise(*this, args);
}

// Unlike a logged start, this takes in all run participants instead of a given list of sensors,
// and it accepts other data groups. Only the Run group can reuse an existing ID and gets run
// parameters and start times; other groups draw a new ID each time.
void ZDataRepository::StartCollectingRemoteRunData(ZData::DataParameter::DataGroup::Enum group,
                                                   unsigned int run, QString name,
                                                   ZData::RecordingMode::Enum mode)
{
    if (IsCollectingData())
        return;
    const bool runGroup = group == ZData::DataParameter::DataGroup::Run;
    mOverflowReported = false;
    mRunSetID =
        runGroup ? ChooseRunSetID(run) : ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    const ExperimentUID id = mRunSetID;
    if (runGroup)
    {
        Vorlan::IVorlan* hardware = Vorlan::Hardware();
        // Without hardware an empty collection is passed, so the run still gets its parameters.
        AddNewRunParameters(hardware != nullptr ? hardware->GetSensors() : Vorlan::SensorCollection(), id,
                            run, name, mode);
    }

    EnterCollectionState(mode, group, 0.0, false, ZData::MaxTimeValue);
    mCollectionKind = RemoteRunData;

    // The old object is destroyed before the new one is built. Assignment alone would construct
    // the new one while the old one still existed, and both refer to this repository.
    mSurrogateTimeSync.reset();
    mSurrogateTimeSync = std::make_unique<SurrogateTimeSync>(*this);

    StartMasterTimeMeasurements(id, group, run, mode, 0.0, false, ZData::MaxTimeValue, true);
    for (ZDataMeasurement* measurement : RunParticipants())
    {
        measurement->SuspendEventFiring();
        measurement->StartCollectingRemoteData(id, group, run, mode);
    }

    if (runGroup && id != ZData::NullUniqueGroupID)
    {
        SetRunTimeParameter(ZData::DataParameter::RecordingStartTime);
        SetRunTimeParameter(ZData::DataParameter::RunStartTime);
    }

    if (mDataTimer != nullptr)
    {
        // A countdown left in the timer is cleared first, because a remote run starts without one.
        mDataTimer->SuspendEventFiring();
        mDataTimer->ClearCountdownTime();
        mDataTimer->StartCollectingRemoteData(id, group, run, mode);
    }

    ResumeAllMeasurementEventFiring();
    ZData::DataCollectionEventArgs args(mode, mPreviousRecordingMode, 0.0, false, id, false);
    DataCollectionStarted.Raise(*this, args);
}

// The stop event is raised while mRunSetID still names the run, so CloseRunSet must come last. It
// also runs when nothing was being collected, so a leftover run set ID is cleared in that case
// too.
void ZDataRepository::StopCollectingRemoteRunData()
{
    if (IsCollectingData())
    {
        // Saves the current mode as the previous one, which the stop event below reports.
        EnterIdleState();
        mStopTime = ZData::MaxTimeValue;
        mSurrogateTimeSync.reset();
        for (ZDataSource* source : mDataSources)
        {
            if (source->IsDeleted() ||
                source->GetDataSourceType() != ZData::DataSourceType::SensorMeasurement)
                continue;
            if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
            {
                measurement->SuspendEventFiring();
                measurement->StopCollectinRemoteData();
            }
        }
        ResumeAllMeasurementEventFiring();
        ZData::DataCollectionEventArgs args(ZData::RecordingMode::None, mPreviousRecordingMode, 0.0, false,
                                            mRunSetID, false);
        DataCollectionStopped.Raise(*this, args);
    }
    CloseRunSet();
}

// Suspends the events of the master columns and leaves them suspended, so the caller has to resume
// them once its own measurements have started. A master that takes no part comes back as null and
// is skipped.
void ZDataRepository::StartMasterTimeMeasurements(const ExperimentUID& id,
                                                  ZData::DataParameter::DataGroup::Enum group,
                                                  unsigned int run, ZData::RecordingMode::Enum mode,
                                                  double countdownTime, bool useCountdown, double stopTime,
                                                  bool live)
{
    for (ZDataMeasurement* master : {MasterTimeParticipant(), MasterDateTimeParticipant()})
    {
        if (master == nullptr)
            continue;
        master->SuspendEventFiring();
        master->StartCollectingData(id, group, run, mode, countdownTime, useCountdown, stopTime, live);
    }
}

void ZDataRepository::EnterIdleState()
{
    // The mode must be saved before it is set to None. A second call in a row would store None as
    // the previous mode, so the caller first checks that a collection is running.
    mPreviousRecordingMode = mRecordingMode;
    mRecordingMode = ZData::RecordingMode::None;
    mCountdownTime = 0.0;
    mUseCountdown = false;
    mManualSamplingTargets.clear();
}

// Writes the stop time only for the Run group and only while an ID is set. Clearing the ID
// afterwards means that a second call writes no further stop time.
void ZDataRepository::CloseRunSet()
{
    if (mRunSetID != ZData::NullUniqueGroupID && mDataGroup == ZData::DataParameter::DataGroup::Run)
        SetRunTimeParameter(ZData::DataParameter::RunStopTime);
    mRunSetID = ZData::NullUniqueGroupID;
}

// Times that arrive while no remote run is open are dropped, because the sync object does not
// exist then.
void ZDataRepository::SynchronizeExperimentClockTime(ZDataValue time)
{
    if (mSurrogateTimeSync)
        mSurrogateTimeSync->SetTimeSync(time);
}

// Without a timer the registration is dropped and not kept for a timer that might be created
// later.
void ZDataRepository::RegisterDataReplayTimeSync(ZData::IDataTimeSyncAndControl* sync)
{
    if (sync != nullptr && mDataTimer != nullptr)
        mDataTimer->AddDataReplayTimeSyncAndControl(sync);
}

void ZDataRepository::UnregisterDataReplayTimeSync(ZData::IDataTimeSyncAndControl* sync)
{
    if (sync != nullptr && mDataTimer != nullptr)
        mDataTimer->RemoveDataReplayTimeSyncAndControl(sync);
}

// The data group is ignored and the run is found by its number. Returning early during a replay
// also keeps the timer delegate from being added twice. With a null run set ID the replay state is
// still entered, but no column starts. mSwitchingReplayMode stays true while the columns change
// over.
void ZDataRepository::StartDataReplay(ZData::DataParameter::DataGroup::Enum, unsigned int run)
{
    if (mCollectionKind == Replay)
        return;
    mSwitchingReplayMode = true;
    mCollectionKind = Replay;
    if (mDataTimer != nullptr)
        mDataTimer->ReplayTimeUpdated.AddDelegate(MakeDelegate(this, &ZDataRepository::OnReplayTimeUpdated));
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    mRunSetID = parameters != nullptr ? parameters->GetUniqueRunGroupID(run) : ZData::NullUniqueGroupID;
    if (mRunSetID != ZData::NullUniqueGroupID)
    {
        for (ZDataMeasurement* measurement : LiveDataMeasurements())
            measurement->StartDataReplay(mRunSetID, mDataTimer);
        for (ZVideoDataSource* video : LiveVideoSources())
            video->StartDataReplay(mRunSetID);
    }
    mSwitchingReplayMode = false;
}

// Sends one time to the live data measurements; video sources get no position from here.
void ZDataRepository::OnReplayTimeUpdated(ZData::IDataReplayControl&,
                                          ZData::ZDataReplayTimeUpdatedEventArgs& args)
{
    const double time = args.GetTime().GetValue();
    for (ZDataMeasurement* measurement : LiveDataMeasurements())
        measurement->GotoReplayTime(time);
}

// Pauses the timer and removes the delegate first, so no replay time reaches a column while it is
// being stopped. It expects a replay to be running, since it resets the collection kind and run
// set ID without a test.
void ZDataRepository::StopDataReplay()
{
    mSwitchingReplayMode = true;
    if (mDataTimer != nullptr)
    {
        mDataTimer->Pause();
        mDataTimer->ReplayTimeUpdated.RemoveDelegate(
            MakeDelegate(this, &ZDataRepository::OnReplayTimeUpdated));
    }
    mCollectionKind = NoCollection;
    for (ZDataMeasurement* measurement : LiveDataMeasurements())
        measurement->StopDataReplay();
    for (ZVideoDataSource* video : LiveVideoSources())
        video->StopDataReplay();
    mRunSetID = ZData::NullUniqueGroupID;
    mSwitchingReplayMode = false;
}
