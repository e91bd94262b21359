/*
 * Checks the smoothing function evaluated one row at a time, against reference values from a table
 * and against weights that can be worked out by hand. A helper builds the call as a transform
 * node, runs one evaluator over the rows in ascending order and collects the results. A bundle
 * that counts reads shows how often the input is fetched. The last test covers which spans are
 * accepted and when the call remains an ordinary function.
 */
#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
#include "ZCalcSmoothTransform.h"
#include "ZCalcTransformHelper.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <vector>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
#include "smooth_table.inc"

// Counts the reads of each row of its inputs.
class RowCountingBundle : public CalcTest::VectorBundle
{
public:
    using VectorBundle::VectorBundle;

    // Counts per row, adding up the inputs. The list grows on demand, with new entries starting at
    // zero, and the value itself comes from the base class.
    ZData::DataError::Enum GetDataFromInput(unsigned int input, unsigned int row,
                                            ZDataValue& value) const override
    {
        if (row >= unsigned(reads.size()))
            reads.resize(int(row) + 1);
        ++reads[int(row)];
        return VectorBundle::GetDataFromInput(input, row, value);
    }
    using VectorBundle::GetDataFromInput;

    // Mutable because the counting happens inside a const override.
    mutable QVector<int> reads;
};

// smooth(span, y) evaluated row by row over one column.
std::vector<ZDataValue> SmoothRows(double span, const QVector<ZDataValue>& ys,
                                   RowCountingBundle* counted = nullptr)
{
    TreeBuilder build;
    symbol* y = build.Symbol("y", SensorColumnSymbol);
    Tree call(build.TransformedCall(FuncSmooth, {build.Number(span), build.Column(y, 0)}));
    // Without this node type the call would not go through the transform, and the row checks would
    // test something else.
    EXPECT_EQ(call->type, TransformedCall);
    RowCountingBundle own({ys});
    // A caller's bundle replaces the local one, so the caller must fill it with the same values it
    // passes as ys.
    RowCountingBundle& bundle = counted ? *counted : own;
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(1);
    ZCalcEvaluator evaluator(false);
    const ExperimentUID run(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    std::vector<ZDataValue> rows;
    for (unsigned int row = 0; row < bundle.GetAlignedDataSize(); ++row)
    {
        const ZCalcResultData result =
            evaluator.Evaluate(call.get(), run, row, ZCalcEvaluationData::NoInput, &dependencies, &bundle);
        EXPECT_EQ(result.code, 0) << row;
        // Row numbers start at 0 but the independent value at 1, so row 0 reports 1.
        EXPECT_EQ(result.x.GetValue(), row + 1.0) << "the row's own independent value";
        rows.push_back(result.y);
    }
    return rows;
}
} // namespace

TEST(ZCalcSmoothTransformTest, MatchesScipyAndReadsEachRowOnce)
{
    QVector<ZDataValue> ys;
    for (double y : kNoisyRows)
        ys.append(ZDataValue(y));
    RowCountingBundle bundle({ys});
    const std::vector<ZDataValue> rows = SmoothRows(7, ys, &bundle);
    ASSERT_EQ(rows.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR(rows[size_t(i)].GetValue(), kSavgol7Rows[i], 1e-12) << i;
    // A window of seven covers an inner row seven times, yet each is fetched once, so values must
    // be kept from one row to the next.
    EXPECT_EQ(bundle.reads, QVector<int>(50, 1));
}

TEST(ZCalcSmoothTransformTest, SpanSevenWeighsAnImpulse)
{
    QVector<ZDataValue> impulse(21, ZDataValue(0.0));
    impulse[10] = ZDataValue(231.0);
    const std::vector<ZDataValue> rows = SmoothRows(7, impulse);
    // These are the span's weights times 231, and they add up to 231, so an impulse of that height
    // gives whole numbers. The window reaches three rows to either side: rows 7 to 13 feel the
    // impulse at row 10, while rows 6 and 14 do not.
    const double weights[] = {5, -30, 75, 131, 75, -30, 5};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(rows[size_t(7 + i)].GetValue(), weights[i], 1e-9) << i;
    EXPECT_NEAR(rows[6].GetValue(), 0.0, 1e-12);
    EXPECT_NEAR(rows[14].GetValue(), 0.0, 1e-12);
}

TEST(ZCalcSmoothTransformTest, ShortRunsKeepTheirRows)
{
    // Under five rows an order-four fit has too few points: three rows are fitted exactly, two pass.
    for (const QVector<ZDataValue>& ys : {CalcTest::Values({1, 5, 2}), CalcTest::Values({4, -1})})
    {
        const std::vector<ZDataValue> rows = SmoothRows(5, ys);
        ASSERT_EQ(int(rows.size()), ys.size());
        for (int i = 0; i < ys.size(); ++i)
            EXPECT_NEAR(rows[size_t(i)].GetValue(), ys[i].GetValue(), 1e-12)
                << ys.size() << " rows, row " << i;
    }
    // The seventh value is empty and lies in the last row's own window, so that row comes out
    // empty and not fitted from its neighbours.
    const std::vector<ZDataValue> emptied =
        SmoothRows(5, CalcTest::Values({1, 2, 3, 4, 5, 6}) << ZDataValue());
    EXPECT_TRUE(emptied.back().IsEmpty()) << "an empty value in the window empties the result";
}

TEST(ZCalcSmoothTransformTest, SpanIsMadeOddAndBoundedByTheOperator)
{
    ZCalcSmoothTransform even(4);
    EXPECT_EQ(even.GetOperator().GetRequestedSpan(), 5u);
    EXPECT_TRUE(ZCalcSmoothTransform::AcceptsSpan(int(ZSmoothOperator::kMaxSpan)));
    // Adding 2 gives the next odd span, so the refusal is due to the limit and not to an even
    // number.
    EXPECT_FALSE(ZCalcSmoothTransform::AcceptsSpan(int(ZSmoothOperator::kMaxSpan) + 2));
    EXPECT_FALSE(ZCalcSmoothTransform::AcceptsSpan(1));

    TreeBuilder build;
    symbol* y = build.Symbol("y", SensorColumnSymbol);
    Tree longest(build.TransformedCall(FuncSmooth, {build.Number(101), build.Ref(y)}));
    EXPECT_EQ(longest->type, TransformedCall);
    // Past the limit the builder leaves an ordinary function call: 101 still becomes a transform,
    // 103 does not.
    Tree tooLong(build.TransformedCall(FuncSmooth, {build.Number(103), build.Ref(y)}));
    EXPECT_EQ(tooLong->type, FunctionCall) << "no transform would smooth over a shorter span than asked";
}
