/*
 * Checks the geometry of an axis marker as plain numbers, without drawing anything. The work has
 * two stages: the constructor turns the role, axis, side and value pixel into a placement and a
 * strip within the data area, and LayOut turns a placement and a strip size into the arrow, line
 * and text in the strip's own coordinates. ValuePixel supplies the pixel of a value, including an
 * infinite one. In both systems y grows downwards.
 */
#include "ZMarkerPlacement.h"
#include "ZValuePixelMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace
{
using P = ZMarkerPlacement;

// The marker's own arrow (length 19, head half width 4) and a text of 30 x 12.
P::Marker MarkerOf(P::Role role, bool horizontal, bool right, bool beyond = false)
{
    P::Marker marker;
    marker.role = role;
    marker.horizontal = horizontal;
    marker.rightSide = right;
    marker.arrowLength = 19.0;
    marker.arrowHalfWidth = 4.0;
    marker.text = QSizeF(30.0, 12.0);
    marker.textBeyondLine = beyond;
    return marker;
}

// Spells out a rectangle for the failure messages.
std::string Text(const QRectF& r)
{
    std::ostringstream out;
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
    return out.str();
}

TEST(ZMarkerPlacementTest, TheRoleAndTheAxisPlaceTheMarkersStrip)
{
    // The value at pixel 150 in a 400 x 300 data area; a soft threshold's band 40 pixels across.
    const struct
    {
        const char* name;
        P::Role role;
        bool horizontal;
        bool right;
        P::Placement placement;
        QRectF rect;
    } rows[] = {
        // A horizontal axis' marker is a vertical strip 2.25 x 4 + 30 (thresholds) or 1.25 x 19 + 30 wide.
        {"hard threshold", P::HardThreshold, true, false, P::PlacementOne, {130.5, 0, 39, 300}},
        {"hard threshold, right", P::HardThreshold, true, true, P::PlacementTwo, {130.5, 0, 39, 300}},
        {"soft threshold", P::SoftThreshold, true, false, P::PlacementOne, {130, 0, 40, 300}},
        {"upper limit, left of the value",
         P::UpperLimit,
         true,
         false,
         P::PlacementFour,
         {96.25, 0, 53.75, 300}},
        {"lower limit, right of it", P::LowerLimit, true, false, P::PlacementThree, {150, 0, 53.75, 300}},
        // A vertical axis' marker is a horizontal strip twice the text's height tall, at least 19.
        {"hard threshold, vertical", P::HardThreshold, false, false, P::PlacementFour, {0, 138, 400, 24}},
        {"hard threshold, right axis", P::HardThreshold, false, true, P::PlacementThree, {0, 138, 400, 24}},
        {"soft threshold, band taller", P::SoftThreshold, false, false, P::PlacementFour, {0, 130, 400, 40}},
        {"upper limit, below on screen", P::UpperLimit, false, false, P::PlacementOne, {0, 150, 400, 24}},
        {"lower limit, above", P::LowerLimit, false, true, P::PlacementTwo, {0, 126, 400, 24}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Thresholds are centred on the value, 150 - 39 / 2 = 130.5, while limits have one edge on
        // it: an upper limit starts at 150 - 53.75 = 96.25 and ends at 150. The band of 40 is
        // passed for every row but sets the size only for soft thresholds. For thresholds the
        // right side changes the placement and leaves the rectangle alone.
        const P placed(MarkerOf(row.role, row.horizontal, row.right), 150.0, 40.0, QSizeF(400.0, 300.0));
        EXPECT_EQ(placed.GetPlacement(), row.placement);
        EXPECT_EQ(placed.GetRect(), row.rect) << Text(placed.GetRect());
    }
}

TEST(ZMarkerPlacementTest, AShortTextStillGetsAStripAsTallAsTheArrowAndTheBandIsWholePixels)
{
    P::Marker marker = MarkerOf(P::HardThreshold, false, false);
    marker.text = QSizeF(30.0, 6.0);
    // Twice the text height is only 12, so the arrow length 19 decides, and the strip starts at
    // 100 - 19 / 2 = 90.5.
    EXPECT_EQ(P(marker, 100.0, 40.0, QSizeF(400.0, 300.0)).GetRect(), QRectF(0, 90.5, 400, 19));
    marker.role = P::SoftThreshold;
    // The band 30.7 is cut to 30 before centring, which gives 100 - 15 = 85.
    EXPECT_EQ(P(marker, 100.0, 30.7, QSizeF(400.0, 300.0)).GetRect(), QRectF(0, 85, 400, 30));
}

TEST(ZMarkerPlacementTest, ArrowAndLineStandWhereThePlacementPutsThem)
{
    // A vertical strip of 39 x 300 (inner 37 x 298 from (1, 1)) and a horizontal one of 400 x 24.
    const QSizeF tall(39.0, 300.0);
    const QSizeF wide(400.0, 24.0);
    const struct
    {
        const char* name;
        bool horizontal;
        bool right;
        int placement;
        bool arrow;
        QPointF tip;
        double angle;
        bool line;
        QLine stroke;
    } rows[] = {
        {"1", true, false, P::PlacementOne, true, {19.5, 280}, 0, true, {19, 1, 19, 299}},
        {"1, right", true, true, P::PlacementOne, true, {19.5, 20}, 0, true, {19, 1, 19, 299}},
        {"2", true, false, P::PlacementTwo, true, {19.5, 299}, -180, true, {19, 1, 19, 299}},
        {"3", true, false, P::PlacementThree, true, {1, 295}, -90, true, {1, 1, 1, 299}},
        {"4, right", true, true, P::PlacementFour, true, {38, 5}, 90, true, {38, 1, 38, 299}},
        {"none", true, false, P::NoPlacement, false, {}, 0, true, {19, 1, 19, 299}},
        {"vertical 1", false, false, P::PlacementOne, true, {5, 1}, 0, true, {1, 1, 399, 1}},
        {"vertical 2, right", false, true, P::PlacementTwo, true, {395, 23}, -180, true, {1, 23, 399, 23}},
        {"vertical 3, right", false, true, P::PlacementThree, true, {380, 13}, -90, true, {1, 13, 380, 13}},
        {"vertical 4", false, false, P::PlacementFour, true, {20, 13}, 90, true, {20, 13, 399, 13}},
        {"vertical none", false, false, P::NoPlacement, false, {}, 0, false, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The role is the same in every row, so the results depend on the axis, side and placement
        // alone. Tips keep the arrow within the inner rectangle: 280 is 299 - 19, one arrow length
        // from the bottom, and 295 is 299 - 4, half a head width.
        const P::Drawing drawing = P::LayOut(MarkerOf(P::HardThreshold, row.horizontal, row.right),
                                             row.placement, row.horizontal ? tall : wide);
        EXPECT_EQ(drawing.arrow, row.arrow);
        // Without an arrow the tip and angle carry no expectation, so they are not compared.
        if (row.arrow)
        {
            EXPECT_EQ(drawing.tip, row.tip);
            EXPECT_EQ(drawing.angle, row.angle);
        }
        // With no placement, a horizontal axis' marker still gets its centre line, but a vertical
        // axis' marker gets neither arrow nor line. In the vertical placements 3 and 4 the line
        // stops at the arrow tip, at 380 and 20, and does not cross the arrow.
        EXPECT_EQ(drawing.line, row.line);
        if (row.line)
        {
            EXPECT_EQ(drawing.stroke, row.stroke);
        }
    }
}

TEST(ZMarkerPlacementTest, TheTextStandsBesideTheLineOnTheSideItsRoleGives)
{
    const QSizeF tall(39.0, 300.0);
    const QSizeF wide(400.0, 24.0);
    const struct
    {
        const char* name;
        P::Role role;
        bool horizontal;
        bool right;
        bool beyond;
        int placement;
        QPointF topLeft;
    } rows[] = {
        {"threshold, before the line", P::HardThreshold, true, false, false, P::PlacementOne, {-13.5, 138}},
        {"threshold, beyond, right", P::SoftThreshold, true, true, true, P::PlacementTwo, {22.5, 162}},
        {"upper limit", P::UpperLimit, true, false, false, P::PlacementFour, {0, 288}},
        {"lower limit, right", P::LowerLimit, true, true, false, P::PlacementThree, {9, 12}},
        {"vertical threshold, above", P::HardThreshold, false, false, false, P::PlacementFour, {19, 0}},
        {"vertical threshold, below, right",
         P::HardThreshold,
         false,
         true,
         true,
         P::PlacementThree,
         {351, 12}},
        {"vertical upper limit", P::UpperLimit, false, false, false, P::PlacementOne, {12, 3}},
        {"vertical lower limit, right", P::LowerLimit, false, true, false, P::PlacementTwo, {358, 9}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const P::Drawing drawing = P::LayOut(MarkerOf(row.role, row.horizontal, row.right, row.beyond),
                                             row.placement, row.horizontal ? tall : wide);
        // On the tall strip a threshold's text keeps 3 pixels from the centre 19.5: it ends at
        // 16.5 before the line, so its left edge is -13.5, outside the strip, or begins at 22.5
        // beyond it. The right side mirrors positions: the lower limit on the wide strip stands at
        // 400 - 30 - 12 = 358 and 24 - 12 - 3 = 9.
        EXPECT_EQ(drawing.text, QRectF(row.topLeft, QSizeF(30.0, 12.0))) << Text(drawing.text);
    }
}

TEST(ZMarkerPlacementTest, AnInfiniteValueStandsJustInsideTheVisibleEnd)
{
    // 0 to 10 on 300 pixels: 30 pixels a unit. A text 12.7 high counts 12 pixels, half of it 6.
    const ZValuePixelMap map(0.0, 10.0, 30.0, 300.0, false);
    const double infinity = std::numeric_limits<double>::infinity();
    // High values lie at the top, near pixel 0. Positive infinity stands a whole text height, 12,
    // below the top, and negative infinity half of one above the bottom, 300 - 6 = 294.
    EXPECT_DOUBLE_EQ(P::ValuePixel(map, infinity, 12.7), 12.0);
    EXPECT_DOUBLE_EQ(P::ValuePixel(map, -infinity, 12.7), 294.0);
    // A finite value just follows the map: (10 - 5) x 30 = 150, whatever the text height.
    EXPECT_DOUBLE_EQ(P::ValuePixel(map, 5.0, 12.7), 150.0);
}
} // namespace
