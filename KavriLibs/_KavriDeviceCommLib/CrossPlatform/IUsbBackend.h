#pragma once
#include "IUsbDeviceHandle.h"
#include "UsbBusDevice.h"

#include <functional>
#include <memory>
#include <vector>

// The bus under the USB device layer: listing, opening and hot-plug notifications. The platform
// implementation sits on libusb; tests put a scripted bus in its place.
class IUsbBackend
{
public:
    virtual ~IUsbBackend() = default;

    // Fills `devices` with the bus as it is now; the ids stay valid until ReleaseDeviceList, and
    // beyond it for devices that have an open handle.
    virtual bool GetDeviceList(std::vector<UsbBusDevice>& devices) = 0;
    virtual void ReleaseDeviceList() = 0;
    virtual std::unique_ptr<IUsbDeviceHandle> Open(const void* id) = 0;

    // `changed` runs inside HandleEvents whenever a device of the pair arrives or leaves.
    virtual bool RegisterHotplug(int vendorID, int productID, std::function<void()> changed) = 0;
    // Waits up to `timeoutMs` for bus events and runs their notifications.
    virtual void HandleEvents(int timeoutMs) = 0;
    // Makes a waiting HandleEvents return early.
    virtual void InterruptEvents() = 0;
};
