#pragma once
#include <QRectF>

class QRectHelper
{
public:
    // Moves (and if needed shrinks) rect so that it lies inside container.
    static QRectF PinRectInContainer(const QRectF& rect, const QRectF& container);
};
