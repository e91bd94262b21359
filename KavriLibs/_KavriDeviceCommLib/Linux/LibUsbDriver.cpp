/*
 * Carries out a cable device's USB requests through the handle in the manager's record. Each
 * request fetches the handle anew and fails if the record has been detached or its handle closed.
 * Arguments are masked to their USB field widths, and the results of the handle are turned into a
 * success flag and a byte count.
 */
#include "LibUsbDriver.h"

#include "LibUsbDeviceRecord.h"

LibUsbDriver::LibUsbDriver(LibUsbDeviceRecord* record) : mRecord(record) {}

IUsbDeviceHandle* LibUsbDriver::Handle() const
{
    // Null once the manager has called DetachRecord or has closed the record's handle.
    return mRecord != nullptr ? mRecord->handle.get() : nullptr;
}

int LibUsbDriver::GetVendorID() const
{
    return mRecord != nullptr ? mRecord->vendorID : 0;
}

int LibUsbDriver::GetProductID() const
{
    return mRecord != nullptr ? mRecord->productID : 0;
}

bool LibUsbDriver::IsHighSpeed() const
{
    return mRecord != nullptr && mRecord->highSpeed;
}

int LibUsbDriver::GetConnectionType() const
{
    return CableConnection;
}

int LibUsbDriver::GetCurrentFrame()
{
    return 0;
}

bool LibUsbDriver::VendorRequestIn(int request, int value, int index, void* buffer, int length, int* actual)
{
    IUsbDeviceHandle* handle = Handle();
    if (handle == nullptr || length < 0)
        return false;
    const int moved =
        handle->ControlTransfer(kVendorInRequestType, request & 0xFF, value & 0xFFFF, index & 0xFFFF,
                                static_cast<unsigned char*>(buffer), length, kControlTimeoutMs);
    // A negative result is an error code, so the caller gets a count of 0 instead.
    if (actual != nullptr)
        *actual = moved < 0 ? 0 : moved;
    // A short answer counts as success: 10 bytes received for a length of 64 return true with
    // actual at 10, so callers that need the full length must check it.
    return moved >= 0;
}

bool LibUsbDriver::VendorRequestOut(int request, int value, int index, const void* data, int length)
{
    IUsbDeviceHandle* handle = Handle();
    if (handle == nullptr || length < 0)
        return false;
    // The transfer only reads the buffer of an OUT request.
    auto* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(data));
    const int moved = handle->ControlTransfer(kVendorOutRequestType, request & 0xFF, value & 0xFFFF,
                                              index & 0xFFFF, bytes, length, kControlTimeoutMs);
    // Unlike the IN request, success needs every byte sent; a request without data succeeds with 0
    // equal to 0.
    return moved == length;
}

bool LibUsbDriver::BulkReadRequest(int endpoint, void* buffer, int length, int* actual)
{
    IUsbDeviceHandle* handle = Handle();
    if (handle == nullptr)
        return false;
    int moved = 0;
    const int result = handle->BulkTransfer(endpoint & 0xFF, static_cast<unsigned char*>(buffer), length,
                                            &moved, kBulkTimeoutMs);
    // Set on failure too, so after a timeout the caller can see how much had arrived.
    if (actual != nullptr)
        *actual = moved;
    return result == 0;
}

bool LibUsbDriver::BulkWriteRequest(int endpoint, const void* data, int length, int* actual)
{
    IUsbDeviceHandle* handle = Handle();
    if (handle == nullptr)
        return false;
    int moved = 0;
    // The handle takes one pointer type for both directions; an OUT endpoint only reads from it.
    auto* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(data));
    const int result = handle->BulkTransfer(endpoint & 0xFF, bytes, length, &moved, kBulkTimeoutMs);
    if (actual != nullptr)
        *actual = moved;
    return result == 0;
}

bool LibUsbDriver::ClearEpStall(int endpoint)
{
    IUsbDeviceHandle* handle = Handle();
    return handle != nullptr && handle->ClearHalt(endpoint & 0xFF);
}

bool LibUsbDriver::AbortEp(int)
{
    // Aborting is not supported here; a bulk transfer ends by itself or after kBulkTimeoutMs.
    return false;
}
