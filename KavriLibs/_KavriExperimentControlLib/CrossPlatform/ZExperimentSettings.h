#pragma once
#include "IExperimentSettings.h"
#include "SensorSettingsCollection.h"
#include "ZEventHandlerHost.h"

namespace ExperimentControls
{
// One experiment settings set. A set built without an ID is a working or default set.
class ZExperimentSettings : public IExperimentSettings, public ZEventHandlerHost
{
public:
    ZExperimentSettings();
    explicit ZExperimentSettings(unsigned int id);
    ~ZExperimentSettings() override;

    // The process-wide default set, built on first use.
    static ZExperimentSettings* DefaultSettings();
    static void DeleteDefaultSettings();
    // Fills the table of common sampling rates once.
    static void Initialize();
    static void Reset();

    // Copies `source` into this set; the ID stays.
    void Clone(const ZExperimentSettings& source);
    // Empties the sensor settings.
    void Clear();

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    unsigned int GetID() const override;
    unsigned int GetAssociatedID() const override;
    void SetAssociatedID(unsigned int id) override;
    bool GetSettingsAreActive() const override;
    bool GetSettingsAreCurrent() const override;
    ToolMode::Enum GetToolMode() const override;
    void SetToolMode(ToolMode::Enum mode) override;
    SamplingRate GetMaxCommonSamplingRate() const override;
    SamplingRate GetMinCommonSamplingRate() const override;
    SamplingRate GetCommonSamplingRate() override;
    int SetCommonSamplingRate(SamplingRate rate) override;
    bool GetCanUseCommonSamplingRate() override;
    ExperimentUID GetTargetSensor() const override;
    void SetTargetSensor(const ExperimentUID& sensor) override;
    QList<SamplingRate> GetValidCommonSamplingRates() override;
    bool GetUseCommonSamplingRate() const override;
    void _SetUseCommonSamplingRate(bool use) override;
    int IncreaseCommonSamplingRate() override;
    int DecreaseCommonSamplingRate() override;
    bool CanChangeSamplingRate() const override;
    bool CanIncreaseCommonSamplingRate() override;
    bool CanDecreaseCommonSamplingRate() override;
    const SensorSettingsCollection& GetSensorSettings() const override;
    ISensorSettings* GetActiveSensorSettings() override;
    void SetActiveSensor(ISensorSettings* sensor, bool raise) override;
    void SetActiveSensor(ExperimentUID sensor, bool raise) override;
    bool CanChangeActiveSensor() const override;
    ZData::RecordingMode::Enum GetRecordingMode() const override;
    void SetRecordingMode(ZData::RecordingMode::Enum mode) override;
    bool GetRemoteRecording() const override;
    void SetRemoteRecording(bool remote) override;
    Conditions::ICondition* GetStartCondition() override;
    Conditions::ICondition* GetStopCondition() override;
    Namespaces::ZNumberedObjectID GetPlaybackRun() const override;
    void SetPlaybackRun(Namespaces::ZNumberedObjectID run) override;
    QMap<unsigned int, double> GetPlaybackRunPositions() override;
    void SetPlaybackPosition(unsigned int run, double time) override;
    double GetPlaybackPosition(unsigned int run) override;
    void ClearPlaybackPosition(unsigned int run) override;
    void SetPlaybackSpeed(int speed) override;
    int GetPlaybackSpeed() const override;
    void ResumePlayback() override;
    bool GetPlaybackRepeat() override;
    void SetPlaybackRepeat(bool repeat) override;
    QList<SamplingRate> GetCommonSamplingRates() const override;
    int SetSamplingRate(Vorlan::ISensorInfo* sensor, SamplingRate& rate) override;
    int SetSamplingRate(Vorlan::SensorCollection& sensors, SamplingRate& rate) override;
    bool CanChangeHardwareSamplingRate() const override;
    ExperimentUID GetActiveSensor() override;
    void OnSensorConnected(Vorlan::ISensorInfo* sensor) override;
    void OnSensorReconnected(Vorlan::ISensorInfo* sensor) override;
    void OnSensorDisconnected(Vorlan::ISensorInfo* sensor) override;
    void OnSensorTurnedOnOrOff(Vorlan::ISensorInfo* sensor, bool on) override;
    void OnSensorAdded(Vorlan::ISensorInfo* sensor) override;
    void OnSensorRemoved(Vorlan::ISensorInfo* sensor) override;
    void OnSensorRestored(Vorlan::ISensorInfo* sensor) override;
    void OnInterfaceAdded(Vorlan::IInterface& iface) override;
    void OnInterfaceRemoved(Vorlan::IInterface& iface) override;
    void OnChannelPluged(Vorlan::IInterfaceChannel& channel) override;
    void OnChannelUnpluged(Vorlan::IInterfaceChannel& channel) override;
    void OnDigitalEvent(Vorlan::DigitalEventArgs& args) override;
    void OnSensorExperimentSettingsChanged(ISensorSettings& sensor,
                                           const ZExperimentSensorSettingsEventArgs& args) override;
    void OnSensorMaxSampleRateChanged(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args) override;
    void OnSensorSampleRateChanged(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args) override;
    void OnSensorSamplingRateChanging(IExperimentControl& control,
                                      Conditions::ZSensorSamplingRateEventArgs& args) override;
    void OnSensorSamplingRateChanged(IExperimentControl& control,
                                     Conditions::ZSensorSamplingRateEventArgs& args) override;
    QString toString() const override;
    void OnSettigsActivated() override;
    void OnSettigsDeactivating() override;

protected:
    SensorSettingsCollection mSensorSettings;
    SensorSettingsCollection mRemovedSensorSettings;
    unsigned int mID = 0;

private:
    static ZExperimentSettings* sDefaultSettings;
};
} // namespace ExperimentControls
