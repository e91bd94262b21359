/*
 * Switches the adapter of the horizontal axis and the render sets, using one Apply for both
 * directions. The constructor looks up the adapter in use, so it must run before the change.
 */
#include "ZRedoUndoPlotAreaAdapterChange.h"

#include "IDataBundle.h"
#include "ZLinearAxis.h"
#include "ZPlotArea.h"

ZRedoUndoPlotAreaAdapterChange::ZRedoUndoPlotAreaAdapterChange(ZPlotArea& plotArea,
                                                               const ZAdapterToken& newAdapter)
    : mPlotArea(plotArea), mNewAdapter(newAdapter)
{
    setText(QStringLiteral("!Adapter Change!"));
    ZLinearAxis* axis = plotArea.GetHorizontalAxis();
    if (axis == nullptr || axis->GetDataBundle() == nullptr)
        return;
    ZAdapterToken current;
    // Selects which input of the data bundle is asked for its present adapter: 0 for a horizontal
    // axis, otherwise 1.
    const unsigned int input = axis->IsHorizontalAxis() ? 0 : 1;
    axis->GetDataBundle()->QueryAdapterToken(input, newAdapter.GetAdapterType(), current);
    mPreviousAdapter = ZAdapterToken::CreateUndoAdapterToken(newAdapter, current);
}

void ZRedoUndoPlotAreaAdapterChange::Apply(const ZAdapterToken& adapter)
{
    ZLinearAxis* axis = mPlotArea.GetHorizontalAxis();
    // Without a horizontal axis the render sets are left alone too, so the two never differ.
    if (axis == nullptr)
        return;
    mPlotArea.DirectUpdateRenderSetsToNewIndependentAdapterToken(adapter);
    axis->ChangeAxisAdapter(adapter);
}

void ZRedoUndoPlotAreaAdapterChange::redo()
{
    Apply(mNewAdapter);
}

void ZRedoUndoPlotAreaAdapterChange::undo()
{
    Apply(mPreviousAdapter);
}
