/*
 * Arranges dependent axes to the left and right of a data area, with one horizontal axis below it,
 * and keeps the dependent axes in step with a master axis. Adding or removing an axis changes a
 * side list, chooses the master again where needed, and then either lays out here or reports to
 * the owner, as GetSelfLayout decides. Requests to create or remove an axis go through the undo
 * stack, whose commands call back into the add and remove methods. A scaling or translation change
 * reported by one axis is passed to the other dependent axes before the gridlines are recomputed.
 */
#include "ZPlotArea.h"

#include "IPlotAreaOwner.h"
#include "UndoLinearAxisCreation.h"
#include "UndoLinearAxisDelete.h"
#include "UndoRenderSetCreation.h"
#include "UndoRenderSetDeletion.h"
#include "ZLinearAxis.h"
#include "ZRenderSet.h"
#include "ZRenderSetAggregator.h"
#include "ZUndoStack.h"

#include <algorithm>
#include <memory>

// Post-incremented by the constructor and not lowered by the destructor, so numbering starts at 0
// and destroying a plot area does not free its number.
int ZPlotArea::sCountOfPlotAreas = 0;

ZPlotArea::ZPlotArea(QGraphicsWidget* parent, IPlotAreaOwner* owner)
    : QGraphicsWidget(parent), mDataArea(this, this), mOwner(owner), mInstanceNumber(sCountOfPlotAreas++)
{
    // CreateRenderSet hands out this raw pointer, so the aggregator is built first here and reset
    // last in the destructor, after the listed render sets are gone.
    mRenderSetAggregator = std::make_unique<ZRenderSetAggregator>(this);
    ZLinearAxis* axis = CreateLinearAxis(true);
    if (axis != nullptr)
        axis->SetFont(QFont(GetAppearanceBaseFont()));
    AddHorizontalAxis(axis);
    setAcceptHoverEvents(true);
}

ZPlotArea::~ZPlotArea()
{
    // The owner hears of the destruction first, while the axes and render sets still exist.
    if (mOwner != nullptr)
        mOwner->PlotAreaBeingDestroyed(this);
    while (!mRenderSets.isEmpty())
    {
        ZRenderSet* renderSet = mRenderSets.takeFirst();
        // Detached before deletion, so that the render set no longer refers to a plot area that is
        // being torn down.
        renderSet->SetPlotArea(nullptr);
        delete renderSet;
    }
    if (mHorizontalAxis != nullptr)
    {
        mHorizontalAxis->SetILinearAxisOwner(nullptr);
        delete mHorizontalAxis;
        mHorizontalAxis = nullptr;
    }
    // The master is one of the axes in the side lists, so the pointer is cleared before they are
    // deleted.
    mMasterDependentAxis = nullptr;
    while (!mLeftAxes.isEmpty())
        delete mLeftAxes.takeFirst();
    while (!mRightAxes.isEmpty())
        delete mRightAxes.takeFirst();
    mRenderSetAggregator.reset();
}

// Follows a change that affects the layout. With self layout the work is done at once; otherwise
// the owner is told and decides when to lay out.
void ZPlotArea::AfterChange()
{
    if (GetSelfLayout())
        LayoutAxesAndDataArea();
    else if (mOwner != nullptr)
        mOwner->PlotAreaLayoutChanged(this);
}

void ZPlotArea::AddHorizontalAxis(ZLinearAxis* axis)
{
    if (axis != nullptr)
    {
        mHorizontalAxis = axis;
        mDataArea.SetControllingHorizontalAxis(axis);
        axis->show();
    }
    AfterChange();
}

void ZPlotArea::DeleteHorizontalAxis()
{
    if (mHorizontalAxis != nullptr)
    {
        // The data area lets go of the axis before it is deleted, so it never holds a dangling
        // pointer.
        mDataArea.SetControllingHorizontalAxis(nullptr);
        delete mHorizontalAxis;
        mHorizontalAxis = nullptr;
    }
    AfterChange();
}

// Inserts the axis at the usage's index on the side its role names. An index outside 0 to the
// side's size appends: with two axes there, 1 goes between them, while -1 or 5 goes to the end.
void ZPlotArea::AddVerticalAxis(ZLinearAxis* axis, const ZAxisUsage& usage)
{
    if (axis == nullptr)
        return;
    axis->setParentItem(this);
    axis->show();
    axis->AddLinearAxisCustomer(this);
    // A master already present means this is not the first dependent axis. The newcomer takes over
    // the master's scaling mechanism, and origin snap goes off for all axes; RemoveVerticalAxis
    // turns it on again once a single axis is left.
    if (mMasterDependentAxis != nullptr)
    {
        axis->mAutomaticScalingMechanism = mMasterDependentAxis->mAutomaticScalingMechanism;
        axis->SetOriginSnapEnabled(false);
        EnableOriginSnapForAllAxes(false);
    }
    auto insert = [&](QList<ZLinearAxis*>& side, bool right)
    {
        axis->SetRightSideAxis(right);
        const int index = usage.GetIndex();
        if (index >= 0 && index <= side.size())
            side.insert(index, axis);
        else
            side.append(axis);
    };
    if (usage.GetAxisRole() == ZAxisUsage::RightDependentAxis)
        insert(mRightAxes, true);
    else if (usage.GetAxisRole() == ZAxisUsage::LeftDependentAxis)
        insert(mLeftAxes, false);
    // Has to follow the insertion: an axis put at index 0 of the left side becomes the new master.
    UpdateMasterAxes();
    if (!GetSelfLayout())
    {
        if (mOwner != nullptr)
        {
            mOwner->PlotAreaDependentAxisAdded(this, usage);
            mOwner->PlotAreaLayoutChanged(this);
        }
    }
    else
    {
        LayoutAxesAndDataArea();
    }
    // Comes last, when the side lists, the master and any layout done here already include the
    // axis.
    axis->AxisAddedToPlotArea(static_cast<ILinearAxisOwner*>(this));
}

// Takes the axis out of its side list without deleting it and returns it, or null when the usage
// names no dependent axis. The owner is notified or the layout redone in either case.
ZLinearAxis* ZPlotArea::RemoveVerticalAxis(ZAxisUsage& usage)
{
    QList<ZLinearAxis*>* side = nullptr;
    if (usage.GetAxisRole() == ZAxisUsage::RightDependentAxis)
        side = &mRightAxes;
    else if (usage.GetAxisRole() == ZAxisUsage::LeftDependentAxis)
        side = &mLeftAxes;
    ZLinearAxis* axis = nullptr;
    if (side != nullptr && usage.GetIndex() >= 0 && usage.GetIndex() < side->size())
        axis = side->takeAt(usage.GetIndex());

    // The master is the first axis of its side, so removing any other leaves the choice unchanged.
    // The axis is already out of the list here and cannot be chosen again.
    if (axis == mMasterDependentAxis)
        UpdateMasterAxes();
    if (axis != nullptr)
    {
        axis->hide();
        axis->RemoveLinearAxisCustomer(this);
        axis->AxisRemovedFromPlotArea();
    }
    if (!GetSelfLayout())
    {
        if (mOwner != nullptr)
        {
            mOwner->PlotAreaDependentAxisRemoved(this, usage);
            mOwner->PlotAreaLayoutChanged(this);
        }
    }
    else
    {
        LayoutAxesAndDataArea();
    }
    // The one axis left is the master by now, so it is the one that gets origin snap back.
    if (mLeftAxes.size() + mRightAxes.size() == 1 && mMasterDependentAxis != nullptr)
        mMasterDependentAxis->SetOriginSnapEnabled(true);
    return axis;
}

void ZPlotArea::AddRenderSet(ZRenderSet* renderSet)
{
    if (renderSet == nullptr)
        return;
    renderSet->SetPlotArea(this);
    mRenderSets.append(renderSet);
}

// Unlists the render set without deleting it; the caller keeps the pointer. False means it was
// null or not listed.
bool ZPlotArea::RemoveRenderSet(ZRenderSet* renderSet)
{
    if (renderSet == nullptr || !mRenderSets.contains(renderSet))
        return false;
    renderSet->SetRenderSetAggregator(nullptr);
    mRenderSets.removeAll(renderSet);
    return true;
}

// The lookup goes through the axis's place in the side lists, so it works only while the axis is
// still on the plot. Returns null when the axis has no render set.
ZRenderSet* ZPlotArea::RemoveRenderSet(ZAxisUsage& usage)
{
    ZRenderSet* renderSet = FindAssociatedRenderSet(GetDependentAxis(usage.GetAxisRole(), usage.GetIndex()));
    RemoveRenderSet(renderSet);
    return renderSet;
}

// The horizontal axis is reported with index -1, and an axis that is not on this plot area gives a
// default usage. The const_cast only serves the pointer comparison.
ZAxisUsage ZPlotArea::GetAxisUsage(const ZLinearAxis& axis)
{
    ZLinearAxis* wanted = const_cast<ZLinearAxis*>(&axis);
    int index = mLeftAxes.indexOf(wanted);
    if (index >= 0)
        return ZAxisUsage(this, ZAxisUsage::LeftDependentAxis, index);
    index = mRightAxes.indexOf(wanted);
    if (index >= 0)
        return ZAxisUsage(this, ZAxisUsage::RightDependentAxis, index);
    if (wanted == mHorizontalAxis)
        return ZAxisUsage(this, ZAxisUsage::HorizontalAxis, -1);
    return ZAxisUsage();
}

ZLinearAxis* ZPlotArea::GetDependentAxis(ZAxisUsage::AxisRole role, int index) const
{
    if (index < 0)
        return nullptr;
    // Any role other than RightDependentAxis reads the left side.
    const QList<ZLinearAxis*>& side = role == ZAxisUsage::RightDependentAxis ? mRightAxes : mLeftAxes;
    return index < side.size() ? side[index] : nullptr;
}

ZRenderSet* ZPlotArea::FindAssociatedRenderSet(ZLinearAxis* axis) const
{
    const int index = FindAssociatedRenderSetIndex(axis);
    return index >= 0 ? mRenderSets[index] : nullptr;
}

int ZPlotArea::FindAssociatedRenderSetIndex(ZLinearAxis* axis) const
{
    // Without this test a null argument would match a render set that has no dependent axis.
    if (axis == nullptr)
        return -1;
    for (int i = 0; i < mRenderSets.size(); ++i)
    {
        if (mRenderSets[i]->GetDependentAxis() == axis)
            return i;
    }
    return -1;
}

bool ZPlotArea::IsAssociatedAxisFocused() const
{
    auto focused = [](const ZLinearAxis* axis) { return axis->hasFocus(); };
    return std::any_of(mLeftAxes.begin(), mLeftAxes.end(), focused) ||
           std::any_of(mRightAxes.begin(), mRightAxes.end(), focused);
}

// Appends the left axes and then the right ones, each from the data area outwards; the horizontal
// axis is left out and the list is not cleared first.
void ZPlotArea::GetAllAxes(QVector<ZLinearAxis*>& axes, ZLinearAxis*) const
{
    for (ZLinearAxis* axis : mLeftAxes)
        axes.append(axis);
    for (ZLinearAxis* axis : mRightAxes)
        axes.append(axis);
}

bool ZPlotArea::AnyAxisHasScalingLocked() const
{
    QVector<ZLinearAxis*> axes;
    GetAllAxes(axes, nullptr);
    return std::any_of(axes.begin(), axes.end(),
                       [](const ZLinearAxis* axis) { return axis->GetScalingLocked(); });
}

void ZPlotArea::RequestCreateDependentAxis()
{
    const int left = mLeftAxes.size();
    const int right = mRightAxes.size();
    // The new axis goes to the side with fewer axes, the left one on a tie. The smaller count is
    // also that side's size, so the axis becomes its outermost: with 2 left and 1 right it is
    // right index 1.
    const ZAxisUsage usage(this,
                           left > right ? ZAxisUsage::RightDependentAxis : ZAxisUsage::LeftDependentAxis,
                           std::min(left, right));
    ZDataToken token = ZDataToken::EMPTY_TOKEN;
    ZLinearAxis* axis = nullptr;
    ZRenderSet* renderSet = nullptr;
    RequestCreateDependentAxis(token, usage, &axis, &renderSet);
}

void ZPlotArea::RequestCreateDependentAxis(ZDataToken& token, ZAxisUsage usage, ZLinearAxis** axisOut,
                                           ZRenderSet** renderSetOut)
{
    ZLinearAxis* axis = CreateLinearAxis(false);
    if (axisOut != nullptr)
        *axisOut = axis;
    if (axis == nullptr)
        return;
    // Stays set until the axis is on the plot, has its render set and is synchronised; the bounds
    // check below runs after it is cleared.
    axis->SetInitializing(true);
    ZUndoStack* stack = ZUndoStack::Instance();
    auto creation = std::make_unique<UndoLinearAxisCreation>(this, axis, usage);
    // The macro joins axis and render set into one undo step. The axis enters the side list
    // through the command's redo, not through a direct call here.
    stack->BeginMacro(GetCreateDependentAxisWithDataText());
    stack->Push(std::move(creation));
    ZRenderSet* renderSet = CreateRenderSet();
    if (renderSetOut != nullptr)
        *renderSetOut = renderSet;
    if (renderSet != nullptr)
    {
        axis->SetILinearAxisOwner(renderSet);
        renderSet->SetDependentAxis(axis);
        stack->Push(std::make_unique<UndoRenderSetCreation>(this, token, renderSet));
    }
    stack->EndMacro();
    // Waits until after the macro, because the master may have been chosen only when the axis was
    // added.
    if (mMasterDependentAxis != nullptr)
        axis->SynchronizeToAxis(ZLinearAxisEnums::ScalingChanged, *mMasterDependentAxis);
    axis->SetInitializing(false);
    axis->CheckBoundsAndRequestSpace();
    axis->update();
    axis->SetFont(QFont(GetAppearanceBaseFont()));
    // Follows the font change, so that the layout reads the axis's final thickness.
    LayoutAxesAndDataArea();
}

// Refuses to remove the last dependent axis, or one that is on neither side. Otherwise the axis
// and its render set, if any, leave in one undo step.
bool ZPlotArea::RequestRemoveDependentAxis(ZLinearAxis* axis)
{
    if (mLeftAxes.size() + mRightAxes.size() < 2)
        return false;
    ZAxisUsage usage;
    int index = mLeftAxes.indexOf(axis);
    if (index >= 0)
    {
        usage = ZAxisUsage(this, ZAxisUsage::LeftDependentAxis, index);
    }
    else
    {
        index = mRightAxes.indexOf(axis);
        if (index < 0)
            return false;
        usage = ZAxisUsage(this, ZAxisUsage::RightDependentAxis, index);
    }
    ZRenderSet* renderSet = FindAssociatedRenderSet(axis);
    const QString text =
        renderSet != nullptr ? renderSet->GetRenderSetDeletionText() : GetLinearAxisDeletionText();
    ZUndoStack* stack = ZUndoStack::Instance();
    stack->BeginMacro(text);
    stack->Push(std::make_unique<UndoLinearAxisDelete>(this, usage));
    // The lookup compares the axis pointers held by the render sets, so it does not need the axis
    // to be in a side list any more.
    RequestRemoveAssociatedRenderSet(axis);
    stack->EndMacro();
    return true;
}

bool ZPlotArea::RequestRemoveAssociatedRenderSet(ZLinearAxis* axis)
{
    ZRenderSet* renderSet = FindAssociatedRenderSet(axis);
    if (renderSet == nullptr)
        return false;
    ZUndoStack::Instance()->Push(std::make_unique<UndoRenderSetDeletion>(this, renderSet));
    return true;
}

// Chooses the innermost left axis, or the innermost right one when the left side is empty. Every
// dependent axis, the master included, is given the master and the current mode, and the data
// area's vertical control follows.
void ZPlotArea::UpdateMasterAxes()
{
    if (!mLeftAxes.isEmpty())
        mMasterDependentAxis = mLeftAxes.first();
    else if (!mRightAxes.isEmpty())
        mMasterDependentAxis = mRightAxes.first();
    else
        mMasterDependentAxis = nullptr;
    for (ZLinearAxis* axis : mLeftAxes)
        axis->SetMasterSynchronizedAxis(mMasterDependentAxis, mSynchronizationMode);
    for (ZLinearAxis* axis : mRightAxes)
        axis->SetMasterSynchronizedAxis(mMasterDependentAxis, mSynchronizationMode);
    mDataArea.SetControllingVerticalAxis(mMasterDependentAxis);
}

void ZPlotArea::SetDependentAxesSynchronizationMode(SynchronizationMode mode)
{
    mSynchronizationMode = mode;
    UpdateMasterAxes();
}

// The scale lock outranks the origin lock: while it is on, only mOriginLocked changes and the mode
// stays SameScale. Locking scales, then the origin, then unlocking scales therefore ends in
// SameZeroPixel, because SetLockAllAxisScales reads the remembered flag.
void ZPlotArea::SetLockOrigin(bool lock)
{
    if (lock)
    {
        if (!mAllAxisScalesLocked)
            mSynchronizationMode = ZLinearAxisEnums::SameZeroPixel;
        mOriginLocked = true;
        UpdateMasterAxes();
    }
    else
    {
        if (!mAllAxisScalesLocked)
            mSynchronizationMode = ZLinearAxisEnums::NotSynchronized;
        mOriginLocked = false;
        UpdateSynchronizationModeForAllAxes();
    }
}

void ZPlotArea::SetLockAllAxisScales(bool lock)
{
    if (lock)
    {
        mSynchronizationMode = ZLinearAxisEnums::SameScale;
        mAllAxisScalesLocked = true;
        UpdateMasterAxes();
    }
    else
    {
        mSynchronizationMode =
            mOriginLocked ? ZLinearAxisEnums::SameZeroPixel : ZLinearAxisEnums::NotSynchronized;
        mAllAxisScalesLocked = false;
        UpdateSynchronizationModeForAllAxes();
    }
    mDataArea.ComputeGridlines();
}

// Writes only the mode into each axis. Unlike UpdateMasterAxes it neither chooses a master nor
// passes one on, which is enough when a lock is released.
void ZPlotArea::UpdateSynchronizationModeForAllAxes()
{
    for (ZLinearAxis* axis : mLeftAxes)
        axis->mSynchronizationMode = mSynchronizationMode;
    for (ZLinearAxis* axis : mRightAxes)
        axis->mSynchronizationMode = mSynchronizationMode;
}

void ZPlotArea::SetMasterSynchronizedIndependentAxis(ZLinearAxis* master, SynchronizationMode mode)
{
    if (mHorizontalAxis != nullptr)
        mHorizontalAxis->SetMasterSynchronizedAxis(master, mode);
}

int ZPlotArea::ComputeAxisGroupWidth(const QList<ZLinearAxis*>& axes)
{
    int width = 0;
    // The fraction is dropped after each axis, not once at the end: 40.6 and 30.6 give 40, then
    // 70, where the plain sum of 71.2 would give 71.
    for (const ZLinearAxis* axis : axes)
        width = static_cast<int>(width + axis->GetCriticalDimension());
    return width;
}

namespace
{
// An empty side needs only the end margin. Otherwise AxisGap counts once and AxisSpacing between
// neighbours, so three axes add two spacings. RepositionAxes places the axes by the same rule, and
// the two have to agree.
int ReservedSpace(const QList<ZLinearAxis*>& side)
{
    int space = ZPlotArea::EndMargin;
    if (!side.isEmpty())
        space += ZPlotArea::ComputeAxisGroupWidth(side) + ZPlotArea::AxisGap;
    if (side.size() >= 2)
        space += (side.size() - 1) * ZPlotArea::AxisSpacing;
    return space;
}
} // namespace

int ZPlotArea::GetLeftSideDependentAxisReservedSpace() const
{
    return ReservedSpace(mLeftAxes);
}

int ZPlotArea::GetRightSideDependentAxisReservedSpace() const
{
    return ReservedSpace(mRightAxes);
}

QRectF ZPlotArea::GetDesiredDataAreaBounds() const
{
    const double width = size().width();
    const double height = size().height();
    const int left = GetLeftSideDependentAxisReservedSpace();
    const int right = GetRightSideDependentAxisReservedSpace();
    QRectF bounds;
    // The order matters: setLeft and setTop on a QRectF keep the opposite edge and so change the
    // size, which setWidth and setHeight then fix.
    bounds.setLeft(OuterMargin + left);
    bounds.setTop(OuterMargin);
    bounds.setWidth(width - 2 * OuterMargin - left - right);
    // A visible horizontal axis takes a strip of gap, thickness and end margin in place of the
    // lower outer margin.
    if (mHorizontalAxis != nullptr && GetShowIndependentAxis())
        bounds.setHeight(height - OuterMargin -
                         (AxisGap + mHorizontalAxis->GetCriticalDimension() + EndMargin));
    else
        bounds.setHeight(static_cast<int>(height - 2 * OuterMargin));
    return bounds;
}

void ZPlotArea::LayoutAxesAndDataArea()
{
    QRectF bounds = GetDesiredDataAreaBounds();
    if (mOwner != nullptr && !GetSelfLayout())
    {
        double left = 0.0;
        double right = 0.0;
        // The owner supplies only the horizontal extent; top and height stay as computed here. The
        // right value is measured from the right edge: at width 500, reserves of 80 and 60 give a
        // data area from 80 to 440.
        mOwner->GetDependentAxesReservedSpace(left, right);
        bounds.setLeft(left);
        bounds.setRight(size().width() - right);
    }
    mDataArea.setGeometry(bounds);
    RepositionAxes(bounds);
    OnLayoutCompleted();
}

// Works outwards from the data area, so index 0 sits next to it on either side. If AxisGap were 5
// and AxisSpacing 3, a data area at x 200 with two left axes 40 thick would put them at 155 to 195
// and 112 to 152.
void ZPlotArea::RepositionAxes(QRectF dataArea)
{
    const double x = dataArea.x();
    const double y = dataArea.y();
    const double w = dataArea.width();
    const double h = dataArea.height();
    double rightEdge = x - AxisGap;
    for (ZLinearAxis* axis : mLeftAxes)
    {
        const double thickness = axis->GetCriticalDimension();
        axis->setGeometry(rightEdge - thickness, y, thickness, h);
        // Follows setGeometry, so that the ruler is computed for the new length.
        axis->ComputeRuler();
        rightEdge = rightEdge - thickness - AxisSpacing;
    }
    double leftEdge = x + w + AxisGap;
    for (ZLinearAxis* axis : mRightAxes)
    {
        const double thickness = axis->GetCriticalDimension();
        axis->setGeometry(leftEdge, y, thickness, h);
        axis->ComputeRuler();
        leftEdge = leftEdge + thickness + AxisSpacing;
    }
    if (GetShowIndependentAxis() && mHorizontalAxis != nullptr)
    {
        mHorizontalAxis->setGeometry(x, y + h + AxisGap, w, mHorizontalAxis->GetCriticalDimension());
        mHorizontalAxis->ComputeRuler();
    }
    // Render sets come last, when the axes they draw against have their new geometry.
    for (ZRenderSet* renderSet : mRenderSets)
        renderSet->AdjustRendererGeometry();
}

// True means the layout was redone here; false leaves it to the owner, if there is one. The
// arguments are ignored because a layout reads the thickness of the axes afresh.
bool ZPlotArea::RequestHorizontalSizeChange(QGraphicsWidget*, double)
{
    if (GetSelfLayout())
    {
        LayoutAxesAndDataArea();
        return true;
    }
    if (mOwner != nullptr)
        mOwner->PlotAreaRequestedHorizontalSizeChange(this);
    return false;
}

bool ZPlotArea::RequestVerticalSizeChange(QGraphicsWidget*, double)
{
    if (GetSelfLayout())
    {
        LayoutAxesAndDataArea();
        return true;
    }
    if (mOwner != nullptr)
        mOwner->PlotAreaRequestedVerticalSizeChange(this);
    return false;
}

void ZPlotArea::SetShowIndependentAxis(bool show)
{
    if (show == mShowIndependentAxis)
        return;
    mShowIndependentAxis = show;
    if (mHorizontalAxis != nullptr)
        mHorizontalAxis->setVisible(show);
    // The strip below the data area is reserved only while the axis is shown, so the bounds change
    // with its visibility.
    AfterChange();
}

// Two base classes have a SetBaseFont; this one forwards to the appearance control, and
// OnBaseFontChanged passes the font to the other.
void ZPlotArea::SetBaseFont(const QFont& font)
{
    ZPlotAreaAppearanceControl::SetBaseFont(font);
}

void ZPlotArea::OnBaseFontChanged()
{
    const QFont& font = GetAppearanceBaseFont();
    for (ZLinearAxis* axis : mLeftAxes)
        axis->SetFont(QFont(font));
    for (ZLinearAxis* axis : mRightAxes)
        axis->SetFont(QFont(font));
    if (mHorizontalAxis != nullptr)
        mHorizontalAxis->SetFont(QFont(font));
    for (ZRenderSet* renderSet : mRenderSets)
        renderSet->SetBaseFont(font);
    ZDataRenderBasicProperties::SetBaseFont(font);
}

// The render set is not yet listed in mRenderSets; AddRenderSet does that.
ZRenderSet* ZPlotArea::CreateRenderSet()
{
    auto* renderSet = new ZRenderSet(this, mRenderSetAggregator.get());
    renderSet->SetBaseFont(QFont(GetAppearanceBaseFont()));
    return renderSet;
}

// Second-stage initialisation runs once the constructor has finished. The axis belongs to no side
// until AddVerticalAxis or AddHorizontalAxis takes it.
ZLinearAxis* ZPlotArea::CreateLinearAxis(bool horizontal)
{
    auto* axis = new ZLinearAxis(this, this, this, horizontal, true);
    axis->ConstructionCompleteInitialization();
    return axis;
}

// The setting is held in the flag, the check list and the base class, and all three have to change
// together.
void ZPlotArea::SetShowCurveFits(bool show)
{
    mShowCurveFitsFlag = show;
    mCurveFitCheckList.mEnabled = show;
    ZDataRenderBasicProperties::SetShowCurveFits(show);
}

void ZPlotArea::AxisDivisionSettingsHaveChanged(const ZLinearAxis&)
{
    mDataArea.ComputeGridlines();
}

// Applies the given action to each dependent axis but the sender, which is told apart by address
// and already has the change. Gridlines are recomputed once, after the last axis has followed.
void ZPlotArea::ForEveryOtherDependentAxis(const ZLinearAxis& sender,
                                           const std::function<void(ZLinearAxis&)>& follow)
{
    QVector<ZLinearAxis*> axes;
    GetAllAxes(axes, nullptr);
    for (ZLinearAxis* axis : axes)
    {
        if (axis != &sender)
            follow(*axis);
    }
    mDataArea.ComputeGridlines();
}

void ZPlotArea::AxisScalingHasChanged(const ZLinearAxis& sender)
{
    ForEveryOtherDependentAxis(sender, [&sender](ZLinearAxis& axis)
                               { axis.SynchronizeToAxis(ZLinearAxisEnums::ScalingChanged, sender); });
}

// Does its own walk because, unlike a scaling change, a translation must skip axes whose
// translation is locked.
void ZPlotArea::AxisTranslationHasChanged(const ZLinearAxis& sender)
{
    QVector<ZLinearAxis*> axes;
    GetAllAxes(axes, nullptr);
    for (ZLinearAxis* axis : axes)
    {
        if (axis != &sender && !axis->GetTranslationLocked())
            axis->SynchronizeToAxis(ZLinearAxisEnums::TranslationChanged, sender);
    }
    mDataArea.ComputeGridlines();
}
