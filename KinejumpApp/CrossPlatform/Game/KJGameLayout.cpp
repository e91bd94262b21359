/*
 * Computes the rectangles of the game's scene from sizes alone, without touching a widget.
 * ForBuild places the main parts, and the other functions derive panels, margins and rescaled
 * positions from rectangles or sizes handed to them.
 */
#include "KJGameLayout.h"

#include <algorithm>

KJGameLayout KJGameLayout::ForBuild(const QSizeF& scene, bool rightToLeft)
{
    const double w = scene.width();
    const double h = scene.height();
    KJGameLayout layout;
    layout.background = QRectF(0, 0, w, UpperPart * h);
    layout.graph = QRectF(GraphMargin, GraphMargin, w - 2 * GraphMargin, UpperPart * h - 2 * GraphMargin);
    const QSizeF digits(DigitsSide * w, DigitsSide * h - 1);
    const QRectF start(QPointF(0, DigitsTop * h), digits);
    const QRectF end(QPointF(DigitsTop * w, DigitsTop * h), digits);
    // Only the roles swap with the reading direction; the two places stay the same.
    layout.measuredDigits = rightToLeft ? end : start;
    layout.scoreDigits = rightToLeft ? start : end;
    return layout;
}

QRectF KJGameLayout::MiddlePanel(const QRectF& left, const QRectF& right)
{
    const double x = left.x() + left.width();
    return QRectF(x, left.y() + 1, right.x() - x, left.height() - 2);
}

QRectF KJGameLayout::MiddlePanel(bool rightToLeft) const
{
    // The static overload needs the left box first, or the width would come out negative.
    return rightToLeft ? MiddlePanel(scoreDigits, measuredDigits) : MiddlePanel(measuredDigits, scoreDigits);
}

QRectF KJGameLayout::Clock(const QSizeF& graph)
{
    return QRectF(graph.width() / 2 - ClockSide / 2, graph.height() / 2 - ClockSide / 2, ClockSide,
                  ClockSide);
}

QRectF KJGameLayout::Rescaled(const QRectF& rect, const QSizeF& from, const QSizeF& to)
{
    // An empty `from` would mean dividing by zero. Otherwise, going from 200 by 100 to 400 by 300
    // doubles x and width and triples y and height.
    if (from.width() <= 0 || from.height() <= 0)
        return rect;
    const double sx = to.width() / from.width();
    const double sy = to.height() / from.height();
    return QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy);
}

double KJGameLayout::CoveredGraphHeight(const QRectF& graph, double boxesTop)
{
    // A graph ending at 300 with boxes from 260 is covered by 40. The inner max keeps the upper
    // bound from falling below 0, which std::clamp requires.
    return std::clamp(graph.bottom() - boxesTop, 0.0, std::max(0.0, graph.height()));
}

double KJGameLayout::DigitsInnerMargin(const QSizeF& box)
{
    return std::max(DigitsMinimumMargin, DigitsMarginShare * std::min(box.width(), box.height()));
}

QRectF KJGameLayout::DigitsOutline(const QSizeF& box, double penWidth)
{
    // A pen of width 0 draws one pixel wide.
    const double half = std::max(penWidth, 1.0) / 2;
    // Moving in by half the pen keeps the whole stroke inside: a pen of 4 on 100 by 50 gives (2,
    // 2) and 96 by 46.
    return QRectF(QPointF(0, 0), box).adjusted(half, half, -half, -half);
}
