/*
 * Drives a trace renderer through its data bundle and watches how it reacts to changes. Appended
 * rows must continue a drawing from where it stands, while other changes to the data start it
 * again from row zero. Appended rows and new statistics also make the renderer ask the axes to
 * bring values into view, and the test axes record those requests. The remaining tests cover the
 * margins around the data, the extent of uncertainty and the switch to drawing off screen. A test
 * builds the renderer before it raises the change under test.
 */
#include "ZDataStatsEventArgs.h"
#include "ZTwoDimensionDataRender/TracePlot.h"

#include <gtest/gtest.h>

using namespace TraceTest;
using Change = ZData::DataValueChangeAction;

namespace
{
// A recording of `rows` rows along x 0.05 apart, drawn as far as it goes.
void StartRecording(TracePlot& plot, int rows)
{
    // The bundle counts as collecting before its first row arrives and stays so, since the tests
    // append more or raise changes afterwards.
    plot.bundle->collecting = true;
    for (int i = 0; i < rows; ++i)
        plot.bundle->AddRow(0.05 * i, 0.5 + 0.002 * i);
    plot.Build();
    plot.DrawAll(3);
}
// Counts the pixels that show the trace, so a comparison of two blank images can be told from a
// real match.
int RedPixels(const QImage& image)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += IsRed(image.pixel(x, y)) ? 1 : 0;
    return red;
}
} // namespace

TEST(TraceChangesTest, AppendedRowsExtendTheRunningDrawing)
{
    TracePlot plot;
    StartRecording(plot, 100);
    ZTwoDimensionDataRender& renderer = *plot.renderer;
    ASSERT_EQ(renderer.GetIterationIndex(), 100u);
    const int segments = renderer.GetConnectingSegments().size();

    QVector<QPointF> rows;
    for (int i = 100; i < 150; ++i)
        rows.append(QPointF(0.05 * i, 0.5));
    // Appending alone draws nothing: the last row to draw moves to 149, but the position stays at
    // 100 and the segments stay as they are. The next pass draws the 50 new rows and ends at 150.
    plot.bundle->Append(rows);
    EXPECT_EQ(renderer.GetIterationLastIndex(), 149);
    EXPECT_EQ(renderer.GetIterationIndex(), 100u);
    EXPECT_EQ(renderer.GetConnectingSegments().size(), segments);
    QImage image(400, 300, QImage::Format_ARGB32);
    plot.Pass(image);
    EXPECT_EQ(renderer.GetIterationIndex(), 150u);
}

TEST(TraceChangesTest, ChangesToExistingRowsRestartFromRowZero)
{
    for (const Change::Enum change :
         {Change::Inserted, Change::Modified, Change::Deleted, Change::Attribute_Exclusion})
    {
        TracePlot plot;
        StartRecording(plot, 100);
        plot.bundle->RaiseChange(10, 20, change);
        // The index is unsigned, and this is its largest value: one step on from it wraps to row
        // 0, so no row counts as drawn.
        EXPECT_EQ(plot.renderer->GetIterationIndex(), 0xFFFFFFFFu) << change;
        EXPECT_EQ(plot.renderer->GetIterationFirstIndex(), 0) << change;
        EXPECT_TRUE(plot.renderer->GetConnectingSegments().isEmpty()) << change;
    }
    // Selection and preview leave the drawing's position alone, unlike the exclusion above.
    for (const Change::Enum change : {Change::Attribute_Selection, Change::Attribute_Preview})
    {
        TracePlot plot;
        StartRecording(plot, 100);
        plot.bundle->RaiseChange(10, 20, change);
        EXPECT_EQ(plot.renderer->GetIterationIndex(), 100u) << change;
    }
}

// The new y values run from 0.2 to 0.2 + 1.1 = 1.3, past the axis end at 1. Two requests must
// follow: first the bare data, then the data with room for the points.
TEST(TraceChangesTest, AppendedRowsWidenTheAxesToThemAndThenByThePointMargins)
{
    TracePlot plot;
    plot.vertical->SetUnitMinimumAndMaximumValues(0.0, 1.0);
    plot.vertical->mAutomaticScalingMechanism = IAxisBehaviorControl::WidenToData;
    for (int i = 0; i < 100; ++i)
        plot.bundle->AddRow(0.05 * i, 0.5);
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetShowDataPoints(true);
    renderer.SetDataPointSize(2);
    QVector<QPointF> rows;
    for (int i = 0; i < 50; ++i)
        rows.append(QPointF(0.05 * (100 + i), 0.2 + 1.1 * i / 49.0));
    plot.bundle->Append(rows);

    const auto& asked = plot.vertical->broughtIntoView;
    ASSERT_EQ(asked.size(), 2);
    EXPECT_DOUBLE_EQ(asked[0].first, 0.2);
    EXPECT_DOUBLE_EQ(asked[0].second, 1.3);
    // Two pixels turned into units, by the scale at the second request. The first request has
    // already widened the axis, so the scale from before it would give a wrong margin.
    const double margin = 2.0 / plot.vertical->scaleWhenAsked[1];
    EXPECT_DOUBLE_EQ(asked[1].first, 0.2 - margin);
    EXPECT_DOUBLE_EQ(asked[1].second, 1.3 + margin);
    EXPECT_GE(plot.vertical->GetUnitMaximum(), 1.3 + margin);
}

TEST(TraceChangesTest, LockedAxesAreNotWidened)
{
    TracePlot plot;
    plot.vertical->SetUnitMinimumAndMaximumValues(0.0, 1.0);
    plot.vertical->SetScalingLocked(true);
    plot.vertical->SetTranslationLocked(true);
    ZTwoDimensionDataRender& renderer = plot.Build();
    (void)renderer;
    // Both y values lie far outside 0 to 1, so an axis that was not locked would have reason to
    // move.
    plot.bundle->Append({QPointF(1.0, 5.0), QPointF(2.0, 6.0)});
    EXPECT_TRUE(plot.vertical->broughtIntoView.isEmpty());
    EXPECT_EQ(plot.vertical->GetUnitMaximum(), 1.0);
}

TEST(TraceChangesTest, MarginsMakeRoomForPointsSymbolsAndTheMaximumStatistic)
{
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetShowDataPoints(true);
    renderer.SetDataPointSize(2);
    renderer.SetShowDataSymbol(true);
    renderer.SetDataSymbolSize(13);
    renderer.SetShowSelectedStatistics(true);
    renderer.SetShowMaximumStatistic(true);
    double margins[4] = {};
    EXPECT_TRUE(renderer.GetDataAdornmentPixelSizes(margins[0], margins[1], margins[2], margins[3]));
    // The symbol's 13 outweighs the points' 2 and is not added to it, which would give 15. The
    // fourth margin is 12 larger with the maximum statistic on.
    EXPECT_EQ(QVector<double>(margins, margins + 4), (QVector<double>{13, 13, 13, 25}));

    renderer.SetShowDataPoints(false);
    renderer.SetShowDataSymbol(false);
    // The maximum statistic itself is still switched on, but it takes no room once the selected
    // statistics are hidden.
    renderer.SetShowSelectedStatistics(false);
    EXPECT_FALSE(renderer.GetDataAdornmentPixelSizes(margins[0], margins[1], margins[2], margins[3]));
}

// A quarter of each value's size is added outward: -2 - 0.5 = -2.5 and 4 + 1 = 5.
TEST(TraceChangesTest, UncertaintyWidensTheExtentAtTheDataMinimumAndMaximum)
{
    TracePlot plot;
    plot.bundle->errorVisible[1] = true;
    plot.bundle->percentType[1] = true;
    plot.bundle->above[1] = 25.0;
    plot.bundle->below[1] = 25.0;
    plot.bundle->statistics[1] = {ZPhysicalQuantity(-2.0, ZData::UnitType::None),
                                  ZPhysicalQuantity(4.0, ZData::UnitType::None)};
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetShowDependentUncertainty(true);
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    ASSERT_TRUE(renderer.GetDataUncertaintyUnitMinimumAndMaximum(minimum, maximum));
    EXPECT_DOUBLE_EQ(minimum.y, -2.5);
    EXPECT_DOUBLE_EQ(maximum.y, 5.0);
    EXPECT_TRUE(std::isnan(minimum.x)) << "x uncertainty is not shown";
}

TEST(TraceChangesTest, ALiveRunLongerThanOnePassMovesOffScreenWithTheSamePixels)
{
    QVector<QPointF> rows;
    for (int i = 0; i < 1200; ++i)
        rows.append(QPointF(0.008 * i, 5.0 + 4.0 * std::sin(i / 40.0)));

    TracePlot live;
    live.bundle->collecting = true;
    live.bundle->Append(rows.mid(0, 500));
    ZTwoDimensionDataRender& renderer = live.Build();
    // The first 500 rows are drawn on screen before the rest arrives; the 700 rows appended next
    // are what moves the drawing off screen.
    live.SceneImage();
    EXPECT_FALSE(renderer.GetDrawOffScreen());
    live.bundle->Append(rows.mid(500));
    EXPECT_TRUE(renderer.GetDrawOffScreen());
    live.bundle->collecting = false;
    QImage image;
    // Draws until the renderer suppresses further redraws, with a limit of five so that a drawing
    // that never finishes fails the test instead of hanging it.
    for (int i = 0; i < 5 && !renderer.IsRedrawSuppressed(); ++i)
        image = live.SceneImage();

    TracePlot whole;
    whole.bundle->Append(rows);
    whole.Build();
    QImage expected;
    for (int i = 0; i < 5 && !whole.renderer->IsRedrawSuppressed(); ++i)
        expected = whole.SceneImage();
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differing += image.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // Without this, two images with no trace on them would also have no differing pixels.
    EXPECT_GT(RedPixels(image), 300);
}

TEST(TraceChangesTest, StatisticsAfterAnAppendBringTheXMinimumAndMaximumIntoView)
{
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetShowSelectedStatistics(true);
    renderer.SetShowMinimumStatistic(true);
    renderer.SetShowMaximumStatistic(true);
    renderer.SetShowNonTimeIndependentStatistic(true);
    ZData::ZDataStatsEventArgs statistics;
    // Input 0 is x, so the requests are expected on the horizontal axis.
    statistics.info.inputIndex = 0;
    statistics.info.statistics = {ZPhysicalQuantity(2.0, ZData::UnitType::None),
                                  ZPhysicalQuantity(12.0, ZData::UnitType::None)};
    ZData::IDataBundle& bundle = *plot.bundle;
    bundle.StatisticsChanged.Raise(bundle, statistics);
    EXPECT_TRUE(plot.horizontal->broughtIntoView.isEmpty()) << "only after data arrived";

    plot.bundle->Append({QPointF(5.0, 5.0)});
    // Clears what the append itself asked for, so that only requests made by the statistics are
    // compared.
    plot.horizontal->broughtIntoView.clear();
    bundle.StatisticsChanged.Raise(bundle, statistics);
    // The statistics, then the statistics widened by the label margins (none for x without markers).
    const QVector<QPair<double, double>> expected = {{2.0, 2.0}, {12.0, 12.0}, {2.0, 2.0}, {12.0, 12.0}};
    // The minimum and the maximum are asked for one at a time, each as a pair of equal values, and
    // the order counts.
    EXPECT_EQ(plot.horizontal->broughtIntoView, expected);

    // The minimum of 2 is still valid, yet it is not brought into view alone: both are needed.
    statistics.info.statistics[1] = ZPhysicalQuantity();
    plot.horizontal->broughtIntoView.clear();
    bundle.StatisticsChanged.Raise(bundle, statistics);
    EXPECT_TRUE(plot.horizontal->broughtIntoView.isEmpty()) << "an invalid maximum brings nothing";
}
