#pragma once
#include "BLEDeviceCandidate.h"
#include "BTDeviceInfo.h"
#include "VorlanTypes.h"
#include <QVector>

class UsbDriver;
class KavriBLEDriver;

// What the hardware manager asks of the wireless side: the scanners' device lists and power states,
// the wireless connection of a device seen on a cable, and the time synchronisation of a driver.
// Without wireless support every answer is empty or false.
class IBLEServices
{
public:
    virtual ~IBLEServices() = default;
    // The platform scanner's devices, then the dongle scanner's.
    virtual QVector<BLEDeviceCandidate> GetAvailableDevices() { return {}; }
    // The classic-Bluetooth serial devices.
    virtual QVector<BTDeviceInfo> GetClassicDevices() { return {}; }
    // Starts discovery; the result of the last scanner started.
    virtual bool StartScan() { return false; }
    virtual void StopScan() {}
    // What the discovery StartScan began is doing.
    virtual Vorlan::BluetoothDiscovery::Enum GetDiscoveryState()
    {
        return Vorlan::BluetoothDiscovery::Stopped;
    }
    virtual void Sleep() {}
    virtual void Resume() {}
    // Whether the wireless device on this cable reports an active wireless connection.
    virtual bool HasActiveWirelessConnection(UsbDriver*) { return false; }
    // Starts the device's synchronisation exchange; false when it cannot start.
    virtual bool StartTimeSync(KavriBLEDriver*) { return false; }
};
