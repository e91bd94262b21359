/*
 * Swaps one plot area setting between two values fixed at construction; undo restores the value
 * passed in as previous and does not read the plot area for it.
 */
#include "ZUndoRedoBehaviorWhenNewDataSetAdded.h"

#include "ZPlotArea.h"

ZUndoRedoBehaviorWhenNewDataSetAdded::ZUndoRedoBehaviorWhenNewDataSetAdded(ZPlotArea& plotArea,
                                                                           Action previous, Action next)
    : mPlotArea(plotArea), mPrevious(previous), mNext(next)
{
}

void ZUndoRedoBehaviorWhenNewDataSetAdded::redo()
{
    mPlotArea.SetBehaviorWhenNewDataSetAdded(mNext);
}

void ZUndoRedoBehaviorWhenNewDataSetAdded::undo()
{
    mPlotArea.SetBehaviorWhenNewDataSetAdded(mPrevious);
}
