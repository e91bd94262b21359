#pragma once
#include "IKavriBLEDriverEvents.h"
#include "KavriUsbInterface.h"
#include <QDateTime>
#include <atomic>
#include <memory>

// The wireless sensors and carts, over the air or on a cable: the manager reads its time-sync stamp and
// flag in every connection poll.
class BLEInterface : public KavriUsbInterface, private IKavriBLEDriverEvents
{
public:
    BLEInterface(ZData::InterfaceType::Enum type, ZData::InterfaceSubType::Enum subType);
    ~BLEInterface() override;

    // Connects a driver of its own to the device of that name at the adopted peer address.
    bool ConnectToHardware(const QString& name) override;

    KavriBLEDriver* GetBLEDriver() override { return mBLEDriver; }
    void SetBLEDriver(KavriBLEDriver* driver);

    // False without a wireless driver; otherwise stamps now, sets the in-progress flag and starts the
    // device's synchronisation exchange.
    bool DetermineTimeOffset(unsigned int* offset = nullptr);
    // The device reported the end of the exchange.
    void OnTimeSyncFinished() { mTimeSyncInProgress = false; }
    QDateTime GetLastTimeSync() const { return mLastTimeSync; }
    void SetLastTimeSync(const QDateTime& time) { mLastTimeSync = time; }
    bool IsTimeSyncInProgress() const { return mTimeSyncInProgress; }
    // The operating system's address of the device the manager adopted this interface for.
    QString GetPeerAddress() const { return mPeerAddress; }
    void SetPeerAddress(const QString& address) { mPeerAddress = address; }

private:
    // IKavriBLEDriverEvents: called on the device's thread.
    void OnRecvBatteryInfo(int, int, bool, bool, bool) override {}
    void OnRecvSensorID(int, int) override {}
    void OnSyncDone() override { mTimeSyncInProgress = false; }
    void OnInterfaceConnected() override {}
    void OnInterfaceDisconnected(int) override {}
    void OnInterfaceRemoved() override {}
    void OnAccessoryDetected(bool) override {}
    void OnError(int, int) override {}
    void OnError(int) override {}

    std::unique_ptr<KavriBLEDriver> mOwnDriver;
    KavriBLEDriver* mBLEDriver = nullptr;
    QDateTime mLastTimeSync;
    QString mPeerAddress;
    std::atomic<bool> mTimeSyncInProgress{false};
};
