/*
 * Guards the link between an expression tree and the row program compiled from it: after an edit
 * to a tree or symbol, the program has to report itself stale. Compile-time checks first establish
 * that the fields which carry a tree's meaning cannot be assigned from outside, so edits have to
 * go through methods that advance ZCalcTreeRevision. A table then applies one edit at a time to a
 * newly compiled tree and expects the program to be stale afterwards. The last test covers the
 * opposite case, where running and evaluating rows must leave the revision as it was.
 */
#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "ZCalcEvaluator.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcTransformHelper.h"
#include "ZCalcRowProgram.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcSymbolContainer.h"
#include "ZCalcTreeRevision.h"
#include "ZCalcValidator.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <functional>
#include <type_traits>
#include <utility>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
// A field that says what a tree means is read anywhere and assigned only by its node or symbol.
template <typename Field, typename Value, typename = void> struct Assignable : std::false_type
{
};
// Chosen when the assignment compiles in this context. Access is part of that test, so a field
// whose assignment is private counts as not assignable, and the general template above answers
// false.
template <typename Field, typename Value>
struct Assignable<Field, Value, std::void_t<decltype(std::declval<Field&>() = std::declval<Value>())>>
    : std::true_type
{
};
template <typename Field, typename Value> constexpr bool kAssignable = Assignable<Field, Value>::value;
// Without this positive case, a trait that answered false for everything would satisfy all the
// checks below.
static_assert(kAssignable<double, double>, "the check sees a plain assignment");
static_assert(!kAssignable<decltype(ASTNode::type), NodeType>);
static_assert(!kAssignable<decltype(ASTNode::left), ASTNodeLink>);
static_assert(!kAssignable<decltype(ASTNodeLink::node), ASTNode*>);
// Copying from another link's field is a separate overload from assigning a raw pointer, so it
// needs a check of its own.
static_assert(!kAssignable<decltype(ASTNodeLink::node), const decltype(ASTNodeLink::node)&>);
static_assert(!kAssignable<decltype(ASTNodeLink::number), double>);
// An array can never be assigned as a whole, which would make the check meaningless; the element
// type is tested instead.
static_assert(!kAssignable<std::remove_extent_t<decltype(ASTNode::spacing)>, uint8_t>);
static_assert(!kAssignable<decltype(ASTNode::state), EvaluationState>);
static_assert(!kAssignable<decltype(ASTNode::value), double>);
static_assert(!kAssignable<decltype(symbol::type), SymbolType>);
static_assert(!kAssignable<decltype(symbol::value), double>);
static_assert(!kAssignable<decltype(symbol::name), char*>);
static_assert(!kAssignable<decltype(symbol::linked), symbol*>);
static_assert(!kAssignable<decltype(symbol::definition), ASTNode*>);
// Copying a whole node or symbol would replace all its fields at once and get round the methods
// that advance the revision.
static_assert(!std::is_copy_assignable_v<ASTNode> && !std::is_copy_assignable_v<symbol>);

// ... and only they move the revision on.
template <typename Revision, typename = void> struct CanAdvance : std::false_type
{
};
// Matches when Advance can be called from here, outside the node and symbol classes. The assertion
// below requires that it cannot.
template <typename Revision>
struct CanAdvance<Revision, std::void_t<decltype(Revision::Advance())>> : std::true_type
{
};
static_assert(!CanAdvance<ZCalcTreeRevision>::value);

// c*a - b over columns a and b, with c a fixed value; the nodes a case edits are kept at hand, with a
// literal and a bracket outside the tree and a variable k that depends on a.
struct EditedTree
{
    // Column a is dependency 0 and column b is dependency 1, which has to match the order of the
    // columns in any bundle the tree is run on.
    explicit EditedTree(TreeBuilder& build)
        : a(build.Symbol("a", SensorColumnSymbol)), b(build.Symbol("b", SensorColumnSymbol)),
          c(build.Symbol("c", FixedValueSymbol, 2.0)), k(build.Symbol("k", VolatileValueSymbol, 1.5))
    {
        cRef = build.Ref(c);
        aColumn = build.Column(a, 0);
        product = build.Op(Multiply, cRef, aColumn);
        root.reset(build.Op(Subtract, product, build.Column(b, 1)));
        literal.reset(build.Number(5));
        bracket.reset(build.Op(Parentheses, nullptr));
        // Gives the edit that removes a dependency something to remove.
        ZCalcNodeHelper::AddSymbolDependency(k, a);
    }
    // The symbols and the three inner nodes are plain pointers for the edits to use. The inner
    // nodes belong to root, so an edit that frees one has to clear its link as well.
    symbol* a;
    symbol* b;
    symbol* c;
    symbol* k;
    ASTNode* cRef;
    ASTNode* aColumn;
    ASTNode* product;
    Tree root;
    Tree literal;
    Tree bracket;
};

struct TreeEdit
{
    const char* name;
    // Receives the builder too, since some edits make nodes of their own rather than change the
    // tree.
    std::function<void(TreeBuilder&, EditedTree&)> apply;
};

// Every way a built tree or a symbol it reads is changed; a program compiled before any of them must not
// run again.
TEST(CalcTreeRevisionTest, EveryEditOfATreeOrItsSymbolsMakesItsProgramStale)
{
    // Some entries touch nothing the program reads, such as allocating an unrelated node or
    // creating a symbol. They make it stale all the same, because the revision is one shared
    // counter and not kept per tree. The price is an occasional needless compile; the gain is that
    // no edit has to know which programs it affects.
    const TreeEdit edits[] = {
        {"a node retyped", [](TreeBuilder&, EditedTree& t) { t.product->Retype(Divide); }},
        {"a reference bound to another symbol", [](TreeBuilder&, EditedTree& t) { t.cRef->BindSymbol(t.k); }},
        {"a reference bound to a column", [](TreeBuilder&, EditedTree& t) { t.cRef->BindDataColumn(1); }},
        {"a node's cached value forgotten", [](TreeBuilder&, EditedTree& t) { t.aColumn->Forget(); }},
        {"a symbol retyped", [](TreeBuilder&, EditedTree& t) { t.c->Retype(VolatileValueSymbol); }},
        {"a node allocated",
         [](TreeBuilder&, EditedTree&) { Tree added(ZCalcNodeHelper::NewCalcNode(NumberLiteral, nullptr)); }},
        {"a node freed",
         [](TreeBuilder&, EditedTree& t)
         {
             // The link has to be cleared after the node is freed, or the product would keep
             // pointing at released memory when the tree itself is freed.
             ZCalcNodeHelper::FreeCalcNode(t.product->right.node);
             t.product->SetRight(ASTNodeLink::Node(nullptr));
         }},
        {"a symbol created and freed", [](TreeBuilder&, EditedTree&)
         { ZCalcSymbolContainer::DestroySymbol(ZCalcSymbolContainer::CreateSymbol("z")); }},
        {"the nodes of a symbol forgotten", [](TreeBuilder&, EditedTree& t)
         { ZCalcNodeHelper::UnevaluateNodesForSymbol(t.root.get(), t.a, NotEvaluated, false); }},
        {"a reference detached from its symbol", [](TreeBuilder&, EditedTree& t)
         { ZCalcNodeHelper::UnevaluateNodesForSymbol(t.root.get(), t.c, EvaluationError, true); }},
        {"the validator forgetting the tree's values",
         [](TreeBuilder&, EditedTree& t)
         {
             ZCalcValidator validator;
             validator.UnevaluateExpression(t.root.get(), false);
         }},
        {"the evaluator forgetting the tree's values",
         [](TreeBuilder&, EditedTree& t)
         {
             t.product->Forget(Evaluated);
             ZCalcEvaluator evaluator(false);
             evaluator.Unevaluate(t.root.get());
         }},
        {"a call turned into a transform and back",
         [](TreeBuilder& build, EditedTree&)
         {
             Tree call(build.Call(FuncSin, {build.Number(1)}));
             ZCalcNodeArray calls;
             calls.AddNode(call.get());
             ZCalcTransformHelper::CreateFunctionTransforms(&calls);
             ZCalcValidator::ClearTransforms(call.get());
         }},
        {"a node's children swapped",
         [](TreeBuilder&, EditedTree& t) { t.product->SetLinks(t.product->right, t.product->left); }},
        {"a literal's number set",
         [](TreeBuilder&, EditedTree& t) { t.literal->SetLeft(ASTNodeLink::Number(6)); }},
        {"a bracket's right link set",
         [](TreeBuilder&, EditedTree& t) { t.bracket->SetRight(ASTNodeLink::U32(0)); }},
        {"a node's spacing set", [](TreeBuilder&, EditedTree& t) { t.product->SetSpacing(0, 2); }},
        {"a tree's spacing found in its text", [](TreeBuilder&, EditedTree& t)
         { ZCalcNodeHelper::DetermineNodeSpacing(t.root.get(), "c*a  -  b", {}); }},
        {"a node copied over another",
         [](TreeBuilder&, EditedTree& t) { ZCalcNodeHelper::CopyNode(t.bracket.get(), t.cRef); }},
        {"a node's children handed back in place", [](TreeBuilder&, EditedTree& t)
         { ZCalcNodeVisitor::ReplaceEachChild(t.product, [](ASTNode* child) { return child; }); }},
        {"a symbol's dependency removed",
         [](TreeBuilder&, EditedTree& t) { ZCalcNodeHelper::RemoveSymbolDependency(t.k, t.a); }},
        {"a symbol's scope set", [](TreeBuilder&, EditedTree& t) { t.c->SetScope(DocumentScope); }},
        {"a symbol's delimiter use set",
         [](TreeBuilder&, EditedTree& t) { t.c->SetDelimiterUse(QuotedName); }},
        {"a symbol renamed",
         [](TreeBuilder&, EditedTree& t)
         {
             // The old name is fetched first and released after the new one is in place, so the
             // symbol never points at freed text. qstrdup allocates with new[], hence delete[].
             char* old = t.c->name;
             t.c->SetName(qstrdup("d"));
             delete[] old;
         }},
        {"a symbol's language set", [](TreeBuilder&, EditedTree& t) { t.c->SetLanguageID(7); }},
        {"a symbol's repository flag set", [](TreeBuilder&, EditedTree& t) { t.c->SetRepositoryFlag(1); }},
        {"a symbol linked", [](TreeBuilder&, EditedTree& t) { t.c->SetLinked(t.k); }},
        {"a fixed value changed", [](TreeBuilder&, EditedTree& t) { t.c->SetValue(3.0); }},
        {"a symbol's function set", [](TreeBuilder&, EditedTree& t) { t.c->SetFunctionType(FuncSin); }},
        {"a symbol's definition set", [](TreeBuilder&, EditedTree& t) { t.c->SetDefinition(nullptr); }},
        {"a symbol's argument count set", [](TreeBuilder&, EditedTree& t) { t.c->SetArgumentCount(1); }},
        {"a symbol's dependencies set", [](TreeBuilder&, EditedTree& t) { t.c->SetDependencies(nullptr); }},
        {"a symbol bound to a data source", [](TreeBuilder&, EditedTree& t)
         { t.c->SetDataSourceID(ExperimentUID(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7)); }},
        {"a scope's symbols reset",
         [](TreeBuilder&, EditedTree&)
         {
             ZCalcScopeContainer scope(CurveFitScope, false);
             scope.AddNewSymbol("p");
             // Creating the scope and adding a symbol may already move the revision. Reading it
             // again here makes the check below depend on InitializeSymbols alone.
             const uint64_t added = ZCalcTreeRevision::Current();
             scope.InitializeSymbols(FitParameterSymbol, 0.0);
             EXPECT_NE(ZCalcTreeRevision::Current(), added) << "retyping the scope's symbols";
         }},
    };
    for (const TreeEdit& edit : edits)
    {
        // Adds the edit's name to any failure message, since all edits share the same assertions.
        SCOPED_TRACE(edit.name);
        // Edits leave the tree changed or even incomplete, so each one gets a new tree. The
        // builder is declared before the tree and is therefore destroyed after it, while the nodes
        // still refer to the builder's symbols.
        TreeBuilder build;
        EditedTree tree(build);
        ZCalcRowProgram program;
        ASSERT_TRUE(program.Compile(tree.root.get(), false));
        // Without this check, a program that always called itself stale would pass for every edit.
        ASSERT_FALSE(program.IsStale());
        edit.apply(build, tree);
        EXPECT_TRUE(program.IsStale());
    }
}

// The rows themselves are no edit: a program that ran or was walked over keeps its tree's revision, or
// every block would compile its program again.
TEST(CalcTreeRevisionTest, RunningAndWalkingRowsLeaveTheRevision)
{
    TreeBuilder build;
    EditedTree tree(build);
    CalcTest::VectorBundle bundle({CalcTest::Values({1.0, 2.0, 3.0}), CalcTest::Values({4.0, 5.0, 6.0})});
    QList<ZExpressionDataDependencyInfo> dependencies = CalcTest::Dependencies(2);
    ZCalcEvaluator evaluator(false);
    ZCalcRowProgram program;
    ASSERT_TRUE(program.Compile(tree.root.get(), false));
    // Taken after building and compiling, because creating nodes and symbols moves the revision
    // too.
    const uint64_t compiled = ZCalcTreeRevision::Current();
    for (unsigned int row = 0; row < 3; ++row)
    {
        ZDataValue value;
        EXPECT_EQ(program.Run(row, &dependencies, &bundle, value), ZCalcRowProgram::Computed);
        // The tree is 2 * a - b with a = row + 1 and b = row + 4: row 0 gives 2 - 4 = -2 and row 2
        // gives 6 - 6 = 0.
        EXPECT_EQ(value.GetValue(), 2.0 * (row + 1) - (row + 4));
        // Walks the same tree node by node. Values the nodes store on the way are results and not
        // edits, so they must not count as a change.
        evaluator.Evaluate(tree.root.get(), ExperimentUID(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7), row, 2,
                           &dependencies, &bundle);
        // A running value changes with the rows and must leave the revision alone, unlike SetValue
        // on a fixed symbol, which appears among the edits above.
        tree.k->SetRunningValue(row);
    }
    EXPECT_EQ(ZCalcTreeRevision::Current(), compiled);
    EXPECT_FALSE(program.IsStale());
}
} // namespace
