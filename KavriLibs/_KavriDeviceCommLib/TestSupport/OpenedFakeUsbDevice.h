#pragma once
#include "FakeUsbBus.h"
#include "LibUsbDriverMgr.h"
#include "RecordingUsbHandler.h"

#include <memory>

class UsbDriver;

namespace KavriTest
{
// One scripted device of the maker on a bus of its own, already opened by the USB manager: the device
// simulators build on it and hand its driver to the code under test.
class OpenedFakeUsbDevice
{
public:
    explicit OpenedFakeUsbDevice(int productID);
    virtual ~OpenedFakeUsbDevice();
    OpenedFakeUsbDevice(const OpenedFakeUsbDevice&) = delete;
    OpenedFakeUsbDevice& operator=(const OpenedFakeUsbDevice&) = delete;

    // Null when the manager did not open it.
    UsbDriver* Driver() const { return mDriver; }
    FakeUsbDevice& Device() const { return *mDevice; }

private:
    FakeUsbBus mBus;
    std::shared_ptr<FakeUsbDevice> mDevice;
    LibUsbDriverMgr mMgr;
    RecordingUsbHandler mHandler;
    UsbDriver* mDriver = nullptr;
};
} // namespace KavriTest
