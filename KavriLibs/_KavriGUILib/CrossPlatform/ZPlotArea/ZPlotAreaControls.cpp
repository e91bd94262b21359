/*
 * Carries the plot area's axis settings, its pointer and focus handling, and the messages passed
 * between owner, render sets and axes. The lock, limit and division settings turn an axis choice
 * into pointers through two selectors, one giving a list to write to and the other a single axis
 * to read, so missing axes drop out there. A nearest-point result sets the marked renderer, which
 * the next press consults. A drag runs in a fixed order: the press prepares the axes, translation
 * steps follow, and completion or cancellation closes it. The owner may be absent, so calls to it
 * sit behind a null test.
 */
#include "ZPlotArea.h"

#include "IPlotAreaOwner.h"
#include "ZFindNearestPointEventArgs.h"
#include "ZLinearAxis.h"
#include "ZPhysicalQuantity.h"
#include "ZRenderSet.h"
#include "ZTwoDimensionDataRender.h"
#include "ITwoDimensionDataRendererOwner.h"
#include "UndoDataAreaZoom.h"
#include "ZUndoStack.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QUndoCommand>
#include <memory>

namespace
{
const char* const kInvalidChoice = "AffectedAxisChoice is not valid for this request";
const char* const kInvalidAutoScalingChoice = "ZPlotArea::GetAxisAutoScalingBehaviorWhenDataPointChanges - "
                                              "AffectedAxisChoice is not valid for this request";

// Owner modes 1 to 7, as the axes see them.
const int kAxisRearrangementModes[] = {1, 0, 1, 2, 3, 4, 5};
} // namespace

// Behaviour controls.

QList<ZLinearAxis*> ZPlotArea::ChosenAxes(AffectedAxisChoice choice, bool horizontalFirst) const
{
    // The dependent side is the master axis alone; mLeftAxes and mRightAxes are not consulted. An
    // unknown choice is logged and gives an empty list, so the calling setter then does nothing.
    QList<ZLinearAxis*> axes;
    switch (choice)
    {
    case AllAxes:
        // The flag decides only the order in which the two axes are changed; both are listed
        // either way.
        axes << (horizontalFirst ? mHorizontalAxis : mMasterDependentAxis)
             << (horizontalFirst ? mMasterDependentAxis : mHorizontalAxis);
        break;
    case DependentAxes:
        axes << mMasterDependentAxis;
        break;
    case IndependentAxis:
        axes << mHorizontalAxis;
        break;
    default:
        qDebug().noquote() << kInvalidChoice;
        break;
    }
    // Either pointer may still be null, so nulls are taken out once here and the setters can loop
    // without a check.
    axes.removeAll(nullptr);
    return axes;
}

// Reading needs one answer, so AllAxes is not accepted: it lands in the default branch, is logged
// with the caller's text and gives null. Null also stands for an axis that does not exist, and the
// getters turn both cases into false or 0.0.
ZLinearAxis* ZPlotArea::ReadAxis(AffectedAxisChoice choice, const char* invalidText) const
{
    switch (choice)
    {
    case DependentAxes:
        return mMasterDependentAxis;
    case IndependentAxis:
        return mHorizontalAxis;
    default:
        qDebug().noquote() << invalidText;
        return nullptr;
    }
}

void ZPlotArea::SetTranslationLocked(AffectedAxisChoice choice, bool locked)
{
    for (ZLinearAxis* axis : ChosenAxes(choice, true))
        axis->SetTranslationLocked(locked);
}

bool ZPlotArea::GetTranslationLocked(AffectedAxisChoice choice)
{
    const ZLinearAxis* axis = ReadAxis(choice, kInvalidChoice);
    return axis != nullptr && axis->GetTranslationLocked();
}

void ZPlotArea::SetScalingLocked(AffectedAxisChoice choice, bool locked)
{
    for (ZLinearAxis* axis : ChosenAxes(choice, true))
        axis->SetScalingLocked(locked);
}

bool ZPlotArea::GetScalingLocked(AffectedAxisChoice choice)
{
    const ZLinearAxis* axis = ReadAxis(choice, kInvalidChoice);
    return axis != nullptr && axis->GetScalingLocked();
}

void ZPlotArea::SetEnforceMinimumAllowableUnitValue(AffectedAxisChoice choice, bool enforce)
{
    for (ZLinearAxis* axis : ChosenAxes(choice, true))
        axis->SetEnforceMinimumAllowableUnitValue(enforce);
}

bool ZPlotArea::GetEnforceMinimumAllowableUnitValue(AffectedAxisChoice choice)
{
    const ZLinearAxis* axis = ReadAxis(choice, kInvalidChoice);
    return axis != nullptr && axis->GetEnforceMinimumAllowableUnitValue();
}

void ZPlotArea::SetMinimumAllowableUnitValue(AffectedAxisChoice choice, double value)
{
    for (ZLinearAxis* axis : ChosenAxes(choice, true))
        axis->SetMinimumAllowableUnitValue(value);
}

// A result of 0.0 can be a real limit or the answer when there is no axis to ask; the value alone
// does not tell which.
double ZPlotArea::GetMinimumAllowableUnitValue(AffectedAxisChoice choice)
{
    const ZLinearAxis* axis = ReadAxis(choice, kInvalidChoice);
    return axis != nullptr ? axis->GetMinimumAllowableUnitValue() : 0.0;
}

void ZPlotArea::SetEnforceMaximumAllowableUnitValue(AffectedAxisChoice choice, bool enforce)
{
    for (ZLinearAxis* axis : ChosenAxes(choice, true))
        axis->SetEnforceMaximumAllowableUnitValue(enforce);
}

bool ZPlotArea::GetEnforceMaximumAllowableUnitValue(AffectedAxisChoice choice)
{
    const ZLinearAxis* axis = ReadAxis(choice, kInvalidChoice);
    return axis != nullptr && axis->GetEnforceMaximumAllowableUnitValue();
}

void ZPlotArea::SetMaximumAllowableUnitValue(AffectedAxisChoice choice, double value)
{
    for (ZLinearAxis* axis : ChosenAxes(choice, true))
        axis->SetMaximumAllowableUnitValue(value);
}

double ZPlotArea::GetMaximumAllowableUnitValue(AffectedAxisChoice choice)
{
    const ZLinearAxis* axis = ReadAxis(choice, kInvalidChoice);
    return axis != nullptr ? axis->GetMaximumAllowableUnitValue() : 0.0;
}

// The dependent axis goes first here, unlike in the other setters that use ChosenAxes. Automatic
// fitting is turned off before the count is passed and nothing here turns it back on, so giving an
// explicit count also ends automatic fitting for that axis.
void ZPlotArea::SetMaximumNumberOfMajorDivisions(AffectedAxisChoice choice, double count)
{
    for (ZLinearAxis* axis : ChosenAxes(choice, false))
    {
        axis->SetAutoFitMajorDivisions(false);
        axis->SetMaximumNumberOfMajorDivisions(count);
    }
}

void ZPlotArea::SetNumberOfMinorDivisions(AffectedAxisChoice choice, double count)
{
    for (ZLinearAxis* axis : ChosenAxes(choice, true))
        axis->SetNumberOfMinorDivisions(count);
}

// Walks the left and right axes; the horizontal axis keeps its present snap setting.
void ZPlotArea::EnableOriginSnapForAllAxes(bool enable)
{
    for (ZLinearAxis* axis : mLeftAxes)
        axis->SetOriginSnapEnabled(enable);
    for (ZLinearAxis* axis : mRightAxes)
        axis->SetOriginSnapEnabled(enable);
}

// A dependent choice reaches every left and right axis here, not just the master axis that
// ChosenAxes would give. A choice outside the three known ones matches neither test and changes
// nothing, without a log line.
void ZPlotArea::SetAxisAutoScalingBehaviorWhenDataPointChanges(
    AffectedAxisChoice choice, IAxisBehaviorControl::AutomaticScalingMechanism mechanism)
{
    if (choice == AllAxes || choice == DependentAxes)
    {
        for (ZLinearAxis* axis : mLeftAxes)
            axis->mAutomaticScalingMechanism = mechanism;
        for (ZLinearAxis* axis : mRightAxes)
            axis->mAutomaticScalingMechanism = mechanism;
    }
    if ((choice == AllAxes || choice == IndependentAxis) && mHorizontalAxis != nullptr)
        mHorizontalAxis->mAutomaticScalingMechanism = mechanism;
}

bool ZPlotArea::GetAxisAutoScalingBehaviorWhenDataPointChanges(
    AffectedAxisChoice choice, IAxisBehaviorControl::AutomaticScalingMechanism& mechanism)
{
    switch (choice)
    {
    case IndependentAxis:
    case DependentAxes:
    {
        const ZLinearAxis* axis = choice == IndependentAxis ? mHorizontalAxis : mMasterDependentAxis;
        // The caller's mechanism stays untouched when the axis is missing, so the result must be
        // tested before the value is used.
        if (axis == nullptr)
            return false;
        mechanism = axis->mAutomaticScalingMechanism;
        return true;
    }
    case AllAxes:
    {
        // The horizontal mechanism is read first and then compared with that of the master
        // dependent axis. With Slide on the horizontal axis and WidenToData on the dependent one,
        // mechanism ends as WidenToData and the result is false, meaning the axes do not share one
        // setting.
        bool agreed = false;
        if (mHorizontalAxis != nullptr)
        {
            mechanism = mHorizontalAxis->mAutomaticScalingMechanism;
            agreed = true;
        }
        if (mMasterDependentAxis != nullptr && mMasterDependentAxis->mAutomaticScalingMechanism != mechanism)
        {
            mechanism = mMasterDependentAxis->mAutomaticScalingMechanism;
            agreed = false;
        }
        return agreed;
    }
    }
    qDebug().noquote() << kInvalidAutoScalingChoice;
    return false;
}

void ZPlotArea::OnAutoScalingBehaviorWhenDataPointChangesModified(AutoScalingBehaviors behaviour)
{
    using Mechanism = IAxisBehaviorControl::AutomaticScalingMechanism;
    // Behaviours from NoAutoScaling up to, but not including,
    // AutoScaleWidenDependentSlideIndependent are cast straight to the axis mechanism. The two
    // enumerations must therefore keep matching numeric values over that range; adding an entry to
    // one alone would select the wrong mechanism.
    const bool direct = behaviour >= NoAutoScaling && behaviour < AutoScaleWidenDependentSlideIndependent;
    const Mechanism dependent =
        direct ? static_cast<Mechanism>(behaviour) : IAxisBehaviorControl::WidenToData;
    for (ZLinearAxis* axis : mLeftAxes)
        axis->mAutomaticScalingMechanism = dependent;
    for (ZLinearAxis* axis : mRightAxes)
        axis->mAutomaticScalingMechanism = dependent;
    if (mHorizontalAxis != nullptr)
    {
        // Outside the direct range the axes can differ: the dependent axes widen in every case,
        // while the horizontal axis slides for AutoScaleWidenDependentSlideIndependent and widens
        // for anything else.
        if (direct)
            mHorizontalAxis->mAutomaticScalingMechanism = static_cast<Mechanism>(behaviour);
        else if (behaviour == AutoScaleWidenDependentSlideIndependent)
            mHorizontalAxis->mAutomaticScalingMechanism = IAxisBehaviorControl::Slide;
        else
            mHorizontalAxis->mAutomaticScalingMechanism = IAxisBehaviorControl::WidenToData;
    }
}

// Owner and render-set notes.

void ZPlotArea::RenderSetHasChangeDependentAxisMeasurement(ZRenderSet& renderSet, ZDataToken token)
{
    if (mOwner != nullptr)
        mOwner->PlotAreaRenderSetHasChangeDependentAxisMeasurement(this, renderSet, token);
}

// The notice after the change hands the owner the axis, where the one before it hands over the
// render set; that is why the render set goes unnamed here.
void ZPlotArea::RenderSetHasChangedDependentAxisMeasurement(ZRenderSet&, const ZLinearAxis& axis,
                                                            ZDataToken token)
{
    if (mOwner != nullptr)
        mOwner->PlotAreaRenderSetHasChangedDependentAxisMeasurement(this, axis, token);
}

void ZPlotArea::PlotAreaHasDataSetAdded(ZDataToken token)
{
    if (mOwner != nullptr)
        mOwner->PlotAreaHasDataSetAdded(token);
}

void ZPlotArea::OnItemRemovedFromScene()
{
    for (ZRenderSet* renderSet : mRenderSets)
        renderSet->OnItemRemovedFromScene();
}

void ZPlotArea::OnItemInsertedIntoScene()
{
    for (ZRenderSet* renderSet : mRenderSets)
        renderSet->OnItemInsertedIntoScene();
}

// Moves the hover mark to the renderer that holds the nearest point. The search only supplies an
// index; the renderer then tests the stored pointer position against that element, and its result
// code drives both the highlight and NearestDataPointFound.
void ZPlotArea::ZRenderSetAggregatorFindNearestPointCompleted(ZRenderSetAggregator* aggregator,
                                                              ZTwoDimensionDataRender* renderer,
                                                              ZData::ZFindNearestPointEventArgs args,
                                                              int rank)
{
    if (aggregator == nullptr || renderer == nullptr)
        return;
    // The old mark has to go before the pointer is replaced, because ClearHoverMark acts on
    // whatever mHoverMarkedRenderer holds. In the other order the previous renderer would keep its
    // highlight.
    if (mHoverMarkedRenderer != nullptr && mHoverMarkedRenderer != renderer)
        ClearHoverMark();
    mHoverMarkedRenderer = renderer;
    const bool lineSegments = (mHoverModeFlags & HoverLineSegments) != 0;
    QPointF found;
    const int result = lineSegments ? renderer->IsOverLineSegment(args.index, mHoverPosition, 50000.0, found)
                                    : renderer->IsOverPoint(args.index, mHoverPosition, 100.0, found);
    const QPointF local = renderer->mapFromScene(mHoverPosition);
    // Codes 0 and 1 are passed on unchanged. Codes 2 and 3 are kept in line segment mode, but in
    // point mode a result of 2 becomes 0, which removes the highlight. Any other code leaves the
    // current highlight alone.
    if (result == 0 || result == 1)
        renderer->SetHighlightElement(result, local, found);
    else if (result == 2 || result == 3)
        renderer->SetHighlightElement(lineSegments ? result : 0, local, found);
    NearestDataPointFound(result, renderer, args, rank);
}

ZTwoDimensionDataRender* ZPlotArea::GetHoverMarkedRenderer() const
{
    return mHoverMarkedRenderer.data();
}

// Sets the highlight to 0 but keeps mHoverMarkedRenderer, so a non-null pointer does not prove
// that something is marked. The press handler tests GetHighlightKind as well for this reason.
void ZPlotArea::ClearHoverMark()
{
    if (mHoverMarkedRenderer != nullptr)
        mHoverMarkedRenderer->SetHighlightElement(0, mHoverPosition, mHoverPosition);
}

void ZPlotArea::ZRenderSetAggregatorStatisticsCompleted(ZRenderSetAggregator*, QList<ZPhysicalQuantity>&,
                                                        QList<ZPhysicalQuantity>&, bool,
                                                        RequestDataRangeRationale rationale)
{
    // Statistics gathered for another rationale are dropped here, so they do not make the owner
    // rescale.
    if (rationale == AutoScaleRequest && mOwner != nullptr)
        mOwner->AutoScaleRequested(true);
}

// Translates the owner's mode through the table with mode - 1 as the index. Owner mode 4 gives 2,
// while owner mode 2 gives 0, so a result of 0 does not prove that the owner's own mode is 0. A
// missing owner or a mode outside 1 to 7 also gives 0, which keeps the index in bounds.
int ZPlotArea::GetAxisRearrangementMode() const
{
    const int mode = mOwner != nullptr ? mOwner->GetAxisRearrangementMode() : 0;
    if (mode >= 1 && mode <= 7)
        return kAxisRearrangementModes[mode - 1];
    return 0;
}

bool ZPlotArea::IsThisAxisMoveable(const ZLinearAxis& axis) const
{
    return !axis.IsHorizontalAxis();
}

// Gives the owner's mode untranslated, for callers that must tell apart modes the table merges,
// such as 1 and 3, which both become 1.
int ZPlotArea::GetApplicationAxisRearrangementMode() const
{
    return mOwner != nullptr ? mOwner->GetAxisRearrangementMode() : 0;
}

qint64 ZPlotArea::GetDateTimeAxisStartValue()
{
    return mOwner != nullptr ? mOwner->GetDateTimeAxisStartValue() : 0;
}

bool ZPlotArea::ShouldResetHorizontalAxisOnMeasurementChange()
{
    return mOwner != nullptr && mOwner->ShouldResetHorizontalAxisOnMeasurementChange();
}

// Takes the same route as a direct user request, so a dependent axis is ignored and a horizontal
// one gets the undo macro.
void ZPlotArea::ReplaceMeasurementRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis,
                                                                        ZDataToken& newToken,
                                                                        ZDataToken& oldToken)
{
    UserRequestedChangeOfDisplayedMeasurement(axis, newToken, oldToken);
}

// Data area and pointer.

bool ZPlotArea::IsDataAreaFocused()
{
    // While the owner has a rearrangement mode set, the data area does not count as focused, even
    // if this item holds the keyboard focus.
    if (mOwner != nullptr && mOwner->GetAxisRearrangementMode() != 0)
        return false;
    return hasFocus() || IsAssociatedAxisFocused();
}

// Deals with a highlighted element first and then readies the axes for a drag that may or may not
// follow. The event is ignored on both paths, which in Qt lets the press travel on to items
// beneath.
void ZPlotArea::DataAreaMousePress(QGraphicsSceneMouseEvent* event)
{
    if (GetSelfLayout())
    {
        event->ignore();
        return;
    }
    if (mHoverMarkedRenderer != nullptr && mHoverMarkedRenderer->GetHighlightKind() != 0)
    {
        // An active renderer only needs the gridlines computed again. An inactive one asks its
        // owner for activation, with the Control and Shift states passed along for the owner to
        // interpret.
        if (mHoverMarkedRenderer->GetActive())
            mDataArea.ComputeGridlines();
        else if (ITwoDimensionDataRendererOwner* owner = mHoverMarkedRenderer->GetOwner())
            owner->TwoDimensionDataRenderRequestingActivationChange(
                *mHoverMarkedRenderer.data(), true, event->modifiers().testFlag(Qt::ControlModifier),
                event->modifiers().testFlag(Qt::ShiftModifier));
    }
    // The direction arrives only with the later TranslateDataAreaPixelSpace calls, so dependent
    // and horizontal axes are both prepared at the press.
    for (ZLinearAxis* axis : mLeftAxes)
        axis->InitializeTranslateDataArea();
    for (ZLinearAxis* axis : mRightAxes)
        axis->InitializeTranslateDataArea();
    if (mHorizontalAxis != nullptr)
        mHorizontalAxis->InitializeTranslateDataArea();
    event->ignore();
}

// Returns whether anything moved. A horizontal step concerns one axis, while a vertical step goes
// to each axis from GetAllAxes and skips locked ones, so one locked axis does not hold back the
// others.
bool ZPlotArea::TranslateDataAreaPixelSpace(double pixels, bool, bool horizontal)
{
    if (horizontal)
    {
        if (mHorizontalAxis == nullptr || mHorizontalAxis->GetTranslationLocked())
            return false;
        mHorizontalAxis->UpdateTranslateDataArea();
        return mHorizontalAxis->TranslateAxisRulerPixelSpace(pixels, true);
    }
    bool moved = false;
    QVector<ZLinearAxis*> axes;
    GetAllAxes(axes, nullptr);
    for (ZLinearAxis* axis : axes)
    {
        if (axis->GetTranslationLocked())
            continue;
        axis->UpdateTranslateDataArea();
        // The translate call stands to the left of the || so that it runs for every unlocked axis.
        // With moved on the left, the first success would short-circuit the remaining calls.
        moved = axis->TranslateAxisRulerPixelSpace(pixels, true) || moved;
    }
    return moved;
}

// Closes the translation on the same axes the press prepared, including any that were locked and
// did not move.
void ZPlotArea::DataAreaTranslationCompleted(UndoDataAreaTranslate*)
{
    for (ZLinearAxis* axis : mLeftAxes)
        axis->CompleteTranslateDataArea();
    for (ZLinearAxis* axis : mRightAxes)
        axis->CompleteTranslateDataArea();
    if (mHorizontalAxis != nullptr)
        mHorizontalAxis->CompleteTranslateDataArea();
}

void ZPlotArea::DataAreaTranslationCancelled(UndoDataAreaTranslate*)
{
    for (ZLinearAxis* axis : mLeftAxes)
        axis->CancelTranslateDataArea();
    for (ZLinearAxis* axis : mRightAxes)
        axis->CancelTranslateDataArea();
    // A press without a drag started a translation on the horizontal axis too; drop it with the others.
    if (mHorizontalAxis != nullptr)
        mHorizontalAxis->CancelTranslateDataArea();
}

// Takes ownership of the raw record and passes it to the undo stack in a unique_ptr, so the caller
// must not delete it afterwards. A null record is ignored.
void ZPlotArea::DataAreaZoomCompleted(UndoDataAreaZoom* record)
{
    if (record != nullptr)
        ZUndoStack::Instance()->Push(std::unique_ptr<QUndoCommand>(record));
}

void ZPlotArea::DataAreaFocusIn(QFocusEvent*)
{
    if (mOwner != nullptr)
        mOwner->PlotAreaFocusChanged(this, true);
    update();
}

void ZPlotArea::DataAreaFocusOut(QFocusEvent*)
{
    if (mOwner != nullptr)
        mOwner->PlotAreaFocusChanged(this, false);
    update();
}

// Focus on the plot area itself follows the same path as focus on its data area, so the owner is
// told of both in the same way.
void ZPlotArea::focusInEvent(QFocusEvent* event)
{
    DataAreaFocusIn(event);
}

void ZPlotArea::focusOutEvent(QFocusEvent* event)
{
    DataAreaFocusOut(event);
}

// The base class handles the event first; the axes and data area are then laid out again for the
// new geometry.
void ZPlotArea::moveEvent(QGraphicsSceneMoveEvent* event)
{
    QGraphicsWidget::moveEvent(event);
    LayoutAxesAndDataArea();
}

void ZPlotArea::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    LayoutAxesAndDataArea();
}

bool ZPlotArea::ShowsHoverHighlight() const
{
    return mOwner != nullptr && mOwner->GetShowHoverHighlight();
}

void ZPlotArea::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    // The flag is kept current even while the highlight is switched off, because paint tests the
    // flag and the owner's setting separately.
    mHovered = true;
    if (ShowsHoverHighlight())
        update();
}

void ZPlotArea::hoverMoveEvent(QGraphicsSceneHoverEvent*)
{
    mHovered = true;
}

void ZPlotArea::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    mHovered = false;
    // The mark on the curve is removed whether or not the area highlight is shown; the repaint
    // below serves the rectangle drawn by paint.
    ClearHoverMark();
    if (ShowsHoverHighlight())
        update();
}

// Ignored keys are offered by Qt to the parent item, so the plot area does not swallow them.
void ZPlotArea::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void ZPlotArea::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void ZPlotArea::AxisChangingFocus(const ZLinearAxis&, bool)
{
    update();
}

void ZPlotArea::AxisHoverChange(const ZLinearAxis&, bool)
{
    // Outside rearrangement paint draws nothing, so a repaint would be wasted. During it, a
    // hovered dependent axis suppresses the rectangle, so a change of hover must redraw the area.
    if (mOwner != nullptr && mOwner->GetAxisRearrangementMode() != 0)
        update();
}

bool ZPlotArea::IsMouseOverAnyDependentLinearAxis() const
{
    auto hovered = [](const ZLinearAxis* axis) { return axis->mHovered; };
    return std::any_of(mLeftAxes.begin(), mLeftAxes.end(), hovered) ||
           std::any_of(mRightAxes.begin(), mRightAxes.end(), hovered);
}

// Draws a half-transparent rectangle as a hover cue during rearrangement, and nothing at other
// times. It gives way when the pointer is over a left or right axis.
void ZPlotArea::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setBrush(Qt::NoBrush);
    if (mOwner == nullptr || mOwner->GetAxisRearrangementMode() == 0)
        return;
    if (!mHovered || !mOwner->GetShowHoverHighlight() || IsMouseOverAnyDependentLinearAxis())
        return;
    QColor fill("lightYellow");
    fill.setAlpha(128);
    QColor outline("darkRed");
    outline.setAlpha(128);
    painter->setPen(QPen(outline, 3.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(fill);
    // The pen is 3 wide and centred on the edge, so it reaches 1.5 beyond the rectangle; the inset
    // of 3 keeps the outline inside the item. An item of 200 by 100 gets a rectangle of 194 by 94
    // at (3, 3).
    painter->drawRect(QRectF(3.0, 3.0, size().width() - 6.0, size().height() - 6.0));
}
