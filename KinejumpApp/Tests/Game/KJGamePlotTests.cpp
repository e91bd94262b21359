/*
 * Checks how the game draws its traces and when the off-scale arrow appears. GamePlot supplies a
 * plot area, and its Add gives back a trace over a bundle whose points and collecting flag the
 * tests change directly. Such a change shows in the marker only after the trace is painted again,
 * whereas the end of a recording hides the arrow through an event without a paint. The remaining
 * tests cover the axes' ranges, the choice of data sets and the number of subscriptions to a
 * bundle.
 */
#include "GameSceneSupport.h"
#include "IExperimentControl.h"
#include "KJLinearAxis.h"
#include "KJSingleValueRenderer.h"
#include "ZArrowHead.h"
#include "ZExperimentControlEventArgs.h"

#include <gtest/gtest.h>

using KJTest::GamePlot;
using ZData::DataSourceType;

TEST(KJGamePlotTest, TheLiveTraceIsRedAndThickerThanTheBlackTarget)
{
    GamePlot plot;
    // The source type alone makes the difference here: both traces get the same single point, but
    // the sensor's is live and the user-entered one is the target.
    KJTwoDimensionDataRender* live = plot.Add(DataSourceType::SensorMeasurement, {{0, 1}});
    KJTwoDimensionDataRender* target = plot.Add(DataSourceType::UserEnteredMeasurement, {{0, 1}});
    ASSERT_NE(live, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(live->IsLive());
    EXPECT_EQ(live->GetBaseColor(), QColor(Qt::red));
    EXPECT_EQ(live->GetLineThicknessSetting(), 4);
    EXPECT_FALSE(target->IsLive());
    EXPECT_EQ(target->GetBaseColor(), QColor(Qt::black));
    EXPECT_EQ(target->GetLineThicknessSetting(), 3);
    EXPECT_FALSE(live->GetShowDataPoints());
    EXPECT_FALSE(live->GetShowDataSymbol());
    // The marker exists as soon as the trace does, but it has no direction until a paint finds the
    // newest point off the scale.
    ASSERT_NE(live->GetMarker(), nullptr);
    EXPECT_EQ(live->GetMarker()->mDirection, KJSingleValueRenderer::NoArrow);
}

// While data is collected the newest point decides: above the range an upward arrow on the top edge at
// its x, below a downward one on the bottom edge, in range none.
TEST(KJGamePlotTest, TheOffScaleArrowFollowsTheNewestPointWhileCollecting)
{
    GamePlot plot;
    // The vertical range is 0 to 2, so the newest point at y = 3 lies above it while the older one
    // at y = 1 is inside.
    KJTwoDimensionDataRender* live = plot.Add(DataSourceType::SensorMeasurement, {{0, 1}, {4, 3}});
    ASSERT_NE(live, nullptr);
    KJSingleValueRenderer* marker = live->GetMarker();
    plot.bundles.back()->collecting = true;

    GamePlot::Paint(*live);
    QPointF newest;
    // A point above the range still gets a pixel location, and its x is where the arrow has to
    // stand.
    ASSERT_TRUE(live->ComputeEffectivePixelLocation(ZDataValue(4.0), ZDataValue(3.0), newest));
    EXPECT_EQ(marker->mDirection, KJSingleValueRenderer::Above);
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->mXPosition, newest.x());
    EXPECT_EQ(marker->mArrowColor, QColor(Qt::red));
    EXPECT_NEAR(marker->ArrowBounds().top(), 1.0, 1e-9);

    // Only the newest point changes, and the paint that follows makes the marker decide again:
    // -0.5 is below 0, and later 1.5 is back in range.
    plot.bundles.back()->ys[1] = ZDataValue(-0.5);
    GamePlot::Paint(*live);
    EXPECT_EQ(marker->mDirection, KJSingleValueRenderer::Below);
    EXPECT_TRUE(marker->isVisible());
    EXPECT_NEAR(marker->ArrowBounds().bottom(), marker->size().height() - 1.0, 1e-9);

    plot.bundles.back()->ys[1] = ZDataValue(1.5);
    GamePlot::Paint(*live);
    EXPECT_FALSE(marker->isVisible());

    // The value goes off the scale again, so the missing arrow can only be due to the collecting
    // flag.
    plot.bundles.back()->ys[1] = ZDataValue(3.0);
    plot.bundles.back()->collecting = false;
    GamePlot::Paint(*live);
    EXPECT_FALSE(marker->isVisible()) << "no arrow once nothing is collected";
}

TEST(KJGamePlotTest, TheRangeInForceWhenTheTraceWasMadeDecides)
{
    GamePlot plot;
    KJTwoDimensionDataRender* live = plot.Add(DataSourceType::SensorMeasurement, {{0, 1}, {4, 2.5}});
    ASSERT_NE(live, nullptr);
    // The axis is widened after the trace was made. Measured against the new maximum of 3 the
    // point at 2.5 would be in range, but the trace keeps its maximum of 2, so the arrow points
    // up.
    plot.plotArea->GetFirstDependentAxis()->SetUnitMinimumAndMaximumValues(0.0, 3.0);
    plot.bundles.back()->collecting = true;
    GamePlot::Paint(*live);
    EXPECT_EQ(live->GetRangeMaximum().y, 2.0);
    EXPECT_EQ(live->GetMarker()->mDirection, KJSingleValueRenderer::Above);
}

TEST(KJGamePlotTest, TheEndOfARecordingTakesTheArrowAway)
{
    GamePlot plot;
    KJTwoDimensionDataRender* live = plot.Add(DataSourceType::SensorMeasurement, {{0, 1}, {4, 3}});
    ASSERT_NE(live, nullptr);
    plot.bundles.back()->collecting = true;
    GamePlot::Paint(*live);
    ASSERT_TRUE(live->GetMarker()->isVisible());

    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    ASSERT_EQ(control->GetState(), ExperimentControls::State::Idle);
    // The event is built by hand and tells of a change from Recording to Idle, although control
    // has been Idle throughout. No paint follows it, so the handler itself must hide the arrow.
    const ExperimentControls::ZExperimentControlEventArgs ended(
        Namespaces::ZNumberedObjectID(), ExperimentControls::State::Recording,
        ExperimentControls::State::Idle, ZData::RecordingMode::Continuous, true);
    control->StateChanged.Raise(*control, ended);
    EXPECT_FALSE(live->GetMarker()->isVisible());
}

// The marker reaches across the whole data area, so its arrow at the newest point's x stays inside it.
TEST(KJGamePlotTest, TheMarkersRectangleHoldsItsArrowWhereverThePointIs)
{
    GamePlot plot;
    // On an axis from -3 to 10 the point at x = 9 lies close to the right edge, where a marker
    // that is too narrow would lose its arrow.
    KJTwoDimensionDataRender* live = plot.Add(DataSourceType::SensorMeasurement, {{0, 1}, {9, 3}});
    ASSERT_NE(live, nullptr);
    KJSingleValueRenderer* marker = live->GetMarker();
    plot.bundles.back()->collecting = true;
    GamePlot::Paint(*live);
    marker->UpdateGeometry();
    ASSERT_EQ(marker->mDirection, KJSingleValueRenderer::Above);
    const QRectF own(QPointF(0, 0), marker->size());
    // The arrow stands further right than 45 pixels plus the label's width, so a rectangle fitted
    // to the label alone could not hold it.
    EXPECT_GT(marker->mXPosition, 45.0 + marker->MeasureText(marker->GetLabel()).width());
    EXPECT_TRUE(own.contains(marker->ArrowBounds())) << "arrow outside the marker's rectangle";
}

// Each arrow keeps the outline of its own dimensions, whichever was drawn first.
TEST(KJGamePlotTest, TheGamesArrowAndThePlotsMarkerKeepTheirOwnOutlines)
{
    GamePlot plot;
    KJTwoDimensionDataRender* live = plot.Add(DataSourceType::SensorMeasurement, {{0, 1}});
    ASSERT_NE(live, nullptr);
    const ZArrowHead plotMarker(4.0, 19.0, 7.0, 2.0);
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The plot's marker is drawn before and after the game's arrow. An outline shared between them
    // would then take the size of one and fail one of the checks below.
    plotMarker.DrawArrowHead(painter, QPointF(50, 50), 0, Qt::black, Qt::red);
    live->GetMarker()->GetArrowHead().DrawArrowHead(painter, QPointF(150, 150), 0, Qt::black, Qt::red);
    plotMarker.DrawArrowHead(painter, QPointF(50, 150), 0, Qt::black, Qt::red);
    const QPolygonF game = live->GetMarker()->GetArrowHead().GetOutline();
    ASSERT_EQ(game.size(), 7);
    EXPECT_EQ(game[1], QPointF(20, 18));
    EXPECT_EQ(game[3], QPointF(10, 50));
    ASSERT_EQ(plotMarker.GetOutline().size(), 7);
    // The points agree with the constructor's numbers: 4 and 7 give this one, and half of 4 with
    // 19 gives the tip.
    EXPECT_EQ(plotMarker.GetOutline()[1], QPointF(4, 7));
    EXPECT_EQ(plotMarker.GetOutline()[3], QPointF(2, 19));
}

TEST(KJGamePlotTest, TheGameAxesReportTheirOwnRangesAsTheDataRange)
{
    GamePlot plot;
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    // No trace has been added, so these limits can come only from the axes and not from data.
    EXPECT_TRUE(plot.plotArea->GetDataUnitMinimumsAndMaximums(minimum, maximum));
    EXPECT_EQ(minimum, ZPointEx<double>(-3.0, 0.0));
    EXPECT_EQ(maximum, ZPointEx<double>(10.0, 2.0));
    EXPECT_NE(dynamic_cast<KJLinearAxis*>(plot.plotArea->GetHorizontalAxis()), nullptr);

    KJPlotArea bare(nullptr, nullptr, nullptr, false);
    EXPECT_NE(dynamic_cast<KJLinearAxis*>(bare.GetHorizontalAxis()), nullptr)
        << "a plot area without render set still takes a game horizontal axis";
    // The division is read first because the test only asks that it stays the same, whatever its
    // default is.
    const double before = bare.GetHorizontalAxis()->GetScaleValues().State().MajorDivisionSize;
    bare.SetMajorDivisionSize(IPlotAreaBehaviorControl::AllAxes, 123.0);
    EXPECT_EQ(bare.GetHorizontalAxis()->GetScaleValues().State().MajorDivisionSize, before)
        << "both axes are needed for the choice of all";
}

TEST(KJGamePlotTest, OnlyTargetsAndNamedSensorRunsBringTheirDataSets)
{
    // The tokens below pair this ID or Null with a source type. A sensor token needs the ID, a
    // user-entered one passes without it, and a calculation is refused even with it.
    const ExperimentUID set =
        ExperimentUID::FromString(QStringLiteral("{00000000-0000-0000-0000-000000000005}"));
    EXPECT_TRUE(KJRenderSet::AddsDataSetsOf(
        ZDataToken(ExperimentUID::Null, ExperimentUID::Null, DataSourceType::UserEnteredMeasurement, {})));
    EXPECT_TRUE(KJRenderSet::AddsDataSetsOf(
        ZDataToken(ExperimentUID::Null, set, DataSourceType::SensorMeasurement, {})));
    EXPECT_FALSE(KJRenderSet::AddsDataSetsOf(
        ZDataToken(ExperimentUID::Null, ExperimentUID::Null, DataSourceType::SensorMeasurement, {})));
    EXPECT_FALSE(
        KJRenderSet::AddsDataSetsOf(ZDataToken(ExperimentUID::Null, set, DataSourceType::Calculation, {})));
}

// The library renderer already hands its bundle's changes to the game's handler: the game adds no second
// subscription, which would run every change twice.
TEST(KJGamePlotTest, EachBundleChangeReachesTheGameTraceOnce)
{
    GamePlot plot;
    KJTwoDimensionDataRender* live = plot.Add(DataSourceType::SensorMeasurement, {{0, 1}});
    ASSERT_NE(live, nullptr);
    // The second bundle is stored in the plot's list, so it outlives the library renderer made in
    // the block below.
    plot.bundles.push_back(std::make_unique<KJTest::GameTraceBundle>(DataSourceType::SensorMeasurement));
    TraceTestBundle& plain = *plot.bundles.back();
    {
        ZTwoDimensionDataRender library(
            plot.plotArea->GetDataArea(), &plain, nullptr, nullptr, plot.plotArea->GetHorizontalAxis(),
            plot.plotArea->GetFirstDependentAxis(), plot.plotArea, nullptr, false, true);
        // The counts are compared while both renderers are alive: one bundle serves the game's
        // trace, the other a plain library trace. Equal counts mean that the game added no
        // subscription of its own.
        EXPECT_EQ(live->GetDataBundle()->BundleDataChanged.GetDelegateCount(),
                  plain.BundleDataChanged.GetDelegateCount());
    }
}
