#pragma once
#include "IBLEDevice.h"
#include "IBLEScanner.h"

#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The device list, expiry, sleep and resume that both scanners share.
class ZBLEScanner : public IBLEScanner
{
public:
    ZBLEScanner() = default;
    ~ZBLEScanner() override;

    using IBLEScanner::GetBLEDevice;

    bool StartScan() override;
    bool StopScan() override;
    bool IsScanning() const override;
    void GetAvailableDevices(QVector<BLEDeviceInfo>& out) override;
    QVector<QPair<QString, BLEDeviceInfo>> GetAddressedDevices() override;
    std::shared_ptr<IBLEDevice> GetBLEDevice(const QString& name, const QString& peerAddress) override;
    void Reset() override;
    void Sleep() override;
    void Resume() override;
    void ClearDeviceList(IBLEDevice* device) override;

protected:
    using DeviceList = std::vector<std::shared_ptr<IBLEDevice>>;

    // Takes expired, unclaimed devices off the list into `dropped`; the caller holds the list mutex
    // and lets `dropped` go after releasing it.
    void RemoveExpiredDevices(DeviceList& dropped);
    // Drops expired devices, then visits the listed ones from the last added to the first.
    void VisitListedDevices(const std::function<void(IBLEDevice&)>& visit);
    void AddDevice(std::shared_ptr<IBLEDevice> device);
    // The last listed device that matches.
    std::shared_ptr<IBLEDevice> FindDevice(const std::function<bool(IBLEDevice&)>& match) const;
    // Takes the device off the list; answers it (null when it was not listed).
    std::shared_ptr<IBLEDevice> RemoveDevice(IBLEDevice* device);
    // Empties the list; the caller drops what it answers.
    DeviceList TakeAllDevices();
    // Detaches the devices from this scanner and lets them go, last first.
    static void DropDevices(DeviceList& devices);

    mutable QMutex mListMutex;
    DeviceList mDevices;
    std::atomic<bool> mScanning{false};
    std::atomic<bool> mResumeScan{false};
};
