#pragma once
#include "ExperimentControlTypes.h"
#include "IExperimentSettings.h"
#include "SensorSettingsCollection.h"
#include "ZEventHandlerHost.h"
#include "ZStartStopCondition.h"
#include <QList>
#include <QMap>

namespace Conditions
{
class ZConditionEventArgs;
}

namespace ExperimentControls
{
// One experiment settings set. Sets built with an ID follow experiment control's current run and the
// hardware manager's rate events; the working set and the process-wide default set do not.
class ZExperimentSettings : public IExperimentSettings, public ZEventHandlerHost
{
public:
    ZExperimentSettings();
    explicit ZExperimentSettings(unsigned int id);
    ZExperimentSettings(const ZExperimentSettings&) = delete;
    ZExperimentSettings& operator=(const ZExperimentSettings&) = delete;
    ~ZExperimentSettings() override;

    // The shared set of default values, built on first use; experiment control deletes it at shut-down.
    static ZExperimentSettings* DefaultSettings();
    static void DeleteDefaultSettings();
    static void Reset();
    // Fills the ladder of common sampling rates once.
    static void Initialize();
    static const QList<SamplingRate>& GetSamplingRates() { return sCommonSamplingRates; }
    static const SamplingRate mDefaultCommonSamplingRate;

    // The slowest default rate of the connected sensors; 20 Hz without one.
    static SamplingRate GetDefaultCommonSamplingRate();
    // The fastest and slowest rate that every sensor enabled and on accepts; the ladder's ends without one.
    static SamplingRate getFastestCommonSamplingRate();
    static SamplingRate getSlowestCommonSamplingRate();
    // Narrows rate to what each turned-on sensor accepts; true when it changed.
    static bool TruncateSamplingRate(Vorlan::SensorCollection& sensors, SamplingRate& rate);

    // Steps along a list of rates, slowest first; each answers whether rate was rewritten.
    static bool CeilingSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate);
    static bool FloorSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate);
    static bool GetNextSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate);
    static bool GetPreviousSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate);
    static bool TryIncreaseSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate);
    static bool TryDecreaseSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate);

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    unsigned int GetID() const override { return mID; }
    unsigned int GetAssociatedID() const override { return mAssociatedID; }
    void SetAssociatedID(unsigned int id) override { mAssociatedID = id; }
    bool GetSettingsAreActive() const override { return mActive; }
    bool GetSettingsAreCurrent() const override;
    ToolMode::Enum GetToolMode() const override { return mToolMode; }
    void SetToolMode(ToolMode::Enum mode) override;

    SamplingRate GetMaxCommonSamplingRate() const override;
    SamplingRate GetMinCommonSamplingRate() const override;
    SamplingRate GetCommonSamplingRate() override { return mCommonSamplingRate; }
    int SetCommonSamplingRate(SamplingRate rate) override;
    bool GetCanUseCommonSamplingRate() override;
    ExperimentUID GetTargetSensor() const override { return mTargetSensor; }
    void SetTargetSensor(const ExperimentUID& sensor) override;
    QList<SamplingRate> GetValidCommonSamplingRates() override { return mValidCommonSamplingRates; }
    bool GetUseCommonSamplingRate() const override { return mActiveSensor.isNull(); }
    void _SetUseCommonSamplingRate(bool use) override;
    int IncreaseCommonSamplingRate() override;
    int DecreaseCommonSamplingRate() override;
    bool CanChangeSamplingRate() const override;
    bool CanIncreaseCommonSamplingRate() override;
    bool CanDecreaseCommonSamplingRate() override;

    const SensorSettingsCollection& GetSensorSettings() const override { return mSensorSettings; }
    ISensorSettings* GetActiveSensorSettings() override;
    void SetActiveSensor(ISensorSettings* settings, bool raise) override;
    void SetActiveSensor(ExperimentUID sensor, bool raise) override;
    bool CanChangeActiveSensor() const override { return true; }

    ZData::RecordingMode::Enum GetRecordingMode() const override { return mRecordingMode; }
    void SetRecordingMode(ZData::RecordingMode::Enum mode) override;
    bool GetRemoteRecording() const override { return mRemoteRecording; }
    void SetRemoteRecording(bool remote) override;

    Conditions::ICondition* GetStartCondition() override { return &mStartCondition; }
    Conditions::ICondition* GetStopCondition() override { return &mStopCondition; }
    ZStartStopCondition& StartCondition() { return mStartCondition; }
    ZStartStopCondition& StopCondition() { return mStopCondition; }

    Namespaces::ZNumberedObjectID GetPlaybackRun() const override { return mPlaybackRun; }
    void SetPlaybackRun(Namespaces::ZNumberedObjectID run) override;
    QMap<unsigned int, double> GetPlaybackRunPositions() override { return mPlaybackPositions; }
    void SetPlaybackPosition(unsigned int run, double time) override;
    double GetPlaybackPosition(unsigned int run) override;
    void ClearPlaybackPosition(unsigned int run) override { mPlaybackPositions.remove(run); }
    void SetPlaybackSpeed(int speed) override;
    int GetPlaybackSpeed() const override { return mPlaybackSpeed; }
    void ResumePlayback() override;
    bool GetPlaybackRepeat() override { return mPlaybackRepeat; }
    void SetPlaybackRepeat(bool repeat) override;

    QList<SamplingRate> GetCommonSamplingRates() const override;
    int SetSamplingRate(Vorlan::ISensorInfo* sensor, SamplingRate& rate) override;
    int SetSamplingRate(Vorlan::SensorCollection& sensors, SamplingRate& rate) override;
    bool CanChangeHardwareSamplingRate() const override;
    Vorlan::ISensorInfo* GetActiveSensor() override;

    void OnSensorConnected(Vorlan::ISensorInfo* sensor) override;
    void OnSensorReconnected(Vorlan::ISensorInfo* sensor) override;
    void OnSensorDisconnected(Vorlan::ISensorInfo* sensor) override;
    void OnSensorTurnedOnOrOff(Vorlan::ISensorInfo* sensor, bool on) override;
    void OnSensorAdded(Vorlan::ISensorInfo* sensor) override;
    void OnSensorRemoved(Vorlan::ISensorInfo* sensor) override;
    void OnSensorRestored(Vorlan::ISensorInfo* sensor) override;
    void OnInterfaceAdded(Vorlan::IInterface& device) override;
    void OnInterfaceRemoved(Vorlan::IInterface& device) override;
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

    // Fills this set from source: content, sensor settings and conditions; keeps this set's ID, associated
    // ID, tool mode, target sensor, playback speed and repeat, removed sensor settings and triggers.
    void Clone(const ZExperimentSettings& source);
    // Empties the sensor settings; nothing else changes and nothing is raised.
    void Clear();
    void UpdateValidCommonSamplingRates();
    // True, with rate set, when there are two or more sensor settings and all share one rate.
    bool AllSensorsHaveSameRate(SamplingRate& rate) const;
    void AdjustCommonSamplingRate(CommonRateAdjustmentReason::Enum reason, Vorlan::ISensorInfo* sensor);

    void TriggerCreated(Conditions::ICondition* trigger);
    void TriggerDeleted(Conditions::ICondition* trigger);
    void OnTriggerChanged(Conditions::ICondition& trigger, Conditions::ZConditionEventArgs& args);

    void OnCurrentRunChanged(IExperimentControl& control, const ZRunEventArgs& args);
    void OnRunRecycled(IExperimentControl& control, const ZRunEventArgs& args);
    void OnRunDeleted(IExperimentControl& control, const ZRunEventArgs& args);
    void OnRunRestored(IExperimentControl& control, const ZRunEventArgs& args);

    // The run history of playback switches, oldest first.
    const QList<unsigned int>& GetPlaybackRunHistory() const { return mPlaybackRunHistory; }

private:
    using RateStep = bool (*)(const QList<SamplingRate>&, SamplingRate&);
    // Whether experiment control's current settings are its active ones while it collects or replays.
    bool IsActiveAndCollecting() const;
    int StepCommonSamplingRate(RateStep step);
    bool CanStepCommonSamplingRate(RateStep step);
    void SubscribeToRunEvents(bool currentRun);
    void SubscribeSensorSettings(ISensorSettings* entry);
    // After a removal or a restore: back to the common rate without connected sensors, else the last
    // entry becomes active (and, after a removal, the target).
    void ChooseActiveSensorAfterChange(bool removal);
    void UpdateAllValidSamplingRates();
    void UnsubscribeSensorSettings(SensorSettingsCollection& collection);
    using SettingsEvent = ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&>;
    void RaiseSettingsEvent(SettingsEvent& event);
    // Starts replay of the playback run through experiment control, with the switching flag set.
    void StartPlaybackAtSavedPosition();
    void SavePlaybackPosition();

    QList<unsigned int> mPlaybackRunHistory;
    QMap<unsigned int, double> mPlaybackPositions;
    bool mPlaybackSwitching = false;
    int mPlaybackSpeed = 0;
    bool mPlaybackRepeat = false;
    SensorSettingsCollection mSensorSettings;
    SensorSettingsCollection mRemovedSensorSettings;
    ExperimentUID mActiveSensor;
    unsigned int mID = 0;
    unsigned int mAssociatedID = 0;
    ZData::RecordingMode::Enum mRecordingMode = ZData::RecordingMode::Continuous;
    bool mRemoteRecording = false;
    int mSamplingRateBusyCount = 0;
    bool mActive = false;
    SamplingRate mCommonSamplingRate = mDefaultCommonSamplingRate;
    bool mUseCommonSamplingRate = false;
    QList<SamplingRate> mValidCommonSamplingRates;
    ZStartStopCondition mStartCondition;
    ZStartStopCondition mStopCondition;
    ExperimentUID mTargetSensor;
    Namespaces::ZNumberedObjectID mPlaybackRun;
    ToolMode::Enum mToolMode = ToolMode::Record;

    // The objects whose events this set subscribed to; experiment control outlives every set it owns.
    IExperimentControl* mControl = nullptr;
    Vorlan::IVorlan* mHardware = nullptr;

    static QList<SamplingRate> sCommonSamplingRates;
    static bool mInitialized;
};
} // namespace ExperimentControls
