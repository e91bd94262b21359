#include "ZPowerManager.h"

QString ZPowerManager::mReasonRecordingText;
QString ZPowerManager::mReasonReplayingText;

void ZPowerManager::SetPowerMode(PowerMode::Enum) {}
