#pragma once
#include "ZEventArgs.h"

#include <QString>

#include <cstdint>

// Progress and end of a device's upgrade; the application may answer with `cancel` during the raise.
class KavriFirmwareUpgradeStatusEventArgs : public ZEventArgs
{
public:
    // The BLE port name (empty for a device on a cable only); with the interface id it names the device.
    QString deviceKey;
    uint32_t interfaceId = 0;
    // 0 to 100; -1 while no upgrade step runs.
    int32_t percent = -1;
    bool completed = false;
    // Meaningful with `completed`.
    bool failed = false;
    bool cancel = false;
    QString itemName;
    uint32_t itemId = 0;
};
