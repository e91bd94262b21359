/*
 * Checks a plot's data area: the gridlines it computes, the pixels it paints and its answers to
 * keys, mouse and touch. The fixture lays the area out at a fixed size with two axes from -5 to 5,
 * so one unit is 38.4 pixels across and 27 pixels upright, and the expected ranges follow from
 * these. Events go through the scene straight to the data area, and the effect is read from the
 * axes. Some tests script the axes' division settings to reach limits that ordinary ranges would
 * not show.
 */
#include "AttachedUndoStack.h"
#include "EventPump.h"
#include "MessageLogCapture.h"
#include "ZPlotArea/PlotAreaTestSupport.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTouchEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace PlotAreaTest;

namespace
{
// A plot area in a scene whose owner lays it out as the game does: the data area is (8, 5, 384, 270)
// with one left axis and the horizontal axis, both showing -5 to 5.
class DataAreaFixture : public ::testing::Test
{
protected:
    // The layout must run after both axes exist, since they decide the data area's size. The
    // geometry is asserted because the pixel numbers in the tests depend on it. The scene owns the
    // plot area, so nothing deletes it here.
    void SetUp() override
    {
        plotArea = new TestPlotArea(nullptr, &owner);
        scene.addItem(plotArea);
        plotArea->SetSelfLayout(false);
        horizontal = UseFixedHorizontalAxis(*plotArea);
        left = AddLeftAxis(*plotArea, 30.0);
        plotArea->LayoutAxesAndDataArea();
        dataArea = plotArea->GetDataArea();
        ASSERT_EQ(dataArea->geometry(), QRectF(8, 5, 384, 270));
        ASSERT_TRUE(horizontal->SetUnitMinimumAndMaximumValues(-5.0, 5.0));
        ASSERT_TRUE(left->SetUnitMinimumAndMaximumValues(-5.0, 5.0));
    }

    QImage Render()
    {
        // The image is exactly as large as the data area, so item coordinates are pixel
        // coordinates. The white fill makes unpainted pixels recognisable.
        QImage image(384, 270, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        dataArea->paint(&painter, nullptr, nullptr);
        return image;
    }

    static QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

    // A row crossed by no horizontal line, so that vertical lines show their own colour there.
    int FreeRow() const
    {
        QVector<QLineF> lines = dataArea->GetMajorGridlines() + dataArea->GetMinorGridlines();
        for (int y = 3; y < 267; ++y)
        {
            // Row 135 is the middle of 270, where the horizontal origin line lies for -5 to 5. It
            // and its neighbours are ruled out first.
            bool free = std::abs(y - 135) > 1;
            for (const QLineF& line : lines)
                free = free && (line.x1() == line.x2() || std::abs(line.y1() - y) > 1.0);
            if (free)
                return y;
        }
        // No row is free. Callers must check for this before using the result as a pixel row.
        return -1;
    }

    bool ColourNear(const QImage& image, double x, int y, QRgb colour) const
    {
        // A line at a fractional position may be drawn on either side of it, so the column and
        // both neighbours are tried. Columns outside the image are skipped.
        for (int column = static_cast<int>(std::floor(x)) - 1; column <= static_cast<int>(std::floor(x)) + 1;
             ++column)
        {
            if (column >= 0 && column < image.width() && image.pixel(column, y) == colour)
                return true;
        }
        return false;
    }

    bool Send(QEvent& event) { return scene.sendEvent(dataArea, &event); }

    // The button that caused the event is passed apart from the buttons held down: a drag move has
    // no causing button but still holds the left one.
    void Mouse(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setPos(position);
        event.setScenePos(dataArea->mapToScene(position));
        event.setButton(button);
        event.setButtons(buttons);
        Send(event);
    }

    // Each pair holds a finger's current position and then its last one, and the index in the list
    // serves as the finger's id. The result tells whether the event was handled.
    bool Touch(QEvent::Type type, const QList<QPair<QPointF, QPointF>>& fingers)
    {
        QList<QTouchEvent::TouchPoint> points;
        for (int i = 0; i < fingers.size(); ++i)
        {
            QTouchEvent::TouchPoint point(i);
            point.setPos(fingers[i].first);
            point.setLastPos(fingers[i].second);
            point.setState(Qt::TouchPointMoved);
            points << point;
        }
        QTouchEvent event(type, &touchDevice, Qt::NoModifier, Qt::TouchPointMoved, points);
        return Send(event);
    }

    RecordingOwner owner;
    QGraphicsScene scene;
    QTouchDevice touchDevice;
    TestPlotArea* plotArea = nullptr;
    FixedAxis* horizontal = nullptr;
    FixedAxis* left = nullptr;
    ZDataArea* dataArea = nullptr;
};

// Notes an axis' origin-snap distance whenever its range changes.
class SnapDistanceWitness : public ZLinearAxisCustomer
{
public:
    // The distance is read during the notification, so the list shows the value in force while the
    // range changed, not the one before or after.
    void AxisScalingHasChanged(const ZLinearAxis& axis) override { seen << axis.GetOriginSnapDistance(); }
    void AxisBeingDestroyed(const ZLinearAxis&) override {}
    QList<double> seen;
};
} // namespace

TEST_F(DataAreaFixture, PaintsGridlinesUnderBlackOriginLines)
{
    const QImage image = Render();
    const int row = FreeRow();
    ASSERT_GE(row, 0);
    // Zero lies in the middle of -5 to 5, at column 384 / 2 = 192 and row 270 / 2 = 135.
    EXPECT_EQ(image.pixel(192, row), Rgb(0, 0, 0));
    EXPECT_EQ(image.pixel(20, 135), Rgb(0, 0, 0));

    int minor = 0;
    int major = 0;
    double first = 0.0;
    double size = 0.0;
    horizontal->GetDivisionSettings(&minor, &major, &first, &size, nullptr, nullptr);
    ASSERT_GE(minor, 2);
    const double majorValue = first + size;
    // The black origin line is painted over the grid, so a major line close to zero could not be
    // checked for its grey.
    ASSERT_GT(std::fabs(majorValue), 0.5);
    EXPECT_TRUE(ColourNear(image, horizontal->ValueToPixel(majorValue), row, Rgb(192, 192, 192)));
    EXPECT_TRUE(
        ColourNear(image, horizontal->ValueToPixel(majorValue + size / minor), row, Rgb(240, 240, 240)));
    // Lines are drawn without antialiasing: half-way between two minor lines stays white.
    EXPECT_EQ(image.pixel(static_cast<int>(horizontal->ValueToPixel(majorValue + 1.5 * size / minor)), row),
              Rgb(255, 255, 255));
}

TEST_F(DataAreaFixture, DivisionCountsBeyondTheLimitsEmptyOnlyTheirDirection)
{
    struct Row
    {
        bool onLeftAxis;
        FixedAxis::Divisions divisions;
        QString logLine;
    };
    // The first number is the minor count and the second the major count, as the log lines show.
    // The left axis yields the horizontal lines, so its refusal must leave the vertical ones in
    // place, and the other way round.
    const QList<Row> rows = {
        {true, {5, 101, -5.0, 1.0, 0.1}, "ComputeHorizontalGridlines INVALID Input: Major-101 Minor-5"},
        {false, {21, 10, -5.0, 1.0, 0.1}, "ComputeVerticalGridlines INVALID Input: Major-10 Minor-21"}};
    for (const Row& row : rows)
    {
        FixedAxis* scripted = row.onLeftAxis ? left : horizontal;
        scripted->mDivisions = row.divisions;
        KavriTest::MessageLogCapture log;
        dataArea->ComputeGridlines();
        EXPECT_EQ(log.Lines(), QStringList({row.logLine}));
        int horizontalLines = 0;
        int verticalLines = 0;
        // The conditional yields the counter itself, so the matching one is increased. Equal y
        // values mean a horizontal line.
        for (const QLineF& line : dataArea->GetMajorGridlines() + dataArea->GetMinorGridlines())
            (line.y1() == line.y2() ? horizontalLines : verticalLines) += 1;
        EXPECT_EQ(row.onLeftAxis ? horizontalLines : verticalLines, 0) << row.logLine.toStdString();
        EXPECT_GT(row.onLeftAxis ? verticalLines : horizontalLines, 0) << row.logLine.toStdString();
        // Returns the axis to its own divisions. Otherwise the first row's refused count would
        // still be in force and log a second line in the next round.
        scripted->mDivisions.reset();
    }
}

TEST_F(DataAreaFixture, GridlinesFollowTheDivisionRules)
{
    struct Row
    {
        const char* name;
        double minimum;
        double maximum;
        bool showMajor;
        FixedAxis::Divisions divisions;
        int majorLines;
        int minorLines;
        bool safetyExit;
    };
    // In the first row the major at 0.05 is dropped, leaving 1.05, 2.05, 3.05 and 4.05. In the
    // second the five majors join five minors to make ten. The last two rows stop at a hundred
    // lines: a step of 0.1 from 10 gets to 19.9 by then, and a step of 0.05 has covered only half
    // the range. Their range of 10 to 20 keeps zero out, so no line is lost to the origin.
    const QList<Row> rows = {
        {"major near zero is left to the origin line", -5, 5, true, {2, 5, 0.05, 1, 0.1}, 4, 5, false},
        {"majors drawn as minors", -5, 5, false, {2, 5, 1, 1, 0.1}, 0, 10, false},
        {"one minor division adds nothing", -5, 5, true, {1, 5, 1, 1, 0.1}, 5, 0, false},
        {"exactly a hundred majors", 10, 20, true, {0, 100, 10, 0.1, 0.1}, 100, 0, true},
        {"more than a hundred majors", 10, 20, true, {0, 100, 10, 0.05, 0.1}, 100, 0, true}};
    for (const Row& row : rows)
    {
        ASSERT_TRUE(horizontal->SetUnitMinimumAndMaximumValues(row.minimum, row.maximum));
        horizontal->mDivisions = row.divisions;
        dataArea->SetShowMajorDivisions(row.showMajor);
        KavriTest::MessageLogCapture log;
        dataArea->ComputeGridlines();
        auto vertical = [](const QVector<QLineF>& lines)
        {
            // Counts just the vertical lines, because the left axis adds its horizontal ones to
            // the same lists.
            return std::count_if(lines.begin(), lines.end(),
                                 [](const QLineF& line) { return line.x1() == line.x2(); });
        };
        EXPECT_EQ(vertical(dataArea->GetMajorGridlines()), row.majorLines) << row.name;
        EXPECT_EQ(vertical(dataArea->GetMinorGridlines()), row.minorLines) << row.name;
        // Matches only the start of the message, since the numbers after it differ between the
        // rows. Reaching exactly a hundred is already reported as a safety exit.
        const bool logged =
            !log.Lines().filter("ComputeVerticalGridlines SAFETY EXIT: First Major-").isEmpty();
        EXPECT_EQ(logged, row.safetyExit) << row.name;
    }
}

TEST(ZDataAreaSpectrumTest, WavelengthsMapToTheirColours)
{
    // At 400 the red part is (440 - 400) / 60 = 40 / 60 beside full blue, and at 440 it has faded
    // to zero. NaN, which compares false with every number, gives black.
    const QList<QPair<double, QColor>> rows = {
        {440.0, QColor::fromRgbF(0, 0, 1)},
        {510.0, QColor::fromRgbF(0, 1, 0)},
        {645.0, QColor::fromRgbF(1, 0, 0)},
        {700.0, QColor::fromRgbF(1, 0, 0)},
        {400.0, QColor::fromRgbF(40.0 / 60.0, 0, 1)},
        {std::numeric_limits<double>::quiet_NaN(), QColor::fromRgbF(0, 0, 0)}};
    for (const auto& row : rows)
        EXPECT_EQ(ZDataArea::VisibleLightColorFromWavelength(row.first), row.second) << row.first;
}

TEST_F(DataAreaFixture, SpectrumColoursOnlyTheVisibleColumns)
{
    // The 450 units spread over 384 columns, so the visible 300 cover about 256 of them. Zero is
    // outside the range, so no vertical origin line disturbs the row that is read.
    ASSERT_TRUE(horizontal->SetUnitMinimumAndMaximumValues(350.0, 800.0));
    dataArea->SetShowMajorDivisions(false);
    dataArea->SetShowMinorDivisions(false);
    dataArea->SetShowVisibleSpectrum(true);
    const QImage image = Render();
    int coloured = 0;
    for (int x = 0; x < 384; ++x)
    {
        const double wavelength = horizontal->PixelToValue(x);
        const bool visible = wavelength >= 400.0 && wavelength <= 700.0;
        // Columns outside 400 to 700 must stay white, that is, not painted at all rather than
        // painted black.
        const QRgb expected =
            visible ? ZDataArea::VisibleLightColorFromWavelength(wavelength).rgb() : Rgb(255, 255, 255);
        ASSERT_EQ(image.pixel(x, 10), expected) << x;
        coloured += visible ? 1 : 0;
    }
    // Guards against a loop that passes merely because no column counted as visible.
    EXPECT_GT(coloured, 200);
}

TEST_F(DataAreaFixture, LetterKeysSwitchTheLookAndRepaintButOpacityWaits)
{
    int repaints = 0;
    QObject::connect(&scene, &QGraphicsScene::changed, [&repaints] { ++repaints; });
    struct Row
    {
        Qt::Key key;
        bool accepted;
    };
    for (const Row& row : QList<Row>{{Qt::Key_G, true},
                                     {Qt::Key_M, true},
                                     {Qt::Key_W, true},
                                     {Qt::Key_Z, true},
                                     {Qt::Key_O, false},
                                     {Qt::Key_Q, false}})
    {
        // The scene reports changes later, from the event loop. Earlier ones are let through first
        // so that the counter, reset next, sees this key's repaint alone.
        KavriTest::PumpFor(20);
        repaints = 0;
        QKeyEvent press(QEvent::KeyPress, row.key, Qt::NoModifier);
        Send(press);
        // An event starts out accepted, so false means that a handler turned it down.
        EXPECT_EQ(press.isAccepted(), row.accepted) << row.key;
        if (row.accepted)
            EXPECT_TRUE(KavriTest::PumpUntil([&] { return repaints > 0; }, 1000)) << row.key;
        else
        {
            // The absence of a repaint can only be shown by waiting a while, here 50 milliseconds.
            KavriTest::PumpFor(50);
            EXPECT_EQ(repaints, 0) << row.key;
        }
    }
    // The state after the whole series of keys. Opacity is off as well, although the O key was
    // neither accepted nor followed by a repaint.
    EXPECT_FALSE(dataArea->GetShowMajorDivisions());
    EXPECT_FALSE(dataArea->GetShowMinorDivisions());
    EXPECT_FALSE(dataArea->GetUseOpacity());
    EXPECT_EQ(dataArea->GetMajorGridColor(), QColor(Qt::cyan));
    EXPECT_EQ(dataArea->GetMinorGridColor(), QColor(Qt::lightGray));
    EXPECT_EQ(dataArea->GetOriginColor(), QColor(Qt::darkMagenta));
    EXPECT_EQ(dataArea->GetBorderColor(), QColor(Qt::darkCyan));
}

TEST_F(DataAreaFixture, ZCentresTheAxesTheModifiersLeaveIn)
{
    struct Row
    {
        Qt::KeyboardModifiers modifiers;
        bool vertical;
        bool horizontal;
    };
    // Shift leaves the vertical axis out and Control the horizontal one. With both held nothing
    // moves, yet the key is still accepted.
    for (const Row& row : QList<Row>{{Qt::NoModifier, true, true},
                                     {Qt::ShiftModifier, false, true},
                                     {Qt::ControlModifier, true, false},
                                     {Qt::ShiftModifier | Qt::ControlModifier, false, false}})
    {
        // Each row starts again from 3 to 7. Centring keeps the width of 4, so a centred axis runs
        // from -2 to 2 and an untouched one still begins at 3.
        ASSERT_TRUE(horizontal->SetUnitMinimumAndMaximumValues(3.0, 7.0));
        ASSERT_TRUE(left->SetUnitMinimumAndMaximumValues(3.0, 7.0));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, row.modifiers);
        Send(press);
        EXPECT_TRUE(press.isAccepted());
        EXPECT_DOUBLE_EQ(left->GetUnitMinimum(), row.vertical ? -2.0 : 3.0) << int(row.modifiers);
        EXPECT_DOUBLE_EQ(horizontal->GetUnitMinimum(), row.horizontal ? -2.0 : 3.0) << int(row.modifiers);
    }
}

TEST_F(DataAreaFixture, DragWithLockedVerticalAxesMovesOnlyTheHorizontalAxisAndUndoes)
{
    KavriTest::AttachedUndoStack undo;
    left->SetTranslationLocked(true);
    const double pixelsPerUnit = 384.0 / 10.0;

    Mouse(QEvent::GraphicsSceneMousePress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::GraphicsSceneMouseMove, {140, 160}, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::GraphicsSceneMouseMove, {150, 170}, Qt::NoButton, Qt::LeftButton);
    // The two moves add up to 50 pixels, and 50 / 38.4 is about 1.3 units. Dragging to the right
    // lowers both ends of the range, to about -6.3 and 3.7.
    EXPECT_NEAR(horizontal->GetUnitMinimum(), -5.0 - 50.0 / pixelsPerUnit, 1e-9);
    EXPECT_NEAR(horizontal->GetUnitMaximum(), 5.0 - 50.0 / pixelsPerUnit, 1e-9);
    EXPECT_DOUBLE_EQ(left->GetUnitMinimum(), -5.0);
    EXPECT_DOUBLE_EQ(left->GetUnitMaximum(), 5.0);
    // The locked direction keeps measuring from the press.
    EXPECT_EQ(dataArea->GetLastPosition(), QPointF(150, 100));

    Mouse(QEvent::GraphicsSceneMouseRelease, {150, 170}, Qt::LeftButton, Qt::NoButton);
    ASSERT_GT(undo.MainStack().count(), 0);
    // A single undo goes back to the range before the press, so both moves of the drag form one
    // step.
    undo.MainStack().undo();
    EXPECT_DOUBLE_EQ(horizontal->GetUnitMinimum(), -5.0);
    undo.MainStack().redo();
    EXPECT_NEAR(horizontal->GetUnitMinimum(), -5.0 - 50.0 / pixelsPerUnit, 1e-9);
}

TEST_F(DataAreaFixture, PressAndReleaseWithoutMoveLeavesNothingToUndo)
{
    KavriTest::AttachedUndoStack undo;
    Mouse(QEvent::GraphicsSceneMousePress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::GraphicsSceneMouseRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
    // A click that changes nothing must not add an empty step that the user would have to undo
    // first.
    EXPECT_EQ(undo.MainStack().count(), 0);

    // A later drag records only itself.
    Mouse(QEvent::GraphicsSceneMousePress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::GraphicsSceneMouseMove, {120, 100}, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::GraphicsSceneMouseRelease, {120, 100}, Qt::LeftButton, Qt::NoButton);
    // One undo is enough to reach the starting range, so the earlier click left no stale start or
    // extra step behind.
    undo.MainStack().undo();
    EXPECT_DOUBLE_EQ(horizontal->GetUnitMinimum(), -5.0);
}

TEST_F(DataAreaFixture, PinchRescalesTheAxesWithOriginSnapOffMeanwhile)
{
    SnapDistanceWitness horizontalWitness;
    SnapDistanceWitness verticalWitness;
    horizontal->AddLinearAxisCustomer(&horizontalWitness);
    left->AddLinearAxisCustomer(&verticalWitness);
    const double horizontalSnap = horizontal->GetOriginSnapDistance();
    const double verticalSnap = left->GetOriginSnapDistance();
    // The distances must be above zero, or the zeros recorded during the pinch would prove
    // nothing.
    ASSERT_GT(horizontalSnap, 0.0);
    ASSERT_GT(verticalSnap, 0.0);

    // Fingers spread apart sideways: the horizontal range narrows from both ends.
    EXPECT_TRUE(Touch(QEvent::TouchUpdate, {{{100, 50}, {110, 50}}, {{300, 50}, {290, 50}}}));
    EXPECT_NEAR(horizontal->GetUnitMinimum(), -5.0 + 10.0 / 38.4, 1e-9);
    EXPECT_NEAR(horizontal->GetUnitMaximum(), 5.0 - 10.0 / 38.4, 1e-9);
    EXPECT_DOUBLE_EQ(left->GetUnitMinimum(), -5.0);
    EXPECT_EQ(dataArea->GetTouchState(), ZDataArea::Pinching);

    // Fingers spread apart upright: the vertical range narrows, the horizontal one stays.
    const double horizontalMinimum = horizontal->GetUnitMinimum();
    EXPECT_TRUE(Touch(QEvent::TouchUpdate, {{{100, 200}, {100, 190}}, {{100, 60}, {100, 70}}}));
    // Upright, 10 pixels are 10 / 27, about 0.37 units, taken off at both ends.
    EXPECT_NEAR(left->GetUnitMinimum(), -5.0 + 10.0 / 27.0, 1e-9);
    EXPECT_NEAR(left->GetUnitMaximum(), 5.0 - 10.0 / 27.0, 1e-9);
    EXPECT_DOUBLE_EQ(horizontal->GetUnitMinimum(), horizontalMinimum);

    ASSERT_FALSE(horizontalWitness.seen.isEmpty());
    ASSERT_FALSE(verticalWitness.seen.isEmpty());
    // One entry per axis shows that each range changed just once, in a single step, with snapping
    // off. A snap would pull the range away from what the fingers ask for.
    EXPECT_EQ(horizontalWitness.seen, QList<double>({0.0}));
    EXPECT_EQ(verticalWitness.seen, QList<double>({0.0}));
    // The old distances are back once the pinch event has been handled, so snapping works again
    // for later changes.
    EXPECT_DOUBLE_EQ(horizontal->GetOriginSnapDistance(), horizontalSnap);
    EXPECT_DOUBLE_EQ(left->GetOriginSnapDistance(), verticalSnap);

    // After a pinch one finger does nothing, and mouse drags no longer translate.
    EXPECT_FALSE(Touch(QEvent::TouchUpdate, {{{10, 10}, {20, 20}}}));
    Mouse(QEvent::GraphicsSceneMousePress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::GraphicsSceneMouseMove, {140, 100}, Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(horizontal->GetUnitMinimum(), horizontalMinimum);
    // The witnesses are local while the axes live on in the fixture, so they must be removed
    // before they go out of scope.
    horizontal->RemoveLinearAxisCustomer(&horizontalWitness);
    left->RemoveLinearAxisCustomer(&verticalWitness);
}

TEST_F(DataAreaFixture, PinchWithoutHorizontalAxisScalesTheDependentAxes)
{
    plotArea->DeleteHorizontalAxis();
    // The axis was deleted through the plot area, so the fixture's pointer to it is cleared.
    horizontal = nullptr;
    // The fingers part only in height, 10 pixels each, so the left axis narrows as it does when a
    // horizontal axis is present.
    EXPECT_TRUE(Touch(QEvent::TouchUpdate, {{{100, 200}, {100, 190}}, {{300, 60}, {300, 70}}}));
    EXPECT_NEAR(left->GetUnitMinimum(), -5.0 + 10.0 / 27.0, 1e-9);
    EXPECT_NEAR(left->GetUnitMaximum(), 5.0 - 10.0 / 27.0, 1e-9);
}

TEST_F(DataAreaFixture, OneFingerPansLikeADrag)
{
    QList<QTouchEvent::TouchPoint> points;
    QTouchEvent::TouchPoint point(0);
    point.setPos({100, 100});
    points << point;
    // The sequence opens with a press. It has to be accepted, as a touch sequence that is turned
    // down gets no updates in normal delivery.
    QTouchEvent begin(QEvent::TouchBegin, &touchDevice, Qt::NoModifier, Qt::TouchPointPressed, points);
    EXPECT_TRUE(Send(begin));
    EXPECT_TRUE(Touch(QEvent::TouchUpdate, {{{119.2, 100}, {100, 100}}}));
    // The finger moves 19.2 pixels to the right, and 19.2 / 38.4 is half a unit, so the minimum
    // drops from -5 to -5.5.
    EXPECT_NEAR(horizontal->GetUnitMinimum(), -5.5, 1e-9);
    // A single finger stays in the plain touch state; the pinching state is what later blocks
    // panning.
    EXPECT_EQ(dataArea->GetTouchState(), ZDataArea::TouchSequence);
}

TEST_F(DataAreaFixture, BorderLinesStartOffAndFollowTheirFlags)
{
    // With the grid off, a dark pixel at the edge can only come from a border line and not from a
    // division at -5 or 5.
    dataArea->SetShowMajorDivisions(false);
    dataArea->SetShowMinorDivisions(false);
    // Away from the horizontal origin line at row 135, which would also colour the edge columns.
    const int row = 40;
    QImage image = Render();
    EXPECT_EQ(image.pixel(383, row), Rgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, row), Rgb(255, 255, 255));

    // The last two flags switch on the lines at the left and right edges, columns 0 and 383. They
    // are black here, not the border colour of the appearance settings.
    dataArea->SetShowBorderLines(false, false, true, true);
    image = Render();
    EXPECT_EQ(image.pixel(383, row), Rgb(0, 0, 0));
    EXPECT_EQ(image.pixel(0, row), Rgb(0, 0, 0));
}
