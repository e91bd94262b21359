#pragma once
#include "IVorlan.h"

class IDigitalAdapterHost;
class IHardwareClock;
class KavriTriggerState;

// The hardware manager as sensors, measurements, outputs and their macros reach it: its events and
// operations, and the few records of its own they read. The manager hands itself to the sensors,
// outputs and trigger state it makes, so that the sensor model never names the manager's class.
class ISensorHardware : public Vorlan::IVorlan
{
public:
    // The version the hardware element is saved with.
    static constexpr int kDocumentVersion = 1;

    // A sensor being destroyed: nothing may keep pointing at it.
    virtual void ForgetSensor(KavriSensor* sensor) = 0;
    virtual KavriTriggerState& GetTriggerState() = 0;
    // The host of the digital adapters' inputs, made when there is none; listed puts it among the
    // manager's interfaces.
    virtual IDigitalAdapterHost* GetDigitalAdapterHost(bool listed) = 0;
    // The digital-timer object checks its custom timers' ports again.
    virtual void UpdateCustomTimerMeasurementValidity() = 0;
    virtual IHardwareClock& Clock() = 0;
    virtual bool IsDataDeliverySuspended() const = 0;
    virtual bool IsOpeningDocument() const = 0;
    // The version of the hardware element the last Open read.
    virtual int GetDocumentVersion() const = 0;
};
