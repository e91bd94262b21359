/*
 * Checks the map that records which assigned symbols depend on which others, and in what order
 * they can be evaluated. Each test fills a symbol table with plain and assigned symbols, then
 * builds a map from it. The map is built after the dependencies are in place, and a test that adds
 * more builds a new one. The queries cover direct and indirect dependencies, circular ones, and
 * the split between symbols that are ready and those still waiting.
 */
#include "ASTNode.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcSymbolContainer.h"
#include "ZCalcSymbolDependencyMap.h"
#include "symbol.h"
#include <gtest/gtest.h>

using namespace ZCalcParserLib;

namespace
{
// A scope table whose assignments are given by name: each defined symbol gets an assignment tree and
// its dependencies.
class DependencyTable
{
public:
    symbol* Add(const char* name, SymbolType type = FixedValueSymbol)
    {
        bool created = false;
        symbol* sym = table.Lookup(name, true, created);
        sym->Retype(type);
        sym->SetScope(DocumentScope);
        return sym;
    }
    // The definition is an assignment node with only its left side set. What the symbol uses is
    // recorded separately as dependencies, so the tree itself does not mention those symbols.
    symbol* Assign(const char* name, std::initializer_list<symbol*> uses)
    {
        symbol* sym = Add(name);
        sym->SetDefinition(ZCalcNodeHelper::NewCalcNode(Assignment, nullptr));
        sym->definition->SetLeft(ASTNodeLink::Sym(sym));
        for (symbol* used : uses)
            ZCalcNodeHelper::AddSymbolDependency(sym, used);
        return sym;
    }

    ZCalcSymbolContainer table;
};
} // namespace

TEST(ZCalcSymbolDependencyMapTest, OnlySymbolsWithDependenciesGetElements)
{
    DependencyTable t;
    t.Add("sin", FunctionSymbol);
    t.Add("lonely");
    EXPECT_EQ(ZCalcSymbolDependencyMap(&t.table, true).GetDependencyCount(), 0);
    // A null table is accepted and gives an empty map.
    EXPECT_EQ(ZCalcSymbolDependencyMap(nullptr, true).GetDependencyCount(), 0);
}

TEST(ZCalcSymbolDependencyMapTest, DirectDependenciesAndReadyDependents)
{
    DependencyTable t;
    symbol* b = t.Add("b");
    symbol* c = t.Add("c");
    symbol* a = t.Assign("a", {b, c});
    symbol* d = t.Assign("d", {b});
    ZCalcSymbolDependencyMap map(&t.table, true);
    ASSERT_EQ(map.GetDependencyCount(), 2);

    // The order of the elements is not assumed: the index of a is looked up, and with two elements
    // 1 - ia is the index of d.
    const int ia = map.GetDependencySymbol(0) == a ? 0 : 1;
    bool other = false;
    EXPECT_TRUE(map.OwnsDependencyOnSymbol(ia, b, other));
    // The last argument tells whether the symbol needs anything besides b: true for a, which also
    // uses c, and false for d.
    EXPECT_TRUE(other);
    EXPECT_TRUE(map.OwnsDependencyOnSymbol(1 - ia, b, other));
    EXPECT_FALSE(other);
    // Index 5 is past the two elements and is answered with false.
    EXPECT_FALSE(map.OwnsDependencyOnSymbol(5, b, other));

    ZCalcSymbolArray dependents;
    int ready = -1;
    EXPECT_TRUE(map.FindDependentSymbols(b, dependents, ready));
    // Dependents that need nothing else come first, and ready counts them. With b known, d can go
    // ahead while a still waits for c, so the order is d, a with one ready.
    EXPECT_EQ(ready, 1);
    ASSERT_EQ(dependents.GetSymbolCount(), 2);
    EXPECT_EQ(dependents[0], d);
    EXPECT_EQ(dependents[1], a);
    EXPECT_TRUE(map.HasDependentSymbol(c));
    EXPECT_FALSE(map.HasDependentSymbol(a));
}

TEST(ZCalcSymbolDependencyMapTest, ExpansionThroughAssignmentsAndDataSourceLinks)
{
    DependencyTable t;
    symbol* x = t.Add("x");
    symbol* source = t.Add("[x]", CalculationColumnSymbol);
    source->SetScope(DataSourceScope);
    // Links the column to x, so a dependency on the column also counts as one on x. With only x
    // evaluated, y reaches it through the column and z through y.
    source->SetLinked(x);
    symbol* y = t.Assign("y", {source});
    symbol* z = t.Assign("z", {y});
    ZCalcSymbolDependencyMap map(&t.table, true);
    bool other = false;
    ZCalcSymbolArray evaluated;
    evaluated.AddSymbol(x);
    EXPECT_TRUE(map.OwnsDependenciesInSymbolArray(y, evaluated, other));
    EXPECT_TRUE(other);
    EXPECT_TRUE(map.OwnsDependenciesInSymbolArray(z, evaluated, other));

    // x computed from its own column is circular.
    ZCalcNodeHelper::AddSymbolDependency(x, source);
    x->SetDefinition(ZCalcNodeHelper::NewCalcNode(Assignment, nullptr));
    // The second constructor argument decides about circular symbols: true leaves them out, false
    // keeps them. Here x depends on its own column, so only the second map contains it.
    ZCalcSymbolDependencyMap circular(&t.table, true);
    EXPECT_FALSE(circular.ContainsDependency(x, false));
    ZCalcSymbolDependencyMap kept(&t.table, false);
    EXPECT_TRUE(kept.ContainsDependency(x, false));
}

TEST(ZCalcSymbolDependencyMapTest, MutualAssignmentsAreBothCircular)
{
    DependencyTable t;
    symbol* x = t.Assign("x", {});
    symbol* y = t.Assign("y", {x});
    // Closes the loop afterwards, because y did not exist yet when x was assigned.
    ZCalcNodeHelper::AddSymbolDependency(x, y);
    ZCalcSymbolDependencyMap excluded(&t.table, true);
    EXPECT_EQ(excluded.GetDependencyCount(), 0);
    ZCalcSymbolDependencyMap kept(&t.table, false);
    EXPECT_EQ(kept.GetDependencyCount(), 2);
}

TEST(ZCalcSymbolDependencyMapTest, NextWaveAndRequests)
{
    DependencyTable t;
    symbol* a = t.Add("a");
    symbol* b = t.Add("b");
    symbol* p = t.Assign("p", {a});
    symbol* q = t.Assign("q", {a, b});
    symbol* r = t.Assign("r", {b});
    ZCalcSymbolDependencyMap map(&t.table, true);

    ZCalcSymbolArray evaluated;
    evaluated.AddSymbol(a);
    ZCalcSymbolArray pending;
    // Added out of order on purpose. With a evaluated, p is fully ready and comes first, q still
    // needs b and follows, and r, which uses only b, is left out of the next wave.
    for (symbol* s : {q, r, p})
        pending.AddSymbol(s);
    ZCalcSymbolArray next;
    int ready = -1;
    map.ReorderSymbolsByDependencies(evaluated, pending, next, ready);
    EXPECT_EQ(ready, 1);
    ASSERT_EQ(next.GetSymbolCount(), 2);
    EXPECT_EQ(next[0], p);
    EXPECT_EQ(next[1], q);

    // Passing true also marks the symbol as requesting evaluation; false only asks. So q is marked
    // and r is not, as the loop below confirms.
    EXPECT_TRUE(map.ContainsDependency(q, true));
    EXPECT_TRUE(map.ContainsDependency(r, false));
    for (int i = 0; i < map.GetDependencyCount(); ++i)
        EXPECT_EQ(map.SymbolRequestsEvaluation(i), map.GetDependencySymbol(i) == q);
    EXPECT_FALSE(map.SymbolRequestsEvaluation(-1));
}
