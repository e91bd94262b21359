#include "ZSelectionManager.h"

namespace
{
ZSelectionManager* sInstance = nullptr;
}

void ZSelectionManager::Initialize()
{
    if (!sInstance)
        sInstance = new ZSelectionManager();
}

ZSelectionManager* ZSelectionManager::Instance()
{
    return sInstance;
}

void ZSelectionManager::Shutdown()
{
    delete sInstance;
    sInstance = nullptr;
}

void ZSelectionManager::Reset() {}

void ZSelectionManager::Save(QDomElement&) {}

void ZSelectionManager::Open(QDomElement&) {}
