#include "UndoRenderSetCreation.h"

#include "ZPlotArea.h"
#include "ZRenderSet.h"

UndoRenderSetCreation::UndoRenderSetCreation(ZPlotArea* plotArea, ZDataToken& token, ZRenderSet* renderSet)
    : mPlotArea(plotArea), mRenderSet(renderSet), mToken(token)
{
    if (renderSet != nullptr)
        setText(renderSet->GetRenderSetCreationText());
}

UndoRenderSetCreation::~UndoRenderSetCreation()
{
    if (mOwnsRenderSet)
        delete mRenderSet;
}

void UndoRenderSetCreation::redo()
{
    if (mPlotArea != nullptr)
        mPlotArea->AddRenderSet(mRenderSet);
    mOwnsRenderSet = false;
}

void UndoRenderSetCreation::undo()
{
    if (mPlotArea != nullptr)
        mPlotArea->RemoveRenderSet(mRenderSet);
    mOwnsRenderSet = true;
}
