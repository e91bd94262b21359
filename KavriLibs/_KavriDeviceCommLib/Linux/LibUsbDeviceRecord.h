#pragma once
#include "IUsbDeviceHandle.h"
#include "LibUsbDriver.h"

#include <memory>

// One open cable device of the libusb manager.
struct LibUsbDeviceRecord
{
    std::unique_ptr<LibUsbDriver> driver;
    const void* device = nullptr;
    std::unique_ptr<IUsbDeviceHandle> handle;
    int vendorID = 0;
    int productID = 0;
    bool highSpeed = false;
    bool present = false;
};
