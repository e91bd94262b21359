#include "ZTwoDimensionDataRenderAggregator.h"

#include "ITwoDimensionDataRenderAggregatorOwner.h"
#include "ZTwoDimensionDataRender.h"

ZTwoDimensionDataRenderAggregator::ZTwoDimensionDataRenderAggregator(
    ITwoDimensionDataRenderAggregatorOwner* owner, ZRenderSet* renderSet)
    : mRenderSet(renderSet), mOwner(owner)
{
    if (mOwner != nullptr)
        mOwner->AddDataRendererAggregator(this);
}

ZTwoDimensionDataRenderAggregator::~ZTwoDimensionDataRenderAggregator()
{
    if (mOwner != nullptr)
        mOwner->RemoveDataRendererAggregator(this);
    // Renderers taken off the plot outlive the pool in their undo records: they must not reach it later.
    // The shown ones are gone by now: the render set deletes its renderers before its pool.
    for (ZTwoDimensionDataRender* renderer : mRemovedRenderers)
        renderer->SetRendererAggregator(nullptr);
}

void ZTwoDimensionDataRenderAggregator::AddDataRender(ZTwoDimensionDataRender* renderer)
{
    if (renderer == nullptr || renderer->GetDataBundle() == nullptr || mActiveRenderers.contains(renderer))
        return;
    mRemovedRenderers.removeAll(renderer);
    mActiveRenderers.append(renderer);
}

void ZTwoDimensionDataRenderAggregator::RemoveDataRender(ZTwoDimensionDataRender* renderer)
{
    if (mActiveRenderers.removeAll(renderer) > 0)
        mRemovedRenderers.append(renderer);
}

void ZTwoDimensionDataRenderAggregator::DeleteDataRender(ZTwoDimensionDataRender* renderer)
{
    mActiveRenderers.removeAll(renderer);
    mRemovedRenderers.removeAll(renderer);
}
