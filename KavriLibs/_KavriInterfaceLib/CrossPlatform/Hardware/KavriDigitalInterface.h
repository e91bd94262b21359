/*
 * Gives the rest of the program one object for digital timing. It owns the timer sensor, which is
 * handed in from outside, and finds digital channels by asking the hardware manager at each call,
 * so it keeps no channel list that could go stale.
 */
#pragma once
#include "DigitalEventRecord.h"
#include "IDigitalInterface.h"
#include "KavriSensor.h"
#include <memory>

// The digital-timer object: digital events reach sensors through it, and its timer sensor holds the
// custom timers. The custom-timer operations answer failure until custom timers are built.
class KavriDigitalInterface : public Vorlan::IDigitalInterface
{
public:
    static constexpr int kTimerSensorID = 21000;

    Vorlan::SensorCollection GetUserTimers() override { return {}; }
    QVector<Vorlan::ICustomTimer*> GetCustomTimers() override { return {}; }
    Vorlan::ICustomTimer* CreateCustomTimer(const QString&) override { return nullptr; }
    bool RemoveCustomTimer(Vorlan::ICustomTimer*, bool) override { return false; }
    bool RestoreCustomTimer(Vorlan::ICustomTimer*) override { return false; }
    // Answers true where the neighbouring operations answer false: no custom timer is ever
    // created, so none is left to delete.
    bool DeleteRemovedCustomTimer(Vorlan::ICustomTimer*) override { return true; }
    Vorlan::InterfaceChannelCollection GetAllDigitalChannels() override;
    bool HasPhotogates() override { return false; }
    int NumPhotogates() override { return 0; }
    int NumInterfacePhotogates(Vorlan::IInterface*, bool) override { return 0; }

    bool ProcessData(DigitalEventRecord& record);
    void UpdateCustomTimerMeasurementValidity() {}
    bool IsChannelUsedByCustomTimer(Vorlan::IInterfaceChannel* channel) const;

    // A borrowed pointer, null until SetTimerSensor has been given a sensor.
    KavriSensor* GetTimerSensor() const { return mTimerSensor.get(); }
    // Takes ownership and deletes the sensor held before, so pointers from GetTimerSensor must be
    // dropped first. Passing null leaves the object without a timer sensor.
    void SetTimerSensor(std::unique_ptr<KavriSensor> sensor) { mTimerSensor = std::move(sensor); }

private:
    std::unique_ptr<KavriSensor> mTimerSensor;
};
