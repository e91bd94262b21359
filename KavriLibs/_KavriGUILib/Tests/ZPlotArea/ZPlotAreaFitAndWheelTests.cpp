/*
 * Checks how the plot area fits its axes to data and how it zooms with the mouse wheel, including
 * what undo brings back. The fit tests feed data ranges to recording render sets or to the
 * statistics user, call the fit command and read the axis ranges or the journal. The wheel tests
 * send events straight to the plot area and compare axis ranges before and after. Wheel steps may
 * join into one undo step, depending on the plot and on the modifier keys. An undo stack must be
 * attached before the plot area is used, so it is declared first.
 */
#include "AttachedUndoStack.h"
#include "ZPlotArea/PlotAreaTestSupport.h"
#include "ZRenderSetAggregator.h"
#include "ZTwoDimensionDataRenderAggregator.h"
#include "ZUndoPlotAreaMouseWheelZoom.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace PlotAreaTest;

namespace
{
struct HorizontalFitCase
{
    // The name becomes the suffix of the test name. An empty range means that no statistics are
    // delivered at all, and the last two fields are the range expected after the fit.
    const char* name;
    std::optional<std::pair<double, double>> independentRange;
    bool fromZero;
    double minimum;
    double maximum;
};

class ZPlotAreaHorizontalFitTest : public ::testing::TestWithParam<HorizontalFitCase>
{
};

// Calls the handler directly, without a scene. The position is in the coordinates of the plot
// area, not of the data area inside it; 120 is one full step.
void Wheel(RecordingPlotArea& plotArea, int delta, QPointF position, Qt::KeyboardModifiers modifiers = {})
{
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setDelta(delta);
    event.setPos(position);
    event.setModifiers(modifiers);
    plotArea.wheelEvent(&event);
}

std::pair<double, double> Range(const ZLinearAxis* axis)
{
    return {axis->GetUnitMinimum(), axis->GetUnitMaximum()};
}
} // namespace

TEST_P(ZPlotAreaHorizontalFitTest, FitsTheHorizontalAxisToTheCollectedRangeAsOneUndoStep)
{
    const HorizontalFitCase& row = GetParam();
    KavriTest::AttachedUndoStack undo;
    RecordingOwner owner;
    owner.autoScaleFromZero = row.fromZero;
    RecordingPlotArea plotArea(nullptr, &owner);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    // The pool reports to the plot's own render set aggregator, and the call below plays the end
    // of a statistics run. The independent range goes in the first list; the 0 to 1 in the second
    // is filler for the dependent side.
    ZTwoDimensionDataRenderAggregator pool(plotArea.GetRenderSetAggregator(), nullptr);
    if (row.independentRange)
    {
        QList<ZPhysicalQuantity> first = PoolList(row.independentRange->first, row.independentRange->second);
        QList<ZPhysicalQuantity> second = PoolList(0.0, 1.0);
        pool.GetUser()->ZTwoDimensionDataRenderAggregatorStatisticsCompleted(
            first, second, IRenderSetAggregatorOwner::AutoScaleRequest);
    }
    // Taken after the statistics arrive, so that the undo is measured against the state directly
    // before the fit.
    const auto before = Range(horizontal);

    // The first flag asks for the dependent axes and the second for the horizontal one, so this
    // fits the horizontal axis alone.
    plotArea.UICommandToAdjustScalesToFitData(false, true);

    EXPECT_DOUBLE_EQ(horizontal->GetUnitMinimum(), row.minimum);
    EXPECT_DOUBLE_EQ(horizontal->GetUnitMaximum(), row.maximum);
    ASSERT_EQ(undo.MainStack().count(), 1);
    undo.MainStack().undo();
    EXPECT_EQ(Range(horizontal), before);
}

// Without data the from-zero setting makes no difference and the result is -6.6 to 66.6 both
// times. With data, 2 to 9 is taken as it is or stretched down to 0, and -9 to -2 is stretched up
// to 0.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ZPlotAreaHorizontalFitTest,
    ::testing::Values(HorizontalFitCase{"NoData", std::nullopt, false, -6.6, 66.6},
                      HorizontalFitCase{"NoDataFromZero", std::nullopt, true, -6.6, 66.6},
                      HorizontalFitCase{"Positive", std::make_pair(2.0, 9.0), false, 2.0, 9.0},
                      HorizontalFitCase{"PositiveFromZero", std::make_pair(2.0, 9.0), true, 0.0, 9.0},
                      HorizontalFitCase{"NegativeFromZero", std::make_pair(-9.0, -2.0), true, -9.0, 0.0}),
    [](const ::testing::TestParamInfo<HorizontalFitCase>& info) { return std::string(info.param.name); });

// The function changes its two arguments in place, so copies are passed and the row stays intact
// for the messages. A range that touches or spans zero, such as 0 to 5 or -3 to 5, comes back
// unchanged; 2 to 9 becomes 0 to 9.
TEST(ZPlotAreaFitTest, FromZeroPinsOnlyARangeOnOneSideOfZero)
{
    const struct
    {
        double minimum, maximum, expectedMinimum, expectedMaximum;
    } rows[] = {{0.0, 5.0, 0.0, 5.0}, {-3.0, 5.0, -3.0, 5.0}, {2.0, 9.0, 0.0, 9.0}, {-9.0, -2.0, -9.0, 0.0}};
    for (const auto& row : rows)
    {
        double minimum = row.minimum;
        double maximum = row.maximum;
        ZPlotArea::GetMinAndMaxForAutoScaleFromZero(minimum, maximum);
        EXPECT_EQ(minimum, row.expectedMinimum) << row.minimum << ".." << row.maximum;
        EXPECT_EQ(maximum, row.expectedMaximum) << row.minimum << ".." << row.maximum;
    }
}

TEST(ZPlotAreaFitTest, DependentFitFollowsTheSynchronisationMode)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    for (int i = 0; i < 3; ++i)
        plotArea.AddRecordingRenderSet();

    // Independent axes are fitted one by one, so each of the three render sets gets its own call.
    plotArea.UICommandToAdjustScalesToFitData(true, false);
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: fit 1 0", "rs1: fit 1 0", "rs2: fit 1 0"}));
    EXPECT_EQ(undo.MainStack().count(), 0) << "no horizontal record";

    plotArea.journal.clear();
    // With all scales locked, one call on the first render set stands for the whole plot; the
    // others must not be asked as well.
    plotArea.SetLockAllAxisScales(true);
    plotArea.UICommandToAdjustScalesToFitData(true, false);
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: fit ranges 1 0 0 0"}));
}

// With origins locked, the place of zero within the axes must agree, so the fit works from ratios.
// One render set can use its own; two have to be brought to a common answer first.
TEST(ZPlotAreaFitTest, AlignedOriginsCombineTheRenderSetsRatios)
{
    RecordingPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    plotArea.SetLockOrigin(true);
    RecordingRenderSet* above = plotArea.AddRecordingRenderSet();
    above->hasData = true;
    // The first coordinate is the independent value and the second the dependent one, so the data
    // runs from 2 to 8. The 0.25 in the journal below equals 2 / 8.
    above->dataMinimum = ZPointEx<double>(0.0, 2.0);
    above->dataMaximum = ZPointEx<double>(10.0, 8.0);

    plotArea.UICommandToAdjustScalesToFitData(true, false);
    // One render set keeps its own ratios, applied about the middle of the plot.
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: ratios 0 0.25 0 at 200,150 0 1"}));

    RecordingRenderSet* below = plotArea.AddRecordingRenderSet();
    below->hasData = true;
    // Data wholly below zero, set against the first set wholly above it. Now both axes are asked
    // for their commanded range, and a single fit goes through the first render set.
    below->dataMinimum = ZPointEx<double>(0.0, -6.0);
    below->dataMaximum = ZPointEx<double>(10.0, -3.0);
    plotArea.journal.clear();
    plotArea.UICommandToAdjustScalesToFitData(true, false);
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: commanded", "rs1: commanded", "rs0: fit ranges 1 0 0 0"}));
}

namespace
{
// One render set of an aligned-divisions fit: its data, the division layout its axis reports before the
// fit, and the data range the axis was commanded to show.
struct AlignedAxis
{
    double dataMinimum, dataMaximum;
    FixedAxis::Divisions divisions;
};

struct AlignedDivisionsCase
{
    const char* name;
    AlignedAxis first, second;
    // The division number from which both axes are expected to start, counted from zero in steps
    // of the division size and negative below zero.
    int startingDivision;
};

class ZPlotAreaAlignedDivisionsTest : public ::testing::TestWithParam<AlignedDivisionsCase>
{
};
} // namespace

// Five divisions of 1, 2 or 5 times a power of ten show 10..20 from division 1 or 2 but not from 3
// (2.5 to 3.33 per division), nor -20..-10 from division -8; 6..9 fits from each division tried.
TEST_P(ZPlotAreaAlignedDivisionsTest, StartsEveryAxisAtTheLastDivisionThatKeepsAllDataInView)
{
    // For 10 to 20, division 2 works with a size of 5: the axis starts at 2 x 5 = 10 and five
    // divisions reach 35. From there 6 to 9 works with a size of 2, showing 4 to 14. Below zero
    // the same sizes serve from division -7: -35 to -10 and -14 to -4.
    const AlignedDivisionsCase& row = GetParam();
    RecordingOwner owner;
    RecordingPlotArea plotArea(nullptr, &owner);
    UseFixedHorizontalAxis(plotArea);
    plotArea.SetDependentAxesSynchronizationMode(ZLinearAxisEnums::SharedGridlines);
    // The owner lays the plot out, so the divisions stay as the fit leaves them.
    plotArea.SetSelfLayout(false);
    QList<FixedAxis*> axes;
    for (const AlignedAxis& spec : {row.first, row.second})
    {
        RecordingRenderSet* renderSet = plotArea.AddRecordingRenderSet();
        renderSet->hasData = true;
        renderSet->dataMinimum = ZPointEx<double>(0.0, spec.dataMinimum);
        renderSet->dataMaximum = ZPointEx<double>(10.0, spec.dataMaximum);
        // The cast is unchecked and relies on the recording render set having a FixedAxis, whose
        // division layout a test can preset.
        auto* axis = static_cast<FixedAxis*>(renderSet->GetDependentAxis());
        axis->mDivisions = spec.divisions;
        // The fit reads the commanded range of each axis, as the journal shows, so the range has
        // to be accepted here before the fit starts.
        ASSERT_TRUE(axis->SetLastCommandedUnitMinimumAndMaximumValues(spec.dataMinimum, spec.dataMaximum));
        axes << axis;
    }
    // Drops the entries made while the render sets were added, so the width request checked at the
    // end comes from the fit.
    owner.journal.clear();

    plotArea.UICommandToAdjustScalesToFitData(true, false);

    // Both commanded ranges are read before any axis is changed, because the common starting
    // division depends on all of them. Each direct fit is then followed by a read of that same
    // axis.
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: commanded", "rs1: commanded", "rs0: direct fit",
                                             "rs0: commanded", "rs1: direct fit", "rs1: commanded"}));
    for (FixedAxis* axis : axes)
    {
        const ZLinearScaleValuesStateControls& state = axis->GetScaleValues().State();
        // The major count of the axis that starts nearest zero, the minor count of the last axis.
        EXPECT_EQ(state.NumberOfMajorDivisions, row.first.divisions.major);
        EXPECT_EQ(state.NumberOfMinorDivisions, row.second.divisions.minor);
        // Ties the two values of one axis together: the sizes may differ between axes, but the
        // first division has the same number on each.
        EXPECT_DOUBLE_EQ(state.FirstMajorDivisionValue, row.startingDivision * state.MajorDivisionSize);
    }
    EXPECT_TRUE(owner.journal.contains("wants width"));
}

// The third layout value over the fourth gives the division where an axis starts: 6 / 2 = 3 and 20
// / 2 = 10 above zero, -16 / 2 = -8 and -40 / 2 = -20 below. The axis nearest zero leads, and 3
// and -8 fail for the second data range, so 2 and -7 follow. A start at 0 moves to 1.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ZPlotAreaAlignedDivisionsTest,
    ::testing::Values(
        AlignedDivisionsCase{
            "AboveZero", {6.0, 9.0, {2, 6, 6.0, 2.0, 0.0}}, {10.0, 20.0, {4, 5, 20.0, 2.0, 0.0}}, 2},
        AlignedDivisionsCase{
            "BelowZero", {-9.0, -6.0, {2, 6, -16.0, 2.0, 0.0}}, {-20.0, -10.0, {4, 5, -40.0, 2.0, 0.0}}, -7},
        AlignedDivisionsCase{"StartsAtOrBeyondZero",
                             {6.0, 9.0, {2, 6, 0.0, 2.0, 0.0}},
                             {10.0, 20.0, {4, 5, 20.0, 2.0, 0.0}},
                             1}),
    [](const ::testing::TestParamInfo<AlignedDivisionsCase>& info) { return std::string(info.param.name); });

// A full step of 120 gives 1.1 and two steps give 1.1 x 1.1 = 1.21, so steps multiply. The factor
// for -120 is the reciprocal, so a step forward and one back cancel out, and 0 gives exactly 1.
TEST(ZPlotAreaWheelTest, ADeltaZoomsByItsShareOfAStepAndItsSignDecidesTheDirection)
{
    EXPECT_EQ(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(120), 1.1);
    EXPECT_EQ(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(-120), 1.0 / 1.1);
    EXPECT_EQ(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(0), 1.0);
    // Deltas smaller than a full step must still have an effect; rounding to whole steps would
    // turn 7 into no zoom at all.
    EXPECT_GT(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(7), 1.0) << "a touchpad's small step zooms in";
    EXPECT_LT(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(-7), 1.0);
    EXPECT_NEAR(ZUndoPlotAreaMouseWheelZoom::FactorForDelta(240), 1.21, 1e-12);
}

TEST(ZPlotAreaWheelTest, StepsInARowUndoAsOneAndRedoToTheLast)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    ZLinearAxis* dependent = plotArea.AddRecordingRenderSet()->GetDependentAxis();
    const auto horizontalBefore = Range(horizontal);
    const auto dependentBefore = Range(dependent);

    for (int i = 0; i < 3; ++i)
        Wheel(plotArea, 120, QPointF(200, 100));
    // A step of 0 is sent as part of the run. It must neither change the ranges nor add an undo
    // step.
    Wheel(plotArea, 0, QPointF(200, 100));
    const auto horizontalAfter = Range(horizontal);
    const auto dependentAfter = Range(dependent);
    // Three full steps widen the shown span by 1.1 x 1.1 x 1.1 = 1.331; the tolerance covers the
    // rounding along the way.
    EXPECT_NEAR(horizontalAfter.second - horizontalAfter.first,
                (horizontalBefore.second - horizontalBefore.first) * 1.331, 1e-9);

    ASSERT_EQ(undo.MainStack().count(), 1);
    EXPECT_EQ(undo.MainStack().text(0), "ZPA Data Area Mousewheel Zoom");
    // The undo stack offers a command for merging only when its id equals that of the command
    // below it and is not -1, so this number is what lets the steps join.
    EXPECT_EQ(undo.MainStack().command(0)->id(), 797);
    undo.MainStack().undo();
    EXPECT_EQ(Range(horizontal), horizontalBefore);
    EXPECT_EQ(Range(dependent), dependentBefore);
    // The merged command has to carry the result of the last step, since a redo happens in one go.
    undo.MainStack().redo();
    EXPECT_EQ(Range(horizontal), horizontalAfter);
    EXPECT_EQ(Range(dependent), dependentAfter);
}

// Commands of two plots share the id and follow each other directly, so the plot must also be
// compared before merging. Otherwise one undo would cover both.
TEST(ZPlotAreaWheelTest, StepsOnAnotherPlotKeepTheirOwnUndo)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea first(nullptr, nullptr);
    RecordingPlotArea second(nullptr, nullptr);
    UseFixedHorizontalAxis(first);
    ZLinearAxis* axis = UseFixedHorizontalAxis(second);
    const auto before = Range(axis);

    Wheel(first, 120, QPointF(200, 100));
    Wheel(second, 120, QPointF(200, 100));
    ASSERT_EQ(undo.MainStack().count(), 2);
    undo.MainStack().undo();
    EXPECT_EQ(Range(axis), before);
}

TEST(ZPlotAreaWheelTest, ThePointerPositionCountsFromTheDataArea)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    // The offset the next lines rely on: the event at 108, 55 in the plot lies at 100, 50 in the
    // data area.
    ASSERT_EQ(plotArea.GetDataArea()->geometry().topLeft(), QPointF(8, 5));
    // Read before the zoom. The value under the pointer is the fixed point, so it must still be at
    // pixel 100 afterwards.
    const double atPointer = horizontal->PixelToValue(100);

    Wheel(plotArea, -120, QPointF(108, 55));

    EXPECT_NEAR(horizontal->ValueToPixel(atPointer), 100.0, 1e-6);
    EXPECT_NE(horizontal->PixelToValue(200), 0.0);
}

// Shift limits the zoom to the horizontal axis and Control to the dependent ones. Both together
// leave no axis to zoom, yet the event still adds one undo record.
TEST(ZPlotAreaWheelTest, ModifiersChooseTheAxesAndTheCentre)
{
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        bool horizontalZooms;
        bool dependentZooms;
    } rows[] = {{Qt::NoModifier, true, true},
                {Qt::ShiftModifier, true, false},
                {Qt::ControlModifier, false, true},
                {Qt::ShiftModifier | Qt::ControlModifier, false, false}};
    for (const auto& row : rows)
    {
        KavriTest::AttachedUndoStack undo;
        RecordingPlotArea plotArea(nullptr, nullptr);
        ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
        ZLinearAxis* dependent = plotArea.AddRecordingRenderSet()->GetDependentAxis();
        const auto horizontalBefore = Range(horizontal);
        const auto dependentBefore = Range(dependent);

        Wheel(plotArea, 120, QPointF(150, 100), row.modifiers);

        EXPECT_EQ(Range(horizontal) != horizontalBefore, row.horizontalZooms) << int(row.modifiers);
        EXPECT_EQ(Range(dependent) != dependentBefore, row.dependentZooms) << int(row.modifiers);
        EXPECT_EQ(undo.MainStack().count(), 1);
    }

    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    // The middle of the plot is at x = 200, and taking off the left edge of the data area gives
    // its pixel there. The pixel is cut to an integer in both places so that the value is read and
    // checked at the same spot.
    const double centreX = 200.0 - plotArea.GetDataArea()->geometry().x();
    const double atCentre = horizontal->PixelToValue(static_cast<int>(centreX));
    // The pointer is far from the middle, so a zoom about the pointer would move the checked value
    // and fail the test.
    Wheel(plotArea, 120, QPointF(20, 20), Qt::AltModifier);
    EXPECT_NEAR(horizontal->ValueToPixel(atCentre), static_cast<int>(centreX), 1e-6);
}

namespace
{
struct WheelSequenceCase
{
    const char* name;
    // One wheel event is sent for each entry. The run lengths must add up to the number of
    // entries, because the test counts down by them to index the saved states.
    std::vector<Qt::KeyboardModifiers> steps;
    // The lengths of the runs that undo as one, first run first.
    std::vector<int> undoRuns;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the type.
// Failures then show the name of the case instead of its raw bytes.
void PrintTo(const WheelSequenceCase& row, std::ostream* out)
{
    *out << row.name;
}

class ZPlotAreaWheelSequenceTest : public ::testing::TestWithParam<WheelSequenceCase>
{
};
} // namespace

TEST_P(ZPlotAreaWheelSequenceTest, UndoStepByStepReturnsEveryAxisToItsRangeBeforeTheRun)
{
    const WheelSequenceCase& row = GetParam();
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    ZLinearAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    ZLinearAxis* dependent = plotArea.AddRecordingRenderSet()->GetDependentAxis();
    const auto state = [&] { return std::make_pair(Range(horizontal), Range(dependent)); };

    // Entry 0 is the state before any step and entry n the state after n steps, so there is one
    // entry more than there are steps.
    std::vector<decltype(state())> before{state()};
    for (std::size_t i = 0; i < row.steps.size(); ++i)
    {
        // Sizes alternate between one and two steps and the pointer moves each time, so an undo
        // that applied a single inverse zoom to a whole run would miss the earlier ranges.
        Wheel(plotArea, i % 2 == 0 ? 120 : 240, QPointF(150 + 10 * i, 90 + 5 * i), row.steps[i]);
        before.push_back(state());
    }
    const auto zoomed = state();

    EXPECT_EQ(undo.MainStack().count(), int(row.undoRuns.size()));
    std::size_t stepsLeft = row.steps.size();
    // Undo takes the last run first. For run lengths 2, 2, 2, 1 the seven steps count down to 6,
    // 4, 2 and 0. The states are compared exactly, so undo has to put back stored ranges instead
    // of calculating them.
    for (auto run = row.undoRuns.rbegin(); run != row.undoRuns.rend(); ++run)
    {
        undo.MainStack().undo();
        stepsLeft -= std::size_t(*run);
        EXPECT_EQ(state(), before[stepsLeft]) << "after undoing down to step " << stepsLeft;
    }
    while (undo.MainStack().canRedo())
        undo.MainStack().redo();
    EXPECT_EQ(state(), zoomed);
}

// A run ends when the set of zoomed axes changes, since a merged command would otherwise hold no
// earlier range for an axis that joined late. Returning to Control after a plain step starts a new
// run. Alt leaves the axes as they are, so all three of its steps undo together.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ZPlotAreaWheelSequenceTest,
    ::testing::Values(
        WheelSequenceCase{"ShiftThenPlain", {Qt::ShiftModifier, Qt::NoModifier}, {1, 1}},
        WheelSequenceCase{"PlainThenShift", {Qt::NoModifier, Qt::ShiftModifier}, {1, 1}},
        WheelSequenceCase{
            "ControlPlainControl", {Qt::ControlModifier, Qt::NoModifier, Qt::ControlModifier}, {1, 1, 1}},
        WheelSequenceCase{"RunsOfEachModifier",
                          {Qt::ShiftModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::ControlModifier,
                           Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier},
                          {2, 2, 2, 1}},
        WheelSequenceCase{"AltOnlyMovesTheCentre", {Qt::NoModifier, Qt::AltModifier, Qt::NoModifier}, {3}}),
    [](const ::testing::TestParamInfo<WheelSequenceCase>& info) { return std::string(info.param.name); });

// The press prepares a translation on the axes and the cancel has to clear it on each of them. The
// completion sent afterwards would turn anything still pending into an undo record, so the count
// must stay 0.
TEST(ZPlotAreaTranslationTest, APressWithoutADragLeavesNoTranslationPendingOnAnyAxis)
{
    KavriTest::AttachedUndoStack undo;
    RecordingPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    plotArea.AddRecordingRenderSet();
    plotArea.SetSelfLayout(false);
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);

    plotArea.DataAreaMousePress(&press);
    plotArea.DataAreaTranslationCancelled(nullptr);
    plotArea.DataAreaTranslationCompleted(nullptr);

    EXPECT_EQ(undo.MainStack().count(), 0);
}
