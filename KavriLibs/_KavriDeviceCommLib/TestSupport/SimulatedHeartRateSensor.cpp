/*
 * Builds a heart-rate strap's GATT layout and measurement values, and sends them as notifications
 * through whichever simulator serves it. ServeBLE or ServeDongle registers the peripheral and
 * stores a callback in mNotify; Beat encodes a rate and passes it through NotifyRaw to that
 * callback. There is one callback, so the latest Serve call decides where notifications go.
 */
#include "SimulatedHeartRateSensor.h"

#include "DongleSimulator.h"
#include "FakeBLEStack.h"

#include <QMutexLocker>

namespace KavriTest
{
QByteArray SimulatedHeartRateSensor::ServiceUuid()
{
    return QByteArray::fromHex("180D");
}

QByteArray SimulatedHeartRateSensor::MeasurementUuid()
{
    return QByteArray::fromHex("2A37");
}

QByteArray SimulatedHeartRateSensor::LocationUuid()
{
    return QByteArray::fromHex("2A38");
}

QByteArray SimulatedHeartRateSensor::Measurement(int beatsPerMinute, bool wide)
{
    QByteArray value;
    // 72 narrow encodes as 00 48, and 300 wide as 01 2C 01. A narrow value keeps only the low
    // byte, so 300 would read as 44.
    value.append(static_cast<char>(wide ? 0x01 : 0x00));
    value.append(static_cast<char>(beatsPerMinute & 0xFF));
    if (wide)
        value.append(static_cast<char>((beatsPerMinute >> 8) & 0xFF));
    return value;
}

GenericPeripheral SimulatedHeartRateSensor::AsPeripheral()
{
    GenericPeripheral peripheral;
    peripheral.services = {{ServiceUuid(), {MeasurementUuid(), LocationUuid()}}};
    peripheral.onWrite = [](const QByteArray&, const QByteArray&) {};
    return peripheral;
}

void SimulatedHeartRateSensor::ServeBLE(FakeBLEStack& stack, const QString& peripheral)
{
    stack.AddGenericPeripheral(peripheral, AsPeripheral());
    QMutexLocker lock(&mMutex);
    mNotify = [&stack, peripheral](const QByteArray& characteristic, const QByteArray& value)
    { stack.Notify(peripheral, characteristic, value); };
}

void SimulatedHeartRateSensor::ServeDongle(DongleSimulator& dongle, const QByteArray& address)
{
    dongle.AddGenericPeripheral(address, AsPeripheral());
    QMutexLocker lock(&mMutex);
    mNotify = [&dongle, address](const QByteArray& characteristic, const QByteArray& value)
    { dongle.Notify(address, characteristic, value); };
}

void SimulatedHeartRateSensor::Beat(int beatsPerMinute, bool wide)
{
    NotifyRaw(MeasurementUuid(), Measurement(beatsPerMinute, wide));
}

void SimulatedHeartRateSensor::NotifyRaw(const QByteArray& characteristic, const QByteArray& value)
{
    // The lock is held during the callback, so nothing it calls may come back into this sensor.
    // Before a Serve call the notification is dropped.
    QMutexLocker lock(&mMutex);
    if (mNotify)
        mNotify(characteristic, value);
}
} // namespace KavriTest
