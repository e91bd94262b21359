#pragma once
#include "ZEventArgs.h"
#include "ZSelection.h"

namespace ZData
{
// A selection and its previous state.
class ZSelectionEventArgs : public ZEventArgs
{
public:
    ZSelectionEventArgs(const ZSelection& selection, const ZSelection& previous)
        : Selection(selection), Previous(previous)
    {
    }
    ZSelection Selection;
    ZSelection Previous;
};
} // namespace ZData
