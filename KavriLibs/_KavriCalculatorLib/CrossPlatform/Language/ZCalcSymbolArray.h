#pragma once
#include "ZCalcParserLib.h"
#include <QVector>

struct symbol;
struct symlist;

// An ordered list of symbol references; it owns no record unless told to free them all.
class ZCalcSymbolArray
{
public:
    ZCalcSymbolArray() = default;
    ZCalcSymbolArray(const ZCalcSymbolArray& other) = default;
    // Appends the other's references; neither empties this array nor filters duplicates.
    ZCalcSymbolArray& operator=(const ZCalcSymbolArray& other);

    bool AddSymbol(symbol* sym);
    bool PrependSymbol(symbol* sym);
    bool ReplaceSymbol(symbol* oldSymbol, symbol* newSymbol);
    bool ContainsSymbol(const symbol* sym) const;
    bool RemoveSymbol(const symbol* sym);
    bool RemoveNamedSymbol(const char* name);
    // Always false, whether or not the range was removed.
    bool RemoveSymbols(int first, int count);
    int GetSymbolCount() const { return mSymbols.size(); }
    bool IsEmpty() const { return mSymbols.isEmpty(); }
    symbol* operator[](int index) const;
    symbol* FindSymbolByType(ZCalcParserLib::SymbolType type) const;
    bool MatchesSymbolList(const symlist* list) const;
    void ClearSymbols() { mSymbols.clear(); }
    // Frees every record, last to first, as ZCalcSymbolContainer::DestroySymbol does.
    void DeleteAllSymbols();
    // The caller owns the cells, not the records.
    symlist* GenerateSymbolList() const;

private:
    QVector<symbol*> mSymbols;
};
