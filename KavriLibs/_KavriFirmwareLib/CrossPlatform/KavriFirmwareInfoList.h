#pragma once
#include "KavriFirmwareInfo.h"
#include <QVector>

// The firmware items of one device, by value.
class KavriFirmwareInfoList
{
public:
    QVector<KavriFirmwareInfo> items;
    // The device is reached through the wireless link.
    bool overWirelessLink = false;
};
