/*
 * Checks how a render set turns a data range into axis limits and into ratios that describe where
 * zero lies. Most tests put in a set whose range is given by the test, so the expected limits can
 * be worked out by hand. Others feed statistics, either straight into the set or through the
 * renderer pool, and expect a border around the data. Scaling and translation locks, undo, and the
 * fallbacks used when no data exists are covered as well.
 */
#include "AttachedUndoStack.h"
#include "IRenderSetAggregatorOwner.h"
#include "ZPhysicalQuantity.h"
#include "ZRenderSet/RenderSetTestSupport.h"
#include "ZTwoDimensionDataRenderAggregator.h"

#include <gtest/gtest.h>
#include <ostream>

using RenderSetTest::RenderSetDataTest;
using RenderSetTest::RenderSetPlot;

namespace
{
// A render set whose data range the test gives, as the renderer pool's statistics would.
class RangedRenderSet : public ZRenderSet
{
public:
    using ZRenderSet::ZRenderSet;
    // The first coordinate is the range of the horizontal axis, the second that of the vertical.
    // The limits are filled in even when hasRange is false, so a caller has to go by the answer
    // and not by the values.
    bool GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimum, ZPointEx<double>& maximum,
                                        bool& found) override
    {
        found = hasRange;
        minimum = low;
        maximum = high;
        return found;
    }
    bool hasRange = true;
    ZPointEx<double> low;
    ZPointEx<double> high;
};

// A plot whose render set answers a given range; both axes start at 0..10.
class RangedPlot : public RenderSetPlot
{
public:
    RangedPlot()
    {
        // This set replaces the one the plot holds, so it needs the plot area and its dependent
        // axis before a test can fit anything.
        renderSet = std::make_unique<RangedRenderSet>(&plotArea, plotArea.GetRenderSetAggregator());
        renderSet->SetPlotArea(&plotArea);
        renderSet->SetDependentAxis(vertical);
        horizontal->SetUnitMinimumAndMaximumValues(0.0, 10.0);
        vertical->SetUnitMinimumAndMaximumValues(0.0, 10.0);
    }
    // The cast holds as long as renderSet is still the one made in the constructor; a test must
    // not put in a plain ZRenderSet.
    RangedRenderSet& Ranged() { return static_cast<RangedRenderSet&>(*renderSet); }
    void SetRange(double xLow, double xHigh, double yLow, double yHigh)
    {
        Ranged().low = ZPointEx<double>(xLow, yLow);
        Ranged().high = ZPointEx<double>(xHigh, yHigh);
    }
};

struct RatioCase
{
    const char* name;
    double low;
    double high;
    ZLinearAxisEnums::ScaleValueDistribution distribution;
    // One ratio compares the end nearer zero with the end farther from it, by size. For -5..-1
    // that is 1/5 = 0.2, and for 2..8 it is 2/8 = 0.25. The distribution tells which of the two
    // fields carries it; the other is 1 when the range spans zero and 0 when it does not.
    double lowRatio;
    double highRatio;
};

void PrintTo(const RatioCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderSetRatioTest : public ::testing::TestWithParam<RatioCase>
{
};
} // namespace

TEST_P(RenderSetRatioTest, ARangeIsDescribedAroundZero)
{
    RangedPlot plot;
    const RatioCase& c = GetParam();
    // Both axes get the same range, so one case checks the distribution of each. The ratios are
    // compared for the vertical axis.
    plot.SetRange(c.low, c.high, c.low, c.high);
    ZLinearAxisEnums::ScaleValueDistribution x;
    ZLinearAxisEnums::ScaleValueDistribution y;
    // Filled as horizontal low, horizontal high, vertical low, vertical high.
    double values[4];
    EXPECT_TRUE(plot.renderSet->GetScalingRatios(x, values[0], values[1], y, values[2], values[3]));
    EXPECT_EQ(c.distribution, x);
    EXPECT_EQ(c.distribution, y);
    EXPECT_DOUBLE_EQ(c.lowRatio, values[2]);
    EXPECT_DOUBLE_EQ(c.highRatio, values[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RenderSetRatioTest,
    ::testing::Values(RatioCase{"AllBelow", -5.0, -1.0, ZLinearAxisEnums::AllNegative, 0.0, 0.2},
                      RatioCase{"MostlyAbove", -1.0, 4.0, ZLinearAxisEnums::MostlyPositive, 1.0, 0.25},
                      RatioCase{"MostlyBelow", -4.0, 1.0, ZLinearAxisEnums::MostlyNegative, 0.25, 1.0},
                      RatioCase{"AllAbove", 2.0, 8.0, ZLinearAxisEnums::AllPositive, 0.25, 0.0}),
    [](const ::testing::TestParamInfo<RatioCase>& info) { return info.param.name; });

TEST(RenderSetScalingTest, WithoutDataTheRatiosDescribeTheDefaultRanges)
{
    RangedPlot plot;
    plot.Ranged().hasRange = false;
    ZLinearAxisEnums::ScaleValueDistribution x;
    ZLinearAxisEnums::ScaleValueDistribution y;
    double values[4];
    EXPECT_FALSE(plot.renderSet->GetScalingRatios(x, values[0], values[1], y, values[2], values[3]));
    EXPECT_EQ(ZLinearAxisEnums::MostlyPositive, x);
    // The horizontal default gives 1/10 = 0.1. The vertical default is even on both sides, 1/1 =
    // 1, and a tie counts as mostly positive.
    EXPECT_DOUBLE_EQ(0.1, values[1]) << "-1..10";
    EXPECT_EQ(ZLinearAxisEnums::MostlyPositive, y);
    EXPECT_DOUBLE_EQ(1.0, values[3]) << "-1..1";
}

TEST(RenderSetScalingTest, RatiosOfAnotherAxisLineZeroUpAndUndoRestores)
{
    KavriTest::AttachedUndoStack undo;
    RangedPlot plot;
    plot.SetRange(0.0, 10.0, 2.0, 8.0);
    // Another axis lies mostly above zero with a quarter below: the data, all above, takes the same.
    QPointF unused;
    // The first three arguments describe the horizontal axis and the next three the vertical; the
    // final false and true ask for the vertical alone. The data maximum of 8 is kept and a quarter
    // of it goes below zero: -0.25 * 8 = -2.
    plot.renderSet->SetScalingRatios(ZLinearAxisEnums::AllPositive, 0.0, 0.0,
                                     ZLinearAxisEnums::MostlyPositive, 1.0, 0.25, unused, false, true);
    EXPECT_DOUBLE_EQ(-2.0, plot.vertical->GetUnitMinimum());
    EXPECT_DOUBLE_EQ(8.0, plot.vertical->GetUnitMaximum());
    EXPECT_DOUBLE_EQ(10.0, plot.horizontal->GetUnitMaximum()) << "not asked for";
    ASSERT_EQ(1, undo.MainStack().count());
    undo.MainStack().undo();
    EXPECT_DOUBLE_EQ(0.0, plot.vertical->GetUnitMinimum());
    EXPECT_DOUBLE_EQ(10.0, plot.vertical->GetUnitMaximum());
}

TEST(RenderSetScalingTest, IndependentRatiosKeepTheMaximumAndMoveTheMinimum)
{
    RangedPlot plot;
    plot.SetRange(2.0, 10.0, 2.0, 8.0);
    plot.renderSet->SetIndependentScalingRatios(ZLinearAxisEnums::MostlyPositive, 1.0, 0.25);
    EXPECT_DOUBLE_EQ(0.0, plot.horizontal->GetUnitMinimum());
    EXPECT_DOUBLE_EQ(10.0, plot.horizontal->GetUnitMaximum());
}

TEST(RenderSetScalingTest, AutoscaleMovesByTheEndDifferenceWhenOnlyScalingIsLocked)
{
    KavriTest::AttachedUndoStack undo;
    RangedPlot plot;
    // A locked scaling keeps the span of 10, so the axes can only slide until their maximum meets
    // the data's. The vertical moves by 12 - 10 = 2 to 2..12, the horizontal by 13 - 10 = 3 to
    // 3..13.
    plot.SetRange(0.0, 13.0, 0.0, 12.0);
    plot.vertical->SetScalingLocked(true);
    plot.horizontal->SetScalingLocked(true);
    plot.renderSet->UICommandToAdjustScalesToFitData(true, true);
    EXPECT_DOUBLE_EQ(2.0, plot.vertical->GetUnitMinimum());
    EXPECT_DOUBLE_EQ(12.0, plot.vertical->GetUnitMaximum());
    // Current maximum minus data maximum: the horizontal ruler runs the other way, and ends on the data too.
    EXPECT_DOUBLE_EQ(3.0, plot.horizontal->GetUnitMinimum());
    EXPECT_DOUBLE_EQ(13.0, plot.horizontal->GetUnitMaximum());
    ASSERT_EQ(1, undo.MainStack().count()) << "one macro";
    // One undo step has to bring both axes back, since the user asked for one fit.
    undo.MainStack().undo();
    EXPECT_DOUBLE_EQ(10.0, plot.vertical->GetUnitMaximum());
    EXPECT_DOUBLE_EQ(10.0, plot.horizontal->GetUnitMaximum());
}

TEST(RenderSetScalingTest, AutoscaleWithALockedOriginKeepsZero)
{
    KavriTest::AttachedUndoStack undo;
    RangedPlot plot;
    plot.vertical->SetUnitMinimumAndMaximumValues(-5.0, 5.0);
    plot.SetRange(0.0, 10.0, -10.0, 10.0);
    // With translation locked, zero has to stay at its place on the screen, so the range may only
    // grow or shrink around it.
    plot.vertical->SetTranslationLocked(true);
    // Taken before the fit, because the same value maps to a pixel by the limits of the moment.
    const double zeroBefore = plot.vertical->ValueToPixel(0.0);
    plot.renderSet->UICommandToAdjustScalesToFitData(true, false);
    // Half a pixel is allowed for rounding. The limits below are checked as bounds, since holding
    // zero in place may leave the axis wider than the data.
    EXPECT_NEAR(zeroBefore, plot.vertical->ValueToPixel(0.0), 0.5);
    EXPECT_LE(plot.vertical->GetUnitMinimum(), -10.0 + 1e-9);
    EXPECT_GE(plot.vertical->GetUnitMaximum(), 10.0 - 1e-9);
}

TEST(RenderSetScalingTest, AutoscaleOfAFreeAxisTakesTheDataRange)
{
    KavriTest::AttachedUndoStack undo;
    RangedPlot plot;
    plot.SetRange(1.0, 4.0, -3.0, 7.0);
    plot.renderSet->UICommandToAdjustScalesToFitData(true, false);
    // A free axis takes the given range exactly, without a border. The horizontal one was not
    // asked for and keeps its 10.
    EXPECT_DOUBLE_EQ(-3.0, plot.vertical->GetUnitMinimum());
    EXPECT_DOUBLE_EQ(7.0, plot.vertical->GetUnitMaximum());
    EXPECT_DOUBLE_EQ(10.0, plot.horizontal->GetUnitMaximum());
}

TEST(RenderSetScalingTest, StatisticsFitTheDependentAxisWithABorder)
{
    RangedPlot plot;
    QList<ZPhysicalQuantity> none;
    // The list holds the minimum first and the maximum second.
    QList<ZPhysicalQuantity> dependent{ZPhysicalQuantity(0.3, ZData::UnitType::Unitless),
                                       ZPhysicalQuantity(9.6, ZData::UnitType::Unitless)};
    plot.renderSet->ScaleToFitNewDataStatisticsAvailable(none, dependent);
    // The width of the border is left open: both values must fit, and the limit of 15 catches an
    // axis that grows far beyond 9.6.
    EXPECT_LE(plot.vertical->GetUnitMinimum(), 0.3);
    EXPECT_GE(plot.vertical->GetUnitMaximum(), 9.6);
    EXPECT_LT(plot.vertical->GetUnitMaximum(), 15.0);
}

// Without statistics or a typical range the lone axis takes the middle tenth of its default, so that the
// first statistics widen it rather than shrink it.
TEST(RenderSetScalingTest, WithoutStatisticsALoneAxisTakesTheMiddleTenth)
{
    RangedPlot plot;
    QList<ZPhysicalQuantity> none;
    plot.renderSet->ScaleToFitNewDataStatisticsAvailable(none, none);
    // The middle tenth of -10..10 has the centre 0 and the width 20 / 10 = 2, which gives -1..1.
    EXPECT_NEAR(-1.0, plot.vertical->GetUnitMinimum(), 1e-9);
    EXPECT_NEAR(1.0, plot.vertical->GetUnitMaximum(), 1e-9);
}

namespace
{
// Builds a statistics entry in the order the pool expects, minimum before maximum.
QList<ZPhysicalQuantity> Range(double minimum, double maximum)
{
    return {ZPhysicalQuantity(minimum, ZData::UnitType::Unitless),
            ZPhysicalQuantity(maximum, ZData::UnitType::Unitless)};
}
} // namespace

// The renderer pool's statistics are the data range: the user's fit takes them with a small border on
// each side, the vertical axis through the plot area's separate scales, both through the render set.
TEST(RenderSetScalingTest, TheFitTakesThePoolsStatisticsWithABorder)
{
    KavriTest::AttachedUndoStack undo;
    RenderSetPlot plot;
    // Both axes start well away from the data, so limits close to it can only come from a fit.
    plot.horizontal->SetUnitMinimumAndMaximumValues(20.0, 30.0);
    plot.vertical->SetUnitMinimumAndMaximumValues(-50.0, -40.0);
    plot.Add();
    // Entry 0 feeds the horizontal axis and entry 1 the vertical. Both must be filled before the
    // request below, which makes the pool collect them.
    plot.bundles.back()->statistics[0] = Range(0.0, 5.0);
    plot.bundles.back()->statistics[1] = Range(2.0, 8.0);
    plot.renderSet->GetRendererAggregator()->RequestDataUnitMinimumsAndMaximums(
        IRenderSetAggregatorOwner::AutoScaleRequest);

    // The fit through the plot area takes the path of separate scales only in this mode, so the
    // test stops if the default differs.
    ASSERT_EQ(plot.plotArea.GetDependentAxesSynchronizationMode(), ZLinearAxisEnums::NotSynchronized);
    plot.plotArea.AddRenderSet(plot.renderSet.get());
    plot.plotArea.UICommandToAdjustScalesToFitData(true, false);
    // The plot area would delete what it lists; the test's plot owns the render set.
    plot.plotArea.RemoveRenderSet(plot.renderSet.get());
    // For data of 2..8 the border must be real but less than 1 on each side: the minimum lies
    // between 1 and 2, the maximum between 8 and 9.
    const double below = 2.0 - plot.vertical->GetUnitMinimum();
    const double above = plot.vertical->GetUnitMaximum() - 8.0;
    EXPECT_GT(below, 0.0);
    EXPECT_GT(above, 0.0);
    EXPECT_LT(below, 1.0);
    EXPECT_LT(above, 1.0);

    // This time the set is asked directly, for the horizontal axis alone. The data's 0..5 must end
    // up between -1 and 0 below and between 5 and 6 above.
    plot.renderSet->UICommandToAdjustScalesToFitData(false, true);
    EXPECT_LT(plot.horizontal->GetUnitMinimum(), 0.0);
    EXPECT_GT(plot.horizontal->GetUnitMinimum(), -1.0);
    EXPECT_GT(plot.horizontal->GetUnitMaximum(), 5.0);
    EXPECT_LT(plot.horizontal->GetUnitMaximum(), 6.0);

    // The ratios of the synchronised modes see the same data: all of it above zero.
    ZLinearAxisEnums::ScaleValueDistribution x;
    ZLinearAxisEnums::ScaleValueDistribution y;
    double values[4];
    EXPECT_TRUE(plot.renderSet->GetScalingRatios(x, values[0], values[1], y, values[2], values[3]));
    EXPECT_EQ(ZLinearAxisEnums::AllPositive, y);
}

// Before its statistics are valid a recording's lone axis shows the middle tenth of the measurement's
// typical range, which the first statistics then widen.
TEST_F(RenderSetDataTest, WithoutStatisticsALoneAxisTakesTheMiddleTenthOfTheTypicalRange)
{
    // The typical range 0..6 has the centre 3, and a tenth of its width is 0.6. Half of that on
    // either side gives 2.7..3.3.
    measurement->SetMinimumTypicalValue(0.0);
    measurement->SetMaximumTypicalValue(6.0);
    // The axis shows the measurement through input 1 of its bundle.
    ZData::IDataBundle* bundle = plot->vertical->GetDataBundle();
    ASSERT_NE(bundle, nullptr);
    ASSERT_EQ(bundle->ConnectInputToData(1, General()), ZData::DataError::NoError);
    QList<ZPhysicalQuantity> none;
    Set().ScaleToFitNewDataStatisticsAvailable(none, none);
    EXPECT_NEAR(2.7, plot->vertical->GetUnitMinimum(), 1e-9);
    EXPECT_NEAR(3.3, plot->vertical->GetUnitMaximum(), 1e-9);
}
