#pragma once
#include "IKavriFirmwareDevice.h"
#include "KavriFirmwareUpgradeRequestEventArgs.h"
#include "KavriFirmwareUpgradeStatusEventArgs.h"
#include "ZEvent.h"

#include <memory>

class UsbDriver;
class KavriBLEDriver;
class UsbDriverEventHandler;

// The firmware manager as the hardware layer and the device interfaces call it. The firmware library
// registers its manager; with none registered no device is checked and nothing is upgraded.
class IKavriFirmwareMgr
{
public:
    IKavriFirmwareMgr() = default;
    virtual ~IKavriFirmwareMgr() = default;
    IKavriFirmwareMgr(const IKavriFirmwareMgr&) = delete;
    IKavriFirmwareMgr& operator=(const IKavriFirmwareMgr&) = delete;

    // Raised on the polling thread, inside the step: the application approves an upgrade by setting the
    // request's `approved`, and may abandon one by setting a status's `cancel`, before the raise returns.
    ZEvent<KavriFirmwareUpgradeRequestEventArgs&> UpgradeRequest;
    ZEvent<KavriFirmwareUpgradeStatusEventArgs&> UpgradeStatus;

    // Runs the next pending upgrade step of the current device, inside the connection poll.
    virtual void PollForUpgrade(UsbDriverEventHandler* handler) = 0;
    // False when the device is not managed (no driver, or a device behind the wireless link alone).
    virtual bool OnDeviceAdded(UsbDriver* usb, KavriBLEDriver* ble) = 0;
    virtual void OnDeviceRemoved(UsbDriver* usb, KavriBLEDriver* ble) = 0;
    virtual bool IsDeviceUpgrading(UsbDriver* usb) = 0;
    // Null for a null driver or a device the manager does not hold.
    virtual IKavriFirmwareDevice* FindDevice(UsbDriver* usb) = 0;
    virtual IKavriFirmwareDevice* FindDevice(KavriBLEDriver* ble) = 0;
    // A record that no manager list holds, for a one-off version read.
    virtual std::unique_ptr<IKavriFirmwareDevice> CreateDevice() = 0;
};

namespace KavriFirmware
{
namespace Detail
{
inline IKavriFirmwareMgr*& RegisteredManager()
{
    static IKavriFirmwareMgr* manager = nullptr;
    return manager;
}
} // namespace Detail

// The registered firmware manager, or null.
inline IKavriFirmwareMgr* Manager()
{
    return Detail::RegisteredManager();
}

inline void RegisterManager(IKavriFirmwareMgr* manager)
{
    Detail::RegisteredManager() = manager;
}
} // namespace KavriFirmware
