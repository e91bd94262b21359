/*
 * Paints small traces into images and checks both the pixels and the renderer's bookkeeping of its
 * passes. The painting tests add rows to the plot's bundle, call Build and then draw through
 * SceneImage or Pass, since a long run may need several passes before redraw is suppressed. On the
 * default 400 by 300 plot one x unit is 40 pixels and one y unit is 30, counted up from the
 * bottom, so the value (5, 5) lies at pixel (200, 150). Where timing decides the result, a
 * counting clock replaces real time.
 */
#include "ZTwoDimensionDataRender/TracePlot.h"

#include "EventPump.h"

#include <gtest/gtest.h>

using namespace TraceTest;

namespace
{
// Scene passes until the run is complete.
QImage SceneUntilComplete(TracePlot& plot, double extraWidth = 0.0)
{
    QImage image;
    // Twenty passes bound the loop, so a run that never completes returns its last image instead
    // of hanging the test.
    for (int i = 0; i < 20; ++i)
    {
        image = plot.SceneImage(extraWidth);
        if (plot.renderer->IsRedrawSuppressed())
            break;
    }
    return image;
}

int RedPixelsFrom(const QImage& image, int firstColumn)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = firstColumn; x < image.width(); ++x)
            red += IsRed(image.pixel(x, y)) ? 1 : 0;
    return red;
}
} // namespace

TEST(TraceDrawingTest, ATraceThroughThreePointsColoursItsSegmentsAndIsClippedToTheDataArea)
{
    TracePlot plot;
    for (const QPointF& row : {QPointF(1, 1), QPointF(5, 5), QPointF(9, 3)})
        plot.bundle->AddRow(row.x(), row.y());
    plot.Build();
    QImage image = SceneUntilComplete(plot);
    ASSERT_EQ(image.size(), QSize(400, 300));
    // (40, 270) and (200, 150) are the rows (1, 1) and (5, 5). (120, 210) is the value (3, 3)
    // halfway between them, where no row lies, so red there can only come from the connecting
    // line.
    for (const QPoint& ink : {QPoint(40, 270), QPoint(120, 210), QPoint(200, 150)})
        EXPECT_TRUE(IsRed(image.pixel(ink))) << ink.x() << "," << ink.y();
    EXPECT_EQ(image.pixel(120, 200), qRgb(255, 255, 255));

    plot.bundle->AddRow(12.0, 5.0);
    plot.renderer->StartRedrawTimer();
    // The extra 100 units widen the scene past the data area, so ink that escaped the clipping
    // would show from column 400 on. The new segment starts at pixel (360, 210) and crosses the
    // edge at x = 10.
    image = SceneUntilComplete(plot, 100.0);
    EXPECT_GT(RedPixelsFrom(image, 360), 0) << "the segment towards (12, 5) runs to the edge";
    EXPECT_EQ(RedPixelsFrom(image, 400), 0);
}

TEST(TraceDrawingTest, TheLiveHeadFadesOverTheNewestTwentyOneRowsInDarkOrange)
{
    TracePlot plot;
    for (int i = 0; i < 30; ++i)
        plot.bundle->AddRow(0.25 * (i + 1), 5.0);
    plot.bundle->collecting = true;
    ZTwoDimensionDataRender& renderer = plot.Build();
    // Without lines, and with dots of size 4 standing 10 pixels apart, the alpha at a dot's centre
    // comes from that dot alone.
    renderer.SetShowConnectingLines(false);
    renderer.SetShowHeadOfDataWhenRecording(true);
    renderer.SetDataPointSize(4);
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    plot.Pass(image);

    // The values are 255 * (21 - k) / 21 with the fraction cut off: k = 1 gives 242.86, so 242,
    // and k = 21 gives 0, the first row outside the head.
    const int alphas[] = {255, 242, 230, 218, 206, 194, 182, 170, 157, 145, 133,
                          121, 109, 97,  85,  72,  60,  48,  36,  24,  12,  0};
    for (int k = 0; k < 22; ++k)
    {
        const int row = 29 - k;
        const QRgb centre = image.pixel(int(10.0 * (row + 1)), 150);
        EXPECT_EQ(qAlpha(centre), alphas[k]) << "row " << row;
    }
    const QRgb newest = image.pixel(300, 150);
    EXPECT_EQ(QColor(newest), QColor(255, 140, 0));

    plot.bundle->collecting = false;
    image.fill(Qt::transparent);
    renderer.StartRedrawTimer();
    plot.Pass(image);
    EXPECT_EQ(qAlpha(image.pixel(300, 150)), 0) << "no head once the recording ends";
}

TEST(TraceDrawingTest, TheOffScreenImageTakesTheDataAreaSizeTruncated)
{
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build();
    plot.plotArea.GetDataArea()->resize(400.7, 300.2);
    renderer.SetDrawOffScreen(true);
    ASSERT_NE(renderer.GetOffScreenImage(), nullptr);
    EXPECT_EQ(renderer.GetOffScreenImage()->size(), QSize(400, 300));
    EXPECT_EQ(renderer.GetOffScreenImage()->pixel(10, 10), qRgba(0, 0, 0, 0));
    renderer.SetDrawOffScreen(false);
    EXPECT_EQ(renderer.GetOffScreenImage(), nullptr);
}

TEST(TraceDrawingTest, PassSizeFollowsTheDrawingRateBeyondFifteenPercent)
{
    struct Case
    {
        unsigned int current;
        quint64 drawn;
        double elapsedMs;
        unsigned int expected;
    };
    // The target is 200 ms a pass and the minimum 1000 rows. 1200 rows in 100 ms make 2400 in 200
    // ms, while 1100 is only 10 percent above 1000 and changes nothing. 500 rows are too few, but
    // 501 are judged, which is why the last case falls from 2400 to the minimum.
    const Case cases[] = {
        {1000, 1200, 100.0, 2400}, // twice the rate
        {1000, 1100, 200.0, 1000}, // within 15 %
        {2400, 600, 200.0, 1000},  // slower, but never below the minimum
        {1000, 500, 1.0, 1000},    // too few entries to judge
        {2400, 501, 0.0, 1000},    // an unmeasurably quick pass asks for nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZTwoDimensionDataRender::AdaptedPointsPerPass(c.current, 1000, c.drawn, c.elapsedMs, 200),
                  c.expected)
            << c.current << " " << c.drawn << " in " << c.elapsedMs;
}

TEST(TraceDrawingTest, APassAdaptsItsSizeByTheTimeItTook)
{
    // 3.2 pixels between rows: every row is kept.
    TracePlot plot(QSizeF(4000.0, 300.0));
    for (int i = 0; i < 1200; ++i)
        plot.bundle->AddRow(0.008 * i, 5.0);
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetPointsPerPass(2000);
    double now = 0.0;
    // Each reading moves the clock on by 100 ms. 1199 entries in 100 ms make 2398 in the 200 ms
    // target, about 20 percent above 2000 and so enough to change the size.
    renderer.SetPassClock([&now] { return now += 100.0; });
    QImage image(4000, 300, QImage::Format_ARGB32);
    plot.Pass(image);
    EXPECT_EQ(renderer.GetConnectingSegments().size(), 1199);
    EXPECT_EQ(renderer.GetPointsPerPass(), 2398u);
}

TEST(TraceDrawingTest, RowsSkippedInEarlierPassesDoNotCountForTheLaterOnes)
{
    // 1200 rows on one pixel: everything after the first is skipped, 999 in the first pass, 200 in the
    // second. At 200 ms a pass the first keeps 1000 rows a pass; the second drew too little to judge.
    TracePlot plot;
    for (int i = 0; i < 1200; ++i)
        plot.bundle->AddRow(5.0, 5.0);
    ZTwoDimensionDataRender& renderer = plot.Build();
    double now = 0.0;
    renderer.SetPassClock([&now] { return now += 200.0; });
    QImage image(400, 300, QImage::Format_ARGB32);
    plot.Pass(image);
    EXPECT_EQ(renderer.GetSkippedPointCount(), 999u);
    EXPECT_EQ(renderer.GetPointsPerPass(), 1000u);
    plot.Pass(image);
    // The count runs on across passes. If all 1199 skipped rows were charged to the second pass,
    // its rate would be about 20 percent above 1000 and the size would change.
    EXPECT_EQ(renderer.GetSkippedPointCount(), 1199u);
    EXPECT_EQ(renderer.GetPointsPerPass(), 1000u);
}

TEST(TraceDrawingTest, SetPointsPerPassNeverGoesBelowTheMinimum)
{
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build();
    renderer.SetPointsPerPass(10);
    EXPECT_EQ(renderer.GetPointsPerPass(), 1000u);
    renderer.SetPointsPerPass(5000);
    EXPECT_EQ(renderer.GetPointsPerPass(), 5000u);
}

TEST(TraceDrawingTest, TheRedrawTimerRunsUntilTheRunIsCompleteAndStopsAtTheNextTick)
{
    TracePlot plot;
    plot.bundle->AddRow(1.0, 1.0);
    ZTwoDimensionDataRender& renderer = plot.Build();
    EXPECT_TRUE(renderer.IsRedrawTimerRunning());
    EXPECT_FALSE(renderer.IsRedrawSuppressed());
    plot.SceneImage();
    EXPECT_TRUE(renderer.IsRedrawSuppressed()) << "one row: complete after the first pass";
    EXPECT_FALSE(renderer.IsRedrawTimerRunning());

    renderer.StartRedrawTimer();
    // Hiding does not stop the timer by itself, so the event loop has to run until a tick notices
    // it.
    renderer.SetShowRenderer(false);
    EXPECT_TRUE(renderer.IsRedrawTimerRunning());
    EXPECT_TRUE(KavriTest::PumpUntil([&renderer] { return !renderer.IsRedrawTimerRunning(); }, 1000))
        << "a hidden renderer's timer stops at the next tick";
}
