#pragma once
#include <QByteArray>
#include <QString>

// What the system's Bluetooth stack reports to the scanner over it, on the stack's thread.
// Peripherals are named by the stack's identifier; UUIDs are their bytes, most significant first
// (2 bytes for the short form); error codes are 0 for success.
class IBLEStackEvents
{
public:
    // Why the stack cannot scan.
    enum ScanFailure : int
    {
        NoScanFailure = 0,
        // The system's Bluetooth service does not answer.
        ServiceMissing = 1,
        // No adapter is present and switched on.
        AdapterUnavailable = 2
    };

    // One advertisement; an empty name when it carried none, TX power 0 when absent.
    virtual void OnAdvertisement(const QString& peripheral, const QString& localName, int txPower,
                                 int rssi) = 0;
    virtual void OnConnect(const QString& peripheral, int error) = 0;
    // Error 0 when this host closed the connection.
    virtual void OnDisconnect(const QString& peripheral, int error) = 0;
    virtual void OnServicesDiscovered(const QString& peripheral, int error) = 0;
    virtual void OnCharacteristicsDiscovered(const QString& peripheral, const QByteArray& service,
                                             int error) = 0;
    // A notification or the answer to a read.
    virtual void OnValueUpdated(const QString& peripheral, const QByteArray& characteristic,
                                const QByteArray& value, int error) = 0;
    // Only failed writes are reported.
    virtual void OnValueWritten(const QString& peripheral, const QByteArray& characteristic, int error) = 0;
    virtual void OnNotifyStateUpdated(const QString& peripheral, const QByteArray& characteristic,
                                      int error) = 0;
    // The scan asked for could not start, or ended on an error: the stack scans no more.
    virtual void OnScanFailed(int failure) = 0;

protected:
    ~IBLEStackEvents() = default;
};
