#pragma once
#include "ExperimentUID.h"
#include "ISensorSettings.h"
#include "ZEventHandlerHost.h"
#include <QMap>
#include <memory>

namespace ExperimentControls
{
class IExperimentSettings;

// The settings of one sensor within one settings set: its rate there, the rungs of the rate ladder it
// accepts and the other sensors of the set that must share its rate. The set's collection owns it; the
// sensor and the related objects are not owned.
class ZSensorSettings : public ISensorSettings, public ZEventHandlerHost
{
public:
    ZSensorSettings(unsigned int settingsID, Vorlan::ISensorInfo* sensor);
    ~ZSensorSettings() override;
    ZSensorSettings(const ZSensorSettings&) = delete;
    ZSensorSettings& operator=(const ZSensorSettings&) = delete;

    // A copy for the set settingsID: connected flag, rates and sensor, no related sensors.
    std::unique_ptr<ZSensorSettings> Clone(unsigned int settingsID) const;

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    bool GetIsConnected() const override;
    SamplingRate GetSamplingRate() const override { return mSamplingRate; }
    int SetSamplingRate(SamplingRate rate, bool setHardware) override;
    bool GetCanZeroSensor() const override;
    int ZeroSensor() override;
    QList<SamplingRate> GetValidSamplingRates() override { return mValidSamplingRates; }
    bool CanChangeSamplingRate() const override { return true; }
    int IncreaseSamplingRate() override;
    int DecreaseSamplingRate() override;
    bool CanIncreaseSamplingRate() override;
    bool CanDecreaseSamplingRate() override;
    int TruncateSamplingRate(SamplingRate& rate) override;
    Vorlan::ISensorInfo* GetSensorinfo() override { return mSensor; }
    QString toString() const override;
    void SetIsConnected(bool connected) override { mConnected = connected; }

    void UpdateValidSamplingRates();
    // Stores rate truncated to the sensor's limits, first writing it to the sensor when asked.
    void InternalSetSamplingRate(const SamplingRate& rate, bool applyToHardware);
    unsigned int GetSettingsID() const { return mSettingsID; }
    // A set that opens its sensor settings from a document takes them over under its own ID.
    void SetSettingsID(unsigned int id) { mSettingsID = id; }
    void AddRelatedSensor(ZSensorSettings* other);
    bool AreSensorsRelated(ZSensorSettings* other) const;
    void RemoveRelatedSensors();
    void RemoveRelatedSensor(ZSensorSettings* other);
    const QMap<ExperimentUID, ZSensorSettings*>& GetRelatedSensors() const { return mRelatedSensors; }

private:
    ExperimentUID SensorID() const;
    // The owning settings set when its rates may change now, else null.
    IExperimentSettings* SteppableSettings() const;
    using RateStep = bool (*)(const QList<SamplingRate>&, SamplingRate&);
    bool CanStep(RateStep step, bool faster) const;
    int Step(RateStep step, bool allowed);

    bool mConnected = false;
    SamplingRate mSamplingRate;
    SamplingRate mTrueSamplingRate;
    QList<SamplingRate> mValidSamplingRates;
    Vorlan::ISensorInfo* mSensor = nullptr;
    unsigned int mSettingsID = 0;
    QMap<ExperimentUID, ZSensorSettings*> mRelatedSensors;
    int mReentrancyCount = 0;
};
} // namespace ExperimentControls
