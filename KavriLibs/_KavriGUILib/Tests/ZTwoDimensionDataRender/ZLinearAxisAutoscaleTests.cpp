/*
 * Asks an axis that shows 0 to 10 to bring two values into view and checks the answer and the
 * resulting range, one table row for each combination of mechanism, direction and lock.
 */
#include "ZTwoDimensionDataRender/TracePlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TraceTest;

// How an axis showing 0 to 10 follows data that leaves it, by its automatic scaling mechanism.
TEST(LinearAxisAutoscaleTest, DataOutsideTheRangeWidensPagesOrSlidesIt)
{
    using M = IAxisBehaviorControl;
    // The values a and b are asked for; moved is the expected return value, true in the rows whose
    // range changes.
    struct Case
    {
        const char* name;
        M::AutomaticScalingMechanism mechanism;
        bool horizontal;
        bool scalingLocked;
        double a;
        double b;
        bool moved;
        double minimum;
        double maximum;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Widening moves the end that was passed, here to 12 + 10/7, about 13.43. Paging right starts
    // a range of the same width at 12; sliding ends it there.
    const Case cases[] = {
        {"off", M::NoAutomaticScaling, true, false, 12, 12, false, 0, 10},
        {"inside", M::WidenToData, true, false, 2, 8, false, 0, 10},
        {"not a number", M::WidenToData, true, false, nan, 12, false, 0, 10},
        {"by a seventh", M::WidenBySeventh, true, false, 4, 12, true, 0, 12 + 10.0 / 7.0},
        {"to the data", M::WidenToData, false, false, -2, 5, true, -2, 10},
        {"page right", M::Page, true, false, 5, 12, true, 12, 22},
        {"page on a vertical axis slides", M::Page, false, false, 5, 12, true, 2, 12},
        {"slide left", M::Slide, true, false, -3, 5, true, -3, 7},
        {"locked scaling pages", M::WidenToData, true, true, 5, 12, true, 12, 22},
    };
    for (const Case& c : cases)
    {
        // A new plot for each case, so none starts from a range that an earlier case moved.
        TracePlot plot;
        RecordingAxis* axis = c.horizontal ? plot.horizontal : plot.vertical;
        axis->mAutomaticScalingMechanism = c.mechanism;
        axis->SetScalingLocked(c.scalingLocked);
        EXPECT_EQ(axis->BringUnitMinimumAndMaximumValuesIntoView(c.a, c.b), c.moved) << c.name;
        EXPECT_NEAR(axis->GetUnitMinimum(), c.minimum, 1e-9) << c.name;
        EXPECT_NEAR(axis->GetUnitMaximum(), c.maximum, 1e-9) << c.name;
    }
}
