/*
 * Keeps the trigger settings and makes a running acquisition take them up by stopping and starting
 * the hardware. The plain setters write their fields first and then call RestartSampling, which
 * does nothing while no sampling runs. The two calls that carry a sample period go through
 * ApplyPeriodAroundRestart instead, which makes its changes between the stop and the start. Both
 * paths raise mRestarting meanwhile, so code asking IsRestarting can tell this pause from an
 * ordinary stop.
 */
#include "KavriTriggerState.h"
#include "ISensor.h"
#include "ISensorHardware.h"
#include "KavriMeasurement.h"

bool KavriTriggerState::SetMode(ZData::TriggerMode::Enum mode, Vorlan::IMeasurement* source, bool oneShot,
                                double level, double preTrigger, double postTrigger)
{
    mMode = mode;
    // The cast gives null for a null source and for one that is not a KavriMeasurement, and the
    // call still answers true.
    mSource = dynamic_cast<KavriMeasurement*>(source);
    mOneShot = oneShot;
    mLevel = level;
    mPreTriggerSize = preTrigger;
    mPostTriggerSize = postTrigger;
    RestartSampling();
    return true;
}

bool KavriTriggerState::SetMode(ZData::TriggerMode::Enum mode, Vorlan::IMeasurement* source, bool oneShot,
                                double level, double preTrigger, double postTrigger,
                                Vorlan::SensorCollection& sensors, double period)
{
    ApplyPeriodAroundRestart(sensors, period, true, mode, source, oneShot, level, preTrigger, postTrigger);
    return false;
}

bool KavriTriggerState::SetMode(ZData::TriggerMode::Enum mode)
{
    mMode = mode;
    RestartSampling();
    return true;
}

bool KavriTriggerState::SetSource(Vorlan::IMeasurement* source)
{
    mSource = dynamic_cast<KavriMeasurement*>(source);
    RestartSampling();
    return true;
}

bool KavriTriggerState::SetOneShot(bool oneShot)
{
    mOneShot = oneShot;
    RestartSampling();
    return true;
}

bool KavriTriggerState::SetLevel(double level)
{
    mLevel = level;
    RestartSampling();
    return true;
}

bool KavriTriggerState::SetPreTriggerSize(double size)
{
    mPreTriggerSize = size;
    RestartSampling();
    return true;
}

bool KavriTriggerState::SetPostTriggerSize(double size)
{
    mPostTriggerSize = size;
    RestartSampling();
    return true;
}

bool KavriTriggerState::SetTriggerSize(double preTrigger, double postTrigger)
{
    mPreTriggerSize = preTrigger;
    mPostTriggerSize = postTrigger;
    RestartSampling();
    return true;
}

bool KavriTriggerState::SetSamplePeriod(Vorlan::SensorCollection& sensors, double period)
{
    // With storeSettings false the current settings passed here only fill the parameter list and
    // are not written back.
    ApplyPeriodAroundRestart(sensors, period, false, mMode, mSource, mOneShot, mLevel, mPreTriggerSize,
                             mPostTriggerSize);
    return true;
}

void KavriTriggerState::ApplyPeriodAroundRestart(Vorlan::SensorCollection& sensors, double period,
                                                 bool storeSettings, ZData::TriggerMode::Enum mode,
                                                 Vorlan::IMeasurement* source, bool oneShot, double level,
                                                 double preTrigger, double postTrigger)
{
    ISensorHardware* hardware = mHardware;
    mRestarting = true;
    // Read before the stop, because it decides whether to start again: an idle manager stays idle,
    // though the periods are still applied.
    const bool wasSampling = hardware != nullptr && hardware->IsSampling();
    if (wasSampling)
        hardware->StopSampling(false, false);
    // The settings change while sampling is stopped, so no sample is taken under a half-changed
    // set.
    if (storeSettings)
    {
        mMode = mode;
        mSource = dynamic_cast<KavriMeasurement*>(source);
        mOneShot = oneShot;
        mLevel = level;
        mPreTriggerSize = preTrigger;
        mPostTriggerSize = postTrigger;
    }
    for (Vorlan::ISensor* sensor : sensors)
        if (sensor != nullptr)
            sensor->SetSamplePeriod(period);
    if (wasSampling)
        hardware->StartSampling(false);
    mRestarting = false;
}

void KavriTriggerState::RestartSampling()
{
    ISensorHardware* hardware = mHardware;
    if (hardware == nullptr || !hardware->IsSampling())
        return;
    mRestarting = true;
    hardware->StopSampling(false, false);
    hardware->StartSampling(false);
    mRestarting = false;
}

void KavriTriggerState::Reset()
{
    // The settings, the trigger time and the restarting flag are left as they are.
    mTriggered = false;
    mBurstStarted = false;
}

// Puts each member except the hardware pointer back to its initial value, so the mode becomes None
// and the source null. Sampling is not restarted.
void KavriTriggerState::HardReset()
{
    *this = KavriTriggerState(mHardware);
}
