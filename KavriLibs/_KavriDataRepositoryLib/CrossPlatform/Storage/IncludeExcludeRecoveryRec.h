#pragma once
#include "ZDataIndex.h"

// Undo record of one exclusion change: the run of indexes whose exclusion mark changed.
struct IncludeExcludeRecoveryRec
{
    enum Action : unsigned int
    {
        None = 0,
        Excluded = 1,
        Included = 2
    };

    unsigned int action = None;
    ZData::ZDataIndex first = ZData::NoDataIndex;
    ZData::ZDataIndex last = ZData::NoDataIndex; // inclusive

    IncludeExcludeRecoveryRec() = default;
    IncludeExcludeRecoveryRec(unsigned int a, ZData::ZDataIndex f, ZData::ZDataIndex l)
        : action(a), first(f), last(l)
    {
    }

    bool operator==(const IncludeExcludeRecoveryRec& o) const
    {
        return action == o.action && first == o.first && last == o.last;
    }
};
