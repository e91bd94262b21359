/*
 * Declares the dependency map and its per-symbol element. The elements keep plain symbol pointers
 * and are matched by address, so the map must not be used to reach symbols after their table has
 * freed them.
 */
#pragma once
#include "ZCalcSymbolArray.h"
#include <QVector>

struct symbol;
class ZCalcSymbolContainer;

// A snapshot of which symbols of one table depend on which, directly and through assignments and
// data-source links, for re-evaluating dependents in order. Symbols that reach themselves are circular.
class ZCalcSymbolDependencyMap
{
public:
    struct ZCalcSymbolDependencyElement
    {
        symbol* holder = nullptr;
        ZCalcSymbolArray direct;
        // Symbols reached only through others; none of them is also in direct.
        ZCalcSymbolArray expanded;
        bool evaluationRequested = false;
    };

    ZCalcSymbolDependencyMap(ZCalcSymbolContainer* table, bool excludeCircular);

    void AddDependencies(ZCalcSymbolContainer* table, bool excludeCircular);
    void AddDependency(symbol* sym, bool excludeCircular);
    // Not const because a true request marks the element, which SymbolRequestsEvaluation later
    // reports by index.
    bool ContainsDependency(const symbol* sym, bool request);
    // Valid indexes for the queries below run from 0 to this count less one; others answer null or
    // false.
    int GetDependencyCount() const { return mElements.size(); }
    symbol* GetDependencySymbol(int index) const;
    bool SymbolRequestsEvaluation(int index) const;
    bool OwnsDependencyOnSymbol(int index, const symbol* sym, bool& other) const;
    bool OwnsDependenciesInSymbolArray(int index, const ZCalcSymbolArray& array, bool& other) const;
    bool OwnsDependenciesInSymbolArray(const symbol* sym, const ZCalcSymbolArray& array, bool& other) const;
    bool HasDependentSymbol(const symbol* sym) const;
    bool FindDependentSymbols(const symbol* sym, ZCalcSymbolArray& dependents, int& ready) const;
    void ReorderSymbolsByDependencies(const ZCalcSymbolArray& evaluated, const ZCalcSymbolArray& pending,
                                      ZCalcSymbolArray& next, int& ready) const;

private:
    int IndexOf(const symbol* sym) const;

    QVector<ZCalcSymbolDependencyElement> mElements;
};
