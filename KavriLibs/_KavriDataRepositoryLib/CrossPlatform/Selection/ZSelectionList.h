#pragma once
#include "ZSelection.h"
#include <vector>

// Selections held by value, in insertion order.
class ZSelectionList : public std::vector<ZSelection>
{
public:
    // The position of the first selection with that identifier, or -1.
    int FindIndexOfItem(const ExperimentUID& id) const
    {
        for (size_t i = 0; i < size(); ++i)
            if ((*this)[i].selectionID == id)
                return int(i);
        return -1;
    }
};
