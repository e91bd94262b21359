#include "UndoRenderSetDeletion.h"

#include "IPlotAreaOwner.h"
#include "ZPlotArea.h"
#include "ZRenderSet.h"

UndoRenderSetDeletion::UndoRenderSetDeletion(ZPlotArea* plotArea, ZRenderSet* renderSet)
    : mPlotArea(plotArea), mRenderSet(renderSet)
{
    if (renderSet != nullptr)
        setText(renderSet->GetRenderSetDeletionText());
}

UndoRenderSetDeletion::~UndoRenderSetDeletion()
{
    if (mOwnsRenderSet)
        delete mRenderSet;
}

void UndoRenderSetDeletion::redo()
{
    if (mPlotArea == nullptr)
        return;
    mPlotArea->RemoveRenderSet(mRenderSet);
    if (mRenderSet != nullptr)
        mRenderSet->HideGuiElements();
    if (mPlotArea->GetOwner() != nullptr)
        mPlotArea->GetOwner()->PlotAreaRenderSetRemoved(mPlotArea);
    mOwnsRenderSet = true;
}

void UndoRenderSetDeletion::undo()
{
    if (mPlotArea == nullptr || mRenderSet == nullptr)
        return;
    mPlotArea->AddRenderSet(mRenderSet);
    mRenderSet->ShowGuiElements();
    mOwnsRenderSet = false;
    if (mPlotArea->GetOwner() != nullptr)
        mPlotArea->GetOwner()->PlotAreaRenderSetRestored(mPlotArea);
}
