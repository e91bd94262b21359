/*
 * Checks how positions and rectangles of widgets and graphics items are mapped to the scene, the
 * top-level window and the screen, and where a context menu opens. A transformer registers itself
 * as the shared instance when built, and its destruction ends that registration only if it is
 * still the current one. The scene tests use a view without frame, scroll bars or offset, so
 * expected values can be added up by hand. Plain widgets, scene items and widgets embedded through
 * a proxy take different routes and are tested apart.
 */
#include "MenuOpening.h"
#include "MessageLogCapture.h"
#include "ZViewSceneTransformer.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using KavriTest::MenuOpening;

namespace
{
// A scene of 1000 by 1000 shown from its top-left corner, so that scene and view coordinates agree.
class TransformerSceneTest : public ::testing::Test
{
protected:
    // Frame, scroll bars and centred alignment would each shift the scene inside the view, so they
    // are turned off. Centring on (0, 0) cannot scroll past the scene's edge and so ends at its
    // top-left corner.
    void SetUp() override
    {
        scene.setSceneRect(0, 0, 1000, 1000);
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setGeometry(40, 30, 600, 400);
        view.show();
        view.centerOn(0, 0);
    }

    QGraphicsScene scene;
    QGraphicsView view;
};
} // namespace

TEST(ZViewSceneTransformerTest, WithoutRegisteredViewEveryMappingIsNeutral)
{
    // Holds only if no earlier test left a transformer registered, which is why the tests keep
    // theirs in local variables.
    ASSERT_EQ(ZViewSceneTransformer::Instance(), nullptr);
    ZViewSceneTransformer transformer(nullptr);
    QWidget widget;
    QGraphicsRectItem item(0, 0, 10, 10);
    QMenu menu;

    EXPECT_EQ(transformer.GetGlobalPosition(&widget, QPoint(5, 5)), QPoint(0, 0));
    EXPECT_EQ(transformer.GetGlobalPosition(&item, QPointF(5, 5)), QPoint(0, 0));
    // Even a plain widget, which could map itself without a view, gets the empty rectangle here.
    EXPECT_EQ(transformer.TransformRectTo(&widget, QRect(0, 0, 5, 5), ZViewSceneTransformer::ToGlobal),
              QRectF(0, 0, 0, 0));
    EXPECT_EQ(transformer.TransformRectTo(&item, QRectF(0, 0, 5, 5), ZViewSceneTransformer::ToGlobal),
              QRectF(0, 0, 0, 0));
    EXPECT_TRUE(transformer.TransformRectToScene(QRect(0, 0, 5, 5)).isEmpty());
    EXPECT_FALSE(transformer.DisplayMenu(&item, &menu, QPointF(1, 1)));
    EXPECT_FALSE(menu.isVisible());
}

TEST(ZViewSceneTransformerTest, RegistrationEndsOnlyWithTheRegisteredTransformer)
{
    QGraphicsView view;
    auto first = std::make_unique<ZViewSceneTransformer>(&view);
    {
        ZViewSceneTransformer second(&view);
        // The first transformer dies while the second is registered. Its destructor must leave the
        // newer registration alone, or the instance would be null while a live transformer exists.
        first.reset();
        EXPECT_EQ(ZViewSceneTransformer::Instance(), &second);
    }
    EXPECT_EQ(ZViewSceneTransformer::Instance(), nullptr);
}

TEST(ZViewSceneTransformerTest, ChangeInstanceWarnsOfAMissingViewAndRegistersThePairAllTheSame)
{
    QGraphicsView view;
    ZViewSceneTransformer transformer(&view);
    KavriTest::MessageLogCapture log;

    ZViewSceneTransformer::ChangeInstance(&view, &transformer);
    EXPECT_TRUE(log.Lines().isEmpty());
    // The missing view is reported, but the pair still replaces the old one. The transformer stays
    // reachable and has to cope without a view, as the menu call below shows.
    ZViewSceneTransformer::ChangeInstance(nullptr, &transformer);
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines().first().endsWith(" - View widget not set."));
    EXPECT_EQ(ZViewSceneTransformer::Instance(), &transformer);
    EXPECT_FALSE(transformer.DisplayMenu(static_cast<QGraphicsItem*>(nullptr), nullptr, QPointF()));

    ZViewSceneTransformer::ChangeInstance(nullptr, nullptr);
    EXPECT_EQ(ZViewSceneTransformer::Instance(), nullptr);
}

TEST(ZViewSceneTransformerTest, WidgetOutsideAnySceneMapsItselfAndShowsNoMenu)
{
    QGraphicsView view;
    ZViewSceneTransformer transformer(&view);
    QWidget window;
    window.move(300, 400);
    QWidget child(&window);
    child.move(5, 6);
    QMenu menu;
    MenuOpening opening(menu);

    // The size shrinks by one because a QRect's bottom-right corner is its last pixel: (10, 20,
    // 100, 50) ends at (109, 69), and 109 - 10 = 99.
    EXPECT_EQ(transformer.TransformRectTo(&window, QRect(10, 20, 100, 50), ZViewSceneTransformer::ToGlobal),
              QRectF(310, 420, 99, 49));
    // Relative to the window, only the child's offset counts: 5 + 10 = 15 and 6 + 20 = 26. The
    // window's own position is left out.
    EXPECT_EQ(
        transformer.TransformRectTo(&child, QRect(10, 20, 100, 50), ZViewSceneTransformer::ToTopLevelWindow),
        QRectF(15, 26, 99, 49));
    // Adds window, child and point: 300 + 5 + 1 = 306 and 400 + 6 + 2 = 408. No extra pixel is
    // added outside a scene.
    EXPECT_EQ(transformer.GetGlobalPosition(&child, QPoint(1, 2)), QPoint(306, 408));
    // The position can be computed, but the menu stays closed because the widget is not embedded
    // in a scene.
    EXPECT_FALSE(transformer.DisplayMenu(&child, &menu, QPoint(1, 2)));
    EXPECT_FALSE(opening.shown);
}

TEST_F(TransformerSceneTest, ItemRectangleMapsThroughItsParentsToTheScreen)
{
    ZViewSceneTransformer transformer(&view);
    QGraphicsRectItem parent(0, 0, 200, 200);
    parent.setPos(100, 50);
    auto* child = new QGraphicsRectItem(0, 0, 20, 10, &parent);
    child->setPos(10, 10);
    child->setScale(2);
    scene.addItem(&parent);

    // (0, 0, 20, 10) scaled twice lies at (110, 60, 40, 20) in the scene; its corners become whole view
    // pixels and the result runs from one to the other.
    const QPoint origin = view.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(transformer.TransformRectTo(child, QRectF(0, 0, 20, 10), ZViewSceneTransformer::ToGlobal),
              QRectF(origin + QPoint(110, 60), QSizeF(40, 20)));
    // The view is itself the top-level window, so the result equals the view coordinates without
    // the screen origin.
    EXPECT_EQ(
        transformer.TransformRectTo(child, QRectF(0, 0, 20, 10), ZViewSceneTransformer::ToTopLevelWindow),
        QRectF(110, 60, 40, 20));
    // The child's scale applies first: (5, 5) becomes (10, 10), and the child's scene position
    // (110, 60) brings it to (120, 70).
    EXPECT_EQ(transformer.GetGlobalPosition(child, QPointF(5, 5)), origin + QPoint(120, 70));
    // Takes the local item back from the scene, which would otherwise own it. The child goes along
    // with its parent.
    scene.removeItem(&parent);
}

TEST_F(TransformerSceneTest, EmbeddedWidgetLandsOnePixelLowerAndGetsItsMenu)
{
    ZViewSceneTransformer transformer(&view);
    auto* panel = new QWidget();
    panel->resize(200, 100);
    auto* button = new QWidget(panel);
    button->setGeometry(20, 10, 50, 20);
    // The proxy takes over the panel and the scene owns the proxy, so neither is deleted here.
    QGraphicsProxyWidget* proxy = scene.addWidget(panel);
    proxy->setPos(300, 200);

    const QPoint origin = view.mapToGlobal(QPoint(0, 0));
    // The last 1 is the extra pixel downwards that point mapping adds for embedded widgets. The
    // rectangle mapping below does not add it and stays at 210.
    const QPoint expected = origin + QPoint(300 + 20 + 5, 200 + 10 + 5 + 1);
    EXPECT_EQ(transformer.GetGlobalPosition(button, QPoint(5, 5)), expected);
    // The button's rectangle (0, 0, 50, 20) lies at (320, 210) in the scene.
    EXPECT_EQ(transformer.TransformRectTo(button, QRect(0, 0, 50, 20), ZViewSceneTransformer::ToGlobal),
              QRectF(origin + QPoint(320, 210), QSizeF(49, 19)));

    QMenu menu;
    menu.addAction("entry");
    MenuOpening opening(menu);
    EXPECT_TRUE(transformer.DisplayMenu(button, &menu, QPoint(5, 5)));
    EXPECT_TRUE(opening.shown);
    // The menu opens exactly where GetGlobalPosition places the same point, so both share the
    // extra pixel.
    EXPECT_EQ(opening.position, expected);
}

TEST_F(TransformerSceneTest, ProxyIgnoringTransformationsKeepsTheWidgetUnscaled)
{
    ZViewSceneTransformer transformer(&view);
    view.scale(2, 2);
    // Scaling can move the visible part, so the view is brought back to the corner before
    // positions are compared.
    view.centerOn(0, 0);
    auto* panel = new QWidget();
    panel->resize(100, 50);
    QGraphicsProxyWidget* proxy = scene.addWidget(panel);
    proxy->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    proxy->setPos(40, 30);

    // The widget point (10, 5), one pixel lower, in view pixels from the proxy's position.
    const QPoint origin = view.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(transformer.GetGlobalPosition(panel, QPoint(10, 5)), origin + QPoint(80 + 10, 60 + 6));
    // The position is scaled, (40, 30) to (80, 60), but the size stays 19 by 9 instead of
    // doubling.
    EXPECT_EQ(transformer.TransformRectTo(panel, QRect(0, 0, 20, 10), ZViewSceneTransformer::ToGlobal),
              QRectF(origin + QPoint(80, 60), QSizeF(19, 9)));
}

TEST_F(TransformerSceneTest, ViewRectangleMapsToTheScene)
{
    ZViewSceneTransformer transformer(&view);
    view.scale(2, 2);
    view.centerOn(0, 0);
    const QPolygonF polygon = transformer.TransformRectToScene(QRect(20, 40, 100, 60));
    ASSERT_EQ(polygon.size(), 4);
    // At scale 2 view pixels are halved: (20, 40) becomes (10, 20) and a width of 100 becomes
    // about 50. The tolerance of one allows for how the edge pixel is counted.
    EXPECT_EQ(polygon.boundingRect().topLeft(), QPointF(10, 20));
    EXPECT_NEAR(polygon.boundingRect().width(), 50, 1);
}
