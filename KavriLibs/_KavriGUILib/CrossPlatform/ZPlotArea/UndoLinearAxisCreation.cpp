/*
 * Carries an axis onto the plot area and back through AddVerticalAxis and RemoveVerticalAxis; undo
 * finds the axis by its stored usage, not by pointer, so commands must be replayed in strict
 * order.
 */
#include "UndoLinearAxisCreation.h"

#include "ZLinearAxis.h"
#include "ZPlotArea.h"

UndoLinearAxisCreation::UndoLinearAxisCreation(ZPlotArea* plotArea, ZLinearAxis* axis, ZAxisUsage& usage)
    : mPlotArea(plotArea), mAxis(axis), mUsage(usage)
{
    if (plotArea != nullptr)
        setText(plotArea->GetLinearAxisCreationText());
}

void UndoLinearAxisCreation::redo()
{
    if (mPlotArea == nullptr || mAxis == nullptr)
        return;
    mPlotArea->AddVerticalAxis(mAxis, mUsage);
    mAxisOffPlot = false;
}

void UndoLinearAxisCreation::undo()
{
    if (mPlotArea == nullptr || mAxis == nullptr)
        return;
    mPlotArea->RemoveVerticalAxis(mUsage);
    mAxisOffPlot = true;
}
