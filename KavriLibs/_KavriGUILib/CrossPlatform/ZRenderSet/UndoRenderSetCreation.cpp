/*
 * Attaches the new render set before showing its measurement and undoes the two steps in reverse,
 * while ownership of the set passes between plot area and command.
 */
#include "UndoRenderSetCreation.h"

#include "IRenderSetPlotArea.h"
#include "ZRenderSet.h"

UndoRenderSetCreation::UndoRenderSetCreation(IRenderSetPlotArea* plotArea, ZDataToken& token,
                                             ZRenderSet* renderSet)
    : ZRedoUndoRenderSetDependentMeasurementChange(*renderSet, token, ZDataToken::EMPTY_TOKEN,
                                                   ZRenderSet::GetMeasurementNameFromToken(token), false),
      mPlotArea(plotArea), mCreatedRenderSet(renderSet)
{
    setText(renderSet->GetRenderSetCreationText());
}

UndoRenderSetCreation::~UndoRenderSetCreation()
{
    if (!mOwnsRenderSet)
        return;
    // Clears the link first, so the render set does not point at a plot area while it is being
    // destroyed.
    mCreatedRenderSet->SetPlotArea(nullptr);
    delete mCreatedRenderSet;
}

void UndoRenderSetCreation::redo()
{
    // Without a plot area neither direction does anything, and ownership stays as it was.
    if (mPlotArea == nullptr)
        return;
    mPlotArea->AddRenderSet(mCreatedRenderSet);
    ZRedoUndoRenderSetDependentMeasurementChange::redo();
    mOwnsRenderSet = false;
}

void UndoRenderSetCreation::undo()
{
    if (mPlotArea == nullptr)
        return;
    // The measurement is taken back while the set is still on its plot area.
    ZRedoUndoRenderSetDependentMeasurementChange::undo();
    mPlotArea->RemoveRenderSet(mCreatedRenderSet);
    mOwnsRenderSet = true;
}
