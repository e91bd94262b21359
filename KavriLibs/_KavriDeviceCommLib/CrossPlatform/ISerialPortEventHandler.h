#pragma once

class ISerialPort;

// The serial counterpart of the USB arrival handler, implemented by the hardware manager.
class ISerialPortEventHandler
{
public:
    virtual ~ISerialPortEventHandler() = default;
    virtual bool OnDeviceAdded(ISerialPort* port) = 0;
    virtual bool OnDeviceRemoved(ISerialPort* port) = 0;
};
