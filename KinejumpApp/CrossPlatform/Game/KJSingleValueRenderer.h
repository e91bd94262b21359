#pragma once
#include "ZSingleValueRenderer.h"

class ZPlotArea;
class ZTwoDimensionDataRender;

// The game's off-scale marker: while data is collected, a red arrow on the top or bottom edge of the
// data area at the newest point's x when that point lies above or below the vertical range. Its trace
// renderer decides the direction; the marker only draws.
class KJSingleValueRenderer : public ZSingleValueRenderer
{
    Q_OBJECT
public:
    enum Direction : int
    {
        NoArrow = 0,
        Above = 1,
        Below = 2
    };
    static constexpr double ArrowHeadHalfWidth = 20.0;
    static constexpr double ArrowLength = 50.0;
    static constexpr double ArrowHeadLength = 18.0;
    static constexpr double ArrowShaftHalfWidth = 10.0;
    static constexpr double ArrowSize = 10.0;

    KJSingleValueRenderer(QGraphicsWidget* parent, ZTwoDimensionDataRender* renderer, ZLinearAxis* axis,
                          ZPlotArea* plotArea, QString text, ZDataValue value, ZData::UnitType::Enum unit,
                          ZDataValueRole role, QColor colour, double opacity, QFont font);
    ~KJSingleValueRenderer() override;

    void UpdateGeometry() override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Where the arrow of the current direction lies, in the marker's coordinates; empty without one.
    QRectF ArrowBounds() const;

    int mDirection = NoArrow;
    double mXPosition = 0.0;
    QColor mArrowColor;
    ZDataValue mValue;
};
