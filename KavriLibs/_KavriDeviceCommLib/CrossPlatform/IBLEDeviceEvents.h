#pragma once

// The listener of one BLE device; called on a back-end thread.
class IBLEDeviceEvents
{
public:
    // Reasons of OnDisconnected beside the back end's own codes.
    static constexpr int kClosedByHost = 0;
    static constexpr int kPortFailed = -1;

    virtual ~IBLEDeviceEvents() = default;

    // A notification or a read value arrived.
    virtual void OnRecvData(int characteristicId, const void* data, int length) = 0;
    // A write or read on the characteristic failed (0 when none applies).
    virtual void OnError(int characteristicId, int code) = 0;
    // The device or its transport failed.
    virtual void OnError(int code) = 0;
    virtual void OnConnected() = 0;
    virtual void OnDisconnected(int reason) = 0;
};
