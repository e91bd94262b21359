#pragma once
#include "IFrameMode.h"
#include "ZDataEnums.h"

class ISensorHardware;
class KavriMeasurement;

// The trigger settings and the run flags the data poll and the device interfaces share during a burst.
class KavriTriggerState : public Vorlan::IFrameMode
{
public:
    // hardware is the manager whose sampling a restart stops and starts; null when there is none.
    explicit KavriTriggerState(ISensorHardware* hardware) : mHardware(hardware) {}

    bool SetMode(ZData::TriggerMode::Enum mode, Vorlan::IMeasurement* source, bool oneShot, double level,
                 double preTrigger, double postTrigger) override;
    // Applies the period to every listed sensor around a stop and start; answers false.
    bool SetMode(ZData::TriggerMode::Enum mode, Vorlan::IMeasurement* source, bool oneShot, double level,
                 double preTrigger, double postTrigger, Vorlan::SensorCollection& sensors,
                 double period) override;
    bool SetMode(ZData::TriggerMode::Enum mode) override;
    bool SetSource(Vorlan::IMeasurement* source) override;
    bool SetOneShot(bool oneShot) override;
    bool SetLevel(double level) override;
    bool SetPreTriggerSize(double size) override;
    bool SetPostTriggerSize(double size) override;
    bool SetTriggerSize(double preTrigger, double postTrigger) override;
    bool SetSamplePeriod(Vorlan::SensorCollection& sensors, double period) override;
    bool IsFastMonitor() override { return mFastMonitor; }
    void SetFastMonitor(bool fastMonitor) override { mFastMonitor = fastMonitor; }
    bool IsUsingHardwareTrigger() override { return mUsingHardwareTrigger; }

    // Stops and starts sampling when it runs, the restarting flag set meanwhile.
    void RestartSampling();
    // Clears the run flags of a burst.
    void Reset();
    void HardReset();

    KavriMeasurement* GetSource() const { return mSource; }
    ZData::TriggerMode::Enum GetMode() const { return mMode; }
    double GetLevel() const { return mLevel; }
    double GetPreTriggerSize() const { return mPreTriggerSize; }
    double GetPostTriggerSize() const { return mPostTriggerSize; }
    bool IsOneShot() const { return mOneShot; }
    double GetTriggerTime() const { return mTriggerTime; }
    void SetTriggerTime(double time) { mTriggerTime = time; }
    bool IsTriggered() const { return mTriggered; }
    void SetTriggered(bool triggered) { mTriggered = triggered; }
    bool IsBurstStarted() const { return mBurstStarted; }
    void SetBurstStarted(bool started) { mBurstStarted = started; }
    void SetUsingHardwareTrigger(bool hardware) { mUsingHardwareTrigger = hardware; }
    bool IsRestarting() const { return mRestarting; }
    void SetRestarting(bool restarting) { mRestarting = restarting; }

private:
    void ApplyPeriodAroundRestart(Vorlan::SensorCollection& sensors, double period, bool storeSettings,
                                  ZData::TriggerMode::Enum mode, Vorlan::IMeasurement* source, bool oneShot,
                                  double level, double preTrigger, double postTrigger);

    // Not owned: the manager owns the trigger state.
    ISensorHardware* mHardware;
    KavriMeasurement* mSource = nullptr;
    ZData::TriggerMode::Enum mMode = ZData::TriggerMode::None;
    double mLevel = 0.0;
    double mPreTriggerSize = 0.0;
    double mPostTriggerSize = 0.0;
    bool mOneShot = false;
    bool mFastMonitor = false;
    double mTriggerTime = 0.0;
    bool mTriggered = false;
    bool mBurstStarted = false;
    bool mUsingHardwareTrigger = false;
    bool mRestarting = false;
};
