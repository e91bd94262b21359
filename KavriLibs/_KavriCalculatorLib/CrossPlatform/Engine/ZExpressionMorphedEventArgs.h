/*
 * Carries the data source ID an expression had before and the one it has now, both held by value,
 * plus a flag the sender sets.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZEventArgs.h"

// An expression now publishes through another data source.
class ZExpressionMorphedEventArgs : public ZEventArgs
{
public:
    ZExpressionMorphedEventArgs(const ExperimentUID& oldID, const ExperimentUID& newID, bool behaviorWasThree)
        : OldDataSourceID(oldID), NewDataSourceID(newID), PreferredBehaviorWasThree(behaviorWasThree)
    {
    }

    ExperimentUID OldDataSourceID;
    ExperimentUID NewDataSourceID;
    bool PreferredBehaviorWasThree;
};
