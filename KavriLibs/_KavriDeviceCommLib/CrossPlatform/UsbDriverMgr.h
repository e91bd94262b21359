#pragma once
#include <QString>
#include <vector>

class UsbDriver;
class UsbDriverEventHandler;

// Finds the devices of one kind of transport and reports their arrivals and removals.
class UsbDriverMgr
{
public:
    virtual ~UsbDriverMgr() = default;
    virtual bool CheckDevices(UsbDriverEventHandler* handler) = 0;
    virtual bool Reset(UsbDriverEventHandler* handler, UsbDriver* driver) = 0;
    virtual bool ResetAndDisconnect(UsbDriverEventHandler* handler, UsbDriver* driver) = 0;
    virtual bool GetAllDevices(std::vector<UsbDriver*>& devices, int productID) = 0;
    virtual UsbDriver* ConnectDevice(UsbDriverEventHandler* handler, const QString& portName) = 0;
};
