/*
 * Joins two Bluetooth LE scanners and a classic one behind one set of calls. StartScan records in
 * two atomic flags which LE scanner it got going, GetDiscoveryState turns those flags and the
 * system scanner's failure code into one state, and StopScan clears them. The device lists are
 * built afresh on each call, and the scanners are reached through their shared instances.
 */
#include "ScannerBLEServices.h"
#include "BLEDScanner.h"
#include "BleConnectionInfo.h"
#include "IBLEScanner.h"
#include "IBLEStackEvents.h"
#include "IBTScanner.h"
#include "KavriBLEDriver.h"

namespace
{
void AppendCandidates(IBLEScanner& scanner, QVector<BLEDeviceCandidate>& out)
{
    for (const QPair<QString, BLEDeviceInfo>& listed : scanner.GetAddressedDevices())
    {
        // Without an address of the transport's own a device could only be told apart by its name.
        if (listed.first.isEmpty())
            continue;
        const BLEDeviceInfo& info = listed.second;
        BLEDeviceCandidate candidate;
        candidate.address = listed.first;
        candidate.name = info.mName;
        candidate.productID = info.mInterfaceType;
        candidate.subType = info.mSubType;
        candidate.signalStrength = info.mRssi;
        candidate.distance = info.mDistance;
        candidate.connected = info.mConnected;
        candidate.owned = info.mInUse;
        candidate.scannerFlag = info.mStatusFlag;
        out.append(candidate);
    }
}
} // namespace

QVector<BLEDeviceCandidate> ScannerBLEServices::GetAvailableDevices()
{
    QVector<BLEDeviceCandidate> devices;
    AppendCandidates(*IBLEScanner::GetInstance(), devices);
    // The dongle's devices follow the system stack's and nothing is merged, so a device listed by
    // both scanners appears twice.
    AppendCandidates(*BLEDScanner::GetInstance(), devices);
    return devices;
}

QVector<BTDeviceInfo> ScannerBLEServices::GetClassicDevices()
{
    QVector<BTDeviceInfo> devices;
    IBTScanner::GetInstance()->GetAvailableDevices(devices);
    return devices;
}

bool ScannerBLEServices::StartScan()
{
    IBTScanner::GetInstance()->StartScan();
    mDongleScanning = BLEDScanner::GetInstance()->StartScan();
    // The && starts the system scanner only when the dongle's start returned false, so at most one
    // flag is true. The classic scanner's start does not affect the result.
    mSystemScanning = !mDongleScanning && IBLEScanner::GetInstance()->StartScan();
    return mDongleScanning || mSystemScanning;
}

Vorlan::BluetoothDiscovery::Enum ScannerBLEServices::GetDiscoveryState()
{
    using Vorlan::BluetoothDiscovery;
    if (mDongleScanning)
        return BluetoothDiscovery::Searching;
    if (!mSystemScanning)
        return BluetoothDiscovery::Stopped;
    switch (IBLEScanner::GetInstance()->GetScanFailure())
    {
    case IBLEStackEvents::ServiceMissing:
        return BluetoothDiscovery::ServiceMissing;
    case IBLEStackEvents::AdapterUnavailable:
        return BluetoothDiscovery::AdapterUnavailable;
    default:
        return BluetoothDiscovery::Searching;
    }
}

void ScannerBLEServices::StopScan()
{
    // Clearing the flags first makes GetDiscoveryState answer Stopped while the scanners are still
    // being shut down.
    mDongleScanning = false;
    mSystemScanning = false;
    IBTScanner::GetInstance()->StopScan();
    IBLEScanner::GetInstance()->StopScan();
    BLEDScanner::GetInstance()->StopScan();
}

void ScannerBLEServices::Sleep()
{
    IBLEScanner::GetInstance()->Sleep();
    BLEDScanner::GetInstance()->Sleep();
}

void ScannerBLEServices::Resume()
{
    IBLEScanner::GetInstance()->Resume();
    BLEDScanner::GetInstance()->Resume();
}

bool ScannerBLEServices::HasActiveWirelessConnection(UsbDriver* usb)
{
    if (usb == nullptr)
        return false;
    KavriBLEDriver probe;
    probe.SetUsbDriver(usb);
    BleConnectionInfo info;
    const bool active = probe.GetBleConnectionInfo(info) && info.mByte0Set;
    // The USB driver belongs to the caller, so it is detached before the probe goes out of scope.
    probe.SetUsbDriver(nullptr);
    return active;
}

bool ScannerBLEServices::StartTimeSync(KavriBLEDriver* driver)
{
    return driver != nullptr && driver->SyncStartSyncEvents(kSyncEventCount, kSyncPeriod, kSyncFlag);
}
