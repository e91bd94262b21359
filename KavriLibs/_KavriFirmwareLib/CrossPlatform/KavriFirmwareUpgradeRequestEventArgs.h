#pragma once
#include "KavriFirmwareInfoList.h"
#include "ZEventArgs.h"

#include <QString>

#include <cstdint>

// The firmware manager asks whether a device may be upgraded; the application answers in `approved`
// during the raise.
class KavriFirmwareUpgradeRequestEventArgs : public ZEventArgs
{
public:
    KavriFirmwareInfoList items;
    // The BLE driver's port name; empty for a device on a cable only.
    QString interfacePort;
    // The USB product number or the BLE interface type.
    uint32_t interfaceId = 0;
    bool approved = false;
    // The device cannot be used until it is upgraded (it runs its boot loader).
    bool mandatory = false;
};
