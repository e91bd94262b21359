#include "ZCalcScopeContainer.h"
#include "ZCalcContainerManager.h"
#include "symbol.h"
#include "symlist.h"

using namespace ZCalcParserLib;

ZCalcScopeContainer::ZCalcScopeContainer(ScopeType scope, bool createsDataSources)
    : mScope(scope), mSymbols(std::make_unique<ZCalcSymbolContainer>()),
      mCreatesDataSources(createsDataSources)
{
}

ZCalcScopeContainer::~ZCalcScopeContainer() = default;

symbol* ZCalcScopeContainer::LookupSymbol(const char* name) const
{
    return mSymbols ? mSymbols->Lookup(name) : nullptr;
}

int ZCalcScopeContainer::NumSymbols() const
{
    return mSymbols ? mSymbols->GetNumSymbols() : 0;
}

symbol* ZCalcScopeContainer::AddNewSymbol(const char* name)
{
    if (!mSymbols)
        return nullptr;
    bool created = false;
    symbol* sym = mSymbols->Lookup(name, true, created);
    if (sym && created)
        sym->scope = mScope;
    return sym;
}

bool ZCalcScopeContainer::EnumerateSymbols(QStringList& names) const
{
    if (!mSymbols)
        return false;
    bool appended = false;
    for (symbol* sym = mSymbols->NextSymbol(nullptr); sym; sym = mSymbols->NextSymbol(sym))
    {
        names.append(QString::fromUtf8(sym->name));
        appended = true;
    }
    return appended;
}

void ZCalcScopeContainer::InitializeSymbols(SymbolType type, double value)
{
    if (!mSymbols)
        return;
    for (symbol* sym = mSymbols->NextSymbol(nullptr); sym; sym = mSymbols->NextSymbol(sym))
    {
        sym->type = type;
        sym->value = value;
    }
}

void ZCalcScopeContainer::NotifyContainersOfInvalidSymbols(ZCalcContainerManager* manager)
{
    if (!manager || !mSymbols)
        return;
    for (symbol* sym = mSymbols->NextSymbol(nullptr); sym; sym = mSymbols->NextSymbol(sym))
        manager->OnSymbolToBeInvalidated(sym, mScope);
}

int ZCalcScopeContainer::ReplaceSymbol(symbol* oldSymbol, symbol* newSymbol, bool, bool)
{
    if (!mSymbols || !oldSymbol)
        return 0;
    for (symbol* sym = mSymbols->NextSymbol(nullptr); sym; sym = mSymbols->NextSymbol(sym))
    {
        if (sym->type == FunctionSymbol)
            continue;
        for (symlist* cell = sym->dependencies; cell; cell = cell->next)
        {
            if (cell->sym == oldSymbol)
            {
                cell->sym = newSymbol;
                break;
            }
        }
    }
    return 0;
}

void ZCalcScopeContainer::SymbolModified(symbol*, SymbolModificationReason, ICalculationTransactionInfo*) {}

void ZCalcScopeContainer::InvalidateDataSymbol(symbol*, bool) {}

void ZCalcScopeContainer::EradicateDataSymbol(symbol*) {}

bool ZCalcScopeContainer::OnDataSetNameChanged(const ExperimentUID&, const ExperimentUID&)
{
    return NotifyDirtyListeners();
}

bool ZCalcScopeContainer::SwitchDataSymbol(symbol*, symbol*)
{
    return false;
}

bool ZCalcScopeContainer::PushScopedSymbolMemento(symbol*, symbol*)
{
    return false;
}

bool ZCalcScopeContainer::PopScopedSymbolMemento(symbol*, symbol*)
{
    return false;
}

bool ZCalcScopeContainer::MatchesScopedSymbolMemento(const symbol*, const QString&) const
{
    return false;
}

bool ZCalcScopeContainer::RecomputeRecentMementoExpressions(symbol*, symbol*)
{
    return false;
}

int ZCalcScopeContainer::GetAssignmentExpressionIndex(const symbol*, bool, bool&) const
{
    return -1;
}

int ZCalcScopeContainer::GetDataSourceExpressionIndex(const ExperimentUID&) const
{
    return -1;
}

void ZCalcScopeContainer::AddToDirtyList(int, bool) {}

bool ZCalcScopeContainer::NotifyDirtyListeners()
{
    return false;
}
