/*
 * Gives tests both ends of the data repository: small sources and measurements with fixed answers,
 * and a store that can be handed to them in place of a real one. A source takes its store as a
 * ZData::IDataStore pointer at construction, so one FakeRepository can serve several sources and
 * collect their notifications in a single ordered list. Events travel the other way, from a source
 * to a listener that turns them into text or lists for a test to compare. SourceEventLog attaches
 * itself when built, whereas DeletionListener hears nothing until a test connects its handler. The
 * store learns of sources and recording state only through public fields that the test fills in.
 */
#pragma once
#include "IDataMeasurement.h"
#include "IMultiMeasurementDataTransport.h"
#include "IDataStore.h"
#include "ZDataAddress.h"
#include "ZDataToken.h"
#include "ZDataValue.h"
#include "ZDataMeasurementFamily.h"
#include "ZDataSourceFamily.h"
#include "ZEventHandlerHost.h"

#include <QMap>
#include <QStringList>

namespace KavriTest
{
// A plain data source: a family of the data-source base with fixed answers.
class TestDataSource : public ZDataSourceFamily<ZDataSource, ZData::IDataSource>
{
public:
    // With only a store given, the source is a calculation that allows custom units. The base is
    // built before mType and mCustomUnitsAllowed are set, and virtual calls made during base
    // construction do not reach the overrides below, so the base cannot pick up these two settings
    // while it is being built.
    explicit TestDataSource(ZData::IDataStore* store,
                            ZData::DataSourceType::Enum type = ZData::DataSourceType::Calculation,
                            bool customUnitsAllowed = true)
        : ZDataSourceFamily<ZDataSource, ZData::IDataSource>(store), mType(type),
          mCustomUnitsAllowed(customUnitsAllowed)
    {
        // Each object gets a fresh random ID, so two sources in one test do not collide. A test
        // that needs a known ID can call SetDataSourceID afterwards, since the using declaration
        // below makes it public; a store that already lists the source under its old ID has to be
        // updated by hand.
        SetDataSourceID(ExperimentUID(QUuid::createUuid()));
    }
    // The call is made here, and not left to a base destructor, so that it runs while the object
    // is still a complete TestDataSource with its fields and overrides in place.
    ~TestDataSource() override { DisconnectAllEvents(); }

    // The type is whatever the constructor was given, which lets one class stand for several kinds
    // of source. The remaining answers do not follow it: a source built with another type still
    // reports category 0, numeric data and no data sets.
    ZData::DataSourceType::Enum GetDataSourceType() const override { return mType; }
    int GetDataSourceCategory() const override { return 0; }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    // This and the next two answers share one flag, so the three unit permissions are granted or
    // refused together. A test that needs them to differ has to derive a class and override one.
    bool CanSetCustomUnit() const override { return mCustomUnitsAllowed; }
    bool CanSetGenericTypeAndBaseUnit() const override { return mCustomUnitsAllowed; }
    bool CanSetGenericTypeAndCustomUnit() const override { return mCustomUnitsAllowed; }
    // The source claims no data sets, and DataSetsTrackRuns agrees by answering false. Changing
    // one without the other would describe a source that tracks runs in sets it says it does not
    // have.
    bool HasDataSets() const override { return false; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return 1e-6; }

    using ZDataSource::SetDataSourceID;

private:
    ZData::DataSourceType::Enum mType;
    // Kept after mType because members are initialised in declaration order, which the
    // constructor's initialiser list follows.
    bool mCustomUnitsAllowed;
};

// A data measurement whose sets are stored as numbers.
class TestMeasurement : public ZDataMeasurementFamily<ZData::IDataMeasurement>
{
public:
    // The default argument is evaluated anew at each construction, so measurements built without
    // an ID get different ones. Passing an ID suits a test that must know it beforehand or build a
    // second object with the same one. Unlike TestDataSource, the ID goes straight to the base
    // constructor instead of being set afterwards.
    explicit TestMeasurement(ZData::IDataStore* store,
                             const ExperimentUID& id = ExperimentUID(QUuid::createUuid()))
        : ZDataMeasurementFamily<ZData::IDataMeasurement>(store, id)
    {
    }
    // As in TestDataSource, the call comes first in destruction, before any part of the
    // measurement is torn down.
    ~TestMeasurement() override { DisconnectAllEvents(); }

    // The type is fixed here, not chosen by the caller, so code that branches on it takes the
    // user-entered path for each TestMeasurement.
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::UserEnteredMeasurement;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return false; }
    // True here and false in TestDataSource, so the two classes between them cover both branches
    // of code that asks whether sets belong to runs.
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return 1e-6; }
    // Has to stay in step with GetDataType, which also answers Numbers; a buffer kind that
    // disagreed with the data type would describe a measurement whose values do not fit its
    // storage.
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }

    using ZDataMeasurement::SetCollectingDataSet;
    using ZDataMeasurement::SetRecordingMode;
};

// Records the events of a source, in order, as short texts.
class SourceEventLog : public ZEventHandlerHost
{
public:
    // Subscribes to six events at once, so anything the source raises before this point is missing
    // from the log. Build the log after the source is set up to record only what the test itself
    // causes. The delegates are bound to this object's address, so it must stay where it was
    // built; a copy would not be subscribed by this constructor.
    explicit SourceEventLog(ZData::IDataSource& s)
    {
        s.NameChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnName));
        s.VisibilityChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnVisibility));
        s.BaseUnitChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnBaseUnit));
        s.DefaultUnitChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnDefaultUnit));
        s.DefaultErrorChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnError));
        s.DefaultNumberFormatterChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnFormatter));
    }
    void OnName(ZData::IDataSource&, ZData::ZNameChangedEventArgs& a)
    {
        // Both names go into one arg call, which fills %2 and %3 in a single pass, so marker-like
        // text inside a name is left alone. Take a kind that prints as 0, old name "a%3" and new
        // name "b": the result is "Name 0:a%3>b". With two chained calls the second would also
        // replace the %3 inside the old name and give "Name 0:ab>b".
        log << QString("Name %1:%2>%3").arg(a.GetNameKind()).arg(a.GetOldName(), a.GetNewName());
    }
    void OnVisibility(ZData::IDataSource&, ZData::ZVisibilityChangedEventArgs& a)
    {
        // The old state comes first and the new one second. Bool values are written by arg as
        // numbers, so a change from shown to hidden reads "Visible 1>0", not "true>false".
        log << QString("Visible %1>%2").arg(a.GetOldVisible()).arg(a.GetNewVisible());
    }
    void OnBaseUnit(ZData::IDataSource&, ZData::ZUnitChangedEventArgs& a)
    {
        // Each chained arg fills the lowest-numbered marker still left, so the calls must stay in
        // the order old unit, new unit, flag. Units that print as 3 and 5 with a flag that prints
        // as 1 give "Base 3>5:1".
        log << QString("Base %1>%2:%3").arg(a.GetOldUnit()).arg(a.GetNewUnit()).arg(a.GetFlag());
    }
    void OnDefaultUnit(ZData::IDataSource&, ZData::ZUnitChangedEventArgs& a)
    {
        // Same layout as the base unit entry with a different first word, which is what lets a
        // test tell the two apart when one action raises both, and see which came first.
        log << QString("Default %1>%2:%3").arg(a.GetOldUnit()).arg(a.GetNewUnit()).arg(a.GetFlag());
    }
    // Only the fact of the event is kept, as for the formatter below. A test that cares about the
    // new error or formatter has to read it from the source.
    void OnError(ZData::IDataSource&, ZData::ZErrorChangedEventArgs&) { log << "Error"; }
    void OnFormatter(ZData::IDataSource&, ZData::ZNumberFormatterChangedEventArgs&) { log << "Formatter"; }

    // One list for all six handlers, so its order is the order of delivery across event kinds.
    // Clearing it between steps leaves the subscriptions untouched and makes the next comparison
    // start from empty.
    QStringList log;
};

// Records each SourceDeleted event: who raised it, whom it names and whether it can be undone.
class DeletionListener : public ZEventHandlerHost
{
public:
    // The class has no constructor that subscribes, so a test adds this handler to the event
    // itself. One listener may be added to several sources, and the recorded sender then tells
    // them apart.
    void OnDeleted(ZData::IDataSource& sender, ZData::ZDataSourceDeletedEventArgs& args)
    {
        // The sender and the source named in the arguments are stored separately because they need
        // not be the same object. One entry goes into each list per event, so index i in all three
        // describes the same deletion.
        senders.append(&sender);
        named.append(args.GetDataSource());
        recoverable.append(args.IsRecoverable());
    }
    // Plain pointers that keep nothing alive. Once a source is destroyed its entry may still be
    // compared with a remembered address, but must not be dereferenced.
    QList<ZData::IDataSource*> senders;
    QList<ZData::IDataSource*> named;
    QList<bool> recoverable;
};

namespace NeutralRepositoryDetail
{
using namespace ZData;

// Every repository operation with a neutral answer; test stand-ins override what they need.
class NeutralRepository : public IDataStore
{
public:
    // The getters that return a const reference need an object that outlives the call, which is
    // why they hand out a member; a reference to a temporary empty string would dangle. The result
    // is valid as long as this repository lives.
    const QString& GetCalibrationRunDefaultName() const override { return mNoName; }
    const QString& GetHistogramBinsDefaultName() const override { return mNoName; }
    const QString& GetHistogramCountsDefaultName() const override { return mNoName; }
    const QString& GetFFTDefaultName() const override { return mNoName; }
    const QString& GetFFTFrequencyDefaultName() const override { return mNoName; }
    const QString& GetPredictionSetDefaultName() const override { return mNoName; }
    // Empty braces give the zero value of the return type: 0, false, a null pointer, or an empty
    // smart pointer, and a default-constructed object for class types. Here that means 0 on each
    // call, so numbers drawn from it do not increase; a test that needs distinct numbers has to
    // override it.
    unsigned int NextPredictionSetNumber() override { return {}; }
    // For an enum the empty braces mean the enumerator with value 0, whatever its name is.
    // Reordering such an enum would change the neutral answer without touching this class.
    RecordingMode::Enum GetPreviousRecordingMode() const override { return {}; }
    const ExperimentUID& GetRunParameterSetID() const override { return mNoRun; }
    double GetCountdownTime() const override { return {}; }
    bool GetUseCountdown() const override { return {}; }
    bool IsReplayingRun(const ExperimentUID&) const override { return {}; }
    void PrepareNewRunParameters(ExperimentUID, unsigned int, QString) override {}
    // The caller's vector is neither filled nor cleared, so runs already in it are still there
    // afterwards.
    void GetListOfRunsForSensorMeasurements(QVector<unsigned int>&) const override {}
    DataError::Enum OffsetIndependentData(ExperimentUID, ExperimentUID, double) override { return {}; }
    DataError::Enum OffsetDependentData(ExperimentUID, ExperimentUID, double) override { return {}; }
    ZDataToken GetIndependentMeasurementTypeDataToken(IndependentMeasurementType::Enum) const override
    {
        return {};
    }
    IIndependentMeasurement* AddProxyIndependentMeasurement(IndependentMeasurementType::Enum,
                                                            ZDataBundle*) override
    {
        return {};
    }
    void ReleaseIndependentMeasurementType(IIndependentMeasurement*) override {}
    IBundleDetail* GetIBundleDetailInterface(IDataBundle*) const override { return {}; }
    // Null even after RegisterCalculationServices, which ignores its argument. Code under test
    // that needs calculation services requires a derived class that stores or supplies them.
    ZCalculationSupport::ICalculationServices* GetCalculationServices() const override { return {}; }

    void Save(QDomElement&) override {}
    void Open(QDomElement&) override {}
    void SetIndexDefaultName(QString) override {}
    void SetFrequencyGroupDefaultName(QString) override {}
    void SetClockDefaultName(QString) override {}
    void SetUserEnteredDataDefaultName(QString) override {}
    void SetCalculationsDefaultName(QString) override {}
    void SetExperimentConstantsDefaultName(QString) override {}
    void SetVideoDefaultName(QString) override {}
    void SetSpareDefaultName(QString) override {}
    void SetPreviewDataSetDefaultName(QString) override {}
    // The name setters discard their argument, so a set followed by a get does not round-trip:
    // GetCalibrationRunDefaultName still returns an empty string after this call. The unit format
    // setter behaves the same way.
    void SetCalibrationRunDefaultName(QString) override {}
    void SetVideoAnalysisDefaultName(QString) override {}
    void SetHistogramBinsDefaultName(QString) override {}
    void SetHistogramCountsDefaultName(QString) override {}
    void SetFFTDefaultName(QString) override {}
    void SetFFTFrequencyDefaultName(QString) override {}
    void SetUserClockTimeDefaultName(QString) override {}
    void SetPredictionSetDefaultName(QString) override {}
    void SetAutoDataSetName(QString) override {}
    void SetDefaultRunFormatString(QString) override {}
    void SetTimeDefaultLongName(QString) override {}
    void SetTimeDefaultShortName(QString) override {}
    void SetTimeDefaultMeasurementName(QString) override {}
    void SetTimeDefaultGenericName(QString) override {}
    void SetTimeDefaultSymbolName(QString) override {}
    void SetFrequencyDefaultName(QString) override {}
    void SetCalculationModelDataSetDefaultName(QString) override {}
    void SetCalculationSetDataSetDefaultName(QString) override {}
    void SetCalculationRangeDataSetDefaultName(QString) override {}
    void SetUnitFormatForDefaultUnits(UnitFormat::Enum) override {}
    UnitFormat::Enum GetUnitFormatForDefaultUnits() const override { return {}; }
    void Reset() override {}
    int GetNumDataSources(DataSourceType::Enum) const override { return {}; }
    QString GetNamingConventionName(IDataSource*) override { return {}; }
    void GetDataSummaryList(ZDataSummary&, const ZDataSummaryDefinition&, DataSummaryFilter::Enum,
                            DataSetFilter::Enum, GenericMeasurementType::Enum, UnitType::Enum,
                            const QList<GenericMeasurementType::Enum>&) override
    {
    }
    void GetStockMeasurementGroupDefinition(ZDataSummaryDefinition&) const override {}
    // The returned pointer is empty, as it is from the other two functions here that return a
    // transport. A caller has to test it before use, and
    // SynchronizeSensorMeasurementsViaDataTransport reports 0 whatever it is given.
    std::unique_ptr<IMultiMeasurementDataTransport> GetDataTransportForSensorMeasurements(unsigned int, bool,
                                                                                          int) override
    {
        return {};
    }
    std::unique_ptr<IMultiMeasurementDataTransport>
    GetDataTransportForSensorMeasurementsAtIndex(unsigned int, bool,
                                                 const QMap<ExperimentUID, unsigned int>&) override
    {
        return {};
    }
    std::unique_ptr<IMultiMeasurementDataTransport> ConstructDataTransportObject() override { return {}; }
    int SynchronizeSensorMeasurementsViaDataTransport(unsigned int, IMultiMeasurementDataTransport*) override
    {
        return {};
    }
    void SynchronizeExperimentClockTime(ZDataValue) override {}
    // The lookups by ID find nothing. FakeRepository replaces only this one, so the typed lookups
    // below, such as GetDataMeasurement, stay null there even for an ID in its table.
    IDataSource* GetDataSource(const ExperimentUID&) const override { return {}; }
    IDataSource* GetDeletedDataSource(const ExperimentUID&) const override { return {}; }
    IVideoDataSource* GetVideoDataSource(const ExperimentUID&) const override { return {}; }
    IDataMeasurement* GetDataMeasurement(const ExperimentUID&) const override { return {}; }
    ISensorMeasurement* GetSensorMeasurement(const ExperimentUID&) const override { return {}; }
    ISingleValueDataSource* GetSingleValueDataSource(const ExperimentUID&) const override { return {}; }
    IVideoAnalysisMeasurement* GetVideoAnalysisMeasurement(const ExperimentUID&) const override { return {}; }
    IDataControl* GetDataControl(const ExperimentUID&) const override { return {}; }
    void RegisterSystemConstant(ConfiguredSystemConstantType::Enum, const QString&, const QString&,
                                const ZDataValue&, GenericMeasurementType::Enum, UnitType::Enum) override
    {
    }
    void RegisterSystemConstant(ConfiguredSystemConstantType::Enum, const QString&, const QString&,
                                const ZDataValue&, const QString&) override
    {
    }
    // The functions that add something hand back a default-constructed token and create no source,
    // so looking the new item up afterwards finds nothing.
    ZDataToken AddExperimentalConstant(const QString&, const ZDataValue&, bool) override { return {}; }
    ZDataToken AddExperimentalConstant(const QString&, const ZDataValue&, bool, const QString&) override
    {
        return {};
    }
    ZDataToken AddUserEnteredData(const QString&, DataType::Enum, bool) override { return {}; }
    ZDataToken AddUserEnteredData(const QString&, DataType::Enum, bool, const ExperimentUID&) override
    {
        return {};
    }
    ZDataToken AddBufferedUserEnteredData(const QString&, BufferStorageType::Enum,
                                          IndependentVariableType::Enum, bool) override
    {
        return {};
    }
    ZDataToken AddUserClockTimer(bool, bool) override { return {}; }
    ZDataToken AddVideoAnalysisMeasurement(GenericMeasurementType::Enum, const QString&, const QString&,
                                           IndependentVariableType::Enum, Vorlan::IVideoSensor*,
                                           IAnalysisObjectInfo*) override
    {
        return {};
    }
    ZDataToken AddSnapshotMeasurement(GenericMeasurementType::Enum, const QString&, ExperimentUID,
                                      MeasurementSnapshotType::Enum) override
    {
        return {};
    }
    ZDataToken AddConfigurableMeasurement(const QString&, GenericMeasurementType::Enum,
                                          DataParameter::DataGroup::Enum, BufferStorageType::Enum,
                                          DataType::Enum, IndependentVariableType::Enum,
                                          IndependentVariableType::Enum, bool, bool, RunTrackingMode::Enum,
                                          bool) override
    {
        return {};
    }
    ZDataToken AddVirtualSensorMeasurement(ISensorMeasurement*, const QString&) override { return {}; }
    // The functions that create calculations, ranges and video sources return null, so code that
    // goes on to configure the new object needs a derived class that returns one.
    ICalculationMeasurement* CreateCalculationMeasurement(const QString&) override { return {}; }
    ICalculationMeasurement* CreateCalculationMeasurement(const QString&, const ExperimentUID&) override
    {
        return {};
    }
    IImmediateCalculation* CreateImmediateCalculation(const QString&) override { return {}; }
    IImmediateCalculation* CreateImmediateCalculation(const QString&, const ExperimentUID&) override
    {
        return {};
    }
    IModelRangeMeasurement* CreateModelRange(const QString&, double, double, int) override { return {}; }
    IVideoDataSource* CreateVideoDataSource(const QString&) override { return {}; }
    // Ownership is taken even though the answer is false: the source passed in is destroyed along
    // with the parameter. A raw pointer the caller kept to it dangles after the call, so a test
    // that wants to go on using an added source must override this and store the pointer.
    bool AddDataSource(std::unique_ptr<IDataSource>) override { return false; }
    // Reports that nothing was removed, and RecoverDataSource likewise that nothing came back. In
    // FakeRepository an entry in the source table also survives this call.
    bool RemoveDataSource(const ExperimentUID&, bool) override { return {}; }
    bool RecoverDataSource(const ExperimentUID&) override { return {}; }
    void ReplaceDataSource(const ExperimentUID&, const ExperimentUID&, bool) override {}
    bool IsCollectingData() const override { return {}; }
    RecordingMode::Enum GetRecordingMode() const override { return {}; }
    bool IsSwitchingReplayMode() const override { return {}; }
    // The bundle creators return null, which is why ReleaseBundleInterface has nothing to free. An
    // override that allocates a bundle has to override the release as well.
    IDataBundle* CreateDataBundle1D(IDataBundleOwner*) override { return {}; }
    IDataBundle* CreateDataBundle2D(IDataBundleOwner*) override { return {}; }
    IDataBundle* CreateDataBundlenD(IDataBundleOwner*) override { return {}; }
    IDataBundle* CreateDataBundleFFT(IDataBundleOwner*) override { return {}; }
    IDataBundle* CreateDataBundleHistogram(IDataBundleOwner*) override { return {}; }
    IDataBundle* CreateDataBundleCurveFit(IDataBundleOwner*) override { return {}; }
    void ReleaseBundleInterface(IDataBundle*) override {}
    ZDataToken GetDataToken(const ExperimentUID&, const ExperimentUID&) const override { return {}; }
    ZDataToken GetDataToken(const ExperimentUID&, const ExperimentUID&, UnitType::Enum) const override
    {
        return {};
    }
    ZDataToken GetDataToken(const ExperimentUID&, const QString&, UnitType::Enum) const override
    {
        return {};
    }
    ZDataToken GetTimeDataToken() const override { return {}; }
    ZDataToken GetDateTimeDataToken() const override { return {}; }
    ZDataToken GetIndexDataToken() const override { return {}; }
    ZDataToken GetWavelengthDataToken() const override { return {}; }
    ZDataToken GetWildCardDataToken() const override { return {}; }
    // False for any pair, including a token compared with itself. Code that searches for a
    // matching token therefore finds none.
    bool CompareTokens(const ZDataToken&, const ZDataToken&, MatchCriteria::Enum) const override
    {
        return {};
    }
    ExperimentUID GetDataSetIDFromDataGroupID(const ExperimentUID&, DataParameter::DataGroup::Enum,
                                              unsigned int) const override
    {
        return {};
    }
    // Both output references are left as they were, so a caller that did not initialise its
    // variables would read indeterminate values. A test that reaches this call should start them
    // with known values or override it.
    void GetDataGroupAndNumber(const ZDataToken&, DataParameter::DataGroup::Enum&,
                               unsigned int&) const override
    {
    }
    void DeleteDataRun(DataParameter::DataGroup::Enum, unsigned int, bool, DeleteRunReason::Enum) override {}
    void DeleteDataRun(ExperimentUID, DeleteRunReason::Enum) override {}
    void RecoverDataRun(ExperimentUID) override {}
    void DeleteCalibrationDataRun(ExperimentUID, bool, DeleteRunReason::Enum) override {}
    void RecoverCalibrationDataRun(ExperimentUID) override {}
    void DeleteDataSets(DataParameter::DataGroup::Enum, ExperimentUID, bool) override {}
    void DeleteDataSets(DataParameter::DataGroup::Enum, ExperimentUID) override {}
    void RecoverDataSets(DataParameter::DataGroup::Enum, ExperimentUID) override {}
    bool DoesRunDataSetExist(DataParameter::DataGroup::Enum, unsigned int) const override { return {}; }
    bool DoesRunDataExistInAnySet(DataParameter::DataGroup::Enum, unsigned int) const override { return {}; }
    bool DoesAnySensorMeasurementHaveRun(const ExperimentUID&) const override { return {}; }
    bool HasGPSData() const override { return {}; }
    void StartCollectingLoggedData(Vorlan::SensorCollection&, unsigned int, QString) override {}
    void StopCollectingLoggedData() override {}
    void StartCollectingRemoteRunData(DataParameter::DataGroup::Enum, unsigned int, QString,
                                      RecordingMode::Enum) override
    {
    }
    void StopCollectingRemoteRunData() override {}
    void StartCollectingRemoteLoggedData(Vorlan::SensorCollection&, unsigned int, QString) override {}
    void StopCollectingRemoteLoggedData() override {}
    void StartDataReplay(DataParameter::DataGroup::Enum, unsigned int) override {}
    void StopDataReplay() override {}
    void RegisterDataReplayTimeSync(IDataTimeSyncAndControl*) override {}
    void UnregisterDataReplayTimeSync(IDataTimeSyncAndControl*) override {}
    void GetListOfDataGroupsForDataSource(const ExperimentUID&,
                                          QList<DataParameter::DataGroup::Enum>&) override
    {
    }
    IDataRead* GetDataFromToken(const ZDataToken&) const override { return {}; }
    ExperimentUID GetCurrentMonitorSetID() const override { return {}; }
    // False with the name argument untouched, so a caller that ignores the result keeps whatever
    // text it passed in.
    bool GetDataSetName(QString&, const ZDataToken&) const override { return {}; }
    void AddMeasurementReference(const ZDataToken&) override {}
    void RemoveMeasurementReference(const ZDataToken&) override {}
    void SetAutoReferenceSensorMeasurements(bool) override {}
    IDataSource* FindDataSource(const QString&, NamingConventionID::Enum) const override { return {}; }
    // No name counts as taken, so code that retries until it finds a free name stops at its first
    // candidate. Testing the retry needs an override that answers true for chosen names.
    bool CheckDuplicateMeasurementName(const QString&, NamingConventionID::Enum) const override { return {}; }
    bool CheckDuplicateMeasurementNameWithID(const QString&, NamingConventionID::Enum,
                                             const ExperimentUID&) const override
    {
        return {};
    }
    void RegisterCalculationServices(ZCalculationSupport::ICalculationServices*) override {}
    void UnregisterCalculationServices() override {}
    // Starting, resuming and stopping change no state, so IsCollectingData answers the same before
    // and after. With FakeRepository a test moves recordingMode itself to imitate a run.
    void StartCollectingRunData(DataParameter::DataGroup::Enum, unsigned int, QString, RecordingMode::Enum,
                                double, bool, double) override
    {
    }
    void ResumeCollectingRunData(unsigned int) override {}
    void StartKeepingCollectedData(double, double) override {}
    DataError::Enum KeepSample(const ZDataAddress&, ZDataValue&) override { return {}; }
    void StopCollectingRunData() override {}
    void CreateRun(DataParameter::DataGroup::Enum, unsigned int, QString) override {}
    // The target is dropped, and GetManualSamplingTarget keeps returning a default address. The
    // same holds for the list of targets.
    void SetManualSamplingTarget(const ZDataAddress&) override {}
    void SetManualSamplingTargets(const QVector<ZDataAddress>&) override {}
    ZDataAddress GetManualSamplingTarget() const override { return {}; }
    QVector<ZDataAddress> GetManualSamplingTargets() const override { return {}; }
    void NotifyMonitorRunSampleRateChanged(Vorlan::ISensor*, double) override {}
    void SetRunStopTime(double) override {}
    IDataReplayControl* GetDataReplayControl() const override { return {}; }
    IDataTimer* GetDataTimer() const override { return {}; }

private:
    // Const because these two are handed out by reference to every caller. It also means that a
    // repository of this kind cannot be assigned to.
    const QString mNoName;
    const ExperimentUID mNoRun;
};
} // namespace NeutralRepositoryDetail
using NeutralRepositoryDetail::NeutralRepository;

// The repository as the sources handed it see it: a lookup table of sources and a record of the
// notifications. It is not registered: what reads it is handed it.
class FakeRepository : public NeutralRepository
{
public:
    // An ID that is not in the table yields null, since value falls back to a default-constructed
    // pointer. Unlike operator[] on a non-const map, it adds no entry, so a failed lookup leaves
    // the table as it was.
    ZData::IDataSource* GetDataSource(const ExperimentUID& id) const override { return sources.value(id); }
    // Derived from recordingMode instead of a flag of its own, so this answer and GetRecordingMode
    // cannot contradict each other. Any mode other than None counts as collecting.
    bool IsCollectingData() const override { return recordingMode != ZData::RecordingMode::None; }
    ZData::RecordingMode::Enum GetRecordingMode() const override { return recordingMode; }

    // The source pointer is not recorded, so renames of two sources differ only by their names. A
    // rename from "A" to "B" is stored as "ChannelID A>B".
    void DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(ZDataSource*,
                                                                             const QString& oldName,
                                                                             const QString& newName) override
    {
        calls << "ChannelID " + oldName + ">" + newName;
    }
    // Recorded under a word of its own, so a test can tell a symbol change from a name change and
    // check their order in calls.
    void DetermineWhichMeasurementsNeedToShowSymbolChannelID() override { calls << "SymbolChannelID"; }
    void NotifyDataStorageOverflow() override { calls << "Overflow"; }
    // The source that reports the stop time is not recorded; with several sources on one
    // repository, calls tells how many reports came but not from whom.
    void NotifyReceivedStopTime(ZDataSource*) override { calls << "ReceivedStopTime"; }

    // The table does not own the sources, and nothing removes an entry when a source is destroyed.
    // A test takes the entry out before destroying the source if anything may still look it up.
    QMap<ExperimentUID, ZData::IDataSource*> sources;
    // Starts as None, so a new repository is idle. Writing this field raises no event and adds
    // nothing to calls; sources see the new mode only when they next ask.
    ZData::RecordingMode::Enum recordingMode = ZData::RecordingMode::None;
    // Shared by the notifications of all sources that use this repository and kept in arrival
    // order. Sources may already notify during setup, so clearing it just before the step under
    // test keeps the comparison exact.
    QStringList calls;
};
} // namespace KavriTest
