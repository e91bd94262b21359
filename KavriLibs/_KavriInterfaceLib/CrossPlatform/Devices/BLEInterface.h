#pragma once
#include "KavriUsbInterface.h"
#include <QDateTime>

// The wireless sensors and carts, over the air or on a cable: the manager reads its time-sync stamp and
// flag in every connection poll.
class BLEInterface : public KavriUsbInterface
{
public:
    BLEInterface(ZData::InterfaceType::Enum type, ZData::InterfaceSubType::Enum subType);

    KavriBLEDriver* GetBLEDriver() override { return mBLEDriver; }
    void SetBLEDriver(KavriBLEDriver* driver) { mBLEDriver = driver; }

    // False without a wireless driver; otherwise stamps now, sets the in-progress flag and starts the
    // device's synchronisation exchange.
    bool DetermineTimeOffset(unsigned int* offset = nullptr);
    // The device reported the end of the exchange.
    void OnTimeSyncFinished() { mTimeSyncInProgress = false; }
    QDateTime GetLastTimeSync() const { return mLastTimeSync; }
    void SetLastTimeSync(const QDateTime& time) { mLastTimeSync = time; }
    bool IsTimeSyncInProgress() const { return mTimeSyncInProgress; }

private:
    KavriBLEDriver* mBLEDriver = nullptr;
    QDateTime mLastTimeSync;
    bool mTimeSyncInProgress = false;
};
