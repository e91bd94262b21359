/*
 * Swaps the whole curve-fit check list of a plot area, keeping a copy of the list before and
 * after; a null plot makes both directions do nothing.
 */
#include "ZRedoUndoPlotAreaCurveFitUpdate.h"

#include "ZPlotArea.h"

ZRedoUndoPlotAreaCurveFitUpdate::ZRedoUndoPlotAreaCurveFitUpdate(ZPlotArea* plotArea,
                                                                 ZCheckListWithStateType newList)
    : mPlotArea(plotArea), mNewList(std::move(newList))
{
    if (plotArea != nullptr)
        mPreviousList = plotArea->GetCurveFitCheckList();
}

void ZRedoUndoPlotAreaCurveFitUpdate::Apply(const ZCheckListWithStateType& list)
{
    if (mPlotArea == nullptr)
        return;
    // The list goes in first, so the show setting is applied with the new ticks in place.
    mPlotArea->SetCurveFitCheckList(list);
    mPlotArea->SetShowCurveFits(list.mEnabled);
}

void ZRedoUndoPlotAreaCurveFitUpdate::redo()
{
    Apply(mNewList);
}

void ZRedoUndoPlotAreaCurveFitUpdate::undo()
{
    Apply(mPreviousList);
}
