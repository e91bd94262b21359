#pragma once
#include "DeviceTestIDs.h"
#include "FakeUsbBus.h"
#include "FakeVantixDevice.h"
#include "FakeVantixStorage.h"
#include "LibUsbDriverMgr.h"
#include "RecordingUsbHandler.h"
#include "UsbDeviceIDs.h"
#include "VantixDriver.h"
#include "VantixInterface.h"

#include <memory>

namespace KavriLoggerTest
{
// A logger with stored files on its own fake bus, opened by the cable manager. While it lives the
// interfaces build drivers without a sample thread.
class SimulatedLogger
{
public:
    SimulatedLogger()
    {
        VantixInterface::SetDriverFactory(
            []
            {
                auto driver = std::make_unique<VantixDriver>(false);
                driver->SetSleeper([](int) {});
                return driver;
            });
    }
    ~SimulatedLogger()
    {
        device.reset();
        mMgr.reset();
        VantixInterface::SetDriverFactory(nullptr);
    }

    // The storage answers once plugged; false when the device could not be opened.
    bool Plug(int product, int ports)
    {
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        mMgr = std::make_unique<LibUsbDriverMgr>(mBus.CreateBackend());
        device = std::make_unique<KavriTest::FakeVantixDevice>(mBus, product, ports);
        storage.Install(*device);
        mMgr->SetRescanBudget(1);
        return mMgr->CheckDevices(&mHandler) && mHandler.LastAdded() != nullptr;
    }
    UsbDriver* Usb() const { return mHandler.LastAdded(); }

    KavriTest::FakeVantixStorage storage;
    std::unique_ptr<KavriTest::FakeVantixDevice> device;

private:
    KavriTest::FakeUsbBus mBus;
    KavriTest::RecordingUsbHandler mHandler;
    std::unique_ptr<LibUsbDriverMgr> mMgr;
};
} // namespace KavriLoggerTest
