/*
 * Passes the changed set, the selection and, except on removal, its previous state as const
 * references, so a container can look at them but not alter them through these calls.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZDataToken.h"

class ZSelection;
class ZSelectionSet;
struct ZSelectionResult;

// How a selection set reports its changes to the scope that holds it.
class ISelectionSetContainer
{
public:
    virtual void NotifySelectionAdded(const ZSelectionSet& set, const ZSelection& selection,
                                      const ZSelection& previous) = 0;
    // The result is the one argument the container can write to, and the caller sees it
    // afterwards.
    virtual void NotifySelectionUpdated(const ZSelectionSet& set, const ZSelection& selection,
                                        const ZSelection& previous, ZSelectionResult& result) = 0;
    virtual void NotifySelectionActivationChanged(const ZSelectionSet& set, const ZSelection& selection,
                                                  const ZSelection& previous) = 0;
    virtual void NotifySelectionRemoved(const ZSelectionSet& set, const ExperimentUID& selectionID,
                                        const ZDataToken& token, const ZSelection& selection) = 0;
    virtual ~ISelectionSetContainer() = default;
};
