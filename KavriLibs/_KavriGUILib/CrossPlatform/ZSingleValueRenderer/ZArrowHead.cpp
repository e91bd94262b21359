/*
 * Builds an arrow's outline once, in the constructor, and then paints that polygon at any tip and
 * angle by moving the painter instead of the points.
 */
#include "ZArrowHead.h"

#include <QPainter>
#include <QPen>

ZArrowHead::ZArrowHead(double headHalfWidth, double length, double headLength, double shaftHalfWidth,
                       double size)
    : mHeadHalfWidth(headHalfWidth), mLength(length), mHeadLength(headLength),
      mShaftHalfWidth(shaftHalfWidth), mSize(size)
{
    // With the default sizes the points run (0,0), (7,9), (3,9), (3,25) and then mirrored back to
    // (-7,9).
    mOutline << QPointF(0.0, 0.0) << QPointF(mHeadHalfWidth, mHeadLength)
             << QPointF(mShaftHalfWidth, mHeadLength) << QPointF(mShaftHalfWidth, mLength)
             << QPointF(-mShaftHalfWidth, mLength) << QPointF(-mShaftHalfWidth, mHeadLength)
             << QPointF(-mHeadHalfWidth, mHeadLength);
}

void ZArrowHead::DrawArrowHead(QPainter& painter, QPointF tip, double angle, const QColor& outline,
                               const QColor& fill) const
{
    QPen pen(outline, 0.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(QBrush(fill, Qt::SolidPattern));
    // Saved after the pen and brush are set, so the restore undoes only the move and the turn.
    painter.save();
    painter.translate(tip);
    if (angle != 0.0)
        painter.rotate(angle);
    painter.drawPolygon(mOutline, Qt::OddEvenFill);
    painter.restore();
}
