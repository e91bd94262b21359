#pragma once
#include "UsbDriver.h"

class IUsbDeviceHandle;
struct LibUsbDeviceRecord;

// A cable device of the libusb manager; its record belongs to the manager.
class LibUsbDriver : public UsbDriver
{
public:
    static constexpr unsigned int kControlTimeoutMs = 5000;
    static constexpr unsigned int kBulkTimeoutMs = 15000;
    static constexpr int kVendorInRequestType = 0xC2;  // device to host, vendor, endpoint recipient
    static constexpr int kVendorOutRequestType = 0x42; // host to device, vendor, endpoint recipient

    explicit LibUsbDriver(LibUsbDeviceRecord* record);

    int GetVendorID() const override;
    int GetProductID() const override;
    bool IsHighSpeed() const override;
    int GetConnectionType() const override;
    // usbfs offers no frame counter.
    int GetCurrentFrame() override;
    bool VendorRequestIn(int request, int value, int index, void* buffer, int length, int* actual) override;
    bool VendorRequestOut(int request, int value, int index, const void* data, int length) override;
    bool BulkReadRequest(int endpoint, void* buffer, int length, int* actual) override;
    bool BulkWriteRequest(int endpoint, const void* data, int length, int* actual) override;
    bool ClearEpStall(int endpoint) override;
    bool AbortEp(int endpoint) override;

    // The manager cuts the link before it closes the record.
    void DetachRecord() { mRecord = nullptr; }

private:
    IUsbDeviceHandle* Handle() const;

    LibUsbDeviceRecord* mRecord;
};
