/*
 * Records a change of an axis' range as two scale states and puts either of them back on request.
 * Both states start equal; UpdateUndo and UpdateRedo refresh them while the change is carried out,
 * and undo and redo hand them to ApplyUndoRedoSettings. The axis is held by a QPointer, so a
 * record that outlives its axis does nothing.
 */
#include "UndoLinearAxisChange.h"

#include "ZLinearAxis.h"
#include "IAxisPlotArea.h"

UndoLinearAxisChange::UndoLinearAxisChange(ZLinearAxis* axis, bool translate, bool mergeable)
    : mAxis(axis), mTranslate(translate), mMergeable(mergeable)
{
    if (axis == nullptr)
        return;
    setText(translate ? axis->GetTranslateText() : axis->GetScaleText());
    mUndoState = axis->GetScaleValues().State();
    mRedoState = mUndoState;
    if (axis->GetPlotArea() != nullptr)
        mLockAllScalesAtCreation = axis->GetPlotArea()->GetLockAllAxisScales();
}

// Compares the range alone and exactly; a change of divisions within the same range is not taken.
bool UndoLinearAxisChange::TakeState(const ZLinearAxis& axis, ZLinearScaleValuesStateControls& state)
{
    if (axis.GetUnitMinimum() == state.MinimumUnitValue && axis.GetUnitMaximum() == state.MaximumUnitValue)
        return false;
    state = axis.GetScaleValues().State();
    return true;
}

bool UndoLinearAxisChange::UpdateUndo()
{
    return mAxis.isNull() || TakeState(*mAxis, mUndoState);
}

bool UndoLinearAxisChange::UpdateRedo()
{
    return mAxis.isNull() || TakeState(*mAxis, mRedoState);
}

void UndoLinearAxisChange::undo()
{
    if (mAxis.isNull())
        return;
    mAxis->ApplyUndoRedoSettings(mUndoState);
    mAxis->setFocus(Qt::OtherFocusReason);
    // Scaling may have altered the plot area's common lock, so its value from construction comes
    // back; a translation leaves it alone.
    if (!mTranslate && mAxis->GetPlotArea() != nullptr)
        mAxis->GetPlotArea()->SetLockAllAxisScales(mLockAllScalesAtCreation);
    mUndone = true;
}

void UndoLinearAxisChange::redo()
{
    if (mAxis.isNull())
        return;
    if (mUndone)
    {
        mAxis->ApplyUndoRedoSettings(mRedoState);
        mAxis->setFocus(Qt::OtherFocusReason);
    }
    IAxisPlotArea* plotArea = mAxis->GetPlotArea();
    if (!mTranslate && plotArea != nullptr && plotArea->AnyAxisHasScalingLocked() && mLockAllScalesAtCreation)
        plotArea->SetLockAllAxisScales(false);
}

bool UndoLinearAxisChange::mergeWith(const QUndoCommand* other)
{
    const auto* change = dynamic_cast<const UndoLinearAxisChange*>(other);
    if (!mMergeable || change == nullptr || change->mAxis != mAxis || change->mTranslate != mTranslate)
        return false;
    // Keeps its own undo state: 0 to 10 becoming 1 to 11, merged with 1 to 11 becoming 2 to 12,
    // undoes straight to 0 to 10.
    mRedoState = change->mRedoState;
    return true;
}

void UndoLinearAxisChange::SynchronizeAxes()
{
    if (!mAxis.isNull())
        mAxis->NotifyCustomers(ZLinearAxisEnums::ScalingChanged, true);
}

// The pixel is converted with the range in force at the call, before the zoom alters it.
void UndoLinearAxisChange::ZoomToSpecifiedPoint(double factor, int pixel, bool notify)
{
    if (!mAxis.isNull())
        mAxis->ZoomToSpecifiedPoint(factor, mAxis->PixelToValue(pixel), notify);
}
