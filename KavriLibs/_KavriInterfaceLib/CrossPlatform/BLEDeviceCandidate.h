#pragma once
#include <QString>

// One wireless device a scanner sees, as the hardware manager adopts it. The address is the operating
// system's identity of the device; the name and the advertised product number come from the peer.
struct BLEDeviceCandidate
{
    QString address;
    QString name;
    int productID = 0;
    int subType = 0;
    int signalStrength = 0;
    double distance = 0.0;
    // Connected at the operating-system level.
    bool connected = false;
    // An interface already listens to the device.
    bool owned = false;
    bool scannerFlag = false;
};
