#pragma once
#include "PowerMode.h"
#include <QString>

// Receives power-mode requests; this platform keeps no power assertions, so requests are accepted only.
class ZPowerManager
{
public:
    static void SetPowerMode(PowerMode::Enum mode);

    static QString mReasonRecordingText;
    static QString mReasonReplayingText;
};
