#pragma once
#include <QList>
#include <QUndoCommand>

class ZRenderSet;
class ZTwoDimensionDataRender;

// Shows or hides the curve fits of the render set's active renderers.
class ZRedoUndoRenderSetCurveFitVisibility : public QUndoCommand
{
public:
    ZRedoUndoRenderSetCurveFitVisibility(ZRenderSet& renderSet, bool visible, const QString& text);

    void undo() override;
    void redo() override;

private:
    ZRenderSet* mRenderSet;
    bool mVisible;
    QList<ZTwoDimensionDataRender*> mRenderers;
};
