#pragma once
#include "ZDataEnums.h"
#include "ZEventArgs.h"

namespace ZData
{
// A range of aligned rows that was appended, changed or removed.
class ZBundleDataChangedEventArgs : public ZEventArgs
{
public:
    ZBundleDataChangedEventArgs() = default;
    ZBundleDataChangedEventArgs(unsigned int first, unsigned int last, unsigned int aligned,
                                DataValueChangeAction::Enum change, BundleDataChangeAction::Enum bundleAction,
                                DataValueChangeAction::Enum valueAction, bool replayEnd)
        : FirstIndex(first), LastIndex(last), AlignedIndex(aligned), Change(change),
          BundleAction(bundleAction), ValueAction(valueAction), ReplayEnd(replayEnd)
    {
    }

    unsigned int FirstIndex = 0xFFFFFFFFu;
    unsigned int LastIndex = 0xFFFFFFFFu;
    // The last aligned row after the pass; in the report of a reset, the aligned size before it.
    unsigned int AlignedIndex = 0xFFFFFFFFu;
    DataValueChangeAction::Enum Change = DataValueChangeAction::Undefined;
    BundleDataChangeAction::Enum BundleAction = BundleDataChangeAction::Undefined;
    DataValueChangeAction::Enum ValueAction = DataValueChangeAction::Undefined;
    // Calculation measurements ignore changes that end a replay.
    bool ReplayEnd = false;
};
} // namespace ZData
