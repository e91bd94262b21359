#include "ASTNode.h"
#include "CalcTestSupport.h"
#include "ZCalcEvaluator.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcTransformHelper.h"
#include "ZCalcRowProgram.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcSymbolContainer.h"
#include "ZCalcTreeRevision.h"
#include "ZCalcValidator.h"
#include "symbol.h"
#include <gtest/gtest.h>
#include <functional>

using namespace ZCalcParserLib;
using CalcTest::Tree;
using CalcTest::TreeBuilder;

namespace
{
// c*a - b over columns a and b, with c a fixed value; the nodes a case edits are kept at hand.
struct EditedTree
{
    explicit EditedTree(TreeBuilder& build)
        : a(build.Symbol("a", SensorColumnSymbol)), b(build.Symbol("b", SensorColumnSymbol)),
          c(build.Symbol("c", FixedValueSymbol, 2.0)), k(build.Symbol("k", VolatileValueSymbol, 1.5))
    {
        cRef = build.Ref(c);
        aColumn = build.Column(a, 0);
        product = build.Op(Multiply, cRef, aColumn);
        root.reset(build.Op(Subtract, product, build.Column(b, 1)));
    }
    symbol* a;
    symbol* b;
    symbol* c;
    symbol* k;
    ASTNode* cRef;
    ASTNode* aColumn;
    ASTNode* product;
    Tree root;
};

struct TreeEdit
{
    const char* name;
    std::function<void(TreeBuilder&, EditedTree&)> apply;
};

// Every way a built tree or a symbol it reads is changed; a program compiled before any of them must not
// run again.
TEST(CalcTreeRevisionTest, EveryEditOfATreeOrItsSymbolsMakesItsProgramStale)
{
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
             ZCalcNodeHelper::FreeCalcNode(t.product->right.node);
             t.product->right.node = nullptr;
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
             t.product->state = Evaluated;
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
        {"a scope's symbols reset",
         [](TreeBuilder&, EditedTree&)
         {
             ZCalcScopeContainer scope(CurveFitScope, false);
             scope.AddNewSymbol("p");
             const uint64_t added = ZCalcTreeRevision::Current();
             scope.InitializeSymbols(FitParameterSymbol, 0.0);
             EXPECT_NE(ZCalcTreeRevision::Current(), added) << "retyping the scope's symbols";
         }},
    };
    for (const TreeEdit& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        TreeBuilder build;
        EditedTree tree(build);
        ZCalcRowProgram program;
        ASSERT_TRUE(program.Compile(tree.root.get(), false));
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
    const uint64_t compiled = ZCalcTreeRevision::Current();
    for (unsigned int row = 0; row < 3; ++row)
    {
        ZDataValue value;
        EXPECT_EQ(program.Run(row, &dependencies, &bundle, value), ZCalcRowProgram::Computed);
        EXPECT_EQ(value.GetValue(), 2.0 * (row + 1) - (row + 4));
        evaluator.Evaluate(tree.root.get(), ExperimentUID(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7), row, 2,
                           &dependencies, &bundle);
    }
    EXPECT_EQ(ZCalcTreeRevision::Current(), compiled);
    EXPECT_FALSE(program.IsStale());
}
} // namespace
