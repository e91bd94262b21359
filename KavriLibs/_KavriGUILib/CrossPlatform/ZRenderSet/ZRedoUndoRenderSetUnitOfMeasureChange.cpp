/*
 * Changes the unit on a render set's dependent axis. The old unit and the scale states are read at
 * construction, while the old unit still applies; redo sets just the unit, and undo sets the old
 * one and then the scales.
 */
#include "ZRedoUndoRenderSetUnitOfMeasureChange.h"

#include "ZHWResourceInfo.h"
#include "ZRenderSet.h"

ZRedoUndoRenderSetUnitOfMeasureChange::ZRedoUndoRenderSetUnitOfMeasureChange(ZRenderSet& renderSet,
                                                                             ZData::UnitType::Enum newUnit,
                                                                             QString newUnitName)
    : mRenderSet(&renderSet), mNewUnit(newUnit), mNewUnitName(std::move(newUnitName)),
      mOldUnit(renderSet.GetDependentAxisUnitOfMeasureID())
{
    // Without a catalogue the old unit's name stays empty in the undo text.
    if (ZHWResourceInfo* catalogue = ZHWResourceInfo::Instance())
        mOldUnitName = catalogue->GetLocalizedUnitName(mOldUnit);
    mStatesBefore.Capture(renderSet);
    setText(renderSet.GetChangeDependentUnitText().arg(renderSet.GetDependentAxisName(), mOldUnitName,
                                                       mNewUnitName));
}

void ZRedoUndoRenderSetUnitOfMeasureChange::redo()
{
    mRenderSet->SetDependentAxisUnitOfMeasure(mNewUnit);
}

void ZRedoUndoRenderSetUnitOfMeasureChange::undo()
{
    mRenderSet->SetDependentAxisUnitOfMeasure(mOldUnit);
    // Follows the unit change because the states were captured under the old unit.
    mStatesBefore.Apply(*mRenderSet);
}
