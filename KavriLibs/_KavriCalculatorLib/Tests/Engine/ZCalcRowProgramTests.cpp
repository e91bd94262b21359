#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "VectorPathTest.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcRowProgram.h"
#include "ZCalcSymbolContainer.h"
#include "ZCalcTreeRevision.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
const ExperimentUID kRowProgramRun(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7);

// Columns a and b, a single value k read afresh, a fixed value c and an assigned symbol y.
struct RowProgramSymbols
{
    explicit RowProgramSymbols(TreeBuilder& build)
        : a(build.Symbol("a", SensorColumnSymbol)), b(build.Symbol("b", SensorColumnSymbol)),
          k(build.Symbol("k", VolatileValueSymbol, 1.5)), c(build.Symbol("c", FixedValueSymbol, 2.0)),
          pi(build.Symbol("\xCF\x80", FixedValueSymbol, M_PI)), y(build.Symbol("y", UndefinedSymbol))
    {
    }
    symbol* a;
    symbol* b;
    symbol* k;
    symbol* c;
    symbol* pi;
    symbol* y;
};

using TreeFactory = std::function<ASTNode*(TreeBuilder&, const RowProgramSymbols&)>;

struct RowProgramCase
{
    const char* text;
    TreeFactory make;
    bool compiles;
};

std::vector<RowProgramCase> RowProgramCases()
{
    using B = TreeBuilder;
    using S = RowProgramSymbols;
    return {
        {"(a^2/sin(2*pi/b))-a/2",
         [](B& t, const S& s)
         {
             ASTNode* angle = t.Op(Divide, t.Op(Multiply, t.Number(2), t.Ref(s.pi)), t.Column(s.b, 1));
             ASTNode* quotient = t.Op(Parentheses, t.Op(Divide, t.Op(Power, t.Column(s.a, 0), t.Number(2)),
                                                        t.Call(FuncSin, {angle})));
             return t.Op(Subtract, quotient, t.Op(Divide, t.Column(s.a, 0), t.Number(2)));
         },
         true},
        {"sqrt(a) + ln(b)",
         [](B& t, const S& s)
         { return t.Op(Add, t.Call(FuncSqrt, {t.Column(s.a, 0)}), t.Call(FuncLn, {t.Column(s.b, 1)})); },
         true},
        {"a^b", [](B& t, const S& s) { return t.Op(Power, t.Column(s.a, 0), t.Column(s.b, 1)); }, true},
        {"pow(a, b) - mod(b, a)",
         [](B& t, const S& s)
         {
             return t.Op(Subtract, t.Call(FuncPow, {t.Column(s.a, 0), t.Column(s.b, 1)}),
                         t.Call(FuncMod, {t.Column(s.b, 1), t.Column(s.a, 0)}));
         },
         true},
        {"a^(1/3) * b²",
         [](B& t, const S& s)
         {
             ASTNode* third = t.Op(Parentheses, t.Op(Divide, t.Number(1), t.Number(3)));
             return t.Op(Multiply, t.Op(Power, t.Column(s.a, 0), third),
                         t.Op(SuperscriptPower, t.Column(s.b, 1), t.Number(2)));
         },
         true},
        {"(a > b) + (a <= b) * 2 + (a == b) * 4",
         [](B& t, const S& s)
         {
             ASTNode* greater = t.Op(Parentheses, t.Op(Greater, t.Column(s.a, 0), t.Column(s.b, 1)));
             ASTNode* atMost = t.Op(Parentheses, t.Op(LessEqual, t.Column(s.a, 0), t.Column(s.b, 1)));
             ASTNode* equal = t.Op(Parentheses, t.Op(Equal, t.Column(s.a, 0), t.Column(s.b, 1)));
             return t.Op(Add, t.Op(Add, greater, t.Op(Multiply, atMost, t.Number(2))),
                         t.Op(Multiply, equal, t.Number(4)));
         },
         true},
        {"(a < b) - (a >= b) + (a <> b) * 8",
         [](B& t, const S& s)
         {
             ASTNode* less = t.Op(Parentheses, t.Op(Less, t.Column(s.a, 0), t.Column(s.b, 1)));
             ASTNode* atLeast = t.Op(Parentheses, t.Op(GreaterEqual, t.Column(s.a, 0), t.Column(s.b, 1)));
             ASTNode* differ = t.Op(Parentheses, t.Op(NotEqual, t.Column(s.a, 0), t.Column(s.b, 1)));
             return t.Op(Add, t.Op(Subtract, less, atLeast), t.Op(Multiply, differ, t.Number(8)));
         },
         true},
        {"-a*3 + 10^(b) - 1/b",
         [](B& t, const S& s)
         {
             ASTNode* scaled = t.Op(Multiply, t.Op(Negate, t.Column(s.a, 0)), t.Number(3));
             return t.Op(Subtract, t.Op(Add, scaled, t.Call(FuncTenPower, {t.Column(s.b, 1)})),
                         t.Call(FuncReciprocal, {t.Column(s.b, 1)}));
         },
         true},
        {"abs(a) - |b| + a 2",
         [](B& t, const S& s)
         {
             return t.Op(
                 Add,
                 t.Op(Subtract, t.Call(FuncAbs, {t.Column(s.a, 0)}), t.Op(AbsoluteValue, t.Column(s.b, 1))),
                 t.Op(ImpliedMultiply, t.Column(s.a, 0), t.Number(2)));
         },
         true},
        {"arcsin(a) + arccos(b) + arctan(a) + cos(30°) * tan(b)",
         [](B& t, const S& s)
         {
             ASTNode* inverse = t.Op(
                 Add,
                 t.Op(Add, t.Call(FuncArcsin, {t.Column(s.a, 0)}), t.Call(FuncArccos, {t.Column(s.b, 1)})),
                 t.Call(FuncArctan, {t.Column(s.a, 0)}));
             return t.Op(
                 Add, inverse,
                 t.Op(Multiply, t.Call(FuncCos, {t.Degrees(30)}), t.Call(FuncTan, {t.Column(s.b, 1)})));
         },
         true},
        {"exp(a) + log(b) + a^(2) + ^2(b)",
         [](B& t, const S& s)
         {
             return t.Op(Add,
                         t.Op(Add, t.Call(FuncExp, {t.Column(s.a, 0)}), t.Call(FuncLog, {t.Column(s.b, 1)})),
                         t.Op(Add, t.Op(Power, t.Column(s.a, 0), t.Op(Parentheses, t.Number(2))),
                              t.Call(FuncSquare, {t.Column(s.b, 1)})));
         },
         true},
        {"k*a + c - (+b)",
         [](B& t, const S& s)
         {
             return t.Op(Subtract, t.Op(Add, t.Op(Multiply, t.Ref(s.k), t.Column(s.a, 0)), t.Ref(s.c)),
                         t.Op(Parentheses, t.Op(UnaryPlus, t.Column(s.b, 1))));
         },
         true},
        {"y = sqrt(a) * b - k",
         [](B& t, const S& s)
         {
             return t.Assign(s.y, t.Op(Subtract,
                                       t.Op(Multiply, t.Call(FuncSqrt, {t.Column(s.a, 0)}), t.Column(s.b, 1)),
                                       t.Ref(s.k)));
         },
         true},
        // Nodes beyond the operations are walked, each on its own.
        {"sqrt(-4) + a",
         [](B& t, const S& s) { return t.Op(Add, t.Call(FuncSqrt, {t.Number(-4)}), t.Column(s.a, 0)); },
         true},
        {"factorial(a) + b",
         [](B& t, const S& s)
         { return t.Op(Add, t.Call(FuncFactorial, {t.Column(s.a, 0)}), t.Column(s.b, 1)); },
         true},
        {"avg(a - b)",
         [](B& t, const S& s)
         { return t.TransformedCall(FuncAvg, {t.Op(Subtract, t.Column(s.a, 0), t.Column(s.b, 1))}); },
         true},
        {"y = factorial(b) * a - not(a)",
         [](B& t, const S& s)
         {
             return t.Assign(s.y,
                             t.Op(Subtract,
                                  t.Op(Multiply, t.Call(FuncFactorial, {t.Column(s.b, 1)}), t.Column(s.a, 0)),
                                  t.Call(FuncNot, {t.Column(s.a, 0)})));
         },
         true},
        // Walked nodes that would change later rows.
        {"avg(a) + sum(b)",
         [](B& t, const S& s)
         {
             return t.Op(Add, t.TransformedCall(FuncAvg, {t.Column(s.a, 0)}),
                         t.TransformedCall(FuncSum, {t.Column(s.b, 1)}));
         },
         false},
        {"y = factorial(y) + a",
         [](B& t, const S& s)
         { return t.Assign(s.y, t.Op(Add, t.Call(FuncFactorial, {t.Ref(s.y)}), t.Column(s.a, 0))); },
         false},
    };
}

// Plain numbers with the values the walk treats apart: signed zeros, infinities, NaN, empty and
// imaginary cells, flagged cells, and equal pairs for the comparisons.
ZDataValue RandomCell(std::mt19937& random, int row)
{
    std::uniform_real_distribution<double> number(-3.0, 3.0);
    switch (random() % 16)
    {
    case 0:
        return ZDataValue(0.0);
    case 1:
        return ZDataValue(-0.0);
    case 2:
        return ZDataValue(std::numeric_limits<double>::quiet_NaN());
    case 3:
        return ZDataValue(random() % 2 ? HUGE_VAL : -HUGE_VAL);
    case 4:
        return ZDataValue();
    case 5:
    {
        ZDataValue imaginary(number(random));
        imaginary.SetState(ZDataValue::StateImaginary);
        return imaginary;
    }
    case 6:
        return ZDataValue(ZDataValue::PreviewFlag, number(random));
    case 7:
        return ZDataValue(ZDataValue::ExcludedFlag | ZDataValue::SelectedFlag, number(random));
    case 8:
        return ZDataValue(double(row % 3));
    default:
        return ZDataValue(number(random));
    }
}

// One expression built twice over the same symbols, each tree with an evaluator of its own.
struct TwoTrees
{
    TwoTrees(const RowProgramCase& expression, bool degrees)
        : symbols(build), first(expression.make(build, symbols)), second(expression.make(build, symbols)),
          firstEvaluator(degrees), secondEvaluator(degrees)
    {
    }
    TreeBuilder build;
    RowProgramSymbols symbols;
    Tree first;
    Tree second;
    ZCalcEvaluator firstEvaluator;
    ZCalcEvaluator secondEvaluator;
};

// Column a of `rows` random cells and column b 20 rows shorter.
QVector<QVector<ZDataValue>> RandomColumns(int rows)
{
    std::mt19937 random(47);
    QVector<ZDataValue> a(rows);
    QVector<ZDataValue> b(rows - 20);
    for (int row = 0; row < rows; ++row)
    {
        a[row] = RandomCell(random, row);
        if (row < b.size())
            b[row] = RandomCell(random, row);
    }
    return {a, b};
}

uint64_t RowProgramBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The tree walk alone, as the per-row evaluation runs it without a program.
ZCalcResultData WalkRow(ZCalcEvaluator& evaluator, ASTNode* root, unsigned int row,
                        QList<ZExpressionDataDependencyInfo>& dependencies, ZData::IDataBundlenD& bundle)
{
    ZCalcEvaluationData context;
    context.dataSet = kRowProgramRun;
    context.row = row;
    context.dependencies = &dependencies;
    context.bundle = &bundle;
    context.x = ZDataValue(double(row) + 1.0);
    context.y = evaluator.ResumeEvaluation(root, context);
    return ZCalcResultData(context);
}

void ExpectSameResult(const ZCalcResultData& program, const ZCalcResultData& walk, const char* text,
                      unsigned int row)
{
    SCOPED_TRACE(testing::Message() << text << " at row " << row);
    EXPECT_EQ(program.code, walk.code);
    EXPECT_EQ(program.x.GetAttributes(), walk.x.GetAttributes());
    EXPECT_EQ(RowProgramBits(program.x.GetValue()), RowProgramBits(walk.x.GetValue()));
    EXPECT_EQ(program.y.GetAttributes(), walk.y.GetAttributes());
    EXPECT_EQ(RowProgramBits(program.y.GetValue()), RowProgramBits(walk.y.GetValue()))
        << program.y.GetValue() << " against " << walk.y.GetValue();
}
} // namespace

// Every row of every expression gives the walk's code, x and y bit for bit, in radians and degrees, over
// random cells that include every kind of value, with rows past the end of column b (code 1) and the
// single value k changing between rows.
TEST(ZCalcRowProgramTest, RowsMatchTheTreeWalkBitForBit)
{
    const int rows = 600;
    CalcTest::VectorBundle bundle(RandomColumns(rows));
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);

    for (bool degrees : {false, true})
    {
        for (const RowProgramCase& expression : RowProgramCases())
        {
            TwoTrees two(expression, degrees);
            for (unsigned int row = 0; row < unsigned(rows); ++row)
            {
                two.symbols.k->SetRunningValue(0.25 * (row % 7) - 0.5);
                ExpectSameResult(two.firstEvaluator.Evaluate(two.first.get(), kRowProgramRun, row,
                                                             ZCalcEvaluationData::NoInput, &dependencies,
                                                             &bundle),
                                 WalkRow(two.secondEvaluator, two.second.get(), row, dependencies, bundle),
                                 expression.text, row);
            }
            ZCalcRowProgram program;
            EXPECT_EQ(program.Compile(two.first.get(), degrees), expression.compiles) << expression.text;
        }
    }
}

namespace
{
// Blocks of `bundle`'s rows through one evaluator against the same rows one by one through another.
void ExpectBlocksMatchRowByRow(CalcTest::VectorBundle& bundle)
{
    constexpr unsigned int block = ZCalcRowProgram::kBlockRows;
    const unsigned int rows = 2 * block + 118;
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    const unsigned int sizes[] = {1, 2, 300, 7, block - 1, block, block + 1, 13};

    for (bool degrees : {false, true})
    {
        for (const RowProgramCase& expression : RowProgramCases())
        {
            for (unsigned int independent : {ZCalcEvaluationData::NoInput, 0u})
            {
                TwoTrees two(expression, degrees);
                std::vector<ZCalcResultData> results(rows);
                unsigned int turn = 0;
                for (unsigned int first = 0; first < rows;)
                {
                    const unsigned int count = std::min(sizes[turn % 8], rows - first);
                    two.symbols.k->SetRunningValue(0.25 * (turn++ % 7) - 0.5);
                    const unsigned int evaluated = two.firstEvaluator.EvaluateRows(
                        two.first.get(), kRowProgramRun, first, count, independent, &dependencies, &bundle,
                        results.data() + first);
                    ASSERT_GE(evaluated, 1u);
                    ASSERT_LE(evaluated, count);
                    for (unsigned int row = first; row < first + evaluated; ++row)
                        ExpectSameResult(results[row],
                                         two.secondEvaluator.Evaluate(two.second.get(), kRowProgramRun, row,
                                                                      independent, &dependencies, &bundle),
                                         expression.text, row);
                    // A block ends early only at a row that ends the work.
                    if (evaluated < count)
                    {
                        EXPECT_GT(results[first + evaluated - 1].code, 1) << expression.text;
                    }
                    first += evaluated;
                }
            }
        }
    }
}
} // namespace

// The blocks run on every vector path.
class ZCalcRowProgramPathTest : public KavriTest::VectorPathTest
{
};

// Blocks of rows give what the rows give one by one, code, x and y bit for bit, over the same cells and
// expressions: blocks of odd sizes, across the program's own block length and past the ends of both
// columns, with x counted or read from column a, and the single value k changing between blocks.
TEST_P(ZCalcRowProgramPathTest, BlocksMatchRowByRowEvaluationBitForBit)
{
    CalcTest::VectorBundle bundle(RandomColumns(2 * ZCalcRowProgram::kBlockRows + 88));
    ExpectBlocksMatchRowByRow(bundle);
}

// The same with the columns lent in place in runs that split blocks at odd rows, while a row read alone
// is copied: every kind of cell, a signed zero among them, gives the copied value's result.
TEST_P(ZCalcRowProgramPathTest, ColumnsLentInPlaceGiveTheCopiedRowsResultsBitForBit)
{
    CalcTest::VectorBundle bundle(RandomColumns(2 * ZCalcRowProgram::kBlockRows + 88));
    bundle.LendInRuns(300);
    ExpectBlocksMatchRowByRow(bundle);
}

INSTANTIATE_TEST_SUITE_P(Paths, ZCalcRowProgramPathTest, KavriTest::VectorPaths(ZVectorPath::Avx2),
                         KavriTest::VectorPathNames);

// The program follows what changes its tree: a fixed value reset for a new number, an edited subtree,
// the degrees flag, and an independent column that gives x.
TEST(ZCalcRowProgramTest, FollowsChangesOfItsTree)
{
    TreeBuilder build;
    const RowProgramSymbols symbols(build);
    const QVector<ZDataValue> a = CalcTest::Values({1, 2, 3, 4, 5, 6});
    const QVector<ZDataValue> b = CalcTest::Values({90, 30, 60, 90, 180, 270});
    const QVector<ZDataValue> time = CalcTest::Values({0, 0.5, 1, 1.5, 2, 2.5});
    CalcTest::VectorBundle bundle({a, b, time});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(3);
    ZCalcEvaluator evaluator(false);
    const auto row = [&](ASTNode* root, unsigned int index)
    { return evaluator.Evaluate(root, kRowProgramRun, index, 2, &dependencies, &bundle); };

    // c*a - b: c changes from 2 to 3 the way a changed constant is announced to the trees.
    ASTNode* product = build.Op(Multiply, build.Ref(symbols.c), build.Column(symbols.a, 0));
    Tree difference(build.Op(Subtract, product, build.Column(symbols.b, 1)));
    EXPECT_EQ(row(difference.get(), 0).y.GetValue(), 2.0 - 90.0);
    EXPECT_EQ(row(difference.get(), 1).y.GetValue(), 4.0 - 30.0);
    symbols.c->SetValue(3.0);
    ZCalcNodeHelper::UnevaluateNodesForSymbol(difference.get(), symbols.c, NotEvaluated, false);
    EXPECT_EQ(row(difference.get(), 2).y.GetValue(), 9.0 - 60.0);
    EXPECT_EQ(row(difference.get(), 3).y.GetValue(), 12.0 - 90.0);

    // The operands swapped in place, at the root within a pass and below it when a pass starts; an edit
    // moves the trees' revision on.
    difference->SetLinks(difference->right, difference->left);
    EXPECT_EQ(row(difference.get(), 4).y.GetValue(), 180.0 - 15.0);
    ASTNode* quotient = build.Op(Divide, build.Column(symbols.a, 0), build.Column(symbols.b, 1));
    Tree shifted(build.Op(Add, build.Number(1), quotient));
    EXPECT_EQ(row(shifted.get(), 0).y.GetValue(), 1.0 + 1.0 / 90.0);
    EXPECT_EQ(row(shifted.get(), 1).y.GetValue(), 1.0 + 2.0 / 30.0);
    quotient->SetLinks(quotient->right, quotient->left);
    EXPECT_EQ(row(shifted.get(), 0).y.GetValue(), 1.0 + 90.0 / 1.0);

    // The same tree read as sin(b) in radians, then in degrees; x comes from the time column.
    Tree sine(build.Call(FuncSin, {build.Column(symbols.b, 1)}));
    EXPECT_EQ(row(sine.get(), 0).y.GetValue(), std::sin(90.0));
    evaluator.SetUsesDegrees(true);
    const ZCalcResultData degrees = row(sine.get(), 1);
    EXPECT_EQ(degrees.y.GetValue(), std::sin(30.0 * 0.017453292519943295));
    EXPECT_EQ(degrees.x.GetValue(), 0.5);
    EXPECT_EQ(row(sine.get(), 4).x.GetValue(), 2.0);
}

// An owner that swaps a subtree between two rows and frees the old one without telling the evaluator: the
// program reads nothing of the freed nodes (ASan), answers Stale, and the rows take the new tree's values.
TEST(ZCalcRowProgramTest, SubtreeFreedBetweenRowsIsNotReadAgain)
{
    TreeBuilder build;
    const RowProgramSymbols symbols(build);
    CalcTest::VectorBundle bundle(
        {CalcTest::Values({1, 2, 3, 4, 5, 6}), CalcTest::Values({3, 5, 7, 9, 11, 13})});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    Tree root(RowProgramCases().front().make(build, symbols));
    const auto expected = [&](unsigned int row, bool firstSwap, bool secondSwap)
    {
        const double a = row + 1.0;
        const double b = 3.0 + 2.0 * row;
        const double angle = 2.0 * M_PI / (secondSwap ? a : b);
        return (a * a / std::sin(angle)) - (firstSwap ? b : a) / 2.0;
    };
    // Swaps the node a parent's link holds for a fresh column read, freeing the old node.
    const auto replace = [&](ASTNode* parent, bool leftLink, symbol* column, uint32_t dependency)
    {
        ASTNode* old = leftLink ? parent->left.node : parent->right.node;
        const ASTNodeLink fresh = ASTNodeLink::Node(build.Column(column, dependency));
        if (leftLink)
            parent->SetLeft(fresh);
        else
            parent->SetRight(fresh);
        ZCalcNodeHelper::DestroyCalcNode(old, true);
    };

    ZCalcEvaluator evaluator(false);
    const auto row = [&](unsigned int index)
    {
        return evaluator
            .Evaluate(root.get(), kRowProgramRun, index, ZCalcEvaluationData::NoInput, &dependencies, &bundle)
            .y.GetValue();
    };
    EXPECT_DOUBLE_EQ(row(0), expected(0, false, false));
    EXPECT_DOUBLE_EQ(row(1), expected(1, false, false));

    // The a of a/2, two links below the root, becomes b.
    replace(root->right.node, true, symbols.b, 1);
    EXPECT_DOUBLE_EQ(row(2), expected(2, true, false));
    EXPECT_DOUBLE_EQ(row(3), expected(3, true, false));

    // The b of the angle, five links below the root, becomes a; the program itself answers Stale.
    ZCalcRowProgram program;
    ASSERT_TRUE(program.Compile(root.get(), false));
    ZDataValue value;
    EXPECT_EQ(program.Run(4, &dependencies, &bundle, value), ZCalcRowProgram::Computed);
    ASTNode* sine = root->left.node->left.node->right.node;
    replace(sine->right.node, false, symbols.a, 0);
    EXPECT_EQ(program.Run(5, &dependencies, &bundle, value), ZCalcRowProgram::Stale);
    EXPECT_DOUBLE_EQ(row(4), expected(4, true, true));
    EXPECT_DOUBLE_EQ(row(5), expected(5, true, true));
}

// Between blocks of rows the tree is edited in place, then freed with a symbol it read and another built
// in its place (outside ASan most likely at the same addresses): each block computes the tree as it is
// then, never reading what was freed, and leaves its last row's value in the assigned symbol.
TEST(ZCalcRowProgramTest, BlocksFollowEditsFreesAndNewTreesBetweenThem)
{
    TreeBuilder build;
    const RowProgramSymbols symbols(build);
    constexpr unsigned int kRows = 300;
    QVector<ZDataValue> a(kRows);
    QVector<ZDataValue> b(kRows);
    for (unsigned int row = 0; row < kRows; ++row)
    {
        a[row] = ZDataValue(row + 1.0);
        b[row] = ZDataValue(2.0 * row + 3.0);
    }
    CalcTest::VectorBundle bundle({a, b});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    ZCalcEvaluator evaluator(false);
    std::vector<ZCalcResultData> results(kRows);
    const auto expectRows = [&](ASTNode* root, double (*expected)(double, double), const char* step)
    {
        ASSERT_EQ(evaluator.EvaluateRows(root, kRowProgramRun, 0, kRows, ZCalcEvaluationData::NoInput,
                                         &dependencies, &bundle, results.data()),
                  kRows);
        for (unsigned int row = 0; row < kRows; ++row)
            ASSERT_EQ(results[row].y.GetValue(), expected(a[row].GetValue(), b[row].GetValue()))
                << step << ", row " << row;
        EXPECT_EQ(symbols.y->value, results[kRows - 1].y.GetValue()) << step;
    };

    symbol* k = ZCalcSymbolContainer::CreateSymbol("k");
    k->Retype(VolatileValueSymbol);
    k->SetRunningValue(1.5);
    ASTNode* product = build.Op(Multiply, build.Column(symbols.a, 0), build.Ref(k));
    ASTNode* root = build.Assign(symbols.y, build.Op(Add, product, build.Column(symbols.b, 1)));
    expectRows(
        root, [](double x, double z) { return x * 1.5 + z; }, "the first tree");

    ASTNode* replaced = product->right.node;
    product->SetRight(ASTNodeLink::Node(build.Number(4)));
    ZCalcNodeHelper::DestroyCalcNode(replaced, true);
    expectRows(
        root, [](double x, double z) { return x * 4.0 + z; }, "the edited tree");

    ZCalcNodeHelper::DestroyCalcNode(root, true);
    ZCalcSymbolContainer::DestroySymbol(k);
    k = ZCalcSymbolContainer::CreateSymbol("k");
    k->Retype(VolatileValueSymbol);
    k->SetRunningValue(-2.0);
    root = build.Assign(symbols.y, build.Op(Add, build.Op(Multiply, build.Column(symbols.b, 1), build.Ref(k)),
                                            build.Column(symbols.a, 0)));
    expectRows(
        root, [](double x, double z) { return z * -2.0 + x; }, "the new tree");
    ZCalcNodeHelper::DestroyCalcNode(root, true);
    ZCalcSymbolContainer::DestroySymbol(k);
}

TEST(ZCalcRowProgramTest, CurveFitParametersAreReadFromTheFitsVector)
{
    // a*exp(-b*x)+c with a, b and c parameters 0, 1 and 3 and x (index 2) read afresh.
    TreeBuilder t;
    symbol* a = t.Symbol("a", FitParameterSymbol, 0);
    symbol* b = t.Symbol("b", FitParameterSymbol, 1);
    symbol* x = t.Symbol("x", VolatileValueSymbol, 0.25);
    symbol* c = t.Symbol("c", FitParameterSymbol, 3);
    Tree model(t.Op(
        Add, t.Op(Multiply, t.Ref(a), t.Call(FuncExp, {t.Op(Negate, t.Op(Multiply, t.Ref(b), t.Ref(x)))})),
        t.Ref(c)));
    ZCalcRowProgram program;
    ASSERT_TRUE(program.Compile(model.get(), false));
    QVector<ZData::CurveFit::Params> parameters(4);
    parameters[0].value = 3.0;
    parameters[1].value = 0.7;
    parameters[3].value = 0.5;
    ZCalcEvaluator evaluator(false);
    const ZCalcResultData walk = evaluator.Evaluate(model.get(), ZDataValue(0.25), parameters);
    ZDataValue value;
    ASSERT_EQ(program.RunWithParameters(parameters, value), ZCalcRowProgram::Computed);
    EXPECT_EQ(value.GetValue(), walk.y.GetValue()) << "bit for bit";
    x->SetRunningValue(1.0);
    ASSERT_EQ(program.RunWithParameters(parameters, value, false), ZCalcRowProgram::Computed);
    EXPECT_DOUBLE_EQ(value.GetValue(), 3.0 * std::exp(-0.7) + 0.5);

    parameters.resize(3);
    EXPECT_EQ(program.RunWithParameters(parameters, value), ZCalcRowProgram::NeedsTreeWalk)
        << "c lies outside";
    CalcTest::VectorBundle bundle({CalcTest::Values({1.0})});
    QList<ZExpressionDataDependencyInfo> none;
    EXPECT_EQ(program.Run(0, &none, &bundle, value), ZCalcRowProgram::NeedsTreeWalk)
        << "a row has no parameters";
    b->Retype(FixedValueSymbol);
    EXPECT_EQ(program.RunWithParameters(parameters, value), ZCalcRowProgram::Stale);
}
