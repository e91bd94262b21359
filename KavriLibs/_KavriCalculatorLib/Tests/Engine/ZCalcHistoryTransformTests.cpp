/*
 * Checks the calculator functions whose value at a row depends on earlier rows, from the store of
 * past points up to whole calls. RunHistory evaluates a call tree over two columns and turns each
 * result into a value or kNone, so expected results read as columns; other tests feed
 * EvaluateTransform directly to see its codes. Code 0 means the row was evaluated and 1 that it
 * has no value yet. The functions carry state between rows, so rows are fed upwards from 0 without
 * gaps.
 */
#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "ZCalcDataHistory.h"
#include "ZCalcDerivativeTransform.h"
#include "ZCalcEvaluator.h"
#include "ZCalcIntegralTransform.h"
#include "ZCalcPreviousTransform.h"
#include "ZCalcWaveTransform.h"
#include "ZDataPoint2D.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
// One row of a history column: no value, or (x, y).
struct HistoryRow
{
    // When false, x and y are only filler zeros and must not be compared.
    bool hasValue;
    double x;
    double y;
};
constexpr HistoryRow kNone{false, 0, 0};

// Evaluates a call row by row over the columns y (input 0) and t (input 1), t being the row's
// independent value, as a calculated column does.
std::vector<HistoryRow> RunHistory(ASTNode* call, const std::vector<double>& ys,
                                   const std::vector<double>& ts)
{
    QVector<ZDataValue> y;
    QVector<ZDataValue> t;
    for (double v : ys)
        y.append(ZDataValue(v));
    for (double v : ts)
        t.append(ZDataValue(v));
    CalcTest::VectorBundle bundle({y, t});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    ZCalcEvaluator evaluator(false);
    const ExperimentUID run(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    std::vector<HistoryRow> rows;
    // Rows go up one at a time because a history function refuses a row that does not follow the
    // last one it took.
    for (unsigned int row = 0; row < bundle.GetAlignedDataSize(); ++row)
    {
        const ZCalcResultData result = evaluator.Evaluate(call, run, row, 1, &dependencies, &bundle);
        // Only 0 and 1 are expected here. EXPECT is used because ASSERT cannot leave a function
        // that returns a value, so a higher code is reported and the row is still recorded as
        // kNone.
        EXPECT_LE(result.code, 1) << row;
        rows.push_back(result.code == 0 ? HistoryRow{true, result.x.GetValue(), result.y.GetValue()} : kNone);
    }
    return rows;
}

ZDataPoint2D HistoryPointAt(double x, double y)
{
    return ZDataPoint2D(ZDataValue(x), ZDataValue(y));
}
} // namespace

TEST(ZCalcDataHistoryTest, KeepsTheLastSpanPoints)
{
    ZCalcDataHistory history;
    history.SetHistorySpan(3);
    std::vector<bool> full;
    for (int i = 0; i < 5; ++i)
        full.push_back(history.AddHistoryPoint(HistoryPointAt(i, 10 * i)));
    // Adding returns true from the point that fills the span: with a span of 3 that is the third
    // point, i = 2.
    EXPECT_EQ(full, std::vector<bool>({false, false, true, true, true}));
    EXPECT_EQ(history.GetCount(), 3u);
    HistoryPoint point;
    // Index 0 is the newest point, here (4, 40). Index 2 is the oldest one kept, i = 2, and index
    // 3 lies past the span.
    ASSERT_TRUE(history.GetPreviousPoint(0, point));
    EXPECT_EQ(point.y.GetValue(), 40.0);
    EXPECT_EQ(point.z.GetValue(), 4.0) << "without its own independent value z copies x";
    ASSERT_TRUE(history.GetPreviousPoint(2, point));
    EXPECT_EQ(point.x.GetValue(), 2.0);
    EXPECT_FALSE(history.GetPreviousPoint(3, point));

    // Setting a span discards the points already held, so the count starts again from 0.
    history.SetHistorySpan(2);
    EXPECT_EQ(history.GetCount(), 0u);
    ZDataValue preview(ZDataValue::PreviewFlag, 1.0);
    history.AddHistoryPoint(ZDataPoint2D(ZDataValue(0.0), preview), ZDataValue(7.0));
    history.AddHistoryPoint(HistoryPointAt(1, 1));
    // The flags are combined over the points still held. The preview point counts while it is one
    // of the last two; adding (2, 2) pushes it out and the result falls to 0.
    EXPECT_EQ(history.CompositeHistoryAttributes(), ZDataValue::PreviewFlag);
    history.AddHistoryPoint(HistoryPointAt(2, 2));
    EXPECT_EQ(history.CompositeHistoryAttributes(), 0u);
}

TEST(ZCalcDataHistoryTest, UnconditionalPointsGrowAndEraseFromTheOldest)
{
    ZCalcDataHistory history;
    for (int i = 0; i < 20; ++i)
        history.AddHistoryPointUnconditionally(HistoryPointAt(i, i));
    // No span was set: unconditional adding lets it grow with the points instead of dropping the
    // oldest.
    EXPECT_EQ(history.GetHistorySpan(), 20u);
    ZCalcDataHistory::Iterator it = history.Get1stHistoryPointIterator();
    for (int i = 0; i < 15; ++i)
        ++it;
    // The iterator stands on point 15, so points 0 to 14 go and 15 stays. The iterator remains
    // usable and still refers to 15.
    history.EraseIteratedPoints(it);
    EXPECT_EQ(history.GetCount(), 5u);
    EXPECT_EQ(it->x.GetValue(), 15.0);
    history.AddHistoryPointUnconditionally(HistoryPointAt(20, 20));
    double sum = 0;
    for (auto p = history.Get1stHistoryPointIterator(); p != history.GetEndHistoryPointIterator(); ++p)
        sum += p->y.GetValue();
    EXPECT_EQ(sum, 15.0 + 16 + 17 + 18 + 19 + 20);
}

TEST(ZCalcHistoryTransformTest, ColumnsOfTheHistoryFunctions)
{
    TreeBuilder build;
    symbol* y = build.Symbol("y", SensorColumnSymbol);
    symbol* t = build.Symbol("t", TimeColumnSymbol);
    const struct
    {
        const char* name;
        // A function rather than a finished tree, so that each tree is built only when the loop
        // has a Tree ready to hold it.
        std::function<ASTNode*()> call;
        std::vector<double> ys;
        std::vector<double> ts;
        std::vector<HistoryRow> expected;
    } cases[] = {
        {"integral",
         [&] {
             // Areas are trapezoids: (0 + 2) / 2 = 1 for the first step, then (2 + 4) / 2 = 3 more
             // makes 4. Each result is placed at the middle of its step, x = 0.5 and 1.5.
             return build.TransformedCall(FuncIntegral, {build.Column(y, 0), build.Column(t, 1)});
         },
         {0, 2, 4},
         {0, 1, 2},
         {kNone, {true, 0.5, 1}, {true, 1.5, 4}}},
        {"previous",
         [&] {
             // x is the current row's t, not that of the earlier row: row 1 gives 5 at x = 1.
             return build.TransformedCall(FuncPrevious, {build.Number(1), build.Column(y, 0)});
         },
         {5, 7, 9},
         {0, 1, 2},
         {kNone, {true, 1, 5}, {true, 2, 7}}},
        {"previous two back",
         [&] {
             return build.TransformedCall(FuncPrevious, {build.Number(2), build.Column(y, 0)});
         },
         {5, 7, 9},
         {0, 1, 2},
         {kNone, kNone, {true, 2, 5}}},
        {"diff",
         [&] {
             // Current value less the one before: 7 - 5 = 2, then 9 - 7 = 2.
             return build.TransformedCall(FuncDiff, {build.Number(1), build.Column(y, 0)});
         },
         {5, 7, 9},
         {0, 1, 2},
         {kNone, {true, 1, 2}, {true, 2, 2}}},
        {"avgfilter",
         [&] {
             // The blocks do not overlap. Rows 0 and 1 give the mean 2 at x = 0.5, row 2 only
             // begins the next block, and row 3 completes it with 6 at x = 2.5.
             return build.TransformedCall(FuncAvgfilter, {build.Number(2), build.Column(y, 0)});
         },
         {1, 3, 5, 7},
         {0, 1, 2, 3},
         {kNone, {true, 0.5, 2}, kNone, {true, 2.5, 6}}},
        {"derivative",
         [&] {
             // Here the window of 3 slides, so every row from row 2 on has a slope, placed at the
             // window's middle: rows 0 to 2 give x = 1.
             return build.TransformedCall(FuncDerivative,
                                          {build.Number(3), build.Column(y, 0), build.Column(t, 1)});
         },
         {0, 2, 4, 6},
         {0, 1, 2, 3},
         {kNone, kNone, {true, 1, 2}, {true, 2, 2}}},
    };
    for (const auto& c : cases)
    {
        Tree call(c.call());
        ASSERT_EQ(call->type, TransformedCall) << c.name;
        const std::vector<HistoryRow> rows = RunHistory(call.get(), c.ys, c.ts);
        ASSERT_EQ(rows.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].hasValue, c.expected[i].hasValue) << c.name << " row " << i;
            // A disagreement over hasValue has been reported just above; comparing the filler
            // zeros would only add noise.
            if (!rows[i].hasValue || !c.expected[i].hasValue)
                continue;
            EXPECT_DOUBLE_EQ(rows[i].x, c.expected[i].x) << c.name << " row " << i;
            EXPECT_DOUBLE_EQ(rows[i].y, c.expected[i].y) << c.name << " row " << i;
        }
    }
}

TEST(ZCalcHistoryTransformTest, RowsInOrderAndTheIndependentValue)
{
    ZCalcIntegralTransform integral;
    ZDataPoint2D out;
    EXPECT_EQ(integral.EvaluateTransform(0, HistoryPointAt(0, 0), out), 4) << "the x form is needed";
    EXPECT_EQ(integral.EvaluateTransform(0, ZDataValue(0.0), HistoryPointAt(0, 0), out), 1);
    // Row 2 straight after row 0 is refused with 6. The refusal leaves the running area alone, so
    // row 1 can still follow and gives (0 + 2) / 2 = 1.
    EXPECT_EQ(integral.EvaluateTransform(2, ZDataValue(2.0), HistoryPointAt(2, 2), out), 6);
    EXPECT_EQ(integral.EvaluateTransform(1, ZDataValue(1.0), HistoryPointAt(1, 2), out), 0);
    EXPECT_EQ(out.y.GetValue(), 1.0);
    unsigned int from = 0;
    EXPECT_FALSE(integral.TransformRequiresRecalculationFromIndex(0, from));

    // An empty row empties the running area for good; row 0 starts it again.
    EXPECT_EQ(
        integral.EvaluateTransform(2, ZDataValue(2.0), ZDataPoint2D(ZDataValue(2.0), ZDataValue()), out), 0);
    // An empty result still comes with code 0, so the row counts as taken and row 3 may follow it.
    EXPECT_TRUE(out.y.IsEmpty());
    EXPECT_EQ(integral.EvaluateTransform(3, ZDataValue(3.0), HistoryPointAt(3, 2), out), 0);
    EXPECT_TRUE(out.y.IsEmpty());
    integral.EvaluateTransform(0, ZDataValue(0.0), HistoryPointAt(0, 2), out);
    EXPECT_EQ(integral.EvaluateTransform(1, ZDataValue(1.0), HistoryPointAt(1, 2), out), 0);
    // Only the new step counts, 2 high and 1 wide; nothing is left of the area of 1 from before.
    EXPECT_EQ(out.y.GetValue(), 2.0);

    ZCalcPreviousTransform diff(1, true);
    diff.EvaluateTransform(0, HistoryPointAt(0, 1), out);
    // The missing y gives code 0 with an empty value, not code 1, although an earlier point
    // exists.
    EXPECT_EQ(diff.EvaluateTransform(1, ZDataPoint2D(ZDataValue(1.0), ZDataValue()), out), 0);
    EXPECT_TRUE(out.y.IsEmpty());
}

TEST(ZCalcHistoryTransformTest, DerivativeBeyondTheCalculatorsLongestWindowSitsAtThatWindowsMiddle)
{
    // The averaging calculator holds at most 128 points; a longer span must not move the slope to the
    // middle of rows it never averaged.
    ZCalcDerivativeTransform derivative(200);
    ZDataPoint2D out;
    int firstValueRow = -1;
    for (unsigned int row = 0; row < 300; ++row)
    {
        const double t = 0.5 * row;
        if (derivative.EvaluateTransform(row, ZDataValue(t), HistoryPointAt(t, 2 * t), out) != 0)
            continue;
        if (firstValueRow < 0)
            firstValueRow = int(row);
        EXPECT_NEAR(out.y.GetValue(), 2.0, 1e-12) << row;
        // The middle is halfway between the first and last t of the 128 rows averaged: row 127
        // gives (0 + 63.5) / 2 = 31.75.
        EXPECT_DOUBLE_EQ(out.x.GetValue(), (0.5 * (row - 127) + t) / 2) << row;
    }
    EXPECT_EQ(firstValueRow, 127);
}

TEST(ZCalcHistoryTransformTest, PeriodAndAmplitudeOfASine)
{
    // The input below is 3 sin(pi x), so the period is 2 and the amplitude 3, half the height from
    // trough to crest. Both transforms get the same settings and the same rows, and so must report
    // the same number of cycles.
    ZCalcWaveTransform period(FuncPeriod, 10, 10, 0.5);
    ZCalcWaveTransform amplitude(FuncAmplitude, 10, 10, 0.5);
    std::vector<double> periods;
    std::vector<double> amplitudes;
    std::vector<double> places;
    for (unsigned int row = 0; row <= 200; ++row)
    {
        const double x = 0.05 * row;
        const ZDataPoint2D in = HistoryPointAt(x, 3.0 * std::sin(M_PI * x));
        ZDataPoint2D out;
        if (period.EvaluateTransform(row, in, out) == 0)
        {
            periods.push_back(out.y.GetValue());
            places.push_back(out.x.GetValue());
        }
        if (amplitude.EvaluateTransform(row, in, out) == 0)
            amplitudes.push_back(out.y.GetValue());
    }
    // Crests at 0.5, 2.5, 4.5, ...: each cycle is reported once its second crest is followed by a fall.
    ASSERT_GE(periods.size(), 3u);
    EXPECT_EQ(periods.size(), amplitudes.size());
    for (size_t i = 0; i < periods.size(); ++i)
    {
        // The tolerance is just over the sample step of 0.05, which lets a crest be found one
        // sample off.
        EXPECT_NEAR(periods[i], 2.0, 0.051) << i;
        EXPECT_NEAR(places[i], 2.5 + 2.0 * i, 0.051) << i;
        EXPECT_NEAR(amplitudes[i], 3.0, 0.1) << i;
    }
}

TEST(ZCalcHistoryTransformTest, AHugeCountCostsOnlyTheRowsSeen)
{
    TreeBuilder build;
    symbol* y = build.Symbol("y", SensorColumnSymbol);
    // 4e9 is too large for a signed 32-bit integer but fits an unsigned one. Three rows never fill
    // such a block, so each must answer "no value yet" rather than an error, which RunHistory
    // checks.
    Tree call(build.TransformedCall(FuncAvgfilter, {build.Number(4e9), build.Column(y, 0)}));
    ASSERT_EQ(call->type, TransformedCall);
    const std::vector<HistoryRow> rows = RunHistory(call.get(), {1, 2, 3}, {0, 1, 2});
    for (const HistoryRow& row : rows)
        EXPECT_FALSE(row.hasValue);
}
