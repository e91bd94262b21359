#pragma once
#include "PowerMode.h"
#include <QString>
#include <functional>

// Receives power-mode requests; this platform keeps no power assertions, so requests are accepted only.
class ZPowerManager
{
public:
    static void SetPowerMode(PowerMode::Enum mode);

    // Hears every request (tests record them); an empty function hears none.
    static void SetModeObserver(std::function<void(PowerMode::Enum)> observer);

    static QString mReasonRecordingText;
    static QString mReasonReplayingText;
};
