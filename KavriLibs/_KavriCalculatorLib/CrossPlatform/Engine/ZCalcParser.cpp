/*
 * Maintains the table that maps function names to built-in function types, and passes scope and
 * measurement requests on to the container manager. A name gets into the table from the standard
 * list, as a token of another language, or when a lookup first meets a new case variant of a known
 * lower-case name. Entries of the same type are interchangeable spellings, so disabling works by
 * type and not by name. PrepareContainerManager has to run before the container and measurement
 * calls, which until then answer null or false. The standard functions have to be in the table
 * before tokens of other languages, because those are attached to an existing entry.
 */
#include "ZCalcParser.h"
#include "ASTNode.h"
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcScopeContainer.h"
#include "symbol.h"
#include <QByteArray>

using namespace ZCalcParserLib;

namespace
{
// Folds A to Z alone, byte by byte. The bytes of a multi-byte UTF-8 character lie outside that
// range and stay intact, so accented or Greek letters keep their case.
QByteArray AsciiLower(const char* name)
{
    QByteArray lower(name);
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

// Gives a second spelling the same type, scope, function type and argument count as an existing
// entry; the language is set separately. An entry already present under that name is overwritten.
symbol* CopyFunctionEntry(ZCalcSymbolContainer& table, const char* name, const symbol* from,
                          uint16_t languageID)
{
    bool created = false;
    symbol* entry = table.Lookup(name, true, created);
    if (!entry)
        return nullptr;
    entry->Retype(from->type);
    entry->SetScope(from->scope);
    entry->SetFunctionType(from->functionType);
    entry->SetArgumentCount(from->argumentCount);
    entry->SetLanguageID(languageID);
    return entry;
}
} // namespace

ZCalcParser::ZCalcParser(ZCalcFunctionInfo* functionInfo) : mFunctionInfo(functionInfo)
{
    InitializeExpressionResultInfo(mParseResult);
    mParseResult.validity = EmptyExpression;
    ClearParseState(true);
}

ZCalcParser::~ZCalcParser()
{
    // The parse state goes first, while the container manager still exists. The explicit reset
    // then matters because mFunctions is declared after mContainerManager and would otherwise be
    // destroyed before it.
    ClearParseState(true);
    mContainerManager.reset();
}

ZCalcContainerManager* ZCalcParser::PrepareContainerManager(ZData::IRepository* repository)
{
    // A second call destroys the previous manager once the new one is built, so pointers obtained
    // from the old one must not be kept.
    mContainerManager = std::make_unique<ZCalcContainerManager>(this, repository);
    return mContainerManager.get();
}

ZCalcDataSourceManager* ZCalcParser::GetDataSourceManager() const
{
    return mContainerManager ? mContainerManager->GetDataSourceManager() : nullptr;
}

ZCalcScopeContainer* ZCalcParser::GetCalculationContainer(ScopeType scope) const
{
    return mContainerManager ? mContainerManager->GetCalculationContainer(scope) : nullptr;
}

bool ZCalcParser::SetCalculationContainer(ScopeType scope, ICalculationScopeContainer* container)
{
    if (!mContainerManager)
        return false;
    if (container)
    {
        // The manager keeps only its own kind of container.
        auto* own = dynamic_cast<ZCalcScopeContainer*>(container);
        if (!own)
            return false;
        // The scope argument plays no part here: the container's own scope decides the slot. It
        // counts only when a null container empties a slot.
        mContainerManager->SetCalculationContainer(own);
    }
    else
        mContainerManager->UnassignCalculationContainer(scope);
    return true;
}

bool ZCalcParser::AddDataMeasurement(const QString& name, const ExperimentUID& source)
{
    return mContainerManager && mContainerManager->AddDataMeasurement(name, source);
}

symbol* ZCalcParser::FindDataMeasurement(const QString& name)
{
    ZCalcDataSourceManager* sources = GetDataSourceManager();
    return sources ? sources->FindMeasurement(name.toUtf8().constData()) : nullptr;
}

bool ZCalcParser::AddFunction(const char* name, FuncType type, uint32_t argumentCount, uint16_t languageID)
{
    if (!name)
        return false;
    bool created = false;
    symbol* entry = mFunctions.Lookup(name, true, created);
    if (!entry)
        return false;
    // Every field is set again even for an entry that already existed, so adding a name twice
    // updates it in place.
    entry->Retype(FunctionSymbol);
    entry->SetScope(NoScope);
    entry->SetFunctionType(type);
    entry->SetArgumentCount(argumentCount);
    entry->SetLanguageID(languageID);
    return true;
}

bool ZCalcParser::RemoveFunction(const char* name, FuncType type)
{
    symbol* entry = mFunctions.Lookup(name);
    // The type must match too, so a name that now stands for another function is left alone.
    if (!entry || entry->type != FunctionSymbol || entry->functionType != type)
        return false;
    mFunctions.DeleteSymbol(entry, false);
    return true;
}

bool ZCalcParser::AddStandardFunctions()
{
    if (!mFunctionInfo || mFunctionInfo->GetNumFunctions() == 0)
        return false;
    for (int row = 0; row < int(mFunctionInfo->GetNumFunctions()); ++row)
    {
        const QByteArray name = mFunctionInfo->GetFunctionName(row).toUtf8();
        // The lower-case spelling is added second because it is copied from the entry just made:
        // "Sin" first, then "sin". A row that fails is skipped without changing the result.
        if (AddFunction(name.constData(), ZCalcFunctionInfo::GetFunctionType(row),
                        ZCalcFunctionInfo::GetFunctionArgCount(row), mFunctionInfo->GetLanguageID()))
            AddStandardLowerCaseFunction(name.constData(), mFunctionInfo->GetLanguageID());
    }
    return true;
}

symbol* ZCalcParser::AddStandardLowerCaseFunction(const char* name, uint16_t languageID)
{
    if (!name)
        return nullptr;
    const QByteArray lower = AsciiLower(name);
    // A name already in lower case finds itself here, so no second entry is made.
    if (symbol* existing = mFunctions.Lookup(lower.constData()))
        return existing;
    const symbol* original = mFunctions.Lookup(name);
    if (!original)
        return nullptr;
    return CopyFunctionEntry(mFunctions, lower.constData(), original, languageID);
}

symbol* ZCalcParser::FunctionEntry(const QString& name) const
{
    symbol* entry = mFunctions.Lookup(name.toUtf8().constData());
    return entry && entry->type == FunctionSymbol ? entry : nullptr;
}

bool ZCalcParser::AddMultiLanguageFunctionTokens(const QString& name, const QList<uint16_t>& languages,
                                                 const QStringList& tokens)
{
    const symbol* entry = FunctionEntry(name);
    if (!entry)
        return false;
    const FuncType type = entry->functionType;
    const uint32_t count = ZCalcFunctionInfo::GetFunctionArgCountOfType(type);
    bool added = false;
    for (int i = 0; i < tokens.size(); ++i)
    {
        const QByteArray token = tokens[i].toUtf8();
        // A token already in the table keeps its meaning, whichever function it belongs to.
        if (mFunctions.Lookup(token.constData()))
            continue;
        // The call stands left of the "or" so that it runs for each new token even after one has
        // succeeded. With two tokens and one language, the second token gets language 0.
        added = AddFunction(token.constData(), type, count, i < languages.size() ? languages[i] : 0) || added;
    }
    return added;
}

bool ZCalcParser::AddMultiLanguageFunctionToken(const QString& name, uint16_t language, const QString& token)
{
    return AddMultiLanguageFunctionTokens(name, {language}, QStringList{token});
}

bool ZCalcParser::RemoveMultiLanguageFunctionTokens(const QString& name, const QList<uint16_t>&,
                                                    const QStringList& tokens)
{
    const symbol* entry = FunctionEntry(name);
    if (!entry)
        return false;
    const FuncType type = entry->functionType;
    bool removed = false;
    for (const QString& token : tokens)
    {
        // The base name is skipped, since removing it would take away the entry the tokens are
        // attached to.
        if (token != name)
            removed = RemoveFunction(token.toUtf8().constData(), type) || removed;
    }
    return removed;
}

bool ZCalcParser::RemoveMultiLanguageFunctionToken(const QString& name, uint16_t, const QString& token)
{
    const symbol* entry = FunctionEntry(name);
    if (entry && token != name)
        RemoveFunction(token.toUtf8().constData(), entry->functionType);
    return false;
}

symbol* ZCalcParser::LookupFunction(const char* name)
{
    if (!name)
        return nullptr;
    symbol* entry = mFunctions.Lookup(name);
    if (!entry)
        entry = LookupFunctionHandlingCaseSensitivity(name);
    if (!entry)
        return nullptr;
    // Checked after both lookups, so a disabled type is hidden under all its spellings while its
    // entries stay in the table, ready to be enabled again.
    if (entry->type == FunctionSymbol && mDisabled.contains(entry->functionType))
        return nullptr;
    return entry;
}

symbol* ZCalcParser::LookupFunctionHandlingCaseSensitivity(const char* name)
{
    if (!name)
        return nullptr;
    const QByteArray lower = AsciiLower(name);
    const symbol* known = mFunctions.Lookup(lower.constData());
    if (!known)
        return nullptr;
    // With "sin" known, typing "SIN" creates an entry "SIN" with language 0, and the next lookup
    // finds it by its exact name.
    return CopyFunctionEntry(mFunctions, name, known, 0);
}

void ZCalcParser::SetFunctionDisabled(FuncType type, bool disable)
{
    if (disable)
    {
        // Keeps each type in the list once, however often it is disabled; a single enabling call
        // undoes them all.
        if (!mDisabled.contains(type))
            mDisabled.append(type);
    }
    else
    {
        mDisabled.removeAll(type);
    }
}
