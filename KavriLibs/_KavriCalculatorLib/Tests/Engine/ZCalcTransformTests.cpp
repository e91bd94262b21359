/*
 * Drives the row-by-row transforms behind calls such as avg, inrange and first, from single
 * objects up to whole expression trees. Feed hands rows to one transform in order and keeps the
 * return codes and output points, so a test can compare entire sequences. Running transforms carry
 * state from row to row, so their rows have to arrive from 0 upwards without a gap. The later
 * tests reach transforms through ZCalcTransformHelper, which builds them from a call's arguments
 * and keeps separate running state per data set. The score tests go through ZCalcEvaluator, where
 * the results of one tree become an input column of the next.
 */
#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "ZCalcAverageTransform.h"
#include "ZCalcChangeFilterTransform.h"
#include "ZCalcCountTransform.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
#include "ZCalcFilterTransform.h"
#include "ZCalcFirstTransform.h"
#include "ZCalcInRangeTransform.h"
#include "ZCalcIndexedTransform.h"
#include "ZCalcMaximumTransform.h"
#include "ZCalcMinimumTransform.h"
#include "ZCalcPeakAmpTransform.h"
#include "ZCalcStandardDeviationTransform.h"
#include "ZCalcSumTransform.h"
#include "ZCalcTimeAtValueTransform.h"
#include "ZCalcTimeFilterTransform.h"
#include "ZCalcTransformHelper.h"
#include "ZDataPoint2D.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
ZDataPoint2D Point(double x, double y)
{
    return ZDataPoint2D(ZDataValue(x), ZDataValue(y));
}

// A default-constructed ZDataValue is empty, which gives a row that has a time but no measured
// value.
ZDataPoint2D EmptyY(double x)
{
    return ZDataPoint2D(ZDataValue(x), ZDataValue());
}

// Feeds rows 0, 1, 2 ... and collects (code, y) of each.
struct Fed
{
    // 0 means the row produced a result and 1 that it produced none; the order test also expects 6
    // for a row that skips ahead.
    std::vector<int> codes;
    std::vector<ZDataValue> ys;
    std::vector<ZDataValue> xs;
};

// Rows are numbered from 0 on every call. The output point is new for each row, so a transform
// that returns without writing cannot show the previous row's result again.
Fed Feed(ZCalcFunctionBaseTransform& transform, const std::vector<ZDataPoint2D>& rows)
{
    Fed fed;
    for (unsigned int row = 0; row < rows.size(); ++row)
    {
        ZDataPoint2D out;
        fed.codes.push_back(transform.EvaluateTransform(row, rows[row], out));
        fed.ys.push_back(out.y);
        fed.xs.push_back(out.x);
    }
    return fed;
}

// Numbers the values along x from 0, so Ys({7, 8}) gives the points (0, 7) and (1, 8).
std::vector<ZDataPoint2D> Ys(std::initializer_list<double> ys)
{
    std::vector<ZDataPoint2D> rows;
    double x = 0.0;
    for (double y : ys)
        rows.push_back(Point(x++, y));
    return rows;
}
} // namespace

TEST(ZCalcRunningStatisticsTest, RowsMustComeInOrder)
{
    ZCalcAverageTransform avg;
    ZDataPoint2D out;
    for (unsigned int row = 0; row < 3; ++row)
        EXPECT_EQ(avg.EvaluateTransform(row, Point(row, 2.0 * row), out), 0);
    // Row 3 is still due, so row 4 is refused with 6 and must not touch the sum. The next call
    // proves it: rows 0 to 3 hold 0, 2, 4 and 6, whose mean is 3; had the 100 been folded in, the
    // mean would be far higher.
    EXPECT_EQ(avg.EvaluateTransform(4, Point(4, 100), out), 6);
    EXPECT_EQ(avg.GetNextRow(), 3u);
    EXPECT_EQ(avg.EvaluateTransform(3, Point(3, 6), out), 0);
    EXPECT_EQ(out.y.GetValue(), 3.0);
    // Row 0 is accepted at any time and starts over. The result is 8, not (12 + 8) / 5 = 4, so
    // nothing of the earlier rows remains.
    EXPECT_EQ(avg.EvaluateTransform(0, Point(0, 8), out), 0);
    EXPECT_EQ(out.y.GetValue(), 8.0);
}

TEST(ZCalcRunningStatisticsTest, RecalculationIsNeededOnlyBehindTheLastRow)
{
    ZCalcAverageTransform avg;
    unsigned int from = 99;
    // Nothing has been folded in yet, so a change at row 0 leaves nothing to redo.
    EXPECT_FALSE(avg.TransformRequiresRecalculationFromIndex(0, from));
    Feed(avg, Ys({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Rows 0 to 9 are already in the running sum, and a changed row 5 cannot be taken out of it
    // again. The transform therefore asks for a restart at row 0, not at row 5.
    EXPECT_TRUE(avg.TransformRequiresRecalculationFromIndex(5, from));
    EXPECT_EQ(from, 0u);
    // Row 10 is the next one due, so the calculation can simply go on. The preset 99 shows that
    // the index is left unwritten when the answer is false.
    from = 99;
    EXPECT_FALSE(avg.TransformRequiresRecalculationFromIndex(10, from));
    EXPECT_EQ(from, 99u);

    // The result of first() depends on row 0 alone: a change there needs a restart even on a fresh
    // transform, while a change from row 1 on never matters.
    ZCalcFirstTransform first;
    EXPECT_TRUE(first.TransformRequiresRecalculationFromIndex(0, from));
    EXPECT_FALSE(first.TransformRequiresRecalculationFromIndex(1, from));
}

TEST(ZCalcRunningStatisticsTest, FoldedValues)
{
    // Turns empty results into -999, a number that none of the cases computes, so that plain
    // vectors can be compared exactly.
    const auto numbers = [](const Fed& fed)
    {
        std::vector<double> values;
        for (const ZDataValue& y : fed.ys)
            values.push_back(y.IsEmpty() ? -999.0 : y.GetValue());
        return values;
    };
    ZCalcStandardDeviationTransform stddev;
    // The sample formula divides by n - 1: for 1 and 2 it gives sqrt(0.5 / 1) = 0.7071, for 1, 2
    // and 3 it gives sqrt(2 / 2) = 1. A single row has no spread and yields 0 instead of a
    // division by zero.
    EXPECT_EQ(numbers(Feed(stddev, Ys({1, 2, 3}))), std::vector<double>({0, 0.7071067811865476, 1}));
    ZCalcCountTransform count;
    // Rows are counted, not values, so the empty ones raise the count as well.
    EXPECT_EQ(numbers(Feed(count, {EmptyY(0), Point(1, 5), EmptyY(2)})), std::vector<double>({1, 2, 3}));
    ZCalcMinimumTransform min;
    // An empty first row reports 0, yet that 0 must not stay on as a candidate: the following 3
    // replaces it although it is larger.
    EXPECT_EQ(numbers(Feed(min, {EmptyY(0), Point(1, 3), Point(2, 1)})), std::vector<double>({0, 3, 1}));
    ZCalcMaximumTransform max;
    EXPECT_EQ(numbers(Feed(max, Ys({1, 3, 2}))), std::vector<double>({1, 3, 3}));
    ZCalcAverageTransform avg;
    // One empty value empties the average for good; the later 4 does not bring it back until a
    // restart.
    EXPECT_EQ(numbers(Feed(avg, {Point(0, 4), EmptyY(1), Point(2, 4)})),
              std::vector<double>({4, -999, -999}));
    ZCalcSumTransform sum;
    EXPECT_EQ(numbers(Feed(sum, Ys({1, 2, 3}))), std::vector<double>({1, 3, 6}));
    ZCalcFirstTransform first;
    EXPECT_EQ(numbers(Feed(first, Ys({7, 8}))), std::vector<double>({7, 7}));
    // Row 0 decides even when it is empty, and the 8 that follows is not taken in its place.
    ZCalcFirstTransform emptyFirst;
    EXPECT_EQ(numbers(Feed(emptyFirst, {EmptyY(0), Point(1, 8)})), std::vector<double>({-999, -999}));

    ZCalcAverageTransform imaginary;
    ZDataPoint2D root = Point(1, 2);
    root.y.SetState(ZDataValue::StateImaginary);
    // The expected 2 agrees with counting the imaginary value as 0, (4 + 0) / 2. Folding in its
    // number would give 3, and leaving the row out would give 4.
    EXPECT_EQ(numbers(Feed(imaginary, {Point(0, 4), root})), std::vector<double>({4, 2}));
}

TEST(ZCalcRunningStatisticsTest, PeakAmplitudeAndChangeFilter)
{
    ZCalcPeakAmpTransform peak(1.0);
    // A result comes out when a row completes the interval of 1.0. At x = 1.0 the extremes are 2
    // and -2, so the amplitude is (2 - -2) / 2 = 2. The next interval starts without the row that
    // closed this one: with -2 carried over, x = 2.0 would give 1.5 and not 0.
    const Fed peaks = Feed(peak, {Point(0, 0), Point(0.5, 2), Point(1.0, -2), Point(1.5, 1), Point(2.0, 1)});
    EXPECT_EQ(peaks.codes, std::vector<int>({1, 1, 0, 1, 0}));
    EXPECT_EQ(peaks.ys[2].GetValue(), 2.0);
    EXPECT_EQ(peaks.ys[4].GetValue(), 0.0);

    ZCalcChangeFilterTransform changes(0.5);
    // Each value is compared with the last one that passed, not with its neighbour. 0.6 passes
    // because it is 0.6 away from 0, although it is just 0.4 away from the dropped 0.2.
    EXPECT_EQ(Feed(changes, Ys({0, 0.2, 0.6, 0.7, 1.2})).codes, std::vector<int>({0, 1, 0, 1, 0}));
    // A threshold of 0 still drops equal values but lets the smallest real change through.
    ZCalcChangeFilterTransform anyChange(0.0);
    EXPECT_EQ(Feed(anyChange, Ys({1, 1, 1 + 1e-12})).codes, std::vector<int>({0, 1, 0}));
}

TEST(ZCalcRunningStatisticsTest, EqualWholePrefixRecomputationOverRandomRows)
{
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 generator(47);
    std::uniform_real_distribution<double> values(-50.0, 50.0);
    std::vector<double> ys(10000);
    for (double& y : ys)
        y = values(generator);

    ZCalcMinimumTransform min;
    ZCalcMaximumTransform max;
    ZCalcSumTransform sum;
    ZCalcAverageTransform avg;
    ZCalcStandardDeviationTransform stddev;
    ZCalcCountTransform count;
    ZCalcFirstTransform first;
    // The order here fixes the meaning of out[0] to out[6] in the checks below; both have to
    // change together.
    ZCalcFunctionBaseTransform* all[] = {&min, &max, &sum, &avg, &stddev, &count, &first};
    for (unsigned int row = 0; row < ys.size(); ++row)
    {
        ZDataPoint2D out[7];
        for (int t = 0; t < 7; ++t)
            ASSERT_EQ(all[t]->EvaluateTransform(row, Point(row, ys[row]), out[t]), 0);
        // Recomputing a prefix costs as much as its length, so about a hundred of the 10000 rows
        // are checked, the first and the last among them. The transforms themselves still see
        // every row.
        if (row % 97 != 0 && row + 1 != ys.size())
            continue;
        const auto begin = ys.begin();
        const auto end = ys.begin() + row + 1;
        const double n = row + 1;
        double total = 0.0;
        for (auto it = begin; it != end; ++it)
            total += *it;
        const double mean = total / n;
        double squares = 0.0;
        for (auto it = begin; it != end; ++it)
            squares += (*it - mean) * (*it - mean);
        EXPECT_EQ(out[0].y.GetValue(), *std::min_element(begin, end)) << row;
        EXPECT_EQ(out[1].y.GetValue(), *std::max_element(begin, end)) << row;
        // Sums gather rounding errors with each row, and the running form need not round like the
        // loop above, so the tolerance grows with n. Minimum, maximum, count and first value are
        // compared exactly, as they involve no rounding.
        EXPECT_NEAR(out[2].y.GetValue(), total, 1e-9 * n) << row;
        EXPECT_NEAR(out[3].y.GetValue(), mean, 1e-12 * n) << row;
        // At row 0 the divisor n - 1 is 0, so the expected value is set to 0 directly.
        EXPECT_NEAR(out[4].y.GetValue(), row ? std::sqrt(squares / (n - 1)) : 0.0, 1e-8) << row;
        EXPECT_EQ(out[5].y.GetValue(), n) << row;
        EXPECT_EQ(out[6].y.GetValue(), ys[0]) << row;
    }
}

TEST(ZCalcRowTransformTest, InRangeCountsWithinTheTolerance)
{
    ZCalcInRangeTransform inrange(0, 1);
    EXPECT_TRUE(inrange.TransformIsImmediate());
    const struct
    {
        // A y just outside the bounds still counts as inside: 5e-10 beyond either bound gives 1,
        // while 1e-6 beyond gives 0.
        double y;
        double expected;
    } cases[] = {{0.5, 1}, {1.0000000005, 1}, {1.000001, 0}, {-0.5, 0}, {-0.0000000005, 1}};
    for (const auto& c : cases)
    {
        ZDataPoint2D out;
        // Row 7 comes first and is accepted, since the check keeps no state that would need the
        // rows before it. The x value passes through unchanged.
        EXPECT_EQ(inrange.EvaluateTransform(7, Point(3, c.y), out), 0);
        EXPECT_EQ(out.y.GetValue(), c.expected) << c.y;
        EXPECT_EQ(out.x.GetValue(), 3.0);
    }
    ZDataPoint2D out;
    inrange.EvaluateTransform(0, EmptyY(0), out);
    // An empty value stays empty; a 0 would claim that a measured value was out of range.
    EXPECT_TRUE(out.y.IsEmpty());
}

TEST(ZCalcRowTransformTest, LimitFilterAndTimeFilter)
{
    // The limit clamps into 0 to 1 and keeps every row, so -1 becomes 0 and 3 becomes 1. The
    // filter below has the same bounds but drops those two rows with code 1.
    ZCalcFilterTransform limit(FuncLimit, 0, 1, false);
    EXPECT_TRUE(limit.TransformIsImmediate());
    const Fed limited = Feed(limit, Ys({-1, 0.5, 3}));
    EXPECT_EQ(limited.ys[0].GetValue(), 0.0);
    EXPECT_EQ(limited.ys[1].GetValue(), 0.5);
    EXPECT_EQ(limited.ys[2].GetValue(), 1.0);

    ZCalcFilterTransform filter(FuncFilter, 0, 1, true);
    EXPECT_FALSE(filter.TransformIsImmediate());
    EXPECT_EQ(Feed(filter, Ys({-1, 0.5, 3})).codes, std::vector<int>({1, 0, 1}));

    ZCalcTimeFilterTransform timefilter(2);
    // Times before 2 are dropped, with enough tolerance to accept 2 - 1e-10. The rows kept are
    // shifted so that the start becomes 0, which turns x = 3 into 1.
    const Fed shifted = Feed(timefilter, {Point(1.5, 0), Point(2 - 1e-10, 1), Point(3, 2)});
    EXPECT_EQ(shifted.codes, std::vector<int>({1, 0, 0}));
    EXPECT_EQ(shifted.xs[2].GetValue(), 1.0);
}

TEST(ZCalcRowTransformTest, ValueTimeAndIndexedRows)
{
    ZCalcTimeAtValueTransform at(5);
    // The match is approximate: 4e-5 away from 5 is accepted, 1e-4 away is not. The y of a match
    // carries the time at which it was found, here 1.
    const Fed found = Feed(at, {Point(1, 5.00004), Point(2, 5.0001)});
    EXPECT_EQ(found.codes, std::vector<int>({0, 1}));
    EXPECT_EQ(found.ys[0].GetValue(), 1.0);

    // The index counts from 1, so 3 selects the row fed as number 2. With true the result is that
    // row's y, with false its x.
    ZCalcIndexedTransform valueAt(true, 3);
    const Fed values = Feed(valueAt, {Point(10, 1), Point(11, 2), Point(12, 3), Point(13, 4)});
    EXPECT_EQ(values.codes, std::vector<int>({1, 1, 0, 1}));
    EXPECT_EQ(values.ys[2].GetValue(), 3.0);
    EXPECT_EQ(values.xs[2].GetValue(), 12.0);
    ZCalcIndexedTransform timeAt(false, 3);
    EXPECT_EQ(Feed(timeAt, {Point(10, 1), Point(11, 2), Point(12, 3)}).ys[2].GetValue(), 12.0);
    EXPECT_EQ(timeAt.GetFunctionType(), FuncTimeAt);
}

TEST(ZCalcTransformHelperTest, CreationFromTheCallsArguments)
{
    TreeBuilder build;
    symbol* x = build.Symbol("x", SensorColumnSymbol);
    symbol* bound = build.Symbol("top", FixedValueSymbol, 3);
    // Builds inrange(-(1), top, x). Neither bound is a plain literal, so the helper has to work
    // out -1 from the negated bracket and 3 from the fixed symbol before it can make a transform.
    Tree inrange(build.Call(FuncInrange, {build.Op(Negate, build.Op(Parentheses, build.Number(1))),
                                          build.Ref(bound), build.Ref(x)}));
    ZCalcTransformHelper holder(inrange.get());
    ASSERT_TRUE(holder.HasPrototype());
    // Arguments hang on a chain of right links, and the data argument is the last of the three.
    EXPECT_EQ(holder.GetDataArgumentNode(), inrange->right.node->right.node->right.node);
    EXPECT_EQ(holder.GetFunctionType(), FuncInrange);
    EXPECT_EQ(holder.GetFunctionName(), QStringLiteral("inrange"));
    ZDataPoint2D out;
    // Inside -1 to 3 the result is 1. The value -0.5 would fail if the minus sign of the lower
    // bound were lost.
    EXPECT_EQ(holder.EvaluateTransform(ExperimentUID(), 0, Point(0, -0.5), out), 0);
    EXPECT_EQ(out.y.GetValue(), 1.0);
    EXPECT_EQ(holder.EvaluateTransform(ExperimentUID(), 0, Point(0, 3.5), out), 0);
    EXPECT_EQ(out.y.GetValue(), 0.0);

    Tree infinite(build.Call(FuncChgfilter, {build.Number(1), build.Ref(x)}));
    // With infinity as threshold there is no number to build a transform from. The helper then has
    // no prototype and answers 7, and it never asks for a recalculation.
    infinite->right.node->left.node->Retype(InfinityLiteral);
    ZCalcTransformHelper none(infinite.get());
    EXPECT_FALSE(none.HasPrototype());
    EXPECT_EQ(none.EvaluateTransform(ExperimentUID(), 0, Point(0, 1), out), 7);
    EXPECT_TRUE(none.TransformIsImmediate());
    unsigned int from = 0;
    EXPECT_FALSE(none.TransformRequiresRecalculationFromIndex(ExperimentUID(), 0, from));

    ZCalcTransformHelper empty(nullptr);
    EXPECT_EQ(empty.GetFunctionType(), FuncNoSymbol);
    EXPECT_TRUE(empty.GetFunctionName().isEmpty());
}

TEST(ZCalcTransformHelperTest, RunningTransformPerDataSet)
{
    TreeBuilder build;
    symbol* x = build.Symbol("x", SensorColumnSymbol);
    Tree avg(build.Call(FuncAvg, {build.Ref(x)}));
    ZCalcTransformHelper holder(avg.get());
    const ExperimentUID run1(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    const ExperimentUID run2(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    // The same data set has to get the same object back, or its running sum would be lost between
    // rows. The default id has a transform of its own too.
    ZCalcFunctionBaseTransform* first = holder.GetOrCreateTransform(run1);
    EXPECT_NE(first, holder.GetOrCreateTransform(run2));
    EXPECT_EQ(first, holder.GetOrCreateTransform(run1));
    EXPECT_EQ(holder.GetOrCreateTransform(ExperimentUID()), holder.GetOrCreateTransform(ExperimentUID()));
    EXPECT_NE(holder.GetOrCreateTransform(ExperimentUID()), first);

    ZDataPoint2D out;
    // The rows of two runs alternate. Run 1 must average 2 and 4 to 3, without the 10 of run 2.
    holder.EvaluateTransform(run1, 0, Point(0, 2), out);
    holder.EvaluateTransform(run2, 0, Point(0, 10), out);
    holder.EvaluateTransform(run1, 1, Point(1, 4), out);
    EXPECT_EQ(out.y.GetValue(), 3.0);
    // Run 2 has seen row 0 alone, so row 2 leaves a gap there, although run 1 has already reached
    // row 1.
    EXPECT_EQ(holder.EvaluateTransform(run2, 2, Point(2, 4), out), 6);
}

TEST(ZCalcTransformHelperTest, WhereToRecalculateFromIsAskedWhileAThreadFoldsRowsIn)
{
    TreeBuilder build;
    symbol* x = build.Symbol("x", SensorColumnSymbol);
    Tree avg(build.Call(FuncAvg, {build.Ref(x)}));
    Tree first(build.Call(FuncFirst, {build.Ref(x)}));
    ZCalcTransformHelper averages(avg.get());
    ZCalcTransformHelper firsts(first.get());
    constexpr unsigned int kSets = 400;
    // Every s gets an id of its own, so each set starts with fresh running state in both helpers.
    const auto setOf = [](unsigned int s) { return ExperimentUID(s + 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7); };

    // A calculation thread takes up one set after the other, as the threads of many runs would in turn.
    std::atomic<unsigned int> folded{0};
    std::thread thread(
        [&]
        {
            for (unsigned int s = 0; s < kSets; ++s)
            {
                ZDataPoint2D out;
                for (unsigned int row = 0; row < 3; ++row)
                {
                    averages.EvaluateTransform(setOf(s), row, Point(row, 1.0), out);
                    firsts.EvaluateTransform(setOf(s), row, Point(row, 1.0), out);
                }
                // Raised after all three rows of the set are in both helpers, so any set below
                // this count is complete for whoever reads it.
                folded = s + 1;
            }
        });
    // The owner's thread asks meanwhile, about sets folded in and sets not yet begun.
    unsigned int wrong = 0;
    while (folded.load() < kSets)
    {
        const unsigned int done = folded.load();
        // Looks at up to two finished sets, the one in progress and the one after it: with done =
        // 10 these are 8 to 11.
        for (unsigned int s = done > 2 ? done - 2 : 0; s < std::min(done + 2, kSets); ++s)
        {
            unsigned int from = 7;
            const bool again = averages.TransformRequiresRecalculationFromIndex(setOf(s), 1, from);
            // Folded in before the question, or not begun even after it.
            if (s < done && (!again || from != 0))
                ++wrong;
            // The count is read again after the question. A set equal to it may be half folded in
            // and allows either answer, so it is not judged; a set above it had certainly not
            // begun.
            if (s > folded.load() && again)
                ++wrong;
            // A first() of a set not begun restarts from its first row, as a fresh one does.
            if (!firsts.TransformRequiresRecalculationFromIndex(setOf(s), 0, from))
                ++wrong;
        }
    }
    // The thread uses the helpers and trees by reference, and destroying a std::thread that was
    // not joined ends the process.
    thread.join();
    EXPECT_EQ(wrong, 0u);
}

namespace
{
// The game's position score as the document's template holds it: 100 * inrange(0, 1, 1 - avg(|A - B|))
// * (1 - avg(|A - B|)), each avg computed in a hidden column of its own and read back at the row.
struct ScoreRoad
{
    // Has to stay the first member, because the symbols below are created through it in order of
    // declaration.
    TreeBuilder build;
    symbol* target = build.Symbol("[Target]", ModelRangeColumnSymbol);
    symbol* position = build.Symbol("[Position 1]", SensorColumnSymbol);
    ExperimentUID hidden = ExperimentUID(9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9);

    // The visible form of the average: it reads target and position from columns 0 and 1 and folds
    // their distance in row by row.
    Tree Distance()
    {
        return Tree(build.TransformedCall(
            FuncAvg,
            {build.Call(FuncAbs, {build.Op(Subtract, build.Column(target, 0), build.Column(position, 1))})}));
    }

    // The same average as in Distance, but its transform carries the id of the hidden source, and
    // the node is marked with the dependency that holds the finished means. The evaluator then
    // reads the row's value from there.
    ASTNode* HiddenAvg(uint32_t dependency)
    {
        ASTNode* call = build.TransformedCall(
            FuncAvg, {build.Call(FuncAbs, {build.Op(Subtract, build.Ref(target), build.Ref(position))})});
        call->left.transform->SetDataSourceID(hidden);
        return TreeBuilder::Mark(call, dependency);
    }

    // Both averages are separate nodes that read the same dependency 0. For a mean of 0.2 the tree
    // gives 100 * 1 * (1 - 0.2) = 80.
    Tree Score()
    {
        ASTNode* oneMinus = build.Op(Subtract, build.Number(1), HiddenAvg(0));
        ASTNode* limited = build.TransformedCall(FuncInrange, {build.Number(0), build.Number(1), oneMinus});
        ASTNode* product = build.Op(Multiply, limited, build.Op(Subtract, build.Number(1), HiddenAvg(0)));
        return Tree(build.Op(Multiply, build.Number(100), product));
    }
};
} // namespace

TEST(ZCalcScoreTest, PositionScoreFollowsTheRunningMeanOfTheDistance)
{
    ScoreRoad road;
    ZCalcEvaluator evaluator(false);
    const ExperimentUID run(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);

    Tree distance = road.Distance();
    // The distances are 0.2, 0.4 and 0.6, so the running means are 0.2, 0.3 and 0.4. The third
    // column holds the times, and the 2 passed to Evaluate selects it for x.
    CalcTest::VectorBundle inputs({CalcTest::Values({1.0, 1.0, 1.0}), CalcTest::Values({0.8, 1.4, 0.4}),
                                   CalcTest::Values({0.0, 0.1, 0.2})});
    QList<ZExpressionDataDependencyInfo> inputDependencies = CalcTest::Dependencies(3);
    QVector<ZDataValue> means;
    for (unsigned int row = 0; row < 3; ++row)
    {
        const ZCalcResultData mean =
            evaluator.Evaluate(distance.get(), run, row, 2, &inputDependencies, &inputs);
        ASSERT_EQ(mean.code, 0);
        EXPECT_EQ(mean.x.GetValue(), 0.1 * row);
        means.append(mean.y);
    }
    EXPECT_NEAR(means[0].GetValue(), 0.2, 1e-15);
    EXPECT_NEAR(means[1].GetValue(), 0.3, 1e-15);
    EXPECT_NEAR(means[2].GetValue(), 0.4, 1e-15);

    Tree score = road.Score();
    // The means just computed become column 0, the one both hidden averages read, and the times
    // move to column 1.
    CalcTest::VectorBundle hidden({means, CalcTest::Values({0.0, 0.1, 0.2})});
    QList<ZExpressionDataDependencyInfo> hiddenDependencies = CalcTest::Dependencies(2);
    const double expected[] = {80, 70, 60};
    for (unsigned int row = 0; row < 3; ++row)
    {
        const ZCalcResultData result =
            evaluator.Evaluate(score.get(), run, row, 1, &hiddenDependencies, &hidden);
        ASSERT_EQ(result.code, 0);
        EXPECT_NEAR(result.y.GetValue(), expected[row], 1e-12);
    }

    // With a mean of 1.5 the inner value is 1 - 1.5 = -0.5, outside 0 to 1, so the range check
    // gives 0 and the score is 0 instead of negative.
    hidden.SetColumn(0, CalcTest::Values({1.5}));
    EXPECT_EQ(evaluator.Evaluate(score.get(), run, 0, 1, &hiddenDependencies, &hidden).y.GetValue(), 0.0);
}

TEST(ZCalcScoreTest, LostHiddenColumnIsNoPerfectScore)
{
    ScoreRoad road;
    ZCalcEvaluator evaluator(false);
    Tree score = road.Score();
    // The column of means ends after one row while the times go on. If the missing mean in row 1
    // were read as 0, the score would be a full 100, so the row has to report code 1 instead.
    CalcTest::VectorBundle hidden({CalcTest::Values({0.2}), CalcTest::Values({0.0, 0.1})});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    const ExperimentUID run(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(evaluator.Evaluate(score.get(), run, 0, 1, &dependencies, &hidden).code, 0);
    const ZCalcResultData lost = evaluator.Evaluate(score.get(), run, 1, 1, &dependencies, &hidden);
    EXPECT_EQ(lost.code, 1);
}

TEST(ZCalcTransformHelperTest, TransformsOnlyForCallsThatCanHaveThem)
{
    TreeBuilder build;
    symbol* x = build.Symbol("x", SensorColumnSymbol);
    ZCalcNodeArray calls;
    Tree avg(build.Call(FuncAvg, {build.Column(x, 0)}));
    Tree sine(build.Call(FuncSin, {build.Column(x, 0)}));
    Tree nested(
        build.Call(FuncInrange, {build.Call(FuncAvg, {build.Ref(x)}), build.Number(1), build.Ref(x)}));
    Tree wrongCount(build.Call(FuncAvg, {build.Ref(x), build.Ref(x)}));
    for (ASTNode* node : {avg.get(), sine.get(), nested.get(), wrongCount.get()})
        calls.AddNode(node);
    // Just the avg with a single column qualifies. The sine needs no state between rows, the
    // nested call has another call where a constant bound is needed, and the last has one argument
    // too many.
    EXPECT_EQ(ZCalcTransformHelper::CreateFunctionTransforms(&calls), 1);
    EXPECT_EQ(avg->type, TransformedCall);
    EXPECT_EQ(sine->type, FunctionCall);
    EXPECT_EQ(nested->type, FunctionCall);
    EXPECT_EQ(wrongCount->type, FunctionCall);
    EXPECT_EQ(ZCalcTransformHelper::CreateFunctionTransforms(nullptr), 0);
}
