/*
 * Collects what a selection scope reports into two parallel lists, so index i in both belongs to
 * one update; Watch has to be called before the updates a test wants to see.
 */
#pragma once
#include "ZSelectionScope.h"

#include <vector>

namespace KavriTest
{
// The selection updates a scope reported, in order.
class SelectionUpdateLog : public ZEventHandlerHost
{
public:
    void Watch(ZSelectionScope& scope)
    {
        scope.SelectionUpdated.AddDelegate(MakeDelegate(this, &SelectionUpdateLog::OnUpdated));
    }
    void OnUpdated(ZSelectionScope&, ZData::ZSelectionUpdatedEventArgs& args)
    {
        selections.push_back(args.Selection);
        results.push_back(args.Result);
    }
    std::vector<ZSelection> selections;
    std::vector<ZSelectionResult> results;
};
} // namespace KavriTest
