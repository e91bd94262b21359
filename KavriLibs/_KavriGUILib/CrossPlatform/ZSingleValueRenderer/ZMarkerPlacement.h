#pragma once
#include <QLine>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class ZValuePixelMap;

// Where a single-value marker stands and what it draws: from the marker's role, its axis' direction and
// side, its arrow and the size of its text, the side codes of arrow and line and the marker's rectangle in
// its parent; and, for the marker's own size, the arrow's tip and angle, the line and the text's rectangle.
// Worked out when the value, the axis or a size changes; painting only reads it.
class ZMarkerPlacement
{
public:
    enum Role : int
    {
        HardThreshold = 0,
        SoftThreshold = 1,
        UpperLimit = 2,
        LowerLimit = 3
    };
    // Side codes of arrow and line.
    enum Placement : int
    {
        NoPlacement = 0,
        PlacementOne = 1,
        PlacementTwo = 2,
        PlacementThree = 3,
        PlacementFour = 4
    };

    struct Marker
    {
        Role role = HardThreshold;
        // Of the controlling axis.
        bool horizontal = false;
        bool rightSide = false;
        double arrowLength = 0.0;
        double arrowHalfWidth = 0.0;
        QSizeF text;
        // A threshold's text beyond its line rather than before it.
        bool textBeyondLine = false;
    };

    // What a marker of a given size draws, in its own coordinates.
    struct Drawing
    {
        bool arrow = false;
        QPointF tip;
        double angle = 0.0;
        bool line = false;
        QLine stroke;
        QRectF text;
        // A soft threshold's band and the end of its gradient, which starts at (0, 0).
        QRectF band;
        QPointF bandGradientEnd;
    };

    ZMarkerPlacement() = default;
    // A marker whose value lies at `pixel` along its axis, in a parent of `parentSize`; `bandPixels` is a
    // soft threshold's band across.
    ZMarkerPlacement(const Marker& marker, double pixel, double bandPixels, const QSizeF& parentSize);

    Placement GetPlacement() const { return mPlacement; }
    const QRectF& GetRect() const { return mRect; }

    // The pixel of `value` on the axis `map` describes; an infinite value stands just inside the visible end
    // it points to, a text height (half of one at the minimum) from it, so that its text still shows.
    static double ValuePixel(const ZValuePixelMap& map, double value, double textHeight);

    // What a marker of `size` placed as `placement` draws.
    static Drawing LayOut(const Marker& marker, int placement, const QSizeF& size);

private:
    Placement mPlacement = NoPlacement;
    QRectF mRect;
};
