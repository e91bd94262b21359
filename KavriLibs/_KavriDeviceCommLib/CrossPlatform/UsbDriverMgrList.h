#pragma once
#include <QString>
#include <vector>

class UsbDriver;
class UsbDriverEventHandler;

// The one ordered list of USB device managers: the cable manager, then the wireless-link manager.
// Used on the hardware manager's thread only.
class UsbDriverMgrList
{
public:
    // Rebuilds the list; `noLibUsb` leaves the cable manager out. The first flag has no effect.
    static bool Init(bool unused, bool noLibUsb);
    // Destroys every manager; the list is empty afterwards.
    static void Clear();
    static bool CheckDevices(UsbDriverEventHandler* handler);
    static bool Reset(UsbDriverEventHandler* handler, UsbDriver* driver);
    static bool ResetAndDisconnect(UsbDriverEventHandler* handler, UsbDriver* driver);
    static bool GetAllDevices(std::vector<UsbDriver*>& devices, int productID);
    static UsbDriver* ConnectDevice(UsbDriverEventHandler* handler, const QString& portName);
};
