/*
 * Checks the helpers that work on expression trees: copying, rewriting, searching, dependency
 * lists, marking for re-evaluation, reading ranges, format hints, text and diagram output, and the
 * blanks a user typed. A TreeBuilder makes the symbols and nodes, and a Tree holds a root and
 * frees the nodes below it. The builder is declared before the trees that use its symbols, so it
 * is destroyed after them. Several tests free one tree and then read another, or let two trees be
 * freed at the end, which goes wrong if they share nodes or text.
 */
#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "IDiagramItem.h"
#include "IDiagramScene.h"
#include "RecordingDiagramScene.h"
#include "ZCalcNodeArray.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcTransformHelper.h"
#include "ZNumberFormatter.h"
#include "symbol.h"
#include "symlist.h"
#include <gtest/gtest.h>
#include <string>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
// Builds a reference whose right link leads to a UnitQualifier node, which holds a number on its
// left and a DataSetGroup node on its right. A link's meaning thus depends on the type of its
// node.
ASTNode* QualifiedReference(TreeBuilder& build, symbol* column)
{
    ASTNode* group = ZCalcNodeHelper::NewCalcNode(DataSetGroup, nullptr);
    // These links carry plain integers and not pointers. Code that followed them as nodes would
    // read memory at addresses 2 and 3.
    group->SetLeft(ASTNodeLink::U32(2));
    group->SetRight(ASTNodeLink::U32(3));
    ASTNode* qualifier = ZCalcNodeHelper::NewCalcNode(UnitQualifier, nullptr);
    qualifier->SetLeft(ASTNodeLink::U32(1280));
    qualifier->SetRight(ASTNodeLink::Node(group));
    return build.Ref(column, qualifier);
}
} // namespace

TEST(ZCalcNodeHelperTest, CopyOfQualifiedReferenceIsFreedApart)
{
    TreeBuilder build;
    symbol* position = build.Symbol("[Position 1]", SensorColumnSymbol);
    Tree original(build.Op(Add, QualifiedReference(build, position), build.Number(2)));
    // Leaves the node in the state Evaluated, so that the copy's NotEvaluated below proves a reset
    // and not just an untouched default.
    original->Forget(Evaluated);
    original->SetSpacing(0, 3);

    Tree copy(ZCalcNodeHelper::RecCloneCalcNode(original.get()));
    ASSERT_NE(copy->left.node, original->left.node);
    EXPECT_EQ(copy->state, NotEvaluated);
    EXPECT_EQ(copy->spacing[0], 0);
    const ASTNode* qualifier = copy->left.node->right.node;
    // The qualifier and its group must be new nodes too, since each tree frees everything below
    // its own root.
    ASSERT_NE(qualifier, original->left.node->right.node);
    EXPECT_EQ(qualifier->left.u32, 1280u);
    ASSERT_NE(qualifier->right.node, nullptr);
    EXPECT_EQ(qualifier->right.node->left.u32, 2u);
    EXPECT_EQ(qualifier->right.node->right.u32, 3u);
    EXPECT_NE(copy->right.node->right.text, original->right.node->right.text);

    // The original goes first, so a node or text still shared with it would now be read after
    // being freed. The symbol is shared on purpose: both trees point at the same one.
    original.reset();
    EXPECT_EQ(copy->left.node->left.sym, position);
    EXPECT_STREQ(copy->right.node->right.text, "2");
}

TEST(ZCalcNodeHelperTest, CopyOfUnresolvedReferenceOwnsItsText)
{
    TreeBuilder build;
    Tree original(build.Ref(nullptr));
    // A reference without a symbol keeps its name as text in the right link. qstrdup allocates
    // with new[], which matches the delete[] used for node texts in these tests.
    original->SetRight(ASTNodeLink::Text(qstrdup("[Lost]")));
    Tree copy(ZCalcNodeHelper::RecCloneCalcNode(original.get()));
    ASSERT_NE(copy->right.text, original->right.text);
    original.reset();
    EXPECT_STREQ(copy->right.text, "[Lost]");
}

TEST(ZCalcNodeHelperTest, CopiedTransformedCallIsPlainCall)
{
    TreeBuilder build;
    symbol* x = build.Symbol("x", CalculationColumnSymbol);
    Tree call(build.TransformedCall(FuncAvg, {build.Column(x, 0)}));
    ASSERT_EQ(call->type, TransformedCall);
    Tree copy(ZCalcNodeHelper::RecCloneCalcNode(call.get()));
    // The copy falls back to an untransformed call. It shares the function symbol but gets
    // argument nodes of its own.
    EXPECT_EQ(copy->type, FunctionCall);
    EXPECT_EQ(copy->left.sym, build.Function(FuncAvg));
    ASSERT_NE(copy->right.node, nullptr);
    EXPECT_NE(copy->right.node, call->right.node);
    EXPECT_EQ(copy->right.node->left.sym, x);
    EXPECT_EQ(ZCalcNodeHelper::DetermineNumArgumentNodes(copy.get()), 1);
}

TEST(ZCalcNodeHelperTest, OverwriteSharesChildrenButCopiesOperands)
{
    TreeBuilder build;
    Tree source(build.Op(Negate, build.Number(4)));
    Tree target(build.Number(1));
    // CopyNode overwrites the target's links without releasing what they held, so the literal's
    // text has to be freed beforehand or its only pointer is lost.
    delete[] target->right.text;
    ZCalcNodeHelper::CopyNode(target.get(), source.get());
    EXPECT_EQ(target->type, Negate);
    // The operand is a second node with the same value. If both roots pointed at one node, it
    // would be freed twice at the end of the test.
    ASSERT_NE(target->left.node, source->left.node);
    EXPECT_EQ(target->left.node->left.number, 4.0);
}

TEST(ZCalcNodeHelperTest, NegationCallsBecomeNegationsBelowTheRoot)
{
    TreeBuilder build;
    symbol* x = build.Symbol("x", FixedValueSymbol, 3);
    Tree atRoot(build.Call(FuncNeg, {build.Ref(x)}));
    // A call at the root stays as it is and the result is false; replacement reaches just the
    // nodes below the root.
    EXPECT_FALSE(ZCalcNodeHelper::ReplaceNegationFunctionNodes(atRoot.get()));
    EXPECT_EQ(atRoot->type, FunctionCall);

    Tree implied(build.Op(ImpliedMultiply, build.Number(2), build.Call(FuncNeg, {build.Ref(x)})));
    EXPECT_TRUE(ZCalcNodeHelper::ReplaceNegationFunctionNodes(implied.get()));
    // After an implied multiplication the negation is wrapped in parentheses, giving 2(-x).
    // Without them the text would read as the subtraction 2 - x. In the sum further down the
    // negation stands first and needs none.
    ASSERT_EQ(implied->right.node->type, Parentheses);
    const ASTNode* negation = implied->right.node->left.node;
    EXPECT_EQ(negation->type, Negate);
    EXPECT_EQ(negation->left.node->left.sym, x);
    EXPECT_EQ(negation->right.node, nullptr);

    Tree sum(build.Op(Add, build.Call(FuncNeg, {build.Ref(x)}), build.Number(1)));
    EXPECT_TRUE(ZCalcNodeHelper::ReplaceNegationFunctionNodes(sum.get()));
    EXPECT_EQ(sum->left.node->type, Negate);
    EXPECT_FALSE(ZCalcNodeHelper::ReplaceNegationFunctionNodes(nullptr));
}

TEST(ZCalcNodeHelperTest, SymbolDependencyLists)
{
    TreeBuilder build;
    symbol* a = build.Symbol("a", FixedValueSymbol);
    symbol* b = build.Symbol("b", FixedValueSymbol);
    symbol* c = build.Symbol("c", SensorColumnSymbol);
    symbol* d = build.Symbol("d", TimeColumnSymbol);

    // A symbol can't be made to depend on itself, and the refusal leaves the list null.
    EXPECT_FALSE(ZCalcNodeHelper::AddSymbolDependency(a, a));
    EXPECT_EQ(a->dependencies, nullptr);
    // With no list at all, removal reports success. Once the list has entries, removing a symbol
    // that isn't in it gives false, as the last check shows.
    EXPECT_TRUE(ZCalcNodeHelper::RemoveSymbolDependency(a, b));
    EXPECT_TRUE(ZCalcNodeHelper::AddSymbolDependency(a, d));
    EXPECT_TRUE(ZCalcNodeHelper::AddSymbolDependency(a, c));
    EXPECT_TRUE(ZCalcNodeHelper::AddSymbolDependency(a, b));
    // Adding b again reports success but makes no second cell: the list below has three entries.
    EXPECT_TRUE(ZCalcNodeHelper::AddSymbolDependency(a, b));

    symlist* copy = ZCalcNodeHelper::CloneSymbolList(a->dependencies);
    ZCalcSymbolArray order;
    for (symlist* cell = copy; cell; cell = cell->next)
        order.AddSymbol(cell->sym);
    ASSERT_EQ(order.GetSymbolCount(), 3);
    // The symbols were added as d, c, b, and the list reads b, c, d.
    EXPECT_EQ(order[0], b);
    EXPECT_EQ(order[1], c);
    EXPECT_EQ(order[2], d);
    EXPECT_TRUE(order.MatchesSymbolList(a->dependencies));
    // The copied cells belong to the caller. The list of a is still used below, so the two must
    // not share cells.
    ZCalcNodeHelper::DestroySymbolList(copy);

    // c was made as a SensorColumnSymbol, yet a search for DataColumnSymbol finds it, so the type
    // asked for may stand for a wider group.
    EXPECT_EQ(ZCalcNodeHelper::FindSymbolDependencyByType(a, DataColumnSymbol), c);
    EXPECT_EQ(ZCalcNodeHelper::FindSymbolDependencyByType(a, TimeColumnSymbol), d);
    EXPECT_FALSE(ZCalcNodeHelper::RemoveSymbolDependency(a, a));
    EXPECT_TRUE(ZCalcNodeHelper::RemoveSymbolDependency(a, c));
    EXPECT_FALSE(ZCalcNodeHelper::RemoveSymbolDependency(a, c));
}

TEST(ZCalcNodeHelperTest, DependencyWalkEndsOnCycles)
{
    TreeBuilder build;
    symbol* a = build.Symbol("a", FixedValueSymbol);
    symbol* b = build.Symbol("b", FixedValueSymbol);
    symbol* c = build.Symbol("c", FixedValueSymbol);
    symbol* e = build.Symbol("e", FixedValueSymbol);
    ZCalcNodeHelper::AddSymbolDependency(a, b);
    ZCalcNodeHelper::AddSymbolDependency(b, a);
    ZCalcNodeHelper::AddSymbolDependency(b, e);
    // a and b depend on each other and c can't be reached from either, so the walk has to notice
    // symbols it has already seen in order to end.
    EXPECT_FALSE(ZCalcNodeHelper::SymbolDependsOnSymbol(a, c, false));
    EXPECT_TRUE(ZCalcNodeHelper::SymbolDependsOnSymbol(a, e, false));
    // With true as the last argument just the direct dependencies count. e is reached from a by
    // way of b, so the answer changes to false.
    EXPECT_FALSE(ZCalcNodeHelper::SymbolDependsOnSymbol(a, e, true));
    // The cycle a, b, a does not make a depend on itself.
    EXPECT_FALSE(ZCalcNodeHelper::SymbolDependsOnSymbol(a, a, false));

    ZCalcSymbolArray array;
    array.AddSymbol(c);
    array.AddSymbol(a);
    EXPECT_TRUE(ZCalcNodeHelper::SymbolArrayDependsOnSymbol(array, e, false));
    EXPECT_FALSE(ZCalcNodeHelper::SymbolArrayDependsOnSymbol(array, e, true));
    // A symbol that is itself in the array counts as found, unlike in the check of a against a
    // above.
    EXPECT_TRUE(ZCalcNodeHelper::SymbolArrayDependsOnSymbol(array, c, true));
}

TEST(ZCalcNodeHelperTest, SearchesStopAtReferencesAndImmediateCallsAreSearchedThrough)
{
    TreeBuilder build;
    symbol* x = build.Symbol("x", SensorColumnSymbol);
    symbol* k = build.Symbol("k", FixedValueSymbol, 2);
    // Stands for avg(x) * inrange(0, 1, k): a call on a sensor column beside one that holds just
    // literals and a fixed value.
    Tree tree(build.Op(Multiply, build.TransformedCall(FuncAvg, {build.Column(x, 0)}),
                       build.TransformedCall(FuncInrange, {build.Number(0), build.Number(1), build.Ref(k)})));
    ZCalcNodeArray measurements;
    ZCalcNodeHelper::FindMeasurementDependencies(tree.get(), measurements);
    ASSERT_EQ(measurements.GetNodeCount(), 1);
    // The search reports the averaging call as a whole and not the column inside it. The second
    // call depends on no measurement and is left out.
    EXPECT_EQ(measurements[0], tree->left.node);

    QList<symbol*> symbols;
    ZCalcNodeHelper::FindDescendantSymbols(tree.get(), symbols);
    // This search does go into transformed calls and lists the symbols from left to right.
    EXPECT_EQ(symbols, QList<symbol*>({x, k}));

    ZCalcNodeArray literals;
    // The third argument is the node type at which the search stops. The literals 0 and 1 sit
    // inside such a call, so they are not found.
    EXPECT_FALSE(ZCalcNodeHelper::FindDescendantNodes(tree.get(), NumberLiteral, TransformedCall, literals));
    EXPECT_EQ(literals.GetNodeCount(), 0);
    // A node is tested before the search stops at it, so both calls are found when the type sought
    // and the type to stop at are the same.
    EXPECT_TRUE(ZCalcNodeHelper::FindDescendantNodes(tree.get(), TransformedCall, TransformedCall, literals));
    EXPECT_EQ(literals.GetNodeCount(), 2);
}

TEST(ZCalcNodeHelperTest, UnevaluatingASymbolMarksThePathAboveIt)
{
    TreeBuilder build;
    symbol* k = build.Symbol("k", FixedValueSymbol, 2);
    // The tree is (k * 3) + 4, with k two levels below the root.
    Tree tree(build.Op(Add, build.Op(Multiply, build.Ref(k), build.Number(3)), build.Number(4)));
    for (ASTNode* node : {tree.get(), tree->left.node.operator->(), tree->left.node->left.node.operator->(),
                          tree->right.node.operator->()})
        node->Forget(Evaluated);
    ZCalcNodeHelper::UnevaluateNodesForSymbol(tree.get(), k, WaitingForSymbol, true);
    // The nodes from the reference up to the root lose their evaluated state, as their values
    // depend on k. The literal 4 lies off that path and keeps its own.
    EXPECT_EQ(tree->state, NotEvaluated);
    EXPECT_EQ(tree->left.node->state, NotEvaluated);
    EXPECT_EQ(tree->right.node->state, Evaluated);
    const ASTNode* reference = tree->left.node->left.node;
    // Only the reference itself takes the state passed in. It also lets go of the symbol and keeps
    // the name as text, so it no longer points at k.
    EXPECT_EQ(reference->state, WaitingForSymbol);
    EXPECT_EQ(reference->left.sym, nullptr);
    EXPECT_STREQ(reference->right.text, "k");
}

TEST(ZCalcNodeHelperTest, ModelRangeParameters)
{
    TreeBuilder build;
    // The upper bound is the negation of -4, so the helper has to work out 4 from an expression
    // and can't just read a literal.
    Tree range(build.Op(ModelRange,
                        build.Op(RangeBounds, build.Number(0), build.Op(Negate, build.Number(-4))),
                        build.Number(2.9)));
    double lower = -1;
    double upper = -1;
    int count = 0;
    ASSERT_TRUE(ZCalcNodeHelper::GetModelRangeParameters(range.get(), lower, upper, count));
    EXPECT_EQ(lower, 0.0);
    EXPECT_EQ(upper, 4.0);
    // The count is cut towards zero: 2.9 gives 2, and -2.9 below gives -2 where rounding down
    // would give -3.
    EXPECT_EQ(count, 2);
    range->right.node->SetLeft(ASTNodeLink::Number(-2.9));
    ZCalcNodeHelper::GetModelRangeParameters(range.get(), lower, upper, count);
    EXPECT_EQ(count, -2);

    Tree twoParts(build.Op(ModelRange, build.Op(RangeBounds, build.Number(1), build.Number(5))));
    double step = -1;
    // The type of the last argument picks the overload: a double asks for the step, an int for the
    // count. A range without a third part still succeeds, with step 0.
    ASSERT_TRUE(ZCalcNodeHelper::GetModelRangeParameters(twoParts.get(), lower, upper, step));
    EXPECT_EQ(step, 0.0);
    // The bounds node alone is not a model range, so it is refused.
    EXPECT_FALSE(ZCalcNodeHelper::GetModelRangeParameters(twoParts->left.node, lower, upper, step));
}

TEST(ZCalcNodeHelperTest, NumberFormatHintFromLiterals)
{
    TreeBuilder build;
    // Gives a fresh formatter with no decimals for each check, because the helper writes its hint
    // into the one it is given.
    const auto fixed = []
    {
        ZNumberFormatter formatter;
        formatter.SetNumericOutputFormatMode(ZNumberFormatter::FixedDecimalsMode);
        formatter.SetFixedPrecision(0);
        return formatter;
    };
    Tree decimals(build.Op(Add, build.Number(1), build.Number(2)));
    delete[] decimals->left.node->right.text;
    // Just the text changes and the number stays 1, so the hint comes from the digits as typed.
    // The trailing zero counts: "1.250" asks for three decimals.
    decimals->left.node->SetRight(ASTNodeLink::Text(qstrdup("1.250")));
    ZNumberFormatter formatter = fixed();
    ASSERT_TRUE(ZCalcNodeHelper::GetNumberFormatterHint(decimals.get(), formatter, false, nullptr));
    EXPECT_EQ(formatter.GetFixedPrecision(), 3);
    // Typed with the decimal comma, the same digits read the same only with the comma.
    delete[] decimals->left.node->right.text;
    decimals->left.node->SetRight(ASTNodeLink::Text(qstrdup("1,250")));
    formatter = fixed();
    ASSERT_TRUE(ZCalcNodeHelper::GetNumberFormatterHint(decimals.get(), formatter, true, nullptr));
    EXPECT_EQ(formatter.GetFixedPrecision(), 3);

    Tree quotient(build.Op(Divide, build.Number(1), build.Number(3)));
    formatter = fixed();
    ASSERT_TRUE(ZCalcNodeHelper::GetNumberFormatterHint(quotient.get(), formatter, false, nullptr));
    // Neither literal has decimals, but the quotient of 1 and 3 is not whole and gets three. With
    // the whole number 2 cached as its value, the same node gets none.
    EXPECT_EQ(formatter.GetFixedPrecision(), 3);
    quotient->CacheWalked(2.0);
    formatter = fixed();
    ASSERT_TRUE(ZCalcNodeHelper::GetNumberFormatterHint(quotient.get(), formatter, false, nullptr));
    EXPECT_EQ(formatter.GetFixedPrecision(), 0);

    TreeBuilder others;
    symbol* x = others.Symbol("x", SensorColumnSymbol);
    Tree none(others.Op(Negate, others.Ref(x)));
    formatter = fixed();
    // Without a literal there is nothing to go by: the result is false and the precision stays at
    // 0.
    EXPECT_FALSE(ZCalcNodeHelper::GetNumberFormatterHint(none.get(), formatter, false, nullptr));
    EXPECT_EQ(formatter.GetFixedPrecision(), 0);
}

TEST(ZCalcNodeHelperTest, DumpWritesNamesAsText)
{
    TreeBuilder build;
    // The name is made of printf directives. Used as a format string it would read arguments that
    // don't exist; it has to come out letter for letter.
    symbol* odd = build.Symbol("%s%n%s", FixedValueSymbol);
    Tree tree(build.Op(Add, build.Ref(odd), build.Number(1.5)));
    testing::internal::CaptureStderr();
    ZCalcNodeHelper::DumpCalcNode(tree.get());
    const std::string dump = testing::internal::GetCapturedStderr();
    // The whole text is compared, including the two blanks of indent for the operands and the
    // padding before the number, so a change to the layout of the dump fails here.
    EXPECT_EQ(dump, "binop 5 (+)\n  L ref %s%n%s\n  R number          1.5\n");
}

TEST(ZCalcNodeHelperTest, DiagramLabelsEachNode)
{
    TreeBuilder build;
    symbol* x = build.Symbol("[x]", SensorColumnSymbol);
    Tree tree(build.Op(Subtract, build.Number(1), build.Op(Parentheses, build.Column(x, 0))));
    tree->left.node->Forget(Evaluated);
    CalcTest::RecordingDiagramScene scene;
    ZCalcNodeHelper::DiagramCalcNode(&scene, tree.get());
    // A node comes before its operands, and its label is indented by one blank for each level of
    // depth. Items are stored in the same order, so items[1] is the literal 1 and items[3] is the
    // column.
    EXPECT_EQ(scene.labels, QStringList({"-", " 1", " ()", "  [x]"}));
    EXPECT_EQ(scene.items[1]->color, unsigned(ZCalcNodeHelper::EvaluatedMark));
    EXPECT_EQ(scene.items[3]->color, unsigned(ZCalcNodeHelper::PendingMark));
}

TEST(ZCalcNodeHelperTest, SpacingAsTyped)
{
    TreeBuilder build;
    symbol* a = build.Symbol("a", FixedValueSymbol);
    symbol* b = build.Symbol("b", FixedValueSymbol);
    const QMap<symbol*, QString> none;

    Tree sum(build.Op(Add, build.Ref(a), build.Ref(b)));
    ASSERT_TRUE(ZCalcNodeHelper::DetermineNodeSpacing(sum.get(), "a  +  b", none));
    // Slot 0 counts the blanks before a node's own sign or text: two before "+", two before b and
    // none before a.
    EXPECT_EQ(sum->spacing[0], 2);
    EXPECT_EQ(sum->right.node->spacing[0], 2);
    EXPECT_EQ(sum->left.node->spacing[0], 0);
    // A text that doesn't fit the tree, or a null one, gives false.
    EXPECT_FALSE(ZCalcNodeHelper::DetermineNodeSpacing(sum.get(), "a - b", none));
    EXPECT_FALSE(ZCalcNodeHelper::DetermineNodeSpacing(sum.get(), nullptr, none));

    Tree atLeast(build.Op(GreaterEqual, build.Ref(a), build.Number(2)));
    ASSERT_TRUE(ZCalcNodeHelper::DetermineNodeSpacing(atLeast.get(), "a \xE2\x89\xA5 2", none));
    EXPECT_EQ(atLeast->spacing[0], 1);
    EXPECT_EQ(atLeast->right.node->spacing[0], 1);

    // Comparisons nested deep, typed with signs: each is walked once, not once per form it may take.
    ASTNode* chain = build.Ref(a);
    std::string chainText = "a";
    for (int i = 0; i < 60; ++i)
    {
        // Even steps type two blanks after the sign and odd steps one, so the counts tell the
        // levels apart. Trying two spellings at each of 60 levels would take 2^60 walks, and the
        // test would not finish.
        chain = build.Op(GreaterEqual, chain, build.Ref(i % 2 ? a : b));
        chainText += i % 2 ? " \xE2\x89\xA5 a" : " \xE2\x89\xA5  b";
    }
    Tree nested(chain);
    ASSERT_TRUE(ZCalcNodeHelper::DetermineNodeSpacing(nested.get(), chainText.c_str(), none));
    // The outermost comparison comes from step 59, which is odd, and the one below it from step
    // 58, which is even.
    EXPECT_EQ(nested->spacing[0], 1);
    EXPECT_EQ(nested->right.node->spacing[0], 1);
    EXPECT_EQ(nested->left.node->right.node->spacing[0], 2);

    symbol* position = build.Symbol("[Position 1]", SensorColumnSymbol);
    Tree scaled(build.Op(Multiply, build.Number(2), build.Ref(position)));
    const QMap<symbol*, QString> aliases{{position, QStringLiteral("pos")}};
    // The alias stands in for the symbol's name in the text. It is preceded by one blank, which
    // goes to the reference.
    ASSERT_TRUE(ZCalcNodeHelper::DetermineNodeSpacing(scaled.get(), "2* pos", aliases));
    EXPECT_EQ(scaled->right.node->spacing[0], 1);
    // The text may carry a unit inside the brackets that the symbol's name lacks. The scan also
    // replaces the counts left by the one before.
    ASSERT_TRUE(ZCalcNodeHelper::DetermineNodeSpacing(scaled.get(), "2 *  [Position 1 (m)]", none));
    EXPECT_EQ(scaled->spacing[0], 1);
    EXPECT_EQ(scaled->right.node->spacing[0], 2);

    symbol* quoted = build.Symbol("my var", FixedValueSymbol);
    Tree plusOne(build.Op(Add, build.Ref(quoted), build.Number(1)));
    // The quotes belong to the text and not to the symbol's name, so the scan has to step over
    // them to match.
    ASSERT_TRUE(ZCalcNodeHelper::DetermineNodeSpacing(plusOne.get(), "\"my var\" + 1", none));
    EXPECT_EQ(plusOne->left.node->spacing[0], 0);
    EXPECT_EQ(plusOne->spacing[0], 1);

    Tree power(build.Call(FuncPow, {build.Number(2), build.Number(3)}));
    ASSERT_TRUE(ZCalcNodeHelper::DetermineNodeSpacing(power.get(), "pow( 2 ;3 )", none));
    // A call uses more slots: slot 1 for the blanks before "(" and slot 2 for those before ")".
    // The node that joins the arguments counts the blanks before its separator in slot 0 and keeps
    // the separator itself in slot 3.
    EXPECT_EQ(power->spacing[1], 0);
    EXPECT_EQ(power->right.node->spacing[0], 1);
    EXPECT_EQ(power->right.node->spacing[3], ';');
    EXPECT_EQ(power->spacing[2], 1);

    Tree squared(build.Op(SuperscriptPower, build.Ref(a), build.Number(2)));
    ASSERT_TRUE(ZCalcNodeHelper::DetermineNodeSpacing(squared.get(), "a \xC2\xB2", none));
    // A superscript has no sign of its own, so the blank before it is counted on the exponent.
    EXPECT_EQ(squared->right.node->spacing[0], 1);
}

TEST(ZCalcNodeHelperTest, SpacingCountsWrapButTheScanMovesOn)
{
    TreeBuilder build;
    symbol* a = build.Symbol("a", FixedValueSymbol);
    Tree sum(build.Op(Add, build.Ref(a), build.Number(1)));
    const QByteArray text = "a" + QByteArray(300, ' ') + "+1";
    ASSERT_TRUE(ZCalcNodeHelper::DetermineNodeSpacing(sum.get(), text.constData(), {}));
    // A count is kept in one byte, so 300 blanks are stored as 300 - 256 = 44. The position in the
    // text must not wrap with it, or the scan would miss the "+" and fail.
    EXPECT_EQ(sum->spacing[0], 300 % 256);
    EXPECT_EQ(sum->right.node->spacing[0], 0);
}
