/*
 * Checks where a ZMenu places its pointer triangle, when it shows it, how the triangle is painted
 * and which mouse events the menu's filter swallows. The placement rule is tested through the
 * static PlacePointer with plain numbers, then again with a real anchor widget and a popup on the
 * screen. Widget positions are read back from the window system before they are compared, since it
 * may place a window elsewhere than asked.
 */
#include "ZMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace
{
// The corners p1 and p2 are inclusive, so 100 to 199 is an anchor 100 wide. Geometry and
// pointsDown are compared only in rows where the pointer is shown.
struct PointerRow
{
    const char* name;
    QPoint p1;
    QPoint p2;
    bool shown;
    QRect geometry;
    int pointsDown;
};

// A menu at (100, 200), 150 by 100: left edge 100, top 200, bottom 299.
const QRect kMenuAt(100, 200, 150, 100);

class ZMenuPointerTest : public ::testing::TestWithParam<PointerRow>
{
};

std::string PointerRowName(const ::testing::TestParamInfo<PointerRow>& info)
{
    return info.param.name;
}
} // namespace

// An anchor from x 100 gives 100 + 9.9 = 109.9, so 109; y is the menu's top less 8, 192, which
// lets the 10 high pointer overlap the menu by two rows. An anchor from 150 starts right of the
// menu's edge, so its right end counts: 249 - 9.9 - 15 = 224.1, so 224. An anchor below puts the
// pointer on the menu's last row, 299. One that starts at row 250, inside the menu, gets no
// pointer.
TEST_P(ZMenuPointerTest, PointerSitsBetweenAnchorAndMenu)
{
    const PointerRow& row = GetParam();
    QRect geometry;
    // Neither 0 nor 1, so a result that was never written is noticed.
    int pointsDown = -1;
    ASSERT_EQ(ZMenu::PlacePointer(kMenuAt, row.p1, row.p2, geometry, pointsDown), row.shown);
    if (row.shown)
    {
        EXPECT_EQ(geometry, row.geometry);
        EXPECT_EQ(pointsDown, row.pointsDown);
    }
}

// An anchor 100 wide: d = 99 x 0.1 = 9.9, truncated after it is added.
INSTANTIATE_TEST_SUITE_P(
    Anchors, ZMenuPointerTest,
    ::testing::Values(
        PointerRow{"AboveFromTheMenusLeftEdge", {100, 170}, {199, 189}, true, QRect(109, 192, 15, 10), 0},
        PointerRow{"AboveFromFurtherLeft", {60, 170}, {159, 199}, true, QRect(69, 192, 15, 10), 0},
        PointerRow{"AboveRightOfTheMenusLeftEdge", {150, 170}, {249, 189}, true, QRect(224, 192, 15, 10), 0},
        PointerRow{"Below", {90, 310}, {189, 330}, true, QRect(99, 299, 15, 10), 1},
        PointerRow{"OverlappingTheMenu", {90, 250}, {189, 330}, false, QRect(), 0}),
    PointerRowName);

TEST(ZMenuTest, MenuIsFramelessAndTranslucentWithItsPointerHidden)
{
    ZMenu menu;
    EXPECT_TRUE(menu.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(menu.GetShowPointer());
    ZMenu::Triangle* triangle = menu.GetTriangle();
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(triangle->parent(), &menu);
    // The menu owns the triangle as its parent, yet the triangle is a window of its own, so it is
    // not clipped to the menu's area.
    EXPECT_TRUE(triangle->isWindow());
    EXPECT_TRUE(triangle->windowFlags() & Qt::Tool);
    EXPECT_TRUE(triangle->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(triangle->frameStyle(), 0);
    EXPECT_TRUE(triangle->isHidden());
}

TEST(ZMenuTest, ShownBelowItsAnchorTheMenuPointsUpAtItAndHidesThePointerWithItself)
{
    QWidget anchor;
    anchor.setGeometry(100, 100, 100, 20);
    anchor.show();
    ZMenu menu(&anchor);
    menu.addAction("entry");

    // The first popup runs with the pointer switched off and must leave the triangle hidden;
    // hiding the menu again makes the second popup a fresh showing.
    menu.popup(QPoint(100, 125));
    EXPECT_TRUE(menu.GetTriangle()->isHidden());
    menu.hide();

    menu.SetShowPointer(true);
    const QPoint anchorAt = anchor.mapToGlobal(QPoint(0, 0));
    menu.popup(anchorAt + QPoint(0, 25));
    const QRect at = menu.geometry();
    // The anchor's last row is 19. If the system had moved the menu up or sideways to fit the
    // screen, the expected geometry below would not apply.
    ASSERT_GT(at.top(), anchorAt.y() + 19);
    ASSERT_EQ(at.left(), anchorAt.x());
    ZMenu::Triangle* triangle = menu.GetTriangle();
    EXPECT_TRUE(triangle->isVisible());
    EXPECT_EQ(triangle->GetPointsDown(), 0);
    EXPECT_EQ(triangle->geometry(), QRect(anchorAt.x() + 9, at.top() - 8, 15, 10));

    menu.hide();
    EXPECT_FALSE(triangle->isVisible());
}

TEST(ZMenuTest, WithoutAnchorThePointerKeepsItsState)
{
    // The case needs a cursor position with no widget of this program beneath it, otherwise it is
    // skipped.
    QCursor::setPos(5, 5);
    if (QApplication::widgetAt(QCursor::pos()) != nullptr)
        GTEST_SKIP() << "a window lies under the cursor";
    ZMenu menu;
    menu.addAction("entry");
    menu.SetShowPointer(true);
    // Set to 1 beforehand so that a popup resetting it to 0 would be seen.
    menu.GetTriangle()->SetPointsDown(1);
    menu.popup(QPoint(400, 300));
    EXPECT_TRUE(menu.GetTriangle()->isHidden());
    EXPECT_EQ(menu.GetTriangle()->GetPointsDown(), 1);
}

TEST(ZMenuTest, TrianglePaintsItsColourInsideAndNothingBesideIt)
{
    for (int pointsDown : {0, 1})
    {
        ZMenu::Triangle triangle(nullptr);
        triangle.resize(15, 10);
        triangle.SetPointsDown(pointsDown);
        QImage image(15, 10, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps pixels the triangle does not paint transparent.
        triangle.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        // Pointing up, the broad side is at the bottom, so (7, 7) is filled and the corner (0, 0)
        // empty; pointing down mirrors this to (7, 2) and (0, 9).
        EXPECT_EQ(image.pixelColor(7, pointsDown == 0 ? 7 : 2), QColor(0x00, 0x55, 0x96)) << pointsDown;
        EXPECT_EQ(image.pixelColor(0, pointsDown == 0 ? 0 : 9).alpha(), 0) << pointsDown;
    }
}

TEST(ZMenuTest, FilterSwallowsClicksOffTheActionsAndEveryDoubleClick)
{
    ZMenu menu;
    QAction* action = menu.addAction("entry");
    // The 40 extra pixels of height leave a strip below the entry that belongs to no action.
    menu.resize(menu.sizeHint() + QSize(0, 40));
    const QPoint onAction = menu.actionGeometry(action).center();
    const QPoint offActions(onAction.x(), menu.height() - 5);
    ASSERT_EQ(menu.actionAt(offActions), nullptr);

    // The filter is called directly, so nothing is delivered: true means the event stops there,
    // false that the menu would receive it.
    auto filtered = [&menu](QEvent::Type type, const QPoint& at)
    {
        QMouseEvent event(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        return menu.eventFilter(&menu, &event);
    };
    EXPECT_TRUE(filtered(QEvent::MouseButtonPress, offActions));
    EXPECT_TRUE(filtered(QEvent::MouseButtonRelease, offActions));
    EXPECT_FALSE(filtered(QEvent::MouseButtonPress, onAction));
    EXPECT_TRUE(filtered(QEvent::MouseButtonDblClick, onAction));
    EXPECT_FALSE(filtered(QEvent::MouseMove, offActions));
}
