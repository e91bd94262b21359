#pragma once
#include "KavriUsbInterface.h"

// The computer's own sensors.
class OnBoardSensorInterface : public KavriUsbInterface
{
public:
    static constexpr int kType = 23;

    OnBoardSensorInterface();
    // Nothing on this platform.
    void GetSupportedSoundSampleRates(QVector<int>&) {}
};
