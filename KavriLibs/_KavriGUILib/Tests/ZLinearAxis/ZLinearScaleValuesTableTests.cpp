/*
 * Checks ZLinearScaleValues, which turns a range and a desired number of divisions into a division
 * size, a first value and counts. Three tests run over rows of inputs and expected results from
 * the included table, each with fresh values and an owner that sets the division limits; the order
 * is owner, range, desired number, then the comparison of the state. The remaining tests use no
 * owner and cover stepping the tick size, classifying commanded ranges and refusing ranges that
 * cannot be used.
 */
#include "IScaleValueControllerOwner.h"
#include "ZLinearScaleValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct AutomaticRow
{
    // The first four fields are inputs and the rest are expected results. The rows are filled by
    // position, so the order here must match the included table.
    double minimum, maximum, desired, limit, size, first, majors, minors, digits;
};
struct FixedRow
{
    double minimum, maximum, desired, major, minor, start;
    int distribution;
    double size, first, majors, minors;
    int index;
    double exponent;
};
struct DateTimeRow
{
    // The accepted field is a flag stored as a number: anything but 0 means that the range must be
    // taken. The lowest and limit fields become the owner's smallest and largest number of major
    // divisions.
    double range, lowest, limit, accepted, size, first, majors, minors;
};
#include "linear_scale_values_table.inc"

struct LimitsOwner : IScaleValueControllerOwner
{
    LimitsOwner(double lowest, double highest) : lowest(lowest), highest(highest) {}
    double GetMinimumMajorDivisions() const override { return lowest; }
    double GetMaximumMajorDivisions() const override { return highest; }
    bool IsHorizontal() const override { return true; }
    double lowest;
    double highest;
};

// A failure is reported at a line in this helper, so the row's name is added to every message to
// tell which row it was. EXPECT lets all four values be reported at once.
void ExpectLayout(const ZLinearScaleValuesStateControls& state, double size, double first, double majors,
                  double minors, const char* row)
{
    EXPECT_DOUBLE_EQ(state.MajorDivisionSize, size) << row;
    EXPECT_DOUBLE_EQ(state.FirstMajorDivisionValue, first) << row;
    EXPECT_DOUBLE_EQ(state.NumberOfMajorDivisions, majors) << row;
    EXPECT_DOUBLE_EQ(state.NumberOfMinorDivisions, minors) << row;
}
} // namespace

TEST(ZLinearScaleValuesTableTest, AutomaticChoiceMatchesTheModel)
{
    for (const AutomaticRow& row : kAutomaticRows)
    {
        const std::string name = std::to_string(row.minimum) + ".." + std::to_string(row.maximum);
        // Declared before the values that point to it, so it is destroyed after them.
        LimitsOwner owner(4.0, row.limit);
        ZLinearScaleValues values;
        values.SetOwner(&owner);
        ASSERT_TRUE(values.SetUnitMinimumAndMaximumValues(row.minimum, row.maximum)) << name;
        values.SetDesiredNumberOfMajorDivisions(row.desired);
        ExpectLayout(values.State(), row.size, row.first, row.majors, row.minors, name.c_str());
        EXPECT_EQ(values.GetMajorDivisionDisplayDigitsToRightOfDecimal(), row.digits) << name;
    }
}

TEST(ZLinearScaleValuesTableTest, FixedGridlinesMatchTheModel)
{
    for (const FixedRow& row : kFixedRows)
    {
        const std::string name = std::to_string(row.minimum) + ".." + std::to_string(row.maximum) +
                                 " start " + std::to_string(row.start) + " distribution " +
                                 std::to_string(row.distribution);
        LimitsOwner owner(4.0, 15.0);
        ZLinearScaleValues values;
        values.SetOwner(&owner);
        ASSERT_TRUE(values.SetUnitMinimumAndMaximumValues(row.minimum, row.maximum)) << name;
        values.SetDesiredNumberOfMajorDivisions(row.desired);
        // Applied on top of the automatic choice, so the result starts from the layout that the
        // desired number has just produced.
        values.SetRequiredNumberOfDivisions(row.major, row.minor, row.start,
                                            ZLinearAxisEnums::ScaleValueDistribution(row.distribution));
        ExpectLayout(values.State(), row.size, row.first, row.majors, row.minors, name.c_str());
        EXPECT_EQ(values.State().CurrentlySelectedTickSettingsIndex, row.index) << name;
        EXPECT_EQ(values.State().UnitRangeExponent, row.exponent) << name;
    }
}

TEST(ZLinearScaleValuesTableTest, DateTimeTablesMatchTheModel)
{
    for (const DateTimeRow& row : kDateTimeRows)
    {
        const std::string name = std::to_string(row.range) + " s";
        LimitsOwner owner(row.lowest, row.limit);
        ZLinearScaleValues values;
        values.SetOwner(&owner);
        // Has to come before the range, because a date-time axis has stricter rules for which
        // ranges it takes.
        values.SetDateTimeAxis(1.0);
        // A refused range does not end the row: the layout is compared all the same, so the
        // expected values of such a row describe what is left after the refusal.
        EXPECT_EQ(values.SetUnitMinimumAndMaximumValues(1e9, 1e9 + row.range), row.accepted != 0.0) << name;
        values.SetDesiredNumberOfMajorDivisions(5.0);
        ExpectLayout(values.State(), row.size, row.first, row.majors, row.minors, name.c_str());
    }
}

TEST(ZLinearScaleValuesTest, StepsTheTickSizeThroughTheDecades)
{
    ZLinearScaleValues values;
    ASSERT_TRUE(values.SetUnitMinimumAndMaximumValues(0.0, 10.0));
    // Stepping down from the first setting of a decade moves to the last one, index 2, of the
    // decade below: the exponent goes from 0 to -1 and the size becomes 0.05, which needs two
    // decimals. Stepping up returns to index 0.
    EXPECT_EQ(values.DecrementTickSettingIndex(), 2);
    EXPECT_EQ(values.State().UnitRangeExponent, -1.0);
    EXPECT_DOUBLE_EQ(values.State().MajorDivisionSize, 0.05);
    EXPECT_EQ(values.GetMajorDivisionDisplayDigitsToRightOfDecimal(), 2.0);
    EXPECT_EQ(values.IncrementTickSettingIndex(), 0);
    EXPECT_EQ(values.State().UnitRangeExponent, 0.0);
    for (double size : {0.1, 0.2, 0.5})
    {
        values.State().MajorDivisionSize = size;
        EXPECT_EQ(values.GetMajorDivisionDisplayDigitsToRightOfDecimal(), 1.0) << size;
    }
}

TEST(ZLinearScaleValuesTest, ClassifiesCommandedRangesAgainstTheView)
{
    using E = ZLinearAxisEnums;
    EXPECT_EQ(ZLinearScaleValues::GetRangeViewableStatus(5, 6, 0, 4), E::AboveView);
    EXPECT_EQ(ZLinearScaleValues::GetRangeViewableStatus(1, 3, 0, 4), E::InView);
    EXPECT_EQ(ZLinearScaleValues::GetRangeViewableStatus(-1, 5, 0, 4), E::PartialClippedExtremes);
    EXPECT_EQ(ZLinearScaleValues::GetRangeViewableStatus(-3, -1, 0, 4), E::BelowView);
    // The ratio is the visible part of the commanded range over its whole length: of -1 to 5 the
    // view shows 0 to 4, so 4 / 6. A range outside the view gives 0.
    EXPECT_DOUBLE_EQ(ZLinearScaleValues::ComputeInViewRatio(-1, 5, 0, 4), 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(ZLinearScaleValues::ComputeInViewRatio(2, 6, 0, 4), 2.0 / 4.0);
    EXPECT_EQ(ZLinearScaleValues::ComputeInViewRatio(5, 6, 0, 4), 0.0);
}

TEST(ZLinearScaleValuesTest, RefusesNonFiniteEndsAndKeepsItsRange)
{
    ZLinearScaleValues values;
    ASSERT_TRUE(values.SetUnitMinimumAndMaximumValues(2.0, 8.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(values.SetUnitMinimumAndMaximumValues(nan, 8.0));
    EXPECT_FALSE(values.SetUnitMinimumAndMaximumValues(0.0, infinity));
    EXPECT_FALSE(values.SetUnitMinimumAndMaximumValues(-infinity, nan));
    EXPECT_EQ(values.State().MinimumUnitValue, 2.0);
    EXPECT_EQ(values.State().MaximumUnitValue, 8.0);
    EXPECT_EQ(values.State().UnitRange, 6.0);
}

TEST(ZLinearScaleValuesTest, DateTimeRangesNeedTwoSecondsAfterTheEpoch)
{
    ZLinearScaleValues values;
    values.SetDateTimeAxis(1.0);
    EXPECT_FALSE(values.SetUnitMinimumAndMaximumValues(-10.0, 100.0));
    EXPECT_FALSE(values.SetUnitMinimumAndMaximumValues(1e9, 1e9 + 1.5));
    EXPECT_TRUE(values.SetUnitMinimumAndMaximumValues(1e9, 1e9 + 2.0));
    // The epoch itself is a valid start, and 10800 s is three hours, which half-hour divisions of
    // 1800 s split into six.
    ASSERT_TRUE(values.SetUnitMinimumAndMaximumValues(0.0, 10800.0));
    values.SetDesiredNumberOfMajorDivisions(5.0);
    // Without an owner the choice runs through the whole class table.
    EXPECT_EQ(values.State().MajorDivisionSize, 1800.0);
}
