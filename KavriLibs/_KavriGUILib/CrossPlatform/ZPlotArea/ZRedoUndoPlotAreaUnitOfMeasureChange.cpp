/*
 * Changes the unit of the independent measurement and back. Both directions send a unit through
 * Apply, which updates the render sets, then the horizontal axis, then tells the owner; undo also
 * restores the recorded scale.
 */
#include "ZRedoUndoPlotAreaUnitOfMeasureChange.h"

#include "IDataBundle.h"
#include "IPlotAreaOwner.h"
#include "ZHWResourceInfo.h"
#include "ZLinearAxis.h"
#include "ZPlotArea.h"

// Must run before the change is applied: the old unit and scale state are read from the live axis.
ZRedoUndoPlotAreaUnitOfMeasureChange::ZRedoUndoPlotAreaUnitOfMeasureChange(ZPlotArea& plotArea,
                                                                           ZData::UnitType::Enum newUnit,
                                                                           QString newUnitName)
    : mPlotArea(plotArea), mNewUnit(newUnit), mNewUnitName(std::move(newUnitName))
{
    if (ZLinearAxis* axis = plotArea.GetHorizontalAxis())
    {
        if (axis->GetDataBundle() != nullptr)
            mPreviousUnit = axis->GetDataBundle()->GetCurrentUnitForInput(0);
        mHasAxisState = true;
        mAxisState = axis->GetScaleValues().State();
    }
    // Without a catalogue the old unit's name stays empty in the text; the change itself needs
    // only the enum value.
    if (ZHWResourceInfo* catalogue = ZHWResourceInfo::Instance())
        mPreviousUnitName = catalogue->GetLocalizedUnitName(mPreviousUnit);
    setText(plotArea.GetChangeIndependentAxisUnitText().arg(plotArea.GetIndependentAxisMeasurementName(),
                                                            mPreviousUnitName, mNewUnitName));
}

void ZRedoUndoPlotAreaUnitOfMeasureChange::Apply(ZData::UnitType::Enum unit)
{
    mPlotArea.DirectUpdateRenderSetsToNewIndependentUnitOfMeasure(unit);
    if (ZLinearAxis* axis = mPlotArea.GetHorizontalAxis())
        axis->ChangeAxisUnitOfMeasure(unit);
    if (IPlotAreaOwner* owner = mPlotArea.GetOwner())
        owner->PlotAreaUnitOfMeasureChanged(&mPlotArea, unit);
}

void ZRedoUndoPlotAreaUnitOfMeasureChange::redo()
{
    Apply(mNewUnit);
}

void ZRedoUndoPlotAreaUnitOfMeasureChange::undo()
{
    Apply(mPreviousUnit);
    // Comes after Apply, so that the recorded scale limits replace whatever the unit change left
    // on the axis.
    ZLinearAxis* axis = mPlotArea.GetHorizontalAxis();
    if (axis != nullptr && mHasAxisState)
        axis->ApplyUndoRedoSettings(mAxisState);
}
