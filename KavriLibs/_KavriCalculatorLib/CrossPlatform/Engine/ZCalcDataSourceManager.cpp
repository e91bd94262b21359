#include "ZCalcDataSourceManager.h"
#include "ICalculationExpression.h"
#include "ICalculationExpressionAccess.h"
#include "ICommonCalculationSource.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ISingleValueDataSource.h"
#include "ZCalcContainerManager.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZDataSetNameChangedEventArgs.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceEventArgs.h"
#include "ZDataSourceReplacedEventArgs.h"
#include "ZDataSourceUndeletedEventArgs.h"
#include "ZDataSummary.h"
#include "ZDataSummaryDefinition.h"
#include "ZDataValue.h"
#include "ZEvent.h"
#include "ZNameChangedEventArgs.h"
#include "ZSingleValueChangedEventArgs.h"
#include "ZUnitConverter.h"
#include "ZUnitInfo.h"
#include "symbol.h"
#include "symlist.h"
#include <QDebug>
#include <cstring>

using namespace ZCalcParserLib;
using ZData::DataSourceType;

namespace
{
QByteArray Bracketed(const QString& name)
{
    return (QLatin1Char('[') + name + QLatin1Char(']')).toUtf8();
}

bool SameName(const symbol* sym, const char* name)
{
    return sym && sym->name && name && std::strcmp(sym->name, name) == 0;
}

// Two records that stand for each other; earlier partners let go so that no record points at one that
// has moved on.
void Link(symbol* a, symbol* b)
{
    for (symbol* side : {a, b})
    {
        if (side->linked && side->linked->linked == side)
            side->linked->SetLinked(nullptr);
    }
    a->SetLinked(b);
    b->SetLinked(a);
}

void Unlink(symbol* sym)
{
    if (sym->linked && sym->linked->linked == sym)
        sym->linked->SetLinked(nullptr);
    sym->SetLinked(nullptr);
}

ZData::IDataSource* RepositorySource(const ZData::IRepository* repository, const ExperimentUID& source)
{
    return repository ? repository->GetDataSource(source) : nullptr;
}

ZData::IDataMeasurement* RepositoryMeasurement(const ZData::IRepository* repository,
                                               const ExperimentUID& source)
{
    return repository ? repository->GetDataMeasurement(source) : nullptr;
}

// What a record for the same data source takes over from the one it stands in for; the defining tree
// is then held by both until the caller says which one keeps it.
void CopyRecord(symbol* to, const symbol* from)
{
    to->Retype(from->type);
    to->SetScope(from->scope);
    to->SetValue(from->value);
    to->SetRepositoryFlag(from->repositoryFlag);
    to->SetDefinition(from->definition);
    to->SetLinked(from->linked);
    to->SetDataSourceID(from->GetDataSourceID());
}

} // namespace

ZCalcDataSourceManager::ZCalcDataSourceManager(ZData::IRepository* repository,
                                               ZCalcContainerManager* containers)
    : mRepository(repository), mContainers(containers)
{
    if (repository)
    {
        repository->DataSourceAdded.AddDelegate(
            MakeDelegate(this, &ZCalcDataSourceManager::OnDataSourceAdded));
        repository->DataSourceDeleted.AddDelegate(
            MakeDelegate(this, &ZCalcDataSourceManager::OnDataSourceRemoved));
        repository->DataSourceUndeleted.AddDelegate(
            MakeDelegate(this, &ZCalcDataSourceManager::OnDataSourceRecovered));
        repository->DataSourceReplaced.AddDelegate(
            MakeDelegate(this, &ZCalcDataSourceManager::OnDataSourceReplaced));
    }
    AddExistingMeasurements();
}

ZCalcDataSourceManager::~ZCalcDataSourceManager()
{
    DisconnectAllEvents();
    mMonitors.clear();
    for (symbol* record = mSymbols.NextSymbol(nullptr); record; record = mSymbols.NextSymbol(record))
    {
        if (mMapped.value(record->GetDataSourceID()) == record)
            mMapped.remove(record->GetDataSourceID());
    }
    RemoveMappedSymbols();
    ClearDeletedSymbols(true);
    mRetired.DeleteAllSymbols();
}

bool ZCalcDataSourceManager::SymbolTypeOfMeasurement(DataSourceType::Enum type, SymbolType& symbolType)
{
    static constexpr SymbolType kTypes[] = {
        SensorColumnSymbol, UserEnteredColumnSymbol, TimeColumnSymbol,  OtherColumnSymbol,
        OtherColumnSymbol,  ModelRangeColumnSymbol,  OtherColumnSymbol, CalculationColumnSymbol};
    if (!DataSourceType::IsDataMeasurement(type))
        return false;
    const int row = type - DataSourceType::SensorMeasurement;
    symbolType = row < int(sizeof kTypes / sizeof kTypes[0]) ? kTypes[row] : OtherColumnSymbol;
    return true;
}

// --- Binding ---

bool ZCalcDataSourceManager::AddExistingMeasurements()
{
    ZData::IRepository* repository = mRepository;
    if (!repository)
        return true;
    ZDataSummaryDefinition definition;
    definition.AddChildGroup(ZDataSummaryType::DataSource);
    ZDataSummary summary;
    repository->GetDataSummaryList(summary, definition, DataSummaryFilter::NotInternal,
                                   ZData::DataSetFilter::NotAutoSet, ZData::GenericMeasurementType::Any,
                                   ZData::UnitType::None, {});
    for (int i = 0; i < summary.GetNumberOfChildren(); ++i)
    {
        const ZDataSummary* child = summary.GetChildAtIndex(i);
        if (child && child->GetType() == ZDataSummaryType::DataSource && child->GetDataSource())
            AddDataSource(child->GetDataSource(), false);
    }
    return true;
}

void ZCalcDataSourceManager::RemoveAllDataSources()
{
    symbol* record = mSymbols.NextSymbol(nullptr);
    while (record)
    {
        if (mMapped.value(record->GetDataSourceID()) == record)
            mMapped.remove(record->GetDataSourceID());
        RemoveDataSourceEventHandlers(RepositorySource(mRepository, record->GetDataSourceID()));
        symbol* next = mSymbols.NextSymbol(record);
        if (mContainers)
            mContainers->OnSymbolToBeEradicated(record);
        mSymbols.DeleteSymbol(record, true);
        record = next;
    }
    mRetired.DeleteAllSymbols();
    mRetired.ClearSymbols();
    RemoveMappedSymbols();
}

bool ZCalcDataSourceManager::RefreshDataSourceSymbols()
{
    RemoveAllDataSources();
    return AddExistingMeasurements();
}

bool ZCalcDataSourceManager::AddDataSource(ZData::IDataSource* source, bool undeleted)
{
    if (!source)
        return false;
    const QString name = source->GetQualifiedLongName();
    const ExperimentUID id = source->GetDataSourceID();
    const DataSourceType::Enum type = source->GetDataSourceType();
    bool bound = false;
    SymbolType symbolType = UndefinedSymbol;
    if (SymbolTypeOfMeasurement(type, symbolType))
        bound = AddDataMeasurement(name, id, source, symbolType, undeleted);
    else if (DataSourceType::IsConstant(type))
        bound = AddSingleValueDataSource(name, id, source);
    if (bound)
        AddDataSourceEventHandlers(source);
    return bound;
}

symbol* ZCalcDataSourceManager::FindRecoverOrCreateDataSourceSymbol(const QByteArray& name,
                                                                    const ExperimentUID& source,
                                                                    bool& created)
{
    created = false;
    symbol* held = mSymbols.Lookup(name.constData());
    if (held && held->GetDataSourceID() != source)
    {
        // The name belongs to another source: this one is reachable by its identifier only.
        if (symbol* deleted = RemoveDeletedSymbol(name.constData(), source))
            return deleted;
        if (symbol* mapped = mMapped.value(source, nullptr))
            return mapped;
        return ZCalcSymbolContainer::CreateSymbol(name.constData());
    }
    if (!held)
    {
        if (symbol* deleted = RemoveDeletedSymbol(name.constData(), source))
            return mSymbols.AddSymbol(deleted);
        return mSymbols.Lookup(name.constData(), true, created);
    }
    return held;
}

bool ZCalcDataSourceManager::AddDataMeasurement(const QString& name, const ExperimentUID& source,
                                                ZData::IDataSource* dataSource, SymbolType type,
                                                bool undeleted)
{
    bool created = false;
    symbol* record = FindRecoverOrCreateDataSourceSymbol(Bracketed(name), source, created);
    if (!record)
        return false;
    record->Retype(type);
    record->SetScope(DataSourceScope);
    record->SetValue(0.0);
    record->SetDataSourceID(source);
    record->SetRepositoryFlag(1);
    if (!record->linked)
    {
        if (symbol* local = FindLocalSymbolOfRepositorySymbol(record, dataSource))
            Link(record, local);
    }
    if (undeleted && type != CalculationColumnSymbol && mContainers)
        mContainers->OnDataSourceRecovered(record);
    CarefullyAddMappedSymbol(source, record);
    return true;
}

bool ZCalcDataSourceManager::AddSingleValueDataSource(const QString& name, const ExperimentUID& source,
                                                      ZData::IDataSource* dataSource)
{
    bool created = false;
    symbol* record = FindRecoverOrCreateDataSourceSymbol(Bracketed(name), source, created);
    if (!record)
        return false;
    double value = 0.0;
    const auto* single =
        dynamic_cast<const ZData::ISingleValueDataSource*>(RepositorySource(mRepository, source));
    ZDataValue current;
    if (single && single->GetDataValueInBaseUnit(current) == ZData::DataError::NoError)
        value = current.GetRealOrNaN();
    record->Retype(FixedValueSymbol);
    record->SetScope(DataSourceScope);
    record->SetValue(value);
    record->SetDataSourceID(source);
    record->SetRepositoryFlag(1);
    if (!record->linked)
    {
        if (symbol* local = FindLocalSymbolOfRepositorySymbol(record, dataSource))
            Link(record, local);
    }
    CarefullyAddMappedSymbol(source, record);
    return true;
}

symbol* ZCalcDataSourceManager::FindLocalSymbolOfRepositorySymbol(const symbol*,
                                                                  ZData::IDataSource* dataSource) const
{
    // The scope symbol a calculated source publishes is the assignment of the expression bound to it.
    ZData::ICommonCalculationSource* calculation = ZCalcExpressionHelper::GetCalculationInterface(dataSource);
    ZCalcParserLib::ICalculationExpressionAccess* access =
        calculation ? ZCalcManager::ExpressionAccessOf(calculation->GetCalculationExpression()) : nullptr;
    return access ? access->GetExpressionAssignmentSymbol() : nullptr;
}

void ZCalcDataSourceManager::CarefullyAddMappedSymbol(const ExperimentUID& source, symbol* sym)
{
    symbol* before = mMapped.value(source, nullptr);
    // Trees may still point at the record it replaces, so it stays allocated.
    if (before && before != sym)
        Retire(before);
    mMapped.insert(source, sym);
}

void ZCalcDataSourceManager::Retire(symbol* record)
{
    if (!record)
        return;
    if (record->name && mSymbols.Lookup(record->name) == record)
        mSymbols.RemoveSymbol(record);
    mDeleted.removeAll(record);
    for (auto it = mMapped.begin(); it != mMapped.end();)
        it = it.value() == record ? mMapped.erase(it) : std::next(it);
    Unlink(record);
    if (!mRetired.ContainsSymbol(record))
        mRetired.AddSymbol(record);
}

void ZCalcDataSourceManager::AddDeletedSymbol(symbol* record)
{
    if (!record)
        return;
    for (const symbol* deleted : qAsConst(mDeleted))
    {
        if (deleted->GetDataSourceID() == record->GetDataSourceID() && SameName(deleted, record->name))
        {
            if (deleted != record)
                Retire(record);
            return;
        }
    }
    mDeleted.append(record);
}

symbol* ZCalcDataSourceManager::RemoveDeletedSymbol(const char* name, const ExperimentUID& source)
{
    for (int i = 0; i < mDeleted.size(); ++i)
    {
        if (mDeleted[i]->GetDataSourceID() == source && SameName(mDeleted[i], name))
            return mDeleted.takeAt(i);
    }
    return nullptr;
}

void ZCalcDataSourceManager::ClearDeletedSymbols(bool destroy)
{
    if (destroy)
    {
        for (symbol* record : qAsConst(mDeleted))
            ZCalcSymbolContainer::DestroySymbol(record);
    }
    mDeleted.clear();
}

void ZCalcDataSourceManager::RemoveMappedSymbols()
{
    for (symbol* record : qAsConst(mMapped))
    {
        if (!(record->name && mSymbols.Lookup(record->name) == record))
            ZCalcSymbolContainer::DestroySymbol(record);
    }
    mMapped.clear();
}

symbol* ZCalcDataSourceManager::RemoveDataSourceSymbol(const ExperimentUID& source, bool& notInTable)
{
    notInTable = false;
    symbol* mapped = mMapped.take(source);
    symbol* held = mSymbols.RemoveSymbol(source);
    if (!mapped)
    {
        notInTable = !held;
        return held;
    }
    if (mapped->name && !held && mSymbols.Lookup(mapped->name))
    {
        notInTable = true;
        return mapped;
    }
    if (mapped->name)
    {
        // The name stays bound: the next source holding it takes it over.
        for (symbol* other : qAsConst(mMapped))
        {
            if (other != mapped && SameName(other, mapped->name))
            {
                mSymbols.AddSymbol(other);
                break;
            }
        }
    }
    if (held && held != mapped)
        Retire(mapped);
    if (held)
        return held;
    notInTable = true;
    return mapped;
}

symbol* ZCalcDataSourceManager::RemoveDataSourceSymbol(const ExperimentUID& source, const QString& name,
                                                       bool& notInTable)
{
    if (symbol* record = RemoveDataSourceSymbol(source, notInTable))
        return record;
    const QByteArray bracketed = Bracketed(name);
    symbol* stored = mSymbols.Lookup(bracketed.constData());
    if (!stored)
        return nullptr;
    if (stored->GetDataSourceID() == source)
        return mSymbols.RemoveSymbol(stored);
    Retire(RemoveDeletedSymbol(bracketed.constData(), source));
    return nullptr;
}

// --- Repository and source events ---

void ZCalcDataSourceManager::OnDataSourceAdded(ZData::IRepository&, ZData::ZDataSourceEventArgs& args)
{
    AddDataSource(args.GetDataSource(), false);
}

void ZCalcDataSourceManager::OnDataSourceRecovered(ZData::IRepository&,
                                                   ZData::ZDataSourceUndeletedEventArgs& args)
{
    AddDataSource(args.GetDataSource(), true);
}

void ZCalcDataSourceManager::OnDataSourceRemoved(ZData::IRepository&,
                                                 ZData::ZDataSourceDeletedEventArgs& args)
{
    ZData::IDataSource* source = args.GetDataSource();
    if (!source)
        return;
    const ExperimentUID id = source->GetDataSourceID();
    const bool kept = args.IsRecoverable();
    bool notInTable = false;
    symbol* record = RemoveDataSourceSymbol(id, source->GetQualifiedLongName(), notInTable);
    RemoveDataSourceEventHandlers(source);
    if (record && record->GetDataSourceID() == id && mContainers)
        mContainers->OnDataSourceInvalidated(record, kept);
    if (!record)
        return;
    // A record outside the table, or one removed for good, may still be read by trees: it is retired,
    // never freed here.
    if (kept && !notInTable)
        AddDeletedSymbol(record);
    else
        Retire(record);
}

void ZCalcDataSourceManager::OnDataSourceReplaced(ZData::IRepository&,
                                                  ZData::ZDataSourceReplacedEventArgs& args)
{
    symbol* oldRecord = mMapped.value(args.GetOldDataSourceID(), nullptr);
    symbol* newRecord = mMapped.value(args.GetNewDataSourceID(), nullptr);
    if (!oldRecord || !newRecord)
        return;
    for (ZCalcScopeContainer* container : Containers({ConstantScope, DocumentScope, InnerScope}))
        container->SwitchDataSymbol(oldRecord, newRecord);
}

void ZCalcDataSourceManager::OnDataNameChanged(ZData::IDataSource& source, ZData::ZNameChangedEventArgs& args)
{
    static constexpr int LongNameKind = 2;
    if (args.GetNameKind() == LongNameKind)
        HandleNameChanged(source, args.GetOldName());
}

void ZCalcDataSourceManager::OnQualifierNameChanged(ZData::IDataSource& source)
{
    HandleNameChanged(source, QString());
}

void ZCalcDataSourceManager::HandleNameChanged(ZData::IDataSource& source, const QString& oldName)
{
    const ExperimentUID id = source.GetDataSourceID();
    bool notInTable = false;
    symbol* oldRecord = oldName.isEmpty() ? RemoveDataSourceSymbol(id, notInTable)
                                          : RemoveDataSourceSymbol(id, oldName, notInTable);
    if (!oldRecord)
        return;
    const QString newName = source.GetQualifiedLongName();
    symbol* local = oldRecord->linked;
    const ScopeType scope = GetScopeOfSymbol(local);
    ZCalcScopeContainer* container = Container(scope);
    symbol* repo = GetDataSourceSymbol(source);

    symbol* newLocal = nullptr;
    bool created = false;
    bool restoring = false;
    bool mementoPushed = false;
    if (container && local)
    {
        restoring = container->MatchesScopedSymbolMemento(local, newName);
        newLocal = GetContainedSymbol(container, newName, created);
        if (!restoring && newLocal && !created && newLocal->type == UndefinedSymbol)
        {
            mementoPushed = container->PushScopedSymbolMemento(local, newLocal);
            newLocal->Retype(local->type);
            newLocal->SetDataSourceID(local->GetDataSourceID());
        }
    }
    if (!repo)
    {
        if (notInTable)
            Retire(oldRecord);
        else
            AddDeletedSymbol(oldRecord);
        return;
    }
    ReplaceRepositorySymbol(oldRecord, repo);
    if (newLocal && newLocal != local)
    {
        if (ZCalcNodeHelper::SymbolDependsOnSymbol(newLocal, local, true))
        {
            ZCalcNodeHelper::RemoveSymbolDependency(newLocal, local);
            ReplaceScopedSymbol(scope, local, newLocal, true, restoring);
            ZCalcNodeHelper::AddSymbolDependency(newLocal, local);
        }
        else
        {
            // Turning a rename back gives the old symbol its earlier identifier: the new one keeps the
            // source.
            const ExperimentUID localID = local->GetDataSourceID();
            ReplaceScopedSymbol(scope, local, newLocal, created, restoring);
            newLocal->SetDataSourceID(localID);
            ZCalcNodeHelper::DestroySymbolList(newLocal->dependencies);
            newLocal->SetDependencies(ZCalcNodeHelper::CloneSymbolList(local->dependencies));
        }
    }
    mMapped.insert(repo->GetDataSourceID(), repo);
    if (newLocal)
        Link(repo, newLocal);
    Retire(oldRecord);
    if (mementoPushed)
        container->RecomputeRecentMementoExpressions(local, newLocal);
}

symbol* ZCalcDataSourceManager::GetDataSourceSymbol(ZData::IDataSource& source)
{
    const ExperimentUID id = source.GetDataSourceID();
    if (symbol* mapped = mMapped.value(id, nullptr))
        return mapped;
    bool created = false;
    const QByteArray name = Bracketed(source.GetQualifiedLongName());
    symbol* record = mSymbols.Lookup(name.constData(), true, created);
    if (!record || created || record->GetDataSourceID() == id)
        return record;
    symbol* copy = ZCalcSymbolContainer::CreateSymbol(name.constData());
    CopyRecord(copy, record);
    copy->SetDataSourceID(id);
    return copy;
}

symbol* ZCalcDataSourceManager::GetContainedSymbol(ZCalcScopeContainer* container, const QString& name,
                                                   bool& created)
{
    created = false;
    const QByteArray utf8 = name.toUtf8();
    if (symbol* found = container->LookupSymbol(utf8.constData()))
        return found;
    symbol* added = container->AddNewSymbol(utf8.constData());
    if (added)
    {
        added->SetDelimiterUse(
            NameRequiresDelimiter(utf8.constData(), mContainers ? mContainers->GetParser() : nullptr));
        created = true;
    }
    return added;
}

ScopeType ZCalcDataSourceManager::GetScopeOfSymbol(const symbol* record) const
{
    if (!record)
        return NoScope;
    if (record->scope != NoScope)
        return record->scope;
    for (ScopeType scope : {InnerScope, DocumentScope, ConstantScope})
    {
        ZCalcScopeContainer* container = Container(scope);
        if (container && container->LookupSymbol(record->name) == record)
            return scope;
    }
    return NoScope;
}

void ZCalcDataSourceManager::ReplaceRepositorySymbol(symbol* oldRecord, symbol* newRecord)
{
    if (oldRecord != newRecord)
    {
        CopyRecord(newRecord, oldRecord);
    }
    for (ZCalcScopeContainer* container : Containers({InnerScope, DocumentScope, ConstantScope}))
        container->ReplaceSymbol(oldRecord, newRecord, false, false);
}

void ZCalcDataSourceManager::ReplaceScopedSymbol(ScopeType scope, symbol* oldSymbol, symbol* newSymbol,
                                                 bool copy, bool restoring)
{
    if (!oldSymbol || !newSymbol)
        return;
    if (copy)
    {
        CopyRecord(newSymbol, oldSymbol);
        // The defining tree has one owner: it moves with the name.
        oldSymbol->SetDefinition(nullptr);
    }
    QList<ZCalcScopeContainer*> containers;
    if (scope == ConstantScope)
        containers = Containers({ConstantScope, DocumentScope, InnerScope});
    else if (scope == DocumentScope)
        containers = Containers({DocumentScope, InnerScope});
    else if (scope == InnerScope)
        containers = Containers({InnerScope});
    for (ZCalcScopeContainer* container : containers)
        container->ReplaceSymbol(oldSymbol, newSymbol, restoring, false);
    if (restoring)
    {
        if (ZCalcScopeContainer* own = Container(scope))
            own->PopScopedSymbolMemento(oldSymbol, newSymbol);
    }
}

void ZCalcDataSourceManager::OnBaseUnitChanged(ZData::IDataSource& source, ZData::ZUnitChangedEventArgs&)
{
    const symbol* record = mSymbols.Lookup(Bracketed(source.GetQualifiedLongName()).constData());
    ZCalcScopeContainer* container = Container(DocumentScope);
    if (!record || !record->linked || !container)
        return;
    bool bound = false;
    const int index = container->GetAssignmentExpressionIndex(record->linked, true, bound);
    if (index < 0)
        return;
    container->AddToDirtyList(index, false);
    container->NotifyDirtyListeners();
}

void ZCalcDataSourceManager::OnDefaultNumberFormatterChanged(ZData::IDataSource& source,
                                                             ZData::ZNumberFormatterChangedEventArgs&)
{
    const symbol* record = mSymbols.Lookup(Bracketed(source.GetQualifiedLongName()).constData());
    ZCalcScopeContainer* container = record && record->linked ? Container(record->linked->scope) : nullptr;
    if (!container)
        return;
    const int index = container->GetDataSourceExpressionIndex(source.GetDataSourceID());
    if (index >= 0)
        container->AddToDirtyList(index, true);
}

void ZCalcDataSourceManager::OnDataValueChanged(ZData::ISingleValueDataSource& source,
                                                ZData::ZSingleValueChangedEventArgs& args)
{
    symbol* record = mSymbols.Lookup(Bracketed(source.GetLongName()).constData());
    if (!record)
        return;
    record->SetValue(args.GetNewValue().GetRealOrNaN());
    for (ZCalcScopeContainer* container : Containers({InnerScope, DocumentScope, ConstantScope}))
        container->SymbolModified(record, ZCalcScopeContainer::DataValueChanged, nullptr);
}

void ZCalcDataSourceManager::AddDataSourceEventHandlers(ZData::IDataSource* source)
{
    if (!source)
        return;
    source->NameChanged.AddDelegate(MakeDelegate(this, &ZCalcDataSourceManager::OnDataNameChanged));
    source->QualifierNameChanged.AddDelegate(
        MakeDelegate(this, &ZCalcDataSourceManager::OnQualifierNameChanged));
    source->BaseUnitChanged.AddDelegate(MakeDelegate(this, &ZCalcDataSourceManager::OnBaseUnitChanged));
    const DataSourceType::Enum type = source->GetDataSourceType();
    if (!DataSourceType::IsConstant(type))
        return;
    if (auto* single = dynamic_cast<ZData::ISingleValueDataSource*>(source))
        single->DataValueChanged.AddDelegate(MakeDelegate(this, &ZCalcDataSourceManager::OnDataValueChanged));
    if (type == DataSourceType::ImmediateCalculation)
        source->DefaultNumberFormatterChanged.AddDelegate(
            MakeDelegate(this, &ZCalcDataSourceManager::OnDefaultNumberFormatterChanged));
}

void ZCalcDataSourceManager::RemoveDataSourceEventHandlers(ZData::IDataSource* source)
{
    if (!source)
        return;
    source->NameChanged.RemoveDelegate(MakeDelegate(this, &ZCalcDataSourceManager::OnDataNameChanged));
    source->QualifierNameChanged.RemoveDelegate(
        MakeDelegate(this, &ZCalcDataSourceManager::OnQualifierNameChanged));
    source->BaseUnitChanged.RemoveDelegate(MakeDelegate(this, &ZCalcDataSourceManager::OnBaseUnitChanged));
    if (auto* single = dynamic_cast<ZData::ISingleValueDataSource*>(source))
        single->DataValueChanged.RemoveDelegate(
            MakeDelegate(this, &ZCalcDataSourceManager::OnDataValueChanged));
    source->DefaultNumberFormatterChanged.RemoveDelegate(
        MakeDelegate(this, &ZCalcDataSourceManager::OnDefaultNumberFormatterChanged));
}

ZCalcScopeContainer* ZCalcDataSourceManager::Container(ScopeType scope) const
{
    return mContainers ? mContainers->GetCalculationContainer(scope) : nullptr;
}

QList<ZCalcScopeContainer*> ZCalcDataSourceManager::Containers(std::initializer_list<ScopeType> scopes) const
{
    QList<ZCalcScopeContainer*> containers;
    for (ScopeType scope : scopes)
    {
        if (ZCalcScopeContainer* container = Container(scope))
            containers.append(container);
    }
    return containers;
}

// --- Lookups ---

symbol* ZCalcDataSourceManager::FindMeasurement(const char* name) const
{
    return mSymbols.Lookup(name);
}

symbol* ZCalcDataSourceManager::FindExperimentalConstant(const char* name) const
{
    symbol* record = mSymbols.Lookup(name);
    return record && record->type == FixedValueSymbol ? record : nullptr;
}

symbol* ZCalcDataSourceManager::FindDataSource(const ExperimentUID& source) const
{
    if (!source.IsNull())
    {
        const auto mapped = mMapped.constFind(source);
        if (mapped != mMapped.constEnd())
            return *mapped;
    }
    const ZData::IDataSource* dataSource = RepositorySource(mRepository, source);
    return dataSource ? mSymbols.Lookup(Bracketed(dataSource->GetQualifiedLongName()).constData()) : nullptr;
}

symbol* ZCalcDataSourceManager::FindRepositorySymbolOfLocalSymbol(const symbol* local) const
{
    if (!local)
        return nullptr;
    if (!local->GetDataSourceID().IsNull())
    {
        const auto mapped = mMapped.constFind(local->GetDataSourceID());
        if (mapped != mMapped.constEnd())
            return *mapped;
    }
    return local->name ? mSymbols.Lookup(('[' + QByteArray(local->name) + ']').constData()) : nullptr;
}

bool ZCalcDataSourceManager::AssociateScopedSymbolWithDataSymbol(symbol* local)
{
    symbol* record = FindRepositorySymbolOfLocalSymbol(local);
    if (!local || !record)
        return false;
    Link(local, record);
    return true;
}

int ZCalcDataSourceManager::FindMeasurementUnitID(const symbol* sym, const char* unit) const
{
    if (!sym || !unit)
        return -1;
    const ZData::IDataSource* source = RepositorySource(mRepository, sym->GetDataSourceID());
    if (!source)
        return -1;
    QList<ZData::UnitInfo> units;
    source->GetListOfValidUnits(units);
    const QString wanted = QString::fromUtf8(unit);
    for (const ZData::UnitInfo& info : qAsConst(units))
    {
        if (info.unitName == wanted)
            return info.unitType;
    }
    return -1;
}

ExperimentUID ZCalcDataSourceManager::FindMeasurementRunID(const symbol* sym, const char* run) const
{
    if (!sym || !run)
        return ZData::NullSetID;
    const ZData::IDataMeasurement* measurement = RepositoryMeasurement(mRepository, sym->GetDataSourceID());
    if (!measurement)
        return ZData::NullSetID;
    QList<ZData::IDataInfo*> sets;
    measurement->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
    const QString wanted = QString::fromUtf8(run);
    for (const ZData::IDataInfo* set : qAsConst(sets))
    {
        if (set && set->GetName() == wanted)
            return set->GetDataSetID();
    }
    return ZData::NullSetID;
}

int ZCalcDataSourceManager::FindMeasurementDefaultUnitID(const symbol* sym) const
{
    const ZData::IDataSource* source = sym ? RepositorySource(mRepository, sym->GetDataSourceID()) : nullptr;
    return source ? source->GetDefaultUnit() : -1;
}

bool ZCalcDataSourceManager::GetDataSetGroupNumberFromID(bool, const ExperimentUID& source,
                                                         const ExperimentUID& dataSet,
                                                         ZData::DataParameter::DataGroup::Enum& group,
                                                         unsigned int& number) const
{
    const ZData::IDataMeasurement* measurement = RepositoryMeasurement(mRepository, source);
    const ZData::IDataInfo* info = measurement ? measurement->GetDataInfo(dataSet) : nullptr;
    if (!info)
        return false;
    group = info->GetDataGroup();
    number = info->GetDataGroupNumber();
    return true;
}

bool ZCalcDataSourceManager::UnitConvertDataSourceValue(const ZData::IRepository* repository,
                                                        const ExperimentUID& source,
                                                        ZData::UnitType::Enum unit, ZDataValue& value)
{
    const ZData::IDataSource* dataSource = RepositorySource(repository, source);
    if (!dataSource)
        return false;
    ZUnitConverter converter;
    if (converter.SetInUnit(dataSource->GetBaseUnit()) != ZUnitConverter::Ready ||
        converter.SetOutUnit(unit) != ZUnitConverter::Ready)
        return false;
    converter.ConvertDataValueOut(value);
    return true;
}

// --- Data-set name monitors ---

int ZCalcDataSourceManager::FindDataSetNameChangeMonitor(const ExperimentUID& source,
                                                         const ExperimentUID& dataSet) const
{
    for (int i = 0; i < mMonitors.size(); ++i)
    {
        if (mMonitors[i].source == source && mMonitors[i].dataSet == dataSet)
            return i;
    }
    return -1;
}

void ZCalcDataSourceManager::SubscribeToDataSet(const Monitor& monitor, bool subscribe)
{
    const ZData::IDataMeasurement* measurement = RepositoryMeasurement(mRepository, monitor.source);
    ZData::IDataInfo* info = measurement ? measurement->GetDataInfo(monitor.dataSet) : nullptr;
    if (!info)
        return;
    const auto delegate = MakeDelegate(this, &ZCalcDataSourceManager::OnDataSetNameChanged);
    if (subscribe)
        info->DataSetNameChanged.AddDelegate(delegate);
    else
        info->DataSetNameChanged.RemoveDelegate(delegate);
}

bool ZCalcDataSourceManager::IncrementDataSetNameChangeMonitor(const ExperimentUID& source,
                                                               const ExperimentUID& dataSet)
{
    const int index = FindDataSetNameChangeMonitor(source, dataSet);
    if (index >= 0)
    {
        ++mMonitors[index].count;
        return false;
    }
    const ZData::IDataMeasurement* measurement = RepositoryMeasurement(mRepository, source);
    if (!measurement || !measurement->GetDataInfo(dataSet))
        return false;
    mMonitors.append({source, dataSet, 1});
    SubscribeToDataSet(mMonitors.last(), true);
    return false;
}

bool ZCalcDataSourceManager::DecrementDataSetNameChangeMonitor(const ExperimentUID& source,
                                                               const ExperimentUID& dataSet)
{
    const int index = FindDataSetNameChangeMonitor(source, dataSet);
    if (index < 0 || --mMonitors[index].count > 0)
        return false;
    const Monitor monitor = mMonitors.takeAt(index);
    SubscribeToDataSet(monitor, false);
    return true;
}

void ZCalcDataSourceManager::ClearDataSetNameChangeMonitors()
{
    for (const Monitor& monitor : qAsConst(mMonitors))
        SubscribeToDataSet(monitor, false);
    mMonitors.clear();
}

void ZCalcDataSourceManager::OnDataSetNameChanged(ZData::IDataInfo& dataSet,
                                                  ZData::ZDataSetNameChangedEventArgs&)
{
    const ZDataToken token = dataSet.GetDataToken();
    for (ZCalcScopeContainer* container : Containers({InnerScope, DocumentScope, ConstantScope}))
        container->OnDataSetNameChanged(token.GetDataSourceID(), token.GetDataSetID());
}

// --- Debug listing ---

void ZCalcDataSourceManager::ReportSymbols(bool detailed)
{
    if (!detailed)
    {
        mSymbols.ListSymbols(0);
        return;
    }
    const auto line = [](int number, const symbol* record)
    {
        return QStringLiteral("%1: %2 ( stype = %3, ftype = %4, value = %5 ) ID = %6")
            .arg(number)
            .arg(QString::fromUtf8(record->name))
            .arg(int(record->type))
            .arg(int(quintptr(static_cast<const ASTNode*>(record->definition))))
            .arg(QString::number(record->value, 'g'))
            .arg(record->GetDataSourceID().ToString());
    };
    qDebug().noquote() << QStringLiteral("# Mapped symbols found = %1").arg(mMapped.size());
    int number = 0;
    for (auto it = mMapped.constBegin(); it != mMapped.constEnd(); ++it)
    {
        const symbol* record = it.value();
        if (!record->name)
            continue;
        const symbol* stored = mSymbols.Lookup(record->name);
        const bool bound = stored && stored->GetDataSourceID() == record->GetDataSourceID();
        qDebug().noquote() << (bound ? QString() : QStringLiteral("*")) + line(number++, record);
    }
    qDebug().noquote() << QStringLiteral("# Deleted symbols found = %1").arg(mDeleted.size());
    for (int i = 0; i < mDeleted.size(); ++i)
        qDebug().noquote() << line(i, mDeleted[i]);
}
