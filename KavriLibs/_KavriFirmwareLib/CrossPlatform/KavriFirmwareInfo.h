#pragma once
#include <QString>

// One firmware item of a device: what the device carries and what ships beside the program.
struct KavriFirmwareInfo
{
    QString name;
    QString description;
    unsigned int type = 0;
    int deviceVersion[4] = {0, 0, 0, 0};
    int shippedVersion[4] = {0, 0, 0, 0};
    int optionalVersion[4] = {0, 0, 0, 0};
    bool upgradeAvailable = false;
    bool optionalAvailable = false;
};
