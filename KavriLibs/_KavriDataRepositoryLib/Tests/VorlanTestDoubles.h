/*
 * Lets a test stand in for a sensor, its interface and its measurement without hardware. Three
 * stub classes answer the abstract interfaces with empty values, and a fake derived from each
 * replaces some of those answers with public fields that the test sets directly. A test links the
 * fakes by raw pointer, from measurement to sensor to interface, and the code under test follows
 * the same chain through the getters. Data goes the other way: Deliver hands a block of points to
 * the listeners of NewData unless the measurement is suppressed. Calibration setters on the
 * measurement fake leave a text log instead of changing its state.
 */
#pragma once
#include "ICalibration.h"
#include "IDataStreamProvider.h"
#include "IInterface.h"
#include "IMeasurement.h"
#include "ISensor.h"
#include "ZNewDataEventArgs.h"
#include <QDomElement>
#include <QVector>
#include <vector>

// Hardware seams as the data side sees them: every operation answers a neutral value, and the fakes
// below hold the few answers the sensor measurement reads.
namespace KavriTest
{
using namespace Vorlan;

// Each "return {}" value-initializes the declared return type, so numbers become 0, bools false,
// pointers null, and strings and lists empty. The override keyword turns a changed signature in
// ISensor into a compile error here instead of an extra function that callers through the base
// would never reach.
class StubSensor : public ISensor
{
public:
    // Setters in the stubs discard their argument, so a getter called afterwards still gives its
    // empty answer. A test that needs a value to stick has to use a fake that has a field for it.
    void SetName(const QString&) override {}
    QString GetName() override { return {}; }
    int GetSensorID() override { return {}; }
    ExperimentUID GetEUID() override { return {}; }
    QString GetIconFileName() override { return {}; }
    QString GetUniqueChannelIDString() override { return {}; }
    QString GetModel() override { return {}; }
    MeasurementInfoCollection MeasurementsInfo() const override { return {}; }
    MeasurementInfoCollection GetConstants() const override { return {}; }
    SensorCollection GetSensorsWithAssociatedSampleRates() const override { return {}; }
    int GetSampleCount() override { return {}; }
    // The list is empty, so code that picks a period from it has to cope with having no entry to
    // pick.
    QList<double> GetOfferedSamplePeriods() override { return {}; }
    bool IsVantixFamilySensor() override { return {}; }
    // Slowest, fastest, current and default period are all 0.0 in the stub. Code that turns a
    // period into a rate by dividing would get infinity rather than a usable number.
    double GetSlowestSamplePeriod() override { return {}; }
    double GetFastestSamplePeriod(bool, bool) override { return {}; }
    double GetSamplePeriod(bool) override { return {}; }
    double GetDefaultSamplePeriod() const override { return {}; }
    // Reports false and stores nothing, so GetSamplePeriod goes on answering 0.0 whatever period
    // was requested.
    bool SetSamplePeriod(double) override { return {}; }
    // This and the next answer are both false at the same time. The stub's flags are independent
    // of one another and do not add up to one consistent sensor state.
    bool IsSensorConnected() const override { return {}; }
    bool IsSensorMarkedAsDisconnected() const override { return {}; }
    bool IsSensorEnabled() override { return {}; }
    bool IsSensorTurnedOn() override { return {}; }
    bool IsSensorEnabledAndOn() override { return {}; }
    bool SupportsCalibration() override { return {}; }
    bool SupportsPolynomialCalibration() override { return {}; }
    InterfaceChannelCollection GetInputChannels() override { return {}; }
    bool HasGainSettings() override { return {}; }
    void SetGainCode(int) override {}
    int GetGainCode() override { return {}; }
    void SetSecondGainCode(int) override {}
    int GetSecondGainCode() override { return {}; }
    int GetMaxGain() override { return {}; }
    int GetGainInputCount() override { return {}; }
    bool HasResolutionSetting() override { return {}; }
    int GetResolution() override { return {}; }
    void SetResolution(int) override {}
    double GetRotationDistance() override { return {}; }
    void SetRotationDistance(double) override {}
    int GetCurrentLinearScaleType() const override { return {}; }
    bool HasLinearScales() override { return {}; }
    int GetUKTimingConfigurationType() override { return {}; }
    int GetUKTimingConfigurationMeasMask() override { return {}; }
    void SetUKTimingConfiguration(int, int) override {}
    bool SupportsZeroOnStart() override { return {}; }
    void SetZeroOnStart(bool) override {}
    bool GetZeroOnStart() override { return {}; }
    bool HasChangeSign() const override { return {}; }
    void SetChangeSign(bool) override {}
    bool GetChangeSign() const override { return {}; }
    void ZeroSensor() override {}
    void UnzeroSensor() override {}
    bool IsDigitalAdapter() const override { return {}; }
    bool IsAnalogAdapter() const override { return {}; }
    bool IsPhotogateTimer() override { return {}; }
    bool IsVexoAnalogSensor() const override { return {}; }
    bool IsVantixSensor() const override { return {}; }
    bool IsOnboardSensor() const override { return {}; }
    bool CanChangeSampleRate() const override { return {}; }
    int GetNumInputs() override { return {}; }
    int GetSensorDisplayOrder() const override { return {}; }
    // Null here means the sensor belongs to no interface; FakeSensor replaces this with a pointer
    // that the test can set.
    IInterface* GetInterface() override { return {}; }
    MeasurementCollection Measurements() const override { return {}; }
    MeasurementCollection ISEMeasurements() const override { return {}; }
    MeasurementCollection DefaultMeasurements() const override { return {}; }
    MeasurementCollection PreferredMeasurements() const override { return {}; }
    MeasurementCollection Constants() const override { return {}; }
    MeasurementCollection GetLinkedMeasurements() override { return {}; }
    void* GetLinkedObject() override { return {}; }
    void SetSensorEnabled(bool) override {}
    void SetSensorTurnedOn(bool) override {}
    bool CanRemoveSensor() override { return {}; }
    bool IsSampling() override { return {}; }
    bool IsVelkanExpansionPortSensor() const override { return {}; }
    bool IsVelkanExpansionPortDigitalSensor() const override { return {}; }
    void SetRemovalBlocked(bool) override {}
    // The error code is passed by reference and is not written, so after the false result it still
    // holds whatever the caller put there.
    bool SetODOCapCoefficients(const QByteArray&, ODOCapCoeffErrorCode::Enum&) override { return {}; }
    // Both collections arrive by non-const reference and come back unchanged along with the false
    // result.
    bool ReassignInputChannels(InterfaceChannelCollection&, InterfaceChannelCollection&) override
    {
        return {};
    }
    void RemoveInputChannel(IInterfaceChannel*) override {}
    void ConfigureSensorMeasurmentEnabled(int, bool, bool, bool, bool) override {}
    bool Open(QDomElement&) override { return {}; }
    bool Save(QDomElement&) override { return {}; }
    // An overload of the version without arguments near the top. Both are declared in this class
    // because declaring one overload in a derived class hides the base's others of that name from
    // calls made through the derived type.
    QString GetUniqueChannelIDString(const KavriMeasurement*) const override { return {}; }
    bool IsUniqueChannelIDStringATitle(const KavriMeasurement*) const override { return {}; }
    ExperimentUID GetAVDeviceID() const override { return {}; }
    void SetAVDeviceID(ExperimentUID&) override {}
    int GetSensorDatasheetID() override { return {}; }
    QString GetSensorDatasheetName() override { return {}; }
    bool IsUnconfiguredAdapter() override { return {}; }
    QList<int> GetGainList() override { return {}; }
    bool IsTimerBased() override { return {}; }
};

// Follows the same pattern as StubSensor for the interface side. Methods with reference or pointer
// outputs leave them untouched, so a caller must initialize such variables before the call and
// look at the returned value first.
class StubInterface : public IInterface
{
public:
    QString GetName() override { return {}; }
    QString GetQualifiedName() override { return {}; }
    // An enum returned through {} has the numeric value 0, whichever enumerator, if any, carries
    // that value.
    ZData::InterfaceType::Enum GetType() override { return {}; }
    ZData::InterfaceSubType::Enum GetSubType() override { return {}; }
    bool HasQualifiedName() const override { return {}; }
    QString GetUniqueIDString() override { return {}; }
    ExperimentUID GetEUID() override { return {}; }
    SensorCollection GetSensors() const override { return {}; }
    QVector<IOutput*> Outputs() const override { return {}; }
    InterfaceChannelCollection Channels() const override { return {}; }
    int GetConnectionType() override { return {}; }
    // Connecting fails and the connected queries below also say false, so code that waits for a
    // connection on the stub never sees one.
    bool ConnectToHardware(const QString&) override { return {}; }
    bool IsConnectedToHardware() override { return {}; }
    bool IsConnectedToChannel(IInterfaceChannel*) override { return {}; }
    QString GetConnectionDebugInfo() override { return {}; }
    UsbDriver* GetUsbDriver() override { return {}; }
    KavriBLEDriver* GetBLEDriver() override { return {}; }
    // No sensor is created: both AddSensor overloads give null, and GetSensors stays empty
    // afterwards.
    KavriSensor* AddSensor(IInterfaceChannel*, int, bool) override { return {}; }
    KavriSensor* AddSensor(const InterfaceChannelCollection&, int, bool, bool) override { return {}; }
    bool RemoveSensor(IInterfaceChannel*, bool, bool, IInterfaceChannel*) override { return {}; }
    bool IsHandheldLogger() override { return {}; }
    bool IsQuartoOrVelkaFamily() override { return {}; }
    QString GetFirmwareVersion() override { return {}; }
    bool GetFirmwareInfo(KavriFirmwareInfoList&) override { return {}; }
    bool StartFirmwareUpgrade() override { return {}; }
    bool IsLinkInterface() override { return {}; }
    bool HasSensorDisplayOrder() override { return {}; }
    // Gives 0 and never dereferences the two flag pointers, so null pointers are accepted and
    // flags that are passed keep their earlier values.
    int GetBatteryPercent(bool*, bool*) override { return {}; }
    bool GetIsBatteryLow() const override { return {}; }
    QString GetSerialNumber() override { return {}; }
    bool StartDataLogging(const QVector<double>&, bool) override { return {}; }
    bool ExportLoggedData(bool) override { return {}; }
    bool DeleteLoggedData() override { return {}; }
    qint64 GetLoggingTimeStamp() override { return {}; }
    bool HasLoggingSupport() const override { return {}; }
    double GetLoggingDuration() override { return {}; }
    double GetLoggingDuration(const QVector<double>&) override { return {}; }
    bool KeepDisconnectedInterface() override { return {}; }
    bool UpdateStoredSensorProperties() override { return {}; }
    bool CO2ProbeCalZero() override { return {}; }
    void Sleep() override {}
    void Resume() override {}
    bool HasExpansionPort() override { return {}; }
    bool IsExpansionPortActive() const override { return {}; }
    void SetExpansionPortActive(bool) override {}
    bool HasExpansionPortOutputs() const override { return {}; }
    int GetExpansionPortFirstChannel() override { return {}; }
    int GetErrorCode() override { return {}; }
    bool IsExtendedInterfaceType() override { return {}; }
    QString GetSerialPortName() override { return {}; }
    ISpectrometerSettings* GetSpectrometerSettings() override { return {}; }
    void SetTriggerSettings(double, double, ZData::TriggerMode::Enum, double) override {}
    void SetUniqueIDString(const QString&) override {}
    void SetType(ZData::InterfaceType::Enum) override {}
    void SetSubType(ZData::InterfaceSubType::Enum) override {}
    void KeepAlive() override {}
    void PollForConnections() override {}
    void PollForData() override {}
    bool PreStartSampling() override { return {}; }
    bool StartSampling(int) override { return {}; }
    bool StopSampling() override { return {}; }
    // The reading is a plain 0.0, not NaN, so a caller cannot tell it from a real measurement of
    // zero.
    double ReadOneValue(KavriMeasurement*) override { return {}; }
    int GetValidityBits(KavriSensor*) override { return {}; }
    // Does not echo the requested period: asking for 0.1 gives back 0.0. A test that needs an
    // accepted period must override this method.
    double ValidateSamplePeriod(KavriSensor*, double, bool) override { return {}; }
    bool GetPossibleSensors(int, NameValuePairVector&) override { return {}; }
    bool CanAutoAddSensor(int, int) override { return {}; }
    // Differs from the RemoveSensor above in its parameter list, so the arguments at the call
    // decide which one runs. Both report false and remove nothing.
    bool RemoveSensor(IInterfaceChannel*, ISensor*, bool) override { return {}; }
    void OnSensorAddedOrRemoved() override {}
    void OnInterfaceRestored() override {}
    bool IsSensorConnected(IInterfaceChannel*) override { return {}; }
    SensorCollection GetSensorsWithAssociatedSampleRates(const ISensor*) const override { return {}; }
    bool RestoreSensor(KavriSensor*, const InterfaceChannelCollection&) override { return {}; }
    // The double keeps the caller's value when this returns false; no status is written into it.
    bool GetOutputStatusValue(KavriOutput*, OutputStatus::Enum, double&) const override { return {}; }
    bool SetOutputEnabled(KavriOutput*) override { return {}; }
    bool SetOutputAutoEnable(KavriOutput*) override { return {}; }
    bool SetOutputWaveform(KavriOutput*) override { return {}; }
    bool SetOutputFrequency(KavriOutput*) override { return {}; }
    bool SetOutputPhase(KavriOutput*) override { return {}; }
    bool SetOutputScale(KavriOutput*) override { return {}; }
    bool SetOutputVoltage(KavriOutput*) override { return {}; }
    bool SetOutputVoltageOffset(KavriOutput*) override { return {}; }
    bool SetOutputVoltageLimit(KavriOutput*) override { return {}; }
    bool SetOutputCurrentLimitType(KavriOutput*) override { return {}; }
    bool SetOutputSweepType(KavriOutput*) override { return {}; }
    bool SetOutputSweepInitialFrequency(KavriOutput*) override { return {}; }
    bool SetOutputSweepFinalFrequency(KavriOutput*) override { return {}; }
    bool SetOutputSweepStepFrequency(KavriOutput*) override { return {}; }
    bool SetOutputSweepDuration(KavriOutput*) override { return {}; }
    bool ResetExpansionPortOutputs() override { return {}; }
    bool CanAddOutputChannels() override { return {}; }
    bool Open(QDomElement&) override { return {}; }
    bool Save(QDomElement&) override { return {}; }
    bool SetUsbDriver(UsbDriver*) override { return {}; }
    ISerialPort* GetSerialDriver() override { return {}; }
    bool SetSerialDriver(ISerialPort*) override { return {}; }
    void ResetInterface() override {}
    bool ReadSensorFactoryCalData(int, int, QVector<double>&) override { return {}; }
    bool ReadSensorDatasheet(int, QDomElement&) override { return {}; }
    bool CanWriteSensorIDToSensor(int) override { return {}; }
    int ReadSensorIDFromSensor(int) override { return {}; }
    bool WriteSensorIDToSensor(int, int) override { return {}; }
    bool TareSensor(int) override { return {}; }
    // The raw buffer is not filled, so its bytes after the call are those the caller had there
    // before. The SPI reads below behave the same way.
    bool ReadRawUserCalDataFromSensor(int, int, void*) override { return {}; }
    bool WriteRawUserCalDataToSensor(int, int, const void*) override { return {}; }
    bool RemoveUserCalForChannel(int) override { return {}; }
    bool ReadSpiDataFromSensor(int, int, void*) override { return {}; }
    bool WriteSpiDataToSensor(int, int, const void*) override { return {}; }
    bool ReadOneSpiSampleFromSensor(int, int, void*) override { return {}; }
    bool ReadConstantValueFromSensor(double&) override { return {}; }
    bool WriteConstantValueToSensor(double) override { return {}; }
    bool RemoveConstantValueFromSensor() override { return {}; }
    bool SetDigitalAdapterMode(KavriSensor*, int, int) override { return {}; }
    int GetPortIndex(KavriSensor*) override { return {}; }
    bool RemoveSensorAndClearAllChannels(IInterfaceChannel*, bool) override { return {}; }
    bool GetPreferredMeasurementColor(ZColor&) override { return {}; }
    void SetPreferredMeasurementColor(ZColor) override {}
    void OnSensorTurnedOn(IVorlan&, SensorEventArgs&) override {}
};

// One object takes three roles, and a method declared with the same signature in more than one
// base is overridden by a single body here. With several bases, the pointers to them may hold
// different addresses for the same object, so conversions between them must go through the class
// type and not through void*.
class StubMeasurement : public IMeasurement, public ICalibration, public IDataStreamProvider
{
public:
    QString GetName() override { return {}; }
    QString GetShortName() override { return {}; }
    QString GetSymbol() override { return {}; }
    QString GetUniqueChannelIDString() override { return {}; }
    QString GetDescription() override { return {}; }
    QString GetCustomName() override { return {}; }
    bool IsUniqueChannelIDStringATitle() override { return {}; }
    int GetMeasurementID() override { return {}; }
    ZData::GenericMeasurementType::Enum GetGenericMeasurementType() override { return {}; }
    QString GetMeasurementTypeName() override { return {}; }
    ExperimentUID GetEUID() override { return {}; }
    // Null although the object is itself a stream provider, and GetCalibration below does
    // likewise. FakeMeasurement overrides both to hand out the object itself.
    IDataStreamProvider* GetDataStreamProvider() override { return {}; }
    void SetName(const QString&) override {}
    ISensor* GetSensor() override { return {}; }
    ZData::UnitType::Enum GetUnitType() override { return {}; }
    ZData::UnitType::Enum GetIndependentUnitType() override { return {}; }
    ZData::UnitType::Enum GetDefaultUnit() override { return {}; }
    bool GetSelectableUnitTypes(QList<ZData::UnitType::Enum>&) override { return {}; }
    bool IsEnabled() override { return {}; }
    bool IsValid() override { return {}; }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() override { return {}; }
    bool HasRegularTimeInterval() override { return {}; }
    double GetRegularTimeInterval() override { return {}; }
    bool IsFirstValueOnInterval() override { return {}; }
    double GetIndependentVariableDefaultAccuracy() override { return {}; }
    double GetMinimum() override { return {}; }
    double GetMaximum() override { return {}; }
    double GetTypicalMin() override { return {}; }
    double GetTypicalMax() override { return {}; }
    double GetResolution() override { return {}; }
    double GetPrecision() override { return {}; }
    double GetAccuracy() override { return {}; }
    int GetOutputFormatMode() override { return {}; }
    void SetConstantValue(double) override {}
    double GetConstantValue() override { return {}; }
    int GetConstantType() override { return {}; }
    void RestoreConstantValue() override {}
    bool GetConstantValues(QStringList&, QList<double>&, bool&) override { return {}; }
    bool IsConstantEditable() override { return {}; }
    bool SetSmoothing(int) override { return {}; }
    void SetDataSuppressed(bool) override {}
    bool IsDataSuppressed() override { return false; }
    void SetDataStreamDisabled(bool) override {}
    bool IsDataStreamEnabled() override { return {}; }
    bool IsInternal() override { return {}; }
    bool IsISE() override { return {}; }
    bool IsDefaultMeasurement() override { return {}; }
    bool IsPreferredMeasurement() override { return {}; }
    bool HasPreferredColor() override { return {}; }
    ZColor GetPreferredColor() override { return {}; }
    int GetVantixMeasType() override { return {}; }
    double ReadOneValue() override { return {}; }
    ICalibrationInfo* GetCalibrationInfo() override { return {}; }
    IMeasurement* GetInputMeasurement() override { return {}; }
    ICalibration* GetCalibration() override { return {}; }
    int GetSupportedCalibrationFlags() override { return {}; }
    int GetPreferredCalibrationType() override { return {}; }
    bool GetCalibrationPoint1(double&, double&) override { return {}; }
    bool GetCalibrationPoint2(double&, double&) override { return {}; }
    bool GetStandardCalibrationPoints(double&, double&, double&, double&) override { return {}; }
    bool CanStoreCalibration() override { return {}; }
    double ReadMeasurementValue() override { return {}; }
    IMeasurement* GetMeasurement() override { return {}; }
    QString GetMeasurementUnitName(bool) override { return {}; }
    int GetCurrentInstrumentCalibration() override { return {}; }
    bool CalibrationCoefficientsDisabled() override { return {}; }
    // The count is 0 and the list is left as passed in, so anything the caller had in it
    // beforehand is still there.
    int EnumerateInstrumentCalibrations(QList<int>&) override { return {}; }
    int EnumerateExperimentCalibrations(QList<int>&) override { return {}; }
    bool GetCalibrationName(int, QString&) override { return {}; }
    bool GetCalibrationCoefficients(int, QList<double>&) override { return {}; }
    bool GetCalibrationUnits(int, ZData::UnitType::Enum&, ZData::UnitType::Enum&) override { return {}; }
    bool GetCalibrationCreationTime(int, QDateTime&) override { return {}; }
    bool SetCalibrationPoint1(double, double) override { return {}; }
    bool SetCalibrationPoint2(double, double) override { return {}; }
    bool RestoreFactoryDefault() override { return {}; }
    bool StoreCalibration() override { return {}; }
    bool DeleteCalibration() override { return {}; }
    bool DisableCalibrationCoefficients() override { return {}; }
    bool RestoreCalibrationCoefficients() override { return {}; }
    // The returned number is 0 and nothing is stored, so a later EnumerateExperimentCalibrations
    // still reports 0 entries.
    int AddExperimentCalibration(const QString&, const QList<double>&, ZData::UnitType::Enum,
                                 ZData::UnitType::Enum, const QDateTime&, bool, int) override
    {
        return {};
    }
    bool ChooseInstrumentCalibration(int) override { return {}; }
    bool RenameInstrumentCalibration(int, const QString&) override { return {}; }
    bool DeleteInstrumentCalibration(int) override { return {}; }
    bool StoreInstrumentCalibration(int, int) override { return {}; }
    void SetGenericMeasurementType(ZData::GenericMeasurementType::Enum, const QString&) override {}
    void SetCalibrationUnitType(ZData::UnitType::Enum) override {}
    void SetCustomCalibrationUnit(const QString&) override {}
};

// A single string drives both answers so that they cannot contradict each other.
class FakeInterface : public StubInterface
{
public:
    // With the default empty qualifier this is false; after setting it to "A" this is true and
    // GetQualifiedName returns "A".
    bool HasQualifiedName() const override { return !qualifier.isEmpty(); }
    QString GetQualifiedName() override { return qualifier; }

    QString qualifier;
};

// Starts out as a connected, enabled sensor that is not timer based and has no interface. The
// getters read the fields at each call, so a test can change the sensor's state midway and the
// next query sees it.
class FakeSensor : public StubSensor
{
public:
    int GetSensorID() override { return sensorID; }
    ExperimentUID GetEUID() override { return euid; }
    // Drives this query alone: IsSensorMarkedAsDisconnected keeps the stub's false even when
    // connected is set to false.
    bool IsSensorConnected() const override { return connected; }
    // Only the combined query follows the field. IsSensorEnabled and IsSensorTurnedOn still come
    // from the stub and answer false while this one answers true.
    bool IsSensorEnabledAndOn() override { return enabledAndOn; }
    IInterface* GetInterface() override { return iface; }
    bool IsTimerBased() override { return timerBased; }

    int sensorID = 1000;
    // The identifier is fixed, so two FakeSensor objects start out with the same one. A test that
    // must tell sensors apart by identifier has to assign a different value to one of them.
    ExperimentUID euid = ExperimentUID::FromString(QStringLiteral("{5e5e5e5e-0000-0000-0000-000000000001}"));
    bool connected = true;
    bool enabledAndOn = true;
    bool timerBased = false;
    // Not owned: nothing here deletes it, so the interface object must outlive every use through
    // this sensor.
    IInterface* iface = nullptr;
};

// A hardware measurement with its own data stream; Deliver raises one NewData block.
class FakeMeasurement : public StubMeasurement
{
public:
    QString GetName() override { return name; }
    QString GetShortName() override { return shortName; }
    QString GetSymbol() override { return symbol; }
    QString GetUniqueChannelIDString() override { return channelID; }
    bool IsUniqueChannelIDStringATitle() override { return channelIDIsTitle; }
    int GetMeasurementID() override { return measurementID; }
    ZData::GenericMeasurementType::Enum GetGenericMeasurementType() override { return genericType; }
    ExperimentUID GetEUID() override { return euid; }
    // Never null, and it refers to this object, so a listener has to detach or stop using it
    // before the measurement is destroyed.
    IDataStreamProvider* GetDataStreamProvider() override { return this; }
    ISensor* GetSensor() override { return sensor; }
    ZData::UnitType::Enum GetUnitType() override { return unit; }
    ZData::UnitType::Enum GetDefaultUnit() override { return defaultUnit; }
    bool IsEnabled() override { return enabled; }
    bool IsValid() override { return valid; }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() override
    {
        // Fixed rather than a field, which fits the time interval answers that follow.
        return ZData::IndependentVariableType::Time;
    }
    bool HasRegularTimeInterval() override { return regular; }
    double GetRegularTimeInterval() override { return interval; }
    bool IsFirstValueOnInterval() override { return firstValueOnInterval; }
    // Derived from the interval so the two stay in proportion: the default 0.1 gives 0.001, and an
    // interval of 2.0 gives 0.02.
    double GetIndependentVariableDefaultAccuracy() override { return interval / 100.0; }
    double GetMinimum() override { return minimum; }
    double GetMaximum() override { return maximum; }
    double GetTypicalMin() override { return typicalMin; }
    double GetTypicalMax() override { return typicalMax; }
    // A constant with no field behind it, unlike precision and accuracy next to it; a test that
    // needs another resolution must override the method.
    double GetResolution() override { return 1e-6; }
    double GetPrecision() override { return precision; }
    double GetAccuracy() override { return accuracy; }
    int GetOutputFormatMode() override { return outputFormatMode; }
    // Only reports the field. Deliver does not consult it, and SetDataStreamDisabled is still the
    // stub's empty method, so a test changes this answer by assigning streamEnabled.
    bool IsDataStreamEnabled() override { return streamEnabled; }
    // Unlike the stub's setter this one keeps the value, and Deliver reads the same flag.
    // Suppression set by the code under test therefore takes effect on the next block.
    void SetDataSuppressed(bool value) override { suppressed = value; }
    bool IsDataSuppressed() override { return suppressed; }
    bool IsISE() override { return ise; }
    bool HasPreferredColor() override { return hasColor; }
    ZColor GetPreferredColor() override { return color; }
    // Returning the object itself means that the setters below, whichever base they are called
    // through, write to the same log.
    ICalibration* GetCalibration() override { return this; }
    void SetGenericMeasurementType(ZData::GenericMeasurementType::Enum type, const QString& text) override
    {
        // The number fills %1 first and the text then fills %2, so type 7 with "Force" logs "type
        // 7 Force", and an empty text leaves a trailing space. The genericType field is not
        // changed, so GetGenericMeasurementType keeps its earlier answer.
        calibrationCalls.push_back(QStringLiteral("type %1 %2").arg(type).arg(text));
    }
    void SetCalibrationUnitType(ZData::UnitType::Enum u) override
    {
        // Logs the numeric value of the enum, so unit 4 gives "unit 4". The unit field stays as it
        // was.
        calibrationCalls.push_back(QStringLiteral("unit %1").arg(u));
    }
    void SetCustomCalibrationUnit(const QString& text) override
    {
        // The text is logged as given: "mm" becomes "custom mm".
        calibrationCalls.push_back(QStringLiteral("custom %1").arg(text));
    }

    // A suppressed measurement drops what it receives, as the hardware's does.
    void Deliver(std::vector<ZPointEx<double>> points)
    {
        // Leaves before any event is raised. The points are dropped and not queued, so lifting the
        // suppression later brings back only blocks delivered from then on.
        if (suppressed)
            return;
        // The vector was taken by value, so this pointer refers to a buffer that lives until
        // Deliver returns and is separate from the caller's vector. The size is narrowed to int,
        // so a block must stay within the int range. An empty vector is not filtered out and still
        // raises an event with count 0.
        ZNewDataEventArgs args(points.data(), int(points.size()));
        // One event per call regardless of size: three points arrive as a single block of three,
        // not as three events. The measurement passes itself as the sender.
        NewData.Raise(*this, args);
    }

    QString name = QStringLiteral("Position");
    QString shortName = QStringLiteral("Pos");
    QString symbol = QStringLiteral("x");
    QString channelID = QStringLiteral("CH1");
    bool channelIDIsTitle = false;
    int measurementID = 1;
    // Built by casting a number, as the units below are. The fake only hands the value back and
    // does not act on it.
    ZData::GenericMeasurementType::Enum genericType = ZData::GenericMeasurementType::Enum(7);
    // Shared by all new FakeMeasurement objects but different from FakeSensor's default. Give each
    // measurement its own value when a test looks them up by identifier.
    ExperimentUID euid = ExperimentUID::FromString(QStringLiteral("{3a3a3a3a-0000-0000-0000-000000000001}"));
    // Not owned, and null until the test sets it, so code that asks for the sensor of a fresh
    // measurement gets null. The sensor must outlive its use here.
    ISensor* sensor = nullptr;
    // The current and default unit start out equal but are separate fields, so changing one leaves
    // the other as it was.
    ZData::UnitType::Enum unit = ZData::UnitType::Enum(1);
    ZData::UnitType::Enum defaultUnit = ZData::UnitType::Enum(1);
    bool enabled = true;
    bool valid = true;
    // Not tied to interval: with regular set to false, GetRegularTimeInterval still returns 0.1,
    // so callers have to check this flag first.
    bool regular = true;
    double interval = 0.1;
    bool firstValueOnInterval = true;
    // The four limits nest, -5 then -2 then 3 then 5, and all differ, so a test can see when one
    // is used in place of another. Nothing enforces that order when a test assigns new values.
    double minimum = -5.0;
    double maximum = 5.0;
    double typicalMin = -2.0;
    double typicalMax = 3.0;
    double precision = 3.0;
    double accuracy = 0.01;
    int outputFormatMode = 1;
    bool streamEnabled = true;
    bool suppressed = false;
    bool ise = false;
    // Independent of color below: setting a colour does not turn this on, so a test that wants a
    // preferred colour reported must set both.
    bool hasColor = false;
    ZColor color;
    // Entries are appended in call order, so a unit call followed by a custom one gives "unit 4"
    // at index 0 and "custom mm" at index 1. Nothing here clears the list; a test that checks a
    // second phase must clear it or count on from the earlier entries.
    QStringList calibrationCalls;
};
} // namespace KavriTest
