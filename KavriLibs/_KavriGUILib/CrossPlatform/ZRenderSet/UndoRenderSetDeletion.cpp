/*
 * Removes a render set on redo and puts it back on undo, handing ownership over each time and then
 * or just before telling the plot area's owner, if there is one.
 */
#include "UndoRenderSetDeletion.h"

#include "IPlotAreaOwner.h"
#include "IRenderSetPlotArea.h"
#include "ZRenderSet.h"

UndoRenderSetDeletion::UndoRenderSetDeletion(IRenderSetPlotArea* plotArea, ZRenderSet* renderSet)
    : mPlotArea(plotArea), mRenderSet(renderSet)
{
    if (renderSet != nullptr)
        setText(renderSet->GetRenderSetDeletionText());
}

UndoRenderSetDeletion::~UndoRenderSetDeletion()
{
    // True only while the deletion stands; after an undo the set is in use on the plot area again
    // and must survive this command.
    if (mOwnsRenderSet)
        delete mRenderSet;
}

void UndoRenderSetDeletion::redo()
{
    if (mPlotArea == nullptr)
        return;
    mPlotArea->RemoveRenderSet(mRenderSet);
    // A null render set is accepted here, as in the constructor, and the owner is still told.
    if (mRenderSet != nullptr)
        mRenderSet->HideGuiElements();
    if (mPlotArea->GetOwner() != nullptr)
        mPlotArea->GetOwner()->PlotAreaRenderSetRemoved(mPlotArea->GetPlotArea());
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
        mPlotArea->GetOwner()->PlotAreaRenderSetRestored(mPlotArea->GetPlotArea());
}
