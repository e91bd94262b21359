#pragma once
#include "ISensor.h"
#include "KavriMeasurement.h"
#include <memory>
#include <vector>

class KavriSensor;
using KavriSensorVector = std::vector<KavriSensor*>;

// A sensor of the hardware layer with what the hardware manager and the interfaces ask of it: identity,
// its interface, on and enabled state, sample period, start offset for staggering and the burst flag.
// Operations of the sensor model that these callers do not use answer neutral values.
class KavriSensor : public Vorlan::ISensor
{
public:
    explicit KavriSensor(int sensorID);
    ~KavriSensor() override;
    KavriSensor(const KavriSensor&) = delete;
    KavriSensor& operator=(const KavriSensor&) = delete;

    static bool IsDigitalAdapterID(int sensorID);
    // Drops every measurement of the sensor; kept ones stay owned by it for a later restore.
    static void RemoveAllMeasurements(KavriSensor* sensor, bool keep);

    void SetName(const QString& name) override { mName = name; }
    QString GetName() override { return mName; }
    int GetSensorID() override { return mSensorID; }
    ExperimentUID GetEUID() override { return mEUID; }
    double GetSamplePeriod(bool current) override;
    bool SetSamplePeriod(double period) override;
    bool IsSensorConnected() const override;
    bool IsSensorEnabled() override { return mEnabled; }
    bool IsSensorTurnedOn() override { return mTurnedOn; }
    bool IsSensorEnabledAndOn() override { return mEnabled && mTurnedOn; }
    Vorlan::InterfaceChannelCollection GetInputChannels() override;
    bool IsDigitalAdapter() const override { return IsDigitalAdapterID(mSensorID); }
    bool IsPhotogateTimer() override { return mPhotogateTimer; }
    bool IsVantixSensor() const override { return mVantixSensor; }
    int GetNumInputs() override { return mNumInputs; }
    int GetSensorDisplayOrder() const override { return 0; }
    Vorlan::IInterface* GetInterface() override { return mInterface; }
    Vorlan::MeasurementCollection Measurements() const override;
    void SetSensorEnabled(bool enabled) override { mEnabled = enabled; }
    // Raises the manager's turned-on or turned-off event when the state changes.
    void SetSensorTurnedOn(bool on) override;
    QString GetIconFileName() override { return {}; }
    QString GetUniqueChannelIDString() override { return {}; }
    QString GetModel() override { return {}; }
    Vorlan::MeasurementInfoCollection MeasurementsInfo() const override { return {}; }
    Vorlan::MeasurementInfoCollection GetConstants() const override { return {}; }
    Vorlan::SensorCollection GetSensorsWithAssociatedSampleRates() const override { return {}; }
    int GetSampleCount() override { return {}; }
    QList<double> GetOfferedSamplePeriods() override { return {}; }
    bool IsVantixFamilySensor() override { return {}; }
    double GetSlowestSamplePeriod() override { return {}; }
    double GetFastestSamplePeriod(bool, bool) override { return {}; }
    double GetDefaultSamplePeriod() const override { return {}; }
    bool IsSensorMarkedAsDisconnected() const override { return {}; }
    bool SupportsCalibration() override { return {}; }
    bool SupportsPolynomialCalibration() override { return {}; }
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
    bool IsAnalogAdapter() const override { return {}; }
    bool IsVexoAnalogSensor() const override { return {}; }
    bool IsOnboardSensor() const override { return {}; }
    bool CanChangeSampleRate() const override { return {}; }
    Vorlan::MeasurementCollection ISEMeasurements() const override { return {}; }
    Vorlan::MeasurementCollection DefaultMeasurements() const override { return {}; }
    Vorlan::MeasurementCollection PreferredMeasurements() const override { return {}; }
    Vorlan::MeasurementCollection Constants() const override { return {}; }
    Vorlan::MeasurementCollection GetLinkedMeasurements() override { return {}; }
    void* GetLinkedObject() override { return {}; }
    bool CanRemoveSensor() override { return {}; }
    bool IsSampling() override { return {}; }
    bool IsVelkanExpansionPortSensor() const override { return {}; }
    bool IsVelkanExpansionPortDigitalSensor() const override { return {}; }
    void SetRemovalBlocked(bool) override {}
    bool SetODOCapCoefficients(const QByteArray&, Vorlan::ODOCapCoeffErrorCode::Enum&) override { return {}; }
    bool ReassignInputChannels(Vorlan::InterfaceChannelCollection&,
                               Vorlan::InterfaceChannelCollection&) override
    {
        return {};
    }
    void RemoveInputChannel(Vorlan::IInterfaceChannel*) override {}
    void ConfigureSensorMeasurmentEnabled(int, bool, bool, bool, bool) override {}
    bool Open(QDomElement&) override { return {}; }
    bool Save(QDomElement&) override { return {}; }
    QString GetUniqueChannelIDString(const KavriMeasurement*) const override { return {}; }
    bool IsUniqueChannelIDStringATitle(const KavriMeasurement*) const override { return {}; }
    ExperimentUID GetAVDeviceID() const override { return {}; }
    void SetAVDeviceID(ExperimentUID&) override {}
    int GetSensorDatasheetID() override { return {}; }
    QString GetSensorDatasheetName() override { return {}; }
    bool IsUnconfiguredAdapter() override { return {}; }
    QList<int> GetGainList() override { return {}; }
    bool IsTimerBased() override { return {}; }

    void SetInterface(Vorlan::IInterface* iface) { mInterface = iface; }
    void SetNumInputs(int inputs) { mNumInputs = inputs; }
    void SetVantixSensor(bool vantix) { mVantixSensor = vantix; }
    void SetPhotogateTimer(bool timer) { mPhotogateTimer = timer; }
    void GetMeasurements(KavriMeasurementVector& out) const;
    KavriMeasurement* AddMeasurement(int measurementID);
    void StartSampling() { ++mSamplingStarts; }
    int GetSamplingStartCount() const { return mSamplingStarts; }
    void FinalizeMeasurements();
    int GetFinalizeCount() const { return mFinalizeCount; }
    // Sensors that disturb each other when sampled at the same moment.
    bool GetInterferenceFlag() const { return mInterference; }
    void SetInterferenceFlag(bool interferes) { mInterference = interferes; }
    double GetStartOffset() const { return mStartOffset; }
    void SetStartOffset(double offset) { mStartOffset = offset; }
    bool IsBurstDone() const { return mBurstDone; }
    void SetBurstDone(bool done) { mBurstDone = done; }

private:
    QString mName;
    int mSensorID;
    ExperimentUID mEUID;
    Vorlan::IInterface* mInterface = nullptr;
    bool mEnabled = true;
    bool mTurnedOn = false;
    bool mVantixSensor = false;
    bool mPhotogateTimer = false;
    int mNumInputs = 1;
    double mSamplePeriod = 0.1;
    bool mInterference = false;
    double mStartOffset = 0.0;
    bool mBurstDone = false;
    int mSamplingStarts = 0;
    int mFinalizeCount = 0;
    std::vector<std::unique_ptr<KavriMeasurement>> mMeasurements;
    std::vector<std::unique_ptr<KavriMeasurement>> mRemovedMeasurements;
};
