#pragma once
#include "IBTScanner.h"

// Lists the devices of the Bluetooth serial port table whose ports exist.
class LinuxBTScanner : public IBTScanner
{
public:
    virtual ~LinuxBTScanner() = default;

    bool StartScan() override;
    bool StopScan() override;
    void GetAvailableDevices(QVector<BTDeviceInfo>& devices) override;
    ISerialPort* CreateSerialPort() override;
};
