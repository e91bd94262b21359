/*
 * Points a render set at another independent measurement. Redo and undo make the same call with
 * the new and the old token, and no renderers change hands. An empty old token was already
 * replaced by the plot area's measurement in the base constructor.
 */
#include "ZRedoUndoRenderSetIndependentMeasurementChange.h"

#include "ZRenderSet.h"

ZRedoUndoRenderSetIndependentMeasurementChange::ZRedoUndoRenderSetIndependentMeasurementChange(
    ZRenderSet& renderSet, const ZDataToken& newToken, const ZDataToken& oldToken, QString newMeasurementName)
    : ZRedoUndoRenderSetMeasurementChange(renderSet, newToken, oldToken, std::move(newMeasurementName))
{
    setText(ComposeText(renderSet.GetChangeIndependentAxisText(),
                        renderSet.GetChangeIndependentAxisShowingDataSetsText(), mIndependentAxisName));
}

void ZRedoUndoRenderSetIndependentMeasurementChange::redo()
{
    mRenderSet->SetIndependentAxisMeasurement(mNewToken, false);
}

void ZRedoUndoRenderSetIndependentMeasurementChange::undo()
{
    mRenderSet->SetIndependentAxisMeasurement(mOldIndependentToken, false);
}
