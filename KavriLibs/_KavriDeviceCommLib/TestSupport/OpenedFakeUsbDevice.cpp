/*
 * Plugs one device into the fake bus and opens it through the manager; the vendor ID is set first,
 * within the same initializer.
 */
#include "OpenedFakeUsbDevice.h"

#include "DeviceTestIDs.h"
#include "UsbDeviceIDs.h"

namespace KavriTest
{
OpenedFakeUsbDevice::OpenedFakeUsbDevice(int productID)
    : mDevice((UsbDeviceIDs::SetMakerVendorID(kMaker), mBus.Plug(kMaker, productID))),
      mMgr(mBus.CreateBackend())
{
    mMgr.SetRescanBudget(1);
    if (mMgr.CheckDevices(&mHandler))
        mDriver = mHandler.LastAdded();
}

OpenedFakeUsbDevice::~OpenedFakeUsbDevice() = default;
} // namespace KavriTest
