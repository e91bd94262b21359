/*
 * Shows a menu without a frame and, when asked to, a small triangle window between it and the
 * widget it belongs to. Each show event leads through UpdatePointer to PlacePointer, which chooses
 * side and position, and the triangle then paints itself for that direction. SetShowPointer has to
 * be called before the menu is shown, as the pointer is placed only at that moment. The event
 * filter acts on the menus it is installed on.
 */
#include "ZMenu.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <cstdlib>

namespace
{
const QColor kPointerColor(0x00, 0x55, 0x96);
const int kPointerWidth = 15;
const int kPointerHeight = 10;
} // namespace

ZMenu::Triangle::Triangle(QWidget* parent) : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background:transparent;"));
}

void ZMenu::Triangle::paintEvent(QPaintEvent*)
{
    // These are the last pixel's coordinates: a 15 by 10 pointer gives w = 14 and h = 9, so
    // pointing up it has the corners (0, 9), (7, 0) and (14, 9).
    const int w = width() - 1;
    const int h = height() - 1;
    QPolygon polygon;
    if (mPointsDown == 0)
        polygon << QPoint(0, h) << QPoint(w / 2, 0) << QPoint(w, h);
    else
        polygon << QPoint(0, 0) << QPoint(w / 2, h) << QPoint(w, 0);

    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.setBrush(QBrush(kPointerColor, Qt::SolidPattern));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawPolygon(polygon, Qt::OddEvenFill);

    // Covers the white outline along the side that touches the menu, so that the two merge.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(kPointerColor);
    painter.setClipping(false);
    // In both directions points 0 and 2 are the ends of the base, the side towards the menu.
    const QPoint a = polygon.at(0);
    const QPoint c = polygon.at(2);
    painter.drawLine(a + QPoint(2, -1), c + QPoint(-2, -1));
    painter.drawLine(a, c + QPoint(-1, 0));
}

ZMenu::ZMenu(QWidget* parent) : QMenu(parent), mTriangle(nullptr)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // As a child of the menu the triangle is deleted with it, although it is a window of its own.
    mTriangle = new Triangle(this);
    mTriangle->setFrameStyle(0);
    mTriangle->hide();
}

bool ZMenu::PlacePointer(const QRect& menu, const QPoint& p1, const QPoint& p2, QRect& geometry,
                         int& pointsDown)
{
    // The pointer sits a tenth of the anchor's width in from one end: the left end if the anchor
    // starts at or before the menu's left edge, else the right. With a menu at left 100 and top
    // 50, and an anchor from (100, 20) to (139, 43), d is 3.9, left is 103 and the pointer's top
    // is 42, so its last two rows overlap the menu.
    const double d = std::abs(p2.x() - p1.x()) * 0.1;
    const int left = p1.x() <= menu.left() ? int(p1.x() + d) : int(p2.x() - d - kPointerWidth);
    if (p2.y() < menu.top())
    {
        geometry = QRect(left, menu.top() - (kPointerHeight - 2), kPointerWidth, kPointerHeight);
        pointsDown = 0;
        return true;
    }
    if (p1.y() > menu.bottom())
    {
        geometry = QRect(left, menu.bottom(), kPointerWidth, kPointerHeight);
        pointsDown = 1;
        return true;
    }
    return false;
}

void ZMenu::UpdatePointer()
{
    QWidget* anchor = parentWidget();
    // A menu without a parent takes the widget under the mouse as its anchor. If there is none,
    // the pointer is left as it was.
    if (anchor == nullptr)
        anchor = QApplication::widgetAt(QCursor::pos());
    if (anchor == nullptr)
        return;
    // Global coordinates are needed because both the menu and the triangle are windows.
    const QPoint p1 = anchor->mapToGlobal(QPoint(0, 0));
    const QPoint p2 = anchor->mapToGlobal(QPoint(anchor->width() - 1, anchor->height() - 1));
    QRect geometry;
    int pointsDown = 0;
    if (!PlacePointer(this->geometry(), p1, p2, geometry, pointsDown))
    {
        mTriangle->hide();
        return;
    }
    mTriangle->SetPointsDown(pointsDown);
    mTriangle->setGeometry(geometry);
    mTriangle->show();
}

void ZMenu::showEvent(QShowEvent* event)
{
    QMenu::showEvent(event);
    if (mShowPointer)
        UpdatePointer();
}

void ZMenu::hideEvent(QHideEvent* event)
{
    QMenu::hideEvent(event);
    if (mShowPointer)
        mTriangle->hide();
}

bool ZMenu::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    {
        const QMenu* menu = qobject_cast<QMenu*>(watched);
        const QPoint position = static_cast<QMouseEvent*>(event)->localPos().toPoint();
        // Returning true ends the event here, before the watched menu handles it. The position is
        // relative to the watched menu, as actionAt expects.
        if (menu != nullptr && menu->actionAt(position) == nullptr)
            return true;
        break;
    }
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        break;
    }
    return QMenu::eventFilter(watched, event);
}
