#pragma once
#include "ExperimentUID.h"
#include "ISensorSettings.h"
#include "ZEventHandlerHost.h"
#include <QMap>
#include <memory>

namespace ExperimentControls
{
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
    bool CanIncreaseSamplingRate() override { return false; }
    bool CanDecreaseSamplingRate() override { return false; }
    int TruncateSamplingRate(SamplingRate& rate) override;
    Vorlan::ISensorInfo* GetSensorinfo() override { return mSensor; }
    QString toString() const override;
    void SetIsConnected(bool connected) override { mConnected = connected; }

    void UpdateValidSamplingRates();
    // Whether rate is faster than the other: a shorter period, beyond the rung tolerance.
    static bool IsFaster(const SamplingRate& rate, const SamplingRate& than);
    // Truncates the rate to the sensor's limits and, when asked, writes it to the hardware sensor and keeps
    // the period that sensor reports back. Related sensors and the valid list stay as they are.
    void InternalSetSamplingRate(const SamplingRate& rate, bool applyToHardware);
    unsigned int GetSettingsID() const { return mSettingsID; }
    void AddRelatedSensor(ZSensorSettings* other);
    bool AreSensorsRelated(ZSensorSettings* other) const;
    void RemoveRelatedSensors();
    void RemoveRelatedSensor(ZSensorSettings* other);
    const QMap<ExperimentUID, ZSensorSettings*>& GetRelatedSensors() const { return mRelatedSensors; }

private:
    ExperimentUID SensorID() const;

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
