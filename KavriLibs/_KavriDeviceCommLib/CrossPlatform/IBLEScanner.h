#pragma once
#include "BLEDeviceInfo.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <memory>

class IBLEDevice;

// Finds advertising BLE devices and hands them to drivers by display name. A device is shared by its
// scanner's list and the driver that claimed it: it lives until both have let it go.
class IBLEScanner
{
public:
    // The scanner over the system's Bluetooth stack, made on first use.
    static IBLEScanner* GetInstance();
    static void FreeInstance();

    virtual ~IBLEScanner() = default;

    virtual bool StartScan() = 0;
    virtual bool StopScan() = 0;
    virtual bool IsScanning() const = 0;
    // Why the scan last asked for does not run (IBLEStackEvents::ScanFailure); 0 while it runs, before
    // any was asked, and for a scanner that cannot tell.
    virtual int GetScanFailure() const { return 0; }
    // Advertises `name` and a counting digit for the sensors' time synchronisation.
    virtual bool DoSyncAdvert(const QString& name) = 0;
    // Appends this scanner's devices to `out` and sorts all of `out` by name.
    virtual void GetAvailableDevices(QVector<BLEDeviceInfo>& out) = 0;
    // Every listed device's peer address (the transport's identity of it, not its advertised name)
    // with its record, in list order.
    virtual QVector<QPair<QString, BLEDeviceInfo>> GetAddressedDevices() = 0;
    // The first listed device of that name (and, when `peerAddress` is not empty, of that peer),
    // marked claimed; null when there is none.
    virtual std::shared_ptr<IBLEDevice> GetBLEDevice(const QString& name, const QString& peerAddress) = 0;
    std::shared_ptr<IBLEDevice> GetBLEDevice(const QString& name) { return GetBLEDevice(name, QString()); }
    // Connected devices lose their listeners.
    virtual void Reset() = 0;
    virtual void Sleep() = 0;
    virtual void Resume() = 0;
    // Drops the device from the list, or every device for null.
    virtual void ClearDeviceList(IBLEDevice* device) = 0;
};
