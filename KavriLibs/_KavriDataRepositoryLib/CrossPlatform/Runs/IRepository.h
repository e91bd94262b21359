/*
 * Declares the abstract interface through which data sources are named, created, found, removed
 * and watched for changes. A source is addressed by an ExperimentUID and a column by a ZDataToken,
 * which can be compared here and turned into readable data. Saving and the control of runs come in
 * through the two base classes. The events carry the repository as their sender, so a handler
 * needs no global lookup to act on it. The free functions at the end manage the process-wide
 * instance, with StartRepository before its use and StopRepository after it.
 */
#pragma once
#include "DataCollectionEventArgs.h"
#include "DataSummaryFilter.h"
#include "ExperimentUID.h"
#include "IRepositoryRunControl.h"
#include "ISavable.h"
#include "ManualSamplingTargetsChangedEventArgs.h"
#include "RepositoryErrorEventArgs.h"
#include "ZDataEnums.h"
#include "ZDataParameter.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceEventArgs.h"
#include "ZDataSourceGenericTypeUnitChangedArgs.h"
#include "ZDataSourceReplacedEventArgs.h"
#include "ZDataSourceUndeletedEventArgs.h"
#include "ZDataToken.h"
#include "ZEvent.h"
#include "ZUnitType.h"
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

class ZDataSummary;
class ZDataSummaryDefinition;
// SynchronizeExperimentClockTime takes this type by value, which a declaration allows while the
// type is incomplete; a caller or an implementation needs the full definition.
class ZDataValue;

namespace Vorlan
{
class IVideoSensor;
} // namespace Vorlan

namespace ZCalculationSupport
{
class ICalculationServices;
}

namespace ZData
{
class IAnalysisObjectInfo;
class ICalculationMeasurement;
class IDataBundle;
class IDataBundleOwner;
class IDataControl;
class IDataMeasurement;
class IDataRead;
// Transports are handed out in a unique_ptr, whose default deleter needs the complete type, so a
// caller must include the transport's header where the pointer is destroyed.
class IMultiMeasurementDataTransport;
class IDataSource;
class IDataTimeSyncAndControl;
class IImmediateCalculation;
class IModelRangeMeasurement;
class ISensorMeasurement;
class ISingleValueDataSource;
class IVideoAnalysisMeasurement;
class IVideoDataSource;

// The data repository: the one store of every data column, its runs and its events.
class IRepository : public ISavable, public IRepositoryRunControl
{
public:
    // The argument object is passed by non-const reference, so a handler is able to change what it
    // was given; treat it as shared for the length of the call.
    ZEvent<IRepository&, ZDataSourceEventArgs&> DataSourceAdded;
    ZEvent<IRepository&, ZDataSourceDeletedEventArgs&> DataSourceDeleted;
    ZEvent<IRepository&, ZDataSourceUndeletedEventArgs&> DataSourceUndeleted;
    ZEvent<IRepository&, DataCollectionEventArgs&> DataCollectionStarted;
    ZEvent<IRepository&, DataCollectionEventArgs&> DataCollectionStopped;
    // The arguments are const here, unlike in the other events, so a handler can compare the two
    // target lists but not alter them.
    ZEvent<IRepository&, const ManualSamplingTargetsChangedEventArgs&> ManualSamplingTargetsChanged;
    // The arguments carry only a code, such as RepositoryErrorEventArgs::DataStorageOverflow, and
    // do not say which source is affected.
    ZEvent<IRepository&, RepositoryErrorEventArgs&> RepositoryError;
    ZEvent<IRepository&, ZDataSourceReplacedEventArgs&> DataSourceReplaced;
    ZEvent<IRepository&, ZDataSourceGenericTypeUnitChangedArgs&> DataSourceGenericTypeUnitChanged;

    // Being virtual, it lets the repository be deleted through this interface and still run the
    // implementation's own destructor.
    ~IRepository() override = default;

    // --- Default names ---
    virtual void SetIndexDefaultName(QString name) = 0;
    virtual void SetFrequencyGroupDefaultName(QString name) = 0;
    virtual void SetClockDefaultName(QString name) = 0;
    virtual void SetUserEnteredDataDefaultName(QString name) = 0;
    virtual void SetCalculationsDefaultName(QString name) = 0;
    virtual void SetExperimentConstantsDefaultName(QString name) = 0;
    virtual void SetVideoDefaultName(QString name) = 0;
    virtual void SetSpareDefaultName(QString name) = 0;
    virtual void SetPreviewDataSetDefaultName(QString name) = 0;
    // This interface can only set the name; IDataStore declares the matching getter for the
    // library's own layers. The same holds for the histogram, FFT and prediction-set names below.
    virtual void SetCalibrationRunDefaultName(QString name) = 0;
    virtual void SetVideoAnalysisDefaultName(QString name) = 0;
    virtual void SetHistogramBinsDefaultName(QString name) = 0;
    virtual void SetHistogramCountsDefaultName(QString name) = 0;
    virtual void SetFFTDefaultName(QString name) = 0;
    virtual void SetFFTFrequencyDefaultName(QString name) = 0;
    virtual void SetUserClockTimeDefaultName(QString name) = 0;
    // IDataStore offers this name together with NextPredictionSetNumber, so a new pair of
    // prediction sets can have both a name and a number.
    virtual void SetPredictionSetDefaultName(QString name) = 0;

    // --- Class-wide default names of the source classes ---
    virtual void SetAutoDataSetName(QString name) = 0;
    virtual void SetDefaultRunFormatString(QString format) = 0;
    virtual void SetTimeDefaultLongName(QString name) = 0;
    virtual void SetTimeDefaultShortName(QString name) = 0;
    virtual void SetTimeDefaultMeasurementName(QString name) = 0;
    virtual void SetTimeDefaultGenericName(QString name) = 0;
    virtual void SetTimeDefaultSymbolName(QString name) = 0;
    virtual void SetFrequencyDefaultName(QString name) = 0;
    virtual void SetCalculationModelDataSetDefaultName(QString name) = 0;
    virtual void SetCalculationSetDataSetDefaultName(QString name) = 0;
    virtual void SetCalculationRangeDataSetDefaultName(QString name) = 0;

    virtual void SetUnitFormatForDefaultUnits(UnitFormat::Enum format) = 0;
    virtual UnitFormat::Enum GetUnitFormatForDefaultUnits() const = 0;

    // Empties the store for a new or opened document.
    virtual void Reset() = 0;

    virtual int GetNumDataSources(DataSourceType::Enum type) const = 0;
    // This is not const, although it returns a name, so it cannot be called through a const
    // repository.
    virtual QString GetNamingConventionName(IDataSource* source) = 0;

    // --- Summaries ---
    virtual void GetDataSummaryList(ZDataSummary& summary, const ZDataSummaryDefinition& definition,
                                    DataSummaryFilter::Enum filter, DataSetFilter::Enum dataSetFilter,
                                    GenericMeasurementType::Enum genericType, UnitType::Enum unitFamily,
                                    const QList<GenericMeasurementType::Enum>& excluded) = 0;
    // The result comes back through the reference. It has the type that GetDataSummaryList takes
    // as its definition, so it can be passed straight on to that call.
    virtual void GetStockMeasurementGroupDefinition(ZDataSummaryDefinition& definition) const = 0;

    // --- Data transports (each new transport belongs to the caller) ---
    virtual std::unique_ptr<IMultiMeasurementDataTransport>
    GetDataTransportForSensorMeasurements(unsigned int runNumber, bool unlimited, int previewLimit) = 0;
    // Each identifier in startIndexes can have a start index of its own, for example 100 for one
    // and 250 for another, where the call above takes a single previewLimit.
    virtual std::unique_ptr<IMultiMeasurementDataTransport>
    GetDataTransportForSensorMeasurementsAtIndex(unsigned int runNumber, bool unlimited,
                                                 const QMap<ExperimentUID, unsigned int>& startIndexes) = 0;
    // Takes neither a run number nor limits, unlike the two calls above, so no run can be selected
    // through it.
    virtual std::unique_ptr<IMultiMeasurementDataTransport> ConstructDataTransportObject() = 0;
    // 0, or the code with which the first refused transport's data set turned its text down.
    virtual int SynchronizeSensorMeasurementsViaDataTransport(unsigned int runNumber,
                                                              IMultiMeasurementDataTransport* transport) = 0;
    // The other program's experiment clock; heard only during a remote run.
    virtual void SynchronizeExperimentClockTime(ZDataValue time) = 0;

    // --- Lookups (live sources unless stated) ---
    virtual IDataSource* GetDataSource(const ExperimentUID& id) const = 0;
    // The exception to the live-source rule above. Finding a deleted source does not make it live
    // again; that takes RecoverDataSource.
    virtual IDataSource* GetDeletedDataSource(const ExperimentUID& id) const = 0;
    // This and the typed lookups below return raw pointers to sources that the store keeps, so the
    // caller must not delete them. Across a removal, hold on to the identifier rather than the
    // pointer.
    virtual IVideoDataSource* GetVideoDataSource(const ExperimentUID& id) const = 0;
    virtual IDataMeasurement* GetDataMeasurement(const ExperimentUID& id) const = 0;
    virtual ISensorMeasurement* GetSensorMeasurement(const ExperimentUID& id) const = 0;
    virtual ISingleValueDataSource* GetSingleValueDataSource(const ExperimentUID& id) const = 0;
    virtual IVideoAnalysisMeasurement* GetVideoAnalysisMeasurement(const ExperimentUID& id) const = 0;
    virtual IDataControl* GetDataControl(const ExperimentUID& id) const = 0;

    // --- Factories and the registry ---
    virtual void RegisterSystemConstant(ConfiguredSystemConstantType::Enum type, const QString& name,
                                        const QString& symbol, const ZDataValue& value,
                                        GenericMeasurementType::Enum genericType, UnitType::Enum unit) = 0;
    // The unit is given as text here, in place of the generic measurement type and the UnitType of
    // the overload above. The number of arguments, five or six, selects the overload.
    virtual void RegisterSystemConstant(ConfiguredSystemConstantType::Enum type, const QString& name,
                                        const QString& symbol, const ZDataValue& value,
                                        const QString& customUnit) = 0;
    virtual ZDataToken AddExperimentalConstant(const QString& name, const ZDataValue& value,
                                               bool userDefined) = 0;
    // States the unit as text; the overload with three arguments leaves the unit unstated.
    virtual ZDataToken AddExperimentalConstant(const QString& name, const ZDataValue& value, bool userDefined,
                                               const QString& unit) = 0;
    virtual ZDataToken AddUserEnteredData(const QString& name, DataType::Enum type, bool tracksRuns) = 0;
    // The caller chooses the identifier here, which it needs when other objects already refer to
    // the data by that identifier; the overload above takes none.
    virtual ZDataToken AddUserEnteredData(const QString& name, DataType::Enum type, bool tracksRuns,
                                          const ExperimentUID& id) = 0;
    // The second argument is the storage type, not the DataType that AddUserEnteredData takes in
    // the same place, and no DataType can be given.
    virtual ZDataToken AddBufferedUserEnteredData(const QString& name, BufferStorageType::Enum storage,
                                                  IndependentVariableType::Enum independentType,
                                                  bool tracksRuns) = 0;
    // Both arguments are plain bools, with run tracking first and fixed length second, so a
    // swapped call still compiles.
    virtual ZDataToken AddUserClockTimer(bool tracksRuns, bool useFixedLengthDataSets) = 0;
    // The sensor and the analysis information are raw pointers, so their types pass no ownership,
    // unlike the unique_ptr of AddDataSource.
    virtual ZDataToken AddVideoAnalysisMeasurement(GenericMeasurementType::Enum genericType,
                                                   const QString& name, const QString& qualifier,
                                                   IndependentVariableType::Enum independentType,
                                                   Vorlan::IVideoSensor* videoSensor,
                                                   IAnalysisObjectInfo* analysisInfo) = 0;
    virtual ZDataToken AddSnapshotMeasurement(GenericMeasurementType::Enum genericType, const QString& name,
                                              ExperimentUID source, MeasurementSnapshotType::Enum type) = 0;
    // The arguments independentType and naturalIndependentType share one enum and stand side by
    // side, as do the bools singleDataSet and dataSetsTrackRuns. A call that swaps either pair
    // still compiles, so check the order at each call.
    virtual ZDataToken AddConfigurableMeasurement(
        const QString& name, GenericMeasurementType::Enum genericType, DataParameter::DataGroup::Enum group,
        BufferStorageType::Enum storage, DataType::Enum dataType,
        IndependentVariableType::Enum independentType, IndependentVariableType::Enum naturalIndependentType,
        bool singleDataSet, bool dataSetsTrackRuns, RunTrackingMode::Enum trackingMode, bool toBeSaved) = 0;
    // The base is given as an object and not as an identifier, so a caller that has only the
    // identifier must look it up first, for example with GetSensorMeasurement.
    virtual ZDataToken AddVirtualSensorMeasurement(ISensorMeasurement* base, const QString& name) = 0;
    // Returns the measurement itself where the Add calls above return a token, so the caller can
    // set it up at once.
    virtual ICalculationMeasurement* CreateCalculationMeasurement(const QString& name) = 0;
    virtual ICalculationMeasurement* CreateCalculationMeasurement(const QString& name,
                                                                  const ExperimentUID& id) = 0;
    virtual IImmediateCalculation* CreateImmediateCalculation(const QString& name) = 0;
    virtual IImmediateCalculation* CreateImmediateCalculation(const QString& name,
                                                              const ExperimentUID& id) = 0;
    virtual IModelRangeMeasurement* CreateModelRange(const QString& name, double begin, double end,
                                                     int steps) = 0;
    virtual IVideoDataSource* CreateVideoDataSource(const QString& name) = 0;
    // The store keeps the source, or frees it when it refuses it (null, a kind it does not keep, or an
    // identifier a live source has); true when kept.
    virtual bool AddDataSource(std::unique_ptr<IDataSource> source) = 0;
    // With keepForUndo the store is asked to hold on to the removed source for a later recovery;
    // pass false only when the removal is meant to be final.
    virtual bool RemoveDataSource(const ExperimentUID& id, bool keepForUndo) = 0;
    // Takes the identifier that the source had when it was removed. Check the result before
    // looking the source up among the live ones.
    virtual bool RecoverDataSource(const ExperimentUID& id) = 0;
    // The old identifier comes first. Both have the same type, so a swapped call compiles, and no
    // result tells the caller what happened.
    virtual void ReplaceDataSource(const ExperimentUID& oldID, const ExperimentUID& newID, bool flag) = 0;

    // --- Collection state ---
    virtual bool IsCollectingData() const = 0;
    // The sample estimate in IDataStore depends on this: Manual gives 10 whatever the period, and
    // another mode gives the standard estimate.
    virtual RecordingMode::Enum GetRecordingMode() const = 0;
    virtual bool IsSwitchingReplayMode() const = 0;

    // --- Bundles (the store owns them until released) and data tokens ---
    virtual IDataBundle* CreateDataBundle1D(IDataBundleOwner* owner) = 0;
    virtual IDataBundle* CreateDataBundle2D(IDataBundleOwner* owner) = 0;
    virtual IDataBundle* CreateDataBundlenD(IDataBundleOwner* owner) = 0;
    virtual IDataBundle* CreateDataBundleFFT(IDataBundleOwner* owner) = 0;
    virtual IDataBundle* CreateDataBundleHistogram(IDataBundleOwner* owner) = 0;
    virtual IDataBundle* CreateDataBundleCurveFit(IDataBundleOwner* owner) = 0;
    // The counterpart of the CreateDataBundle calls. As the store owns the bundles, a caller gives
    // one back here instead of deleting it and must not use the pointer afterwards.
    virtual void ReleaseBundleInterface(IDataBundle* bundle) = 0;
    virtual ZDataToken GetDataToken(const ExperimentUID& sourceID, const ExperimentUID& setID) const = 0;
    virtual ZDataToken GetDataToken(const ExperimentUID& sourceID, const ExperimentUID& setID,
                                    UnitType::Enum unit) const = 0;
    // Selects the data set by its name, where the overload above uses its identifier; the type of
    // the second argument decides which one is called.
    virtual ZDataToken GetDataToken(const ExperimentUID& sourceID, const QString& setName,
                                    UnitType::Enum unit) const = 0;
    // Time, date-time, index and wavelength are also the kinds for which a bundle can get a column
    // of its own through IDataStore::AddProxyIndependentMeasurement.
    virtual ZDataToken GetTimeDataToken() const = 0;
    virtual ZDataToken GetDateTimeDataToken() const = 0;
    virtual ZDataToken GetIndexDataToken() const = 0;
    virtual ZDataToken GetWavelengthDataToken() const = 0;
    virtual ZDataToken GetWildCardDataToken() const = 0;
    // Differs from the equality operator in that the caller chooses the criterion, so the same two
    // tokens can match under one criterion and not under another.
    virtual bool CompareTokens(const ZDataToken& a, const ZDataToken& b,
                               MatchCriteria::Enum criteria) const = 0;
    virtual ExperimentUID GetDataSetIDFromDataGroupID(const ExperimentUID& sourceID,
                                                      DataParameter::DataGroup::Enum group,
                                                      unsigned int number) const = 0;
    // Goes the other way from GetDataSetIDFromDataGroupID, from a token to a group and number.
    // There is no status result, so set both variables beforehand if an untouched one must be
    // recognised.
    virtual void GetDataGroupAndNumber(const ZDataToken& token, DataParameter::DataGroup::Enum& group,
                                       unsigned int& number) const = 0;
    // --- Runs (their control, deletion, recovery and replay come from IRepositoryRunControl) ---
    virtual bool DoesAnySensorMeasurementHaveRun(const ExperimentUID& setID) const = 0;
    virtual bool HasGPSData() const = 0;
    // A null sync is ignored; the data timer follows the registered ones.
    virtual void RegisterDataReplayTimeSync(IDataTimeSyncAndControl* sync) = 0;
    // Pass the pointer that was registered, and do so before that object is destroyed, because the
    // data timer follows the registered ones.
    virtual void UnregisterDataReplayTimeSync(IDataTimeSyncAndControl* sync) = 0;

    virtual void GetListOfDataGroupsForDataSource(const ExperimentUID& id,
                                                  QList<DataParameter::DataGroup::Enum>& groups) = 0;
    // The result is a raw pointer, so its type passes no ownership to the caller.
    virtual IDataRead* GetDataFromToken(const ZDataToken& token) const = 0;
    virtual ExperimentUID GetCurrentMonitorSetID() const = 0;
    // The name is an output argument; check the result before using it.
    virtual bool GetDataSetName(QString& name, const ZDataToken& token) const = 0;

    // --- References and names ---
    virtual void AddMeasurementReference(const ZDataToken& token) = 0;
    // Balances AddMeasurementReference, so pass the token whose reference is being given up.
    virtual void RemoveMeasurementReference(const ZDataToken& token) = 0;
    virtual void SetAutoReferenceSensorMeasurements(bool on) = 0;
    // The name is read under the given convention, so pass the convention under which that name
    // was formed.
    virtual IDataSource* FindDataSource(const QString& name, NamingConventionID::Enum convention) const = 0;
    virtual bool CheckDuplicateMeasurementName(const QString& name,
                                               NamingConventionID::Enum convention) const = 0;
    virtual bool CheckDuplicateMeasurementNameWithID(const QString& name, NamingConventionID::Enum convention,
                                                     const ExperimentUID& id) const = 0;

    // The store keeps the calculator's services and makes no call on them.
    virtual void RegisterCalculationServices(ZCalculationSupport::ICalculationServices* services) = 0;
    // Call this before the services are destroyed, since the store holds only the raw pointer it
    // was given.
    virtual void UnregisterCalculationServices() = 0;
};

// The one process-wide entry to the repository: the registered one, null before the start and after the
// stop. It never makes one. The layers of this library and the calculator never call it: they are handed
// the repository by whoever makes them; the program and the libraries above it may.
IRepository* Repository();
// Tests register a stand-in; the start registers the repository it makes.
void SetRepository(IRepository* repository);
// Makes, starts and registers the repository; a started one is left as it is.
void StartRepository();
// Shuts the started repository down, deletes it and unregisters it, then stops the run-parameter manager.
void StopRepository();
} // namespace ZData
