/*
 * Builds the game's plot area from its own axes and render set and connects it to its owner.
 * Construction puts a vertical axis and a render set in place on request, then the horizontal
 * axis. Settings for an axis choice go through AxesOf, which turns the choice into a list of
 * existing axes. Events from the render set are passed to the owner with this plot area as the
 * sender, and are dropped when there is no owner.
 */
#include "KJPlotArea.h"
#include "IDataBundle2D.h"
#include "IPlotAreaOwner.h"
#include "KJLinearAxis.h"
#include "KJRenderSet.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZLinearAxis.h"

KJPlotArea::KJPlotArea(QGraphicsWidget* parent, IPlotAreaOwner* owner, ZData::IDataBundle2D* bundle,
                       bool withRenderSet)
    : ZPlotArea(parent, owner)
{
    // The axis is added first and assigned to the render set before that set is added, so the set
    // never enters the plot area without its dependent axis.
    if (withRenderSet)
    {
        ZLinearAxis* axis = CreateLinearAxis(false);
        AddVerticalAxis(axis, ZAxisUsage(this, ZAxisUsage::LeftDependentAxis, 0));
        ZRenderSet* renderSet = CreateRenderSet();
        Q_ASSERT_X(renderSet != nullptr, "KJPlotArea", "emptyRenderSet");
        renderSet->SetDependentAxis(axis);
        AddRenderSet(renderSet);
    }
    // A horizontal axis that is already there is removed, so that the plot area ends up with one
    // made by CreateLinearAxis.
    if (GetHorizontalAxis() != nullptr)
        DeleteHorizontalAxis();
    AddHorizontalAxis(CreateLinearAxis(true));
    // The bundle is optional; when given, its input 0 becomes the independent axis' measurement.
    if (bundle != nullptr)
        SetIndependentAxisMeasurement(bundle->GetGeneralDataTokenForInput(0));
}

KJPlotArea::~KJPlotArea() = default;

ZRenderSet* KJPlotArea::CreateRenderSet()
{
    return new KJRenderSet(this, GetRenderSetAggregator());
}

// Both kinds of axis are made here, so they share the same colours, naming and lack of minor
// divisions.
ZLinearAxis* KJPlotArea::CreateLinearAxis(bool horizontal)
{
    auto* axis = new KJLinearAxis(this, this, this, this, horizontal);
    // Called once the object is complete, because virtual calls made inside a base constructor do
    // not reach the overrides of KJLinearAxis.
    axis->ConstructionCompleteInitialization();
    axis->SetMajorGridColor(Qt::black);
    axis->SetScaleValueColor(Qt::black);
    axis->SetShowMinorDivisions(false);
    if (ZDataSelectorGraphicsItem* selector = axis->GetMeasurementSelector())
        selector->SetNamingConvention(ZData::NamingConventionID::GenericName);
    return axis;
}

// Takes the first axis the base class lists, or null when it lists none, so callers have to check
// the result.
ZLinearAxis* KJPlotArea::GetFirstDependentAxis() const
{
    QVector<ZLinearAxis*> axes;
    GetAllAxes(axes, nullptr);
    return axes.isEmpty() ? nullptr : axes.first();
}

bool KJPlotArea::GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimums, ZPointEx<double>& maximums)
{
    // The game plots against fixed ranges: the axes' own ranges are the data range, shown or not.
    ZLinearAxis* x = GetHorizontalAxis();
    ZLinearAxis* y = GetFirstDependentAxis();
    // A missing axis leaves its two components as the caller set them, and the result is still
    // true; callers should therefore pass in usable starting values.
    if (x != nullptr)
    {
        minimums.x = x->GetUnitMinimum();
        maximums.x = x->GetUnitMaximum();
    }
    if (y != nullptr)
    {
        minimums.y = y->GetUnitMinimum();
        maximums.y = y->GetUnitMaximum();
    }
    return true;
}

// The owner decides about focus when there is one; the base class answers only without it.
bool KJPlotArea::IsDataAreaFocused()
{
    if (GetOwner() != nullptr)
        return GetOwner()->IsPlotAreaFocused();
    return ZPlotArea::IsDataAreaFocused();
}

// A single choice gives a list of one axis, or an empty list when that axis is missing. AllAxes
// needs both: if one is missing, the list is empty and the other is not changed either.
QList<ZLinearAxis*> KJPlotArea::AxesOf(AffectedAxisChoice choice) const
{
    ZLinearAxis* dependent = GetFirstDependentAxis();
    ZLinearAxis* independent = GetHorizontalAxis();
    switch (choice)
    {
    case DependentAxes:
        return dependent != nullptr ? QList<ZLinearAxis*>{dependent} : QList<ZLinearAxis*>{};
    case IndependentAxis:
        return independent != nullptr ? QList<ZLinearAxis*>{independent} : QList<ZLinearAxis*>{};
    case AllAxes:
        if (dependent != nullptr && independent != nullptr)
            return {dependent, independent};
        return {};
    }
    return {};
}

// Sets the size on the scale values of each chosen axis; an empty list from AxesOf makes the call
// do nothing.
void KJPlotArea::SetMajorDivisionSize(AffectedAxisChoice choice, double size)
{
    for (ZLinearAxis* axis : AxesOf(choice))
        axis->GetScaleValues().SetMajorDivisionSize(size);
}

void KJPlotArea::SetLockDivisionSettings(AffectedAxisChoice choice, bool lock)
{
    for (ZLinearAxis* axis : AxesOf(choice))
        axis->SetLockDivisionSettings(lock);
}

// Affects the first render set only, and only if it is a KJRenderSet; with no render sets or
// another type the token is ignored.
void KJPlotArea::SetRenderSetIndependentToken(const ZDataToken& token)
{
    if (GetRenderSets().isEmpty())
        return;
    if (auto* renderSet = dynamic_cast<KJRenderSet*>(GetRenderSets().first()))
        renderSet->SetIndependentToken(token);
}

// Without an owner the answer is no, so new data sets are added only when an owner agrees.
bool KJPlotArea::RenderSetShouldAddNewDataSet(ZRenderSet&, const ZDataToken& token)
{
    return GetOwner() != nullptr && GetOwner()->ShouldAddNewDataSet(this, token);
}

bool KJPlotArea::GetAvailableDataSetSelection(ZRenderSet&, QVector<ZAvailableDataSetListItem>& items)
{
    if (GetOwner() == nullptr)
    {
        // Emptied so that a false result never comes with items left from an earlier call.
        items.clear();
        return false;
    }
    return GetOwner()->GetAvailableDataSetSelection(items);
}

void KJPlotArea::RenderSetPrimaryDataSourceAdded(ZRenderSet&, const ZDataToken& token)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaPrimaryDataSourceAdded(this, token);
}

void KJPlotArea::RenderSetPrimaryDataSourceRemoved(ZRenderSet&, const ZDataToken& token)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaPrimaryDataSourceRemoved(this, token);
}

// An undeleted source is reported to the owner as an added one, so the owner needs no separate
// case for it.
void KJPlotArea::RenderSetDataSourceUndeleted(ZRenderSet& renderSet, ZData::IDataSource*,
                                              const ZDataToken& token)
{
    RenderSetPrimaryDataSourceAdded(renderSet, token);
}

// The counterpart of the undeleted case: a deleted source reaches the owner as a removed one.
void KJPlotArea::RenderSetDataSourceDeleted(ZRenderSet& renderSet, ZData::IDataSource*,
                                            const ZDataToken& token)
{
    RenderSetPrimaryDataSourceRemoved(renderSet, token);
}

void KJPlotArea::RenderSetRendererBeingCreated(ZRenderSet&, ZTwoDimensionDataRender* renderer)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaRendererBeingCreated(this, renderer);
}

// Passes the state on unchanged; KJLineGraph as the owner answers by repainting the plot area.
void KJPlotArea::RenderSetRendererActivationChanged(ZRenderSet&, const ZDataToken& token, bool active)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaRendererActivationChanged(this, token, active);
}

void KJPlotArea::RenderSetRendererVisibilityChanged(ZRenderSet&, const ZDataToken& token, bool visible)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaRendererVisibilityChanged(this, token, visible);
}

void KJPlotArea::RenderSetRendererDataAttributesChanged(ZRenderSet&, ZTwoDimensionDataRender* renderer)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaRendererDataAttributesChanged(this, renderer);
}

void KJPlotArea::RenderSetRendererDataSetDeleted(ZRenderSet&, ZTwoDimensionDataRender* renderer, bool deleted)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaRendererDataSetDeleted(this, renderer, deleted);
}

void KJPlotArea::RenderSetMeasurementDataDeleted(ZRenderSet&, const ZDataToken& token, bool deleted)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaMeasurementDataDeleted(this, token, deleted);
}

void KJPlotArea::RenderSetMeasurementDataUndeleted(ZRenderSet&, const ZDataToken& token)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaMeasurementDataUndeleted(this, token);
}

void KJPlotArea::RenderSetMeasurementDataSetAdded(ZRenderSet&, ZData::ZDataSetAddedEventArgs& args)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaMeasurementDataSetAdded(this, args);
}

void KJPlotArea::RenderSetRendererNameChanged(ZRenderSet&, ZTwoDimensionDataRender* renderer)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaRendererNameChanged(this, renderer);
}

void KJPlotArea::RenderSetRendererAppearanceChanged(ZRenderSet&, ZTwoDimensionDataRender* renderer)
{
    if (GetOwner() != nullptr)
        GetOwner()->PlotAreaRendererAppearanceChanged(this, renderer);
}

// Switches off scaling both for changed data points and for added data sets. Each member is set
// before its handler is called, so a handler that reads the member finds the new value.
void KJPlotArea::TurnOffAutoScaling()
{
    mAutoScalingBehaviorWhenDataPointChanges = NoAutoScaling;
    OnAutoScalingBehaviorWhenDataPointChangesModified(NoAutoScaling);
    mAutoScalingBehaviorWhenNewDataSetAdded = NoAutoScaling;
    OnAutoScalingBehaviorWhenNewDataSetAddedModified(NoAutoScaling);
}
