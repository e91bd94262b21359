/*
 * Paints an arrow against the top or bottom edge of its own rectangle, or nothing when no
 * direction is set. UpdateGeometry sizes the rectangle from the parent widget; paint and
 * ArrowBounds then read mDirection and mXPosition, which are public and written from outside.
 * Writing them repaints nothing, so whoever does it must also call update().
 */
#include "KJSingleValueRenderer.h"
#include "IRendererPlotArea.h"
#include "ZDataArea.h"
#include "ZLinearAxis.h"
#include "ZPlotArea.h"
#include "ZTwoDimensionDataRender.h"

#include <QPainter>
#include <QTransform>

KJSingleValueRenderer::KJSingleValueRenderer(QGraphicsWidget* parent, ZTwoDimensionDataRender* renderer,
                                             ZLinearAxis* axis, ZPlotArea* plotArea, QString text,
                                             ZDataValue value, ZData::UnitType::Enum unit,
                                             ZDataValueRole role, QColor colour, double opacity, QFont font)
    : ZSingleValueRenderer(parent, renderer, axis, plotArea, text, value, unit, role, colour, opacity, font),
      mArrowColor(colour), mValue(value)
{
    mArrowHead = ZArrowHead(ArrowHeadHalfWidth, ArrowLength, ArrowHeadLength, ArrowShaftHalfWidth, ArrowSize);
}

KJSingleValueRenderer::~KJSingleValueRenderer() = default;

void KJSingleValueRenderer::UpdateGeometry()
{
    ZLinearAxis* axis = GetControllingAxis();
    IRendererPlotArea* plotArea = GetPlotArea();
    if (axis == nullptr || plotArea == nullptr || plotArea->GetDataArea() == nullptr)
        return;
    auto* area = parentWidget();
    const QSizeF parentSize = area != nullptr ? area->size() : QSizeF();
    QRectF rect(QPointF(0, 0), parentSize);
    if (!axis->IsHorizontalAxis())
    {
        const QRectF text = MeasureText(GetLabel());
        // Only a non-horizontal axis changes the height; otherwise the parent's full height stays,
        // which keeps the Below arrow at the parent's bottom edge.
        rect.setHeight(std::max(2.0 * text.height(), mArrowHead.GetLength()));
    }
    // The arrow stands at the newest point's x anywhere across the data area: the marker spans all of
    // it, so the arrow is never drawn outside the marker's own rectangle.
    setGeometry(rect);
}

QRectF KJSingleValueRenderer::ArrowBounds() const
{
    if (mDirection != Above && mDirection != Below)
        return QRectF();
    // Same tips and angles as in paint, so change both together: a height of 300 gives y = 1 or y
    // = 299.
    const QPointF tip =
        mDirection == Above ? QPointF(mXPosition, 1.0) : QPointF(mXPosition, size().height() - 1.0);
    QTransform transform;
    transform.translate(tip.x(), tip.y());
    // QTransform applies the later call first: the outline turns about its own origin, then moves
    // to the tip. Swapped, a tip at (100, 299) would land at (-100, -299).
    transform.rotate(mDirection == Above ? 0.0 : -180.0);
    return transform.map(mArrowHead.GetOutline()).boundingRect();
}

void KJSingleValueRenderer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double h = size().height();
    if (mDirection == Above)
        mArrowHead.DrawArrowHead(*painter, QPointF(mXPosition, 1.0), 0.0, Qt::black, mArrowColor);
    else if (mDirection == Below)
        mArrowHead.DrawArrowHead(*painter, QPointF(mXPosition, h - 1.0), -180.0, Qt::black, mArrowColor);
}
