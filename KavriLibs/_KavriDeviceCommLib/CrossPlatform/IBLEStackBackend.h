#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

class IBLEStackEvents;

// The system's Bluetooth LE stack as the scanner over it needs it: central (scan with every
// advertisement reported, connect, discover, notify, write, read) and a local advertiser. Requests
// return at once and their outcome comes later through IBLEStackEvents, never from inside the
// request; the queries answer from what the stack has reported so far and never wait for it.
class IBLEStackBackend
{
public:
    enum PeripheralState : int
    {
        Disconnected = 0,
        Connecting = 1,
        Connected = 2,
        Disconnecting = 3
    };

    virtual ~IBLEStackBackend() = default;

    // Set once, before scanning; the listener outlives the back end.
    virtual void SetListener(IBLEStackEvents* listener) = 0;

    virtual void StartScan() = 0;
    virtual void StopScan() = 0;

    // Whether the stack still knows the peripheral and can connect it.
    virtual bool HasPeripheral(const QString& peripheral) = 0;
    virtual int GetPeripheralState(const QString& peripheral) = 0;
    virtual void Connect(const QString& peripheral) = 0;
    virtual void CancelConnection(const QString& peripheral) = 0;

    virtual void DiscoverServices(const QString& peripheral) = 0;
    virtual QVector<QByteArray> GetServices(const QString& peripheral) = 0;
    virtual void DiscoverCharacteristics(const QString& peripheral, const QByteArray& service) = 0;
    virtual QVector<QByteArray> GetCharacteristics(const QString& peripheral, const QByteArray& service) = 0;

    virtual void SetNotifyValue(const QString& peripheral, const QByteArray& service,
                                const QByteArray& characteristic, bool enable) = 0;
    virtual void WriteValue(const QString& peripheral, const QByteArray& service,
                            const QByteArray& characteristic, const QByteArray& value, bool withResponse) = 0;
    virtual void ReadValue(const QString& peripheral, const QByteArray& service,
                           const QByteArray& characteristic) = 0;

    virtual void StartAdvertising(const QString& localName) = 0;
    virtual void StopAdvertising() = 0;
};
