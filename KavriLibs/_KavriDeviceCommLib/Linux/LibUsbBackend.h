/*
 * Declares the libusb back end along with what it must keep for libusb: the context, the current
 * device array and the registered hot-plug functions.
 */
#pragma once
#include "IUsbBackend.h"

#include <QMutex>
#include <vector>

struct libusb_context;
struct libusb_device;

// The bus through libusb-1.0, one context per back end.
class LibUsbBackend : public IUsbBackend
{
public:
    LibUsbBackend();
    ~LibUsbBackend() override;
    // A copy would end the same context twice.
    LibUsbBackend(const LibUsbBackend&) = delete;
    LibUsbBackend& operator=(const LibUsbBackend&) = delete;

    bool IsValid() const { return mContext != nullptr; }

    bool GetDeviceList(std::vector<UsbBusDevice>& devices) override;
    void ReleaseDeviceList() override;
    std::unique_ptr<IUsbDeviceHandle> Open(const void* id) override;
    bool RegisterHotplug(int vendorID, int productID, std::function<void()> changed) override;
    void HandleEvents(int timeoutMs) override;
    void InterruptEvents() override;

private:
    libusb_context* mContext = nullptr;
    libusb_device** mList = nullptr;
    // The devices of mList that were reported to the caller; Open accepts no others.
    std::vector<libusb_device*> mListed;
    // Held by pointer so that the addresses libusb was given stay fixed when the vector grows.
    std::vector<std::unique_ptr<std::function<void()>>> mHotplugCallbacks;
    std::vector<int> mHotplugHandles;
};
