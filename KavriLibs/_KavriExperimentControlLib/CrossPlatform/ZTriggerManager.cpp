#include "ZTriggerManager.h"

namespace ExperimentControls
{
void ZTriggerManager::ReleaseTriggers() {}

void ZTriggerManager::ApplyTriggers(unsigned int) {}

void ZTriggerManager::ResetTriggers() {}
} // namespace ExperimentControls
