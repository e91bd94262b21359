/*
 * Identifiers come from QUuid::createUuid through one shared instance built on first use, so no
 * counter needs saving or restoring.
 */
#include "ZExperimentUIDManager.h"

const ExperimentUID ZExperimentUIDManager::NULL_EUID{};

void ZExperimentUIDManager::Save(QDomElement&) {}

void ZExperimentUIDManager::Open(QDomElement&) {}

ZExperimentUIDManager* ZExperimentUIDManager::Instance()
{
    static ZExperimentUIDManager instance;
    return &instance;
}

ExperimentUID ZExperimentUIDManager::GetNextExperimentUniqueID()
{
    return ExperimentUID(QUuid::createUuid());
}
