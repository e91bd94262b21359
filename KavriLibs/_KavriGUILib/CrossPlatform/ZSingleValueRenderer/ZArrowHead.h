#pragma once
#include <QColor>
#include <QPointF>
#include <QPolygonF>

class QPainter;

// An arrow with its tip at the origin pointing up (y grows downwards). Each arrow keeps the outline of
// its own dimensions, so arrows of different sizes can be drawn side by side.
class ZArrowHead
{
public:
    static constexpr double DefaultHeadHalfWidth = 7.0;
    static constexpr double DefaultLength = 25.0;
    static constexpr double DefaultHeadLength = 9.0;
    static constexpr double DefaultShaftHalfWidth = 3.0;
    static constexpr double DefaultSize = 5.0;

    ZArrowHead(double headHalfWidth = DefaultHeadHalfWidth, double length = DefaultLength,
               double headLength = DefaultHeadLength, double shaftHalfWidth = DefaultShaftHalfWidth,
               double size = DefaultSize);
    virtual ~ZArrowHead() = default;

    double GetHeadHalfWidth() const { return mHeadHalfWidth; }
    double GetLength() const { return mLength; }
    double GetHeadLength() const { return mHeadLength; }
    double GetShaftHalfWidth() const { return mShaftHalfWidth; }
    double GetSize() const { return mSize; }
    const QPolygonF& GetOutline() const { return mOutline; }

    // Fills the outline at `tip`, turned clockwise by `angle` degrees; the painter keeps the pen and brush.
    void DrawArrowHead(QPainter& painter, QPointF tip, double angle, const QColor& outline,
                       const QColor& fill) const;

private:
    double mHeadHalfWidth;
    double mLength;
    double mHeadLength;
    double mShaftHalfWidth;
    double mSize;
    QPolygonF mOutline;
};
