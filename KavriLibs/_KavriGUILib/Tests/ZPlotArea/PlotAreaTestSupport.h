#pragma once
#include "IPlotAreaOwner.h"
#include "ZAxisUsage.h"
#include "ZLinearAxis.h"
#include "ZPlotArea.h"

#include <QStringList>
#include <optional>

namespace PlotAreaTest
{
// The plot area as the game derives it, with the render-set callbacks that only the game answers left
// empty.
class TestPlotArea : public ZPlotArea
{
public:
    using ZPlotArea::ZPlotArea;

    void RenderSetPrimaryDataSourceAdded(ZRenderSet&, const ZDataToken&) override {}
    void RenderSetPrimaryDataSourceRemoved(ZRenderSet&, const ZDataToken&) override {}
    void RenderSetDataSourceUndeleted(ZRenderSet&, ZData::IDataSource*, const ZDataToken&) override {}
    void RenderSetDataSourceDeleted(ZRenderSet&, ZData::IDataSource*, const ZDataToken&) override {}
    void RenderSetRendererBeingCreated(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetChangingVisibilityForNewDataSet(ZRenderSet&, bool) override {}
    void RenderSetRendererRequestingActivationChange(ZRenderSet&, const ZDataToken&, bool, bool,
                                                     bool) override
    {
    }
    void RenderSetRendererActivationChanged(ZRenderSet&, const ZDataToken&, bool) override {}
    void RenderSetRendererDataAttributesChanged(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetRendererTypeChanged(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetRendererDataSetDeleted(ZRenderSet&, ZTwoDimensionDataRender*, bool) override {}
    void RenderSetMeasurementDataDeleted(ZRenderSet&, const ZDataToken&, bool) override {}
    void RenderSetMeasurementDataUndeleted(ZRenderSet&, const ZDataToken&) override {}
    void RenderSetMeasurementDataSetAdded(ZRenderSet&, ZData::ZDataSetAddedEventArgs&) override {}
    void RenderSetCurveFitDisplayItemActivationChanged(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemVisibilityChanged(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemEnabledChange(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemBeingDestroyed(ZRenderSet&, ZCurveFitDisplayItem*) override {}
};

// An axis of a chosen thickness whose division layout a test may dictate.
class FixedAxis : public ZLinearAxis
{
public:
    struct Divisions
    {
        int minor;
        int major;
        double first;
        double size;
        double zeroTolerance;
    };

    FixedAxis(ZPlotArea* plotArea, bool horizontal, double thickness)
        : ZLinearAxis(plotArea, plotArea, plotArea, horizontal, true), mThickness(thickness)
    {
        ConstructionCompleteInitialization();
    }

    double GetCriticalDimension() const override { return mThickness; }

    void GetDivisionSettings(int* minor, int* major, double* first, double* size, double* zeroTolerance,
                             int* precision) const override
    {
        ZLinearAxis::GetDivisionSettings(minor, major, first, size, zeroTolerance, precision);
        if (!mDivisions)
            return;
        *minor = mDivisions->minor;
        *major = mDivisions->major;
        *first = mDivisions->first;
        *size = mDivisions->size;
        *zeroTolerance = mDivisions->zeroTolerance;
    }

    std::optional<Divisions> mDivisions;

private:
    double mThickness;
};

// Answers the plot area as the test sets it up and writes down what it is told.
class RecordingOwner : public IPlotAreaOwner
{
public:
    void PlotAreaBeingDestroyed(ZPlotArea*) override { journal << "destroyed"; }
    void PlotAreaLayoutChanged(ZPlotArea*) override { journal << "layout changed"; }
    void PlotAreaRequestedHorizontalSizeChange(ZPlotArea*) override { journal << "wants width"; }
    void PlotAreaRequestedVerticalSizeChange(ZPlotArea*) override { journal << "wants height"; }
    void PlotAreaDependentAxisAdded(ZPlotArea*, ZAxisUsage usage) override
    {
        journal << QStringLiteral("axis added %1 %2").arg(usage.GetAxisRole()).arg(usage.GetIndex());
    }
    void PlotAreaDependentAxisRemoved(ZPlotArea*, ZAxisUsage usage) override
    {
        journal << QStringLiteral("axis removed %1 %2").arg(usage.GetAxisRole()).arg(usage.GetIndex());
    }
    void GetDependentAxesReservedSpace(double& left, double& right) override
    {
        left = reservedLeft;
        right = reservedRight;
    }
    int GetAxisRearrangementMode() override { return rearrangementMode; }

    QStringList journal;
    int rearrangementMode = 0;
    double reservedLeft = 8.0;
    double reservedRight = 8.0;
};

// A 400 x 300 plot area whose horizontal axis is 20 pixels high: with no dependent axes its data area is
// (8, 5, 384, 270).
inline FixedAxis* UseFixedHorizontalAxis(ZPlotArea& plotArea)
{
    plotArea.DeleteHorizontalAxis();
    auto* axis = new FixedAxis(&plotArea, true, 20.0);
    plotArea.AddHorizontalAxis(axis);
    plotArea.resize(400.0, 300.0);
    return axis;
}

inline FixedAxis* AddLeftAxis(ZPlotArea& plotArea, double thickness)
{
    auto* axis = new FixedAxis(&plotArea, false, thickness);
    plotArea.AddVerticalAxis(
        axis, ZAxisUsage(&plotArea, ZAxisUsage::LeftDependentAxis, plotArea.GetLeftAxes().size()));
    return axis;
}
} // namespace PlotAreaTest
