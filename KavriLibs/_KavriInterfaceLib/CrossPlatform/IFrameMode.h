/*
 * Offers the trigger settings both as whole sets and one at a time, each change answering with a
 * bool. Since a change restarts running sampling, setting several values in one call avoids
 * repeated restarts.
 */
#pragma once
#include "VorlanTypes.h"
#include "ZDataEnums.h"

namespace Vorlan
{
// The trigger settings experiment control changes, in slot order. Every setting change restarts
// sampling when sampling runs.
class IFrameMode
{
public:
    virtual bool SetMode(ZData::TriggerMode::Enum mode, IMeasurement* source, bool oneShot, double level,
                         double preTrigger, double postTrigger) = 0;
    // Also takes sensors and their period; the collection is a non-const reference, so a temporary
    // cannot be passed.
    virtual bool SetMode(ZData::TriggerMode::Enum mode, IMeasurement* source, bool oneShot, double level,
                         double preTrigger, double postTrigger, SensorCollection& sensors, double period) = 0;
    virtual bool SetMode(ZData::TriggerMode::Enum mode) = 0;
    virtual bool SetSource(IMeasurement* source) = 0;
    virtual bool SetOneShot(bool oneShot) = 0;
    virtual bool SetLevel(double level) = 0;
    virtual bool SetPreTriggerSize(double size) = 0;
    virtual bool SetPostTriggerSize(double size) = 0;
    // Changing both sizes here costs running sampling one restart, where SetPreTriggerSize
    // followed by SetPostTriggerSize costs two.
    virtual bool SetTriggerSize(double preTrigger, double postTrigger) = 0;
    virtual bool SetSamplePeriod(SensorCollection& sensors, double period) = 0;
    virtual bool IsFastMonitor() = 0;
    virtual void SetFastMonitor(bool fastMonitor) = 0;
    virtual bool IsUsingHardwareTrigger() = 0;
    virtual ~IFrameMode() = default;
};
} // namespace Vorlan
