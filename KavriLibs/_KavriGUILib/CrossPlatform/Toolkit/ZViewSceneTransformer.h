#pragma once
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QRectF>

class QGraphicsItem;
class QGraphicsProxyWidget;
class QGraphicsView;
class QMenu;
class QWidget;

// Places pop-up menus and screen rectangles for the items and embedded widgets of the one registered
// graphics view, whose scene they live in and whose coordinates they cannot see themselves.
class ZViewSceneTransformer
{
public:
    enum TransformToType : int
    {
        // the view's top-level window
        ToTopLevelWindow = 0,
        // global screen coordinates; any value but 0 means this
        ToGlobal = 1
    };

    // Registers the new transformer for `view`, replacing any earlier registration.
    explicit ZViewSceneTransformer(QGraphicsView* view);
    // Ends the registration when this is the registered transformer.
    virtual ~ZViewSceneTransformer();
    ZViewSceneTransformer(const ZViewSceneTransformer&) = delete;
    ZViewSceneTransformer& operator=(const ZViewSceneTransformer&) = delete;

    static ZViewSceneTransformer* Instance();
    // Registers the pair; a null in it is warned about and registered all the same, so that a pair of
    // nulls ends the registration.
    static void ChangeInstance(QGraphicsView* view, ZViewSceneTransformer* transformer);

    // Runs the menu modally at a point of a widget embedded in the scene; false for a widget that is not
    // embedded (it shows its menus itself) and while no view is registered.
    virtual bool DisplayMenu(QWidget* widget, QMenu* menu, const QPoint& point);
    virtual bool DisplayMenu(QGraphicsItem* item, QMenu* menu, const QPointF& point);
    // (0, 0) for a null widget or item or while no view is registered.
    virtual QPoint GetGlobalPosition(QWidget* widget, const QPoint& point);
    virtual QPoint GetGlobalPosition(QGraphicsItem* item, const QPointF& point);
    // The rectangle one pixel smaller than the mapped whole-pixel rectangle, as its corners map; an empty
    // rectangle at (0, 0) for a null widget or item or while no view is registered.
    virtual QRectF TransformRectTo(QWidget* widget, QRect rectangle, TransformToType type);
    virtual QRectF TransformRectTo(QGraphicsItem* item, QRectF rectangle, TransformToType type);
    virtual QPolygonF TransformRectToScene(QRect rectangle);

private:
    static QPoint ItemPointToGlobal(QGraphicsItem* item, const QPointF& point);
    static QRectF SceneRectTo(const QRectF& sceneRect, TransformToType type);
    static QWidget* OutermostAncestor(QWidget* widget);
    static QGraphicsProxyWidget* ProxyOf(QWidget* widget);

    static ZViewSceneTransformer* mInstance;
    static QPointer<QGraphicsView> mViewWidget;
};
