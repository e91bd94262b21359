/*
 * Reverse of the add record: redo takes the renderers and removes the token, undo returns the
 * renderers and then the token.
 */
#include "ZRedoUndoRenderSetRemoveData.h"

#include "ZRenderSet.h"

void ZRedoUndoRenderSetRemoveData::redo()
{
    TakeRenderers();
    mRenderSet->RemovePrimaryDataSourceTokenAndNotifyPlotArea(mToken);
}

void ZRedoUndoRenderSetRemoveData::undo()
{
    ReturnRenderers();
    mRenderSet->AddPrimaryDataSourceToken(mToken, false, false);
    ZRenderSetRedoUndoAddOrRemoveRenderer::undo();
}
