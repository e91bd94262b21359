#include "AttachedUndoStack.h"
#include "ZPlotArea/PlotAreaTestSupport.h"
#include "ZRenderSetAggregator.h"
#include "ZTwoDimensionDataRenderAggregator.h"
#include "ZUndoPlotAreaMouseWheelZoom.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <gtest/gtest.h>
#include <optional>

using namespace PlotAreaTest;

namespace
{
struct HorizontalFitCase
{
    const char* name;
    std::optional<std::pair<double, double>> independentRange;
    bool fromZero;
    double minimum;
    double maximum;
};

class ZPlotAreaHorizontalFitTest : public ::testing::TestWithParam<HorizontalFitCase>
{
};

void Wheel(RecordingPlotArea& plotArea, int delta, QPointF position, Qt::KeyboardModifiers modifiers = {})
{
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setDelta(delta);
    event.setPos(position);
    event.setModifiers(modifiers);
    plotArea.wheelEvent(&event);
}

std::pair<double, double> Range(const ZLinearAxis* axis)
{
    return {axis->GetUnitMinimum(), axis->GetUnitMaximum()};
}
} // namespace

TEST_P(ZPlotAreaHorizontalFitTest, FitsTheHorizontalAxisToTheCollectedRangeAsOneUndoStep)
{
    const HorizontalFitCase& row = GetParam();
    KavriTest::AttachedUndoStack undo;
    RecordingOwner owner;
    owner.autoScaleFromZero = row.fromZero;
    RecordingPlotArea plotArea(nullptr, &owner);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    ZTwoDimensionDataRenderAggregator pool(plotArea.GetRenderSetAggregator(), nullptr);
    if (row.independentRange)
    {
        QList<ZPhysicalQuantity> first = PoolList(row.independentRange->first, row.independentRange->second);
        QList<ZPhysicalQuantity> second = PoolList(0.0, 1.0);
        pool.GetUser()->ZTwoDimensionDataRenderAggregatorStatisticsCompleted(
            first, second, IRenderSetAggregatorOwner::AutoScaleRequest);
    }
    const auto before = Range(horizontal);

    plotArea.UICommandToAdjustScalesToFitData(false, true);

    EXPECT_DOUBLE_EQ(horizontal->GetUnitMinimum(), row.minimum);
    EXPECT_DOUBLE_EQ(horizontal->GetUnitMaximum(), row.maximum);
    ASSERT_EQ(undo.MainStack().count(), 1);
    undo.MainStack().undo();
    EXPECT_EQ(Range(horizontal), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ZPlotAreaHorizontalFitTest,
    ::testing::Values(HorizontalFitCase{"NoData", std::nullopt, false, -6.6, 66.6},
                      HorizontalFitCase{"NoDataFromZero", std::nullopt, true, -6.6, 66.6},
                      HorizontalFitCase{"Positive", std::make_pair(2.0, 9.0), false, 2.0, 9.0},
                      HorizontalFitCase{"PositiveFromZero", std::make_pair(2.0, 9.0), true, 0.0, 9.0},
                      HorizontalFitCase{"NegativeFromZero", std::make_pair(-9.0, -2.0), true, -9.0, 0.0}),
    [](const ::testing::TestParamInfo<HorizontalFitCase>& info) { return std::string(info.param.name); });

TEST(ZPlotAreaFitTest, FromZeroPinsOnlyARangeOnOneSideOfZero)
{
    const struct
    {
        double minimum, maximum, expectedMinimum, expectedMaximum;
    } rows[] = {{0.0, 5.0, 0.0, 5.0}, {-3.0, 5.0, -3.0, 5.0}, {2.0, 9.0, 0.0, 9.0}, {-9.0, -2.0, -9.0, 0.0}};
    for (const auto& row : rows)
    {
        double minimum = row.minimum;
        double maximum = row.maximum;
        ZPlotArea::GetMinAndMaxForAutoScaleFromZero(minimum, maximum);
        EXPECT_EQ(minimum, row.expectedMinimum) << row.minimum << ".." << row.maximum;
        EXPECT_EQ(maximum, row.expectedMaximum) << row.minimum << ".." << row.maximum;
    }
}

TEST(ZPlotAreaFitTest, DependentFitFollowsTheSynchronisationMode)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    for (int i = 0; i < 3; ++i)
        plotArea.AddRecordingRenderSet();

    plotArea.UICommandToAdjustScalesToFitData(true, false);
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: fit 1 0", "rs1: fit 1 0", "rs2: fit 1 0"}));
    EXPECT_EQ(undo.MainStack().count(), 0) << "no horizontal record";

    plotArea.journal.clear();
    plotArea.SetLockAllAxisScales(true);
    plotArea.UICommandToAdjustScalesToFitData(true, false);
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: fit ranges 1 0 0 0"}));
}

TEST(ZPlotAreaFitTest, AlignedOriginsCombineTheRenderSetsRatios)
{
    RecordingPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    plotArea.SetLockOrigin(true);
    RecordingRenderSet* above = plotArea.AddRecordingRenderSet();
    above->hasData = true;
    above->dataMinimum = ZPointEx<double>(0.0, 2.0);
    above->dataMaximum = ZPointEx<double>(10.0, 8.0);

    plotArea.UICommandToAdjustScalesToFitData(true, false);
    // One render set keeps its own ratios, applied about the middle of the plot.
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: ratios 0 0.25 0 at 200,150 0 1"}));

    RecordingRenderSet* below = plotArea.AddRecordingRenderSet();
    below->hasData = true;
    below->dataMinimum = ZPointEx<double>(0.0, -6.0);
    below->dataMaximum = ZPointEx<double>(10.0, -3.0);
    plotArea.journal.clear();
    plotArea.UICommandToAdjustScalesToFitData(true, false);
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: commanded", "rs1: commanded", "rs0: fit ranges 1 0 0 0"}));
}

TEST(ZPlotAreaWheelTest, ADeltaZoomsByItsShareOfAStepAndItsSignDecidesTheDirection)
{
    EXPECT_EQ(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(120), 1.1);
    EXPECT_EQ(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(-120), 1.0 / 1.1);
    EXPECT_EQ(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(0), 1.0);
    EXPECT_GT(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(7), 1.0) << "a touchpad's small step zooms in";
    EXPECT_LT(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(-7), 1.0);
    EXPECT_NEAR(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(240), 1.21, 1e-12);
}

TEST(ZPlotAreaWheelTest, StepsInARowUndoAsOneAndRedoToTheLast)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    ZLinearAxis* dependent = plotArea.AddRecordingRenderSet()->GetDependentAxis();
    const auto horizontalBefore = Range(horizontal);
    const auto dependentBefore = Range(dependent);

    for (int i = 0; i < 3; ++i)
        Wheel(plotArea, 120, QPointF(200, 100));
    Wheel(plotArea, 0, QPointF(200, 100));
    const auto horizontalAfter = Range(horizontal);
    const auto dependentAfter = Range(dependent);
    EXPECT_NEAR(horizontalAfter.second - horizontalAfter.first,
                (horizontalBefore.second - horizontalBefore.first) * 1.331, 1e-9);

    ASSERT_EQ(undo.MainStack().count(), 1);
    EXPECT_EQ(undo.MainStack().text(0), "ZPA Data Area Mousewheel Zoom");
    EXPECT_EQ(undo.MainStack().command(0)->id(), 797);
    undo.MainStack().undo();
    EXPECT_EQ(Range(horizontal), horizontalBefore);
    EXPECT_EQ(Range(dependent), dependentBefore);
    undo.MainStack().redo();
    EXPECT_EQ(Range(horizontal), horizontalAfter);
    EXPECT_EQ(Range(dependent), dependentAfter);
}

TEST(ZPlotAreaWheelTest, StepsOnAnotherPlotKeepTheirOwnUndo)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea first(nullptr, nullptr);
    RecordingPlotArea second(nullptr, nullptr);
    UseFixedHorizontalAxis(first);
    ZLinearAxis* axis = UseFixedHorizontalAxis(second);
    const auto before = Range(axis);

    Wheel(first, 120, QPointF(200, 100));
    Wheel(second, 120, QPointF(200, 100));
    ASSERT_EQ(undo.MainStack().count(), 2);
    undo.MainStack().undo();
    EXPECT_EQ(Range(axis), before);
}

TEST(ZPlotAreaWheelTest, ThePointerPositionCountsFromTheDataArea)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    ASSERT_EQ(plotArea.GetDataArea()->geometry().topLeft(), QPointF(8, 5));
    const double atPointer = horizontal->PixelToValue(100);

    Wheel(plotArea, -120, QPointF(108, 55));

    EXPECT_NEAR(horizontal->ValueToPixel(atPointer), 100.0, 1e-6);
    EXPECT_NE(horizontal->PixelToValue(200), 0.0);
}

TEST(ZPlotAreaWheelTest, ModifiersChooseTheAxesAndTheCentre)
{
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        bool horizontalZooms;
        bool dependentZooms;
    } rows[] = {{Qt::NoModifier, true, true},
                {Qt::ShiftModifier, true, false},
                {Qt::ControlModifier, false, true},
                {Qt::ShiftModifier | Qt::ControlModifier, false, false}};
    for (const auto& row : rows)
    {
        KavriTest::AttachedUndoStack undo;
        RecordingPlotArea plotArea(nullptr, nullptr);
        ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
        ZLinearAxis* dependent = plotArea.AddRecordingRenderSet()->GetDependentAxis();
        const auto horizontalBefore = Range(horizontal);
        const auto dependentBefore = Range(dependent);

        Wheel(plotArea, 120, QPointF(150, 100), row.modifiers);

        EXPECT_EQ(Range(horizontal) != horizontalBefore, row.horizontalZooms) << int(row.modifiers);
        EXPECT_EQ(Range(dependent) != dependentBefore, row.dependentZooms) << int(row.modifiers);
        EXPECT_EQ(undo.MainStack().count(), 1);
    }

    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    const double centreX = 200.0 - plotArea.GetDataArea()->geometry().x();
    const double atCentre = horizontal->PixelToValue(static_cast<int>(centreX));
    Wheel(plotArea, 120, QPointF(20, 20), Qt::AltModifier);
    EXPECT_NEAR(horizontal->ValueToPixel(atCentre), static_cast<int>(centreX), 1e-6);
}

TEST(ZPlotAreaTranslationTest, APressWithoutADragLeavesNoTranslationPendingOnAnyAxis)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    plotArea.AddRecordingRenderSet();
    plotArea.SetSelfLayout(false);
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);

    plotArea.DataAreaMousePress(&press);
    plotArea.DataAreaTranslationCancelled(nullptr);
    plotArea.DataAreaTranslationCompleted(nullptr);

    EXPECT_EQ(undo.MainStack().count(), 0);
}
