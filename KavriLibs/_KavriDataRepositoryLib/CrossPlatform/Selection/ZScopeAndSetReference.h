#pragma once
#include "ExperimentUID.h"
#include "ZSelectionSetKey.h"

// Names one selection set: the set stored under the key in the scope with that ID.
struct ZScopeAndSetReference
{
    ZScopeAndSetReference() = default;
    ZScopeAndSetReference(const ExperimentUID& scope, const ZSelectionSetKey& setKey)
        : scopeID(scope), key(setKey)
    {
    }

    ExperimentUID scopeID;
    ZSelectionSetKey key;
};
