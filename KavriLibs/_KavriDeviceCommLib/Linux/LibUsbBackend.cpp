/*
 * Puts libusb behind the bus and device-handle interfaces. A listing keeps the libusb device array
 * alive, and its pointers serve as the ids that Open accepts until the list is released or fetched
 * again. Hot-plug callbacks are handed to libusb as pointers to stored functions and run from
 * within HandleEvents. If libusb could not be initialised, the context stays null and the calls
 * that need it fail or do nothing.
 */
#include "LibUsbBackend.h"

#include "UsbBackendFactory.h"

#include <QDebug>
#include <libusb.h>

#include <algorithm>

namespace
{
// Owns one open libusb handle and closes it on destruction, so it must go before the back end ends
// its context.
class LibUsbDeviceHandle : public IUsbDeviceHandle
{
public:
    explicit LibUsbDeviceHandle(libusb_device_handle* handle) : mHandle(handle) {}
    ~LibUsbDeviceHandle() override { libusb_close(mHandle); }

    bool ClaimInterface(int number) override { return libusb_claim_interface(mHandle, number) == 0; }
    void ReleaseInterface(int number) override { libusb_release_interface(mHandle, number); }
    int ControlTransfer(int requestType, int request, int value, int index, unsigned char* data, int length,
                        unsigned int timeoutMs) override
    {
        // The USB length field has 16 bits: without this check a length of 0x10000 would be cut to
        // 0 by the cast below. Errors are negative, like those of libusb itself; otherwise the
        // result is the number of bytes moved.
        if (length < 0 || length > 0xFFFF)
            return LIBUSB_ERROR_INVALID_PARAM;
        return libusb_control_transfer(mHandle, uint8_t(requestType), uint8_t(request), uint16_t(value),
                                       uint16_t(index), data, uint16_t(length), timeoutMs);
    }
    int BulkTransfer(int endpoint, unsigned char* data, int length, int* transferred,
                     unsigned int timeoutMs) override
    {
        *transferred = 0;
        // A failed transfer may still have moved some bytes, so the count in transferred matters
        // even when the result is not 0.
        return libusb_bulk_transfer(mHandle, uint8_t(endpoint), data, length, transferred, timeoutMs);
    }
    bool ClearHalt(int endpoint) override { return libusb_clear_halt(mHandle, uint8_t(endpoint)) == 0; }

private:
    libusb_device_handle* mHandle;
};

int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event, void* userData)
{
    (*static_cast<std::function<void()>*>(userData))();
    // Zero keeps the callback registered; any other value would make libusb remove it after this
    // event.
    return 0;
}
} // namespace

LibUsbBackend::LibUsbBackend()
{
    if (libusb_init(&mContext) != 0)
    {
        qDebug("LibUsbBackend: libusb could not be initialised");
        mContext = nullptr;
    }
}

LibUsbBackend::~LibUsbBackend()
{
    if (mContext == nullptr)
        return;
    // Callbacks and the device list belong to the context, so both are given back before
    // libusb_exit.
    for (int handle : mHotplugHandles)
        libusb_hotplug_deregister_callback(mContext, handle);
    ReleaseDeviceList();
    libusb_exit(mContext);
}

bool LibUsbBackend::GetDeviceList(std::vector<UsbBusDevice>& devices)
{
    devices.clear();
    ReleaseDeviceList();
    if (mContext == nullptr)
        return false;
    const ssize_t count = libusb_get_device_list(mContext, &mList);
    if (count < 0)
    {
        // With no array to free, the null pointer keeps the next ReleaseDeviceList from freeing
        // anything.
        mList = nullptr;
        return false;
    }
    for (ssize_t i = 0; i < count; ++i)
    {
        libusb_device_descriptor descriptor{};
        // A device whose descriptor cannot be read is left out of both lists, so it can be neither
        // seen nor opened.
        if (libusb_get_device_descriptor(mList[i], &descriptor) != 0)
            continue;
        devices.push_back({mList[i], descriptor.idVendor, descriptor.idProduct});
        mListed.push_back(mList[i]);
    }
    return true;
}

void LibUsbBackend::ReleaseDeviceList()
{
    // The 1 also drops the reference held on each device; a device that is open keeps its own
    // through its handle.
    if (mList != nullptr)
        libusb_free_device_list(mList, 1);
    mList = nullptr;
    mListed.clear();
}

std::unique_ptr<IUsbDeviceHandle> LibUsbBackend::Open(const void* id)
{
    // Only a device of the current list may be opened: the id is not trusted beyond it.
    auto it = std::find(mListed.begin(), mListed.end(), id);
    if (it == mListed.end())
        return nullptr;
    libusb_device_handle* handle = nullptr;
    if (libusb_open(*it, &handle) != 0 || handle == nullptr)
        return nullptr;
    return std::make_unique<LibUsbDeviceHandle>(handle);
}

bool LibUsbBackend::RegisterHotplug(int vendorID, int productID, std::function<void()> changed)
{
    if (mContext == nullptr || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        return false;
    auto callback = std::make_unique<std::function<void()>>(std::move(changed));
    libusb_hotplug_callback_handle handle = 0;
    const int result = libusb_hotplug_register_callback(
        mContext,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                          LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_NO_FLAGS, vendorID, productID, LIBUSB_HOTPLUG_MATCH_ANY, OnHotplug, callback.get(),
        &handle);
    if (result != LIBUSB_SUCCESS)
        return false;
    // Stored only after success; on failure the function is freed on return, as libusb does not
    // hold its address.
    mHotplugCallbacks.push_back(std::move(callback));
    mHotplugHandles.push_back(handle);
    return true;
}

void LibUsbBackend::HandleEvents(int timeoutMs)
{
    if (mContext == nullptr)
        return;
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    libusb_handle_events_timeout_completed(mContext, &timeout, nullptr);
}

void LibUsbBackend::InterruptEvents()
{
    // Makes a HandleEvents call waiting in another thread return before its timeout.
    if (mContext != nullptr)
        libusb_interrupt_event_handler(mContext);
}

template <> std::unique_ptr<IUsbBackend> UsbBackendFactory::CreatePlatformBackend()
{
    return std::make_unique<LibUsbBackend>();
}
