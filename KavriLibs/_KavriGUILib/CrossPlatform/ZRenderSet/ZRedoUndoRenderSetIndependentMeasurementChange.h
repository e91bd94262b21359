#pragma once
#include "ZRedoUndoRenderSetMeasurementChange.h"

// A change of the independent measurement a render set's renderers read.
class ZRedoUndoRenderSetIndependentMeasurementChange : public ZRedoUndoRenderSetMeasurementChange
{
public:
    ZRedoUndoRenderSetIndependentMeasurementChange(ZRenderSet& renderSet, const ZDataToken& newToken,
                                                   const ZDataToken& oldToken, QString newMeasurementName);

    void undo() override;
    void redo() override;
};
