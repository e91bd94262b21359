#pragma once
#include "IBLEServices.h"

#include <atomic>

// The wireless side over the device library's scanners: the system stack's, the dongle's and the
// classic-Bluetooth one, and the maker's sensor protocol for cable checks and time synchronisation.
class ScannerBLEServices : public IBLEServices
{
public:
    // The synchronisation exchange: events, period and flag the device is asked for.
    static constexpr int kSyncEventCount = 200;
    static constexpr int kSyncPeriod = 31000;
    static constexpr int kSyncFlag = 0;

    QVector<BLEDeviceCandidate> GetAvailableDevices() override;
    QVector<BTDeviceInfo> GetClassicDevices() override;
    bool StartScan() override;
    void StopScan() override;
    Vorlan::BluetoothDiscovery::Enum GetDiscoveryState() override;
    void Sleep() override;
    void Resume() override;
    bool HasActiveWirelessConnection(UsbDriver* usb) override;
    bool StartTimeSync(KavriBLEDriver* driver) override;

private:
    // Which scanner the last start set going: the dongle's, else the system stack's.
    std::atomic<bool> mDongleScanning{false};
    std::atomic<bool> mSystemScanning{false};
};
