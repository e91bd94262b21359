#pragma once
#include <QString>

// One firmware item of a device: what the device carries and what ships beside the program. Versions
// are major, minor, third and fourth part.
struct KavriFirmwareInfo
{
    QString name;
    QString fileName;
    // The build date from the device's version text, or the text a BLE device sends with its version.
    QString dateStamp;
    unsigned int type = 0;
    int deviceVersion[4] = {0, 0, 0, 0};
    int optionalVersion[4] = {0, 0, 0, 0};
    int shippedVersion[4] = {0, 0, 0, 0};
    // The device runs its boot loader instead of this item's firmware.
    bool bootMode = false;
    bool wirelessOnly = false;

    // Part by part from major to fourth, as signed numbers: negative, zero or positive.
    static int CompareVersions(const int (&a)[4], const int (&b)[4])
    {
        for (int i = 0; i < 4; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return 0;
    }
    static bool IsVersionBelow(const int (&version)[4], const int (&than)[4])
    {
        return CompareVersions(version, than) < 0;
    }
};
