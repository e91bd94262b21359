/*
 * Sends wheel events to a shown view of a plot area and checks that the zoom keeps the values
 * under the pointer in place and can be undone in one step. WheelAt delivers each event directly
 * with sendEvent. The test notes the axis values under the pointer and the horizontal span, turns
 * the wheel three times, compares, then undoes once and expects the old span. The undo stack is
 * attached before the plot area exists.
 */
#include "AttachedUndoStack.h"
#include "EventPump.h"
#include "WindowTest.h"
#include "ZPlotArea/PlotAreaTestSupport.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

using namespace PlotAreaTest;

namespace
{
void WheelAt(QGraphicsView& view, QPoint position, int delta)
{
    QWheelEvent event(position, view.viewport()->mapToGlobal(position), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}
} // namespace

TEST(ZPlotAreaWindowTest, TheWheelOverAShownPlotZoomsAboutThePointerAsOneUndoStep)
{
    KAVRI_REQUIRE_WINDOW();
    KavriTest::AttachedUndoStack undo;
    QGraphicsScene scene;
    auto* plotArea = new RecordingPlotArea(nullptr, nullptr);
    scene.addItem(plotArea);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(*plotArea);
    ZLinearAxis* dependent = plotArea->AddRecordingRenderSet()->GetDependentAxis();

    QGraphicsView view(&scene);
    // With no frame, scroll bars or centring, the view's pixels line up with those of the plot
    // area.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setSceneRect(plotArea->sceneBoundingRect());
    view.resize(plotArea->size().toSize());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, KavriTest::Scaled(5000)));

    const QRectF dataArea = plotArea->GetDataArea()->geometry();
    // Axis pixels count from the data area's corner, so this offset of (100, 50) is pixel 100 of
    // the horizontal axis and 50 of the dependent one.
    const QPoint pointer = view.mapFromScene(plotArea->mapToScene(dataArea.topLeft() + QPointF(100, 50)));
    const double xUnderPointer = horizontal->PixelToValue(100);
    const double yUnderPointer = dependent->PixelToValue(50);
    const double spanBefore = horizontal->GetUnitMaximum() - horizontal->GetUnitMinimum();

    // A touchpad's small steps, then a notch of the wheel.
    WheelAt(view, pointer, 15);
    WheelAt(view, pointer, 15);
    WheelAt(view, pointer, 120);
    KavriTest::PumpFor(20);

    const double spanAfter = horizontal->GetUnitMaximum() - horizontal->GetUnitMinimum();
    // The deltas add up to 150, which is 1.25 notches of 120. Each notch multiplies the span by
    // 1.1, so the factor is 1.1 to the power 1.25, about 1.1265; a small step counts as its
    // fraction of a notch.
    EXPECT_NEAR(spanAfter / spanBefore, 1.1 * std::pow(1.1, 0.25), 1e-9);
    EXPECT_NEAR(horizontal->ValueToPixel(xUnderPointer), 100.0, 1e-6);
    EXPECT_NEAR(dependent->ValueToPixel(yUnderPointer), 50.0, 1e-6);
    ASSERT_EQ(undo.MainStack().count(), 1);
    undo.MainStack().undo();
    EXPECT_NEAR(horizontal->GetUnitMaximum() - horizontal->GetUnitMinimum(), spanBefore, 1e-12);
    KavriTest::KeepScreenshot(view.grab().toImage(), QStringLiteral("ZPlotAreaWindowTest_AfterWheelUndo"));
}
