/*
 * Maps names to symbol records and manages their lifetime. Records enter through the creating
 * Lookup or AddSymbol, leave to the caller through RemoveSymbol, and are freed by DeleteSymbol,
 * ClearSymbols or replacement. Freeing goes through FreeSymbolData, which judges by the symbol's
 * type what else belongs to the record. The key is a copy of the name made on insertion, so a
 * stored record must not be renamed in place. NextSymbol keeps its position in the container,
 * which allows one walk at a time.
 */
#include "ZCalcSymbolContainer.h"
#include "ZCalcTreeRevision.h"
#include "ASTNode.h"
#include "ZCalcNodeHelper.h"
#include "symbol.h"
#include "symlist.h"
#include <cstdio>
#include <cstring>

using namespace ZCalcParserLib;

ZCalcSymbolContainer::~ZCalcSymbolContainer()
{
    ClearSymbols();
}

void ZCalcSymbolContainer::ClearSymbols()
{
    // Moving the table out first leaves the container empty before any record is freed.
    const QHash<QByteArray, symbol*> table = std::move(mTable);
    mTable.clear();
    // Every record's data first, then the records: freeing one reads the record it links to, which may
    // be a later one of this table.
    for (symbol* sym : table)
        FreeSymbolData(sym);
    for (symbol* sym : table)
        delete sym;
}

symbol* ZCalcSymbolContainer::Lookup(const char* name) const
{
    // fromRawData wraps the caller's text without copying it, which is enough for a key used only
    // during the search.
    return name ? mTable.value(QByteArray::fromRawData(name, int(std::strlen(name))), nullptr) : nullptr;
}

// created is written only when a record is returned. For a null name, or an absent one with create
// off, it keeps the caller's value.
symbol* ZCalcSymbolContainer::Lookup(const char* name, bool create, bool& created)
{
    if (!name)
        return nullptr;
    if (symbol* found = Lookup(name))
    {
        created = false;
        return found;
    }
    if (!create)
        return nullptr;
    symbol* sym = CreateSymbol(name);
    // This key is a deep copy, since it must outlive the caller's text.
    mTable.insert(QByteArray(name), sym);
    created = true;
    return sym;
}

symbol* ZCalcSymbolContainer::CreateSymbol(const char* name)
{
    symbol* sym = new symbol();
    PrepareSymbol(sym, name);
    return sym;
}

// Nothing held before is released here, so the record must be new or already emptied by
// FreeSymbolData. The name is copied with qstrdup, whose new[] matches the delete[] there.
void ZCalcSymbolContainer::PrepareSymbol(symbol* sym, const char* name)
{
    if (!sym)
        return;
    sym->Retype(UndefinedSymbol);
    sym->SetScope(NoScope);
    sym->SetDelimiterUse(NoDelimiter);
    sym->SetName(name ? qstrdup(name) : nullptr);
    sym->SetLanguageID(0);
    sym->SetRepositoryFlag(0);
    sym->SetLinked(nullptr);
    sym->SetValue(0.0);
    sym->SetFunctionType(FuncAdd);
    sym->SetDefinition(nullptr);
    sym->SetArgumentCount(0);
    sym->SetDependencies(nullptr);
    sym->SetDataSourceID(ExperimentUID());
}

symbol* ZCalcSymbolContainer::AddSymbol(symbol* sym)
{
    // A record without a name is refused and stays with the caller.
    if (!sym || !sym->name)
        return nullptr;
    const QByteArray key(sym->name);
    symbol* stored = mTable.value(key, nullptr);
    // Adding a record that is already stored under its name must not destroy it. A different one
    // leaves the table before it is freed, so the table never points to a dead record.
    if (stored && stored != sym)
    {
        mTable.remove(key);
        DestroySymbol(stored);
    }
    mTable.insert(key, sym);
    return sym;
}

symbol* ZCalcSymbolContainer::RemoveSymbol(symbol* sym)
{
    // The search goes by name alone, so the record returned is whichever is stored under that
    // name, not necessarily sym.
    return sym ? RemoveSymbol(static_cast<const char*>(sym->name)) : nullptr;
}

symbol* ZCalcSymbolContainer::RemoveSymbol(const char* name)
{
    if (!name)
        return nullptr;
    return mTable.take(QByteArray::fromRawData(name, int(std::strlen(name))));
}

symbol* ZCalcSymbolContainer::RemoveSymbol(const ExperimentUID& dataSource)
{
    for (auto it = mTable.begin(); it != mTable.end(); ++it)
    {
        // Takes the first match in the hash's unspecified order; other records with the same
        // source stay. Returning at once avoids using the iterator after the erase.
        if (it.value() && it.value()->GetDataSourceID() == dataSource)
        {
            symbol* sym = it.value();
            mTable.erase(it);
            return sym;
        }
    }
    return nullptr;
}

void ZCalcSymbolContainer::DeleteSymbol(symbol* sym, bool force)
{
    if (!sym)
        return;
    bool removed = false;
    if (sym->name)
    {
        const QByteArray key(sym->name);
        auto it = mTable.find(key);
        // Only this very record is taken out; another one stored under the same name stays.
        // Without force, a record not found here is left alive, and with force it is freed anyway,
        // so no other table may hold it then.
        if (it != mTable.end() && it.value() == sym)
        {
            mTable.erase(it);
            removed = true;
        }
    }
    if (removed || force)
        DestroySymbol(sym);
}

void ZCalcSymbolContainer::DestroySymbol(symbol* sym)
{
    if (!sym)
        return;
    FreeSymbolData(sym);
    delete sym;
}

void ZCalcSymbolContainer::FreeSymbolData(symbol* sym)
{
    if (!sym)
        return;
    const SymbolType type = sym->type;
    // The range tests here and below depend on the order of the SymbolType enumerators. A set
    // repositoryFlag protects the definition but not the dependency list: a FitParameterSymbol
    // with the flag set keeps its definition untouched, yet its list is destroyed.
    const bool ownsDefinition =
        type == UserFunctionSymbol ||
        (type >= DeclaredSymbol && type <= FitParameterSymbol && !sym->repositoryFlag);
    if (ownsDefinition)
    {
        ZCalcNodeHelper::DestroyCalcNode(sym->definition, true);
        sym->SetDefinition(nullptr);
    }
    const bool ownsList = (type >= DeclaredSymbol && type <= FitParameterSymbol) ||
                          (type >= ModelRangeColumnSymbol && type <= OtherColumnSymbol) ||
                          type == UserFunctionSymbol;
    if (ownsList)
    {
        ZCalcNodeHelper::DestroySymbolList(sym->dependencies);
        sym->SetDependencies(nullptr);
    }
    delete[] sym->name;
    sym->SetName(nullptr);
    // When two records point at each other, freeing one clears the other's link, so the survivor
    // never reads freed memory. The test itself reads the partner, which must therefore still be
    // allocated.
    if (sym->linked && sym->linked->linked == sym)
        sym->linked->SetLinked(nullptr);
}

void ZCalcSymbolContainer::GetSymbolDataSourceIDs(QList<ExperimentUID>& ids) const
{
    // Appends to whatever the list already holds; a source shared by two records appears twice.
    for (const symbol* sym : mTable)
    {
        if (sym && !sym->GetDataSourceID().IsNull())
            ids.append(sym->GetDataSourceID());
    }
}

// last is only compared, never read, so the record just returned may be freed before the walk goes
// on. Records not yet reached must stay alive, because the snapshot holds their bare pointers. A
// last other than the record returned latest yields null.
symbol* ZCalcSymbolContainer::NextSymbol(const symbol* last)
{
    if (!last)
    {
        mWalk.clear();
        mWalk.reserve(mTable.size());
        for (symbol* sym : mTable)
            mWalk.append(sym);
        mWalkNext = 0;
    }
    else if (mWalkNext < 0 || last != mWalkLast)
    {
        return nullptr;
    }
    if (mWalkNext >= mWalk.size())
    {
        // Marks the walk as finished; further calls give null until a null argument starts a new
        // one.
        mWalkNext = -1;
        mWalkLast = nullptr;
        return nullptr;
    }
    mWalkLast = mWalk[mWalkNext++];
    return const_cast<symbol*>(mWalkLast);
}

unsigned int ZCalcSymbolContainer::ListSymbols(unsigned int maximum) const
{
    // A maximum of 0 means the whole table. The limit counts records visited, not written: with a
    // limit of 5 and two unnamed records among those five, three are printed and 3 is returned.
    const unsigned int limit = maximum ? maximum : unsigned(mTable.size());
    std::printf("Inside listSymbols; find up to %u symbols\n", limit);
    unsigned int visited = 0;
    unsigned int written = 0;
    for (auto it = mTable.constBegin(); it != mTable.constEnd() && visited < limit; ++it, ++visited)
    {
        const symbol* sym = it.value();
        if (!sym || !sym->name)
            continue;
        const int definition = sym->type == FunctionSymbol ? int(sym->functionType) : 0;
        std::printf("%3u: %s ( stype = %d, ftype = %d, value = %f ) ref:", written,
                    static_cast<const char*>(sym->name), int(sym->type), definition, double(sym->value));
        if (sym->type != FunctionSymbol)
        {
            for (const symlist* cell = sym->dependencies; cell; cell = cell->next)
                std::printf("%s ", cell->sym && cell->sym->name ? cell->sym->name : "");
        }
        std::printf("\n");
        ++written;
    }
    std::fflush(stdout);
    return written;
}

char* ZCalcSymbolContainer::GetConvertedSymbol(const char* name, DelimiterUse& use,
                                               ZCalcTreeBuilder* functions)
{
    use = NoDelimiter;
    if (!name)
        return nullptr;
    const size_t length = std::strlen(name);
    if (name[0] != '"')
    {
        const char* underscore = std::strchr(name, '_');
        // Only a name with exactly one underscore is a candidate for conversion. Others stay as
        // they are, but a space after the first character asks for quotes.
        if (!underscore || std::strchr(underscore + 1, '_'))
        {
            if (length > 1 && std::strchr(name + 1, ' '))
                use = QuotedName;
            return nullptr;
        }
        for (const char* p = underscore + 1; *p; ++p)
        {
            if (*p < '0' || *p > '9')
                return nullptr;
        }
        QByteArray converted(name, int(underscore - name));
        for (const char* p = underscore + 1; *p; ++p)
        {
            // These three bytes are the UTF-8 form of a subscript digit, U+2080 plus the digit.
            // For x_12 the result is x followed by E2 82 81 and E2 82 82, with the underscore
            // dropped.
            converted.append(char(0xE2));
            converted.append(char(0x82));
            converted.append(char(0x80 + (*p - '0')));
        }
        return qstrdup(converted.constData());
    }
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // The quotes are stripped, and use then tells whether the bare name still needs a delimiter.
    if (length >= 2 && name[length - 1] == '"' && !KeepDelimitersForDelimitedString(name))
    {
        const QByteArray inner(name + 1, int(length - 2));
        use = NameRequiresDelimiter(inner.constData(), functions);
        return qstrdup(inner.constData());
    }
    return nullptr;
}
