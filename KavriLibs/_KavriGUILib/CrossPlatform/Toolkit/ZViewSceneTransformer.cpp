/*
 * Converts points and rectangles between widgets, graphics items, the scene and the screen, and
 * opens menus at the converted place. One view and one current transformer are shared through
 * static members; the conversions all go by that view. A widget embedded in the scene is found
 * through the proxy of its outermost ancestor, and its coordinates go from there to the scene and
 * through the view to the screen. Widgets without a proxy are mapped directly. The public
 * conversions and menu calls test for a missing view first, while the private helpers rely on that
 * having been done.
 */
#include "ZViewSceneTransformer.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QMenu>
#include <QPolygon>
#include <QTransform>
#include <QWidget>

ZViewSceneTransformer* ZViewSceneTransformer::mInstance = nullptr;
// Turns null by itself when the view is destroyed, which the null tests below depend on.
QPointer<QGraphicsView> ZViewSceneTransformer::mViewWidget;

ZViewSceneTransformer::ZViewSceneTransformer(QGraphicsView* view)
{
    // The newest transformer takes over from an earlier one, together with its view.
    mInstance = this;
    mViewWidget = view;
}

ZViewSceneTransformer::~ZViewSceneTransformer()
{
    // A transformer that has since been replaced must not clear its successor's registration.
    if (mInstance == this)
    {
        mInstance = nullptr;
        mViewWidget = nullptr;
    }
}

ZViewSceneTransformer* ZViewSceneTransformer::Instance()
{
    return mInstance;
}

void ZViewSceneTransformer::ChangeInstance(QGraphicsView* view, ZViewSceneTransformer* transformer)
{
    if (view == nullptr || transformer == nullptr)
        qWarning().noquote() << "ZViewSceneTransformer::ChangeInstance - View widget not set.";
    // Null arguments are stored all the same, after the warning: Instance() then returns null, or
    // the conversions give their empty results.
    mInstance = transformer;
    mViewWidget = view;
}

QWidget* ZViewSceneTransformer::OutermostAncestor(QWidget* widget)
{
    while (widget->parentWidget() != nullptr)
        widget = widget->parentWidget();
    return widget;
}

QGraphicsProxyWidget* ZViewSceneTransformer::ProxyOf(QWidget* widget)
{
    // The toolkit ties the proxy to the embedded widget itself and not to its children, hence the
    // climb to the top.
    return OutermostAncestor(widget)->graphicsProxyWidget();
}

QPoint ZViewSceneTransformer::ItemPointToGlobal(QGraphicsItem* item, const QPointF& point)
{
    return mViewWidget->mapToGlobal(mViewWidget->mapFromScene(item->mapToScene(point)));
}

QPoint ZViewSceneTransformer::GetGlobalPosition(QWidget* widget, const QPoint& point)
{
    if (widget == nullptr || mViewWidget.isNull())
        return QPoint(0, 0);
    QGraphicsProxyWidget* proxy = ProxyOf(widget);
    // Outside the scene the toolkit's own mapping does, and the extra pixel below isn't added.
    if (proxy == nullptr)
        return widget->mapToGlobal(point);

    // One pixel lower than the widget point, so the menu opens below the pointer's tip.
    const QPoint onTop = widget->mapTo(proxy->widget(), point);
    const QPointF q(onTop.x(), onTop.y() + 1);
    QPointF scenePoint;
    if (proxy->flags() & QGraphicsItem::ItemIgnoresTransformations)
    {
        // Such a proxy keeps its size on screen whatever the view's scale, so widget pixels are
        // first turned into scene units. At scale 2, (10, 20) becomes (5, 10); with the proxy at
        // (100, 50) that is (105, 60), which the view shows at (210, 120), exactly (10, 20) from
        // the proxy's corner at (200, 100). The position is relative to the parent item, if there
        // is one.
        const QPointF moved = mViewWidget->transform().inverted().map(q) + proxy->pos();
        scenePoint = proxy->parentItem() != nullptr ? proxy->parentItem()->mapToScene(moved) : moved;
    }
    else
    {
        scenePoint = proxy->mapToScene(q);
    }
    return mViewWidget->mapToGlobal(mViewWidget->mapFromScene(scenePoint));
}

QPoint ZViewSceneTransformer::GetGlobalPosition(QGraphicsItem* item, const QPointF& point)
{
    if (item == nullptr || mViewWidget.isNull())
        return QPoint(0, 0);
    return ItemPointToGlobal(item, point);
}

bool ZViewSceneTransformer::DisplayMenu(QWidget* widget, QMenu* menu, const QPoint& point)
{
    // False means that no menu was shown, so the caller can open it in the ordinary way.
    if (widget == nullptr || menu == nullptr || mViewWidget.isNull() || ProxyOf(widget) == nullptr)
        return false;
    // Returns once the menu has closed; the result doesn't tell whether an entry was chosen.
    menu->exec(GetGlobalPosition(widget, point));
    return true;
}

bool ZViewSceneTransformer::DisplayMenu(QGraphicsItem* item, QMenu* menu, const QPointF& point)
{
    if (item == nullptr || menu == nullptr || mViewWidget.isNull())
        return false;
    menu->exec(ItemPointToGlobal(item, point));
    return true;
}

QRectF ZViewSceneTransformer::SceneRectTo(const QRectF& sceneRect, TransformToType type)
{
    // A rotated view turns the rectangle into a slanted polygon, so its upright bounding box is
    // used.
    const QRect bounds = mViewWidget->mapFromScene(sceneRect).boundingRect();
    QPoint first;
    QPoint second;
    if (type == ToTopLevelWindow)
    {
        // mapTo needs an ancestor of the view, or the view itself, and the outermost one is the
        // window asked for.
        QWidget* top = OutermostAncestor(mViewWidget);
        first = mViewWidget->mapTo(top, bounds.topLeft());
        second = mViewWidget->mapTo(top, bounds.bottomRight());
    }
    else
    {
        first = mViewWidget->mapToGlobal(bounds.topLeft());
        second = mViewWidget->mapToGlobal(bounds.bottomRight());
    }
    return QRectF(first, QSizeF(second.x() - first.x(), second.y() - first.y()));
}

QRectF ZViewSceneTransformer::TransformRectTo(QGraphicsItem* item, QRectF rectangle, TransformToType type)
{
    if (item == nullptr || mViewWidget.isNull())
        return QRectF(0, 0, 0, 0);
    QGraphicsItem* top = item;
    while (top->parentItem() != nullptr)
    {
        // Each step yields an upright rectangle around the mapped one, so with rotated items the
        // result can be larger than the item's own area.
        rectangle = top->mapRectToParent(rectangle);
        top = top->parentItem();
    }
    return SceneRectTo(top->mapRectToScene(rectangle), type);
}

QRectF ZViewSceneTransformer::TransformRectTo(QWidget* widget, QRect rectangle, TransformToType type)
{
    if (widget == nullptr || mViewWidget.isNull())
        return QRectF(0, 0, 0, 0);
    QWidget* top = OutermostAncestor(widget);
    QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
    const QPoint topLeft = rectangle.topLeft();
    const QPoint bottomRight = rectangle.bottomRight();
    // Here the top-level window is the widget's own, whereas an embedded widget's result refers to
    // the window of the view. The view isn't used on this path, yet without one the method has
    // already returned.
    if (proxy == nullptr)
    {
        QPoint first;
        QPoint second;
        if (type == ToTopLevelWindow)
        {
            first = widget->mapTo(top, topLeft);
            second = widget->mapTo(top, bottomRight);
        }
        else
        {
            first = widget->mapToGlobal(topLeft);
            second = widget->mapToGlobal(bottomRight);
        }
        return QRectF(first, QSizeF(second.x() - first.x(), second.y() - first.y()));
    }

    QRectF onTop(QPointF(widget->mapTo(top, topLeft)), QPointF(widget->mapTo(top, bottomRight)));
    QRectF sceneRect;
    if (proxy->flags() & QGraphicsItem::ItemIgnoresTransformations)
    {
        // The same conversion as for a point in GetGlobalPosition, but the size shrinks too: at
        // scale 2, 40 by 20 pixels become 20 by 10 scene units, and SceneRectTo enlarges them
        // again.
        onTop = mViewWidget->transform().inverted().mapRect(onTop).translated(proxy->pos());
        sceneRect = proxy->parentItem() != nullptr ? proxy->parentItem()->mapRectToScene(onTop) : onTop;
    }
    else
    {
        sceneRect = proxy->mapRectToScene(onTop);
    }
    return SceneRectTo(sceneRect, type);
}

QPolygonF ZViewSceneTransformer::TransformRectToScene(QRect rectangle)
{
    if (mViewWidget.isNull())
        return QPolygonF();
    // The rectangle is in the view's coordinates. The result is a polygon because a rotated view
    // gives corners that form no upright rectangle in the scene.
    return mViewWidget->mapToScene(rectangle);
}
