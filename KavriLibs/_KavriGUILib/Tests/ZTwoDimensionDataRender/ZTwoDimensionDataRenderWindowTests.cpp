/*
 * Shows a three-row trace in a real window and waits until the renderer's own timer reports the
 * run complete. The window is then grabbed as an image. Sampled pixels must be red along the trace
 * and white just above it.
 */
#include "EventPump.h"
#include "WindowTest.h"
#include "ZTwoDimensionDataRender/TracePlot.h"

#include <QGraphicsView>
#include <QTest>
#include <gtest/gtest.h>

using namespace TraceTest;

TEST(TraceWindowTest, AShownPlotDrawsTheTraceItsTimerDrives)
{
    KAVRI_REQUIRE_WINDOW();
    TracePlot plot;
    for (const QPointF& row : {QPointF(1, 1), QPointF(5, 5), QPointF(9, 3)})
        plot.bundle->AddRow(row.x(), row.y());
    ZTwoDimensionDataRender& renderer = plot.Build();

    QGraphicsView view(&plot.scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setBackgroundBrush(Qt::white);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setSceneRect(plot.plotArea.sceneBoundingRect());
    view.resize(plot.plotArea.size().toSize());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, KavriTest::Scaled(5000)));
    // The timer's passes run until the run is complete; one more pass paints the finished trace.
    ASSERT_TRUE(KavriTest::PumpUntil([&renderer] { return renderer.IsRedrawSuppressed(); }, 3000));
    KavriTest::PumpFor(50);

    const QImage window = view.grab().toImage();
    KavriTest::KeepScreenshot(window, QStringLiteral("TraceWindowTest_ThreePoints"));
    // The grab holds device pixels while the offsets are logical ones, so at a ratio of 2 an
    // offset of 40 becomes 80.
    const double ratio = window.devicePixelRatio();
    const QPoint origin = view.mapFromScene(plot.plotArea.GetDataArea()->sceneBoundingRect().topLeft());
    auto at = [&](int x, int y)
    { return window.pixel(int((origin.x() + x) * ratio), int((origin.y() + y) * ratio)); };
    // Row (1, 1) falls on (40, 270) and row (5, 5) on (200, 150); (120, 210) is the midpoint of
    // the line joining them.
    for (const QPoint& ink : {QPoint(40, 270), QPoint(120, 210), QPoint(200, 150)})
        EXPECT_TRUE(IsRed(at(ink.x(), ink.y()))) << ink.x() << "," << ink.y();
    EXPECT_EQ(at(120, 200), qRgb(255, 255, 255));
}
