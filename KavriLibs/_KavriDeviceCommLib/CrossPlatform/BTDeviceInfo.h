#pragma once
#include <QString>

// One classic-Bluetooth serial device as the scanner lists it.
struct BTDeviceInfo
{
    QString name;
    int value = 0;
    bool available = true;
};
