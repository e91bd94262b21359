#pragma once
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where the game screen's items go in a scene of a given size: the graph across the upper part, a
// digits box in each bottom corner (measured on the reading side's start, score on its end), the logo
// panel between them and the clock over the graph's middle.
struct KJGameLayout
{
    static constexpr double UpperPart = 0.84;
    static constexpr double DigitsSide = 0.28;
    static constexpr double DigitsTop = 0.72;
    static constexpr double GraphMargin = 10.0;
    static constexpr double ClockSide = 200.0;
    static constexpr double LogoCentreAfterBuild = 0.86;
    static constexpr double LogoCentreAfterResize = 0.9225;
    static constexpr double DigitsMarginShare = 0.05;
    static constexpr double DigitsMinimumMargin = 4.0;

    QRectF background;
    QRectF graph;
    QRectF measuredDigits;
    QRectF scoreDigits;

    // The layout a build gives a scene of that size.
    static KJGameLayout ForBuild(const QSizeF& scene, bool rightToLeft);
    // The panel that spans the gap between the two boxes, whichever stands on the left.
    static QRectF MiddlePanel(const QRectF& left, const QRectF& right);
    QRectF MiddlePanel(bool rightToLeft) const;
    // The clock centred on a graph of that size, in the graph's coordinates.
    static QRectF Clock(const QSizeF& graph);
    // A rectangle of one scene size carried to another: each component scaled by the ratio.
    static QRectF Rescaled(const QRectF& rect, const QSizeF& from, const QSizeF& to);
    // How much of the graph's height, from its bottom up, the digits boxes and the panel between them
    // cover when they start at `boxesTop` in the scene: the graph keeps its axes above that.
    static double CoveredGraphHeight(const QRectF& graph, double boxesTop);
    // The room a digits box keeps free inside each of its edges, so that its caption and digits never
    // touch them: a share of the box's shorter side.
    static double DigitsInnerMargin(const QSizeF& box);
    // Where a digits box draws its outline with a pen of that width: wholly inside the box, since the
    // box clips to itself and would cut away the outer half of a line on its edges.
    static QRectF DigitsOutline(const QSizeF& box, double penWidth);
};
