#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVector>

struct symbol;

// A scope's table from name (bytes, case-sensitive) to symbol record. It owns every record it holds.
class ZCalcSymbolContainer
{
public:
    ZCalcSymbolContainer() = default;
    ~ZCalcSymbolContainer();
    ZCalcSymbolContainer(const ZCalcSymbolContainer&) = delete;
    ZCalcSymbolContainer& operator=(const ZCalcSymbolContainer&) = delete;

    void ClearSymbols();
    int GetNumSymbols() const { return mTable.size(); }
    symbol* Lookup(const char* name) const;
    // With create, an absent name gets a new record and created becomes true.
    symbol* Lookup(const char* name, bool create, bool& created);
    static symbol* CreateSymbol(const char* name);
    static void PrepareSymbol(symbol* sym, const char* name);
    // A different record stored under the name is destroyed.
    symbol* AddSymbol(symbol* sym);
    // The record passes to the caller.
    symbol* RemoveSymbol(symbol* sym);
    symbol* RemoveSymbol(const char* name);
    symbol* RemoveSymbol(const ExperimentUID& dataSource);
    void DeleteSymbol(symbol* sym, bool force);
    // Frees what the record owns and the record; it must not be stored in a table.
    static void DestroySymbol(symbol* sym);
    static void FreeSymbolData(symbol* sym);
    void GetSymbolDataSourceIDs(QList<ExperimentUID>& ids) const;
    // Walks a snapshot of the table: none starts a walk, the record returned last continues it.
    symbol* NextSymbol(const symbol* last);
    // Debug listing on standard output; the number of records written.
    unsigned int ListSymbols(unsigned int maximum) const;
    // The converted form of a typed name (new[] text owned by the caller), or none when it needs none.
    static char* GetConvertedSymbol(const char* name, ZCalcParserLib::DelimiterUse& use,
                                    ZCalcTreeBuilder* functions);

private:
    QHash<QByteArray, symbol*> mTable;
    QVector<symbol*> mWalk;
    int mWalkNext = -1;
    const symbol* mWalkLast = nullptr;
};
