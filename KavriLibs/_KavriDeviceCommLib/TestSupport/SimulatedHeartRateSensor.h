#pragma once
#include "GenericPeripheral.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <functional>

namespace KavriTest
{
class DongleSimulator;
class FakeBLEStack;

// A heart-rate strap as a BLE peripheral: the standard Heart Rate service with its measurement, which
// it notifies, and the body-sensor location, which it notifies too so that a host listening to more
// than the measurement can be caught.
class SimulatedHeartRateSensor
{
public:
    // An advertised name the scanners take for a heart-rate strap.
    static constexpr const char* kAdvertisedName = "Polar HR 5D21C0";

    // UUIDs most significant byte first.
    static QByteArray ServiceUuid();
    static QByteArray MeasurementUuid();
    static QByteArray LocationUuid();
    // A Heart Rate Measurement: flags (bit 0 for a 16-bit value), then the value, little-endian.
    static QByteArray Measurement(int beatsPerMinute, bool wide);

    // Serves the peripheral on the system's stack or behind the dongle; the simulator must outlive the
    // sensor's use of it.
    void ServeBLE(FakeBLEStack& stack, const QString& peripheral);
    void ServeDongle(DongleSimulator& dongle, const QByteArray& address);

    // Notifies on the measurement; it reaches the host only while the host listens to it.
    void Beat(int beatsPerMinute, bool wide = false);
    void NotifyRaw(const QByteArray& characteristic, const QByteArray& value);

private:
    static GenericPeripheral AsPeripheral();

    QMutex mMutex;
    std::function<void(const QByteArray& characteristic, const QByteArray& value)> mNotify;
};
} // namespace KavriTest
