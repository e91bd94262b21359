#pragma once
#include "ZPlotAreaSupportedCurveFits.h"

#include <QList>
#include <QUndoCommand>

class ZRenderSet;
class ZTwoDimensionDataRender;

// Adds a curve fit to the render set's active renderers, or removes it; undo does the other.
class ZRedoUndoRenderSetAddRemoveCurveFit : public QUndoCommand
{
public:
    ZRedoUndoRenderSetAddRemoveCurveFit(ZRenderSet& renderSet, ZPlotAreaSupportedCurveFits fit, bool add,
                                        bool option, const QString& text);

    void undo() override;
    void redo() override;

private:
    void Apply(bool add);

    ZRenderSet* mRenderSet;
    ZPlotAreaSupportedCurveFits mFit;
    bool mAdd;
    bool mOption;
    QList<ZTwoDimensionDataRender*> mRenderers;
};
