/*
 * Shows a challenge's target and the player's measurement in one plot area with scales taken from
 * the profile. The constructor prepares the plot area and keeps its axes and their selectors,
 * which may be null and are checked before use. ShowProfile hands data tokens to the selectors
 * through their request signals and sets the scales last. Size, visibility and covered height
 * changes all end in UpdateLayout, which places the plot area and stores the widths reserved for
 * the axes.
 */
#include "KJLineGraph.h"
#include "IDataBundle.h"
#include "IDataBundle2D.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "KJPlotArea.h"
#include "KJProfile.h"
#include "UndoLinearAxisChange.h"
#include "ZDataArea.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZLinearAxis.h"
#include "ZRenderSet.h"
#include "ZTwoDimensionDataRender.h"
#include "ZUndoStack.h"

#include <QPainter>
#include <algorithm>
#include <limits>
#include <memory>

KJLineGraph::KJLineGraph() : QGraphicsWidget(nullptr)
{
    // The plot area must exist before anything else here, since the axes and selectors kept below
    // are taken from it.
    CreatePlotArea(true);
    mPlotArea->TurnOffAutoScaling();
    mVerticalAxis = mPlotArea->GetFirstDependentAxis();
    mHorizontalAxis = mPlotArea->GetHorizontalAxis();
    mPlotArea->SetMaximumNumberOfMajorDivisions(IPlotAreaBehaviorControl::DependentAxes, MajorDivisions);
    mPlotArea->SetMaximumNumberOfMajorDivisions(IPlotAreaBehaviorControl::IndependentAxis, MajorDivisions);
    mPlotArea->SetNumberOfMinorDivisions(IPlotAreaBehaviorControl::DependentAxes, 0);
    mPlotArea->SetNumberOfMinorDivisions(IPlotAreaBehaviorControl::IndependentAxis, 0);
    if (mVerticalAxis != nullptr)
        mVerticalAxis->SetUnitMinimumAndMaximumValues(0.0, 1.0);
    // Both axes get the same selector settings; an axis that is missing or has no selector is
    // passed over.
    for (ZLinearAxis* axis : {mVerticalAxis, mHorizontalAxis})
    {
        ZDataSelectorGraphicsItem* selector = axis != nullptr ? axis->GetMeasurementSelector() : nullptr;
        if (selector == nullptr)
            continue;
        selector->SetUnitPickerEnabled(true);
        selector->SetChannelPickerEnabled(false);
        selector->SetDisabledPicking(true);
    }
    mVerticalSelector = mVerticalAxis != nullptr ? mVerticalAxis->GetMeasurementSelector() : nullptr;
    mHorizontalSelector = mHorizontalAxis != nullptr ? mHorizontalAxis->GetMeasurementSelector() : nullptr;
    mPlotArea->SetMajorDivisionSize(IPlotAreaBehaviorControl::DependentAxes, 0.1);
    mPlotArea->SetMajorDivisionSize(IPlotAreaBehaviorControl::IndependentAxis, 1.0);
    // The division sizes are set first and locked afterwards; ScaleToProfile later sets a new
    // vertical size for the profile shown.
    mPlotArea->SetLockDivisionSettings(IPlotAreaBehaviorControl::DependentAxes, true);
    mPlotArea->SetLockDivisionSettings(IPlotAreaBehaviorControl::IndependentAxis, true);
    setAcceptDrops(false);
}

KJLineGraph::~KJLineGraph() = default;

double KJLineGraph::MajorDivisionSizeFor(double span)
{
    if (span <= 0.2)
        return 0.05;
    if (span <= 0.4)
        return 0.1;
    if (span < 2.0)
        return 0.2;
    return 0.4;
}

KJPlotArea* KJLineGraph::CreatePlotAreaObject(QGraphicsWidget* parent, IPlotAreaOwner* owner,
                                              ZData::IDataBundle2D* bundle, bool withRenderSet)
{
    auto* plotArea = new KJPlotArea(parent, owner, bundle, withRenderSet);
    // Set at creation, so a plot area made here has this behaviour before any data reach it.
    plotArea->SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowLatestDataSetOnly);
    return plotArea;
}

void KJLineGraph::SetCoveredHeight(double height)
{
    // Negative heights count as 0. The comparison comes after this, so a negative value on an
    // uncovered graph causes no new layout.
    height = std::max(0.0, height);
    if (height == mCoveredHeight)
        return;
    mCoveredHeight = height;
    UpdateLayout();
}

// Gives the plot area the full width and the height left above the covered part: 400 high with 120
// covered leaves 280. When more is covered than the widget is high, the height stays at 0 instead
// of turning negative.
void KJLineGraph::UpdateLayout()
{
    // The time axis' labels and title stay readable above the score boxes.
    const QRectF r(0, 0, size().width(), std::max(0.0, size().height() - mCoveredHeight));
    // Cleared before the null check, so that GetDependentAxesReservedSpace reports 0 and not old
    // widths when there is no plot area.
    mLeftReservedWidth = 0;
    mRightReservedWidth = 0;
    if (mPlotArea == nullptr)
        return;
    mLeftReservedWidth = mPlotArea->GetLeftSideDependentAxisReservedSpace();
    mRightReservedWidth = mPlotArea->GetRightSideDependentAxisReservedSpace();
    mPlotArea->setGeometry(r);
    mPlotArea->LayoutAxesAndDataArea();
}

void KJLineGraph::OnDisplayShown()
{
    UpdateLayout();
}

void KJLineGraph::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    UpdateLayout();
}

void KJLineGraph::showEvent(QShowEvent* event)
{
    QGraphicsWidget::showEvent(event);
    OnDisplayShown();
}

// Reports the widths stored by the last UpdateLayout and measures nothing itself.
void KJLineGraph::GetDependentAxesReservedSpace(double& left, double& right)
{
    left = mLeftReservedWidth;
    right = mRightReservedWidth;
}

void KJLineGraph::PlotAreaFocusChanged(ZPlotArea*, bool)
{
    if (mPlotArea != nullptr)
        mPlotArea->update();
}

void KJLineGraph::PlotAreaRendererActivationChanged(ZPlotArea*, const ZDataToken&, bool)
{
    if (mPlotArea != nullptr)
        mPlotArea->update();
}

// Offers no data sets to choose from; the list is emptied so that the caller keeps no earlier
// items.
bool KJLineGraph::GetAvailableDataSetSelection(QVector<ZAvailableDataSetListItem>& items)
{
    items.clear();
    return false;
}

// Goes through the current renderers of each render set and completes only bundles that exist and
// are not yet aligned, so calling it again does no repeated work on aligned data.
void KJLineGraph::CompletePendingAlignment()
{
    KJPlotArea* plotArea = GetPlotArea();
    if (plotArea == nullptr)
        return;
    for (ZRenderSet* set : plotArea->GetRenderSets())
        for (ZTwoDimensionDataRender* renderer : set->GetCurrentRenderers())
            if (ZData::IDataBundle2D* bundle = renderer->GetDataBundle();
                bundle != nullptr && !bundle->IsAligned())
                bundle->CompleteAlignment();
}

// Shows the target with the measurement added to it, or the measurement alone when the repository
// has no data source for the target. Without a plot area, a horizontal axis or a repository it
// returns before changing anything.
void KJLineGraph::ShowProfile(const KJProfile& profile, ExperimentUID dataSetID)
{
    ZData::IRepository* repository = ZData::Repository();
    if (mPlotArea == nullptr || mHorizontalAxis == nullptr || repository == nullptr)
        return;
    mTimeId = profile.TimeId;
    const ZDataToken timeBase = repository->GetDataToken(mTimeId, ExperimentUID::Null);
    // The horizontal axis' bundle takes the profile's time base as its input 0, the same token the
    // render set gets below.
    if (ZData::IDataBundle* bundle = mHorizontalAxis->GetDataBundle())
        bundle->ConnectInputToData(0, timeBase);
    ZDataToken measured = repository->GetDataToken(profile.DependentAxisId, dataSetID);
    ZDataToken target = repository->GetDataToken(profile.UedId, ExperimentUID::Null);
    ZDataToken time = repository->GetTimeDataToken();
    if (mHorizontalSelector != nullptr)
        emit mHorizontalSelector->UserRequestMeasurementChange(mHorizontalSelector, time);
    if (repository->GetDataSource(target.GetDataSourceID()) == nullptr)
    {
        SetDisplayedDataToken(measured);
    }
    else
    {
        // The render set gets its time base before the target is requested, so the new trace is
        // not started against an earlier one.
        mPlotArea->SetRenderSetIndependentToken(timeBase);
        // An empty token is requested first, so that the target replaces what was displayed
        // before.
        SetDisplayedDataToken(ZDataToken());
        SetDisplayedDataToken(target);
        mTargetToken = target;
        if (mVerticalSelector != nullptr)
        {
            // A default token means that no measurement has been added yet. Otherwise the previous
            // one is removed before its member is overwritten, as its token is needed for the
            // request.
            if (!(mMeasuredToken == ZDataToken()))
                emit mVerticalSelector->UserRequestRemoveMeasurement(mVerticalSelector, mMeasuredToken);
            mMeasuredToken = measured;
            emit mVerticalSelector->UserRequestAddMeasurement(mVerticalSelector, mMeasuredToken);
        }
        else
        {
            mMeasuredToken = measured;
        }
    }
    ScaleToProfile(profile.scaleXMin, profile.scaleXMax, profile.scaleYMin, profile.scaleYMax);
}

// Sets both axes from the profile's limits. Without a vertical axis nothing is scaled, not even
// the horizontal one.
void KJLineGraph::ScaleToProfile(double xMin, double xMax, double yMin, double yMax)
{
    if (mPlotArea == nullptr || mVerticalAxis == nullptr)
        return;
    // The division size comes from the profile's own span, taken before the border is applied:
    // limits of 0 and 1 give 0.2.
    mPlotArea->SetMajorDivisionSize(IPlotAreaBehaviorControl::DependentAxes,
                                    MajorDivisionSizeFor(yMax - yMin));
    mVerticalAxis->AddPleasingBorder(yMin, yMax);
    mVerticalAxis->SetUnitMinimumAndMaximumValues(yMin, yMax);
    if (mHorizontalAxis != nullptr)
    {
        mHorizontalAxis->AddPleasingBorder(xMin, xMax);
        mHorizontalAxis->SetUnitMinimumAndMaximumValues(xMin, xMax);
    }
}

// Requests the token through the selector's own signal, so that a change made by the program takes
// the same path as one made by the user. Moving and scaling are locked first, even when there
// turns out to be no selector.
void KJLineGraph::SetDisplayedDataToken(ZDataToken token)
{
    if (mPlotArea == nullptr)
        return;
    mPlotArea->SetTranslationLocked(IPlotAreaBehaviorControl::AllAxes, true);
    mPlotArea->SetScalingLocked(IPlotAreaBehaviorControl::AllAxes, true);
    ZLinearAxis* axis = mPlotArea->GetFirstDependentAxis();
    ZDataSelectorGraphicsItem* selector = axis != nullptr ? axis->GetMeasurementSelector() : nullptr;
    if (selector == nullptr)
        return;
    emit selector->UserRequestMeasurementChange(selector, token);
    selector->SetNamingConvention(ZData::NamingConventionID::GenericName);
}

// Runs as one undo step: the macro encloses the horizontal change and the plot area's own fitting.
// KJPlotArea answers the range query with the axes' present ranges, so the horizontal axis is set
// to the range it already shows. The argument is not used.
void KJLineGraph::AutoScaleRequested(bool)
{
    if (mPlotArea != nullptr)
    {
        ZPointEx<double> minimum(std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        ZPointEx<double> maximum(-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max());
        const bool found = mPlotArea->GetDataUnitMinimumsAndMaximums(minimum, maximum);
        ZUndoStack* stack = ZUndoStack::Instance();
        stack->BeginMacro(QStringLiteral("AutoScale"));
        if (mHorizontalAxis != nullptr)
        {
            // The record is made before the range changes and updated after it, so that it can
            // hold the state on both sides; it must be pushed before EndMacro to belong to the
            // step.
            auto record = std::make_unique<UndoLinearAxisChange>(mHorizontalAxis, false, false);
            if (found)
                mHorizontalAxis->SetUnitMinimumAndMaximumValues(minimum.x, maximum.x);
            else
                mHorizontalAxis->SetUnitMinimumAndMaximumValues(-1.0, 10.0);
            record->UpdateRedo();
            stack->Push(std::move(record));
        }
        mPlotArea->UICommandToAdjustScalesToFitData(true, false);
        stack->EndMacro();
    }
    update();
}

void KJLineGraph::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    // The clip keeps the outline's outer half inside the widget; save and restore keep it, the
    // brush and the pen from reaching later painting.
    painter->setClipRect(QRectF(QPointF(0, 0), size()));
    painter->setBrush(Qt::white);
    painter->setPen(Qt::white);
    painter->drawRect(QRectF(QPointF(0, 0), size()));
    if (mPlotArea != nullptr && mPlotArea->GetDataArea() != nullptr)
        painter->drawRect(mPlotArea->GetDataArea()->geometry());
    painter->restore();
}
