#pragma once

// The callbacks of the maker's BLE driver to its owner; called on the device's thread.
class IKavriBLEDriverEvents
{
public:
    // The two values and three flag bits of a battery event.
    virtual void OnRecvBatteryInfo(int first, int second, bool flagA, bool flagB, bool flagC) = 0;
    virtual void OnRecvSensorID(int channel, int sensorId) = 0;
    // A time synchronisation has finished; the driver's sync offset is valid.
    virtual void OnSyncDone() = 0;
    virtual void OnInterfaceConnected() = 0;
    virtual void OnInterfaceDisconnected(int reason) = 0;
    // The driver is being destroyed.
    virtual void OnInterfaceRemoved() = 0;
    virtual void OnAccessoryDetected(bool present) = 0;
    virtual void OnError(int characteristicId, int code) = 0;
    virtual void OnError(int code) = 0;

protected:
    ~IKavriBLEDriverEvents() = default;
};
