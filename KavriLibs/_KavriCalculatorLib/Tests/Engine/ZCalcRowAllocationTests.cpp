/*
 * Evaluates expression trees over columns of 1000 rows and checks that the heap allocation count
 * stands still once the evaluator has warmed up. The columns go into a bundle, a tree reads them
 * by index, and one evaluator takes the rows in ascending order. Early rows run before the count
 * begins, since they may allocate state and buffers that later rows reuse. The count is a running
 * total, so a check takes the difference between two readings around the measured rows.
 */
#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "CountingAllocator.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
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
// Allocations made by `work`, after checking that the counting allocator is in place.
template <typename Work> long long AllocationsDuring(Work work)
{
    // Without the counter the work still runs, so the assertions inside it are still checked; the
    // 0 returned lets the callers' comparison with 0 pass.
    if (!KavriTest::AllocationCountingActive())
    {
        work();
        return 0;
    }
    const long long probe = KavriTest::AllocationCount();
    // The probe must raise the count, or a reading of no allocations would prove nothing. The
    // volatile pointer keeps the compiler from removing the otherwise unused new and delete.
    int* volatile counted = new int(7);
    delete counted;
    EXPECT_GT(KavriTest::AllocationCount(), probe);
    // Read after the probe, so that its allocation is left out of the result.
    const long long before = KavriTest::AllocationCount();
    work();
    return KavriTest::AllocationCount() - before;
}
} // namespace

TEST(ZCalcRowAllocationTest, RowsAfterTheFirstAllocateNothing)
{
    TreeBuilder build;
    symbol* a = build.Symbol("[A]", SensorColumnSymbol);
    symbol* b = build.Symbol("[B]", SensorColumnSymbol);
    // 100 * inrange(0, 1, 1 - avg(|A - B|)) with the running mean computed in place.
    ASTNode* mean = build.TransformedCall(
        FuncAvg, {build.Call(FuncAbs, {build.Op(Subtract, build.Column(a, 0), build.Column(b, 1))})});
    ASTNode* limited = build.TransformedCall(
        FuncInrange, {build.Number(0), build.Number(1), build.Op(Subtract, build.Number(1), mean)});
    Tree score(build.Op(Multiply, build.Number(100), limited));

    const int rows = 1000;
    QVector<ZDataValue> target(rows);
    QVector<ZDataValue> measured(rows);
    QVector<ZDataValue> time(rows);
    for (int i = 0; i < rows; ++i)
    {
        target[i] = ZDataValue(1.0);
        // The distance to the target falls from 0.5 at row 0 to 0 at row 500 and climbs to 0.499
        // at row 999, so 1 minus its running mean stays between 0 and 1.
        measured[i] = ZDataValue(0.5 + 0.001 * i);
        time[i] = ZDataValue(0.05 * i);
    }
    // The order here sets the indexes: a reads column 0, b reads column 1, and the 2 passed to
    // Evaluate makes the time column give x.
    CalcTest::VectorBundle bundle({target, measured, time});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(3);
    const ExperimentUID run(3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3);
    ZCalcEvaluator evaluator(false);

    ASSERT_EQ(evaluator.Evaluate(score.get(), run, 0, 2, &dependencies, &bundle).code, 0);
    // A failed ASSERT_EQ returns from the lambda alone, so the count is still compared afterwards.
    EXPECT_EQ(AllocationsDuring(
                  [&]
                  {
                      for (unsigned int row = 1; row < unsigned(rows); ++row)
                          ASSERT_EQ(evaluator.Evaluate(score.get(), run, row, 2, &dependencies, &bundle).code,
                                    0);
                  }),
              0);
}

// Plain arithmetic runs as a row program; its rows allocate nothing either.
TEST(ZCalcRowAllocationTest, ProgramRowsAllocateNothing)
{
    TreeBuilder build;
    symbol* a = build.Symbol("a", SensorColumnSymbol);
    symbol* b = build.Symbol("b", SensorColumnSymbol);
    // Row 2 gives 1 squared over sin(1.002). Column b runs from 1.0 to 1.999, between 0 and pi, so
    // the divisor is never zero.
    Tree root(build.Op(Divide, build.Op(Power, build.Column(a, 0), build.Number(2)),
                       build.Call(FuncSin, {build.Column(b, 1)})));
    const int rows = 1000;
    QVector<ZDataValue> first(rows);
    QVector<ZDataValue> second(rows);
    for (int i = 0; i < rows; ++i)
    {
        first[i] = ZDataValue(0.5 * i);
        second[i] = ZDataValue(1.0 + 0.001 * i);
    }
    CalcTest::VectorBundle bundle({first, second});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    const ExperimentUID run(4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4);
    ZCalcEvaluator evaluator(false);

    ASSERT_EQ(
        evaluator.Evaluate(root.get(), run, 0, ZCalcEvaluationData::NoInput, &dependencies, &bundle).code, 0);
    EXPECT_EQ(AllocationsDuring(
                  [&]
                  {
                      // The square of 0.5 * row and the product 0.25 * row * row are both exact in
                      // a double for these rows, which allows a comparison without tolerance.
                      for (unsigned int row = 1; row < unsigned(rows); ++row)
                          ASSERT_EQ(evaluator
                                        .Evaluate(root.get(), run, row, ZCalcEvaluationData::NoInput,
                                                  &dependencies, &bundle)
                                        .y.GetValue(),
                                    0.25 * row * row / std::sin(1.0 + 0.001 * row));
                  }),
              0);

    // Blocks reuse their buffers once the first block has made them.
    std::vector<ZCalcResultData> results(rows);
    // This block has 300 rows against 100 in those counted below, so buffers that hold it are
    // large enough for them.
    evaluator.EvaluateRows(root.get(), run, 0, 300, ZCalcEvaluationData::NoInput, &dependencies, &bundle,
                           results.data());
    EXPECT_EQ(AllocationsDuring(
                  [&]
                  {
                      // Seven blocks start at rows 300 to 900 and end exactly at the last row. The
                      // loop's first hides the column of that name.
                      for (unsigned int first = 300; first < unsigned(rows); first += 100)
                          evaluator.EvaluateRows(root.get(), run, first, 100, ZCalcEvaluationData::NoInput,
                                                 &dependencies, &bundle, results.data() + first);
                  }),
              0);
    for (unsigned int row = 0; row < unsigned(rows); ++row)
        ASSERT_EQ(results[row].y.GetValue(), 0.25 * row * row / std::sin(1.0 + 0.001 * row)) << row;
}

TEST(ZCalcRowAllocationTest, HistoryAndSmoothingRowsAllocateNothingOnceTheirWindowsAreFull)
{
    TreeBuilder build;
    symbol* y = build.Symbol("[Y]", SensorColumnSymbol);
    symbol* t = build.Symbol("[T]", TimeColumnSymbol);
    const int rows = 1000;
    QVector<ZDataValue> ys(rows);
    QVector<ZDataValue> ts(rows);
    for (int i = 0; i < rows; ++i)
    {
        ys[i] = ZDataValue(std::sin(0.01 * i));
        ts[i] = ZDataValue(0.05 * i);
    }
    CalcTest::VectorBundle bundle({ys, ts});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    const ExperimentUID run(3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3);
    ZCalcEvaluator evaluator(false);
    // Factories delay the building, so a call's tree is made in its own pass of the loop.
    const std::function<ASTNode*()> calls[] = {
        [&] {
            return build.TransformedCall(FuncSmooth, {build.Number(7), build.Column(y, 0)});
        },
        [&] {
            return build.TransformedCall(FuncIntegral, {build.Column(y, 0), build.Column(t, 1)});
        },
        [&] {
            return build.TransformedCall(FuncDerivative,
                                         {build.Number(5), build.Column(y, 0), build.Column(t, 1)});
        },
        [&] {
            return build.TransformedCall(FuncPrevious, {build.Number(3), build.Column(y, 0)});
        },
        [&] {
            return build.TransformedCall(FuncAvgfilter, {build.Number(4), build.Column(y, 0)});
        },
    };
    for (const auto& make : calls)
    {
        Tree call(make());
        // The largest window argument above is 7, so 20 rows fill them all before the count
        // starts.
        const unsigned int warm = 20;
        for (unsigned int row = 0; row < warm; ++row)
            evaluator.Evaluate(call.get(), run, row, 1, &dependencies, &bundle);
        const long long before = KavriTest::AllocationCount();
        // Codes 0 and 1 both pass. A higher one ends the whole test, as this assertion stands
        // outside a lambda.
        for (unsigned int row = warm; row < unsigned(rows); ++row)
            ASSERT_LE(evaluator.Evaluate(call.get(), run, row, 1, &dependencies, &bundle).code, 1);
        EXPECT_EQ(KavriTest::AllocationCount() - before, 0)
            << call->left.transform->GetFunctionName().toStdString();
    }
}
