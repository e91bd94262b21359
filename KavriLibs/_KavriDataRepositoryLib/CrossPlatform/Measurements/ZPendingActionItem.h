#pragma once
#include "ZEventArgs.h"
#include <memory>

// A data-set announcement held back while a measurement's event firing is suspended. Actions: 0 data set
// added, 1 removed, 2 recovered; 3 and above belong to the families.
struct ZPendingActionItem
{
    enum Action : int
    {
        DataSetAdded = 0,
        DataSetRemoved = 1,
        DataSetRecovered = 2,
        FirstFamilyAction = 3
    };

    ZPendingActionItem(int a, ZEventArgs* eventArgs) : action(a), args(eventArgs) {}

    int action;
    std::unique_ptr<ZEventArgs> args;
};
