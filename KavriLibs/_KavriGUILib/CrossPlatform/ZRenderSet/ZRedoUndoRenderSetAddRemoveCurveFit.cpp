/*
 * Adds one curve fit to a fixed list of renderers or removes it from them. The constructor records
 * the renderers active at that moment, and redo and undo share one helper with opposite flags, so
 * a later change of activation does not alter which renderers the command passes on.
 */
#include "ZRedoUndoRenderSetAddRemoveCurveFit.h"

#include "ZRenderSet.h"

ZRedoUndoRenderSetAddRemoveCurveFit::ZRedoUndoRenderSetAddRemoveCurveFit(ZRenderSet& renderSet,
                                                                         ZPlotAreaSupportedCurveFits fit,
                                                                         bool add, bool option,
                                                                         const QString& text)
    : mRenderSet(&renderSet), mFit(fit), mAdd(add), mOption(option)
{
    renderSet.GetActiveDataRenderers(mRenderers);
    setText(text);
}

void ZRedoUndoRenderSetAddRemoveCurveFit::Apply(bool add)
{
    if (add)
        mRenderSet->AddCurveFitToDataRenderers(mRenderers, mFit, mOption);
    else
        mRenderSet->RemoveCurveFitFromDataRenderers(mRenderers, mFit, mOption);
}

void ZRedoUndoRenderSetAddRemoveCurveFit::redo()
{
    Apply(mAdd);
}

void ZRedoUndoRenderSetAddRemoveCurveFit::undo()
{
    Apply(!mAdd);
}
