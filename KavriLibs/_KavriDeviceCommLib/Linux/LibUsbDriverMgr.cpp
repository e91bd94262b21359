/*
 * Compares the devices on the bus with the records of open ones, opens newcomers and closes those
 * that have gone. Each CheckDevices pass uses up one unit of the re-scan budget, and without
 * budget the bus is not touched. A record owns both the handle and the driver whose pointer the
 * event handler receives, so that pointer is valid until the handler's OnDeviceRemoved call
 * returns. Close takes a record apart in a fixed order for removal, reset and the firmware loader
 * alike.
 */
#include "LibUsbDriverMgr.h"

#include "LibUsbDeviceRecord.h"
#include "LibUsbDriver.h"
#include "UsbBackendFactory.h"
#include "UsbDeviceIDs.h"
#include "UsbDriverEventHandler.h"

#include <algorithm>

LibUsbDriverMgr* LibUsbDriverMgr::sInstance = nullptr;

LibUsbDriverMgr::LibUsbDriverMgr(std::unique_ptr<IUsbBackend> backend)
    : mBackend(backend ? std::move(backend) : UsbBackendFactory::Create())
{
    sInstance = this;
}

LibUsbDriverMgr::~LibUsbDriverMgr()
{
    // No handler is passed, so nobody is told of these removals.
    Reset(nullptr, nullptr);
    if (sInstance == this)
        sInstance = nullptr;
}

bool LibUsbDriverMgr::CheckDevices(UsbDriverEventHandler* handler)
{
    if (mRescanBudget <= 0)
        return false;
    // The unit is spent even if listing the bus then fails. A budget of 3 allows three passes, and
    // the fourth call returns false.
    --mRescanBudget;
    std::vector<UsbBusDevice> devices;
    if (!mBackend || !mBackend->GetDeviceList(devices))
        return false;

    // Mark and sweep: all records start as absent, the bus listing marks those still there, and
    // the last loop closes the rest.
    for (auto& record : mRecords)
        record->present = false;
    for (const UsbBusDevice& device : devices)
    {
        if (!UsbDeviceIDs::IsOpenedByManager(device.vendorID, device.productID))
            continue;
        // The id is enough to recognise a device, because an open libusb handle keeps its device
        // object alive and the address cannot pass to another one.
        auto known = std::find_if(mRecords.begin(), mRecords.end(),
                                  [&](const auto& record) { return record->device == device.id; });
        if (known != mRecords.end())
        {
            (*known)->present = true;
            continue;
        }
        ProcessNewDevice(handler, device);
    }
    // Must follow the loop above, since the back end opens only devices of its current list.
    mBackend->ReleaseDeviceList();

    for (auto it = mRecords.begin(); it != mRecords.end();)
    {
        if ((*it)->present)
        {
            ++it;
            continue;
        }
        Close(handler, **it);
        it = mRecords.erase(it);
    }
    return true;
}

void LibUsbDriverMgr::ProcessNewDevice(UsbDriverEventHandler* handler, const UsbBusDevice& device)
{
    std::unique_ptr<IUsbDeviceHandle> handle = mBackend->Open(device.id);
    // A device that cannot be opened or claimed gets no record, so the next pass tries it again.
    if (!handle)
        return;
    if (!handle->ClaimInterface(kClaimedInterface))
        return;

    auto record = std::make_unique<LibUsbDeviceRecord>();
    record->device = device.id;
    record->handle = std::move(handle);
    record->vendorID = device.vendorID;
    record->productID = device.productID;
    // Keeps the sweep at the end of the same pass from closing the new record.
    record->present = true;
    // The driver keeps a plain pointer to the record; the record lives on the heap, so moving its
    // unique_ptr into mRecords leaves that pointer valid.
    record->driver = std::make_unique<LibUsbDriver>(record.get());

    const bool maker = device.vendorID == UsbDeviceIDs::MakerVendorID();
    if (maker && device.productID == UsbDeviceIDs::kLinkLoaderProductID)
    {
        // The controller restarts with its firmware and comes back as the link on a later pass.
        record->driver->LoadTethraFirmware();
        // Its arrival was never reported, so no handler is given a removal either.
        Close(nullptr, *record);
        return;
    }
    if (maker && device.productID == UsbDeviceIDs::kLinkProductID)
    {
        // A positive answer replaces the link's own product ID in the record, and GetProductID
        // then returns it; zero or less leaves the bus ID.
        const int faux = record->driver->GetFauxUsbProductID();
        if (faux > 0)
            record->productID = faux;
    }
    UsbDriver* driver = record->driver.get();
    mRecords.push_back(std::move(record));
    if (handler != nullptr)
        handler->OnDeviceAdded(driver);
}

void LibUsbDriverMgr::Close(UsbDriverEventHandler* handler, LibUsbDeviceRecord& record)
{
    // Reported first, while the driver still has its record and open handle.
    if (handler != nullptr && record.driver)
        handler->OnDeviceRemoved(record.driver.get());
    if (record.handle)
    {
        // The interface can be released only while the handle is open.
        record.handle->ReleaseInterface(kClaimedInterface);
        record.handle.reset();
    }
    record.device = nullptr;
    // Cuts the driver's link to the record before the driver is destroyed.
    if (record.driver)
        record.driver->DetachRecord();
    record.driver.reset();
}

// Closes every device, whichever driver is passed. They are opened again only by a later
// CheckDevices that still has budget.
bool LibUsbDriverMgr::Reset(UsbDriverEventHandler* handler, UsbDriver*)
{
    for (auto& record : mRecords)
        Close(handler, *record);
    mRecords.clear();
    mWasReset = true;
    return true;
}

bool LibUsbDriverMgr::ResetAndDisconnect(UsbDriverEventHandler* handler, UsbDriver* driver)
{
    return Reset(handler, driver);
}

bool LibUsbDriverMgr::GetAllDevices(std::vector<UsbDriver*>&, int)
{
    return true;
}

UsbDriver* LibUsbDriverMgr::ConnectDevice(UsbDriverEventHandler*, const QString&)
{
    return nullptr;
}
