/*
 * Joins queued orders whose index ranges overlap or touch, so that one evaluation covers both; a
 * refused merge leaves this order unchanged.
 */
#include "ZCalculationWorkOrder.h"
#include <algorithm>
#include <cstdint>

bool ZCalculationWorkOrder::MergeWorkOrderIfPossible(const ZCalculationWorkOrder& next)
{
    if (next.Action == ZData::DataValueChangeAction::Deleted || next.Action != Action)
        return false;
    // Sums in 64 bits: a range ending at the last index must not wrap into one that starts at 0.
    if (FirstIndex <= next.FirstIndex)
    {
        if (LastIndex >= next.FirstIndex)
            LastIndex = std::max(LastIndex, next.LastIndex);
        else if (std::uint64_t(LastIndex) + 1 == next.FirstIndex)
            LastIndex = next.LastIndex;
        else
            return false;
    }
    else if (next.LastIndex >= FirstIndex)
    {
        // `next` starts earlier and reaches this range: 3..20 into 5..10 gives 3..20, and 3..7
        // gives 3..10.
        FirstIndex = next.FirstIndex;
        LastIndex = std::max(LastIndex, next.LastIndex);
    }
    else if (std::uint64_t(next.LastIndex) + 1 == FirstIndex)
    {
        FirstIndex = next.FirstIndex;
    }
    else
    {
        // A gap remains, as between 5..10 and 1..3, and index 4 was never ordered.
        return false;
    }
    SwitchingFromPreStartMode = SwitchingFromPreStartMode || next.SwitchingFromPreStartMode;
    return true;
}
