/*
 * Switches the independent measurement of a plot area and back. The constructor must run before
 * the change is applied, since it takes the current name, the axis scale state and, for an empty
 * previous token, the current measurement from the plot.
 */
#include "ZRedoUndoIndependentMeasurementChange.h"

#include "ZLinearAxis.h"
#include "ZPlotArea.h"
#include "ZRenderSet.h"

ZRedoUndoIndependentMeasurementChange::ZRedoUndoIndependentMeasurementChange(ZPlotArea& plotArea,
                                                                             ZDataToken& newToken,
                                                                             ZDataToken& previousToken)
    : mPlotArea(plotArea),
      mPreviousToken(previousToken == ZDataToken::EMPTY_TOKEN ? plotArea.GetIndependentAxisMeasurement()
                                                              : previousToken),
      mNewToken(newToken), mPreviousName(plotArea.GetIndependentAxisMeasurementName())
{
    if (ZLinearAxis* axis = plotArea.GetHorizontalAxis())
    {
        mHasAxisState = true;
        mAxisState = axis->GetScaleValues().State();
    }
    setText(plotArea.GetChangeIndependentAxisText().arg(mPreviousName,
                                                        ZRenderSet::GetMeasurementNameFromToken(mNewToken)));
}

void ZRedoUndoIndependentMeasurementChange::redo()
{
    mPlotArea.SetIndependentAxisMeasurement(mNewToken);
}

void ZRedoUndoIndependentMeasurementChange::undo()
{
    // The measurement goes back first and the recorded scale state is laid over it; in the other
    // order, rescaling caused by the measurement change could replace the restored scale.
    mPlotArea.SetIndependentAxisMeasurement(mPreviousToken);
    ZLinearAxis* axis = mPlotArea.GetHorizontalAxis();
    if (axis != nullptr && mHasAxisState)
        axis->ApplyUndoRedoSettings(mAxisState);
}
