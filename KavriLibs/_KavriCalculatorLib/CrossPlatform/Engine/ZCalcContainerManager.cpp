#include "ZCalcContainerManager.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcScopeContainer.h"
#include "symbol.h"
#include <algorithm>

using namespace ZCalcParserLib;

ZCalcContainerManager::ZCalcContainerManager(ZCalcParser* parser, ZData::IRepository* repository)
    : mParser(parser), mDataSources(std::make_unique<ZCalcDataSourceManager>(repository, this))
{
}

ZCalcContainerManager::~ZCalcContainerManager()
{
    mDataSources.reset();
    mOwned.clear();
}

int ZCalcContainerManager::SlotIndex(ScopeType scope)
{
    switch (scope)
    {
    case InnerScope:
        return 0;
    case DocumentScope:
        return 1;
    case ConstantScope:
        return 2;
    case CurveFitScope:
        return 3;
    case SandboxScope:
        return 4;
    default:
        return -1;
    }
}

ZCalcScopeContainer* ZCalcContainerManager::GetCalculationContainer(ScopeType scope) const
{
    const int slot = SlotIndex(scope);
    return slot < 0 ? nullptr : mSlots[slot];
}

void ZCalcContainerManager::SetCalculationContainer(ZCalcScopeContainer* container)
{
    if (!container)
        return;
    const int slot = SlotIndex(container->GetScopeType());
    if (slot >= 0)
        mSlots[slot] = container;
    container->SetOwner(mParser);
}

void ZCalcContainerManager::UnassignCalculationContainer(ScopeType scope)
{
    const int slot = SlotIndex(scope);
    if (slot >= 0)
        mSlots[slot] = nullptr;
}

ZCalcScopeContainer* ZCalcContainerManager::CreateCalculationContainer(ScopeType scope,
                                                                       bool createsDataSources)
{
    const int slot = SlotIndex(scope);
    if (slot < 0)
        return nullptr;
    if (mSlots[slot])
        return mSlots[slot];
    mOwned.push_back(std::make_unique<ZCalcScopeContainer>(scope, createsDataSources));
    ZCalcScopeContainer* container = mOwned.back().get();
    container->SetOwner(mParser);
    mSlots[slot] = container;
    return container;
}

void ZCalcContainerManager::FreeCalculationContainer(ScopeType scope)
{
    const int slot = SlotIndex(scope);
    ZCalcScopeContainer* container = slot < 0 ? nullptr : mSlots[slot];
    if (!container)
        return;
    container->NotifyContainersOfInvalidSymbols(this);
    mSlots[slot] = nullptr;
    const auto owned = std::find_if(mOwned.begin(), mOwned.end(),
                                    [container](const auto& held) { return held.get() == container; });
    if (owned != mOwned.end())
        mOwned.erase(owned);
}

QList<ZCalcScopeContainer*> ZCalcContainerManager::Existing(std::initializer_list<ScopeType> scopes) const
{
    QList<ZCalcScopeContainer*> containers;
    for (ScopeType scope : scopes)
    {
        if (ZCalcScopeContainer* container = GetCalculationContainer(scope))
            containers.append(container);
    }
    return containers;
}

symbol* ZCalcContainerManager::FindSymbol(const char* name, ScopeType scope) const
{
    QList<ZCalcScopeContainer*> search;
    switch (scope)
    {
    case InnerScope:
        search = Existing({InnerScope, DocumentScope, ConstantScope});
        break;
    case DocumentScope:
        search = Existing({DocumentScope, ConstantScope});
        break;
    case ConstantScope:
        search = Existing({ConstantScope});
        break;
    case CurveFitScope:
    case SandboxScope:
        // A private scope sees only itself and the constants; without it nothing is visible.
        if (!GetCalculationContainer(scope))
            return nullptr;
        search = Existing({scope, ConstantScope});
        break;
    default:
        return nullptr;
    }
    for (ZCalcScopeContainer* container : search)
    {
        if (symbol* found = container->LookupSymbol(name))
            return found;
    }
    return nullptr;
}

symbol* ZCalcContainerManager::AddSymbol(const char* name, ScopeType scope)
{
    ZCalcScopeContainer* container = GetCalculationContainer(scope);
    return container ? container->AddNewSymbol(name) : nullptr;
}

symbol* ZCalcContainerManager::FindDataSource(const ExperimentUID& source) const
{
    return mDataSources ? mDataSources->FindDataSource(source) : nullptr;
}

symbol* ZCalcContainerManager::FindExperimentalConstant(const char* name) const
{
    return mDataSources ? mDataSources->FindExperimentalConstant(name) : nullptr;
}

symbol* ZCalcContainerManager::FindMeasurement(const char* name) const
{
    return mDataSources ? mDataSources->FindMeasurement(name) : nullptr;
}

symbol* ZCalcContainerManager::FindAsMeasurement(const char* name) const
{
    if (!name)
        return nullptr;
    const QByteArray bracketed = '[' + QByteArray(name) + ']';
    return FindMeasurement(bracketed.constData());
}

int ZCalcContainerManager::FindMeasurementUnitID(const symbol* sym, const char* unit) const
{
    return mDataSources ? mDataSources->FindMeasurementUnitID(sym, unit) : -1;
}

ExperimentUID ZCalcContainerManager::FindMeasurementRunID(const symbol* sym, const char* run) const
{
    return mDataSources ? mDataSources->FindMeasurementRunID(sym, run) : ExperimentUID();
}

int ZCalcContainerManager::FindMeasurementDefaultUnitID(const symbol* sym) const
{
    return mDataSources ? mDataSources->FindMeasurementDefaultUnitID(sym) : -1;
}

bool ZCalcContainerManager::AddDataMeasurement(const QString& name, const ExperimentUID& source)
{
    if (!mDataSources)
        return false;
    ZData::IRepository* repository = mDataSources->GetRepository();
    const ZData::IDataSource* dataSource = repository ? repository->GetDataSource(source) : nullptr;
    SymbolType type = OtherColumnSymbol;
    if (dataSource)
        ZCalcDataSourceManager::SymbolTypeOfMeasurement(dataSource->GetDataSourceType(), type);
    return mDataSources->AddDataMeasurement(name, source, nullptr, type, false);
}

QList<ZCalcScopeContainer*> ZCalcContainerManager::ScopesSeeing(const symbol* dataSymbol) const
{
    const symbol* linked = dataSymbol ? dataSymbol->linked : nullptr;
    const ScopeType scope = linked ? linked->scope : NoScope;
    switch (scope)
    {
    case NoScope:
    case ConstantScope:
        return Existing({ConstantScope, DocumentScope, InnerScope});
    case DocumentScope:
        return Existing({DocumentScope, InnerScope});
    case InnerScope:
        return Existing({InnerScope});
    case CurveFitScope:
        return Existing({CurveFitScope});
    case SandboxScope:
        return Existing({SandboxScope});
    default:
        return {};
    }
}

void ZCalcContainerManager::OnDataSourceInvalidated(symbol* dataSymbol, bool keep)
{
    if (!dataSymbol)
        return;
    const SymbolType type = dataSymbol->type;
    dataSymbol->Retype(InvalidatingSymbol);
    for (ZCalcScopeContainer* container : ScopesSeeing(dataSymbol))
        container->InvalidateDataSymbol(dataSymbol, keep);
    dataSymbol->Retype(type);
}

void ZCalcContainerManager::OnSymbolToBeInvalidated(symbol* sym, ScopeType scope)
{
    QList<ZCalcScopeContainer*> containers;
    if (scope == ConstantScope)
        containers = Existing({DocumentScope, InnerScope});
    else if (scope == DocumentScope)
        containers = Existing({InnerScope});
    for (ZCalcScopeContainer* container : containers)
        container->InvalidateDataSymbol(sym, false);
}

void ZCalcContainerManager::OnSymbolToBeEradicated(symbol* dataSymbol)
{
    if (!dataSymbol)
        return;
    for (ZCalcScopeContainer* container : ScopesSeeing(dataSymbol))
        container->EradicateDataSymbol(dataSymbol);
}

void ZCalcContainerManager::OnDataSourceRecovered(symbol* dataSymbol)
{
    if (!dataSymbol)
        return;
    for (ZCalcScopeContainer* container : ScopesSeeing(dataSymbol))
        container->SymbolModified(dataSymbol, ZCalcScopeContainer::DataSourceRecovered, nullptr);
}
