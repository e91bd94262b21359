#pragma once

class QGraphicsWidget;

// A container that lays out items whose size depends on each other; an axis asks it for room.
class IInterdependentSizeObjectContainer
{
public:
    virtual ~IInterdependentSizeObjectContainer() = default;

    // True when the container laid itself out again.
    virtual bool RequestHorizontalSizeChange(QGraphicsWidget* requester, double size) = 0;
    virtual bool RequestVerticalSizeChange(QGraphicsWidget* requester, double size) = 0;
};
