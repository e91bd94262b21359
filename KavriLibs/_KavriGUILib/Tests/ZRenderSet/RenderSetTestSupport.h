#pragma once
#include "TraceTestBundle.h"
#include "ZPlotArea/PlotAreaTestSupport.h"
#include "ZRenderSet.h"
#include "ZTwoDimensionDataRender.h"

#include <QGraphicsScene>
#include <memory>
#include <vector>

namespace RenderSetTest
{
// The test plot area that lets its render sets follow new data sets, as the game's does.
class FollowingPlotArea : public PlotAreaTest::TestPlotArea
{
public:
    using TestPlotArea::TestPlotArea;
    bool RenderSetShouldAddNewDataSet(ZRenderSet&, const ZDataToken&) override { return true; }
};

// A plot area with both axes, one render set on its left axis and bundles the test fills; the render
// set is the real one.
class RenderSetPlot
{
public:
    RenderSetPlot()
    {
        plotArea.DeleteHorizontalAxis();
        horizontal = new PlotAreaTest::FixedAxis(&plotArea, true, 20.0);
        plotArea.AddHorizontalAxis(horizontal);
        vertical = new PlotAreaTest::FixedAxis(&plotArea, false, 30.0);
        plotArea.AddVerticalAxis(vertical, ZAxisUsage(&plotArea, ZAxisUsage::LeftDependentAxis, 0));
        plotArea.resize(600.0, 500.0);
        renderSet = std::make_unique<ZRenderSet>(&plotArea, plotArea.GetRenderSetAggregator());
        renderSet->SetPlotArea(&plotArea);
        renderSet->SetDependentAxis(vertical);
        scene.addItem(&plotArea);
    }

    ~RenderSetPlot()
    {
        renderSet.reset();
        scene.removeItem(&plotArea);
    }

    // A renderer the render set owns over a new test bundle.
    ZTwoDimensionDataRender* Add(bool discrete = true, bool show = true)
    {
        bundles.push_back(std::make_unique<TraceTestBundle>());
        bundles.back()->discrete = discrete;
        return renderSet->CreateDataRenderer(plotArea.GetDataArea(), bundles.back().get(), horizontal,
                                             vertical, &plotArea, false, show);
    }

    // Declared first so that they outlive the renderers reading them.
    std::vector<std::unique_ptr<TraceTestBundle>> bundles;
    QGraphicsScene scene;
    FollowingPlotArea plotArea{nullptr, nullptr};
    PlotAreaTest::FixedAxis* horizontal = nullptr;
    PlotAreaTest::FixedAxis* vertical = nullptr;
    std::unique_ptr<ZRenderSet> renderSet;
};
} // namespace RenderSetTest
