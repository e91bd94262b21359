/*
 * Keeps a program's measurement data while it runs: the data sources in one list, the state of the
 * collection that fills them, the bundles built on them and the link to the hardware manager.
 * Calls that start or stop a run change a shared state (kind, recording mode, group, run set ID),
 * which the query methods read back. Other code addresses data by ID or token and is lent plain
 * pointers, while ownership stays here. Release takes two steps: a released bundle or proxy column
 * first moves to a waiting list, and a tick of a repeating timer deletes it later. Hardware events
 * are subscribed to at Startup, so constructing the object is not enough to follow the hardware.
 */
#pragma once
#include "ExperimentUID.h"
#include "IDataStore.h"
#include "IRepository.h"
#include "IRepositoryRunControl.h"
#include "RegisteredSystemConstant.h"
#include "SurrogateTimeSync.h"
#include "ZCalculationPacing.h"
#include "ZDataAddress.h"
#include "ZDataEnums.h"
#include "ZDataSourceRepositoryServices.h"
#include "ZDataToken.h"
#include "ZDataValue.h"
#include "ZEventHandlerHost.h"
#include "IMultiMeasurementDataTransport.h"
#include "ZOwnedList.h"
#include "ZTimer.h"
#include <QList>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>
#include <atomic>
#include <memory>

// Declaring these names is enough for the pointers, references and template arguments below. Code
// that calls into one of the classes, or deletes one through its pointer, needs the full header:
// deleting an incomplete type that has a non-trivial destructor is undefined behaviour.
class IBundleDetail;
class ZCalculationMeasurement;
class ZDataBundle;
class ZDataMeasurement;
class ZDataSource;
class ZDataSummary;
class ZDataSummaryDefinition;
class ZDataTimer;
class ZExperimentalConstant;
class ZIndexMeasurement;
class ZSingleValueDataSource;
class ZTimeMeasurement;
class ZTimerElapsedEventArgs;
class ZVideoDataSource;
class ZWavelengthMeasurement;

namespace ZData
{
class IIndependentMeasurement;
}

namespace Vorlan
{
class IVorlan;
// ISensor has to be declared ahead of the SensorCollection alias at the end of this namespace,
// which uses it as element type. The vector holds plain pointers, so copying or destroying a
// collection leaves the sensors themselves untouched.
class ISensor;
class IVideoSensor;
class InterfaceSubtypeChangedEventArgs;
class MeasurementAddedEventArgs;
class MeasurementEventArgs;
class MeasurementQueryEventArgs;
class MeasurementRemovedEventArgs;
class SensorEventArgs;
class SensorQueryEventArgs;
class VideoMeasurementEventArgs;
class VideoMeasurementRemovedEventArgs;
class VideoSensorConnectionEventArgs;
class VideoSensorEventArgs;
class VideoSensorQueryEventArgs;
class VideoSensorRemovedEventArgs;
using SensorCollection = QVector<ISensor*>;
} // namespace Vorlan

// The data repository: owns every data source (built-in ones included), runs collections, follows the
// hardware manager's measurements and raises the store's events. ZData::StartRepository makes the one the
// program runs and registers it; it hands itself to every object it makes. GUI thread only.
class ZDataRepository : public ZData::IDataStore, public ZEventHandlerHost
{
public:
    // Collection kinds; StopDataCollection dispatches on them.
    enum CollectionKind
    {
        // The starting value of mCollectionKind.
        NoCollection = 0,
        RunData = 1,
        RemoteRunData = 2,
        // The enum has no separate value for a remote logged collection; the remote flag of
        // _StartCollectingLoggedData carries that difference.
        LoggedData = 3,
        // IsReplayingRun compares against this value, so a replay has to be entered under it to be
        // recognised.
        Replay = 4
    };

    // QMap does not delete the pointers it holds, so bundles still in mLiveBundles need an
    // explicit delete when the store goes. The released ones are in an owning list instead.
    ~ZDataRepository() override;
    // A copy would hold the same owned pointers a second time and delete them twice. The objects
    // the store makes also keep referring to the original, not to a copy.
    ZDataRepository(const ZDataRepository&) = delete;
    ZDataRepository& operator=(const ZDataRepository&) = delete;

    // --- Lifecycle ---
    void Startup();
    void CommonInit();
    void Shutdown();
    // Ends a collection without the caller knowing how it was started: mCollectionKind selects the
    // matching stop. A new way of collecting therefore needs its own kind and a case in this
    // method.
    void StopDataCollection();
    // Deletes what waits in mReleasedBundles and mReleasedProxyMeasurements. Because that happens
    // on a timer tick, the release call itself destroys nothing, and an object can be released
    // while one of its own methods is still running.
    void DoGarbageCollection();
    void RemoveAllDataSources();
    void OnGarbageCollectionTimerElapsed(ZTimer& timer, ZTimerElapsedEventArgs& args);
    void OnRepositoryTaskTimerElapsed(ZTimer& timer, ZTimerElapsedEventArgs& args);

    // Bundles the store made stay listed until released; a released one is deleted on the next
    // garbage-collection tick. The store owns a bundle from AddLiveBundle on; ReleaseBundle ignores one
    // that is not live.
    void AddLiveBundle(ZDataBundle* bundle);
    void ReleaseBundle(ZDataBundle* bundle);

    // --- Document element, run deletion, logged, remote and replayed runs ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    // A QDomElement is a handle to a shared node, so children appended through it land in the
    // caller's document.
    void SaveDataSources(QDomElement& element);
    // Two helpers divide the work. OpenBuiltInSource reads into a source that exists already,
    // while AddOpenedDataSource takes a newly made one and refuses it if its ID is live. Reading
    // the same element twice therefore does not list a source twice.
    void OpenDataSources(QDomElement& element);

    // Names the run by group and number. The next overload names it by set ID and offers no undo
    // choice, and _DeleteDataRun takes the set ID together with both the undo choice and the
    // reason.
    void DeleteDataRun(ZData::DataParameter::DataGroup::Enum group, unsigned int run, bool keepForUndo,
                       ZData::DeleteRunReason::Enum reason) override;
    void DeleteDataRun(ExperimentUID runSet, ZData::DeleteRunReason::Enum reason) override;
    // Recovery goes by set ID, not by run number, so a caller that wants to undo a deletion has to
    // remember the ID. It can bring back only what was deleted with keepForUndo.
    void RecoverDataRun(ExperimentUID runSet) override;
    void DeleteCalibrationDataRun(ExperimentUID runSet, bool keepForUndo,
                                  ZData::DeleteRunReason::Enum reason) override;
    void RecoverCalibrationDataRun(ExperimentUID runSet) override;
    void DeleteDataSets(ZData::DataParameter::DataGroup::Enum group, ExperimentUID setID,
                        bool keepForUndo) override;
    void DeleteDataSets(ZData::DataParameter::DataGroup::Enum group, ExperimentUID setID) override;
    void RecoverDataSets(ZData::DataParameter::DataGroup::Enum group, ExperimentUID setID) override;
    bool DoesRunDataSetExist(ZData::DataParameter::DataGroup::Enum group, unsigned int number) const override;
    bool DoesRunDataExistInAnySet(ZData::DataParameter::DataGroup::Enum group,
                                  unsigned int number) const override;
    bool DoesAnySensorMeasurementHaveRun(const ExperimentUID& setID) const override;
    bool HasGPSData() const override;
    void _DeleteDataRun(ExperimentUID runSet, bool keepForUndo, ZData::DeleteRunReason::Enum reason);
    ZData::DataError::Enum OffsetIndependentData(ExperimentUID source, ExperimentUID set,
                                                 double offset) override;
    ZData::DataError::Enum OffsetDependentData(ExperimentUID source, ExperimentUID set,
                                               double offset) override;

    void StartCollectingLoggedData(Vorlan::SensorCollection& sensors, unsigned int run,
                                   QString name) override;
    void StopCollectingLoggedData() override;
    // Takes no countdown or stop time, unlike StartCollectingRunData. The time of such a run comes
    // from mSurrogateTimeSync, which exists for the length of the remote run.
    void StartCollectingRemoteRunData(ZData::DataParameter::DataGroup::Enum group, unsigned int run,
                                      QString name, ZData::RecordingMode::Enum mode) override;
    void StopCollectingRemoteRunData() override;
    void StartCollectingRemoteLoggedData(Vorlan::SensorCollection& sensors, unsigned int run,
                                         QString name) override;
    void StopCollectingRemoteLoggedData() override;
    void StartDataReplay(ZData::DataParameter::DataGroup::Enum group, unsigned int run) override;
    void StopDataReplay() override;
    void RegisterDataReplayTimeSync(ZData::IDataTimeSyncAndControl* sync) override;
    void UnregisterDataReplayTimeSync(ZData::IDataTimeSyncAndControl* sync) override;
    // Shared by the local and the remote way of starting a logged run, whose arguments are
    // otherwise the same. A change to how logged runs begin belongs here, so that the two stay
    // alike.
    void _StartCollectingLoggedData(Vorlan::SensorCollection& sensors, unsigned int run, QString name,
                                    bool remote);
    void OnReplayTimeUpdated(ZData::IDataReplayControl& control,
                             ZData::ZDataReplayTimeUpdatedEventArgs& args);
    // The remote run's time source; null outside a remote run.
    SurrogateTimeSync* GetSurrogateTimeSync() const { return mSurrogateTimeSync.get(); }
    void SynchronizeExperimentClockTime(ZDataValue time) override;

    // --- Default names ---
    void SetIndexDefaultName(QString name) override { mIndexDefaultName = name; }
    // Like the other setters defined inline in this group, this one just assigns the field. The
    // call raises no event and renames no existing source, so a name has to be set before the
    // sources or data sets that use it are made.
    void SetFrequencyGroupDefaultName(QString name) override { mFrequencyGroupDefaultName = name; }
    void SetClockDefaultName(QString name) override { mClockDefaultName = name; }
    void SetUserEnteredDataDefaultName(QString name) override { mUserEnteredDataDefaultName = name; }
    void SetCalculationsDefaultName(QString name) override { mCalculationsDefaultName = name; }
    void SetExperimentConstantsDefaultName(QString name) override { mExperimentConstantsDefaultName = name; }
    void SetVideoDefaultName(QString name) override { mVideoDefaultName = name; }
    void SetSpareDefaultName(QString name) override { mSpareDefaultName = name; }
    void SetPreviewDataSetDefaultName(QString name) override { mPreviewDataSetDefaultName = name; }
    void SetCalibrationRunDefaultName(QString name) override { mCalibrationRunDefaultName = name; }
    void SetVideoAnalysisDefaultName(QString name) override { mVideoAnalysisDefaultName = name; }
    void SetHistogramBinsDefaultName(QString name) override { mHistogramBinsDefaultName = name; }
    void SetHistogramCountsDefaultName(QString name) override { mHistogramCountsDefaultName = name; }
    void SetFFTDefaultName(QString name) override { mFFTDefaultName = name; }
    void SetFFTFrequencyDefaultName(QString name) override { mFFTFrequencyDefaultName = name; }
    void SetUserClockTimeDefaultName(QString name) override { mUserClockTimeDefaultName = name; }
    void SetPredictionSetDefaultName(QString name) override { mPredictionSetDefaultName = name; }

    // The getters return a reference to the field, not a copy. A caller that keeps the reference
    // sees the text change when the setter is called again, and must not use it after the store is
    // gone.
    const QString& GetIndexDefaultName() const { return mIndexDefaultName; }
    const QString& GetFrequencyGroupDefaultName() const { return mFrequencyGroupDefaultName; }
    const QString& GetClockDefaultName() const { return mClockDefaultName; }
    const QString& GetUserEnteredDataDefaultName() const { return mUserEnteredDataDefaultName; }
    const QString& GetCalculationsDefaultName() const { return mCalculationsDefaultName; }
    const QString& GetExperimentConstantsDefaultName() const { return mExperimentConstantsDefaultName; }
    const QString& GetVideoDefaultName() const { return mVideoDefaultName; }
    const QString& GetSpareDefaultName() const { return mSpareDefaultName; }
    const QString& GetPreviewDataSetDefaultName() const { return mPreviewDataSetDefaultName; }
    const QString& GetCalibrationRunDefaultName() const override { return mCalibrationRunDefaultName; }
    const QString& GetVideoAnalysisDefaultName() const { return mVideoAnalysisDefaultName; }
    const QString& GetHistogramDefaultName() const { return mHistogramDefaultName; }
    const QString& GetHistogramBinsDefaultName() const override { return mHistogramBinsDefaultName; }
    const QString& GetHistogramCountsDefaultName() const override { return mHistogramCountsDefaultName; }
    const QString& GetFFTDefaultName() const override { return mFFTDefaultName; }
    const QString& GetFFTFrequencyDefaultName() const override { return mFFTFrequencyDefaultName; }
    const QString& GetUserClockTimeDefaultName() const { return mUserClockTimeDefaultName; }
    const QString& GetPredictionSetDefaultName() const override { return mPredictionSetDefaultName; }
    // The number of a new pair of prediction data sets.
    unsigned int NextPredictionSetNumber() override { return ++mPredictionSetCount; }

    // From here to SetCalculationRangeDataSetDefaultName the class has no field or getter for the
    // name, unlike the setters above. Code that needs one of these names cannot ask the store for
    // it.
    void SetAutoDataSetName(QString name) override;
    void SetDefaultRunFormatString(QString format) override;
    void SetTimeDefaultLongName(QString name) override;
    void SetTimeDefaultShortName(QString name) override;
    void SetTimeDefaultMeasurementName(QString name) override;
    void SetTimeDefaultGenericName(QString name) override;
    void SetTimeDefaultSymbolName(QString name) override;
    void SetFrequencyDefaultName(QString name) override;
    void SetCalculationModelDataSetDefaultName(QString name) override;
    void SetCalculationSetDataSetDefaultName(QString name) override;
    void SetCalculationRangeDataSetDefaultName(QString name) override;

    // Stores the format without touching existing units. The field starts as NotSet, so a reader
    // has to be ready for that value until this has been called.
    void SetUnitFormatForDefaultUnits(ZData::UnitFormat::Enum format) override { mUnitFormat = format; }
    ZData::UnitFormat::Enum GetUnitFormatForDefaultUnits() const override { return mUnitFormat; }

    void Reset() override;

    // --- Collection state ---
    bool IsCollectingData() const override { return mRecordingMode != ZData::RecordingMode::None; }
    // None is the one value that counts as idle: IsCollectingData is true for each other mode and
    // does not look at mCollectionKind. Code that changes one of the two fields has to keep the
    // other in step.
    ZData::RecordingMode::Enum GetRecordingMode() const override { return mRecordingMode; }
    bool IsSwitchingReplayMode() const override { return mSwitchingReplayMode; }
    // Lets an event handler see what the store came from. When a run in mode X starts from idle,
    // the previous mode is None and the current one X; when it ends, the previous mode is X and
    // the current one None.
    ZData::RecordingMode::Enum GetPreviousRecordingMode() const override { return mPreviousRecordingMode; }
    // Returns a reference to mRunSetID, which CloseRunSet clears. Copy the ID if it is needed
    // after the run has ended.
    const ExperimentUID& GetRunParameterSetID() const override { return mRunSetID; }
    // Both tests are needed. mRunSetID also names the set while a live or remote run is being
    // filled, so an equal ID alone does not mean a replay.
    bool IsReplayingRun(const ExperimentUID& runSetID) const override
    {
        return mCollectionKind == Replay && mRunSetID == runSetID;
    }
    ZData::DataParameter::DataGroup::Enum GetCurrentDataGroup() const { return mDataGroup; }
    double GetCountdownTime() const override { return mCountdownTime; }
    bool GetUseCountdown() const override { return mUseCountdown; }
    double GetRunStopTime() const { return mStopTime; }
    // Returns a CollectionKind value as a plain int, the type the field has.
    int GetCollectionKind() const { return mCollectionKind; }
    bool IsStarted() const { return mStarted; }
    bool IsBusy() const { return mBusy; }
    // How the threads of the calculations it makes from now on wait.
    void SetCalculationPacing(const ZCalculationPacing& pacing) { mCalculationPacing = pacing; }

    // Keeps a plain pointer and takes no ownership. The services must be unregistered before they
    // are destroyed, or GetCalculationServices would return a dangling pointer. A second
    // registration silently replaces the first.
    void RegisterCalculationServices(ZCalculationSupport::ICalculationServices* services) override
    {
        mCalculationServices = services;
    }
    // Takes no argument, so it clears whatever was registered last, even if another object
    // registered it. After it, and before the first registration, GetCalculationServices returns
    // null, which its callers have to check.
    void UnregisterCalculationServices() override { mCalculationServices = nullptr; }
    ZCalculationSupport::ICalculationServices* GetCalculationServices() const override
    {
        return mCalculationServices;
    }

    // --- Built-in sources and the source list (the store owns every listed source) ---
    QList<ZDataSource*> GetDataSourceList() const { return mDataSources.toList(); }
    // The five built-in sources are entries of mDataSources as well, so these getters hand over no
    // ownership. The pointers start as null and are not usable until the built-in sources have
    // been made.
    ZWavelengthMeasurement* GetMasterWavelengthMeasurement() const { return mMasterWavelength; }
    ZIndexMeasurement* GetMasterIndexMeasurement() const { return mMasterIndex; }
    ZTimeMeasurement* GetMasterTimeMeasurement() const { return mMasterTime; }
    ZTimeMeasurement* GetMasterDateTimeMeasurement() const { return mMasterDateTime; }
    ZDataTimer* GetDataTimerMeasurement() const { return mDataTimer; }

    // --- Run control ---
    void StartCollectingRunData(ZData::DataParameter::DataGroup::Enum group, unsigned int run, QString name,
                                ZData::RecordingMode::Enum mode, double countdownTime, bool useCountdown,
                                double stopTime) override;
    void ResumeCollectingRunData(unsigned int run) override;
    void StartKeepingCollectedData(double keepFromTime, double preTriggerLength) override;
    // The value is taken by non-const reference, so the call is free to change it; pass a copy if
    // the original matters. The outcome comes back as an error code that the caller has to look
    // at.
    ZData::DataError::Enum KeepSample(const ZData::ZDataAddress& address, ZDataValue& value) override;
    void StopCollectingRunData() override;
    void CreateRun(ZData::DataParameter::DataGroup::Enum group, unsigned int run, QString name) override;
    void SetManualSamplingTarget(const ZData::ZDataAddress& target) override;
    void SetManualSamplingTargets(const QVector<ZData::ZDataAddress>& targets) override;
    ZData::ZDataAddress GetManualSamplingTarget() const override;
    // Returns a copy, so a caller can walk the targets while they are being set anew.
    QVector<ZData::ZDataAddress> GetManualSamplingTargets() const override { return mManualSamplingTargets; }
    void NotifyMonitorRunSampleRateChanged(Vorlan::ISensor* sensor, double rate) override;
    // Changes the field alone, and can do so while a run is in progress; GetRunStopTime returns
    // the new value from then on.
    void SetRunStopTime(double stopTime) override { mStopTime = stopTime; }
    ZData::IDataReplayControl* GetDataReplayControl() const override;
    // Gives the timer as an interface; GetDataTimerMeasurement gives the same built-in source as
    // its concrete class.
    ZData::IDataTimer* GetDataTimer() const override;

    void PrepareNewRunParameters(ExperimentUID id, unsigned int run, QString name) override;
    void AddNewRunParameters(const Vorlan::SensorCollection& sensors, ExperimentUID id, unsigned int run,
                             QString name, ZData::RecordingMode::Enum mode);
    void ResumeAllMeasurementEventFiring();
    unsigned int EstimateCountOfSamples(double samplePeriod, bool useDefault) const override;
    void NotifyReceivedStopTime(ZDataSource* source) override;
    // This can arrive on a worker thread, an exception to the class's GUI-thread rule, which is
    // why mOverflowReported is atomic. The other members have no such protection, so touching them
    // from that thread would race with the GUI.
    void NotifyDataStorageOverflow() override;

    // Sources of types 1000..1012 except index (1006) and frequency (1008): the ones runs address.
    static bool IsRunDataMeasurementType(ZData::DataSourceType::Enum type);

    // Registry and hardware events
    // --- IRepository lookups and registry ---
    int GetNumDataSources(ZData::DataSourceType::Enum type) const override;
    // Live and deleted sources share one list, so two lookups tell them apart by state. A source
    // removed with keepForUndo is found by GetDeletedDataSource, and by this method again once it
    // has been recovered.
    ZData::IDataSource* GetDataSource(const ExperimentUID& id) const override;
    ZData::IDataSource* GetDeletedDataSource(const ExperimentUID& id) const override;
    ZData::IVideoDataSource* GetVideoDataSource(const ExperimentUID& id) const override;
    ZData::IDataMeasurement* GetDataMeasurement(const ExperimentUID& id) const override;
    ZData::ISensorMeasurement* GetSensorMeasurement(const ExperimentUID& id) const override;
    ZData::ISingleValueDataSource* GetSingleValueDataSource(const ExperimentUID& id) const override;
    ZData::IVideoAnalysisMeasurement* GetVideoAnalysisMeasurement(const ExperimentUID& id) const override;
    ZData::IDataControl* GetDataControl(const ExperimentUID& id) const override;
    // Ownership passes with the call whatever the result is: after the move the caller's pointer
    // is empty, even if the answer is false. _AddDataSource differs, since a refused source there
    // still belongs to the caller.
    bool AddDataSource(std::unique_ptr<ZData::IDataSource> source) override;
    // With keepForUndo the source stays in the list, marked as deleted, and RecoverDataSource can
    // revive it under the same ID. Without it there is nothing left to recover.
    bool RemoveDataSource(const ExperimentUID& id, bool keepForUndo) override;
    bool RecoverDataSource(const ExperimentUID& id) override;
    void ReplaceDataSource(const ExperimentUID& oldID, const ExperimentUID& newID, bool flag) override;

    // --- Registry (non-virtual) ---
    // False when the source is null or its ID is live already: the caller then still owns it.
    bool _AddDataSource(ZDataSource* source);
    // A refused measurement is deleted; the token names its ID either way.
    ZDataToken AddNewDataMeasurement(const QString& name, std::unique_ptr<ZDataMeasurement> measurement);
    ZDataToken AddNewSingleValueDataSource(const QString& name, ZSingleValueDataSource* source,
                                           const ZDataValue& value);
    ZDataToken AddVideoDataSource(const QString& name, ZVideoDataSource* source);
    void AddIndpendentMeasurementAssociation(const ZDataToken& token);
    // Finds a source by ID and returns the concrete class, for code that needs more than the
    // interface offers. The overload that takes a name and a naming convention returns the
    // interface instead.
    ZDataSource* FindDataSource(const ExperimentUID& id) const;
    ZDataSource* FindDeletedDataSource(const ExperimentUID& id) const;
    // Leads from an interface pointer back to the object behind it. With several base classes the
    // interface part can lie at another address than the object, so a reinterpreting cast is no
    // substitute for these methods.
    ZDataSource* GetActualDataSource(ZData::IDataSource* source) const;
    ZDataMeasurement* GetActualDataMeasurement(ZData::IDataSource* source) const;
    ZDataMeasurement* GetActualDataMeasurement(const ExperimentUID& id) const;
    ZSingleValueDataSource* GetActualSingleValueSource(ZData::IDataSource* source) const;
    void RemoveDataSourceFromList(const ExperimentUID& id, bool keepForUndo);
    // Meant for a source that was kept for undo. Once it is gone, RecoverDataSource has nothing to
    // bring back under that ID.
    bool RemoveDeletedDataSource(const ExperimentUID& id);
    // Raises the final DataSourceDeleted for the listed source at index, then takes it out and deletes it.
    void DestroyDataSourceAt(int index);
    // Whether a measurement has to show its channel ID depends on the other sources, not on itself
    // alone. That is why deletion, undeletion and renaming each have a variant of this step.
    void DetermineWhichMeasurementsNeedToShowChannelID();
    void DetermineWhichMeasurementsNeedToShowSymbolChannelID() override;
    // Reads the source through its pointer, so it has to run while that source still exists,
    // before DestroyDataSourceAt deletes it.
    void DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceDeletion(ZDataSource* source);
    void DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceUndeletion(ZDataSource* source);

    // --- Hardware manager's events ---
    void OnMeasurementAdded(Vorlan::IVorlan& sender, Vorlan::MeasurementAddedEventArgs& args);
    void OnMeasurementRemoved(Vorlan::IVorlan& sender, Vorlan::MeasurementRemovedEventArgs& args);
    void OnMeasurementRestored(Vorlan::IVorlan& sender, Vorlan::MeasurementEventArgs& args);
    // The handler returns nothing. Whatever it has to say about the query goes into the non-const
    // arguments, as with the sensor and video sensor queries below.
    void OnCanRemoveMeasurement(Vorlan::IVorlan& sender, Vorlan::MeasurementQueryEventArgs& args);
    void OnMeasurementValid(Vorlan::IVorlan& sender, Vorlan::MeasurementEventArgs& args);
    void OnMeasurementInvalid(Vorlan::IVorlan& sender, Vorlan::MeasurementEventArgs& args);
    // The begin and end handlers receive sensor arguments, not measurement ones: they bracket a
    // batch of measurements belonging to a sensor. Work that needs the complete batch fits the end
    // handler.
    void OnBeginAddingMeasurementsHandler(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args);
    void OnEndAddingMeasurementsHandler(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args);
    void OnBeginRemovingMeasurementsHandler(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args);
    void OnEndRemovingMeasurementsHandler(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args);
    void OnSensorAdded(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args);
    void OnCanRemoveSensor(Vorlan::IVorlan& sender, Vorlan::SensorQueryEventArgs& args);
    void OnSensorChannelIDNameChanged(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args);
    // One handler serves both directions, so the call alone does not tell which of them happened.
    // Video sensors have separate handlers for connecting and disconnecting.
    void OnSensorConnectedOrDisconnected(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args);
    void OnVideoSensorAdded(Vorlan::IVorlan& sender, Vorlan::VideoSensorEventArgs& args);
    void OnVideoSensorRemoved(Vorlan::IVorlan& sender, Vorlan::VideoSensorRemovedEventArgs& args);
    void OnVideoSensorRestored(Vorlan::IVorlan& sender, Vorlan::VideoSensorEventArgs& args);
    void OnVideoSensorConnected(Vorlan::IVorlan& sender, Vorlan::VideoSensorConnectionEventArgs& args);
    void OnVideoSensorDisconnected(Vorlan::IVorlan& sender, Vorlan::VideoSensorConnectionEventArgs& args);
    void OnVideoMeasurementAdded(Vorlan::IVorlan& sender, Vorlan::VideoMeasurementEventArgs& args);
    void OnVideoMeasurementRemoved(Vorlan::IVorlan& sender, Vorlan::VideoMeasurementRemovedEventArgs& args);
    void OnVideoMeasurementRestored(Vorlan::IVorlan& sender, Vorlan::VideoMeasurementEventArgs& args);
    void OnCanRemoveVideoSensor(Vorlan::IVorlan& sender, Vorlan::VideoSensorQueryEventArgs& args);
    void OnInterfaceSubtypeChanged(Vorlan::IVorlan& sender, Vorlan::InterfaceSubtypeChangedEventArgs& args);
    // End of registry and hardware events

    // Factories, summaries and lookups
    // --- IRepository factories ---
    void RegisterSystemConstant(ZData::ConfiguredSystemConstantType::Enum type, const QString& name,
                                const QString& symbol, const ZDataValue& value,
                                ZData::GenericMeasurementType::Enum genericType,
                                ZData::UnitType::Enum unit) override;
    // Takes the unit as free text in place of the generic measurement type and built-in unit of
    // the overload above.
    void RegisterSystemConstant(ZData::ConfiguredSystemConstantType::Enum type, const QString& name,
                                const QString& symbol, const ZDataValue& value,
                                const QString& customUnit) override;
    // The factories that return a token name the new source without exposing the object, which
    // stays with the store. The token holds the ID through which the source is looked up later.
    ZDataToken AddExperimentalConstant(const QString& name, const ZDataValue& value,
                                       bool userDefined) override;
    ZDataToken AddExperimentalConstant(const QString& name, const ZDataValue& value, bool userDefined,
                                       const QString& unit) override;
    ZDataToken AddUserEnteredData(const QString& name, ZData::DataType::Enum type, bool tracksRuns) override;
    // For a caller that has already settled the ID. It must not belong to a live source, because
    // _AddDataSource refuses an ID that is in use.
    ZDataToken AddUserEnteredData(const QString& name, ZData::DataType::Enum type, bool tracksRuns,
                                  const ExperimentUID& id) override;
    ZDataToken AddBufferedUserEnteredData(const QString& name, ZData::BufferStorageType::Enum storage,
                                          ZData::IndependentVariableType::Enum independentType,
                                          bool tracksRuns) override;
    ZDataToken AddUserClockTimer(bool tracksRuns, bool useFixedLengthDataSets) override;
    ZDataToken AddVideoAnalysisMeasurement(ZData::GenericMeasurementType::Enum genericType,
                                           const QString& name, const QString& qualifier,
                                           ZData::IndependentVariableType::Enum independentType,
                                           Vorlan::IVideoSensor* videoSensor,
                                           ZData::IAnalysisObjectInfo* analysisInfo) override;
    ZDataToken AddSnapshotMeasurement(ZData::GenericMeasurementType::Enum genericType, const QString& name,
                                      ExperimentUID source,
                                      ZData::MeasurementSnapshotType::Enum type) override;
    // Several neighbouring parameters have the same type: the two independent types, and
    // singleDataSet next to dataSetsTrackRuns. Swapping such a pair compiles without complaint, so
    // check the order at each call.
    ZDataToken AddConfigurableMeasurement(
        const QString& name, ZData::GenericMeasurementType::Enum genericType,
        ZData::DataParameter::DataGroup::Enum group, ZData::BufferStorageType::Enum storage,
        ZData::DataType::Enum dataType, ZData::IndependentVariableType::Enum independentType,
        ZData::IndependentVariableType::Enum naturalIndependentType, bool singleDataSet,
        bool dataSetsTrackRuns, ZData::RunTrackingMode::Enum trackingMode, bool toBeSaved) override;
    ZDataToken AddVirtualSensorMeasurement(ZData::ISensorMeasurement* base, const QString& name) override;
    // Returns a plain pointer instead of a token, so the caller can go on to configure the object.
    // The store remains its owner and the caller must not delete it.
    ZData::ICalculationMeasurement* CreateCalculationMeasurement(const QString& name) override;
    ZData::ICalculationMeasurement* CreateCalculationMeasurement(const QString& name,
                                                                 const ExperimentUID& id) override;
    ZData::IImmediateCalculation* CreateImmediateCalculation(const QString& name) override;
    ZData::IImmediateCalculation* CreateImmediateCalculation(const QString& name,
                                                             const ExperimentUID& id) override;
    ZData::IModelRangeMeasurement* CreateModelRange(const QString& name, double begin, double end,
                                                    int steps) override;
    ZData::IVideoDataSource* CreateVideoDataSource(const QString& name) override;

    // --- Registered system constants ---
    void AddRegisteredSystemConstants();
    // Takes the registration by non-const reference, so that the call can write to the entry
    // itself. Walk mRegisteredSystemConstants by reference when calling it, since changes made to
    // a copy would be lost.
    void AddRegisteredSystemConstant(RegisteredSystemConstant& registration);
    void RemoveRegisteredSystemConstants();
    void ResetRegisteredSystemConstantNames(ZExperimentalConstant* constant);
    const QList<RegisteredSystemConstant>& GetRegisteredSystemConstants() const
    {
        return mRegisteredSystemConstants;
    }

    // --- Summaries ---
    void GetDataSummaryList(ZDataSummary& summary, const ZDataSummaryDefinition& definition,
                            DataSummaryFilter::Enum filter, ZData::DataSetFilter::Enum dataSetFilter,
                            ZData::GenericMeasurementType::Enum genericType, ZData::UnitType::Enum unitFamily,
                            const QList<ZData::GenericMeasurementType::Enum>& excluded) override;
    // Fills the definition passed in, which can then be handed to GetDataSummaryList as the layout
    // of a summary.
    void GetStockMeasurementGroupDefinition(ZDataSummaryDefinition& definition) const override;
    // Takes the same filters as GetDataSummaryList, for a single node and its definition. A filter
    // added to one of them has to be passed on through the other.
    void ConstructDataSummaryGroup(ZDataSummary* node, const ZDataSummaryDefinition* definition,
                                   DataSummaryFilter::Enum filter, ZData::DataSetFilter::Enum dataSetFilter,
                                   ZData::GenericMeasurementType::Enum genericType,
                                   ZData::UnitType::Enum unitFamily,
                                   const QList<ZData::GenericMeasurementType::Enum>& excluded);
    bool SensorHasMeasurementWithDataSets(Vorlan::ISensor* sensor) const;
    bool SensorHasMeasurementWithGenericTypeAndUnitFamily(Vorlan::ISensor* sensor,
                                                          ZData::GenericMeasurementType::Enum genericType,
                                                          ZData::UnitType::Enum unitFamily) const;
    // Tests a single source. The sensor and constants variants ask the same question about a group
    // of sources.
    bool SourceMatchesGenericMeasurementTypeAndUnitFamily(ZDataSource* source,
                                                          ZData::GenericMeasurementType::Enum genericType,
                                                          ZData::UnitType::Enum unitFamily) const;
    bool ConstantsHasMeasurementWithGenericTypeAndUnitFamily(DataSummaryFilter::Enum filter,
                                                             ZData::GenericMeasurementType::Enum genericType,
                                                             ZData::UnitType::Enum unitFamily,
                                                             ZData::DataSourceType::Enum type) const;

    // --- Lookups by name, naming checks, references ---
    QString GetNamingConventionName(ZData::IDataSource* source) override;
    void GetListOfDataGroupsForDataSource(const ExperimentUID& id,
                                          QList<ZData::DataParameter::DataGroup::Enum>& groups) override;
    void AddMeasurementReference(const ZDataToken& token) override;
    void RemoveMeasurementReference(const ZDataToken& token) override;
    void SetAutoReferenceSensorMeasurements(bool on) override;
    // A name has meaning only together with the naming convention it is written in, so the lookup
    // needs both.
    ZData::IDataSource* FindDataSource(const QString& name,
                                       ZData::NamingConventionID::Enum convention) const override;
    bool CheckDuplicateMeasurementName(const QString& name,
                                       ZData::NamingConventionID::Enum convention) const override;
    bool CheckDuplicateMeasurementName(const QString& name, ZData::NamingConventionID::Enum convention,
                                       bool candidateIsSensor, bool sensorsMayShare) const;
    bool CheckDuplicateMeasurementNameWithID(const QString& name, ZData::NamingConventionID::Enum convention,
                                             const ExperimentUID& id) const override;
    // Needs both names because a rename can affect two groups of sources. If two sensors are
    // called A and one becomes B, the remaining A may no longer need its channel ID, while a
    // source that was already called B may need one now.
    void DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(ZDataSource* source,
                                                                             const QString& oldName,
                                                                             const QString& newName) override;
    void GetListOfRunsForSensorMeasurements(QVector<unsigned int>& runs) const override;
    ZDataToken
    GetIndependentMeasurementTypeDataToken(ZData::IndependentMeasurementType::Enum type) const override;
    bool GetAutoReferenceSensorMeasurements() const { return mAutoReferenceSensorMeasurements; }
    // End of factories, summaries and lookups

    // Tokens, bundles, proxy independent measurements and transports
    // Run number under which monitoring keeps its data.
    static constexpr unsigned int kMonitorRunNumber = 4294967292u;

    // The six bundle factories take the same argument and differ in the kind of bundle they make.
    // The result is live until it is given to ReleaseBundleInterface; the caller holds an
    // interface pointer and must not delete it.
    ZData::IDataBundle* CreateDataBundle1D(ZData::IDataBundleOwner* owner) override;
    ZData::IDataBundle* CreateDataBundle2D(ZData::IDataBundleOwner* owner) override;
    ZData::IDataBundle* CreateDataBundlenD(ZData::IDataBundleOwner* owner) override;
    ZData::IDataBundle* CreateDataBundleFFT(ZData::IDataBundleOwner* owner) override;
    ZData::IDataBundle* CreateDataBundleHistogram(ZData::IDataBundleOwner* owner) override;
    ZData::IDataBundle* CreateDataBundleCurveFit(ZData::IDataBundleOwner* owner) override;
    // A null bundle, or one that is not live, is ignored; a released bundle is deleted on the next
    // garbage-collection tick.
    void ReleaseBundleInterface(ZData::IDataBundle* bundle) override;
    // Null unless the bundle is live.
    IBundleDetail* GetIBundleDetailInterface(ZData::IDataBundle* bundle) const override;
    // Counts live bundles alone. A released bundle leaves this count at once, although it exists
    // until the next garbage-collection tick.
    int GetLiveBundleCount() const { return mLiveBundles.size(); }

    ZDataToken GetDataToken(const ExperimentUID& sourceID, const ExperimentUID& setID) const override;
    ZDataToken GetDataToken(const ExperimentUID& sourceID, const ExperimentUID& setID,
                            ZData::UnitType::Enum unit) const override;
    ZDataToken GetDataToken(const ExperimentUID& sourceID, const QString& setName,
                            ZData::UnitType::Enum unit) const override;
    // Can be const because it alters the caller's token and nothing in the store.
    void SetTokenUnit(ZDataToken& token, ZData::UnitType::Enum unit) const { token.SetUnitType(unit); }
    ZDataToken GetTimeDataToken() const override;
    ZDataToken GetDateTimeDataToken() const override;
    ZDataToken GetIndexDataToken() const override;
    ZDataToken GetWavelengthDataToken() const override;
    ZDataToken GetWildCardDataToken() const override;
    bool CompareTokens(const ZDataToken& a, const ZDataToken& b,
                       ZData::MatchCriteria::Enum criteria) const override;
    // Turns a group and number into the ID of the source's data set. GetDataGroupAndNumber goes
    // the other way, from a source and set to group and number.
    ExperimentUID GetDataSetIDFromDataGroupID(const ExperimentUID& sourceID,
                                              ZData::DataParameter::DataGroup::Enum group,
                                              unsigned int number) const override;
    void GetDataGroupAndNumber(const ZDataToken& token, ZData::DataParameter::DataGroup::Enum& group,
                               unsigned int& number) const override;
    void GetDataGroupAndNumber(const ExperimentUID& sourceID, const ExperimentUID& setID,
                               ZData::DataParameter::DataGroup::Enum& group, unsigned int& number) const;
    ZData::IDataRead* GetDataFromToken(const ZDataToken& token) const override;
    // Monitoring uses kMonitorRunNumber, 4294967292, which is 2^32 - 4. In a 32-bit signed integer
    // it would turn into -4 and no longer compare as the same number, so run numbers have to stay
    // unsigned on their way through the code.
    ExperimentUID GetCurrentMonitorSetID() const override;
    // The name comes back through the first parameter and the result tells whether there is one,
    // so check the result before using the text.
    bool GetDataSetName(QString& name, const ZDataToken& token) const override;

    // A bundle's own time, date-time, index or wavelength column, following the master one; null for any
    // other type. The store lists it without raising an event.
    ZData::IIndependentMeasurement*
    AddProxyIndependentMeasurement(ZData::IndependentMeasurementType::Enum type,
                                   ZDataBundle* bundle) override;
    // Deleted on the next garbage-collection tick; one the store does not list is ignored.
    void ReleaseIndependentMeasurementType(ZData::IIndependentMeasurement* measurement) override;

    // The caller owns the returned transport, which is freed with the unique_ptr.
    std::unique_ptr<ZData::IMultiMeasurementDataTransport>
    GetDataTransportForSensorMeasurements(unsigned int runNumber, bool unlimited, int previewLimit) override;
    // The map gives start indexes by measurement ID, so measurements that have got to different
    // points can continue from their own positions.
    std::unique_ptr<ZData::IMultiMeasurementDataTransport> GetDataTransportForSensorMeasurementsAtIndex(
        unsigned int runNumber, bool unlimited,
        const QMap<ExperimentUID, unsigned int>& startIndexes) override;
    std::unique_ptr<ZData::IMultiMeasurementDataTransport> ConstructDataTransportObject() override;
    // Borrows the transport through a plain pointer: the caller still owns it afterwards. The run
    // number is passed separately and has to be the one the transport was made for.
    int
    SynchronizeSensorMeasurementsViaDataTransport(unsigned int runNumber,
                                                  ZData::IMultiMeasurementDataTransport* transport) override;
    // End of tokens, bundles, proxy independent measurements and transports

private:
    // Private, so outside code cannot make a store that StartRepository has not registered.
    ZDataRepository();
    // A friend declaration with a qualified name does not introduce that name. StartRepository
    // must already be declared in namespace ZData by a header included above, or this line does
    // not compile.
    friend void ZData::StartRepository();

    // The participants of a run operation, in the order the operations address them.
    QList<ZDataMeasurement*> RunParticipants() const;
    // Video sources are listed apart because they are handled as ZVideoDataSource and not as
    // ZDataMeasurement. A step meant for the whole run has to go through both lists.
    QList<ZVideoDataSource*> RunVideoSources() const;
    ZDataMeasurement* MasterTimeParticipant() const;
    ZDataMeasurement* MasterDateTimeParticipant() const;
    ZDataMeasurement* DataTimerParticipant() const;
    void SetRunTimeParameter(const ExperimentUID& parameter);
    // Every hardware event the store follows, with its handler, in subscription order.
    template <class Apply> void ForEachHardwareSubscription(Vorlan::IVorlan& hardware, Apply apply);
    // Subscribing and unsubscribing can share ForEachHardwareSubscription, passing a different
    // action to the same table. A new hardware event is then a single entry there, and no handler
    // stays attached because one of two lists was forgotten.
    void SubscribeToHardware();
    // Has to work on the manager remembered in mHardware, since that is where the handlers are
    // attached. The pointer is null if there was no manager at Startup, and then there is nothing
    // to detach.
    void UnsubscribeFromHardware();

    bool mStarted = false;
    bool mBusy = false;
    // Owned, deleted sources included.
    ZOwnedList<ZDataSource> mDataSources;
    ZData::RecordingMode::Enum mRecordingMode = ZData::RecordingMode::None;
    ZData::RecordingMode::Enum mPreviousRecordingMode = ZData::RecordingMode::None;
    // Names the parameter set of the run being filled or replayed. ChooseRunSetID supplies an ID
    // for a run number, and CloseRunSet forgets it when the run is over.
    ExperimentUID mRunSetID;
    ZData::DataParameter::DataGroup::Enum mDataGroup = ZData::DataParameter::DataGroup::Undefined;
    double mCountdownTime = 0.0;
    bool mUseCountdown = false;
    // Targets are kept in this one vector; there is no separate field for the single target that
    // SetManualSamplingTarget and GetManualSamplingTarget deal with.
    QVector<ZData::ZDataAddress> mManualSamplingTargets;
    double mStopTime = 0.0;
    // Declared as int, but meant to hold CollectionKind values. It says how the data arrives,
    // whereas mRecordingMode says how it is recorded.
    int mCollectionKind = NoCollection;
    ZCalculationPacing mCalculationPacing;
    QList<RegisteredSystemConstant> mRegisteredSystemConstants;

    // These texts stand until a setter replaces them, so a default that still has its exclamation
    // marks is one that no setter has changed.
    QString mIndexDefaultName = "!Index!";
    QString mFrequencyGroupDefaultName = "!Frequency!";
    QString mClockDefaultName = "!Clock";
    QString mUserEnteredDataDefaultName = "!User Entered Data!";
    QString mCalculationsDefaultName = "!Calculations!";
    QString mExperimentConstantsDefaultName = "!Experiment Constants!";
    QString mVideoDefaultName = "!Video!";
    // Has no initial text, so it is a null QString until its setter is called.
    QString mSpareDefaultName;
    QString mPreviewDataSetDefaultName = "!PreviewDataSet!";
    QString mCalibrationRunDefaultName = "!CalibrationRun!";
    QString mVideoAnalysisDefaultName = "!Video Analysis!";
    QString mHistogramDefaultName = "!Histogram!";
    // %1 is the place marker of QString::arg: filled with Speed, the text becomes !Speed Bins!.
    // Text given to the setter needs a %1 of its own, because arg leaves a string without a marker
    // unchanged and the inserted name would be missing.
    QString mHistogramBinsDefaultName = "!%1 Bins!";
    QString mHistogramCountsDefaultName = "!%1 Counts!";
    QString mFFTDefaultName = "!FFT %1!";
    QString mFFTFrequencyDefaultName = "!%1 Frequency!";
    QString mUserClockTimeDefaultName = "!UserClockTime %1!";
    QString mPredictionSetDefaultName = "!Prediction Set #%1!";
    // NextPredictionSetNumber increments before it returns, so the first pair gets 1 and the
    // second 2; with the default name the first becomes !Prediction Set #1!. Ask once per pair,
    // since a second call would give its two sets different numbers.
    unsigned int mPredictionSetCount = 0;

    ZData::UnitFormat::Enum mUnitFormat = ZData::UnitFormat::NotSet;
    // Owned: deleted on release (on the garbage-collection tick) or with the store.
    QMap<ExperimentUID, ZDataBundle*> mLiveBundles;
    // The same bundles by the interface their owners hold, which may name a bundle released already.
    QHash<ZData::IDataBundle*, ZDataBundle*> mLiveBundlesByInterface;
    // Owned by the list entries above.
    ZWavelengthMeasurement* mMasterWavelength = nullptr;
    // These pointers are aliases of entries in mDataSources. Destroying an entry leaves its alias
    // dangling, so code that empties or rebuilds the list has to deal with the five built-in
    // pointers too.
    ZIndexMeasurement* mMasterIndex = nullptr;
    ZTimeMeasurement* mMasterTime = nullptr;
    ZTimeMeasurement* mMasterDateTime = nullptr;
    ZDataTimer* mDataTimer = nullptr;
    bool mSwitchingReplayMode = false;
    // Repeats until it is stopped, so its handler has to cope with ticks on which there is nothing
    // to do.
    ZTimer mRepositoryTaskTimer{TimerRepeat::Repeat};
    // A storage may report its overflow from a worker thread.
    std::atomic<bool> mOverflowReported{false};
    // Drives DoGarbageCollection. While it is not running, released bundles and proxy columns pile
    // up in the two lists below.
    ZTimer mGarbageCollectionTimer{TimerRepeat::Repeat};
    // Owned until deleted by DoGarbageCollection.
    ZOwnedList<ZDataBundle> mReleasedBundles;
    // Members are destroyed in reverse order of declaration, so both released lists go before
    // mDataSources. A proxy column follows a master measurement in that list, which still exists
    // when the proxy is destroyed; moving these members above mDataSources would reverse that.
    ZOwnedList<ZDataSource> mReleasedProxyMeasurements;
    // Not owned; whoever registers the services also has to end the registration.
    ZCalculationSupport::ICalculationServices* mCalculationServices = nullptr;
    bool mAutoReferenceSensorMeasurements = false;
    // The hardware manager subscribed to at Startup, if any.
    Vorlan::IVorlan* mHardware = nullptr;

    // Document element, run deletion, logged, remote and replayed runs
    // The set ID a run of that number uses: its existing parameter set's, else a new one.
    ExperimentUID ChooseRunSetID(unsigned int run) const;
    // The live data measurements whose data sets follow runs (the masters included).
    QList<ZDataMeasurement*> LiveRunDataMeasurements() const;
    // Every live data measurement and video data source, in list order.
    QList<ZDataMeasurement*> LiveDataMeasurements() const;
    // Deleted sources kept for undo remain in mDataSources, so code that walks that list directly
    // would reach them as well. These helpers leave them out. They return a list of their own, so
    // adding a source does not disturb a loop over the result.
    QList<ZVideoDataSource*> LiveVideoSources() const;
    // The collection settings every way of filling a run starts with; the previous mode is kept for events.
    void EnterCollectionState(ZData::RecordingMode::Enum mode, ZData::DataParameter::DataGroup::Enum group,
                              double countdownTime, bool useCountdown, double stopTime);
    // Repeats the mode, group, countdown and stop time that EnterCollectionState takes. Pass the
    // same values to both, or the master time columns and the store would disagree about the run
    // in progress.
    void StartMasterTimeMeasurements(const ExperimentUID& id, ZData::DataParameter::DataGroup::Enum group,
                                     unsigned int run, ZData::RecordingMode::Enum mode, double countdownTime,
                                     bool useCountdown, double stopTime, bool live);
    // The collection state of an idle store, the previous mode kept.
    void EnterIdleState();
    // Writes the run's stop time when it is a run of group 1 and forgets the set ID.
    void CloseRunSet();
    // Adds a source made from the document, unless a live source already has its ID.
    bool AddOpenedDataSource(std::unique_ptr<ZDataSource> source);
    // A built-in source reads its child of that name, when there is one, but keeps its own ID when the
    // document's is null or names another live source.
    void OpenBuiltInSource(QDomElement& parent, const QString& tag, ZDataSource* source);
    // GetSurrogateTimeSync lends this pointer out, so a caller that keeps it beyond the remote run
    // is left with a dangling one. As the last member declared it is destroyed first, while the
    // sources still exist.
    std::unique_ptr<SurrogateTimeSync> mSurrogateTimeSync;
};
