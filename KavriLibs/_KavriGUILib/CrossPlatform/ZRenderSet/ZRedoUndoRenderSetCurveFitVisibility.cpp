/*
 * Redo hands the requested curve fit visibility to the render set and undo hands over its
 * negation; the set writes the flag to the plot area's renderer properties, so without a plot area
 * neither changes anything.
 */
#include "ZRedoUndoRenderSetCurveFitVisibility.h"

#include "ZRenderSet.h"

ZRedoUndoRenderSetCurveFitVisibility::ZRedoUndoRenderSetCurveFitVisibility(ZRenderSet& renderSet,
                                                                           bool visible, const QString& text)
    : mRenderSet(&renderSet), mVisible(visible)
{
    renderSet.GetActiveDataRenderers(mRenderers);
    setText(text);
}

void ZRedoUndoRenderSetCurveFitVisibility::redo()
{
    mRenderSet->SetDataRenderersCurveFitVisibility(mRenderers, mVisible);
}

void ZRedoUndoRenderSetCurveFitVisibility::undo()
{
    mRenderSet->SetDataRenderersCurveFitVisibility(mRenderers, !mVisible);
}
