#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"

// Hands out new random identifiers for data objects. Nothing is recorded or saved.
class ZExperimentUIDManager : public ISavable
{
public:
    ~ZExperimentUIDManager() override = default;

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    static ZExperimentUIDManager* Instance();

    // A new random (version 4) identifier.
    ExperimentUID GetNextExperimentUniqueID();

    static const ExperimentUID NULL_EUID;

private:
    ZExperimentUIDManager() = default;
    ZExperimentUIDManager(const ZExperimentUIDManager&) = delete;
    ZExperimentUIDManager& operator=(const ZExperimentUIDManager&) = delete;
};
