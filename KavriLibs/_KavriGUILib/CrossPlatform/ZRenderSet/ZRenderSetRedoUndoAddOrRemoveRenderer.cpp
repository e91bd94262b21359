/*
 * Holds renderers for an undo record while they are out of the render set. The constructor has to
 * run before the change, because it captures the scales that undo puts back. TakeRenderers makes
 * the record the renderers' owner and ReturnRenderers hands them back; in between, the callbacks
 * move a renderer between the held and the held-removed list as its data set goes and returns.
 */
#include "ZRenderSetRedoUndoAddOrRemoveRenderer.h"

#include "ZRenderSet.h"
#include "ZTwoDimensionDataRender.h"

ZRenderSetRedoUndoAddOrRemoveRenderer::ZRenderSetRedoUndoAddOrRemoveRenderer(ZRenderSet& renderSet,
                                                                             const ZDataToken& token,
                                                                             QString measurementName)
    : mRenderSet(&renderSet), mToken(token), mMeasurementName(std::move(measurementName))
{
    mStatesBefore.Capture(renderSet);
    setText(ZRenderSetRecordSupport::DescribeData(
        renderSet.GetRemovingDataSetOnlyText(), renderSet.GetRemovingDataSetsText(),
        renderSet.GetRemovingText(), token, mMeasurementName, false));
}

ZRenderSetRedoUndoAddOrRemoveRenderer::~ZRenderSetRedoUndoAddOrRemoveRenderer()
{
    // While the record holds renderers, both lists are its property and are deleted with it.
    if (mHoldsRenderers)
    {
        ZRenderSetRecordSupport::DeleteRenderers(mHeldRenderers);
        ZRenderSetRecordSupport::DeleteRenderers(mHeldRemovedRenderers);
        return;
    }
    // Renderers whose data went while they were held stay with the scene; they must not call back a
    // record that is gone.
    for (ZTwoDimensionDataRender* renderer : mHeldRemovedRenderers)
    {
        // An owner other than this record is left alone, since the renderer may have been handed
        // on.
        if (renderer->GetOwner() == this)
            renderer->SetOwner(nullptr);
    }
}

void ZRenderSetRedoUndoAddOrRemoveRenderer::undo()
{
    mStatesBefore.Apply(*mRenderSet);
}

void ZRenderSetRedoUndoAddOrRemoveRenderer::TakeRenderers()
{
    mHeldRenderers = mRenderSet->TakeOwnershipOfSpecificRenderers(mToken, this);
    mHoldsRenderers = true;
}

void ZRenderSetRedoUndoAddOrRemoveRenderer::ReturnRenderers()
{
    mRenderSet->ReturnOwnershipOfSpecificRenderers(mHeldRenderers);
    mHeldRenderers.clear();
    mHoldsRenderers = false;
}

void ZRenderSetRedoUndoAddOrRemoveRenderer::TwoDimensionDataRenderDataSetDeleted(
    ZTwoDimensionDataRender& renderer)
{
    // Only a renderer that really was in the held list moves over, so a repeated or stray call
    // adds no duplicate.
    if (mHeldRenderers.removeAll(&renderer) > 0)
        mHeldRemovedRenderers.append(&renderer);
}

void ZRenderSetRedoUndoAddOrRemoveRenderer::TwoDimensionDataRenderDataSetRecovered(
    ZTwoDimensionDataRender& renderer)
{
    if (mHeldRemovedRenderers.removeAll(&renderer) > 0)
        mHeldRenderers.append(&renderer);
}

void ZRenderSetRedoUndoAddOrRemoveRenderer::TwoDimensionDataRenderBeingDestroyed(
    ZTwoDimensionDataRender& renderer, ZDataToken&)
{
    // A destroyed renderer must leave both lists, or the destructor would use or delete it again.
    mHeldRenderers.removeAll(&renderer);
    mHeldRemovedRenderers.removeAll(&renderer);
}
