#pragma once
#include "IBLEDevice.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

class UsbDriver;

// A wireless sensor on its USB cable, presented as a BLE device: characteristics are written and
// notified in bulk frames of at most 64 bytes that carry the identifier's channel and role bytes.
class USBBLEDevice : public IBLEDevice
{
public:
    static constexpr int kFrameSize = 64;
    static constexpr int kFrameHeader = 2;
    static constexpr int kMaxPayload = kFrameSize - kFrameHeader;
    static constexpr int kReadRequestBit = 0x80;
    static constexpr int kOutEndpoint = 0x03;
    static constexpr int kInEndpoint = 0x82;
    // Ends the device's bulk read in progress, so the receive thread can be joined.
    static constexpr int kStopReadRequest = 251;
    static constexpr int kStopReadIndex = 0x3300;

    USBBLEDevice();
    ~USBBLEDevice() override;

    // Stops the receive thread of the old driver, then attaches `usb` (not owned) and starts a new
    // one; null detaches.
    void SetUsbDriver(UsbDriver* usb);

    bool IsConnected() override;
    bool SendData(int characteristicId, const void* data, int length, bool withResponse) override;
    using IBLEDevice::RecvData;
    bool RecvData(int characteristicId, int length) override;

private:
    bool Write(int characteristicId, const unsigned char* frame, int length);
    void ReceiveThread();

    std::atomic<UsbDriver*> mUsbDriver{nullptr};
    std::atomic<bool> mStopping{false};
    std::unique_ptr<QThread> mThread;
};
