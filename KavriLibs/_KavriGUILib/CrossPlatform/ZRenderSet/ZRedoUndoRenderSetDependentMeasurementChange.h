#pragma once
#include "ZRedoUndoRenderSetMeasurementChange.h"

// A change of the measurement on a render set's dependent axis: what it showed is taken away and the
// new measurement is shown with its data sets. A replacement re-adds the other data the old renderers
// drew.
class ZRedoUndoRenderSetDependentMeasurementChange : public ZRedoUndoRenderSetMeasurementChange
{
public:
    ZRedoUndoRenderSetDependentMeasurementChange(ZRenderSet& renderSet, const ZDataToken& newToken,
                                                 const ZDataToken& oldToken, QString newMeasurementName,
                                                 bool reAdd);

    void undo() override;
    void redo() override;

private:
    bool mReAdd;
};
