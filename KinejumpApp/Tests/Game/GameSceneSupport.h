#pragma once
#include "KJPlotArea.h"
#include "KJRenderSet.h"
#include "KJTwoDimensionDataRender.h"
#include "TraceTestBundle.h"
#include "ZLinearAxis.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

namespace KJTest
{
// A test bundle whose dependent input names a column of the given kind: a sensor's live measurement or
// entered data such as a target curve.
class GameTraceBundle : public TraceTestBundle
{
public:
    explicit GameTraceBundle(ZData::DataSourceType::Enum kind) : mKind(kind) {}
    ZDataToken GetDataTokenForInput(unsigned int input) const override
    {
        if (input == 1)
            return ZDataToken(ExperimentUID::Null, ExperimentUID::Null, mKind, ZData::UnitType::Unitless);
        return TraceTestBundle::GetDataTokenForInput(input);
    }

private:
    ZData::DataSourceType::Enum mKind;
};

// The game's plot area in a scene of its own, -3..10 s across and 0..2 m up, with its render set.
class GamePlot
{
public:
    GamePlot()
    {
        plotArea = new KJPlotArea(nullptr, nullptr, nullptr, true);
        scene.addItem(plotArea);
        plotArea->resize(600, 500);
        plotArea->LayoutAxesAndDataArea();
        plotArea->GetHorizontalAxis()->SetUnitMinimumAndMaximumValues(-3.0, 10.0);
        plotArea->GetFirstDependentAxis()->SetUnitMinimumAndMaximumValues(0.0, 2.0);
        renderSet = dynamic_cast<KJRenderSet*>(plotArea->GetRenderSets().first());
    }

    KJTwoDimensionDataRender* Add(ZData::DataSourceType::Enum kind, const QVector<QPointF>& rows)
    {
        bundles.push_back(std::make_unique<GameTraceBundle>(kind));
        for (const QPointF& row : rows)
            bundles.back()->AddRow(row.x(), row.y());
        auto* renderer = renderSet->CreateDataRenderer(
            plotArea->GetDataArea(), bundles.back().get(), plotArea->GetHorizontalAxis(),
            plotArea->GetFirstDependentAxis(), plotArea, false, true);
        if (renderer != nullptr)
            renderer->UpdateGeometry();
        return dynamic_cast<KJTwoDimensionDataRender*>(renderer);
    }

    // Runs the renderer's drawing of all its rows into an image of the data area.
    static QImage Paint(KJTwoDimensionDataRender& renderer)
    {
        QImage image(renderer.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        renderer.BeginGetNextDataPoint();
        QPainter painter(&image);
        renderer.paint(&painter, nullptr, nullptr);
        return image;
    }

    // Declared first so that they outlive the renderers reading them.
    std::vector<std::unique_ptr<GameTraceBundle>> bundles;
    QGraphicsScene scene;
    KJPlotArea* plotArea = nullptr;
    KJRenderSet* renderSet = nullptr;
};
} // namespace KJTest
