#pragma once
#include "ZRenderSet.h"

class KJPlotArea;

// The game's render set: game trace renderers, a latest-set bundle per renderer, and data sets added
// automatically only for the target curve and for a named run of the sensor.
class KJRenderSet : public ZRenderSet
{
public:
    KJRenderSet(KJPlotArea* plotArea, ZRenderSetAggregator* aggregator);
    ~KJRenderSet() override;

    // Whether adding the token adds its data sets as well.
    static bool AddsDataSetsOf(const ZDataToken& token);

    void AddPrimaryDataSourceToken(ZDataToken token, bool addData, bool useGivenList,
                                   QVector<ZAvailableDataSetListItem> items, bool flag,
                                   bool pushUndo) override;
    using ZRenderSet::AddPrimaryDataSourceToken;
    ZData::IDataBundle2D* CreateBundleForRenderer() override;
    ZTwoDimensionDataRender* CreateDataRenderer(QGraphicsWidget* parent, ZData::IDataBundle2D* bundle,
                                                ZLinearAxis* xAxis, ZLinearAxis* yAxis,
                                                IRenderSetPlotArea* plotArea, bool keepDefaults,
                                                bool flag) override;
    ZTwoDimensionDataRender* CreateAndInsertRendererForNewDataSet(ZDataToken token, bool flag) override;

    KJPlotArea* GetGamePlotArea() const { return mGamePlotArea; }
    const ZDataToken& GetIndependentToken() const { return mIndependentToken; }
    void SetIndependentToken(const ZDataToken& token) { mIndependentToken = token; }

private:
    KJPlotArea* mGamePlotArea;
    ZDataToken mIndependentToken;
};
