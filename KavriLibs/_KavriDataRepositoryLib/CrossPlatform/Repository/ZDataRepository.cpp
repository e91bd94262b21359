/*
 * Owns the data sources of a document and drives them through data collection, from process start
 * to teardown. Startup builds the master sources and then listens to the hardware; Reset empties
 * the repository and builds the masters again. A run sets the shared collection state first, then
 * starts the master times, the measurements, the video sources and the data timer with their
 * events held back, and only then announces itself. Released bundles are parked and deleted later
 * by a timer. The master pointers are plain aliases into the source list, so they must be nulled
 * when their sources go.
 */
#include "ZDataRepository.h"
#include "IDataStore.h"
#include "IIndependentMeasurement.h"
#include "ISensor.h"
#include "IVorlan.h"
#include "ZCalculationMeasurement.h"
#include "ZDataBundle.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataMeasurement.h"
#include "ZDataParameterManager.h"
#include "ZDataSymbol.h"
#include "ZDataTimer.h"
#include "ZDataValue.h"
#include "ZExperimentUIDManager.h"
#include "ZFrequencyMeasurement.h"
#include "ZIndexMeasurement.h"
#include "ZModelRangeMeasurement.h"
#include "ZModuleInstance.h"
#include "ZSelectionManager.h"
#include "ZStorageCacheBase.h"
#include "ZTimeMeasurement.h"
#include "ZUnitManager.h"
#include "ZUserEnteredDataMeasurement.h"
#include "ZVideoDataSource.h"
#include "ZWavelengthMeasurement.h"
#include <QDateTime>
#include <QMetaObject>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace
{
// What ZData::Repository() answers: the started repository or a test's stand-in.
ZData::IRepository* sRegistered = nullptr;
// Owned: the repository StartRepository made, until StopRepository deletes it.
ZDataRepository* sStarted = nullptr;
} // namespace

// --- The one process-wide entry ---

ZData::IRepository* ZData::Repository()
{
    // Null until StartRepository or SetRepository has run, and again after StopRepository has
    // deleted the registered repository.
    return sRegistered;
}

void ZData::SetRepository(IRepository* repository)
{
    // Takes no ownership and deletes nothing: a repository replaced here still belongs to whoever
    // made it.
    sRegistered = repository;
}

void ZData::StartRepository()
{
    // A second call does nothing, so the helpers below are not initialized twice.
    if (sStarted != nullptr)
        return;
    sStarted = new ZDataRepository();
    ZStorageCacheBase::InitTempFiles(ZModuleInstance::GetModuleName());
    ZTimeMeasurement::InitializeTimeEnvironment();
    ZUnitManager::Initialize();
    ZDataParameterManager::Start();
    ZSelectionManager::Initialize(sStarted);
    // Registered before Startup, so that code run while the master sources are built can already
    // reach the repository through Repository().
    SetRepository(sStarted);
    sStarted->Startup();
}

void ZData::StopRepository()
{
    if (ZDataRepository* started = sStarted)
    {
        // Unregistered only once deleted: what its teardown notifies still finds it registered.
        delete started;
        sStarted = nullptr;
        // A different repository set in the meantime through SetRepository stays registered; only
        // the pointer to the deleted one is cleared.
        if (Repository() == started)
            SetRepository(nullptr);
    }
    // Comes after the deletion, so the parameter manager is still there while the repository tears
    // down. It also runs when no repository was started.
    ZDataParameterManager::Stop();
}

ZDataRepository::ZDataRepository() = default;

ZDataRepository::~ZDataRepository()
{
    // Returns at once if Shutdown has already run or Startup never did, so the steps below must
    // not rely on it having removed anything.
    Shutdown();
    DoGarbageCollection();
    // Released one by one as the owners' releases would be: a bundle that owns another lets it go then,
    // so no bundle is deleted while another still reaches it or walks the live list.
    while (!mLiveBundles.isEmpty())
        ReleaseBundle(mLiveBundles.first());
    // The loop above only moved the bundles to the released list and started the timer; this
    // deletes them now, because no timer event will come once the object is gone.
    DoGarbageCollection();
    DisconnectAllEvents();
    // Shutdown removed the sources; any left go while the repository is still whole.
    mDataSources.clear();
}

// --- Lifecycle ---

void ZDataRepository::Startup()
{
    // Guards against adding the timer and hardware delegates twice, which would run each handler
    // twice per event.
    if (mStarted)
        return;
    mGarbageCollectionTimer.Elapsed.AddDelegate(
        MakeDelegate(this, &ZDataRepository::OnGarbageCollectionTimerElapsed));
    mGarbageCollectionTimer.Stop();
    mRepositoryTaskTimer.Stop();
    mGarbageCollectionTimer.SetInterval(1);
    mRepositoryTaskTimer.SetInterval(1);
    mRepositoryTaskTimer.Elapsed.AddDelegate(
        MakeDelegate(this, &ZDataRepository::OnRepositoryTaskTimerElapsed));
    // The master sources must exist before the hardware is subscribed, since its events may arrive
    // as soon as the handlers are attached.
    CommonInit();
    SubscribeToHardware();
    mStarted = true;
}

void ZDataRepository::CommonInit()
{
    // Shared by Startup and Reset, so it must leave the same fresh state in both cases. It expects
    // the previous master sources to be gone, because it overwrites the pointers without releasing
    // anything.
    ZDataValue::InitializeEnvironment();

    mMasterWavelength =
        new ZWavelengthMeasurement(this, ZData::MasterWavelengthMeasurementID, nullptr, nullptr);
    // Each master gets one reference here that stands for the repository itself, so it does not
    // depend on some other user holding it.
    mMasterWavelength->AddMeasurementReference();
    mMasterWavelength->SetInformationOnly(true);
    // The qualified call runs the base class version even if the measurement class overrides
    // SetInternal.
    mMasterWavelength->ZDataSource::SetInternal(true);
    mMasterWavelength->SetSavedInThisPass(false);
    // The list takes ownership; mMasterWavelength stays a plain alias that RemoveAllDataSources
    // clears. The same holds for the other masters below.
    mDataSources.append(std::unique_ptr<ZDataSource>(mMasterWavelength));

    // Like the wavelength, the index has a fixed ID, whereas the time sources and the timer draw a
    // new unique ID on each call.
    mMasterIndex = new ZIndexMeasurement(this, ZData::MasterIndexSourceID);
    mMasterIndex->AddMeasurementReference();
    mMasterIndex->SetMaster(true);
    mDataSources.append(std::unique_ptr<ZDataSource>(mMasterIndex));

    mMasterTime =
        new ZTimeMeasurement(this, ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID(), false);
    mMasterTime->AddMeasurementReference();
    mDataSources.append(std::unique_ptr<ZDataSource>(mMasterTime));

    mMasterDateTime =
        new ZTimeMeasurement(this, ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID(), true);
    mMasterDateTime->AddMeasurementReference();
    mDataSources.append(std::unique_ptr<ZDataSource>(mMasterDateTime));

    // Built last because it is given the master time; RemoveAllDataSources takes the two down in
    // the opposite order.
    mDataTimer =
        new ZDataTimer(this, ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID(), mMasterTime);
    mDataTimer->AddMeasurementReference();
    mDataSources.append(std::unique_ptr<ZDataSource>(mDataTimer));

    mRecordingMode = ZData::RecordingMode::None;
    mPreviousRecordingMode = ZData::RecordingMode::None;
    mRunSetID = ZData::NullUniqueGroupID;
    mDataGroup = ZData::DataParameter::DataGroup::Undefined;
    mCountdownTime = 0.0;
    mUseCountdown = false;
    mManualSamplingTargets.clear();
    mStopTime = 0.0;
    mCollectionKind = NoCollection;
}

void ZDataRepository::Reset()
{
    mUnitFormat = ZData::UnitFormat::NotSet;
    // Stays set until the new masters are in place, so that code asking for the busy state can
    // tell a reset from normal editing.
    mBusy = true;
    // Collection has to end while the measurements still exist, because stopping calls into them.
    if (IsCollectingData())
        StopDataCollection();
    DoGarbageCollection();
    if (ZSelectionManager::Instance() != nullptr)
        ZSelectionManager::Instance()->Reset();
    RemoveAllDataSources();
    if (ZDataParameterManager::Instance() != nullptr)
        ZDataParameterManager::Instance()->Reset();

    // Cleared only after the sources have gone, so listeners stay attached during the removal.
    // Whoever listens to these five events must subscribe again after a reset; the hardware
    // subscription is not touched.
    DataSourceAdded.RemoveAllDelegates();
    DataSourceDeleted.RemoveAllDelegates();
    DataSourceUndeleted.RemoveAllDelegates();
    DataCollectionStarted.RemoveAllDelegates();
    DataCollectionStopped.RemoveAllDelegates();

    // Replaces the master sources just removed; the system constants are added afterwards, to a
    // repository that is whole again.
    CommonInit();
    AddRegisteredSystemConstants();
    ZDataSymbol::Reset();
    mBusy = false;
}

void ZDataRepository::Shutdown()
{
    if (!mStarted)
        return;
    // Cleared first, so that a nested or later call, such as the one from the destructor, returns
    // at once.
    mStarted = false;
    mBusy = true;
    mRepositoryTaskTimer.Stop();
    mRepositoryTaskTimer.Elapsed.RemoveDelegate(
        MakeDelegate(this, &ZDataRepository::OnRepositoryTaskTimerElapsed));
    // Done before the hardware is let go, so the sources stop in the same surroundings in which
    // they collected.
    if (IsCollectingData())
        StopDataCollection();
    UnsubscribeFromHardware();
    mGarbageCollectionTimer.Stop();
    mGarbageCollectionTimer.Elapsed.RemoveDelegate(
        MakeDelegate(this, &ZDataRepository::OnGarbageCollectionTimerElapsed));
    // Deletes bundles already released, so that they do not outlive the sources removed next. The
    // timer that would have done it has just been stopped.
    DoGarbageCollection();
    RemoveAllDataSources();
    ZSelectionManager::Shutdown();
    mBusy = false;
}

void ZDataRepository::StopDataCollection()
{
    // mCollectionKind picks the stop method that matches the way collection began: a run started
    // by StartCollectingRunData is marked RunData and ends in StopCollectingRunData. With
    // NoCollection nothing is done.
    switch (mCollectionKind)
    {
    case RunData:
        StopCollectingRunData();
        break;
    case RemoteRunData:
        StopCollectingRemoteRunData();
        break;
    case LoggedData:
        StopCollectingLoggedData();
        break;
    case Replay:
        StopDataReplay();
        break;
    default:
        break;
    }
}

void ZDataRepository::RemoveAllDataSources()
{
    // Marks the bundles before any source goes, so they know of the teardown by the time their
    // columns disappear.
    for (ZDataBundle* bundle : mLiveBundles)
        bundle->SetTornDown(true);

    // The IDs are gathered first because removal changes mDataSources, which must not happen
    // during the walk. An ID also stays usable when removing one source takes another with it,
    // where a pointer would dangle.
    QList<ExperimentUID> calculations;
    QList<ExperimentUID> proxies;
    QList<ExperimentUID> others;
    for (ZDataSource* source : mDataSources)
    {
        source->SetTearDownBegun();
        const ExperimentUID id = source->GetDataSourceID();
        const ZData::DataSourceType::Enum type = source->GetDataSourceType();
        // The timer and the two time masters are left out of the lists and removed by name further
        // down, as their order matters.
        if (source == mDataTimer || source == mMasterTime || source == mMasterDateTime)
            continue;
        if (type == ZData::DataSourceType::Calculation)
        {
            calculations.append(id);
            continue;
        }
        if (!ZData::DataSourceType::IsIndependentMeasurementType(type))
        {
            others.append(id);
            continue;
        }
        auto* independent = dynamic_cast<ZData::IIndependentMeasurement*>(source->GetDataSourceInterface());
        if (independent == nullptr)
        {
            others.append(id);
            continue;
        }
        independent->BeginBatchAddRemove();
        // An independent measurement that is not a master goes into the proxies, to be removed
        // before the masters. The master index, for example, lands in the last group.
        if (!independent->IsMaster())
            proxies.append(id);
        else if (type != ZData::DataSourceType::TimeMeasurement)
            others.append(id);
    }

    // Calculations go first, while the sources they may be computed from still exist.
    for (const ExperimentUID& id : calculations)
        RemoveDataSourceFromList(id, false);
    DoGarbageCollection();

    // The timer was constructed with the master time, so it must go before it.
    if (mDataTimer != nullptr)
        RemoveDataSourceFromList(mDataTimer->GetDataSourceID(), false);
    // The list owned the object, so the alias is cleared at once; code that checks for null, such
    // as ResumeAllMeasurementEventFiring, then skips it.
    mDataTimer = nullptr;
    if (mMasterTime != nullptr)
        RemoveDataSourceFromList(mMasterTime->GetDataSourceID(), false);
    mMasterTime = nullptr;
    if (mMasterDateTime != nullptr)
        RemoveDataSourceFromList(mMasterDateTime->GetDataSourceID(), false);
    mMasterDateTime = nullptr;

    for (const ExperimentUID& id : proxies)
        RemoveDataSourceFromList(id, false);
    // Proxies that were only parked for deletion are destroyed here, before the masters in the
    // last group are removed.
    DoGarbageCollection();
    for (const ExperimentUID& id : others)
        RemoveDataSourceFromList(id, false);
    DoGarbageCollection();
    mMasterWavelength = nullptr;
    mMasterIndex = nullptr;
}

void ZDataRepository::DoGarbageCollection()
{
    // Stopping the timer makes it act once per batch: it stays idle until ReleaseBundle starts it
    // again. Calling this directly just brings the pending deletion forward.
    mGarbageCollectionTimer.Stop();
    mReleasedBundles.clear();
    mReleasedProxyMeasurements.clear();
}

void ZDataRepository::AddLiveBundle(ZDataBundle* bundle)
{
    if (bundle == nullptr)
        return;
    // If another bundle already holds this ID, its interface entry is dropped, or a lookup by
    // interface would still find it after the ID has passed to the new one. The replaced bundle is
    // not deleted here.
    if (ZDataBundle* replaced = mLiveBundles.value(bundle->GetBundleID()))
        mLiveBundlesByInterface.remove(replaced->GetDataBundle());
    mLiveBundles.insert(bundle->GetBundleID(), bundle);
    // A bundle without an interface can be found by ID only.
    if (ZData::IDataBundle* face = bundle->GetDataBundle())
        mLiveBundlesByInterface.insert(face, bundle);
}

void ZDataRepository::ReleaseBundle(ZDataBundle* bundle)
{
    // Comparing the pointer as well as the ID makes a second release harmless and ignores a bundle
    // whose ID has passed to another one, so nothing is queued twice for deletion.
    if (bundle == nullptr || mLiveBundles.value(bundle->GetBundleID()) != bundle)
        return;
    // Leaves both maps before it is told of its release, so that a lookup made during the
    // notification no longer finds it.
    mLiveBundles.remove(bundle->GetBundleID());
    mLiveBundlesByInterface.remove(bundle->GetDataBundle());
    bundle->BundleHasBeenReleased();
    // Ownership passes to the released list. Deletion waits for the timer, so callers further up
    // the stack can finish with the bundle.
    mReleasedBundles.append(std::unique_ptr<ZDataBundle>(bundle));
    mGarbageCollectionTimer.Start();
}

void ZDataRepository::OnGarbageCollectionTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    DoGarbageCollection();
}

void ZDataRepository::NotifyDataStorageOverflow()
{
    // The flag is set only when the task timer fires, so several failures before that still lead
    // to a single report.
    if (mOverflowReported)
        return;
    // A storage may fail on a worker thread; the timer belongs to the GUI thread.
    if (QThread::currentThread() == mRepositoryTaskTimer.Timer->thread())
        mRepositoryTaskTimer.Start();
    else
        QMetaObject::invokeMethod(mRepositoryTaskTimer.Timer, "start", Qt::QueuedConnection);
}

void ZDataRepository::OnRepositoryTaskTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    // The work is meant to run once per request, so the timer is stopped before anything else.
    mRepositoryTaskTimer.Stop();
    if (mOverflowReported)
        return;
    // Set before the event is raised, so an overflow notified from within a handler does not
    // schedule another report. It is set without listeners too, and StartCollectingRunData clears
    // it for the next run.
    mOverflowReported = true;
    if (RepositoryError.HasDelegates())
    {
        ZData::RepositoryErrorEventArgs args(ZData::RepositoryErrorEventArgs::DataStorageOverflow);
        RepositoryError.Raise(*this, args);
    }
}

template <class Apply> void ZDataRepository::ForEachHardwareSubscription(Vorlan::IVorlan& h, Apply apply)
{
    // One table serves both subscribing and unsubscribing, so a handler added here is also
    // removed. The events differ in argument type, which is why apply must be a generic callable.
    apply(h.MeasurementAdded, &ZDataRepository::OnMeasurementAdded);
    apply(h.MeasurementRemoved, &ZDataRepository::OnMeasurementRemoved);
    apply(h.MeasurementRestored, &ZDataRepository::OnMeasurementRestored);
    apply(h.CanRemoveMeasurement, &ZDataRepository::OnCanRemoveMeasurement);
    apply(h.MeasurementValid, &ZDataRepository::OnMeasurementValid);
    apply(h.MeasurementInvalid, &ZDataRepository::OnMeasurementInvalid);
    apply(h.BeginAddingMeasurements, &ZDataRepository::OnBeginAddingMeasurementsHandler);
    apply(h.EndAddingMeasurements, &ZDataRepository::OnEndAddingMeasurementsHandler);
    apply(h.BeginRemovingMeasurements, &ZDataRepository::OnBeginRemovingMeasurementsHandler);
    apply(h.EndRemovingMeasurements, &ZDataRepository::OnEndRemovingMeasurementsHandler);
    apply(h.SensorAdded, &ZDataRepository::OnSensorAdded);
    apply(h.CanRemoveSensor, &ZDataRepository::OnCanRemoveSensor);
    apply(h.SensorChannelIDNameChanged, &ZDataRepository::OnSensorChannelIDNameChanged);
    apply(h.VideoSensorAdded, &ZDataRepository::OnVideoSensorAdded);
    apply(h.VideoSensorRemoved, &ZDataRepository::OnVideoSensorRemoved);
    apply(h.VideoSensorRestored, &ZDataRepository::OnVideoSensorRestored);
    apply(h.VideoSensorConnected, &ZDataRepository::OnVideoSensorConnected);
    apply(h.VideoSensorDisconnected, &ZDataRepository::OnVideoSensorDisconnected);
    apply(h.VideoMeasurementAdded, &ZDataRepository::OnVideoMeasurementAdded);
    apply(h.VideoMeasurementRemoved, &ZDataRepository::OnVideoMeasurementRemoved);
    apply(h.VideoMeasurementRestored, &ZDataRepository::OnVideoMeasurementRestored);
    apply(h.CanRemoveVideoSensor, &ZDataRepository::OnCanRemoveVideoSensor);
    // Connecting and disconnecting share one handler.
    apply(h.SensorConnected, &ZDataRepository::OnSensorConnectedOrDisconnected);
    apply(h.SensorDisconnected, &ZDataRepository::OnSensorConnectedOrDisconnected);
    apply(h.InterfaceSubtypeChanged, &ZDataRepository::OnInterfaceSubtypeChanged);
}

void ZDataRepository::SubscribeToHardware()
{
    // Remembered so that UnsubscribeFromHardware can tell whether the manager it finds is still
    // the one subscribed to here. Without hardware the repository works on with no subscriptions.
    mHardware = Vorlan::Hardware();
    if (mHardware == nullptr)
        return;
    ForEachHardwareSubscription(*mHardware, [this](auto& event, auto handler)
                                { event.AddDelegate(MakeDelegate(this, handler)); });
}

void ZDataRepository::UnsubscribeFromHardware()
{
    Vorlan::IVorlan* subscribed = mHardware;
    mHardware = nullptr;
    // A manager that has stopped, or been replaced, took its events with it.
    if (subscribed == nullptr || !Vorlan::IsVorlanSubsystemRunning() || Vorlan::Hardware() != subscribed)
        return;
    // MakeDelegate gets the same object and handler as on subscribing, which is what identifies
    // the delegate to remove.
    ForEachHardwareSubscription(*subscribed, [this](auto& event, auto handler)
                                { event.RemoveDelegate(MakeDelegate(this, handler)); });
}

// --- Class-wide names of the source classes ---

void ZDataRepository::SetAutoDataSetName(QString name)
{
    // This setter and those that follow forward to static functions of the measurement classes.
    // The repository keeps no copy, and CommonInit does not set the names again.
    ZTimeMeasurement::SetAutoTimeName(name);
}

void ZDataRepository::SetDefaultRunFormatString(QString format)
{
    ZUserEnteredDataMeasurement::SetDefaultRunFormatString(format);
}

void ZDataRepository::SetTimeDefaultLongName(QString name)
{
    ZTimeMeasurement::SetDefaultLongName(name);
}

void ZDataRepository::SetTimeDefaultShortName(QString name)
{
    ZTimeMeasurement::SetDefaultShortName(name);
}

void ZDataRepository::SetTimeDefaultMeasurementName(QString name)
{
    ZTimeMeasurement::SetDefaultMeasurementName(name);
}

void ZDataRepository::SetTimeDefaultGenericName(QString name)
{
    ZTimeMeasurement::SetDefaultGenericName(name);
}

void ZDataRepository::SetTimeDefaultSymbolName(QString name)
{
    ZTimeMeasurement::SetDefaultSymbolName(name);
}

void ZDataRepository::SetFrequencyDefaultName(QString name)
{
    ZFrequencyMeasurement::SetDefaultName(name);
}

void ZDataRepository::SetCalculationModelDataSetDefaultName(QString name)
{
    ZCalculationMeasurement::SetModelDataSetDefaultName(name);
}

void ZDataRepository::SetCalculationSetDataSetDefaultName(QString name)
{
    ZCalculationMeasurement::SetSetDataSetDefaultName(name);
}

void ZDataRepository::SetCalculationRangeDataSetDefaultName(QString name)
{
    ZModelRangeMeasurement::SetRangeDataSetDefaultName(name);
}

// --- Run control ---

bool ZDataRepository::IsRunDataMeasurementType(ZData::DataSourceType::Enum type)
{
    // Index and frequency sources are left out although they count as data measurements, so the
    // run loops never start, stop or resume them.
    return ZData::DataSourceType::IsDataMeasurement(type) && type != ZData::DataSourceType::Index &&
           type != ZData::DataSourceType::Frequency;
}

ZDataMeasurement* ZDataRepository::MasterTimeParticipant() const
{
    // Returned as the base type so that run control can loop over both time masters alike. Null
    // after RemoveAllDataSources until CommonInit has run, hence the null checks in those loops.
    return mMasterTime;
}

ZDataMeasurement* ZDataRepository::MasterDateTimeParticipant() const
{
    return mMasterDateTime;
}

ZDataMeasurement* ZDataRepository::DataTimerParticipant() const
{
    return mDataTimer;
}

QList<ZDataMeasurement*> ZDataRepository::RunParticipants() const
{
    // Returns a copied list, so starting a measurement may change mDataSources without upsetting
    // the caller's loop. Masters and timer are left out because the callers handle them
    // separately, before and after the rest.
    QList<ZDataMeasurement*> participants;
    for (ZDataSource* source : mDataSources)
    {
        if (source->IsDeleted() || source == mMasterTime || source == mMasterDateTime ||
            source == mDataTimer || !IsRunDataMeasurementType(source->GetDataSourceType()) ||
            !source->DataSetsTrackRuns())
            continue;
        if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
            participants.append(measurement);
    }
    return participants;
}

QList<ZVideoDataSource*> ZDataRepository::RunVideoSources() const
{
    QList<ZVideoDataSource*> sources;
    for (ZDataSource* source : mDataSources)
    {
        // Video sources do not pass as measurements and have their own start and stop calls, so
        // they are gathered separately by type.
        if (source->IsDeleted() || source->GetDataSourceType() != ZData::DataSourceType::VideoDataSource ||
            !source->DataSetsTrackRuns())
            continue;
        if (auto* video = dynamic_cast<ZVideoDataSource*>(source))
            sources.append(video);
    }
    return sources;
}

void ZDataRepository::SetRunTimeParameter(const ExperimentUID& parameter)
{
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    // Stamps the current date and time on the run set in mRunSetID, so that member must be set
    // before this is called.
    if (parameters != nullptr)
        parameters->_SetRunParameterValue(mRunSetID, parameter, QVariant(QDateTime::currentDateTime()), true);
}

void ZDataRepository::AddNewRunParameters(const Vorlan::SensorCollection& sensors, ExperimentUID id,
                                          unsigned int run, QString name, ZData::RecordingMode::Enum mode)
{
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    if (parameters == nullptr)
        return;
    // Three cases: if run 3 is stored under this same ID, its number and name stay and only mode
    // and rates are written; if it is stored under another ID, that set is deleted and a new one
    // made; if there is no run 3, a new set is made.
    bool create = true;
    if (parameters->RunParameterSetExists(run))
    {
        const ExperimentUID existing = parameters->GetUniqueRunGroupID(run);
        if (existing == id)
            create = false;
        else
            parameters->DeleteRunParameterSet(existing, false);
    }
    if (create)
    {
        parameters->CreateRunParameterSet(id);
        parameters->_SetRunParameterValue(id, ZData::DataParameter::RunNumber, QVariant(run), true);
        parameters->_SetRunParameterValue(id, ZData::DataParameter::RunName, QVariant(name), true);
    }
    // Stored as an integer, which ResumeCollectingRunData later reads back to continue the run in
    // the same mode.
    parameters->_SetRunParameterValue(id, ZData::DataParameter::RecordingMode,
                                      QVariant(static_cast<int>(mode)), true);
    QVariantMap rates;
    for (Vorlan::ISensor* sensor : sensors)
    {
        // Sensors with a fixed rate are not recorded. The rest are keyed by the text form of their
        // ID, and with no sensors an empty map is still written.
        if (sensor == nullptr || sensor->IsFixedRateSensor())
            continue;
        rates.insert(sensor->GetEUID().ToString(), QVariant(sensor->GetSamplePeriod(true)));
    }
    parameters->_SetRunParameterValue(id, ZData::DataParameter::SampleRates, QVariant(rates), true);
}

void ZDataRepository::PrepareNewRunParameters(ExperimentUID id, unsigned int run, QString name)
{
    // An empty name is filled from the run number: run 4 becomes "!Run 4!".
    if (name.isEmpty())
        name = QStringLiteral("!Run %1!").arg(run);
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    AddNewRunParameters(hardware != nullptr ? hardware->GetSensors() : Vorlan::SensorCollection(), id, run,
                        name, ZData::RecordingMode::Continuous);
}

void ZDataRepository::CreateRun(ZData::DataParameter::DataGroup::Enum, unsigned int run, QString name)
{
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    // Refused during collection, so that the parameters of a run in progress are not rewritten.
    if (IsCollectingData() || parameters == nullptr)
        return;
    // Reusing the stored ID makes AddNewRunParameters keep an existing run's number and name; it
    // still writes mode None and an empty rate map, as no sensors are passed.
    const ExperimentUID id = parameters->RunParameterSetExists(run)
                                 ? parameters->GetUniqueRunGroupID(run)
                                 : ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    AddNewRunParameters(Vorlan::SensorCollection(), id, run, name, ZData::RecordingMode::None);
}

void ZDataRepository::StartCollectingRunData(ZData::DataParameter::DataGroup::Enum group, unsigned int run,
                                             QString name, ZData::RecordingMode::Enum mode,
                                             double countdownTime, bool useCountdown, double stopTime)
{
    // A start during collection is ignored; the caller has to stop the current run first.
    if (IsCollectingData())
        return;
    mOverflowReported = false;
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    // A run prepared earlier keeps its ID, so its parameter set is reused. Other groups get a
    // fresh ID and no run parameters.
    if (group == ZData::DataParameter::DataGroup::Run && parameters != nullptr &&
        parameters->RunParameterSetExists(run))
        mRunSetID = parameters->GetUniqueRunGroupID(run);
    else
        mRunSetID = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();

    if (group == ZData::DataParameter::DataGroup::Run)
    {
        Vorlan::IVorlan* hardware = Vorlan::Hardware();
        AddNewRunParameters(hardware != nullptr ? hardware->GetSensors() : Vorlan::SensorCollection(),
                            mRunSetID, run, name, mode);
    }

    // The shared state is set before any measurement starts, so what they ask the repository while
    // starting already describes the new run.
    EnterCollectionState(mode, group, countdownTime, useCountdown, stopTime);
    mCollectionKind = RunData;

    // Only continuous mode obeys the stop time at once. With stopTime 10, continuous mode passes
    // 10 on, while pre-start mode passes MaxTimeValue; mStopTime still holds 10, which
    // StartKeepingCollectedData applies later.
    const double effectiveStopTime =
        mode == ZData::RecordingMode::Continuous ? stopTime : ZData::MaxTimeValue;
    const ExperimentUID id = mRunSetID;

    // The time masters start ahead of the measurements that are recorded against them.
    StartMasterTimeMeasurements(id, group, run, mode, countdownTime, useCountdown, effectiveStopTime, true);
    for (ZDataMeasurement* measurement : RunParticipants())
    {
        // Events are held back until the whole set has started, so no listener sees a run in which
        // only some sources collect.
        measurement->SuspendEventFiring();
        measurement->StartCollectingData(id, group, run, mode, countdownTime, useCountdown, effectiveStopTime,
                                         true);
    }
    for (ZVideoDataSource* video : RunVideoSources())
        video->StartRecordingData(id, group, run, mode);

    if (mDataTimer != nullptr)
    {
        mDataTimer->SuspendEventFiring();
        if (useCountdown)
            mDataTimer->SetCountdownTime(countdownTime);
        else
            mDataTimer->ClearCountdownTime();
        mDataTimer->StartCollectingData(id, group, run, mode, countdownTime, useCountdown, effectiveStopTime,
                                        true);
        // With a real stop time, such as 10, the timer may not announce it yet:
        // NotifyReceivedStopTime gives leave once the sources have caught up. A negative or
        // MaxTimeValue stop time needs no such hold.
        if (effectiveStopTime >= 0.0 && effectiveStopTime < ZData::MaxTimeValue)
            mDataTimer->SetOKToNotifyStopTime(false);
    }

    // Both times start out the same. After a pre-start phase StartKeepingCollectedData overwrites
    // RunStartTime, and RecordingStartTime keeps the earlier moment.
    if (group == ZData::DataParameter::DataGroup::Run && mRunSetID != ZData::NullUniqueGroupID)
    {
        SetRunTimeParameter(ZData::DataParameter::RecordingStartTime);
        SetRunTimeParameter(ZData::DataParameter::RunStartTime);
    }

    // Must come before the start event, so its listeners meet measurements that fire events again.
    ResumeAllMeasurementEventFiring();

    ZData::DataCollectionEventArgs args(mRecordingMode, mPreviousRecordingMode, countdownTime, useCountdown,
                                        id, false);
    DataCollectionStarted.Raise(*this, args);
}

void ZDataRepository::ResumeCollectingRunData(unsigned int run)
{
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    ExperimentUID id = ZData::NullUniqueGroupID;
    ZData::RecordingMode::Enum mode = ZData::RecordingMode::None;
    if (parameters != nullptr)
    {
        id = parameters->GetUniqueRunGroupID(run);
        QVariant value;
        // A result of 0 means the value was found. Without a manager or a stored mode, the mode
        // stays None.
        if (parameters->_GetRunParameterValue(value, id, ZData::DataParameter::RecordingMode) == 0)
            mode = static_cast<ZData::RecordingMode::Enum>(value.toInt());
    }

    mRunSetID = id;
    // A resumed run has no countdown and no stop time.
    EnterCollectionState(mode, ZData::DataParameter::DataGroup::Run, 0.0, false, ZData::MaxTimeValue);

    for (ZDataSource* source : mDataSources)
    {
        if (!IsRunDataMeasurementType(source->GetDataSourceType()))
            continue;
        // No new data is begun here: the measurements are asked to go on under the run's existing
        // ID.
        if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
            measurement->ResumeCollectingData(id, mode);
    }

    // The last argument marks the event as a resumed run; the other start events pass false.
    ZData::DataCollectionEventArgs args(mRecordingMode, mPreviousRecordingMode, 0.0, false, id, true);
    DataCollectionStarted.Raise(*this, args);
}

void ZDataRepository::StartKeepingCollectedData(double keepFromTime, double preTriggerLength)
{
    // Keeping only makes sense after a pre-start phase. The switch to continuous below also makes
    // a second call return here.
    if (mRecordingMode != ZData::RecordingMode::PreStart)
        return;
    mPreviousRecordingMode = ZData::RecordingMode::PreStart;
    mRecordingMode = ZData::RecordingMode::Continuous;

    for (ZDataMeasurement* master : {MasterTimeParticipant(), MasterDateTimeParticipant()})
    {
        if (master == nullptr)
            continue;
        master->SuspendEventFiring();
        // mStopTime is the limit given at the start, which had no effect during pre-start; from
        // here on it counts.
        master->StartKeepingData(keepFromTime, preTriggerLength, ZData::RecordingMode::Continuous, mStopTime);
    }
    for (ZDataMeasurement* measurement : RunParticipants())
    {
        measurement->SuspendEventFiring();
        measurement->StartKeepingData(keepFromTime, preTriggerLength, ZData::RecordingMode::Continuous,
                                      mStopTime);
    }
    // Video is told only whether there is a pre-trigger part, not how long it is.
    for (ZVideoDataSource* video : RunVideoSources())
        video->StartKeepingData(keepFromTime, preTriggerLength != 0.0, ZData::RecordingMode::Continuous);

    if (mDataTimer != nullptr)
    {
        mDataTimer->SuspendEventFiring();
        mDataTimer->StartKeepingData(keepFromTime, preTriggerLength, ZData::RecordingMode::Continuous,
                                     mStopTime);
        if (mStopTime >= 0.0 && mStopTime < ZData::MaxTimeValue)
            mDataTimer->SetOKToNotifyStopTime(false);
    }

    if (mDataGroup == ZData::DataParameter::DataGroup::Run)
        SetRunTimeParameter(ZData::DataParameter::RunStartTime);

    ResumeAllMeasurementEventFiring();
    mCountdownTime = 0.0;
    mUseCountdown = false;

    // Reported as a start event with PreStart as the previous mode, which lets listeners tell it
    // from a fresh start.
    ZData::DataCollectionEventArgs args(ZData::RecordingMode::Continuous, ZData::RecordingMode::PreStart, 0.0,
                                        false, mRunSetID, false);
    DataCollectionStarted.Raise(*this, args);
}

ZData::DataError::Enum ZDataRepository::KeepSample(const ZData::ZDataAddress& address, ZDataValue& value)
{
    // Any negative row would reach the measurement as a huge unsigned index.
    if (address.GetRowIndex() < 0)
        return ZData::DataError::InvalidIndex;
    const unsigned int row = static_cast<unsigned int>(address.GetRowIndex());
    const ExperimentUID& sourceID = address.GetDataToken().GetDataSourceID();
    // The wildcard stores the value in each live run measurement. Their individual results are
    // dropped, so NoError comes back even if none of them took it.
    if (sourceID == ZDataToken::WildCardDataSourceID)
    {
        for (ZDataSource* source : mDataSources)
        {
            if (source->IsDeleted() || !IsRunDataMeasurementType(source->GetDataSourceType()))
                continue;
            if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
                measurement->KeepCurrentDataValue(row, value);
        }
        return ZData::DataError::NoError;
    }
    ZDataSource* source = FindDataSource(sourceID);
    if (source == nullptr || !IsRunDataMeasurementType(source->GetDataSourceType()))
        return ZData::DataError::InvalidValue;
    auto* measurement = dynamic_cast<ZDataMeasurement*>(source);
    if (measurement == nullptr)
        return ZData::DataError::InvalidValue;
    // The measurement answers with a plain number that carries a DataError value.
    return static_cast<ZData::DataError::Enum>(measurement->KeepCurrentDataValue(row, value));
}

void ZDataRepository::StopCollectingRunData()
{
    if (IsCollectingData())
    {
        EnterIdleState();

        // Gathered before the first stop call, so that stopping may change mDataSources without
        // disturbing the walk. Time masters come first, as they did on starting.
        QList<ZDataMeasurement*> stopping;
        for (ZDataMeasurement* master : {MasterTimeParticipant(), MasterDateTimeParticipant()})
            if (master != nullptr && !master->IsDeleted())
                stopping.append(master);
        for (ZDataSource* source : mDataSources)
        {
            // Unlike RunParticipants, this also takes sources whose data sets do not track runs.
            if (source->IsDeleted() || source == mMasterTime || source == mMasterDateTime ||
                source == mDataTimer || !IsRunDataMeasurementType(source->GetDataSourceType()))
                continue;
            if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
                stopping.append(measurement);
        }
        for (ZDataMeasurement* measurement : stopping)
        {
            measurement->SuspendEventFiring();
            measurement->StopCollectingData(mStopTime);
        }
        for (ZDataSource* source : mDataSources)
        {
            if (source->IsDeleted() || source->GetDataSourceType() != ZData::DataSourceType::VideoDataSource)
                continue;
            if (auto* video = dynamic_cast<ZVideoDataSource*>(source))
                video->StopRecordingData();
        }
        if (mDataTimer != nullptr && !mDataTimer->IsDeleted())
        {
            mDataTimer->SuspendEventFiring();
            mDataTimer->StopCollectingData(mStopTime);
        }

        // Reset only after the stop calls above have used it, so an old limit does not carry over.
        mStopTime = ZData::MaxTimeValue;
        ResumeAllMeasurementEventFiring();

        ZData::DataCollectionEventArgs args(ZData::RecordingMode::None, mPreviousRecordingMode, 0.0, false,
                                            mRunSetID, false);
        DataCollectionStopped.Raise(*this, args);
    }
    // Runs even when nothing was being collected, and after the event, which still needs
    // mRunSetID.
    CloseRunSet();
}

void ZDataRepository::ResumeAllMeasurementEventFiring()
{
    for (ZDataMeasurement* master : {MasterTimeParticipant(), MasterDateTimeParticipant()})
        if (master != nullptr)
            master->ResumeEventFiring();
    // Walks the sources afresh instead of using RunParticipants, because StopCollectingRunData
    // also suspends measurements that do not track runs.
    for (ZDataSource* source : mDataSources)
    {
        if (source->IsDeleted() || source == mMasterTime || source == mMasterDateTime ||
            !IsRunDataMeasurementType(source->GetDataSourceType()))
            continue;
        if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
            measurement->ResumeEventFiring();
    }
}

void ZDataRepository::SetManualSamplingTarget(const ZData::ZDataAddress& target)
{
    SetManualSamplingTargets(QVector<ZData::ZDataAddress>{target});
}

void ZDataRepository::SetManualSamplingTargets(const QVector<ZData::ZDataAddress>& targets)
{
    // Equal lists raise no event. Order counts: going from A, B to B, A is a change, and it also
    // alters what GetManualSamplingTarget returns.
    if (targets == mManualSamplingTargets)
        return;
    const QVector<ZData::ZDataAddress> previous = mManualSamplingTargets;
    mManualSamplingTargets = targets;
    if (ManualSamplingTargetsChanged.HasDelegates())
    {
        const ZData::ManualSamplingTargetsChangedEventArgs args(previous, mManualSamplingTargets);
        ManualSamplingTargetsChanged.Raise(*this, args);
    }
}

ZData::ZDataAddress ZDataRepository::GetManualSamplingTarget() const
{
    // With several targets the first one answers; with none, a default address.
    return mManualSamplingTargets.isEmpty() ? ZData::ZDataAddress() : mManualSamplingTargets.first();
}

void ZDataRepository::NotifyMonitorRunSampleRateChanged(Vorlan::ISensor*, double)
{
    // The sensor and the rate are ignored: the run measurements are all told that some rate
    // changed.
    for (ZDataSource* source : mDataSources)
    {
        if (!IsRunDataMeasurementType(source->GetDataSourceType()))
            continue;
        if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
            measurement->MonitorRunSampleRateChanged(true);
    }
}

ZData::IDataReplayControl* ZDataRepository::GetDataReplayControl() const
{
    // The data timer serves as both replay control and timer, so the two getters return the same
    // object, or null while there is none.
    return mDataTimer;
}

ZData::IDataTimer* ZDataRepository::GetDataTimer() const
{
    return mDataTimer;
}

void ZDataRepository::NotifyReceivedStopTime(ZDataSource*)
{
    // Returns while any source with a stop time has yet to reach it. If three have one, the first
    // two notices end here and the third lets the timer announce the stop. The argument is not
    // used.
    for (ZDataSource* source : mDataSources)
        if (source->IsStopTimeSet() && !source->HasReceivedStopTime())
            return;
    if (mDataTimer != nullptr)
        mDataTimer->SetOKToNotifyStopTime(true);
}

// Gives a sample count to size storage by. Manual mode wins over useDefault, and both win over the
// period.
unsigned int ZDataRepository::EstimateCountOfSamples(double samplePeriod, bool useDefault) const
{
    if (mRecordingMode == ZData::RecordingMode::Manual)
        return 10;
    if (useDefault)
        return 1500;
    const double p = samplePeriod;
    // Zero, negative and not-a-number periods give nothing to size by.
    if (!(p > 0.0))
        return 0;
    // The shorter the period, the smaller the span divided by it, which keeps counts moderate: 0.1
    // gives 1200, 0.01 gives 6000 and 0.001 gives 30000.
    if (p >= 0.02)
        return static_cast<unsigned int>(std::trunc(120.0 / p));
    if (p >= 0.004)
        return static_cast<unsigned int>(std::trunc(60.0 / p));
    if (p >= 0.0005)
        return static_cast<unsigned int>(std::trunc(30.0 / p));
    // Only this branch needs a cap, as the others stay at 60000 or below. A period of 0.00001
    // would give 1500000 and is cut to 1000000, which also keeps the conversion to unsigned in
    // range.
    return static_cast<unsigned int>(std::min(std::trunc(15.0 / p), 1000000.0));
}

void ZDataRepository::EnterCollectionState(ZData::RecordingMode::Enum mode,
                                           ZData::DataParameter::DataGroup::Enum group, double countdownTime,
                                           bool useCountdown, double stopTime)
{
    // Must be saved before the next line overwrites it, because the collection events report both
    // the old and the new mode.
    mPreviousRecordingMode = mRecordingMode;
    mRecordingMode = mode;
    mCountdownTime = countdownTime;
    mDataGroup = group;
    mUseCountdown = useCountdown;
    // Holds the limit as the caller asked for it, even in modes where it does not apply yet.
    mStopTime = stopTime;
}
