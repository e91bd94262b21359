#pragma once
#include "ISensor.h"
#include "KavriMacroManager.h"
#include "KavriMeasurement.h"
#include <QList>
#include <QPair>
#include <memory>
#include <vector>

class ISensorHardware;
class KavriInterface;
class KavriSensor;
class QDomElement;
struct DigitalEventRecord;
using KavriSensorVector = std::vector<KavriSensor*>;

// One physical or virtual sensor: built from its catalogue entry, it owns its measurements and the macro
// manager that turns the raw records its interface reads into calibrated points.
class KavriSensor : public Vorlan::ISensor
{
public:
    // Catalogue groups the sensor asks about.
    static constexpr int kVantixFamilyGroup = 3;
    static constexpr int kVexoGainGroup = 6;
    static constexpr int kProbeGroup = 7;
    static constexpr int kPhotogateGroup = 16;
    // Digital adapters that carry a gate spacing.
    static constexpr int kGateAdapterID = 266;
    static constexpr int kGateAdapterNewID = 2055;
    static constexpr int kOnboardGroup = 22;
    static constexpr int kInterfaceColorGroup = 25;
    static constexpr int kTimerSensorID = 21000;
    static constexpr int kAnalogAdapterID = 221;
    static constexpr double kUnsetPeriod = 0.5;
    static constexpr double kDefaultRatePeriod = 0.1;
    static constexpr int kNoTimingConfiguration = 32;
    // Sensors whose zero on start survives opening a document saved before hardware versions.
    static constexpr int kOldDocumentZeroOnStartIDs[] = {131, 206, 208, 1131};

    // hardware is the manager whose events the sensor raises; null for a sensor outside any manager.
    explicit KavriSensor(ISensorHardware* hardware, int sensorID = 0);
    ~KavriSensor() override;
    KavriSensor(const KavriSensor&) = delete;
    KavriSensor& operator=(const KavriSensor&) = delete;

    static bool IsDigitalAdapterID(int sensorID);
    static bool KeepsZeroOnStartFromOldDocuments(int sensorID);
    // A catalogue rate: "<n>Hz" as 1/n seconds, "<n>s" as n seconds, anything else 0.1 s.
    static double ParseRate(const QString& text);
    // Raises the removed events; kept measurements stay owned by the sensor for a later restore.
    static void RemoveAllMeasurements(KavriSensor* sensor, bool keep);

    // Vorlan::ISensorInfo, in slot order.
    void SetName(const QString& name) override;
    QString GetName() override { return mName; }
    int GetSensorID() override { return mSensorID; }
    ExperimentUID GetEUID() override { return mEUID; }
    QString GetIconFileName() override { return mIconFileName; }
    QString GetUniqueChannelIDString() override { return GetUniqueChannelIDString(nullptr); }
    QString GetModel() override { return mModel; }
    Vorlan::MeasurementInfoCollection MeasurementsInfo() const override;
    Vorlan::MeasurementInfoCollection GetConstants() const override;
    Vorlan::SensorCollection GetSensorsWithAssociatedSampleRates() const override;
    int GetSampleCount() override { return mSampleCounter; }
    QList<double> GetOfferedSamplePeriods() override { return {}; }
    bool IsVantixFamilySensor() override { return mVantixFamily; }
    double GetSlowestSamplePeriod() override;
    double GetFastestSamplePeriod(bool validate, bool burst) override;
    double GetSamplePeriod(bool current) override { return current ? mCurrentPeriod : mRequestedPeriod; }
    double GetDefaultSamplePeriod() const override { return mDefaultPeriod; }
    bool SetSamplePeriod(double period) override;
    bool IsSensorConnected() const override;
    bool IsSensorMarkedAsDisconnected() const override { return mMarkedDisconnected; }
    bool IsSensorEnabled() override { return mEnabled; }
    bool IsSensorTurnedOn() override { return mTurnedOn; }
    bool IsSensorEnabledAndOn() override { return mEnabled && mTurnedOn; }
    bool SupportsCalibration() override { return mSupportsCalibration; }
    bool SupportsPolynomialCalibration() override { return mSupportsPolynomialCalibration; }
    Vorlan::InterfaceChannelCollection GetInputChannels() override;
    bool HasGainSettings() override { return mHasGainSettings; }
    void SetGainCode(int code) override { mGainCode = code; }
    int GetGainCode() override { return mGainCode; }
    void SetSecondGainCode(int code) override { mSecondGainCode = code; }
    int GetSecondGainCode() override { return mSecondGainCode; }
    int GetMaxGain() override { return mMaxGain; }
    int GetGainInputCount() override { return mGainInputCount; }
    bool HasResolutionSetting() override { return mHasResolutionSetting; }
    int GetResolution() override { return mResolution; }
    void SetResolution(int resolution) override;
    double GetRotationDistance() override { return mRotationDistance; }
    void SetRotationDistance(double distance) override;
    int GetCurrentLinearScaleType() const override;
    bool HasLinearScales() override { return mHasLinearScales; }
    int GetUKTimingConfigurationType() override { return mTimingConfigurationType; }
    int GetUKTimingConfigurationMeasMask() override { return mTimingConfigurationMask; }
    void SetUKTimingConfiguration(int type, int measurementMask) override;
    bool SupportsZeroOnStart() override { return mSupportsZeroOnStart; }
    void SetZeroOnStart(bool zero) override { mZeroOnStart = zero; }
    bool GetZeroOnStart() override { return mZeroOnStart; }
    bool HasChangeSign() const override;
    void SetChangeSign(bool changeSign) override;
    bool GetChangeSign() const override;
    void ZeroSensor() override;
    void UnzeroSensor() override;
    bool IsDigitalAdapter() const override { return IsDigitalAdapterID(mSensorID); }
    bool IsAnalogAdapter() const override;
    bool IsPhotogateTimer() override { return mPhotogateTimer; }
    bool IsDigitalCounter() const { return mDigitalCounter; }
    bool IsVexoAnalogSensor() const override { return IsInGroup(kVexoGainGroup); }
    bool IsVantixSensor() const override { return IsInGroup(kVantixFamilyGroup); }
    bool IsOnboardSensor() const override { return IsInGroup(kOnboardGroup); }
    bool CanChangeSampleRate() const override { return !IsDigitalAdapter() && !mPhotogateTimer; }
    int GetNumInputs() override { return mNumInputs; }
    int GetSensorDisplayOrder() const override;

    // Vorlan::ISensor, in slot order.
    Vorlan::IInterface* GetInterface() override;
    Vorlan::MeasurementCollection Measurements() const override;
    Vorlan::MeasurementCollection ISEMeasurements() const override;
    Vorlan::MeasurementCollection DefaultMeasurements() const override;
    Vorlan::MeasurementCollection PreferredMeasurements() const override;
    Vorlan::MeasurementCollection Constants() const override;
    Vorlan::MeasurementCollection GetLinkedMeasurements() override { return {}; }
    void* GetLinkedObject() override { return nullptr; }
    void SetSensorEnabled(bool enabled) override { mEnabled = enabled; }
    // Raises the manager's turned-on or turned-off event when the state changes.
    void SetSensorTurnedOn(bool on) override;
    bool CanRemoveSensor() override;
    bool IsSampling() override;
    bool IsVelkanExpansionPortSensor() const override;
    bool IsVelkanExpansionPortDigitalSensor() const override;
    void SetRemovalBlocked(bool blocked) override { mRemovalBlocked = blocked; }
    bool SetODOCapCoefficients(const QByteArray& coefficients,
                               Vorlan::ODOCapCoeffErrorCode::Enum& code) override;
    bool ReassignInputChannels(Vorlan::InterfaceChannelCollection& from,
                               Vorlan::InterfaceChannelCollection& to) override;
    // The input channels are the interface's channels holding the sensor: the channel lets go of it.
    void RemoveInputChannel(Vorlan::IInterfaceChannel* channel) override;
    void ConfigureSensorMeasurmentEnabled(int measurementID, bool streamEnabled, bool enabled, bool restore,
                                          bool keep) override;
    bool Open(QDomElement& element) override;
    bool Save(QDomElement& element) override;
    QString GetUniqueChannelIDString(const KavriMeasurement* measurement) const override;
    bool IsUniqueChannelIDStringATitle(const KavriMeasurement* measurement) const override;
    ExperimentUID GetAVDeviceID() const override { return {}; }
    void SetAVDeviceID(ExperimentUID&) override {}
    int GetSensorDatasheetID() override { return mSensorID; }
    QString GetSensorDatasheetName() override { return mName; }
    bool IsUnconfiguredAdapter() override;
    QList<int> GetGainList() override { return mGainList; }
    bool IsTimerBased() override { return mSensorID == kTimerSensorID || mPhotogateTimer; }
    bool IsFixedRateSensor() const override { return !CanChangeSampleRate(); }

    // Reads the catalogue Sensor element: attributes, measurements, supported commands, macro list.
    bool BuildFromDatasheet(QDomElement& sensor);
    bool OpenBasicAttributes(QDomElement& element);
    // Runs whole raw records of the sensor through its macros; a partial record at the end is dropped.
    bool ProcessData(unsigned char* data, int length, bool discard);
    bool ProcessDigitalEvent(DigitalEventRecord& event);
    void StartSampling();
    void FinalizeMeasurements();
    double ReadOneValue(KavriMeasurement* measurement);
    void PollForConnections();
    void InitMeasurementValidity();
    bool IsVantixSensorPhysicallyConnected() const;
    void UpdateTimerMeasurementValidity();
    int GetRawMeasurementIndex(KavriMeasurement* measurement) const;
    KavriMeasurement* FindMeasurement(int measurementID) const;
    KavriMeasurement* FindMeasurementByConstType(int type) const;
    KavriMeasurement* FindRangeMeasurement() const;
    void GetMeasurements(KavriMeasurementVector& out) const;
    // A measurement without a catalogue entry, owned by the sensor.
    KavriMeasurement* AddMeasurement(int measurementID);
    void SetInterface(KavriInterface* iface);
    KavriInterface* GetKavriInterface() const { return mInterface; }
    ISensorHardware* GetHardware() const { return mHardware; }
    void SendSensorAndMeasurementAddedEvents();
    void RestoreAllMeasurements();
    void NotifyConstantMeasurementChanged(KavriMeasurement* measurement);
    bool IdentifyDefaultMeasurement(bool noDefault);
    void IdentifyPreferredMeasurement();
    KavriMacroManager& GetMacroManager() { return mMacroManager; }

    void SetMarkedAsDisconnected(bool marked) { mMarkedDisconnected = marked; }
    bool IsRemoved() const { return mRemoved; }
    void SetRemoved(bool removed) { mRemoved = removed; }
    void SetNumInputs(int inputs) { mNumInputs = inputs; }
    void SetPhotogateTimer(bool timer) { mPhotogateTimer = timer; }
    int GetRecordLength() const { return mRecordLength; }
    // The raw sample size when the device's records differ from the catalogue's measurements.
    void SetRecordLength(int length) { mRecordLength = length; }
    int GetDecimationFactor() const { return mDecimationFactor; }
    void SetDecimationFactor(int factor) { mDecimationFactor = factor; }
    // Sets the period used for the sample times without the checks of SetSamplePeriod.
    void SetCurrentSamplePeriod(double period) { mCurrentPeriod = period; }
    // Both the requested and the current period, without checks or events.
    void SetStoredSamplePeriods(double period) { mCurrentPeriod = mRequestedPeriod = period; }
    bool GetFirstSampleAtT1() const { return mFirstSampleAtT1; }
    bool GetSendResetCommand() const { return mSendResetCommand; }
    bool GetSendsCommand65() const { return mSendsCommand65; }
    bool GetSupportsTrigger() const { return mSupportsTrigger; }
    // The catalogue flag "SupportsRange": the sensor measures in ranges its interface selects.
    bool GetSupportsRange() const { return mSupportsRange; }
    // Sensors that disturb each other when sampled at the same moment (the catalogue's "Interferes").
    bool GetInterferenceFlag() const { return mInterference; }
    void SetInterferenceFlag(bool interferes) { mInterference = interferes; }
    double GetStartOffset() const { return mStartOffset; }
    void SetStartOffset(double offset) { mStartOffset = offset; }
    bool GetZeroOnRead() const { return mZeroOnRead; }
    // The byte count of the sensor's valid-measurements command, 0 without one.
    int GetValidityBitsSize() const { return mValidityBitsSize; }
    // The sample number the next record is stamped with, as after a triggered burst.
    void SetFirstSampleIndex(int index) { mSampleCounter = index; }
    bool IsBurstDone() const { return mBurstDone; }
    void SetBurstDone(bool done) { mBurstDone = done; }

    // Calibrations kept in the sensor's own memory.
    // The sensor whose measurement 1 holds its instrument calibrations and whose calibration block also
    // carries measurement 4's two-point calibration.
    static constexpr int kInstrumentCalibrationSensorID = 263;
    static constexpr int kInstrumentCalibrationMeasurementID = 1;
    static constexpr int kBlockTwoPointMeasurementID = 4;
    // Catalogue group of the interfaces that keep a user calibration per channel.
    static constexpr int kUserCalibrationInterfaceGroup = 1;
    // The number of the sensor's first channel, -1 without one.
    int GetFirstChannelNumber();
    // The interface when its type is in the user-calibration group, else null.
    Vorlan::IInterface* GetUserCalibrationInterface();
    // Every measurement with a polynomial set reads its instrument calibrations from the sensor; false
    // when one of them fails.
    bool RetrieveInstrumentCalibrations();
    // Settings and commands of the user and of the device interfaces.
    using LinearScale = QPair<int, double>;
    static constexpr int kNoLinearScaleType = 5;
    // Settings that depend on the interface the sensor sits on; rebuilt whenever it is placed.
    void SetSpecialSettings();
    void SetGainSettingsForSensor();
    void SetLinearScaleSettings();
    const QList<LinearScale>& GetLinearScales() const { return mLinearScales; }
    // Re-wires the calibration macros to the raw macros of the stored gain codes; the arguments are unused.
    bool SetAnalogSensorGain(int, int);
    bool SetSelectMacroInput(int index);
    // Each factory calibration takes x1, y1, x2, y2.
    static constexpr int kValuesPerFactoryCalibration = 4;
    int GetNumFactoryCalibrations() const;
    bool ApplyFactoryCalibrations(int count, const double* values);
    KavriMeasurement* CreateCustomTimerMeasurement(const QString& name, bool announce);
    bool RemoveCustomTimerMeasurement(KavriMeasurement* measurement, bool keep);
    bool RestoreCustomTimerMeasurement(KavriMeasurement* measurement);
    // A write when outLength is null, a read otherwise.
    bool ExecuteODOCmd(int command, void* data, int length, int* outLength);
    bool IsInGroup(int group) const;

private:
    bool mHasResolutionSetting = false;
    bool mHasLinearScales = false;
    QList<LinearScale> mLinearScales;

    void ReadSupportedCommands(QDomElement& sensor);

    // Not owned: the manager outlives every sensor, measurement and macro it reaches through this.
    ISensorHardware* mHardware;
    int mSensorID;
    ExperimentUID mEUID;
    QString mName;
    QString mModel;
    QString mIconFileName;
    int mSensorClass = 0;
    bool mVantixFamily = false;
    double mCurrentPeriod = kUnsetPeriod;
    double mDefaultPeriod = kDefaultRatePeriod;
    double mRequestedPeriod = kUnsetPeriod;
    double mSlowestPeriod = 0.0;
    double mFastestPeriod = kUnsetPeriod;
    double mFastestBurstPeriod = kUnsetPeriod;
    double mStartOffset = 0.0;
    int mRecordLength = 0;
    int mSampleCounter = 0;
    int mDecimationFactor = 0;
    int mDecimationPhase = 0;
    quint8 mValidityBitsSize = 0;
    quint32 mValidityBits = 0xFFFFFFFFu;
    int mNumInputs = 1;
    KavriInterface* mInterface = nullptr;
    std::vector<std::unique_ptr<KavriMeasurement>> mMeasurements;
    KavriMacroManager mMacroManager;
    bool mDigitalCounter = false;
    bool mPhotogateTimer = false;
    bool mSendsCommand65 = false;
    bool mSupportsTrigger = false;
    bool mBurstDone = false;
    bool mSupportsCalibration = false;
    bool mSupportsPolynomialCalibration = false;
    bool mSupportsTareCommand = false;
    bool mFirstSampleAtT1 = false;
    bool mSupportsRange = false;
    bool mHasGainSettings = false;
    bool mSupportsZeroOnStart = false;
    int mGainCode = 0;
    int mSecondGainCode = 0;
    int mGainInputCount = 0;
    int mMaxGain = 0;
    QList<int> mGainList;
    int mResolution = 0;
    double mRotationDistance = 0.0;
    int mTimingConfigurationType = kNoTimingConfiguration;
    int mTimingConfigurationMask = 0;
    bool mRemoved = false;
    bool mZeroOnStart = true;
    bool mZeroOnRead = false;
    bool mHasOffsetZeroMeasurement = false;
    bool mSendResetCommand = false;
    bool mRemovalBlocked = false;
    bool mMarkedDisconnected = false;
    bool mEnabled = true;
    bool mTurnedOn = true;
    bool mInterference = false;
};
