/*
 * Checks the mapping between axis values and pixels for a horizontal and a vertical map. A map is
 * built from minimum, maximum, pixels per unit, the pixel of the minimum and the direction, and
 * the tests compare its results with worked numbers in both directions. Values too large for a
 * painter, infinities, NaN and a scale of zero get their own cases.
 */
#include "ZValuePixelMap.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
// 0 to 10 units on 400 pixels from x = 0, and on 300 pixels with the minimum at the bottom, y = 300.
const ZValuePixelMap kHorizontal(0.0, 10.0, 40.0, 0.0, true);
// Pixels run downwards, so y = 300 - 30 * value: 2.5 gives 225, and 12, above the maximum, gives
// -60.
const ZValuePixelMap kVertical(0.0, 10.0, 30.0, 300.0, false);

TEST(ZValuePixelMapTest, MapsValuesRightwardsAndUpwardsAndBack)
{
    const struct
    {
        const ZValuePixelMap* map;
        double value;
        double pixel;
    } rows[] = {
        {&kHorizontal, 0.0, 0.0},    {&kHorizontal, 2.5, 100.0}, {&kHorizontal, 10.0, 400.0},
        {&kHorizontal, -1.0, -40.0}, {&kVertical, 0.0, 300.0},   {&kVertical, 2.5, 225.0},
        {&kVertical, 10.0, 0.0},     {&kVertical, 12.0, -60.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message()
                     << (row.map->IsHorizontal() ? "horizontal " : "vertical ") << row.value);
        EXPECT_DOUBLE_EQ(row.map->ValueToPixel(row.value), row.pixel);
        EXPECT_DOUBLE_EQ(row.map->PixelToValue(row.pixel), row.value);
    }
    // Changes have no direction.
    EXPECT_DOUBLE_EQ(kVertical.ValueChangeToPixelChange(2.0), 60.0);
    EXPECT_DOUBLE_EQ(kVertical.PixelChangeToValueChange(60.0), 2.0);
}

TEST(ZValuePixelMapTest, PixelsStayWithinWhatAPainterDrawsAndNotANumberStaysOne)
{
    EXPECT_EQ(kHorizontal.ValueToPixel(1e300), double(FLT_MAX));
    EXPECT_EQ(kVertical.ValueToPixel(1e300), -double(FLT_MAX));
    EXPECT_EQ(kHorizontal.ValueToPixel(std::numeric_limits<double>::infinity()), double(FLT_MAX));
    EXPECT_TRUE(std::isnan(kHorizontal.ValueToPixel(std::nan(""))));
}

TEST(ZValuePixelMapTest, AnInfiniteValueLandsBeyondTheVisibleEndItPointsTo)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // +infinity stands for |max| + max, -infinity for min - |max|.
    EXPECT_DOUBLE_EQ(kVertical.ValueOrInfinityToPixel(infinity), kVertical.ValueToPixel(20.0));
    EXPECT_DOUBLE_EQ(kVertical.ValueOrInfinityToPixel(-infinity), kVertical.ValueToPixel(-10.0));
    // With a negative maximum the formulas give |-2| + -2 = 0 and -8 - |-2| = -10, both still
    // outside the visible range.
    const ZValuePixelMap negative(-8.0, -2.0, 50.0, 0.0, true);
    EXPECT_DOUBLE_EQ(negative.ValueOrInfinityToPixel(infinity), negative.ValueToPixel(0.0));
    EXPECT_DOUBLE_EQ(negative.ValueOrInfinityToPixel(-infinity), negative.ValueToPixel(-10.0));
    EXPECT_DOUBLE_EQ(kVertical.ValueOrInfinityToPixel(2.5), 225.0);
}

TEST(ZValuePixelMapTest, AnAxisShorterThanFivePixelsMapsAsFiveAndNoScaleGivesNoChange)
{
    EXPECT_DOUBLE_EQ(ZValuePixelMap::ScaleFor(400.0, 10.0), 40.0);
    // Lengths below 5 pixels count as 5, so the scale is 5 / 10 = 0.5 and never zero or negative
    // for a positive range.
    EXPECT_DOUBLE_EQ(ZValuePixelMap::ScaleFor(0.0, 10.0), 0.5);
    EXPECT_DOUBLE_EQ(ZValuePixelMap::ScaleFor(-20.0, 10.0), 0.5);
    EXPECT_EQ(ZValuePixelMap(0.0, 10.0, 0.0, 0.0, true).PixelChangeToValueChange(5.0), 0.0);
}
} // namespace
