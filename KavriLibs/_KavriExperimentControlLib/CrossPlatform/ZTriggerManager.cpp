#include "ZTriggerManager.h"

namespace ExperimentControls
{
QSet<ZTriggerManager*> ZTriggerManager::mObjects;
QSet<ZTriggerManager*> ZTriggerManager::mRecycledObjects;
ZTriggerInTheBox* ZTriggerManager::mHardTrigger = nullptr;
int ZTriggerManager::mHardTriggerRefCount = 0;

void ZTriggerManager::ReleaseTriggers() {}

void ZTriggerManager::ApplyTriggers(unsigned int) {}

void ZTriggerManager::ResetTriggers() {}
} // namespace ExperimentControls
