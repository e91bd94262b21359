#include "ZTwoDimensionDataRender/TracePlot.h"
#include "VectorPathTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>

using namespace TraceTest;

TEST(TraceWalkTest, ARendererStartsWithNoRunAndNothingCounted)
{
    TracePlot plot;
    ZTwoDimensionDataRender renderer(nullptr, plot.bundle, nullptr, nullptr, plot.horizontal, plot.vertical,
                                     &plot.plotArea, nullptr, false, false);
    EXPECT_EQ(renderer.GetIterationIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(renderer.GetIterationFirstIndex(), -1);
    EXPECT_EQ(renderer.GetIterationLastIndex(), -1);
    EXPECT_EQ(renderer.GetSkippedPointCount(), 0u);
    EXPECT_EQ(renderer.GetInvalidPointCount(), 0u);
}

TEST(TraceWalkTest, ARegularBundleWalksOnlyTheRowsOfTheVisibleRangePlusOne)
{
    TracePlot plot;
    plot.bundle->interval = 0.02;
    for (int i = 0; i < 500; ++i)
        plot.bundle->AddRow(0.02 * i, 1.0);
    plot.horizontal->SetUnitMinimumAndMaximumValues(1.0, 2.0);
    ZTwoDimensionDataRender& renderer = plot.Build();
    EXPECT_EQ(renderer.GetIterationFirstIndex(), 50);
    EXPECT_EQ(renderer.GetIterationLastIndex(), 101);
    EXPECT_EQ(renderer.GetIterationIndex(), 50u);
}

TEST(TraceWalkTest, AnIntervalThatNamesNoRowsLeavesTheWholeRange)
{
    // Zero, negative or infinite spacing cannot narrow: dividing by it gives no row number.
    for (const double interval : {0.0, -0.02, std::numeric_limits<double>::infinity()})
    {
        TracePlot plot;
        plot.bundle->interval = interval;
        for (int i = 0; i < 300; ++i)
            plot.bundle->AddRow(0.02 * i, 1.0);
        plot.horizontal->SetUnitMinimumAndMaximumValues(1.0, 2.0);
        ZTwoDimensionDataRender& renderer = plot.Build();
        EXPECT_EQ(renderer.GetIterationFirstIndex(), 0) << interval;
        EXPECT_EQ(renderer.GetIterationLastIndex(), 299) << interval;
    }
    // A visible range far past the data starts beyond the last row: nothing to narrow to.
    TracePlot plot;
    plot.bundle->interval = 0.02;
    for (int i = 0; i < 10; ++i)
        plot.bundle->AddRow(0.02 * i, 1.0);
    plot.horizontal->SetUnitMinimumAndMaximumValues(1e12, 2e12);
    ZTwoDimensionDataRender& renderer = plot.Build();
    EXPECT_EQ(renderer.GetIterationFirstIndex(), 0);
    EXPECT_EQ(renderer.GetIterationLastIndex(), 9);
}

TEST(TraceWalkTest, TwoThousandAndOneRowsTakeThreePassesAndCompleteAfterTheThird)
{
    TracePlot plot;
    for (int i = 0; i < 2001; ++i)
        plot.bundle->AddRow(0.005 * i, 5.0 + (i % 2));
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetPassClock([] { return 0.0; });
    // Measured at zero the pass asks for the minimum: the size stays at 1000.
    QImage image(400, 300, QImage::Format_ARGB32);
    const unsigned int after[] = {1000, 2000, 2001};
    for (int pass = 0; pass < 3; ++pass)
    {
        EXPECT_FALSE(renderer.IsRedrawSuppressed()) << pass;
        plot.Pass(image);
        EXPECT_EQ(renderer.GetIterationIndex(), after[pass]) << pass;
        EXPECT_EQ(renderer.GetPointsPerPass(), 1000u);
    }
    EXPECT_TRUE(renderer.IsRedrawSuppressed());
    EXPECT_TRUE(renderer.GetDrawOffScreen()) << "a range longer than one pass is gathered off screen";
}

TEST(TraceWalkTest, TheLastDrawnRowFollowsThePassesNotTheEndOfTheRange)
{
    TracePlot plot;
    plot.bundle->collecting = true;
    for (int i = 0; i < 2001; ++i)
        plot.bundle->AddRow(0.005 * i, 5.0 + (i % 2));
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetPassClock([] { return 0.0; });
    EXPECT_EQ(renderer.GetLastDrawnIndex(), -1) << "nothing is drawn before the first pass";
    QImage image(400, 300, QImage::Format_ARGB32);
    plot.Pass(image);
    EXPECT_EQ(renderer.GetLastDrawnIndex(), 999);
    EXPECT_EQ(renderer.GetIterationLastIndex(), 2000);
    // Rows that arrive extend the range; they count as drawn only once a pass has walked them.
    for (int i = 2001; i < 2051; ++i)
        plot.bundle->AddRow(0.005 * i, 5.0);
    renderer.UpdateGetNextDataPointEnd(2050);
    EXPECT_EQ(renderer.GetLastDrawnIndex(), 999);
    plot.Pass(image);
    plot.Pass(image);
    EXPECT_EQ(renderer.GetLastDrawnIndex(), 2050);

    // A run narrowed to the visible rows has drawn none of them before its first pass.
    TracePlot narrowed;
    narrowed.bundle->interval = 0.02;
    for (int i = 0; i < 500; ++i)
        narrowed.bundle->AddRow(0.02 * i, 1.0);
    narrowed.horizontal->SetUnitMinimumAndMaximumValues(1.0, 2.0);
    ZTwoDimensionDataRender& visible = narrowed.Build();
    EXPECT_EQ(visible.GetLastDrawnIndex(), -1);
    narrowed.Pass(image);
    EXPECT_EQ(visible.GetLastDrawnIndex(), 101);
}

TEST(TraceWalkTest, RowsWithinThreePixelsOfTheLastKeptOneAreDropped)
{
    struct Case
    {
        QPointF step;
        int kept;
    };
    // 40 pixels a unit on x, 30 on y.
    for (const Case& c : {Case{{2.0, 1.0}, 1}, Case{{2.0, 1.5}, 2}})
    {
        TracePlot plot;
        plot.bundle->AddRow(5.0, 5.0);
        plot.bundle->AddRow(5.0 + c.step.x() / 40.0, 5.0 - c.step.y() / 30.0);
        ZTwoDimensionDataRender& renderer = plot.Build();
        renderer.SetShowDataPoints(true);
        plot.DrawAll();
        EXPECT_EQ(renderer.GetRenderedPoints().size(), c.kept) << c.step.x() << "," << c.step.y();
        EXPECT_EQ(renderer.GetSkippedPointCount(), quint64(2 - c.kept));
    }
}

TEST(TraceWalkTest, AnEmptyBundleCompletesAtOnceAndLeavesOffScreenDrawing)
{
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetDrawOffScreen(true);
    renderer.StartRedrawTimer();
    EXPECT_EQ(renderer.GetIterationFirstIndex(), -1);
    EXPECT_EQ(renderer.GetIterationLastIndex(), -1);
    EXPECT_FALSE(renderer.GetDrawOffScreen());
    EXPECT_EQ(renderer.GetOffScreenImage(), nullptr);
    plot.DrawAll(1);
    EXPECT_TRUE(renderer.IsRedrawSuppressed());
    EXPECT_TRUE(renderer.GetConnectingSegments().isEmpty());
}

TEST(TraceWalkTest, AnEvaluatedBundleWalksNoRow)
{
    TracePlot plot;
    plot.bundle->AddRow(1.0, 1.0);
    plot.bundle->discrete = false;
    ZTwoDimensionDataRender& renderer = plot.Build();
    EXPECT_EQ(renderer.GetIterationFirstIndex(), 7);
    EXPECT_EQ(renderer.GetIterationLastIndex(), 6);
    plot.DrawAll(1);
    EXPECT_TRUE(renderer.GetConnectingSegments().isEmpty());
}

TEST(TraceWalkTest, ExcludedAndUnusableRowsAreJoinedOver)
{
    TracePlot plot;
    plot.bundle->AddRow(1.0, 1.0);
    plot.bundle->AddRow(2.0, 2.0, ZDataValue::ExcludedFlag);
    ZDataValue empty;
    plot.bundle->AddRow(empty, ZDataValue(3.0));
    plot.bundle->AddRow(4.0, 4.0);
    ZTwoDimensionDataRender& renderer = plot.Build();
    plot.DrawAll();
    ASSERT_EQ(renderer.GetConnectingSegments().size(), 1);
    EXPECT_EQ(renderer.GetConnectingSegments()[0], QLineF(40, 270, 160, 180));
    EXPECT_EQ(renderer.GetExcludedPoints(), QVector<QPointF>{QPointF(80, 240)});
    EXPECT_EQ(renderer.GetInvalidPointCount(), 1u);
}

TEST(TraceWalkTest, SelectedRowsFormRunsAndALoneOneIsIsolated)
{
    TracePlot plot;
    const unsigned int selected = ZDataValue::SelectedFlag;
    const unsigned int flags[] = {0, selected, 0, selected, selected, 0};
    for (int i = 0; i < 6; ++i)
        plot.bundle->AddRow(i + 1.0, 1.0, flags[i]);
    ZTwoDimensionDataRender& renderer = plot.Build();
    plot.DrawAll();
    ASSERT_EQ(renderer.GetSelectedRuns().size(), 2);
    EXPECT_TRUE(renderer.GetSelectedRuns()[0].isEmpty());
    EXPECT_EQ(renderer.GetSelectedRuns()[1], QVector<QLineF>{QLineF(160, 270, 200, 270)});
    EXPECT_EQ(renderer.GetIsolatedSelectedPoints(), QVector<QPointF>{QPointF(80, 270)});
}

TEST(TraceWalkTest, ConnectingLineStylesAddTheirSegmentsAndBars)
{
    struct Case
    {
        int style;
        int segments;
        int bars;
    };
    // Two points, (2, 2) then (4, 6); the base line is y = 0.
    for (const Case& c :
         {Case{1, 2, 0}, Case{2, 2, 0}, Case{3, 2, 0}, Case{4, 4, 1}, Case{5, 8, 2}, Case{6, 0, 0}})
    {
        TracePlot plot;
        plot.bundle->AddRow(2.0, 2.0);
        plot.bundle->AddRow(4.0, 6.0);
        ZTwoDimensionDataRender& renderer = plot.Build();
        renderer.SetFillDescenderOrRectangle(true);
        renderer.SetConnectingLineStyle(c.style);
        plot.DrawAll();
        EXPECT_EQ(renderer.GetConnectingSegments().size(), c.segments) << c.style;
        EXPECT_EQ(renderer.GetBars().size(), c.bars) << c.style;
    }
    TracePlot plot;
    plot.bundle->AddRow(2.0, 2.0);
    plot.bundle->AddRow(4.0, 6.0);
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetConnectingLineStyle(5);
    plot.DrawAll();
    // Half width: the x spacing over 2.3, in pixels.
    const double half = 80.0 / 2.3;
    EXPECT_EQ(renderer.GetBars()[1], QRectF(160.0 - half, 120.0, 2 * half, 180.0)) << "the top is the point";
}

TEST(TraceWalkTest, BarsWithoutDataSpacingOrDivisionsKeepAFixedPixelWidth)
{
    TracePlot plot;
    plot.bundle->AddRow(2.0, 2.0);
    plot.horizontal->mDivisions = PlotAreaTest::FixedAxis::Divisions{0, 0, 0.0, 1.0, 0.0};
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetConnectingLineStyle(5);
    plot.DrawAll();
    EXPECT_EQ(renderer.GetBarHalfWidthPixels(), ZTwoDimensionDataRender::FallbackBarHalfWidthPixels);
    ASSERT_EQ(renderer.GetBars().size(), 1);
    EXPECT_TRUE(std::isfinite(renderer.GetBars()[0].width()));
}

TEST(TraceWalkTest, InfiniteValuesMapBeyondTheVisibleEnd)
{
    TracePlot plot;
    plot.vertical->SetUnitMinimumAndMaximumValues(0.0, 10.0);
    ZTwoDimensionDataRender& renderer = plot.Build();
    QPointF pixel;
    ASSERT_TRUE(renderer.ComputeEffectivePixelLocation(
        ZDataValue(5.0), ZDataValue(std::numeric_limits<double>::infinity()), pixel));
    EXPECT_EQ(pixel.y(), plot.vertical->ValueToPixel(20.0));
    ZDataValue imaginary(1.0);
    imaginary.SetState(ZDataValue::StateImaginary);
    pixel = QPointF(-7, -7);
    EXPECT_FALSE(renderer.ComputeEffectivePixelLocation(ZDataValue(5.0), imaginary, pixel));
    EXPECT_EQ(pixel, QPointF(-7, -7));
}

TEST(TraceWalkTest, UncertaintyBarsGetACrossbarOnlyWhereThereIsAnAmount)
{
    TracePlot plot;
    plot.bundle->AddRow(5.0, 5.0);
    plot.bundle->above[1] = 0.0;
    plot.bundle->below[1] = 2.0;
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetShowDataPoints(true);
    renderer.SetShowDependentUncertainty(true);
    plot.DrawAll();
    ASSERT_EQ(renderer.GetDependentErrorBars().size(), 1);
    EXPECT_EQ(renderer.GetDependentErrorBars()[0], QLineF(200, 210, 200, 150));
    // A fifth of 2 units is 12 pixels of half length.
    EXPECT_EQ(renderer.GetDependentErrorBarLowerCaps()[0], QLineF(188, 210, 212, 210));
    EXPECT_EQ(renderer.GetDependentErrorBarUpperCaps()[0].length(), 0.0);
    EXPECT_TRUE(renderer.GetIndependentErrorBars().isEmpty());
}

namespace
{
// What two walks of one bundle gathered: the same segments, counts, excluded points and selection.
void ExpectTheWalksGatheredAlike(const ZTwoDimensionDataRender& a, const ZTwoDimensionDataRender& b)
{
    EXPECT_EQ(a.GetConnectingSegments(), b.GetConnectingSegments());
    EXPECT_EQ(a.GetSkippedPointCount(), b.GetSkippedPointCount());
    EXPECT_EQ(a.GetInvalidPointCount(), b.GetInvalidPointCount());
    EXPECT_EQ(a.GetExcludedPoints(), b.GetExcludedPoints());
    EXPECT_EQ(a.GetSelectedRuns(), b.GetSelectedRuns());
    EXPECT_EQ(a.GetIsolatedSelectedPoints(), b.GetIsolatedSelectedPoints());
}
} // namespace

TEST(TraceWalkTest, ADenseTraceGathersTheSameWithOrWithoutPointsShown)
{
    // Shown points send every row through the general path; without them plain straight-line rows take the
    // block loop. A noisy trace of 25 rows a pixel column, across several read blocks, with flagged,
    // invalid and infinite rows among them, must gather the same either way.
    auto gather = [](bool points)
    {
        auto plot = std::make_unique<TracePlot>();
        for (int i = 0; i < 10000; ++i)
        {
            const double y = 5.0 + 0.3 * std::sin(i * 0.37) * std::sin(i * 0.011) + 2.0 * std::sin(i * 1e-3);
            unsigned int flags = i % 997 == 0 ? ZDataValue::ExcludedFlag : 0u;
            if ((i >= 5000 && i <= 5005) || i == 5400)
                flags |= ZDataValue::SelectedFlag;
            if (i == 6001)
                plot->bundle->AddRow(ZDataValue(0.001 * i), ZDataValue(std::nan("")));
            else if (i == 7003)
                plot->bundle->AddRow(0.001 * i, std::numeric_limits<double>::infinity());
            else if (i == 8000)
                plot->bundle->AddRow(ZDataValue(), ZDataValue(y));
            else
                plot->bundle->AddRow(0.001 * i, y, flags);
        }
        ZTwoDimensionDataRender& renderer = plot->Build();
        renderer.SetShowDataPoints(points);
        renderer.SetPointsPerPass(20000);
        renderer.StartRedrawTimer();
        plot->DrawAll();
        return plot;
    };
    const auto rowByRow = gather(true);
    const auto blocks = gather(false);
    const ZTwoDimensionDataRender& a = *rowByRow->renderer;
    const ZTwoDimensionDataRender& b = *blocks->renderer;
    EXPECT_GT(a.GetSkippedPointCount(), 1000u);
    EXPECT_LT(a.GetConnectingSegments().size(), 5000);
    ExpectTheWalksGatheredAlike(a, b);
}

namespace
{
// A curve of rows for the straight-line comparison, and whether its drawing may be compared pixel for
// pixel: shown points also mark excluded rows and widen the selection, so curves with either are compared
// by what was gathered only.
struct StraightLineCurve
{
    const char* name;
    void (*fill)(TraceTestBundle&);
    bool samePixels;
};

void PrintTo(const StraightLineCurve& curve, std::ostream* out)
{
    *out << curve.name;
}

double NoisyWalkY(int i)
{
    return 5.0 + 2.0 * std::sin(i * 1e-3) + 0.4 * std::sin(i * 0.37) * std::sin(i * 0.011);
}

// A random walk whose steps lie near the three-pixel distance (the y axis maps 30 pixels to one unit), so
// that whether a row is kept depends on which row was kept before it.
void RandomWalk(TraceTestBundle& b, unsigned int seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(-0.12, 0.12);
    double y = 5.0;
    for (int i = 0; i < 30000; ++i)
    {
        y = std::min(9.5, std::max(0.5, y + step(random)));
        b.AddRow(0.0003 * i, y);
    }
}

const StraightLineCurve kStraightLineCurves[] = {
    {"Noisy",
     [](TraceTestBundle& b)
     {
         for (int i = 0; i < 20000; ++i)
             b.AddRow(0.0005 * i, NoisyWalkY(i));
     },
     true},
    {"Steps",
     [](TraceTestBundle& b)
     {
         for (int i = 0; i < 20000; ++i)
             b.AddRow(0.0005 * i, 2.0 + (i / 300 % 4) * 1.5 + 0.01 * std::sin(double(i)));
     },
     true},
    {"EveryRowInANewColumn",
     [](TraceTestBundle& b)
     {
         for (int i = 0; i < 300; ++i)
             b.AddRow(i / 30.0, 5.0 + 4.0 * std::sin(i * 0.3));
     },
     true},
    {"BeyondTheAxes",
     [](TraceTestBundle& b)
     {
         for (int i = 0; i < 20000; ++i)
             b.AddRow(-2.0 + 0.0007 * i, 5.0 + 12.0 * std::sin(i * 2e-3) + 0.3 * std::sin(i * 0.37));
     },
     true},
    {"GapsNaNAndInfinities",
     [](TraceTestBundle& b)
     {
         for (int i = 0; i < 20000; ++i)
         {
             if (i % 53 == 0)
                 b.AddRow(ZDataValue(), ZDataValue(NoisyWalkY(i)));
             else if (i % 71 == 0)
                 b.AddRow(0.0005 * i, std::nan(""));
             else if (i % 97 == 0)
                 b.AddRow(0.0005 * i, -std::numeric_limits<double>::infinity());
             else
                 b.AddRow(0.0005 * i, NoisyWalkY(i));
         }
     },
     true},
    // No pixel to continue from for the first 300 rows, which the walk reads in growing steps.
    {"ALongInvalidStart",
     [](TraceTestBundle& b)
     {
         for (int i = 0; i < 20000; ++i)
             b.AddRow(0.0005 * i, i < 300 ? std::nan("") : NoisyWalkY(i));
     },
     true},
    {"StepsAtTheDistance",
     [](TraceTestBundle& b)
     {
         // Two pixels a row, up for 100 rows and down for 100: every other row is kept, and which ones
         // depends on every row kept before.
         for (int i = 0; i < 30000; ++i)
         {
             const int phase = i % 200;
             b.AddRow(0.0003 * i, 1.5 + (phase < 100 ? phase : 200 - phase) / 15.0);
         }
     },
     true},
    {"RandomWalk", [](TraceTestBundle& b) { RandomWalk(b, 56u); }, true},
    {"AnotherRandomWalk", [](TraceTestBundle& b) { RandomWalk(b, 1234567u); }, true},
    {"ExcludedAndSelected",
     [](TraceTestBundle& b)
     {
         for (int i = 0; i < 20000; ++i)
         {
             unsigned int flags = i % 89 == 0 ? ZDataValue::ExcludedFlag : 0u;
             if (i % 1000 < 25 || i % 1777 == 0)
                 flags |= ZDataValue::SelectedFlag;
             b.AddRow(0.0005 * i, NoisyWalkY(i), flags);
         }
     },
     false},
};

class TraceStraightLineScanTest : public ::testing::TestWithParam<StraightLineCurve>
{
protected:
    // The whole run in passes of `passRows` rows (after the first, 1000), off screen. Shown points without
    // marks send every row through the general path; without them plain rows take the scan, over the
    // rows where the bundle keeps them when it lends them, else over rows read into lists.
    static std::unique_ptr<TracePlot> Draw(const StraightLineCurve& curve, bool rowByRow,
                                           unsigned int passRows, QImage& image, bool lends = true)
    {
        auto plot = std::make_unique<TracePlot>();
        curve.fill(*plot->bundle);
        plot->bundle->lends = lends;
        ZTwoDimensionDataRender& renderer = plot->Build();
        renderer.SetShowDataPoints(rowByRow);
        renderer.SetDataPointAppearance(3);
        renderer.SetPassClock([] { return 0.0; });
        renderer.SetPointsPerPass(passRows);
        renderer.StartRedrawTimer();
        image = plot->DrawAll(100);
        return plot;
    }

    // Once on every path this processor has: plain code, AVX2 and AVX-512.
    static void ExpectTheSameOnEveryPath(unsigned int passRows)
    {
        for (const ZVectorPath::Width path : {ZVectorPath::Plain, ZVectorPath::Avx2, ZVectorPath::Avx512})
        {
            const ZVectorPath::Limit limit(path);
            if (!limit.Holds())
            {
                std::cout << KavriTest::LacksVectorPath(path) << "\n";
                continue;
            }
            SCOPED_TRACE(KavriTest::VectorPathName(path));
            ExpectTheSame(passRows);
        }
    }

    static void ExpectTheSame(unsigned int passRows)
    {
        QImage rowByRowImage;
        const auto rowByRow = Draw(GetParam(), true, passRows, rowByRowImage);
        const ZTwoDimensionDataRender& a = *rowByRow->renderer;
        ASSERT_TRUE(a.IsRedrawSuppressed());
        for (const bool lends : {true, false})
        {
            SCOPED_TRACE(lends ? "rows lent" : "rows read");
            QImage scannedImage;
            const auto scanned = Draw(GetParam(), false, passRows, scannedImage, lends);
            const ZTwoDimensionDataRender& b = *scanned->renderer;
            ASSERT_TRUE(b.IsRedrawSuppressed());
            EXPECT_FALSE(b.GetConnectingSegments().isEmpty());
            ExpectTheWalksGatheredAlike(a, b);
            EXPECT_EQ(a.GetDrawOffScreen(), b.GetDrawOffScreen());
            if (GetParam().samePixels)
            {
                EXPECT_TRUE(rowByRowImage == scannedImage);
            }
        }
    }
};

TEST_P(TraceStraightLineScanTest, GathersAndDrawsWhatTheRowByRowPathDoes)
{
    ExpectTheSameOnEveryPath(1000);
}

// Whole read blocks in one pass: long stretches of plain rows, which the scan thins in parallel parts.
TEST_P(TraceStraightLineScanTest, GathersAndDrawsWhatTheRowByRowPathDoesInOnePass)
{
    ExpectTheSameOnEveryPath(100000);
}

INSTANTIATE_TEST_SUITE_P(Curves, TraceStraightLineScanTest, ::testing::ValuesIn(kStraightLineCurves),
                         [](const ::testing::TestParamInfo<StraightLineCurve>& info)
                         { return std::string(info.param.name); });
} // namespace
