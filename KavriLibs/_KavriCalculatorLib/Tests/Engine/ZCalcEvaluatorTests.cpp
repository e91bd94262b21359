/*
 * Builds small expression trees by hand and checks what ZCalcEvaluator returns for them, without a
 * parser or validator in between. A tree is evaluated as a constant, at a given x with optional
 * curve-fit parameters, or for one row of a bundle of column vectors. The result carries x, y and
 * a code: 0 for success, 1 for an expression without a value, 5 for unusable row input, 7 for a
 * transformed call without its holder. Evaluation leaves a state and a cached value in the nodes,
 * so several tests evaluate one tree repeatedly to check what is kept.
 */
#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
#include "ZCalcTransformHelper.h"
#include "ZDataIdentifiers.h"
#include "ZDoubleHelper.h"
#include "symbol.h"
#include "symlist.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
// Identifiers differ in their first component alone, so equal numbers give equal runs.
ExperimentUID RunID(int n)
{
    return ExperimentUID(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}
} // namespace

TEST(ZCalcEvaluatorTest, ConstantsAreComputedOnceAndAnsweredFromTheCache)
{
    TreeBuilder build;
    Tree sum(build.Op(Add, build.Number(2), build.Number(3)));
    ZCalcEvaluator evaluator(false);
    const ZCalcResultData first = evaluator.Evaluate(sum.get(), true);
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.y.GetValue(), 5.0);
    EXPECT_TRUE(first.y.IsReal());
    EXPECT_EQ(sum->state, Evaluated);
    EXPECT_EQ(sum->value, 5.0);

    // The tree still says 2 + 3, so an answer of 7 can only come from the value stored in the
    // root; 5 here would mean that the sum had been computed again.
    sum->CacheWalked(7.0);
    EXPECT_EQ(evaluator.Evaluate(sum.get(), true).y.GetValue(), 7.0);
    // The reset reaches the sum but leaves the constant operand Evaluated. The next call then
    // computes 2 + 3 = 5 afresh instead of repeating the 7.
    evaluator.Unevaluate(sum.get());
    EXPECT_EQ(sum->state, NotEvaluated);
    EXPECT_EQ(sum->left.node->state, Evaluated);
    EXPECT_EQ(evaluator.Evaluate(sum.get(), true).y.GetValue(), 5.0);
}

TEST(ZCalcEvaluatorTest, AnglesInDegreesOrRadians)
{
    TreeBuilder build;
    ZCalcEvaluator radians(false);
    // A number with a degree unit is converted even by an evaluator that works in radians: 90 * pi
    // / 180 = 1.5707963267948966, and the sine of that is 1.
    Tree right(build.Degrees(90));
    EXPECT_EQ(radians.Evaluate(right.get(), true).y.GetValue(), 1.5707963267948966);
    Tree sine(build.Call(FuncSin, {build.Degrees(90)}));
    EXPECT_EQ(radians.Evaluate(sine.get(), true).y.GetValue(), 1.0);

    // Constructed with true, the evaluator takes plain numbers as degrees in the sine and answers
    // the arcsine in degrees.
    ZCalcEvaluator degrees(true);
    Tree sineOfNinety(build.Call(FuncSin, {build.Number(90)}));
    EXPECT_EQ(degrees.Evaluate(sineOfNinety.get(), true).y.GetValue(), 1.0);
    Tree arcsine(build.Call(FuncArcsin, {build.Number(1)}));
    EXPECT_DOUBLE_EQ(degrees.Evaluate(arcsine.get(), true).y.GetValue(), 90.0);
}

TEST(ZCalcEvaluatorTest, BuiltInFunctions)
{
    TreeBuilder build;
    ZCalcEvaluator evaluator(false);
    // Some rows pin down edge cases. factorial(3.5) rounds its argument up to 4 and gives 24, and
    // a negative argument gives 1. 170! still fits a double while 171! overflows to infinity.
    // Division by zero is infinity with code 0, not an error. Equality tolerates a difference of
    // 1e-10.
    const struct
    {
        const char* name;
        ASTNode* tree;
        double value;
    } cases[] = {
        {"factorial(3.5)", build.Call(FuncFactorial, {build.Number(3.5)}), 24.0},
        {"factorial(-2)", build.Call(FuncFactorial, {build.Number(-2)}), 1.0},
        {"factorial(171)", build.Call(FuncFactorial, {build.Number(171)}), ZDoubleHelper::Infinity},
        {"factorial(170)", build.Call(FuncFactorial, {build.Number(170)}), 7.257415615307994e306},
        {"1/0", build.Op(Divide, build.Number(1), build.Number(0)), ZDoubleHelper::Infinity},
        {"10^(2)", build.Call(FuncTenPower, {build.Number(2)}), 100.0},
        {"pow(2, 10)", build.Call(FuncPow, {build.Number(2), build.Number(10)}), 1024.0},
        {"2^0.5", build.Op(Power, build.Number(2), build.Number(0.5)), std::sqrt(2.0)},
        {"(-3)^2", build.Op(Power, build.Number(-3), build.Number(2)), 9.0},
        {"log(1000)", build.Call(FuncLog, {build.Number(1000)}), 3.0},
        {"mod(7, 3)", build.Call(FuncMod, {build.Number(7), build.Number(3)}), 1.0},
        {"abs(-2)", build.Call(FuncAbs, {build.Number(-2)}), 2.0},
        {"2 > 1", build.Op(Greater, build.Number(2), build.Number(1)), 1.0},
        {"1 == 1 + 1e-10", build.Op(Equal, build.Number(1), build.Number(1 + 1e-10)), 1.0},
        {"nand(1, 1)", build.Call(FuncNand, {build.Number(1), build.Number(1)}), 0.0},
        {"-(4)", build.Op(Negate, build.Op(Parentheses, build.Number(4))), -4.0},
    };
    for (const auto& c : cases)
    {
        Tree tree(c.tree);
        const ZCalcResultData result = evaluator.Evaluate(tree.get(), true);
        EXPECT_EQ(result.code, 0) << c.name;
        // The comparison is exact, so the way a function is computed matters: log(1000) taken as
        // ln(1000) / ln(10) can come out as 2.9999999999999996 and would fail here.
        EXPECT_EQ(result.y.GetValue(), c.value) << c.name;
    }
}

TEST(ZCalcEvaluatorTest, EmptyAndImaginaryResults)
{
    TreeBuilder build;
    ZCalcEvaluator evaluator(false);
    Tree root(build.Call(FuncSqrt, {build.Number(-4)}));
    // The first pass computes, the second meets the state the first one left in the nodes. The
    // imaginary mark has to survive along with the 2; otherwise the second answer would be a real
    // 2.
    for (int pass = 0; pass < 2; ++pass)
    {
        const ZCalcResultData result = evaluator.Evaluate(root.get(), true);
        EXPECT_TRUE(result.y.IsImaginary()) << pass;
        EXPECT_EQ(result.y.GetValue(), 2.0) << pass;
    }

    Tree log(build.Call(FuncLn, {build.Number(-1)}));
    // A missing value must also be remembered: the repeated call has to report code 1 and an empty
    // y again, not a cached number.
    for (int pass = 0; pass < 2; ++pass)
    {
        const ZCalcResultData single = evaluator.Evaluate(log.get(), true);
        EXPECT_EQ(single.code, 1) << pass;
        EXPECT_TRUE(single.y.IsEmpty()) << pass;
    }
    // Evaluated at an x, the same tree reports 0, so code 1 for this logarithm belongs to
    // evaluation as a constant.
    EXPECT_EQ(evaluator.Evaluate(log.get(), ZDataValue(1.0)).code, 0);

    // The empty argument has to pass through. Taken as 0 it would give 0! = 1.
    Tree factorialOfEmpty(build.Call(FuncFactorial, {build.Call(FuncLn, {build.Number(-1)})}));
    EXPECT_TRUE(evaluator.Evaluate(factorialOfEmpty.get(), true).y.IsEmpty());
}

TEST(ZCalcEvaluatorTest, StatisticsCalledWithoutTransformHaveNoValue)
{
    TreeBuilder build;
    ZCalcEvaluator evaluator(false);
    symbol* x = build.Symbol("x", SensorColumnSymbol);
    // These calls keep their plain function nodes, with no transform behind them. Even avg(4), or
    // a column whose row holds a readable 3.0, therefore ends with code 1 rather than with the
    // argument itself.
    for (FuncType type : {FuncMin, FuncMax, FuncAvg, FuncStddev, FuncCount, FuncSum})
    {
        Tree call(build.Call(type, {build.Number(4)}));
        const ZCalcResultData single = evaluator.Evaluate(call.get(), true);
        EXPECT_EQ(single.code, 1) << type;
        EXPECT_TRUE(single.y.IsEmpty()) << type;

        Tree column(build.Call(type, {build.Column(x, 0)}));
        CalcTest::VectorBundle bundle({CalcTest::Values({3.0})});
        QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(1);
        const ZCalcResultData row = evaluator.Evaluate(column.get(), RunID(1), 0,
                                                       ZCalcEvaluationData::NoInput, &dependencies, &bundle);
        EXPECT_EQ(row.code, 1) << type;
    }
}

TEST(ZCalcEvaluatorTest, RowsReadTheirColumnsFromTheBundle)
{
    TreeBuilder build;
    ZCalcEvaluator evaluator(false);
    symbol* a = build.Symbol("[A]", SensorColumnSymbol);
    symbol* b = build.Symbol("[B]", SensorColumnSymbol);
    Tree difference(build.Op(Subtract, build.Column(a, 0), build.Column(b, 1)));
    // Inputs 0 and 1 are the operands [A] and [B]; input 2 serves as x where a call names it.
    CalcTest::VectorBundle bundle(
        {CalcTest::Values({1.0, 2.0}), CalcTest::Values({0.5, 0.25}), CalcTest::Values({10.0, 20.0})});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(3);

    // With NoInput no column supplies x, so x is the row number counted from 1: row 0 gives x = 1
    // and y = 1.0 - 0.5 = 0.5.
    const ZCalcResultData timed = evaluator.Evaluate(difference.get(), RunID(1), 0,
                                                     ZCalcEvaluationData::NoInput, &dependencies, &bundle);
    EXPECT_EQ(timed.code, 0);
    EXPECT_EQ(timed.x.GetValue(), 1.0);
    EXPECT_EQ(timed.y.GetValue(), 0.5);

    // Row 1 with input 2 as x gives x = 20 and y = 2.0 - 0.25 = 1.75.
    const ZCalcResultData withTime =
        evaluator.Evaluate(difference.get(), RunID(1), 1, 2, &dependencies, &bundle);
    EXPECT_EQ(withTime.x.GetValue(), 20.0);
    EXPECT_EQ(withTime.y.GetValue(), 1.75);
    // A tree that reads columns must not become Evaluated, or later rows would be answered with
    // the value of an earlier one.
    EXPECT_EQ(difference->state, NotEvaluated);

    // Code 5 covers a row past the two in the bundle as well as a missing dependency list or a
    // missing bundle.
    EXPECT_EQ(evaluator.Evaluate(difference.get(), RunID(1), 5, 2, &dependencies, &bundle).code, 5);
    EXPECT_EQ(evaluator.Evaluate(difference.get(), RunID(1), 0, 2, nullptr, &bundle).code, 5);
    EXPECT_EQ(evaluator.Evaluate(difference.get(), RunID(1), 0, 2, &dependencies, nullptr).code, 5);
}

TEST(ZCalcEvaluatorTest, UnreadableColumnHasNoValueButAModelStandsForX)
{
    TreeBuilder build;
    ZCalcEvaluator evaluator(false);
    // The symbol's own 42 must not be used in place of the column; it would turn the model into 3
    // * 42 + 1 = 127.
    symbol* column = build.Symbol("[Velocity]", SensorColumnSymbol, 42.0);
    Tree model(build.Op(Add, build.Op(Multiply, build.Number(3), build.Column(column, 0)), build.Number(1)));

    // Given an x, the column stands for that x: 3 * 2 + 1 = 7.
    const ZCalcResultData atX = evaluator.Evaluate(model.get(), ZDataValue(2.0));
    EXPECT_EQ(atX.code, 0);
    EXPECT_EQ(atX.y.GetValue(), 7.0);

    CalcTest::VectorBundle bundle({CalcTest::Values({1.0}), CalcTest::Values({0.0, 1.0})});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    EXPECT_EQ(evaluator.Evaluate(model.get(), RunID(1), 0, 1, &dependencies, &bundle).y.GetValue(), 4.0);
    // Row 1 exists in the x vector but not in the column, which has one row. That is a missing
    // value, code 1, and not the code 5 of a row that no vector has.
    const ZCalcResultData lost = evaluator.Evaluate(model.get(), RunID(1), 1, 1, &dependencies, &bundle);
    EXPECT_EQ(lost.code, 1);
}

TEST(ZCalcEvaluatorTest, BranchesAssignmentsAndUserFunctions)
{
    TreeBuilder build;
    ZCalcEvaluator evaluator(false);
    // The condition 0 / 0 is NaN and counts as true; a condition of zero makes IfThen answer 0.
    Tree nanCondition(build.Op(IfThen, build.Op(Divide, build.Number(0), build.Number(0)), build.Number(5)));
    EXPECT_EQ(evaluator.Evaluate(nanCondition.get(), true).y.GetValue(), 5.0);
    Tree falseCondition(build.Op(IfThen, build.Number(0), build.Number(5)));
    EXPECT_EQ(evaluator.Evaluate(falseCondition.get(), true).y.GetValue(), 0.0);
    // Both branches travel in one ThenElse node as the right operand, and the zero condition picks
    // its second value, 2.
    Tree choice(build.Op(IfThenElse, build.Number(0), build.Op(ThenElse, build.Number(1), build.Number(2))));
    EXPECT_EQ(evaluator.Evaluate(choice.get(), true).y.GetValue(), 2.0);

    symbol* k = build.Symbol("k", FixedValueSymbol);
    // The left side of an assignment links to a symbol and not to a node, so it is set after the
    // node is built. Evaluating stores 2 * 4 = 8 in k as well as returning it.
    ASTNode* assignment = build.Op(Assignment, nullptr, build.Op(Multiply, build.Number(2), build.Number(4)));
    assignment->SetLeft(ASTNodeLink::Sym(k));
    Tree assign(assignment);
    EXPECT_EQ(evaluator.Evaluate(assign.get(), true).y.GetValue(), 8.0);
    EXPECT_EQ(k->value, 8.0);
    EXPECT_EQ(assign->state, Evaluated);

    symbol* parameter = build.Symbol("t", DeclaredSymbol, -1.0);
    symbol* function = build.Symbol("f", UserFunctionSymbol);
    function->SetDependencies(new symlist{parameter, nullptr});
    function->SetDefinition(build.Op(Multiply, build.Ref(parameter), build.Ref(parameter)));
    ASTNode* call = build.Op(UserFunctionCall, nullptr, build.Number(3));
    call->SetLeft(ASTNodeLink::Sym(function));
    Tree callTree(call);
    // The call binds 3 to t while the body t * t runs, giving 9. Afterwards t has its old value
    // and type again, so a call leaves no trace in the shared symbol.
    EXPECT_EQ(evaluator.Evaluate(callTree.get(), true).y.GetValue(), 9.0);
    EXPECT_EQ(parameter->value, -1.0);
    EXPECT_EQ(parameter->type, DeclaredSymbol);
}

TEST(ZCalcEvaluatorTest, CurveFitParametersByIndex)
{
    TreeBuilder build;
    ZCalcEvaluator evaluator(false);
    // The symbol's value 1 is an index into the parameter vector, not a factor: parameters[1] * x
    // = 2.5 * 4 = 10. Without the vector the result is empty rather than 1 * 4.
    symbol* a = build.Symbol("A", FitParameterSymbol, 1);
    symbol* column = build.Symbol("[x]", TimeColumnSymbol);
    Tree model(build.Op(Multiply, build.Ref(a), build.Column(column, 0)));
    QVector<ZData::CurveFit::Params> parameters(2);
    parameters[1].value = 2.5;
    EXPECT_EQ(evaluator.Evaluate(model.get(), ZDataValue(4.0), parameters).y.GetValue(), 10.0);
    EXPECT_TRUE(evaluator.Evaluate(model.get(), ZDataValue(4.0)).y.IsEmpty());
}

TEST(ZCalcEvaluatorTest, TransformedCallWithoutHolderAnswersSeven)
{
    TreeBuilder build;
    ZCalcEvaluator evaluator(false);
    Tree call(build.Call(FuncAvg, {build.Number(1)}));
    // Retyping the node and linking a null holder leaves a transformed call with nothing behind
    // it, which must end in code 7 and not in a read through the null pointer.
    call->Retype(TransformedCall);
    call->SetLeft(ASTNodeLink::Transform(nullptr));
    EXPECT_EQ(evaluator.Evaluate(call.get(), true).code, 7);
}

TEST(ZCalcEvaluatorTest, ColumnValuesThatAreNoPlainRealFollowTheirRules)
{
    TreeBuilder build;
    ZCalcEvaluator evaluator(false);
    symbol* column = build.Symbol("[y]", SensorColumnSymbol);
    Tree sum(build.Op(Add, build.Column(column, 0), build.Number(1)));
    Tree root(build.Call(FuncSqrt, {build.Column(column, 0)}));
    Tree power(build.Op(Power, build.Column(column, 0), build.Number(2)));
    // These trees are first evaluated as constants, with no column to read. The rows below must
    // not be answered from anything that pass left in the nodes.
    ZCalcEvaluator warm(false);
    warm.Evaluate(sum.get(), true);
    warm.Evaluate(root.get(), true);
    warm.Evaluate(power.get(), true);

    ZDataValue preview(ZDataValue::PreviewFlag | ZDataValue::ReferenceFlag, 3.0);
    ZDataValue imaginary(2.0);
    imaginary.SetState(ZDataValue::StateImaginary);
    const double nan = std::nan("");
    // Row by row: 0 is a flagged 3, 1 an imaginary 2, 2 a NaN, 3 is -4 and 4 is empty.
    CalcTest::VectorBundle bundle(
        {QVector<ZDataValue>{preview, imaginary, ZDataValue(nan), ZDataValue(-4.0), ZDataValue()}});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(1);
    const auto row = [&](ASTNode* tree, unsigned int index) {
        return evaluator.Evaluate(tree, RunID(1), index, ZCalcEvaluationData::NoInput, &dependencies,
                                  &bundle);
    };

    // 3 + 1 = 4 keeps the preview flag of its operand, while the reference flag is dropped.
    const ZCalcResultData flagged = row(sum.get(), 0);
    EXPECT_EQ(flagged.y.GetValue(), 4.0);
    EXPECT_EQ(flagged.y.GetAttributes(), ZDataValue::PreviewFlag | ZDataValue::StateReal);
    EXPECT_TRUE(row(sum.get(), 1).y.IsEmpty());
    // NaN passes through an addition as a real value, but the square root and the power turn it
    // into an empty one.
    EXPECT_TRUE(std::isnan(row(sum.get(), 2).y.GetValue()));
    EXPECT_TRUE(row(sum.get(), 2).y.IsReal());
    EXPECT_TRUE(row(root.get(), 2).y.IsEmpty());
    EXPECT_TRUE(row(root.get(), 3).y.IsImaginary());
    EXPECT_EQ(row(root.get(), 3).y.GetValue(), 2.0);
    EXPECT_TRUE(row(power.get(), 2).y.IsEmpty());
    EXPECT_EQ(row(power.get(), 3).y.GetValue(), 16.0);
    // An empty cell gives an empty sum with code 0, unlike a column that cannot be read at that
    // row, which gives code 1.
    EXPECT_TRUE(row(sum.get(), 4).y.IsEmpty());
    EXPECT_EQ(row(sum.get(), 4).code, 0);
}
