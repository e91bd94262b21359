#pragma once
#include "KavriInterface.h"

// The families reached over a USB device: the interface holds the device's driver, which its manager
// owns and reports when the device goes away.
class KavriUsbInterface : public KavriInterface
{
public:
    KavriUsbInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type);

    UsbDriver* GetUsbDriver() override { return mUsbDriver; }
    bool SetUsbDriver(UsbDriver* driver) override;

private:
    UsbDriver* mUsbDriver = nullptr;
};
