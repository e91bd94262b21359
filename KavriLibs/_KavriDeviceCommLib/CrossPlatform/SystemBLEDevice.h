#pragma once
#include "IBLEDevice.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class IBLEStackBackend;

// A device reached through the system's Bluetooth stack. Discovery of its services and
// characteristics runs after each connection, guarded by a watchdog that gives up after about 10 s.
class SystemBLEDevice : public IBLEDevice
{
public:
    static constexpr int kConnectPollMs = 20;
    static constexpr int kNotifyWaitMs = 2000;
    static constexpr int kWatchdogRounds = 20;
    static constexpr int kWatchdogStepMs = 500;

    SystemBLEDevice(IBLEStackBackend* backend, const QString& peripheral);
    ~SystemBLEDevice() override;

    bool Connect(int timeoutMs) override;
    bool Disconnect() override;
    bool IsConnected() override;
    bool EnableNotifications(int characteristicId, bool enable) override;
    bool SendData(int characteristicId, const void* data, int length, bool withResponse) override;
    using IBLEDevice::RecvData;
    bool RecvData(int characteristicId, int length) override;
    void OnError(int code) override;
    QString GetPeerAddress() const override;
    BLEDeviceInfo Describe() override;
    void DetachFromScanner() override;

    const QString& Peripheral() const { return mPeripheral; }

    // The stack's reports about this peripheral, from the scanner.
    void OnStackConnect(int error);
    void OnStackDisconnect(int error);
    void OnStackServicesDiscovered(int error);
    void OnStackCharacteristicsDiscovered(int error);
    void OnStackValueUpdated(const QByteArray& characteristic, const QByteArray& value, int error);
    void OnStackValueWritten(const QByteArray& characteristic, int error);
    void OnStackNotifyStateUpdated();

private:
    struct Service
    {
        int id;
        QByteArray uuid;
    };
    struct Characteristic
    {
        int id;
        QByteArray service;
        QByteArray uuid;
    };

    int PeripheralState();
    bool FindCharacteristic(int id, Characteristic& found) const;
    void CheckDiscoveryComplete();
    void StartWatchdog();
    void StopWatchdog();
    void RunWatchdog();
    // Runs `request` on the back end; false once the device has left its scanner.
    template <typename Request> bool WithBackend(Request&& request);

    mutable QMutex mBackendMutex;
    IBLEStackBackend* mBackend;
    const QString mPeripheral;

    mutable QMutex mListMutex;
    QVector<Service> mServices;
    QVector<Characteristic> mCharacteristics;

    QMutex mWatchdogMutex;
    QWaitCondition mWatchdogWake;
    std::atomic<bool> mStopWatchdog{false};
    std::unique_ptr<QThread> mWatchdog;

    QMutex mNotifyMutex;
    QWaitCondition mNotifyConfirmed;
    uint64_t mNotifyConfirmations = 0;
};
