/*
 * Computes a window placement from plain rectangles without touching any window.
 */
#include "KJWindowPlacement.h"

#include <QtGlobal>

KJWindowPlacement KJWindowPlacement::Fit(const QRect& current, const QSize& minimum, const QRect& available,
                                         const QMargins& frame)
{
    if (available.isEmpty() || available.contains(current.marginsAdded(frame)))
        return {current, false};
    const QRect room = available.marginsRemoved(frame);
    if (room.width() < minimum.width() || room.height() < minimum.height())
        return {room, true};
    const QSize size = current.size().boundedTo(room.size());
    // QRect's right edge is left + width - 1, hence the + 1: room from 0 to 1919 lets a 1024 wide
    // window start at 896 at most.
    const QPoint topLeft(qBound(room.left(), current.left(), room.right() + 1 - size.width()),
                         qBound(room.top(), current.top(), room.bottom() + 1 - size.height()));
    return {QRect(topLeft, size), false};
}
