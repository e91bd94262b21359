/*
 * Tests how an axis should react to appended rows, given its locks, its visible range and the
 * rows' extent. Each case builds an Axis with AxisOf, constructs a ZAutoscaleOnAppend from it and
 * reads the decision back through the getters. The first test goes through the lock combinations,
 * the second takes rows that already fit, and the third checks the range worked out when the
 * translation is locked. No plot or renderer is involved; the numbers alone decide.
 */
#include "ZAutoscaleOnAppend.h"

#include <gtest/gtest.h>

namespace
{
using Request = ZAutoscaleOnAppend::Request;

// The two flags stand side by side and have the same type, so a swapped pair compiles: translation
// comes first, scaling second.
ZAutoscaleOnAppend::Axis AxisOf(bool horizontal, bool translationLocked, bool scalingLocked, double minimum,
                                double maximum)
{
    ZAutoscaleOnAppend::Axis axis;
    axis.horizontal = horizontal;
    axis.translationLocked = translationLocked;
    axis.scalingLocked = scalingLocked;
    axis.minimum = minimum;
    axis.maximum = maximum;
    return axis;
}

TEST(ZAutoscaleOnAppendTest, TheLocksChooseTheRequest)
{
    // Appended rows: x from 9 to 12, y from 0.2 to 1.3; both axes show 0 to 10 (x) or 0 to 1 (y).
    const ZPointEx<double> minimum(9.0, 0.2);
    const ZPointEx<double> maximum(12.0, 1.3);
    const struct
    {
        const char* name;
        bool horizontal;
        bool translationLocked;
        bool scalingLocked;
        // False means that no extent was found for the rows. The same minimum and maximum are
        // still passed, and the expected request is Nothing all the same.
        bool found;
        Request request;
    } rows[] = {
        {"both locked", true, true, true, true, Request::Nothing},
        {"scaling locked", true, false, true, true, Request::BringIntoView},
        {"scaling locked, nothing found", true, false, true, false, Request::Nothing},
        {"translation locked", true, true, false, true, Request::ScaleForLockedOrigin},
        {"free", true, false, false, true, Request::BringIntoViewThenWidened},
        {"free, nothing found", true, false, false, false, Request::Nothing},
        {"free, vertical", false, false, false, true, Request::BringIntoViewThenWidened},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Chosen so that the rows overflow either axis at the upper end: 12 is above 10, and 1.3
        // is above 1.
        const double high = row.horizontal ? 10.0 : 1.0;
        const ZAutoscaleOnAppend autoscale(
            AxisOf(row.horizontal, row.translationLocked, row.scalingLocked, 0.0, high), minimum, maximum,
            row.found);
        EXPECT_EQ(autoscale.GetRequest(), row.request);
        // Minimum and maximum are compared for the two requests that bring a range into view; x
        // counts for a horizontal axis and y for a vertical one.
        if (row.request == Request::BringIntoView || row.request == Request::BringIntoViewThenWidened)
        {
            EXPECT_EQ(autoscale.GetMinimum(), row.horizontal ? 9.0 : 0.2);
            EXPECT_EQ(autoscale.GetMaximum(), row.horizontal ? 12.0 : 1.3);
        }
    }
}

TEST(ZAutoscaleOnAppendTest, RowsWithinTheVisibleRangeAskNothingOfALockedAxis)
{
    const ZPointEx<double> minimum(2.0, 0.2);
    const ZPointEx<double> maximum(8.0, 0.8);
    for (const bool translationLocked : {false, true})
    {
        // Exactly one lock is set in each round: scaling in the first, translation in the second.
        const ZAutoscaleOnAppend autoscale(AxisOf(true, translationLocked, !translationLocked, 0.0, 10.0),
                                           minimum, maximum, true);
        EXPECT_EQ(autoscale.GetRequest(), Request::Nothing) << translationLocked;
    }
}

TEST(ZAutoscaleOnAppendTest, WithTheTranslationLockedTheSideThatOverflowsLessKeepsItsEnd)
{
    const struct
    {
        const char* name;
        bool horizontal;
        ZPointEx<double> minimum;
        ZPointEx<double> maximum;
        ZPointEx<double> start;
        ZPointEx<double> end;
        // The larger of the two overshoots. In the vertical case the rows reach 4 below 0 and 0.5
        // above 10, so it is 4, and the upper end returns to 10.
        double overflow;
    } rows[] = {
        // Below 0, above 2: the minimum keeps 0.
        {"above", true, {9.0, 0.5}, {12.0, 0.7}, {0.0, 0.5}, {12.0, 0.7}, 2.0},
        // Below 5, above 1: the maximum keeps 10.
        {"below", true, {-5.0, 0.5}, {11.0, 0.7}, {-5.0, 0.5}, {10.0, 0.7}, 5.0},
        // As much below as above: the minimum keeps its end.
        {"even", true, {-1.0, 0.5}, {11.0, 0.7}, {0.0, 0.5}, {11.0, 0.7}, 1.0},
        // A vertical axis of 0 to 10 works on y and leaves x as it came.
        {"vertical", false, {3.0, -4.0}, {4.0, 10.5}, {3.0, -4.0}, {4.0, 10.0}, 4.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Translation locked and scaling free is the combination that leads to
        // ScaleForLockedOrigin; the assertion below stops the test if it does not, before start
        // and end are read.
        const ZAutoscaleOnAppend autoscale(AxisOf(row.horizontal, true, false, 0.0, 10.0), row.minimum,
                                           row.maximum, true);
        ASSERT_EQ(autoscale.GetRequest(), Request::ScaleForLockedOrigin);
        EXPECT_EQ(autoscale.GetStart(), row.start);
        EXPECT_EQ(autoscale.GetEnd(), row.end);
        EXPECT_EQ(autoscale.GetOverflow(), row.overflow);
    }
}
} // namespace
