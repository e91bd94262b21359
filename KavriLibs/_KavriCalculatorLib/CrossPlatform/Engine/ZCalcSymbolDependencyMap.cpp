/*
 * Builds, for a symbol with dependencies, the set it names itself and the set it reaches through
 * others, then uses both to tell which symbols follow from a change. AddDependency fills the sets
 * once; the queries read the stored sets and don't walk the symbols again, so a dependency edited
 * later shows up only in a newly built map. FindDependentSymbols gives the first batch for one
 * changed symbol, and ReorderSymbolsByDependencies picks a following batch from the symbols still
 * pending. Both put symbols with no other direct dependency in front and count them in ready.
 */
#include "ZCalcSymbolDependencyMap.h"
#include "ASTNode.h"
#include "ZCalcSymbolContainer.h"
#include "symbol.h"
#include "symlist.h"

using namespace ZCalcParserLib;

ZCalcSymbolDependencyMap::ZCalcSymbolDependencyMap(ZCalcSymbolContainer* table, bool excludeCircular)
{
    AddDependencies(table, excludeCircular);
}

void ZCalcSymbolDependencyMap::AddDependencies(ZCalcSymbolContainer* table, bool excludeCircular)
{
    if (!table)
        return;
    for (symbol* sym = table->NextSymbol(nullptr); sym; sym = table->NextSymbol(sym))
        AddDependency(sym, excludeCircular);
}

void ZCalcSymbolDependencyMap::AddDependency(symbol* sym, bool excludeCircular)
{
    // Functions and symbols without dependencies get no element. A symbol already held keeps its
    // first element, so adding the same table twice changes nothing.
    if (!sym || sym->type == FunctionSymbol || sym->type == UserFunctionSymbol || !sym->dependencies ||
        IndexOf(sym) >= 0)
        return;
    ZCalcSymbolDependencyElement element;
    element.holder = sym;
    for (const symlist* cell = sym->dependencies; cell; cell = cell->next)
        element.direct.AddSymbol(cell->sym);
    // A symbol that names itself, as in a = a + 1, is circular at once; both loops below are then
    // skipped and expanded stays empty.
    bool circular = element.direct.ContainsSymbol(sym);

    auto expand = [&element, sym, &circular](const symbol* d)
    {
        if (!d)
            return;
        auto append = [&element, sym, &circular](symbol* s)
        {
            // Skipping symbols already in either set keeps the two sets disjoint and makes the
            // walk end even when other symbols form a loop among themselves.
            if (!s || element.direct.ContainsSymbol(s) || element.expanded.ContainsSymbol(s))
                return;
            element.expanded.AddSymbol(s);
            if (s == sym)
                circular = true;
        };
        // An assigned symbol leads on to what its expression uses. The link of a data-source
        // symbol is followed only when this first test fails.
        if (d->definition && d->type != FunctionSymbol && d->definition->type == Assignment)
        {
            for (const symlist* cell = d->dependencies; cell && !circular; cell = cell->next)
                append(cell->sym);
        }
        else if (d->scope == DataSourceScope && d->linked)
        {
            append(d->linked);
        }
    };
    for (int i = 0; i < element.direct.GetSymbolCount() && !circular; ++i)
        expand(element.direct[i]);
    // The set grows while it is walked, so this loop reaches the whole chain: with a = b, b = c
    // and c = d, a has b as direct, the first loop adds c, and this one adds d. A circle stops the
    // walk early, so a circular symbol's expanded set may be incomplete.
    for (int i = 0; i < element.expanded.GetSymbolCount() && !circular; ++i)
        expand(element.expanded[i]);

    if (circular && excludeCircular)
        return;
    mElements.append(element);
}

bool ZCalcSymbolDependencyMap::ContainsDependency(const symbol* sym, bool request)
{
    const int index = IndexOf(sym);
    if (index < 0)
        return false;
    // The request mark is only ever set here; passing false leaves an earlier request standing.
    if (request)
        mElements[index].evaluationRequested = true;
    return true;
}

symbol* ZCalcSymbolDependencyMap::GetDependencySymbol(int index) const
{
    return index >= 0 && index < mElements.size() ? mElements[index].holder : nullptr;
}

bool ZCalcSymbolDependencyMap::SymbolRequestsEvaluation(int index) const
{
    return index >= 0 && index < mElements.size() && mElements[index].evaluationRequested;
}

// Sets other when something besides sym may still have to be ready. With direct {a, b}, asking
// about a gives true with other true; with direct {a} alone, other is false. A symbol reached only
// through others also sets other, since the direct ones lie in between.
bool ZCalcSymbolDependencyMap::OwnsDependencyOnSymbol(int index, const symbol* sym, bool& other) const
{
    other = false;
    if (index < 0 || index >= mElements.size())
        return false;
    const ZCalcSymbolDependencyElement& element = mElements[index];
    if (element.direct.ContainsSymbol(sym))
    {
        other = element.direct.GetSymbolCount() > 1;
        return true;
    }
    if (element.direct.IsEmpty())
        return false;
    other = true;
    return element.expanded.ContainsSymbol(sym);
}

bool ZCalcSymbolDependencyMap::OwnsDependenciesInSymbolArray(int index, const ZCalcSymbolArray& array,
                                                             bool& other) const
{
    other = false;
    if (index < 0 || index >= mElements.size())
        return false;
    const ZCalcSymbolDependencyElement& element = mElements[index];
    int inArray = 0;
    for (int i = 0; i < array.GetSymbolCount(); ++i)
    {
        if (element.direct.ContainsSymbol(array[i]))
            ++inArray;
    }
    // Compares counts: direct {a, b, c} against an array of a and b gives 2 < 3, so other is true.
    // This relies on the array listing a symbol once.
    other = inArray < element.direct.GetSymbolCount();
    if (inArray > 0)
        return true;
    if (element.expanded.IsEmpty() || array.IsEmpty())
        return false;
    for (int i = 0; i < array.GetSymbolCount(); ++i)
    {
        if (element.expanded.ContainsSymbol(array[i]))
            return true;
    }
    return false;
}

// For a symbol without an element this answers false and leaves other as the caller set it.
bool ZCalcSymbolDependencyMap::OwnsDependenciesInSymbolArray(const symbol* sym, const ZCalcSymbolArray& array,
                                                             bool& other) const
{
    const int index = IndexOf(sym);
    return index >= 0 && OwnsDependenciesInSymbolArray(index, array, other);
}

bool ZCalcSymbolDependencyMap::HasDependentSymbol(const symbol* sym) const
{
    bool other = false;
    for (int i = 0; i < mElements.size(); ++i)
    {
        if (OwnsDependencyOnSymbol(i, sym, other))
            return true;
    }
    return false;
}

bool ZCalcSymbolDependencyMap::FindDependentSymbols(const symbol* sym, ZCalcSymbolArray& dependents,
                                                    int& ready) const
{
    ready = 0;
    bool found = false;
    for (int i = 0; i < mElements.size(); ++i)
    {
        bool other = false;
        if (!OwnsDependencyOnSymbol(i, sym, other))
            continue;
        found = true;
        if (!other)
        {
            // Prepending keeps the ready symbols together as the first entries, in reverse map
            // order. The array isn't cleared first, so entries the caller left in it stay behind
            // them.
            dependents.PrependSymbol(mElements[i].holder);
            ++ready;
        }
        else
        {
            dependents.AddSymbol(mElements[i].holder);
        }
    }
    return found;
}

void ZCalcSymbolDependencyMap::ReorderSymbolsByDependencies(const ZCalcSymbolArray& evaluated,
                                                            const ZCalcSymbolArray& pending,
                                                            ZCalcSymbolArray& next, int& ready) const
{
    ready = 0;
    for (int i = 0; i < pending.GetSymbolCount(); ++i)
    {
        symbol* sym = pending[i];
        bool other = false;
        // A pending symbol that depends on nothing in evaluated is left out of next, so the caller
        // must keep its own record of it.
        if (!OwnsDependenciesInSymbolArray(sym, evaluated, other))
            continue;
        if (!other)
        {
            next.PrependSymbol(sym);
            ++ready;
        }
        else
        {
            next.AddSymbol(sym);
        }
    }
}

int ZCalcSymbolDependencyMap::IndexOf(const symbol* sym) const
{
    for (int i = 0; i < mElements.size(); ++i)
    {
        if (mElements[i].holder == sym)
            return i;
    }
    return -1;
}
