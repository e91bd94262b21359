/*
 * Carries BLE-style characteristic traffic over two USB bulk endpoints. Outgoing calls build a
 * small frame on the caller's thread and pass it to Write, while a dedicated thread blocks in bulk
 * reads and hands each usable frame to the listener. The two sides share the atomic driver pointer
 * and the stop flag, and SetUsbDriver is the one place that changes either.
 */
#include "USBBLEDevice.h"

#include "UsbDriver.h"

#include <algorithm>
#include <cstring>

USBBLEDevice::USBBLEDevice() = default;

USBBLEDevice::~USBBLEDevice()
{
    SetUsbDriver(nullptr);
}

void USBBLEDevice::SetUsbDriver(UsbDriver* usb)
{
    // Set before the stop request, so that the read it ends is taken by ReceiveThread as a wanted
    // stop and not reported as an error.
    mStopping = true;
    if (UsbDriver* old = mUsbDriver)
        old->VendorRequestOut(kStopReadRequest, 0, kStopReadIndex, nullptr, 0);
    if (mThread)
        mThread->wait();
    // Cleared only after the join, because the receive thread works with this pointer until it
    // ends.
    mUsbDriver = nullptr;
    if (usb == nullptr)
        return;
    // Has to be false again before the new thread starts, or ReceiveThread would return at once.
    mStopping = false;
    mUsbDriver = usb;
    mInterfaceType = usb->GetProductID();
    usb->ClearEpStall(kInEndpoint);
    usb->ClearEpStall(kOutEndpoint);
    mThread.reset(QThread::create([this] { ReceiveThread(); }));
    mThread->start(QThread::TimeCriticalPriority);
}

bool USBBLEDevice::IsConnected()
{
    return mUsbDriver != nullptr;
}

bool USBBLEDevice::Write(int characteristicId, const unsigned char* frame, int length)
{
    UsbDriver* usb = mUsbDriver;
    if (usb == nullptr)
        return false;
    if (usb->BulkWriteRequest(kOutEndpoint, frame, length, nullptr))
        return true;
    // The identifier serves only this error report; the frame already carries its own copy.
    NotifyListener([&](IBLEDeviceEvents& listener) { listener.OnError(characteristicId, -1); });
    return false;
}

bool USBBLEDevice::SendData(int characteristicId, const void* data, int length, bool)
{
    if (mUsbDriver == nullptr)
        return false;
    // Limits the payload to the 62 bytes left beside the header, and a negative length to 0. A
    // length of 100 therefore sends 62 data bytes in a 64-byte frame.
    const int payload = std::max(0, std::min(length, kMaxPayload));
    unsigned char frame[kFrameSize];
    frame[0] = static_cast<unsigned char>(characteristicId >> 8);
    frame[1] = static_cast<unsigned char>(characteristicId);
    if (payload > 0)
        std::memcpy(frame + kFrameHeader, data, size_t(payload));
    return Write(characteristicId, frame, payload + kFrameHeader);
}

bool USBBLEDevice::RecvData(int characteristicId, int length)
{
    if (mUsbDriver == nullptr)
        return false;
    // Identifier 0x0102 with length 20 becomes the bytes 0x81, 0x02, 0x14. The call returns no
    // data; incoming frames reach the listener through ReceiveThread.
    const unsigned char request[] = {static_cast<unsigned char>((characteristicId >> 8) | kReadRequestBit),
                                     static_cast<unsigned char>(characteristicId),
                                     static_cast<unsigned char>(length)};
    return Write(characteristicId, request, int(sizeof(request)));
}

void USBBLEDevice::ReceiveThread()
{
    if (mStopping)
        return;
    unsigned char buffer[kFrameSize];
    for (;;)
    {
        UsbDriver* usb = mUsbDriver;
        if (usb == nullptr)
            return;
        int actual = 0;
        if (!usb->BulkReadRequest(kInEndpoint, buffer, kFrameSize, &actual))
        {
            // A read ended on purpose to stop the thread is no failure.
            if (mStopping)
                return;
            break;
        }
        // A frame without its two identifier bytes carries nothing.
        if (actual >= kFrameHeader)
        {
            // The high byte comes first, as in SendData. The payload pointer passed on points into
            // this thread's buffer, which the next read overwrites.
            const int id = kMakerIdBase + (buffer[0] << 8) + buffer[1];
            NotifyListener([&](IBLEDeviceEvents& listener)
                           { listener.OnRecvData(id, buffer + kFrameHeader, actual - kFrameHeader); });
        }
        if (mStopping)
            return;
    }
    NotifyListener([](IBLEDeviceEvents& listener) { listener.OnError(-1); });
}
