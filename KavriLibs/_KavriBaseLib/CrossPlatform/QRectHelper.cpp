/*
 * Fits a rectangle into a container by limiting its size first and its position afterwards.
 */
#include "QRectHelper.h"

QRectF QRectHelper::PinRectInContainer(const QRectF& rect, const QRectF& container)
{
    qreal left = rect.x();
    qreal top = rect.y();
    // With the size limited first, pulling back the far edge cannot cross the near one: x 90,
    // width 20 in 0 to 100 gives x 80.
    const qreal width = qMin(rect.width(), container.width());
    const qreal height = qMin(rect.height(), container.height());

    if (container.x() > left)
        left = container.x();
    if (container.y() > top)
        top = container.y();

    const qreal containerRight = container.x() + container.width();
    const qreal containerBottom = container.y() + container.height();
    if (top + height > containerBottom)
        top = containerBottom - height;
    if (left + width > containerRight)
        left = containerRight - width;

    return QRectF(left, top, width, height);
}
