/*
 * Places a single-value marker by plain arithmetic on the arguments. The constructor works in the
 * parent's coordinates: it picks a side code, sizes the rectangle along the axis and moves it to
 * the value's pixel. LayOut works in the marker's own coordinates from a side code and size handed
 * in, and reads nothing the constructor stored. Both use the same arrow and text measures, so the
 * room reserved in the constructor and the offsets in LayOut must change together.
 */
#include "ZMarkerPlacement.h"

#include "ZValuePixelMap.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsThreshold(ZMarkerPlacement::Role role)
{
    return role == ZMarkerPlacement::HardThreshold || role == ZMarkerPlacement::SoftThreshold;
}
} // namespace

ZMarkerPlacement::ZMarkerPlacement(const Marker& marker, double pixel, double bandPixels,
                                   const QSizeF& parentSize)
{
    const double length = marker.arrowLength;
    const double halfWidth = marker.arrowHalfWidth;
    const double tw = marker.text.width();
    const double th = marker.text.height();
    const bool right = marker.rightSide;
    const Role role = marker.role;
    // How far the arrow and, beside a vertical line, the text reach across the axis.
    double extent = 0.0;
    if (marker.horizontal)
    {
        if (IsThreshold(role))
        {
            mPlacement = right ? PlacementTwo : PlacementOne;
            // Half width 4 and text 30 wide give 39, so a hard threshold at pixel 100 reaches from
            // 80.5 to 119.5.
            extent = 2.25 * halfWidth + tw;
        }
        else
        {
            mPlacement = role == UpperLimit ? PlacementFour : PlacementThree;
            extent = 1.25 * length + tw;
        }
    }
    else if (IsThreshold(role))
    {
        mPlacement = right ? PlacementThree : PlacementFour;
        extent = 2.25 * halfWidth;
    }
    else
    {
        mPlacement = role == UpperLimit ? PlacementOne : PlacementTwo;
        extent = 1.25 * length;
    }

    // Starts as the whole parent; only the extent along the axis is replaced below, so the marker
    // spans the parent in the other direction. The size is set before the move, because centring
    // needs the final size.
    mRect = QRectF(QPointF(0.0, 0.0), parentSize);
    if (marker.horizontal)
    {
        mRect.setWidth(extent);
        switch (role)
        {
        case HardThreshold:
            mRect.moveLeft(pixel - extent / 2.0);
            break;
        case SoftThreshold:
            // The band counts only when it is wider than arrow and text: with an extent of 39, a
            // band of 60 gives width 60, a band of 20 leaves 39.
            mRect.setWidth(std::max(extent, bandPixels));
            mRect.moveLeft(pixel - mRect.width() / 2.0);
            break;
        case UpperLimit:
            mRect.moveLeft(pixel - extent);
            break;
        case LowerLimit:
            mRect.moveLeft(pixel);
            break;
        }
    }
    else
    {
        // Room for one text height above and one below the middle, where LayOut puts a threshold's
        // text, or for the arrow if that is longer.
        mRect.setHeight(std::max(2.0 * th, length));
        switch (role)
        {
        case HardThreshold:
            mRect.moveTop(pixel - mRect.height() / 2.0);
            break;
        case SoftThreshold:
        {
            // Rounded down to whole pixels, and it can only enlarge the rectangle: a height of 24
            // grows to 40 for a band of 40.7 and stays 24 for one of 18.
            const double band = std::floor(std::max(extent, bandPixels));
            if (band > mRect.height())
                mRect.setHeight(band);
            mRect.moveTop(pixel - mRect.height() / 2.0);
            break;
        }
        case UpperLimit:
            mRect.moveTop(pixel);
            break;
        case LowerLimit:
            mRect.moveTop(pixel - mRect.height());
            break;
        }
    }
}

double ZMarkerPlacement::ValuePixel(const ZValuePixelMap& map, double value, double textHeight)
{
    // The distance is cut to whole pixels before conversion: a text height of 15.6 gives 15 here,
    // and its half, 7.8, gives 7 at the minimum. NaN is not infinite and goes to the plain
    // conversion.
    if (std::isinf(value) && value > 0.0)
        return map.ValueToPixel(map.GetMaximum() - map.PixelChangeToValueChange(int(textHeight)));
    if (std::isinf(value))
        return map.ValueToPixel(map.GetMinimum() + map.PixelChangeToValueChange(int(textHeight * 0.5)));
    return map.ValueToPixel(value);
}

ZMarkerPlacement::Drawing ZMarkerPlacement::LayOut(const Marker& marker, int placement, const QSizeF& size)
{
    // A pixel's inset all round.
    const double W = size.width();
    const double H = size.height();
    const double x0 = 1.0;
    const double y0 = 1.0;
    const double w = W - 2.0;
    const double h = H - 2.0;
    const double cx = x0 + w / 2.0;
    const double cy = y0 + h / 2.0;
    const double L = marker.arrowLength;
    const double A = marker.arrowHalfWidth;
    const bool right = marker.rightSide;
    const bool horizontal = marker.horizontal;

    Drawing drawing;
    drawing.band = QRectF(x0, y0, w, h);
    drawing.bandGradientEnd = horizontal ? QPointF(w, 0.0) : QPointF(0.0, h);
    drawing.arrow = true;
    drawing.line = true;
    QLineF stroke;
    if (horizontal)
    {
        switch (placement)
        {
        case PlacementOne:
            drawing.tip = QPointF(cx, right ? y0 + L : y0 + h - L);
            drawing.angle = 0.0;
            stroke = QLineF(cx, y0, cx, y0 + h);
            break;
        case PlacementTwo:
            drawing.tip = QPointF(cx, right ? y0 + L : y0 + h);
            drawing.angle = -180.0;
            stroke = QLineF(cx, y0, cx, y0 + h);
            break;
        case PlacementThree:
            drawing.tip = QPointF(x0, right ? y0 + A : y0 + h - A);
            drawing.angle = -90.0;
            stroke = QLineF(x0, y0, x0, y0 + h);
            break;
        case PlacementFour:
            drawing.tip = QPointF(x0 + w, right ? y0 + A : y0 + h - A);
            drawing.angle = 90.0;
            stroke = QLineF(x0 + w, y0, x0 + w, y0 + h);
            break;
        // NoPlacement or an unknown code still gets a centred line here; on a vertical axis it
        // gets neither line nor arrow.
        default:
            drawing.arrow = false;
            stroke = QLineF(cx, y0, cx, y0 + h);
            break;
        }
    }
    else
    {
        // Leaves one arrow length free at the right end when rightSide is set, otherwise at the
        // left. With the constructor's pairing, PlacementThree on the right and PlacementFour on
        // the left, the arrow's tip lies where this line stops.
        const QLineF middle =
            right ? QLineF(x0, cy + 1.0, x0 + w - L, cy + 1.0) : QLineF(x0 + L, cy + 1.0, x0 + w, cy + 1.0);
        switch (placement)
        {
        case PlacementOne:
            drawing.tip = QPointF(right ? x0 + w - A : x0 + A, y0);
            drawing.angle = 0.0;
            stroke = QLineF(x0, y0, x0 + w, y0);
            break;
        case PlacementTwo:
            drawing.tip = QPointF(right ? x0 + w - A : x0 + A, y0 + h);
            drawing.angle = -180.0;
            stroke = QLineF(x0, y0 + h, x0 + w, y0 + h);
            break;
        case PlacementThree:
            drawing.tip = QPointF(right ? x0 + w - L : x0, cy + 1.0);
            drawing.angle = -90.0;
            stroke = middle;
            break;
        case PlacementFour:
            drawing.tip = QPointF(right ? x0 + w : x0 + L, cy + 1.0);
            drawing.angle = 90.0;
            stroke = middle;
            break;
        default:
            drawing.arrow = false;
            drawing.line = false;
            break;
        }
    }
    // Whole pixels, as the line has always been drawn.
    drawing.stroke = QLine(int(stroke.x1()), int(stroke.y1()), int(stroke.x2()), int(stroke.y2()));

    const double tw = marker.text.width();
    const double th = marker.text.height();
    double tx = 0.0;
    double ty = 0.0;
    if (horizontal)
    {
        ty = right ? th : H - th;
        if (IsThreshold(marker.role))
        {
            tx = marker.textBeyondLine ? cx + 3.0 : cx - tw - 3.0;
            ty = right ? cy + th : cy - th;
        }
        else
        {
            // The text takes the end away from the line. Arrow length 8 and text 30 wide make the
            // rectangle 1.25 * 8 + 30 = 40 wide, so a lower limit's text starts at 10, clear of
            // the line at x0.
            tx = marker.role == UpperLimit ? 0.0 : W - tw;
        }
    }
    else
    {
        // Room kept for the arrow at its side: its length when it lies sideways, otherwise three
        // half widths, since its tip stands one half width from the edge. Both are cut to whole
        // pixels, so a half width of 4.5 gives 13.
        const int n = (placement == PlacementThree || placement == PlacementFour) ? int(L) : int(3.0 * A);
        tx = right ? W - (n + tw) : n;
        if (IsThreshold(marker.role))
            ty = marker.textBeyondLine ? H / 2.0 : H / 2.0 - th;
        else
            ty = marker.role == UpperLimit ? 3.0 : H - 3.0 - th;
    }
    drawing.text = QRectF(QPointF(tx, ty), marker.text);
    return drawing;
}
