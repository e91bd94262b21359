#pragma once

class UsbDriver;

// Receives USB arrivals and removals; the handler may keep the driver until its removal call, after
// which the reporting manager destroys it.
class UsbDriverEventHandler
{
public:
    virtual ~UsbDriverEventHandler() = default;
    virtual bool OnDeviceAdded(UsbDriver* driver) = 0;
    virtual bool OnDeviceRemoved(UsbDriver* driver) = 0;
};
