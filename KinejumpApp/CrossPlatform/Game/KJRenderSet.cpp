/*
 * Builds the renderers that draw the game's traces, each on a bundle of its own. For a new data
 * set, a bundle is created, its inputs are connected with the independent data on 0 and the
 * dependent data on 1, and a renderer is then requested for it. If a step fails, the bundle
 * returns to the repository. The independent source depends on the data: user-entered curves use
 * the stored token, other data uses the plot area's independent measurement.
 */
#include "KJRenderSet.h"
#include "IDataBundle2D.h"
#include "IRepository.h"
#include "KJPlotArea.h"
#include "KJTwoDimensionDataRender.h"
#include "ZLinearAxis.h"

// The base class receives the same plot area; the typed copy spares callers of GetGamePlotArea a
// cast. It is not owned here.
KJRenderSet::KJRenderSet(KJPlotArea* plotArea, ZRenderSetAggregator* aggregator)
    : ZRenderSet(plotArea, aggregator), mGamePlotArea(plotArea)
{
}

KJRenderSet::~KJRenderSet() = default;

bool KJRenderSet::AddsDataSetsOf(const ZDataToken& token)
{
    const ZData::DataSourceType::Enum type = token.GetDataSourceType();
    if (ZData::DataSourceType::IsUserEnteredDataMeasurement(type))
        return true;
    // A sensor token without a data set identifier does not name a particular run, so its existing
    // data sets are not pulled in. Types other than these two are refused as well.
    return ZData::DataSourceType::IsSensorMeasurement(type) && !token.GetDataSetID().IsNull();
}

void KJRenderSet::AddPrimaryDataSourceToken(ZDataToken token, bool addData, bool useGivenList,
                                            QVector<ZAvailableDataSetListItem> items, bool flag,
                                            bool pushUndo)
{
    // The token itself is still handed on; only the adding of its data sets is narrowed. A
    // caller's false stays false, whatever the type.
    ZRenderSet::AddPrimaryDataSourceToken(token, addData && AddsDataSetsOf(token), useGivenList, items, flag,
                                          pushUndo);
}

ZData::IDataBundle2D* KJRenderSet::CreateBundleForRenderer()
{
    ZData::IDataBundle2D* bundle = ZRenderSet::CreateBundleForRenderer();
    if (bundle != nullptr)
        bundle->SetAllInputsTrackingModeForLatestDataSet(ZData::InputLatestDataSetTrackingMode::Follow);
    return bundle;
}

// Expects a bundle whose inputs are already connected. On null the bundle remains the caller's to
// release, as CreateAndInsertRendererForNewDataSet does.
ZTwoDimensionDataRender* KJRenderSet::CreateDataRenderer(QGraphicsWidget* parent,
                                                         ZData::IDataBundle2D* bundle, ZLinearAxis* xAxis,
                                                         ZLinearAxis* yAxis, IRenderSetPlotArea* plotArea,
                                                         bool keepDefaults, bool flag)
{
    // Model curves are not drawn by the game.
    if (bundle == nullptr || !bundle->IsDiscreteData())
        return nullptr;
    auto* renderer = new KJTwoDimensionDataRender(parent, bundle, this, xAxis, yAxis,
                                                  plotArea != nullptr ? plotArea->GetPlotArea() : nullptr,
                                                  GetRendererAggregator(), false, flag, this);
    if (!keepDefaults && plotArea != nullptr)
        renderer->SetBaseFont(plotArea->GetRendererProperties().GetBaseFont());
    // Input 0 gets the unit of the independent axis and input 1 that of the dependent axis,
    // matching the order in which the inputs are connected.
    bundle->SetUnitForInput(0, GetIndependentAxisUnitOfMeasureID());
    bundle->SetUnitForInput(1, GetDependentAxisUnitOfMeasureID());
    return renderer;
}

ZTwoDimensionDataRender* KJRenderSet::CreateAndInsertRendererForNewDataSet(ZDataToken token, bool flag)
{
    ZData::IDataBundle2D* bundle = CreateBundleForRenderer();
    if (bundle == nullptr)
        return nullptr;
    // A bundle no renderer takes goes back to the repository rather than staying with no owner.
    auto release = [bundle]()
    {
        if (ZData::IRepository* repository = ZData::Repository())
            repository->ReleaseBundleInterface(bundle);
    };
    bundle->DisableBundleStatistics(true);
    bundle->LockInputDataSetTracking(0);
    bundle->LockInputDataSetTracking(1);
    ZLinearAxis* dependent = GetDependentAxis();
    // The token is a by-value copy, so the unit chosen here does not reach the caller's token. It
    // has to be set before the token is connected; without a dependent axis the token keeps its
    // own unit.
    if (dependent != nullptr)
        token.SetCompatibleUnitOfMeasure(dependent->GetAxisUnitOfMeasure());
    bundle->ConnectInputToData(1, token);
    ZPlotArea* plotArea = GetPlotArea();
    if (plotArea == nullptr)
    {
        release();
        return nullptr;
    }
    // A target curve brings its own time base, so its x values come from the stored token; a
    // sensor run shares the measurement of the plot's independent axis.
    if (ZData::DataSourceType::IsUserEnteredDataMeasurement(token.GetDataSourceType()))
        bundle->ConnectInputToData(0, mIndependentToken);
    else
        bundle->ConnectInputToData(0, plotArea->GetIndependentAxisMeasurement());
    ZTwoDimensionDataRender* renderer = CreateDataRenderer(
        plotArea->GetDataArea(), bundle, GetIndependentAxis(), dependent, plotArea, false, flag);
    // Reached when the bundle does not hold discrete data, for example; without the release it
    // would stay in the repository with no renderer using it.
    if (renderer == nullptr)
    {
        release();
        return nullptr;
    }
    renderer->UpdateGeometry();
    return renderer;
}
