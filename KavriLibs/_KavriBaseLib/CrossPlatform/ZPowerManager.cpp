/*
 * Passes power-mode requests to a single process-wide observer, if one is set.
 */
#include "ZPowerManager.h"

QString ZPowerManager::mReasonRecordingText;
QString ZPowerManager::mReasonReplayingText;

namespace
{
std::function<void(PowerMode::Enum)>& ModeObserver()
{
    // Built on first use, so static initialisers in other files can already call it.
    static std::function<void(PowerMode::Enum)> observer;
    return observer;
}
} // namespace

void ZPowerManager::SetPowerMode(PowerMode::Enum mode)
{
    if (ModeObserver())
        ModeObserver()(mode);
}

void ZPowerManager::SetModeObserver(std::function<void(PowerMode::Enum)> observer)
{
    ModeObserver() = std::move(observer);
}
