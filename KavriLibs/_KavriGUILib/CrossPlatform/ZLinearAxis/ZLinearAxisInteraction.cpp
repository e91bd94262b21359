/*
 * Turns mouse, wheel and key input into changes of the axis range, and carries out changes of
 * measurement, unit and adapter. A press records where the drag began and opens an undo record.
 * Moves then rescale the range against that start, and the release closes the record and hands it
 * to the undo stack. Wheel and arrow keys go through the same cycle within one event. The
 * selector's slots pass a request to the owner when there is one, and otherwise most of them let
 * the axis act by itself. The range lives in mScaleValues, and the pixel scale has to be refreshed
 * after each change to it.
 */
#include "IDataBundle.h"
#include "IAxisPlotArea.h"
#include "ILinearAxisOwner.h"
#include "UndoLinearAxisChange.h"
#include "ZDataValue.h"
#include "ZDoubleHelper.h"
#include "ZLinearAxis.h"
#include "ZUndoStack.h"
#include "ZUnitConverter.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <cmath>
#include <memory>

// Gestures, their undo records and the changes of measurement, unit and adapter.

bool ZLinearAxis::HasOwnerAtRest() const
{
    // An axis without an owner counts as at rest, so it can be used on its own.
    return mOwner == nullptr || mOwner->GetAxisRearrangementMode() == 0;
}

// Opens the undo record before a change. A record that is still open is reused with a fresh undo
// state, so there is at most one at a time. The flag !mScaleMode is read only when the record is
// created, so mScaleMode has to be set before this call.
void ZLinearAxis::BeginPendingChange()
{
    if (!mPendingChange)
        mPendingChange = std::make_unique<UndoLinearAxisChange>(this, !mScaleMode, false);
    else
        mPendingChange->UpdateUndo();
}

// Closes the record after the change and gives it to the undo stack. BeginPendingChange must have
// run first, because the record is used without a null check.
void ZLinearAxis::PushPendingChange()
{
    // The redo state has to be taken after the range has changed and before the record is moved
    // away.
    mPendingChange->UpdateRedo();
    ZUndoStack::Instance()->Push(std::move(mPendingChange));
}

// Stores the fixed points of a drag: the pointer, the pixel of zero, the value under the pointer
// and a copy of the scale state. ScaleAxisRuler computes from these, so rounding does not build up
// from one move to the next.
void ZLinearAxis::InitializeDragOrScaleOperations(const QPointF& point)
{
    mDragPoint = point;
    mOriginPixelAtDragStart = ValueToPixel(0.0);
    mValueAtDragStart = PixelToValue(mHorizontal ? point.x() : point.y());
    // The region decides which point stays put while scaling: 1 keeps the minimum, 2 keeps the
    // maximum, 3 and 4 keep zero. A range of 0 to 10 gives 1. A range of -5 to 20 gives 3 when
    // grabbed at 8 and 4 when grabbed at -2.
    if (GetUnitMinimum() >= 0.0)
        mScalingRegionAtDragStart = 1;
    else if (GetUnitMaximum() <= 0.0)
        mScalingRegionAtDragStart = 2;
    else
        mScalingRegionAtDragStart = mValueAtDragStart >= 0.0 ? 3 : 4;
    mScaleStateAtDragStart = mScaleValues.State();
    BeginPendingChange();
}

// One acceptable end is enough to go on, because the clamp then fits both ends to the limits. When
// both ends are refused the old range stays and only the ruler is computed again.
void ZLinearAxis::ApplyScaledRange(double minimum, double maximum)
{
    if (AllowMinimumUnitValueChange(minimum) || AllowMaximumUnitValueChange(maximum))
    {
        ClampToAllowableUnitRange(minimum, maximum);
        mScaleValues.SetUnitMinimumAndMaximumValues(minimum, maximum);
    }
    ComputeRuler();
}

// Moves to the neighbouring tick size once the drag covers 30 percent of a major division. With a
// division of 10, a change of 4 takes the previous settings, -4 takes the next ones, and 2 does
// nothing and returns false.
bool ZLinearAxis::StepTickSizeForDrag(double valueChange)
{
    const double size = mScaleValues.State().MajorDivisionSize;
    if (valueChange >= 0.3 * size)
        mScaleValues.UsePreviousTickSettings();
    else if (valueChange <= -0.3 * size)
        mScaleValues.UseNextTickSettings();
    else
        return false;
    return true;
}

// Rescales the axis so that the value grabbed at the press follows the pointer. False means the
// move was not used: mDragPoint then stays where it was, and small moves add up until they count.
bool ZLinearAxis::ScaleAxisRuler(const QPointF& point, bool notify)
{
    if (GetScalingLocked() || point.x() < 0.0 || point.y() < 0.0 || point.x() > mWidth || point.y() > mHeight)
        return false;
    // The cast drops fractions, so a move of 0.6 pixels counts as none and waits for the next
    // event.
    const int moved = static_cast<int>(mHorizontal ? point.x() - mDragPoint.x() : point.y() - mDragPoint.y());
    if (moved == 0)
        return false;
    // Pixels grow downwards on a vertical axis, hence the minus sign. At 4 pixels per unit, moving
    // 20 pixels up gives -(-20) / 4 = 5 units.
    const double change = mHorizontal ? moved / mUnitToPixelScale : -moved / mUnitToPixelScale;
    // With locked division settings the drag only steps through tick sizes and computes no free
    // range.
    if (GetLockDivisionSettings())
    {
        if (!StepTickSizeForDrag(change))
            return false;
    }
    else
    {
        const double c = mHorizontal ? point.x() : point.y();
        const double o = mOriginPixelAtDragStart;
        // With the pointer on the pixel of zero, the scale of regions 3 and 4 would be 0 and the
        // range would be divided by it. The ruler is refreshed and the range kept.
        if (c == o)
        {
            ComputeRuler();
            UpdateUnitToPixelScale();
            UpdateScaleValueDisplayPrecision();
            return false;
        }
        double minimum = GetUnitMinimum();
        double maximum = GetUnitMaximum();
        const double g = mValueAtDragStart;
        const double startMinimum = mScaleStateAtDragStart.MinimumUnitValue;
        const double startMaximum = mScaleStateAtDragStart.MaximumUnitValue;
        // Pixels grow towards larger values on a horizontal axis and towards smaller ones on a vertical axis.
        const bool towardsLarger = mHorizontal ? c > o : c < o;
        const bool towardsSmaller = mHorizontal ? c < o : c > o;
        const double nearEdge = mHorizontal ? 0.0 : mHeight;
        const double farEdge = mHorizontal ? mWidth : 0.0;
        const double length = AxisLength();
        switch (mScalingRegionAtDragStart)
        {
        // The grabbed value g is put under the pointer. On a horizontal axis of 200 pixels showing
        // 0 to 10, grabbing 5 and dragging to pixel 150 gives 150 / 5 = 30 pixels per unit, so the
        // maximum becomes 200 / 30, about 6.67. The inner test leaves the maximum alone where
        // either distance is zero and the quotient would be useless.
        case 1:
            // The minimum end stays.
            if (!towardsLarger)
                return false;
            if (c != nearEdge && g != startMinimum)
                maximum = startMinimum + length / (std::fabs(c - nearEdge) / (g - startMinimum));
            break;
        // Mirror image of region 1, measured from the far edge. With -10 to 0 on 200 pixels,
        // grabbing -5 and dragging to pixel 50 gives 150 / 5 = 30 pixels per unit and a minimum of
        // about -6.67.
        case 2:
            // The maximum end stays.
            if (!towardsSmaller)
                return false;
            if (c != farEdge && g != startMaximum)
                minimum = startMaximum - length / (std::fabs(farEdge - c) / (startMaximum - g));
            break;
        case 3:
        case 4:
        {
            // Zero stays on its pixel.
            if ((mScalingRegionAtDragStart == 3 && !towardsLarger) ||
                (mScalingRegionAtDragStart == 4 && !towardsSmaller))
                return false;
            // The checks above keep the pointer on the side of zero where it was pressed, so the
            // offset and g share a sign and the scale is not negative. On a horizontal axis of 200
            // pixels with zero at pixel 50, dragging the value 5 to pixel 150 gives 100 / 5 = 20
            // pixels per unit, and the range becomes -50 / 20 = -2.5 to 150 / 20 = 7.5.
            const double scale = (mHorizontal ? c - o : o - c) / g;
            minimum = (mHorizontal ? nearEdge - o : o - nearEdge) / scale;
            maximum = (mHorizontal ? farEdge - o : o - farEdge) / scale;
            break;
        }
        default:
            break;
        }
        ApplyScaledRange(minimum, maximum);
    }
    // The pixel scale and the precision follow the new range before customers are told, so they do
    // not read old values.
    UpdateUnitToPixelScale();
    UpdateScaleValueDisplayPrecision();
    mDragPoint = point;
    if (notify)
        NotifyCustomers(ZLinearAxisEnums::ScalingChanged, true);
    return true;
}

// Shifts the range by the distance since the last accepted point. At 10 pixels per unit a move of
// 30 pixels asks for 3 units. When the shift is refused mDragPoint stays, so the distance is still
// counted on the next move.
bool ZLinearAxis::TranslateAxisRulerPixelSpace(const QPointF& point, bool notify)
{
    const double moved = mHorizontal ? point.x() - mDragPoint.x() : point.y() - mDragPoint.y();
    if (moved == 0.0)
        return false;
    if (!TranslateAxisRulerDataSpace(moved / mUnitToPixelScale, notify))
        return false;
    mDragPoint = point;
    return true;
}

// Starts a drag with the left button. An ignored press goes on to the item below, and this axis
// does not become the mouse grabber.
void ZLinearAxis::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!HasOwnerAtRest() || !(event->buttons() & Qt::LeftButton))
    {
        event->ignore();
        return;
    }
    // Must come before the drag is set up, because the undo record takes its flag from mScaleMode.
    mScaleMode = true;
    InitializeDragOrScaleOperations(event->pos());
    event->accept();
}

void ZLinearAxis::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // Ignored by default; the branches that use the move accept it again.
    event->ignore();
    if (!HasOwnerAtRest())
        return;
    if (!(event->buttons() & Qt::LeftButton))
    {
        // The rectangles tested here come from the last paint, so the cursor matches the labels on
        // screen.
        if (IsOverScaleValue(event->pos()))
            setCursor(mHorizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
        else
            setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (!mScaleMode)
    {
        TranslateAxisRulerPixelSpace(event->pos(), true);
        event->accept();
        return;
    }
    // A vertical pointer movement lifts the plot area's common scale lock if some axis has its own
    // scaling locked. This comes before the scaling, which would otherwise run with the common
    // lock still set.
    if (event->pos().y() != mDragPoint.y() && mPlotArea != nullptr && mPlotArea->GetLockAllAxisScales() &&
        mPlotArea->AnyAxisHasScalingLocked())
        mPlotArea->SetLockAllAxisScales(false);
    ScaleAxisRuler(event->pos(), true);
    event->accept();
}

// Ends the drag. If the owner is not at rest the open record is kept, and the next
// BeginPendingChange refreshes it instead of making another.
void ZLinearAxis::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (HasOwnerAtRest())
    {
        setCursor(mHorizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        if (mPendingChange)
        {
            // Unlike PushPendingChange, the result of UpdateRedo counts here: the record is
            // dropped when it returns false.
            if (mPendingChange->UpdateRedo())
                ZUndoStack::Instance()->Push(std::move(mPendingChange));
            mPendingChange.reset();
        }
        event->accept();
    }
    else
        event->ignore();
    // Cleared on both paths, so a later wheel or key change does not open its record as a scaling
    // one.
    mScaleMode = false;
}

// Qt's default handler would call mousePressEvent. The empty body keeps the second click from
// starting another drag.
void ZLinearAxis::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*) {}

// Zooms around the pointer, or shifts the axis when a modifier key is held. Any one of the three
// locks stops both.
void ZLinearAxis::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    if (GetLockDivisionSettings() || GetScalingLocked() || GetTranslationLocked())
        return;
    BeginPendingChange();
    const int delta = event->delta();
    if (event->modifiers() != Qt::NoModifier)
    {
        // One step is slightly longer than the snap distance: with a snap distance of 10 it is 11
        // pixels. A full wheel notch is 120, so the limits of 119 let one notch choose the
        // direction.
        double step = 1.1 * GetOriginSnapDistance();
        if ((mHorizontal && delta < -119) || (!mHorizontal && delta > 119))
            step = -step;
        TranslateAxisRulerPixelSpace(step, true);
    }
    else
    {
        const int pixel = static_cast<int>(mHorizontal ? event->pos().x() : event->pos().y());
        // The factors are reciprocal, 1.1 and 1 / 1.1, so one notch each way brings the zoom back
        // to where it was.
        ZoomToSpecifiedPoint(delta >= 120 ? 1.1 : 0.9090909090909091, PixelToValue(pixel), true);
    }
    PushPendingChange();
    event->accept();
}

// Handles the keyboard shortcuts of the focused axis. Keys that are not used are ignored, so that
// Qt can offer them to the parent item.
void ZLinearAxis::keyPressEvent(QKeyEvent* event)
{
    ZLinearScaleValuesStateControls& state = mScaleValues.State();
    const int choices = mScaleValues.GetMinorDivisionChoiceCount();
    // Steps through the minor division choices and wraps at both ends. In C++ the remainder of a
    // negative number is negative, hence the second addition: with 4 choices, index 0 and step -1
    // give (-1 + 4) % 4 = 3. With no choices the index stays, but customers are still told.
    auto stepMinorChoice = [&](int by)
    {
        if (choices > 0)
            state.CurrentlySelectedMinorDivisionIndex =
                ((state.CurrentlySelectedMinorDivisionIndex + by) % choices + choices) % choices;
        ComputeRuler();
        NotifyCustomers(ZLinearAxisEnums::DivisionSettingsChanged, true);
    };
    const bool along = mHorizontal ? (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
                                   : (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down);
    switch (event->key())
    {
    case Qt::Key_D:
    case Qt::Key_V:
        SetShowScaleValues(!GetShowScaleValues());
        break;
    case Qt::Key_I:
        SetIntegerScaleValues(!GetIntegerScaleValues());
        break;
    case Qt::Key_L:
        SetLockDivisionSettings(!GetLockDivisionSettings());
        break;
    case Qt::Key_M:
        SetShowMinorDivisions(!GetShowMinorDivisions());
        break;
    case Qt::Key_T:
        SetShowMajorDivisions(!GetShowMajorDivisions());
        break;
    case Qt::Key_N:
        stepMinorChoice(1);
        break;
    case Qt::Key_P:
        stepMinorChoice(-1);
        break;
    case Qt::Key_O:
        // Only the flag changes here; the paint that update() asks for turns it into an alpha
        // value.
        mFade = !mFade;
        break;
    case Qt::Key_Apostrophe:
        state.ManuallyControlMinorDivisionCount = !state.ManuallyControlMinorDivisionCount;
        // Manual control starts from the choice in force, so switching it on does not make the
        // count jump.
        if (state.ManuallyControlMinorDivisionCount)
            state.NumberOfMinorDivisions = mScaleValues.GetMinorDivisionChoice();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    {
        // An arrow key across the axis is not used here. Any open undo record is dropped, and the
        // event goes on to the parent.
        if (!along)
        {
            mPendingChange.reset();
            event->ignore();
            return;
        }
        const double step = 1.1 * GetOriginSnapDistance();
        BeginPendingChange();
        // Left and Up shift towards smaller pixels, Right and Down towards larger ones.
        const bool backwards = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up;
        TranslateAxisRulerPixelSpace(backwards ? -step : step, true);
        PushPendingChange();
        break;
    }
    case Qt::Key_Home:
    {
        // Shrinks the axis to its minimum and reports the difference to the container: going from
        // 80 to 50 sends 30. Without a container the dimension still changes, but nobody is asked
        // to lay out again.
        const double old = mCriticalDimension;
        mCriticalDimension = mMinimumCriticalDimension;
        if (mSizeContainer != nullptr)
            mSizeContainer->RequestVerticalSizeChange(this, static_cast<int>(old - mCriticalDimension));
        break;
    }
    default:
        event->ignore();
        return;
    }
    event->accept();
    update();
}

void ZLinearAxis::keyReleaseEvent(QKeyEvent* event)
{
    QGraphicsWidget::keyReleaseEvent(event);
}

// Records the commanded range without touching the visible one. The ends may come in either order,
// so 8 and 2 are kept as 2 to 8; equal ends would be an empty range and are refused.
bool ZLinearAxis::SetLastCommandedUnitMinimumAndMaximumValues(double a, double b)
{
    if (a == b)
        return false;
    mScaleValues.State().LastCommandedMinimum = std::min(a, b);
    mScaleValues.State().LastCommandedMaximum = std::max(a, b);
    return true;
}

// Values are checked before they are clamped, so an invalid number does not reach the limits or
// the state. The plot area hears of it only after the new range has been accepted.
bool ZLinearAxis::SetUnitMinimumAndMaximumValuesForAutoScale(double minimum, double maximum)
{
    if (!ZDoubleHelper::IsValid(minimum) || !ZDoubleHelper::IsValid(maximum))
        return false;
    ClampToAllowableUnitRange(minimum, maximum);
    if (!InternalSetUnitMinimumAndMaximumValues(minimum, maximum, true))
        return false;
    if (mPlotArea != nullptr)
        mPlotArea->AxisScalingHasChangedForAutoScale(*this);
    return true;
}

// Without a data bundle the unit is the enumeration's value 0.
ZData::UnitType::Enum ZLinearAxis::GetAxisUnitOfMeasure() const
{
    return mDataBundle != nullptr ? mDataBundle->GetCurrentUnitForInput(GetInputIndex())
                                  : static_cast<ZData::UnitType::Enum>(0);
}

QString ZLinearAxis::GetAxisName() const
{
    if (mMeasurementSelector == nullptr || mDataBundle == nullptr)
        return QString();
    return mDataBundle->GetQualifiedSourceNameForInput(GetInputIndex(), ZData::NamingConventionID::LongName,
                                                       ZData::NamingQualifierMask::None);
}

ZDataToken ZLinearAxis::GetAxisDataToken() const
{
    if (mDataBundle != nullptr)
        return mDataBundle->GetDataTokenForInput(GetInputIndex());
    return ZDataToken();
}

// Connects the axis to new data and fits the range to it. Without a bundle only the horizontal
// reset can take place, and no EndingChangeMeasurement is sent.
void ZLinearAxis::ChangeAxisMeasurement(const ZDataToken& token)
{
    if (mOwner != nullptr && mHorizontal && mOwner->ShouldResetHorizontalAxisOnMeasurementChange())
        SetUnitMinimumAndMaximumValues(0.0, 10.0);
    if (mDataBundle == nullptr)
        return;
    mDataBundle->ConnectInputToData(GetInputIndex(), token);
    if (mDataBundle->IsInputConnectedToDateTime(0) && mOwner != nullptr)
    {
        // Date and time data starts with a window of 10 units from the owner's start value: a
        // start of 1000 shows 1000 to 1010.
        const double start = static_cast<double>(mOwner->GetDateTimeAxisStartValue());
        SetUnitMinimumAndMaximumValues(start, start + 10.0);
    }
    // Set after the new data is connected, and before customers are told that the change has
    // ended.
    mScaleValues.SetDateTimeAxis(IsDateTimeAxis() ? 1.0 : 0.0);
    NotifyCustomers(ZLinearAxisEnums::EndingChangeMeasurement, true);
}

// Converts the visible range so that the same stretch of data stays in view. Going from metres to
// feet, 0 to 10 becomes 0 to about 32.8.
void ZLinearAxis::ChangeAxisUnitOfMeasure(ZData::UnitType::Enum unit)
{
    // Has to be read before the bundle takes the new unit; afterwards the conversion would run
    // from the new unit to itself.
    mUnitBeforeChange = GetAxisUnitOfMeasure();
    ZUnitConverter converter;
    converter.SetInUnit(mUnitBeforeChange);
    converter.SetOutUnit(unit);
    auto convert = [&](double value)
    {
        ZDataValue converted(value);
        converter.ConvertDataValueOut(converted);
        return converted.GetRealOrNaN();
    };
    const double minimum = convert(GetUnitMinimum());
    const double maximum = convert(GetUnitMaximum());
    // Customers must not hear of the converted numbers while the bundle still reports the old
    // unit. The earlier flag is put back, not simply cleared, so a caller that had already
    // suppressed notifications keeps them so.
    const bool suppressed = mSuppressNotifications;
    mSuppressNotifications = true;
    // A conversion without a number is refused there and leaves the range as it was.
    InternalSetUnitMinimumAndMaximumValues(minimum, maximum, true);
    mSuppressNotifications = suppressed;
    // Without a bundle the range has been converted, but there is no input to carry the unit and
    // customers are not told.
    if (mDataBundle == nullptr)
        return;
    mDataBundle->SetUnitForInput(GetInputIndex(), unit);
    NotifyCustomers(ZLinearAxisEnums::UnitOfMeasureChanging, true);
}

void ZLinearAxis::ChangeAxisAdapter(const ZAdapterToken& token)
{
    if (mDataBundle != nullptr)
        mDataBundle->ProcessAdapterToken(GetInputIndex(), token);
}

// Announces the change while the old measurement is still connected, so customers can still read
// it. With an owner the request is only passed on, together with the current token.
void ZLinearAxis::SlotUserRequestMeasurementChange(IDataSelector*, ZDataToken& token)
{
    NotifyCustomers(ZLinearAxisEnums::BeginningChangeMeasurement, true);
    if (mOwner != nullptr)
    {
        ZDataToken current = GetAxisDataToken();
        mOwner->UserRequestedChangeOfDisplayedMeasurement(*this, token, current);
    }
    else
        ChangeAxisMeasurement(token);
}

// Adding and removing measurements is up to the owner; a lone axis does nothing.
void ZLinearAxis::SlotUserRequestAddMeasurement(IDataSelector*, ZDataToken& token)
{
    if (mOwner != nullptr)
        mOwner->UserRequestedAddDisplayedMeasurement(*this, token);
}

void ZLinearAxis::SlotUserRequestRemoveMeasurement(IDataSelector*, ZDataToken& token)
{
    if (mOwner != nullptr)
        mOwner->UserRequestedRemoveDisplayedMeasurement(*this, token);
}

void ZLinearAxis::SlotUserRequestUnitChange(IDataSelector*, ZData::UnitType::Enum unit)
{
    if (mOwner != nullptr)
        mOwner->UserRequestedChangeOfUnitOfMeasure(*this, unit);
    else
        ChangeAxisUnitOfMeasure(unit);
}

void ZLinearAxis::SlotUserRequestAdapterChange(IDataSelector*, ZAdapterToken token)
{
    if (mOwner != nullptr)
        mOwner->UserRequestedAdapterChange(*this, token);
    else
        ChangeAxisAdapter(token);
}

void ZLinearAxis::SlotReplaceMeasurement(IDataSelector*, ZDataToken& token, ZDataToken& oldToken,
                                         bool isReversal)
{
    // Reversals end here, before customers are told that a change begins.
    if (isReversal)
        return;
    NotifyCustomers(ZLinearAxisEnums::BeginningChangeMeasurement, true);
    if (mOwner != nullptr)
        mOwner->ReplaceMeasurementRequestedChangeOfDisplayedMeasurement(*this, token, oldToken);
    else
        ChangeAxisMeasurement(token);
}

void ZLinearAxis::SlotReplaceAddedMeasurement(IDataSelector*, ZDataToken& token, ZDataToken& oldToken,
                                              bool isReversal)
{
    if (isReversal || mOwner == nullptr)
        return;
    // Input 1 is compared with the new token, so a measurement already connected there is not
    // requested again.
    const ZDataToken shown = mDataBundle != nullptr ? mDataBundle->GetDataTokenForInput(1) : ZDataToken();
    if (token == shown)
        return;
    mOwner->ReplaceMeasurementRequestedChangeOfSimilarMeasurement(*this, token, oldToken, false);
}

// Lays out the axis for a given number of divisions and derives the range from them. With 5
// divisions of size 2 starting at 4, the span is 10 and the range 4 to 14; 200 pixels then give 20
// pixels per unit.
void ZLinearAxis::SetRequiredDivisionSettings(double majorDivisions, double minorDivisions,
                                              double startingDivision, ScaleValueDistribution distribution)
{
    mScaleValues.SetRequiredNumberOfDivisions(majorDivisions, minorDivisions, startingDivision, distribution);
    ZLinearScaleValuesStateControls& state = mScaleValues.State();
    const double span = state.MajorDivisionSize * (mDraw ? state.NumberOfMajorDivisions : 0.0);
    // The lower bound of 5 pixels keeps the scale above zero while the axis has no length yet.
    SetScale(std::fabs(std::max(5.0, AxisLength()) / span));
    const double maximum = state.FirstMajorDivisionValue + span;
    // A range beyond an enforced limit is refused as a whole. Clamping it would break the whole
    // number of divisions.
    const bool outside =
        (GetEnforceMaximumAllowableUnitValue() && maximum > GetMaximumAllowableUnitValue()) ||
        (GetEnforceMinimumAllowableUnitValue() &&
         state.FirstMajorDivisionValue < GetMinimumAllowableUnitValue());
    if (!outside && state.FirstMajorDivisionValue != maximum)
    {
        // The state is written directly, so UnitRange has to be kept in step with both ends by
        // hand.
        state.MinimumUnitValue = std::min(state.FirstMajorDivisionValue, maximum);
        state.MaximumUnitValue = std::max(state.FirstMajorDivisionValue, maximum);
        state.UnitRange = state.MaximumUnitValue - state.MinimumUnitValue;
        UpdateScaleValueDisplayPrecision();
    }
    UpdateUnitToPixelScale();
    CheckBoundsAndRequestSpace();
}

// Makes this axis draw its ticks on the pixels of the master's ticks while keeping its own values.
// A translation only moves zero; other notifications, apart from division settings, lay out the
// divisions again.
void ZLinearAxis::FollowSharedGridlines(MappingAxisNotification notification, const ZLinearAxis& master)
{
    if (notification == ZLinearAxisEnums::DivisionSettingsChanged)
        return;
    if (notification == ZLinearAxisEnums::TranslationChanged)
    {
        // The master's lines are copied again, since a shift moves them all; the scale does not
        // change.
        master.GetTickLocations(mMasterMajorLines, mMasterMinorLines);
        SetOriginLocationInPixelSpace(static_cast<int>(master.ValueToPixel(0.0)));
        NotifyCustomers(ZLinearAxisEnums::TranslationChanged, false);
        return;
    }
    // The length has to match the master's first, or the same pixel would lie at different places
    // along the two axes.
    if (mHorizontal && mWidth != master.mWidth)
        resize(master.mWidth, size().height());
    else if (!mHorizontal && mHeight != master.mHeight)
        resize(size().width(), master.mHeight);
    master.GetTickLocations(mMasterMajorLines, mMasterMinorLines);
    const ZLinearScaleValuesStateControls& masterState = master.mScaleValues.State();
    const ZLinearAxisEnums::ScaleValueDistribution distribution =
        ZLinearAxisEnums::DistributionOf(masterState.MinimumUnitValue, masterState.MaximumUnitValue);
    // This axis takes over the master's line count, its minor count (0 when the master hides
    // minors) and its start in divisions: a first value of 20 with size 10 gives 2.
    const double count = mMasterMajorLines.size();
    mScaleValues.SetRequiredNumberOfDivisions(
        count, master.mMinorDivisions ? masterState.NumberOfMinorDivisions : 0.0,
        masterState.FirstMajorDivisionValue / masterState.MajorDivisionSize, distribution);
    if (!mMasterMajorLines.isEmpty())
    {
        const QLineF& first = mMasterMajorLines.first();
        const QLineF& last = mMasterMajorLines.last();
        // Lines run from the smallest value up, so on a vertical axis the first one lies lowest
        // and has the larger y.
        const double pixels = mHorizontal ? last.x1() - first.x1() : first.y1() - last.y1();
        ZLinearScaleValuesStateControls& state = mScaleValues.State();
        // There is one interval fewer than there are lines: 5 lines across 160 pixels with a
        // division of 2 give 160 / (4 * 2) = 20 pixels per unit.
        SetScale(pixels / ((count - 1.0) * state.MajorDivisionSize));
        const double zero = master.ValueToPixel(0.0);
        const double scale = mUnitToPixelScale;
        // The range follows from the master's zero pixel. With top 0, height 200, zero at 150 and
        // 10 pixels per unit, the ends are (150 - 200) / 10 = -5 and 150 / 10 = 15.
        const double m0 = (zero - (mTop + mHeight)) / scale;
        const double m1 = (zero - mTop) / scale;
        const bool refused = (GetEnforceMaximumAllowableUnitValue() && m1 > GetMaximumAllowableUnitValue()) ||
                             (GetEnforceMinimumAllowableUnitValue() && m0 < GetMinimumAllowableUnitValue());
        if (!refused && m0 != m1)
        {
            state.MinimumUnitValue = std::min(m0, m1);
            state.MaximumUnitValue = std::max(m0, m1);
            state.UnitRange = state.MaximumUnitValue - state.MinimumUnitValue;
            UpdateScaleValueDisplayPrecision();
        }
        // Whole pixels are compared, so a difference within one pixel does not move the origin
        // again.
        if (std::floor(ValueToPixel(0.0)) != std::floor(zero))
            SetOriginLocationInPixelSpace(static_cast<int>(zero));
    }
    NotifyCustomers(notification, false);
}
