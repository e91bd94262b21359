#pragma once
#include "DeviceTestIDs.h"
#include "FakeUsbBus.h"
#include "FakeVantixDevice.h"
#include "FakeVantixStorage.h"
#include "LibUsbDriverMgr.h"
#include "RecordingUsbHandler.h"
#include "UsbDeviceIDs.h"
#include "VantixDriver.h"

#include <memory>

namespace KavriLoggerTest
{
// A logger with stored files on its own fake bus, opened by the cable manager, and a driver on it.
class SimulatedLogger
{
public:
    ~SimulatedLogger()
    {
        driver.reset();
        device.reset();
        mMgr.reset();
    }

    // The storage answers once plugged; false when the device could not be opened.
    bool Plug(int product, int ports)
    {
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        mMgr = std::make_unique<LibUsbDriverMgr>(mBus.CreateBackend());
        device = std::make_unique<KavriTest::FakeVantixDevice>(mBus, product, ports);
        storage.Install(*device);
        mMgr->SetRescanBudget(1);
        if (!mMgr->CheckDevices(&mHandler) || mHandler.LastAdded() == nullptr)
            return false;
        driver = std::make_unique<VantixDriver>(false);
        driver->SetDevice(mHandler.LastAdded());
        return driver->GetCmdEndpoints();
    }

    KavriTest::FakeVantixStorage storage;
    std::unique_ptr<KavriTest::FakeVantixDevice> device;
    std::unique_ptr<VantixDriver> driver;

private:
    KavriTest::FakeUsbBus mBus;
    KavriTest::RecordingUsbHandler mHandler;
    std::unique_ptr<LibUsbDriverMgr> mMgr;
};
} // namespace KavriLoggerTest
