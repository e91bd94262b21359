#pragma once
#include <QString>
#include <QVector>

// One advertising BLE device as a scanner reports it to the hardware manager.
struct BLEDeviceInfo
{
    QString mName;
    int mInterfaceType = 0;
    int mSubType = 0;
    int mRssi = 0;
    double mDistance = 0.0;
    bool mConnected = false;
    // The device has an event listener.
    bool mInUse = false;
    bool mStatusFlag = false;
    QVector<int> mServiceIds;
    QVector<int> mCharacteristicIds;
};
