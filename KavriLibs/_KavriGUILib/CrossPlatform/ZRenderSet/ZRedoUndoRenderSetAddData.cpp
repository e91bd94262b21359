/*
 * Undo record that shows a measurement on a render set. The first redo has the set build the
 * renderers from the data set selection read at construction; undo pulls them into the record, and
 * a later redo hands the same objects back.
 */
#include "ZRedoUndoRenderSetAddData.h"

#include "IRenderSetOwner.h"
#include "IRenderSetPlotArea.h"
#include "ZRenderSet.h"

ZRedoUndoRenderSetAddData::ZRedoUndoRenderSetAddData(ZRenderSet& renderSet, const ZDataToken& token,
                                                     QString measurementName)
    : ZRenderSetRedoUndoAddOrRemoveRenderer(renderSet, token, std::move(measurementName))
{
    if (IRenderSetPlotArea* plotArea = renderSet.GetRenderSetPlotArea())
        mSelectionGiven = plotArea->GetAvailableDataSetSelection(renderSet, mSelection);
}

void ZRedoUndoRenderSetAddData::redo()
{
    // With no renderers held, the creating path runs, using the selection the constructor read.
    if (mHeldRenderers.isEmpty())
        mRenderSet->AddPrimaryDataSourceToken(mToken, mAddData, mSelectionGiven, mSelection, false, false);
    else
    {
        // Undo took the measurement off the axis too: it comes back with its renderers.
        ReturnRenderers();
        mRenderSet->AddPrimaryDataSourceToken(mToken, false, false);
    }
    mHoldsRenderers = false;
}

void ZRedoUndoRenderSetAddData::undo()
{
    TakeRenderers();
    mRenderSet->RemovePrimaryDataSourceTokenAndNotifyPlotArea(mToken);
    ZRenderSetRedoUndoAddOrRemoveRenderer::undo();
}
