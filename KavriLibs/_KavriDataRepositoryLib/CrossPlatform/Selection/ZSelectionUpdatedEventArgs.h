/*
 * Adds a selection result, held as its own copy, to the selection and previous selection that the
 * base event arguments take.
 */
#pragma once
#include "ZSelectionEventArgs.h"
#include "ZSelectionResult.h"

namespace ZData
{
class ZSelectionUpdatedEventArgs : public ZSelectionEventArgs
{
public:
    ZSelectionUpdatedEventArgs(const ZSelection& selection, const ZSelection& previous,
                               const ZSelectionResult& result)
        : ZSelectionEventArgs(selection, previous), Result(result)
    {
    }
    ZSelectionResult Result;
};
} // namespace ZData
