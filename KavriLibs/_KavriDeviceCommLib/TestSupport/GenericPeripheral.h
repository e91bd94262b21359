#pragma once
#include <QByteArray>
#include <QVector>

#include <functional>

namespace KavriTest
{
// A peripheral that is not one of the maker's sensors, as the BLE simulators carry it: its services
// with their characteristics (UUIDs most significant byte first), and what it does with the host's
// writes, called on the simulator's thread.
struct GenericPeripheral
{
    struct Service
    {
        QByteArray uuid;
        QVector<QByteArray> characteristics;
    };
    using WriteHandler = std::function<void(const QByteArray& characteristic, const QByteArray& value)>;

    QVector<Service> services;
    WriteHandler onWrite;
};
} // namespace KavriTest
