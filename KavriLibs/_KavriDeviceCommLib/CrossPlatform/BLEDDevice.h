#pragma once
#include "IBLEDevice.h"

#include <QByteArray>
#include <QMutex>
#include <QVector>
#include <QWaitCondition>

#include <atomic>

class BLEDScanner;

// A device reached through the dongle: it connects, finds its services and characteristics by
// attribute handles, and reads and writes them with the dongle's commands.
class BLEDDevice : public IBLEDevice
{
public:
    static constexpr int kProcedureWaitMs = 3000;
    static constexpr int kMinConnectionInterval = 10; // units of 1.25 ms
    static constexpr int kMaxConnectionInterval = 50;
    static constexpr int kSupervisionTimeout = 500; // units of 10 ms
    static constexpr int kSlaveLatency = 0;
    static constexpr int kStatusConnected = 0x01;
    static constexpr int kStatusCompleted = 0x04;
    static constexpr int kMakerCharacteristicByte = 0x5C;
    static constexpr int kNoConnection = -1;

    // `address` least significant byte first, as the dongle reports it.
    BLEDDevice(BLEDScanner* scanner, const QByteArray& address, bool publicAddress);
    ~BLEDDevice() override;

    bool Connect(int timeoutMs) override;
    bool Disconnect() override;
    bool IsConnected() override;
    bool EnableNotifications(int characteristicId, bool enable) override;
    bool SendData(int characteristicId, const void* data, int length, bool withResponse) override;
    using IBLEDevice::RecvData;
    bool RecvData(int characteristicId, int length) override;
    // "AA:BB:CC:DD:EE:FF", most significant byte first.
    QString GetPeerAddress() const override;
    BLEDeviceInfo Describe() override;
    void DetachFromScanner() override;

    const QByteArray& Address() const { return mAddress; }
    int ConnectionHandle() const { return mConnection; }

    // The dongle's events and answers about this device, from the scanner.
    void OnConnectionStatus(int connection, int flags);
    void OnDisconnected(int reason);
    void OnGroupFound(int first, int last, const QByteArray& uuid);
    void OnInformationFound(int handle, const QByteArray& uuid);
    void OnProcedureCompleted();
    void OnAttributeValue(int handle, const QByteArray& value);
    void OnAttributeResult(int result);
    void OnSerialPortError(int code);

    // Identifiers and UUIDs most significant byte first.
    static bool IsWantedCharacteristic(int id, const QByteArray& uuid);

private:
    struct Service
    {
        int id;
        int first;
        int last;
    };
    struct Characteristic
    {
        int id;
        int handle;
    };

    bool Send(const QByteArray& packet);
    bool HostIsScanning();
    void RestartScan(bool wasScanning);
    void ClearProcedure();
    bool WaitForProcedure();
    bool FindValueHandle(int id, int& handle) const;

    const QByteArray mAddress;
    const bool mPublicAddress;
    std::atomic<int> mConnection{kNoConnection};

    mutable QMutex mHostMutex;
    BLEDScanner* mHost;

    mutable QMutex mListMutex;
    QVector<Service> mServices;
    QVector<Characteristic> mCharacteristics;

    QMutex mProcedureMutex;
    QWaitCondition mProcedureDone;
    bool mDone = false;
};
