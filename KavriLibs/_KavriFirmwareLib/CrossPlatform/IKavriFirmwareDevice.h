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
        // Known; not upgraded unless asked (nobody listened for requests when it arrived).
        Idle = 0,
        // To be examined and, when older than its images, offered to the application.
        New = 1,
        // Restarted by the last step; listed without drivers until it comes back.
        Waiting = 2,
        // Came back, or was asked for: the next step runs without asking.
        UpgradeRequested = 3,
        Finished = 4,
        FinishedWithFailure = 5,
        // Declined by the application, or not upgradeable over the wireless link.
        Declined = 6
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
