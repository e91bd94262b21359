/*
 * Tells listeners why an expression changed and, as two separate flags, whether they must
 * recalculate or restore data sets.
 */
#pragma once
#include "ZEventArgs.h"

// What changed in a calculator expression.
class ZExpressionChangedEventArgs : public ZEventArgs
{
public:
    enum Kind : int
    {
        ExpressionReplaced = 0,
        AssignedSymbolChanged = 1,
        Invalidated = 2,
        ValidityRestored = 3,
        ConfigurationChanged = 4
    };

    ZExpressionChangedEventArgs(int reason, bool recalculationNeeded, bool restoreDataSets)
        : Reason(reason), RecalculationNeeded(recalculationNeeded), RestoreDataSets(restoreDataSets)
    {
    }

    // Holds one of the Kind values as a plain int; the constructor does not check it.
    int Reason;
    bool RecalculationNeeded;
    bool RestoreDataSets;
};
