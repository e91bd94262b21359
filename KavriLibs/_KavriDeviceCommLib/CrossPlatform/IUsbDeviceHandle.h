#pragma once

// An open USB device of a back end. Destroying the handle closes the device.
class IUsbDeviceHandle
{
public:
    virtual ~IUsbDeviceHandle() = default;

    virtual bool ClaimInterface(int number) = 0;
    virtual void ReleaseInterface(int number) = 0;
    // Answers the count moved, or a negative error.
    virtual int ControlTransfer(int requestType, int request, int value, int index, unsigned char* data,
                                int length, unsigned int timeoutMs) = 0;
    // Answers 0 on success or a negative error; the count moved goes to *transferred in both cases.
    virtual int BulkTransfer(int endpoint, unsigned char* data, int length, int* transferred,
                             unsigned int timeoutMs) = 0;
    virtual bool ClearHalt(int endpoint) = 0;
};
