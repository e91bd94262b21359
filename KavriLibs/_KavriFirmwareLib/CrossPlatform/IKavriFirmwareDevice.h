#pragma once
#include "KavriFirmwareInfoList.h"
#include <QString>

class UsbDriver;
class KavriBLEDriver;

// The firmware manager's record of one attached device, as the hardware layer reaches it.
class IKavriFirmwareDevice
{
public:
    enum UpgradeState : int
    {
        Idle = 0,
        UpgradeRequested = 3
    };

    virtual ~IKavriFirmwareDevice() = default;

    virtual void SetUsbDriver(UsbDriver* driver) = 0;
    virtual void SetBleDriver(KavriBLEDriver* driver) = 0;
    virtual bool LoadFirmwareInfo() = 0;
    virtual QString GetFirmwareVersionString() = 0;
    virtual KavriFirmwareInfoList GetFirmwareInfoList() const = 0;
    virtual int GetUpgradeState() const = 0;
    // Records the user's wish only: the manager checks the image and asks for approval before it writes
    // anything. False unless the device is idle.
    virtual bool RequestUpgrade() = 0;
};
