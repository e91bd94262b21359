/*
 * Builds expression trees by hand and checks what ZCalcValidator makes of them. A test takes
 * symbols from ValidatorSymbols or its own TreeBuilder, composes nodes, hands the root to a Tree
 * and calls Validate. The four arguments after the root are optional collections: measurements,
 * transforms, bound calls and undefined symbols. Results are then read from the validator and from
 * the states left on the nodes. Validation can change symbols as well as nodes, so tests build
 * their own set, and validator settings are made before Validate runs.
 */
#include "ASTNode.h"
#include "CalcRepositoryFixture.h"
#include "CalcTestSupport.h"
#include "ExpressionResultInfo.h"
#include "ZCalcTransformedCall.h"
#include "ZCalcValidator.h"
#include "ZSmoothOperator.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <functional>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
// A literal as typed, with its own text.
ASTNode* ValidatorLiteral(TreeBuilder& build, const char* text, double value)
{
    // Text and value are set independently, so a test can pair a malformed spelling with a number,
    // as ".e5" with 0. A check that looks at the spelling can then fail although the value alone
    // would pass.
    ASTNode* node = build.Number(value);
    // The old text is released before the link is overwritten, otherwise it would leak. qstrdup
    // allocates with new[] as well, so the replacement can be freed in the same way.
    delete[] node->right.text;
    node->SetRight(ASTNodeLink::Text(qstrdup(text)));
    return node;
}

// A fresh set of symbols for one test. Sharing them between tests would be risky, because
// validating an assignment may change the type of the assigned symbol.
struct ValidatorSymbols
{
    // Must stay the first member: members are initialised in the order of declaration, and the
    // symbols below are made by calling it.
    TreeBuilder build;
    symbol* x = build.Symbol("x", SensorColumnSymbol);
    symbol* y = build.Symbol("y", SensorColumnSymbol);
    symbol* t = build.Symbol("t", TimeColumnSymbol);
    // A single value, not a column: refused as the argument of avg, yet accepted as the point
    // count of a model range.
    symbol* k = build.Symbol("k", FixedValueSymbol, 10);
    symbol* undefined = build.Symbol("u", UndefinedSymbol);
};
} // namespace

// Pairs small trees with the validity they must give, then looks closer at how one failing call is
// reported. The smooth rows show that the spelling counts as well as the value: 5 passes, while
// "5.0" with the same value 5 is refused as no odd integer.
TEST(ZCalcValidatorTest, CallsAndLiteralsAgainstTheFunctionTable)
{
    ValidatorSymbols s;
    TreeBuilder& b = s.build;
    // The span limit is tested from both sides. kMaxSpan itself passes; the next candidate is
    // kMaxSpan + 2, since adding 1 would give an even number and fail for that reason instead of
    // for its length.
    const struct
    {
        const char* name;
        // A function instead of a finished tree, so that the nodes are made when the row runs and
        // go straight into a Tree. The lambdas capture by reference, so the symbols and the
        // builder must outlive the table.
        std::function<ASTNode*()> tree;
        ExpressionValidity validity;
    } cases[] = {
        {"avg with two arguments", [&] { return b.Call(FuncAvg, {b.Ref(s.x), b.Ref(s.y)}); }, WrongArgumentCount},
        {"smooth 3", [&] { return b.Call(FuncSmooth, {b.Number(3), b.Ref(s.x)}); }, OddIntegerExpected},
        {"smooth 5", [&] { return b.Call(FuncSmooth, {b.Number(5), b.Ref(s.x)}); }, Valid},
        {"smooth 6", [&] { return b.Call(FuncSmooth, {b.Number(6), b.Ref(s.x)}); }, OddIntegerExpected},
        {"smooth 5.0", [&] { return b.Call(FuncSmooth, {ValidatorLiteral(b, "5.0", 5), b.Ref(s.x)}); }, OddIntegerExpected},
        {"smooth at the operator's longest span",
         [&] { return b.Call(FuncSmooth, {b.Number(ZSmoothOperator::kMaxSpan), b.Ref(s.x)}); }, Valid},
        {"smooth past the operator's longest span",
         [&] { return b.Call(FuncSmooth, {b.Number(ZSmoothOperator::kMaxSpan + 2), b.Ref(s.x)}); },
         OddIntegerExpected},
        {"derivative 1",
         [&] { return b.Call(FuncDerivative, {b.Number(1), b.Ref(s.y), b.Ref(s.t)}); },
         IntegerAtLeastTwoExpected},
        {"derivative over a computed x",
         [&] { return b.Call(FuncDerivative, {b.Number(3), b.Ref(s.y), b.Op(Multiply, b.Ref(s.t), b.Number(2))}); },
         MeasurementReferenceExpected},
        {"previous 0", [&] { return b.Call(FuncPrevious, {b.Number(0), b.Ref(s.y)}); }, IntegerAtLeastOneExpected},
        {"literal 1.2.3", [&] { return b.Op(Add, ValidatorLiteral(b, "1.2.3", 1.2), b.Number(1)); }, MisplacedDecimalSeparator},
        {"literal .e5", [&] { return ValidatorLiteral(b, ".e5", 0); }, NumberWithoutDigits},
        {"literal 1e2.5", [&] { return ValidatorLiteral(b, "1e2.5", 100); }, MisplacedDecimalSeparator},
        {"outputswitch", [&] { return b.Call(FuncOutputswitch, {b.Number(1)}); }, OutputSwitchInExpression},
        {"outputstate in a sum",
         [&] {
             // The call has three arguments and sits below a sum; the expected error is about that
             // position, not about the arguments.
             return b.Op(Add, b.Number(1), b.Call(FuncOutputstate, {b.Number(1), b.Number(2), b.Number(3)}));
         },
         OutputStateInExpression},
        {"assignment below the root", [&] { return b.Op(Add, b.Number(1), b.Assign(s.k, b.Number(2))); },
         IllegalAssignment},
        {"sin of a column", [&] { return b.Call(FuncSin, {b.Ref(s.x)}); }, Valid},
        {"number where a column is needed", [&] { return b.Call(FuncAvg, {b.Ref(s.k)}); }, MeasurementExpected},
    };
    for (const auto& c : cases)
    {
        // Tree and validator are new for each row, so neither node states nor an earlier result
        // can leak into the next one.
        Tree tree(c.tree());
        ZCalcValidator validator;
        validator.Validate(tree.get(), nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(validator.GetValidity(), c.validity) << c.name;
    }

    // The first row's tree again, kept in a variable this time because its root is compared with
    // the node the validator blames.
    Tree wrongCount(b.Call(FuncAvg, {b.Ref(s.x), b.Ref(s.y)}));
    ZCalcValidator validator;
    validator.Validate(wrongCount.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(validator.GetErrorCallNode(), wrongCount.get());
    EXPECT_EQ(wrongCount->state, EvaluationError);
    ExpressionResultInfo info;
    validator.GetResultInfo(info);
    // The error text is one character whose code is the numeric value of FuncAvg, not the
    // function's name. Whoever shows it has to translate it back.
    EXPECT_EQ(info.errorText, QString(QChar(ushort(FuncAvg)))) << "the failing call's function type";
}

TEST(ZCalcValidatorTest, ErrorReportsNameTheExpectedArgument)
{
    ValidatorSymbols s;
    TreeBuilder& b = s.build;
    // An EmptyParameter node stands for an argument left out, here the second one of pow. The call
    // therefore still has two arguments and fails for a bad argument, not for a wrong count.
    Tree gap(b.Call(FuncPow, {b.Ref(s.x), ZCalcNodeHelper::NewCalcNode(EmptyParameter, nullptr)}));
    ZCalcValidator validator;
    validator.Validate(gap.get(), nullptr, nullptr, nullptr, nullptr);
    // An assertion that ends the test, because the message compared below belongs to this error.
    ASSERT_EQ(validator.GetValidity(), BadArgument);
    // Capturing has to start before ReportErrors prints; GetCapturedStdout both ends it and
    // returns the text. The message counts arguments from zero, so the gap in second place is
    // "argument 1".
    testing::internal::CaptureStdout();
    validator.ReportErrors();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Bad function call for argument 1: expected  both allowed\n");

    // Smoothing spans start at five rows, and the message says so.
    EXPECT_STREQ(ZCalcValidator::ExpectedArgumentText(OddIntegerArgument), "odd integer literal >= 5");
    // One past MeasurementReferenceArgument is a kind without a text, and the answer must be null.
    EXPECT_EQ(ZCalcValidator::ExpectedArgumentText(ArgType(MeasurementReferenceArgument + 1)), nullptr);
}

// The look-back and look-ahead of a derivative are (span - 1) / 2 in whole numbers: 2 gives 0, 4
// gives 1 and 5 gives 2. An even span has no middle row, which is what the shifted flag records; 5
// has one and leaves the flag unset.
TEST(ZCalcValidatorTest, DerivativeSpansSetTheLookBackAndAhead)
{
    ValidatorSymbols s;
    const struct
    {
        double span;
        uint64_t counts;
        bool shifted;
    } cases[] = {{2, 0, true}, {4, 1, true}, {5, 2, false}};
    for (const auto& c : cases)
    {
        Tree call(s.build.Call(FuncDerivative, {s.build.Number(c.span), s.build.Ref(s.y), s.build.Ref(s.t)}));
        // Declared inside the loop so that the counts checked below come from one call and do not
        // add up over the rows.
        ZCalcNodeArray measurements;
        ZCalcNodeArray transforms;
        ZCalcValidator validator;
        validator.Validate(call.get(), &measurements, &transforms, nullptr, nullptr);
        // Ends the test on failure, as the values read below describe a valid call.
        ASSERT_EQ(validator.GetValidity(), Valid) << c.span;
        EXPECT_EQ(validator.GetLookBack(), c.counts) << c.span;
        EXPECT_EQ(validator.GetLookAhead(), c.counts) << c.span;
        const uint64_t flags = validator.GetInfoFlags();
        EXPECT_EQ(bool(flags & ZCalcValidator::Bit(ZCalcValidator::ShiftedPlacementBit)), c.shifted) << c.span;
        // Span 2 is the row whose counts are 0, so this says that the two look flags are set
        // exactly when there are rows to look at.
        EXPECT_EQ(bool(flags & ZCalcValidator::Bit(ZCalcValidator::LooksBackBit)), c.span != 2) << c.span;
        EXPECT_EQ(bool(flags & ZCalcValidator::Bit(ZCalcValidator::LooksAheadBit)), c.span != 2) << c.span;
        EXPECT_EQ(transforms.GetNodeCount(), 1);
        EXPECT_EQ(measurements.GetNodeCount(), 2) << "the data column and the x reference";
        EXPECT_EQ(validator.GetResultType(), DataColumnResult);
    }

    // The span of smooth has its own getter, separate from the look-back and look-ahead checked
    // above.
    Tree smooth(s.build.Call(FuncSmooth, {s.build.Number(7), s.build.Ref(s.x)}));
    ZCalcValidator validator;
    validator.Validate(smooth.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(validator.GetSmoothingSpan(), 7u);
}

// An undefined symbol is no error in itself: the expression is pending until the symbol gets a
// meaning. A real error in the same tree takes precedence over that.
TEST(ZCalcValidatorTest, UndefinedSymbolsLeaveTheExpressionPendingButNeverHideAnError)
{
    ValidatorSymbols s;
    TreeBuilder& b = s.build;
    Tree sum(b.Call(FuncAbs, {b.Op(Add, b.Ref(s.undefined), b.Number(1))}));
    ZCalcSymbolArray undefined;
    ZCalcValidator validator;
    validator.Validate(sum.get(), nullptr, nullptr, nullptr, &undefined);
    EXPECT_EQ(validator.GetValidity(), ValidPending);
    ASSERT_EQ(undefined.GetSymbolCount(), 1);
    EXPECT_EQ(undefined[0], s.undefined);
    // With a single argument, the call's right link leads straight to it, here the sum. Waiting
    // spreads upwards from the reference to u to the sum that contains it.
    ASTNode* plus = sum->right.node;
    EXPECT_EQ(plus->left.node->state, WaitingForSymbol);
    EXPECT_EQ(plus->state, WaitingForSymbol);
    EXPECT_EQ(sum->state, NotEvaluated) << "the call itself keeps state 0";

    // With an undefined-symbol collection the arguments after an error are still walked.
    Tree failed(b.Call(FuncPow, {ValidatorLiteral(b, "1.2.3", 1.2), b.Ref(s.undefined)}));
    // The same validator is used again: the result must change from pending to the literal's
    // error, so nothing of the first run may stick.
    validator.Validate(failed.get(), nullptr, nullptr, nullptr, &undefined);
    EXPECT_EQ(validator.GetValidity(), MisplacedDecimalSeparator);
    // The array already held u from the first run, so a count of one also means that the symbol is
    // not listed twice.
    EXPECT_EQ(undefined.GetSymbolCount(), 1);
}

// Covers both ways to a circle: a read directly in its own definition, and a reached through
// another symbol. One validator serves the three trees, so the last one also shows that a circular
// result does not stay behind.
TEST(ZCalcValidatorTest, CircularAssignments)
{
    ValidatorSymbols s;
    TreeBuilder& b = s.build;
    symbol* a = b.Symbol("a", FixedValueSymbol, 1);
    symbol* c = b.Symbol("c", FixedValueSymbol, 2);
    // The direct case, a = a + 1.
    Tree self(b.Assign(a, b.Op(Add, b.Ref(a), b.Number(1))));
    ZCalcValidator validator;
    validator.Validate(self.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(validator.GetValidity(), CircularReference);

    // c depends on a through its definition's dependency list.
    ZCalcNodeHelper::AddSymbolDependency(c, a);
    Tree chain(b.Assign(a, b.Ref(c)));
    validator.Validate(chain.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(validator.GetValidity(), CircularReference);

    // c still depends on a, but this tree does not read c, so there is no circle. k is a single
    // value and x a column; their product is a column, which is why a, created as a fixed value,
    // changes its type.
    Tree fine(b.Assign(a, b.Op(Multiply, b.Ref(s.k), b.Ref(s.x))));
    validator.Validate(fine.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(validator.GetValidity(), Valid);
    EXPECT_EQ(validator.GetResultType(), AssignedDataColumnResult);
    EXPECT_EQ(a->type, SensorColumnSymbol) << "the assigned symbol takes the kind of what it reads";
    EXPECT_TRUE(validator.GetInfoFlags() & ZCalcValidator::Bit(ZCalcValidator::AssignmentBit));
}

// Checks the forms a model range can take. A third part with a sign is treated as a step and one
// without as a point count: +10 fails against degree bounds as a bad third part, while a bare 0 or
// 2.5 fails as a bad count. From 0 to 10 a step of -1 leads away from the upper bound, hence
// RangeDirectionUp.
TEST(ZCalcValidatorTest, ModelRanges)
{
    ValidatorSymbols s;
    TreeBuilder& b = s.build;
    // Builds the shape the validator expects: both bounds under one RangeBounds node on the left,
    // the third part on the right. A null third part makes an open range.
    const auto range = [&](ASTNode* lower, ASTNode* upper, ASTNode* third)
    {
        ASTNode* node = ZCalcNodeHelper::NewCalcNode(ModelRange, nullptr);
        node->SetLeft(ASTNodeLink::Node(b.Op(RangeBounds, lower, upper)));
        node->SetRight(ASTNodeLink::Node(third));
        return node;
    };
    const struct
    {
        const char* name;
        std::function<ASTNode*()> tree;
        ExpressionValidity validity;
    } cases[] = {
        {"equal bounds and a step", [&] { return range(b.Number(1), b.Number(1), b.Op(UnaryPlus, b.Number(1))); },
         BadRangeForm},
        {"degrees bounds, plain step",
         [&] { return range(b.Degrees(0), b.Degrees(90), b.Op(UnaryPlus, b.Number(10))); }, BadRangeThirdPart},
        {"mixed bounds", [&] { return range(b.Degrees(0), b.Number(90), nullptr); }, MixedRangeUnits},
        {"count 0", [&] { return range(b.Number(0), b.Number(10), b.Number(0)); }, BadPointCount},
        {"count 2.5", [&] { return range(b.Number(0), b.Number(10), ValidatorLiteral(b, "2.5", 2.5)); }, BadPointCount},
        {"count of a constant", [&] { return range(b.Number(0), b.Number(10), b.Ref(s.k)); }, Valid},
        {"falling step in a rising range",
         [&] { return range(b.Number(0), b.Number(10), b.Op(Negate, b.Number(1))); }, RangeDirectionUp},
        {"sum as bound", [&] { return range(b.Op(Add, b.Number(0), b.Number(1)), b.Number(10), nullptr); },
         BadRangeBound},
        {"open range", [&] { return range(b.Number(1), b.Number(10), nullptr); }, Valid},
    };
    for (const auto& c : cases)
    {
        Tree tree(c.tree());
        ZCalcValidator validator;
        validator.Validate(tree.get(), nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(validator.GetValidity(), c.validity) << c.name;
        // Checked for the failing rows too: the flag tells that the tree is a model range, not
        // that it is a valid one.
        EXPECT_TRUE(validator.GetInfoFlags() & ZCalcValidator::Bit(ZCalcValidator::ModelRangeBit)) << c.name;
    }
}

// x + 1 is valid by itself, yet it yields a column, so it must be refused once the validator is
// told to accept single values.
TEST(ZCalcValidatorTest, DataColumnsWhereOnlySingleValuesAreAllowed)
{
    ValidatorSymbols s;
    Tree column(s.build.Op(Add, s.build.Ref(s.x), s.build.Number(1)));
    ZCalcValidator validator;
    // Has to come before Validate, which reads the setting.
    validator.SetDataColumnsAllowed(false);
    validator.Validate(column.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(validator.GetValidity(), DataColumnNotAllowed);
}

// With bound transforms switched on, a transformed call is treated as a finished column: it is
// collected itself and its argument is left alone.
TEST(ZCalcValidatorTest, BoundCallsCountAsColumnsAndTransformsCanBeCleared)
{
    ValidatorSymbols s;
    TreeBuilder& b = s.build;
    Tree product(b.Op(Multiply, b.TransformedCall(FuncAvg, {b.Ref(s.x)}), b.Ref(s.y)));
    // In a transformed call the left link holds the transform; in a plain function call the same
    // link holds the function's symbol.
    ZCalcTransformedCall* holder = product->left.node->left.transform;
    ASSERT_NE(holder, nullptr);
    // A random ID is enough here, as the test never compares it.
    holder->SetDataSourceID(ExperimentUID(QUuid::createUuid()));
    ZCalcNodeArray measurements;
    ZCalcNodeArray bound;
    ZCalcValidator validator;
    validator.SetBoundTransforms(true);
    validator.Validate(product.get(), &measurements, nullptr, &bound, nullptr);
    EXPECT_EQ(validator.GetValidity(), Valid);
    EXPECT_EQ(bound.GetNodeCount(), 1);
    ASSERT_EQ(measurements.GetNodeCount(), 1) << "the call's argument is not examined";
    EXPECT_EQ(measurements[0]->left.sym, s.y);
    // Set although one measurement was collected: the bound call counts as the second column
    // beside y.
    EXPECT_TRUE(validator.GetBehaviorFlags() & ZCalcValidator::Bit(ZCalcValidator::MultipleMeasurementsBit));

    // Turns the node back into a plain avg call. Its left link now holds a symbol instead of the
    // transform, so holder must not be used from here on.
    ZCalcValidator::ClearTransforms(product.get());
    EXPECT_EQ(product->left.node->type, FunctionCall);
    EXPECT_EQ(product->left.node->left.sym->functionType, FuncAvg);
}

namespace
{
using ValidatorRepositoryTest = CalcTest::CalcRepositoryFixture;
} // namespace

// An experimental constant looks like any fixed value; what sets it apart is the data source ID,
// which the validator can judge once it has the repository.
TEST_F(ValidatorRepositoryTest, AssigningAnExperimentalConstantIsRefused)
{
    TreeBuilder build;
    symbol* g = build.Symbol("g", FixedValueSymbol, 9.8);
    // Ties g to the constant supplied by the fixture. The rest of the tree is an ordinary
    // assignment of 3.
    g->SetDataSourceID(constant);
    Tree assignment(build.Assign(g, build.Number(3)));
    ZCalcValidator validator;
    validator.SetRepository(repo);
    validator.Validate(assignment.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(validator.GetValidity(), AssignmentToConstant);
    EXPECT_EQ(g->type, FixedValueSymbol) << "the value is not walked";
}
