/*
 * Sends mouse, wheel and key events to a ZLinearAxis and checks the resulting range and the
 * records left on the undo stack. The fixture holds the scene, the stack and the owner, which
 * outlive the axes made in a test body. Its helpers fill in an event and pass it to one axis
 * through the scene, while the last two tests call the axis directly. Each axis starts ten units
 * long, giving 50 pixels a unit at 500 wide and 20 at 200 high.
 */
#include "AttachedUndoStack.h"
#include "AxisTestSupport.h"
#include "UndoLinearAxisChange.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QUndoStack>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// Axes in an active scene, with the undo stack attached so that the records stay to be undone.
class AxisGestureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No view shows this scene, so it has to be told that it is active; until then an item in
        // it does not report having focus.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&scene, &activate);
    }

    void Mouse(ZLinearAxis& axis, QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
    {
        QGraphicsSceneMouseEvent event(type);
        // Only the item position is filled in. The scene and screen positions stay at zero, so
        // these events suit handlers that read pos().
        event.setPos(position);
        // Qt reports no causing button for a move; the buttons still held are given separately.
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(buttons);
        scene.sendEvent(&axis, &event);
    }
    // The whole distance is covered in one move. The release carries no held buttons, since the
    // left one has just gone up.
    void Drag(ZLinearAxis& axis, QPointF from, QPointF to)
    {
        Mouse(axis, QEvent::GraphicsSceneMousePress, from, Qt::LeftButton);
        Mouse(axis, QEvent::GraphicsSceneMouseMove, to, Qt::LeftButton);
        Mouse(axis, QEvent::GraphicsSceneMouseRelease, to, Qt::NoButton);
    }
    void Wheel(ZLinearAxis& axis, QPointF position, int delta, Qt::KeyboardModifiers modifiers)
    {
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        event.setPos(position);
        event.setDelta(delta);
        event.setModifiers(modifiers);
        scene.sendEvent(&axis, &event);
    }
    void Key(ZLinearAxis& axis, int key)
    {
        // The key event below goes straight to this axis, and taking focus first matches how a key
        // would reach it in use.
        axis.setFocus();
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        scene.sendEvent(&axis, &event);
    }
    QUndoStack& Records() { return undo.MainStack(); }

    QGraphicsScene scene;
    KavriTest::AttachedUndoStack undo;
    AxisTest::RecordingAxisOwner owner;
};

void ExpectRange(const ZLinearAxis& axis, double minimum, double maximum)
{
    EXPECT_NEAR(axis.GetUnitMinimum(), minimum, 1e-9);
    EXPECT_NEAR(axis.GetUnitMaximum(), maximum, 1e-9);
}
} // namespace

TEST_F(AxisGestureTest, DraggingTheAxisScalesItAboutTheFixedEndOrZeroAndUndoes)
{
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0, &owner);
    // Pixel 250 shows the value 5. Dragging it to 500 with the minimum fixed doubles the scale to
    // 100 pixels a unit, so 500 pixels now cover 0 to 5.
    Drag(*axis, {250, 15}, {500, 15});
    ExpectRange(*axis, 0.0, 5.0);
    ASSERT_EQ(Records().count(), 1);
    EXPECT_EQ(Records().command(0)->text(), QStringLiteral("ZLA Axis Scale"));
    EXPECT_EQ(Records().command(0)->id(), 727);
    Records().undo();
    ExpectRange(*axis, 0.0, 10.0);
    // The redo also matters to the count below: pushing a new record while this one is undone
    // would discard it, leaving 2 at the end.
    Records().redo();
    ExpectRange(*axis, 0.0, 5.0);

    ASSERT_TRUE(axis->SetUnitMinimumAndMaximumValues(-10.0, 10.0));
    // Zero is in view at pixel 250, so it is the fixed point. The press is 125 pixels from it and
    // the release 62.5, which halves the scale and doubles the range.
    Drag(*axis, {375, 15}, {312.5, 15});
    ExpectRange(*axis, -20.0, 20.0);

    auto vertical = AxisTest::SceneAxis(scene, false, {30, 200}, -5.0, 5.0, &owner);
    // Zero lies at height 100. The pointer goes from 50 pixels away to 25, so the range doubles
    // here too.
    Drag(*vertical, {15, 50}, {15, 75});
    ExpectRange(*vertical, -10.0, 10.0);
    // One record for each drag; setting the range directly adds none.
    EXPECT_EQ(Records().count(), 3);
}

TEST_F(AxisGestureTest, AReleaseWithoutChangeLeavesNoRecordButAWheelTurnAlwaysDoes)
{
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0, &owner);
    Mouse(*axis, QEvent::GraphicsSceneMousePress, {250, 15}, Qt::LeftButton);
    Mouse(*axis, QEvent::GraphicsSceneMouseRelease, {250, 15}, Qt::NoButton);
    EXPECT_EQ(Records().count(), 0);

    // Keeping the origin in view refuses this move; the turn is recorded all the same.
    axis->SetKeepOriginInView(true);
    Wheel(*axis, {250, 15}, -240, Qt::ShiftModifier);
    ExpectRange(*axis, 0.0, 10.0);
    EXPECT_EQ(Records().count(), 1);

    Wheel(*axis, {250, 15}, 120, Qt::NoModifier);
    // A turn of 120 without a modifier widens the range by a twentieth of its length at each end:
    // 0.5 on 10 units.
    ExpectRange(*axis, -0.5, 10.5);
    ASSERT_EQ(Records().count(), 2);
    // The text says translate although this turn scaled, because it names the wheel record and not
    // the effect.
    EXPECT_EQ(Records().command(1)->text(), QStringLiteral("ZLA Axis Translate"));
    Records().undo();
    ExpectRange(*axis, 0.0, 10.0);
}

TEST_F(AxisGestureTest, AModifierWheelTranslatesTheSameWayForSmallTurnsEitherSide)
{
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 20.0, 30.0, &owner);
    Wheel(*axis, {250, 15}, 120, Qt::ShiftModifier);
    const double afterForward = axis->GetUnitMinimum();
    ASSERT_TRUE(axis->SetUnitMinimumAndMaximumValues(20.0, 30.0));
    // Half the turn in the opposite direction must give the same shift as the full forward one.
    // The range is put back first so that both start from 20.
    Wheel(*axis, {250, 15}, -60, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(axis->GetUnitMinimum(), afterForward);
    EXPECT_LT(afterForward, 20.0);
}

TEST_F(AxisGestureTest, ArrowsAlongTheAxisTranslateByASnapDistanceAndAcrossItAreIgnored)
{
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 20.0, 30.0, &owner);
    // The snap distance follows the length: 500 / 20 pixels.
    ASSERT_DOUBLE_EQ(axis->GetOriginSnapDistance(), 25.0);
    Key(*axis, Qt::Key_Right);
    // The step is 1.1 snap distances: 27.5 pixels at 50 a unit is 0.55, giving 19.45 to 29.45. The
    // right arrow lowers the values, as the ruler itself moves right.
    ExpectRange(*axis, 20.0 - 1.1 * 25.0 / 50.0, 30.0 - 1.1 * 25.0 / 50.0);
    EXPECT_EQ(Records().count(), 1);
    // Up runs across a horizontal axis, so it must leave no record.
    Key(*axis, Qt::Key_Up);
    EXPECT_EQ(Records().count(), 1);

    auto vertical = AxisTest::SceneAxis(scene, false, {30, 200}, 20.0, 30.0, &owner);
    Key(*vertical, Qt::Key_Up);
    // The snap distance is 200 / 20 = 10 pixels here. At 20 pixels a unit, 11 pixels is again
    // 0.55.
    ExpectRange(*vertical, 20.0 - 1.1 * 10.0 / 20.0, 30.0 - 1.1 * 10.0 / 20.0);
    EXPECT_EQ(Records().count(), 2);
}

TEST_F(AxisGestureTest, LetterKeysToggleTheirSettings)
{
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0, &owner);
    struct Row
    {
        int key;
        std::function<bool(const ZLinearAxis&)> read;
    };
    // Each row pairs a key with the setting it flips. D and V share one setting, so the loop must
    // leave it as found before the next row.
    const QList<Row> rows = {{Qt::Key_D, [](const ZLinearAxis& a) { return a.GetShowScaleValues(); }},
                             {Qt::Key_V, [](const ZLinearAxis& a) { return a.GetShowScaleValues(); }},
                             {Qt::Key_I, [](const ZLinearAxis& a) { return a.GetIntegerScaleValues(); }},
                             {Qt::Key_L, [](const ZLinearAxis& a) { return a.GetLockDivisionSettings(); }},
                             {Qt::Key_M, [](const ZLinearAxis& a) { return a.GetShowMinorDivisions(); }},
                             {Qt::Key_T, [](const ZLinearAxis& a) { return a.GetShowMajorDivisions(); }},
                             {Qt::Key_Apostrophe, [](const ZLinearAxis& a)
                              { return a.GetScaleValues().State().ManuallyControlMinorDivisionCount; }}};
    for (const Row& row : rows)
    {
        const bool before = row.read(*axis);
        Key(*axis, row.key);
        EXPECT_NE(row.read(*axis), before) << row.key;
        // The second press has to bring the setting back, which tells a toggle from a key that
        // merely sets a value.
        Key(*axis, row.key);
        EXPECT_EQ(row.read(*axis), before) << row.key;
    }
    // N and P walk the minor-division choices 2, 4, 5, 10 round.
    Key(*axis, Qt::Key_P);
    // Stepping back from index 0 wraps to 3, the last of the four choices, and the next step
    // forward wraps to 0 again.
    EXPECT_EQ(axis->GetScaleValues().State().CurrentlySelectedMinorDivisionIndex, 3);
    Key(*axis, Qt::Key_N);
    EXPECT_EQ(axis->GetScaleValues().State().CurrentlySelectedMinorDivisionIndex, 0);
    // Display settings changed by key are not undoable, so the stack stays empty.
    EXPECT_EQ(Records().count(), 0);
}

TEST_F(AxisGestureTest, TabReachesAnAxis)
{
    auto first = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0, &owner);
    auto second = AxisTest::SceneAxis(scene, false, {30, 200}, 0.0, 10.0, &owner);
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // Sent to the scene and not to the first axis, so it travels as a key from a view would and
    // focus can pass between items.
    QApplication::sendEvent(&scene, &tab);
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(AxisGestureTest, UndoingAScaleStepRestoresAManuallyChosenMinorCount)
{
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0, &owner);
    // Manual control comes first, then two steps forward take the choice from 2 through 4 to 5.
    Key(*axis, Qt::Key_Apostrophe);
    Key(*axis, Qt::Key_N);
    Key(*axis, Qt::Key_N);
    // Held by value, because the axis goes on changing its own state during the drag and the undo.
    const ZLinearScaleValuesStateControls before = axis->GetScaleValues().State();
    ASSERT_EQ(before.NumberOfMinorDivisions, 5.0);
    // Moves the value 5 from pixel 250 to 400, which is 80 pixels a unit and a range of 0 to 6.25.
    Drag(*axis, {250, 15}, {400, 15});
    ASSERT_EQ(Records().count(), 1);
    Records().undo();
    const ZLinearScaleValuesStateControls& after = axis->GetScaleValues().State();
    EXPECT_EQ(after.MinimumUnitValue, before.MinimumUnitValue);
    EXPECT_EQ(after.MaximumUnitValue, before.MaximumUnitValue);
    EXPECT_EQ(after.MajorDivisionSize, before.MajorDivisionSize);
    EXPECT_EQ(after.NumberOfMinorDivisions, 5.0);
    EXPECT_EQ(after.CurrentlySelectedMinorDivisionIndex, before.CurrentlySelectedMinorDivisionIndex);
    EXPECT_TRUE(after.ManuallyControlMinorDivisionCount);
}

TEST_F(AxisGestureTest, WithDivisionsLockedSmallDragsAddUpToOneTickStep)
{
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0, &owner);
    axis->SetLockDivisionSettings(true);
    const double size = axis->GetScaleValues().State().MajorDivisionSize;
    // Records the starting point that a mouse press would set; the two calls below depend on it.
    axis->InitializeDragOrScaleOperations({250, 15});
    // 0.3 of a division is 0.3 * size * 50 pixels.
    EXPECT_FALSE(axis->ScaleAxisRuler({250 + 0.2 * size * 50, 15}, true));
    // This position is just 0.2 of a division past the last one, a step that was refused when made
    // from the start. It succeeds because movement counts from the press, 0.4 in total.
    EXPECT_TRUE(axis->ScaleAxisRuler({250 + 0.4 * size * 50, 15}, true));
    EXPECT_LT(axis->GetScaleValues().State().MajorDivisionSize, size);
}

TEST_F(AxisGestureTest, DataBeyondAPagingAxisPagesOrWidens)
{
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 10.0, 20.0, &owner);
    axis->mAutomaticScalingMechanism = IAxisBehaviorControl::Page;
    ASSERT_TRUE(axis->BringUnitMinimumAndMaximumValuesIntoView(15.0, 21.0));
    // Data up to 21 passes the maximum of 20, so the page turns: the new range starts at 21 and
    // keeps its length of 10.
    ExpectRange(*axis, 21.0, 31.0);
    ASSERT_TRUE(axis->SetUnitMinimumAndMaximumValues(10.0, 20.0));
    axis->mAutomaticScalingMechanism = IAxisBehaviorControl::WidenBySeventh;
    ASSERT_TRUE(axis->BringUnitMinimumAndMaximumValuesIntoView(15.0, 21.0));
    // Widening keeps the minimum and puts the maximum a seventh of the old length beyond the data:
    // 21 + 10 / 7, about 22.43.
    ExpectRange(*axis, 10.0, 21.0 + 10.0 / 7.0);
}
