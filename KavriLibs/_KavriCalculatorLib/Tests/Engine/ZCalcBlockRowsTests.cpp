/*
 * Checks that a calculated column evaluated in blocks of rows matches, bit for bit, the same
 * column evaluated one row at a time. Each case builds its tree twice, because a running transform
 * keeps history in its expression, and drives one expression each way over the same cells. Hidden
 * columns are driven first and their results put into the data map, from which the bundle for the
 * main expression is then built. The two columns are compared by end code, number of points,
 * attributes and raw bits of x and y.
 */
#include "ASTNode.h"
#include "CalcRepositoryFixture.h"
#include "CalcRowDriver.h"
#include "CalcTestSupport.h"
#include "CalculationExpressionTestDouble.h"
#include "ZCalcBaseExpression.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
#include "ZCalcExpression.h"
#include "ZCalcInternalExpression.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcValidator.h"
#include "ZDataPoint2D.h"
#include "symbol.h"
#include <QMap>
#include <QVector>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace ZCalcParserLib;
using CalcTest::TreeBuilder;

namespace
{
// More rows than one hold of the evaluation lock, so that blocks meet transforms mid-run.
constexpr int kRows = 5000;

// Comparing raw bits lets two NaNs with the same bits count as equal and tells 0.0 from -0.0; ==
// on the doubles would answer the other way in both cases.
uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Plain numbers with, now and then, a NaN, an imaginary, an empty and a preview cell.
QVector<ZDataValue> Cells(double offset, double scale)
{
    QVector<ZDataValue> cells(kRows);
    for (int row = 0; row < kRows; ++row)
    {
        // A sine around offset, so the numbers stay between offset - scale and offset + scale.
        const double number = offset + scale * std::sin(0.013 * row + offset);
        // The first matching test wins. Row 138 leaves 41 when divided by 97 and 7 when divided by
        // 131, so it becomes a NaN and not an imaginary cell. Rows 7, 3 and 5 are the first
        // imaginary, empty and preview cells.
        if (row % 97 == 41)
            cells[row] = ZDataValue(std::numeric_limits<double>::quiet_NaN());
        else if (row % 131 == 7)
            cells[row] = ZDataValue(ZDataValue::StateImaginary, number);
        else if (row % 173 == 3)
            cells[row] = ZDataValue();
        else if (row % 211 == 5)
            cells[row] = ZDataValue(ZDataValue::StateReal | ZDataValue::PreviewFlag, number);
        else
            cells[row] = ZDataValue(number);
    }
    return cells;
}

// An expression object as a calculation thread sees it, answering at the row-by-row and block entries.
class ThreadView : public KavriTest::CalculationExpressionTestDouble
{
public:
    explicit ThreadView(ZCalcBaseExpression& expression) : mExpression(expression) {}
    int OnEvaluate(const ExperimentUID& set, unsigned int row, ZData::IDataBundlenD* bundle, bool timerMode,
                   ZDataPoint2D& point) override
    {
        return mExpression.OnEvaluate(set, row, bundle, timerMode, point);
    }
    int OnEvaluateRows(const ExperimentUID& set, unsigned int first, unsigned int count,
                       ZData::IDataBundlenD* bundle, bool timerMode, ZDataValue* xs, ZDataValue* ys,
                       unsigned int& written) override
    {
        // Both entries only forward, so the expression's own code and history are at work
        // whichever entry the thread chooses.
        return mExpression.OnEvaluateRows(set, first, count, bundle, timerMode, xs, ys, written);
    }
    using KavriTest::CalculationExpressionTestDouble::OnEvaluate;

private:
    // Held by reference and not owned: the expression must outlive the view.
    ZCalcBaseExpression& mExpression;
};

// The row-by-row entry, row after row, as the calculation thread called it before it took blocks.
CalcTest::DrivenColumn RowByRow(ZCalcBaseExpression& expression, const ExperimentUID& run,
                                ZData::IDataBundlenD& bundle, bool timerMode)
{
    CalcTest::DrivenColumn column;
    for (unsigned int row = 0; row < bundle.GetAlignedDataSize(); ++row)
    {
        ZDataPoint2D point;
        const int code = expression.OnEvaluate(run, row, &bundle, timerMode, point);
        // Code 0 yields a point. Code 1 leaves the row out and goes on with the next, so the
        // column can have fewer points than the bundle has rows.
        if (code == 0)
            column.points.append(point);
        // A code above 1 ends the whole column. It is kept in endCode, so that the test can also
        // compare how the two ways stopped.
        if (code > 1)
        {
            column.endCode = code;
            break;
        }
    }
    return column;
}

// The hidden columns first, then the expression, each either row by row or through a calculation thread
// that evaluates blocks.
CalcTest::DrivenColumn Drive(ZCalcExpression& expression, const ExperimentUID& run,
                             QMap<ExperimentUID, QVector<ZDataValue>> data, bool blocks)
{
    expression.AbortEvaluation();
    const auto drive = [&](ZCalcBaseExpression& part, ZData::IDataBundlenD& bundle, bool timerMode)
    {
        if (!blocks)
            return RowByRow(part, run, bundle, timerMode);
        ThreadView view(part);
        return CalcTest::DriveRowsThroughThread(view, run, bundle, timerMode);
    };
    // The results of each hidden column enter the map under its own source identifier before the
    // next bundle is built, so a later part can read them. The map is passed by value, which keeps
    // these columns out of the caller's data and out of the other run.
    for (int i = 0; i < expression.GetInternalExpressionCount(); ++i)
    {
        ZCalcInternalExpression* internal = expression.GetInternalExpression(i);
        const auto bundle = CalcTest::BundleFor(*internal, data);
        data.insert(internal->GetDataSourceID(),
                    drive(*internal, *bundle, internal->GetExpressionTimerMode()).Ys());
    }
    const auto bundle = CalcTest::BundleFor(expression, data);
    // The expression itself is driven in timer mode, while each hidden column above uses its own
    // setting.
    return drive(expression, *bundle, true);
}

// One formula: the text only labels failures, and make builds a fresh tree at each call, which the
// test needs because it defines two expressions per case.
struct BlockCase
{
    const char* text;
    std::function<ASTNode*(TreeBuilder&, symbol* a, symbol* b)> make;
};

class BlockRowsTest : public CalcTest::CalcRepositoryFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, as the symbols below take their source
        // identifiers from its columns. The test files its cells under the same two identifiers.
        CalcRepositoryFixture::SetUp();
        a = build.Symbol("[Position 1]", SensorColumnSymbol);
        a->SetDataSourceID(columns[0]->GetDataSourceID());
        b = build.Symbol("[Position 2]", SensorColumnSymbol);
        b->SetDataSourceID(columns[1]->GetDataSourceID());
        y = build.Symbol("y", UndefinedSymbol);
    }

    // Validated, prepared and given its calculated column, as a scope does when the expression is defined.
    std::unique_ptr<ZCalcExpression> Defined(ASTNode* root)
    {
        auto expression =
            std::make_unique<ZCalcExpression>(ExpressionConfigurationInfo(), root, ExpressionResultInfo());
        // Validation comes before the calculated column is created. The checks are EXPECT and not
        // ASSERT because ASSERT can't be used in a function that returns a value, so after a
        // failure here the test still goes on.
        ZCalcValidator validator;
        expression->ValidateExpression(validator, nullptr, true);
        EXPECT_TRUE(IsValidExpression(expression->GetResultInfo().validity));
        EXPECT_TRUE(expression->CreateCalcDataSource(false));
        return expression;
    }

    TreeBuilder build;
    symbol* a = nullptr;
    symbol* b = nullptr;
    symbol* y = nullptr;
};
} // namespace

// The calculation thread's blocks give every row the row-by-row entry gives, code, x, y and attributes bit
// for bit and in the same order: arithmetic the row program holds, functions it leaves to the walk, a
// running transform inside the expression, alone or among operations, and data functions in hidden
// columns, over cells with NaN, imaginary, empty and preview rows.
TEST_F(BlockRowsTest, BlocksGiveTheRowByRowColumnBitForBit)
{
    using B = TreeBuilder;
    const std::vector<BlockCase> cases = {
        {"y = (a^2/sin(2*pi/b))-a/2",
         [](B& t, symbol* a, symbol* b)
         {
             ASTNode* angle = t.Op(Divide, t.Op(Multiply, t.Number(2), t.Number(M_PI)), t.Ref(b));
             ASTNode* quotient = t.Op(
                 Parentheses, t.Op(Divide, t.Op(Power, t.Ref(a), t.Number(2)), t.Call(FuncSin, {angle})));
             return t.Op(Subtract, quotient, t.Op(Divide, t.Ref(a), t.Number(2)));
         }},
        {"y = sqrt(a - 1) * ln(b) + 1/(a - a)",
         [](B& t, symbol* a, symbol* b)
         {
             // With the cells used below, a runs from about 0.3 to 2.1, so a - 1 changes sign and
             // the square root meets negative arguments. In plain rows a - a is 0, which makes the
             // last term a division by zero.
             ASTNode* root = t.Op(Multiply, t.Call(FuncSqrt, {t.Op(Subtract, t.Ref(a), t.Number(1))}),
                                  t.Call(FuncLn, {t.Ref(b)}));
             return t.Op(Add, root, t.Op(Divide, t.Number(1), t.Op(Subtract, t.Ref(a), t.Ref(a))));
         }},
        {"y = factorial(a) + |b|", [](B& t, symbol* a, symbol* b)
         { return t.Op(Add, t.Call(FuncFactorial, {t.Ref(a)}), t.Op(AbsoluteValue, t.Ref(b))); }},
        {"y = avg(a)", [](B& t, symbol* a, symbol*) { return t.Call(FuncAvg, {t.Ref(a)}); }},
        {"y = 3*avg(a) - b", [](B& t, symbol* a, symbol* b)
         { return t.Op(Subtract, t.Op(Multiply, t.Number(3), t.Call(FuncAvg, {t.Ref(a)})), t.Ref(b)); }},
        {"y = previous(2, a) * b + 1",
         [](B& t, symbol* a, symbol* b)
         {
             ASTNode* earlier = t.Call(FuncPrevious, {t.Number(2), t.Ref(a)});
             return t.Op(Add, t.Op(Multiply, earlier, t.Ref(b)), t.Number(1));
         }},
        {"y = b - smooth(5, a)",
         [](B& t, symbol* a, symbol* b) {
             return t.Op(Subtract, t.Ref(b), t.Call(FuncSmooth, {t.Number(5), t.Ref(a)}));
         }},
        {"y = (1 - avg(abs(a - b))) * 100 + sum(b)",
         [](B& t, symbol* a, symbol* b)
         {
             // Two transforms in one expression: the average runs over a computed argument and the
             // sum over a bare column.
             ASTNode* distance = t.Call(FuncAbs, {t.Op(Subtract, t.Ref(a), t.Ref(b))});
             ASTNode* mean = t.Op(Parentheses, t.Op(Subtract, t.Number(1), t.Call(FuncAvg, {distance})));
             return t.Op(Add, t.Op(Multiply, mean, t.Number(100)), t.Call(FuncSum, {t.Ref(b)}));
         }},
    };
    const ExperimentUID run = Record(1, QStringLiteral("Run 1"), {1.0, 1.0, 1.0}, {0.8, 1.4, 0.4});
    QMap<ExperimentUID, QVector<ZDataValue>> data;
    // Plain cells of the first column lie between 0.3 and 2.1, those of the second between 0.5 and
    // 5.5, so the logarithm of b gets positive numbers there.
    data.insert(columns[0]->GetDataSourceID(), Cells(1.2, 0.9));
    data.insert(columns[1]->GetDataSourceID(), Cells(3.0, 2.5));
    // The time column has no odd cells: it rises in steps of 0.01 from 0 to 49.99.
    QVector<ZDataValue> time(kRows);
    for (int row = 0; row < kRows; ++row)
        time[row] = ZDataValue(0.01 * row);
    data.insert(repo->GetTimeDataToken().GetDataSourceID(), time);

    for (const BlockCase& blockCase : cases)
    {
        SCOPED_TRACE(blockCase.text);
        // A running transform keeps its history in the expression: each way has an expression of its own.
        CalcTest::DrivenColumn rows;
        CalcTest::DrivenColumn blocks;
        {
            // The braces destroy this expression before the second one is defined for the same
            // symbol y.
            const auto expression = Defined(build.Assign(y, blockCase.make(build, a, b)));
            rows = Drive(*expression, run, data, false);
        }
        {
            const auto expression = Defined(build.Assign(y, blockCase.make(build, a, b)));
            // Whatever the tree holds, the blocks run on the row program.
            ZCalcRowProgram program;
            EXPECT_TRUE(program.Compile(expression->GetRootNode(), false));
            blocks = Drive(*expression, run, data, true);
        }
        // Without this floor of 2500 points, two columns that both stayed empty or stopped early
        // would pass as equal.
        EXPECT_GT(rows.points.size(), kRows / 2);
        EXPECT_EQ(blocks.endCode, rows.endCode);
        // This has to stop the case, since the loop below reads both columns at the same index.
        ASSERT_EQ(blocks.points.size(), rows.points.size());
        int differing = 0;
        // Five reports per formula are enough; a general mismatch would otherwise print thousands
        // of lines.
        for (int i = 0; i < rows.points.size() && differing < 5; ++i)
        {
            const ZDataPoint2D& ours = blocks.points[i];
            const ZDataPoint2D& walked = rows.points[i];
            // Attributes are compared beside the bits because a real and an imaginary value can
            // hold the same number.
            const bool same = ours.x.GetAttributes() == walked.x.GetAttributes() &&
                              Bits(ours.x.GetValue()) == Bits(walked.x.GetValue()) &&
                              ours.y.GetAttributes() == walked.y.GetAttributes() &&
                              Bits(ours.y.GetValue()) == Bits(walked.y.GetValue());
            if (!same)
            {
                ++differing;
                ADD_FAILURE() << "point " << i << ": x " << ours.x.GetValue() << " y " << ours.y.GetValue()
                              << " (" << ours.y.GetAttributes() << "), row by row x " << walked.x.GetValue()
                              << " y " << walked.y.GetValue() << " (" << walked.y.GetAttributes() << ")";
            }
        }
    }
}
