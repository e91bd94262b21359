#pragma once
#include "ZRedoUndoRenderSetDependentMeasurementChange.h"

class IRenderSetPlotArea;

// Puts a new render set on its plot area and shows the given measurement on it. While the creation is
// undone the record holds the render set and deletes it with itself.
class UndoRenderSetCreation : public ZRedoUndoRenderSetDependentMeasurementChange
{
public:
    // The render set must exist.
    UndoRenderSetCreation(IRenderSetPlotArea* plotArea, ZDataToken& token, ZRenderSet* renderSet);
    ~UndoRenderSetCreation() override;

    void undo() override;
    void redo() override;

    bool OwnsRenderSet() const { return mOwnsRenderSet; }

private:
    IRenderSetPlotArea* mPlotArea;
    ZRenderSet* mCreatedRenderSet;
    bool mOwnsRenderSet = false;
};
