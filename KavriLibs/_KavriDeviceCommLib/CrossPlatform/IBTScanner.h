#pragma once
#include "BTDeviceInfo.h"

#include <QVector>

class ISerialPort;

// Lists the classic-Bluetooth serial devices and makes ports that open them by device name.
class IBTScanner
{
public:
    static IBTScanner* GetInstance();
    static void FreeInstance();

    virtual bool StartScan() = 0;
    virtual bool StopScan() = 0;
    virtual void GetAvailableDevices(QVector<BTDeviceInfo>& devices) = 0;
    // A new, unopened port owned by the caller.
    virtual ISerialPort* CreateSerialPort() = 0;

protected:
    ~IBTScanner() = default;
};
