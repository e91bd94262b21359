/*
 * Detaches an axis through RemoveVerticalAxis, which returns the pointer that undo reinserts at
 * the same usage; when the usage names no axis, that pointer is null and undo changes nothing.
 */
#include "UndoLinearAxisDelete.h"

#include "ZLinearAxis.h"
#include "ZPlotArea.h"

UndoLinearAxisDelete::UndoLinearAxisDelete(ZPlotArea* plotArea, ZAxisUsage& usage)
    : mPlotArea(plotArea), mUsage(usage)
{
    if (plotArea != nullptr)
        setText(plotArea->GetLinearAxisDeletionText());
}

void UndoLinearAxisDelete::redo()
{
    if (mPlotArea == nullptr)
        return;
    mAxis = mPlotArea->RemoveVerticalAxis(mUsage);
    if (mAxis != nullptr)
        mAxis->hide();
    mAxisOffPlot = true;
}

void UndoLinearAxisDelete::undo()
{
    if (mPlotArea == nullptr || mAxis == nullptr)
        return;
    mPlotArea->AddVerticalAxis(mAxis, mUsage);
    mAxis->show();
    mAxisOffPlot = false;
}
