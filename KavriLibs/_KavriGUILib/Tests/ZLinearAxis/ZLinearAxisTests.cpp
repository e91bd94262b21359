/*
 * Checks the arithmetic of a linear axis that has no plot, owner or scene, and of the scale values
 * that choose its divisions. StandaloneAxis gives each axis a length and a range, which together
 * fix the pixels per unit that the expected numbers rest on. The tests then map, translate, centre
 * or zoom and read the range back, including the cases where a call must be refused and leave it
 * unchanged.
 */
#include "ZLinearAxis.h"
#include "ZLinearScaleValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// An axis on no plot, of a given length.
std::unique_ptr<ZLinearAxis> StandaloneAxis(bool horizontal, double length, double minimum, double maximum)
{
    auto axis = std::make_unique<ZLinearAxis>(nullptr, nullptr, nullptr, horizontal, true);
    axis->ConstructionCompleteInitialization();
    if (horizontal)
        axis->resize(length, 30.0);
    else
        axis->resize(30.0, length);
    EXPECT_TRUE(axis->SetUnitMinimumAndMaximumValues(minimum, maximum));
    return axis;
}
} // namespace

TEST(ZLinearScaleValuesTest, AutomaticChoiceSettlesOnAFittingDivisionSize)
{
    struct Row
    {
        double minimum;
        double maximum;
        double desired;
        double size;
        double first;
        double majors;
        double minors;
    };
    // The divisions have to cover the whole range from a first value at or below the minimum: -3.7
    // to 12.2 with size 2 starts at -4 and needs nine divisions, since eight would end at 12.
    const QList<Row> rows = {{0.0, 10.0, 5.0, 1.0, 0.0, 10.0, 5.0},
                             {0.0, 37.0, 5.0, 5.0, 0.0, 8.0, 5.0},
                             {-3.7, 12.2, 8.0, 2.0, -4.0, 9.0, 4.0}};
    for (const Row& row : rows)
    {
        ZLinearScaleValues values;
        ASSERT_TRUE(values.SetUnitMinimumAndMaximumValues(row.minimum, row.maximum));
        // Without an owner the limit is 10 divisions; a horizontal axis allows 15.
        struct Owner : IScaleValueControllerOwner
        {
            double GetMinimumMajorDivisions() const override { return 4.0; }
            double GetMaximumMajorDivisions() const override { return 15.0; }
            bool IsHorizontal() const override { return true; }
        } owner;
        values.SetOwner(&owner);
        EXPECT_TRUE(values.SetDesiredNumberOfMajorDivisions(row.desired));
        EXPECT_DOUBLE_EQ(values.State().MajorDivisionSize, row.size) << row.maximum;
        EXPECT_DOUBLE_EQ(values.State().FirstMajorDivisionValue, row.first) << row.maximum;
        EXPECT_DOUBLE_EQ(values.State().NumberOfMajorDivisions, row.majors) << row.maximum;
        EXPECT_DOUBLE_EQ(values.State().NumberOfMinorDivisions, row.minors) << row.maximum;
    }
}

TEST(ZLinearScaleValuesTest, EqualEndsAreRefusedAndTinyRangesWidened)
{
    ZLinearScaleValues values;
    EXPECT_FALSE(values.SetUnitMinimumAndMaximumValues(3.0, 3.0));
    // Doubles near a million lie about 1.16e-10 apart, so the range is stored as nine steps. Each
    // half of the guard, 1.11e-9, rounds to ten steps, which makes 29 steps or about 3.38e-9.
    const double top = 1000000.0 + 1e-9;
    ASSERT_TRUE(values.SetUnitMinimumAndMaximumValues(1000000.0, top));
    // Seven integer digits: a guard of 1e7 machine epsilons, wider than the range, is added half to each end.
    EXPECT_NEAR(values.State().UnitRange, 3.4e-9, 0.05e-9);
}

TEST(ZLinearAxisTest, MapsValuesToPixelsBothWays)
{
    auto horizontal = StandaloneAxis(true, 500.0, 0.0, 10.0);
    EXPECT_DOUBLE_EQ(horizontal->ValueToPixel(2.5), 125.0);
    EXPECT_DOUBLE_EQ(horizontal->PixelToValue(125.0), 2.5);
    EXPECT_DOUBLE_EQ(horizontal->PixelChangeToValueChange(50), 1.0);

    auto vertical = StandaloneAxis(false, 200.0, -5.0, 5.0);
    EXPECT_DOUBLE_EQ(vertical->ValueToPixel(0.0), 100.0);
    EXPECT_DOUBLE_EQ(vertical->ValueToPixel(5.0), 0.0);
    // Up is negative y, so a huge value ends at the lowest float instead of overflowing; NaN
    // passes through.
    EXPECT_DOUBLE_EQ(vertical->ValueToPixel(1e300), -3.4028234663852886e38);
    EXPECT_TRUE(std::isnan(vertical->ValueToPixel(std::nan(""))));
}

TEST(ZLinearAxisTest, RefusesRangesItCannotShow)
{
    auto axis = StandaloneAxis(true, 500.0, 0.0, 10.0);
    EXPECT_FALSE(axis->SetUnitMinimumAndMaximumValues(std::nan(""), 1.0));
    EXPECT_FALSE(axis->SetUnitMinimumAndMaximumValues(0.0, std::numeric_limits<double>::infinity()));
    EXPECT_DOUBLE_EQ(axis->GetUnitMaximum(), 10.0);

    axis->SetEnforceMinimumAllowableUnitValue(true);
    axis->SetEnforceMaximumAllowableUnitValue(true);
    // With both limits enforced and neither set by the test, -500 is raised to -100 while 50 is
    // left as it is.
    ASSERT_TRUE(axis->SetUnitMinimumAndMaximumValues(-500.0, 50.0));
    EXPECT_DOUBLE_EQ(axis->GetUnitMinimum(), -100.0);
    EXPECT_DOUBLE_EQ(axis->GetUnitMaximum(), 50.0);
}

TEST(ZLinearAxisTest, TranslationSnapsToZeroOnceAndThenRefuses)
{
    auto axis = StandaloneAxis(true, 500.0, 0.4, 10.4);
    axis->SetOriginSnapDistance(10.0);
    // At 50 pixels per unit, 15 pixels move the minimum from 0.4 to 0.1. That is 5 pixels from
    // zero, inside the snap distance of 10, so it becomes 0. The next 5 pixels would also end
    // inside that distance, so the move is refused.
    EXPECT_TRUE(axis->TranslateAxisRulerPixelSpace(15.0, true));
    EXPECT_DOUBLE_EQ(axis->GetUnitMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(axis->GetUnitMaximum(), 10.0);
    EXPECT_FALSE(axis->TranslateAxisRulerPixelSpace(5.0, true));
    EXPECT_DOUBLE_EQ(axis->GetUnitMinimum(), 0.0);

    axis->SetTranslationLocked(true);
    EXPECT_FALSE(axis->TranslateAxisRulerPixelSpace(-100.0, true));
}

TEST(ZLinearAxisTest, CentringAndZoomKeepTheirPoint)
{
    auto axis = StandaloneAxis(true, 500.0, 3.0, 7.0);
    axis->CenterZeroPoint();
    EXPECT_DOUBLE_EQ(axis->GetUnitMinimum(), -2.0);
    EXPECT_DOUBLE_EQ(axis->GetUnitMaximum(), 2.0);

    ASSERT_TRUE(axis->SetUnitMinimumAndMaximumValues(0.0, 10.0));
    // Each distance from 8 is halved: 8 - 8 * 0.5 = 4 and 8 + 2 * 0.5 = 9.
    axis->ZoomToSpecifiedPoint(0.5, 8.0, true);
    EXPECT_DOUBLE_EQ(axis->GetUnitMinimum(), 4.0);
    EXPECT_DOUBLE_EQ(axis->GetUnitMaximum(), 9.0);

    axis->SetScalingLocked(true);
    axis->CenterZeroPoint();
    EXPECT_DOUBLE_EQ(axis->GetUnitMinimum(), 4.0);
}
