/*
 * Turns identifiers into live sources and passes the calculator's requests on to them. Most
 * lookups go through SourceOf, so a missing repository and an unknown identifier both end as a
 * null source. GetCalculationInterface then picks the interface that fits the source's type, and
 * binding, morphing and removal work through that. A new source is created, may be bound to an
 * expression while still outside the store, and is then committed, which hands over its ownership.
 * The type, set count and dependency queries turn to the import repositories for sources the main
 * repository does not hold.
 */
#include "ZCalcExpressionHelper.h"
#include "ASTNode.h"
#include "ICalculationExpression.h"
#include "ICalculationMeasurement.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IImmediateCalculation.h"
#include "IImportRepository.h"
#include "IModelRangeMeasurement.h"
#include "IRepository.h"
#include "ZCalcManager.h"
#include "ZCalcNodeArray.h"
#include "ZCalcTransformHelper.h"
#include "ZDataIdentifiers.h"
#include "ZNumberFormatter.h"
#include "symbol.h"

using namespace ZCalcParserLib;
using ZData::DataSourceType;

namespace
{
ZData::IRepository* Store()
{
    return ZCalcManager::StartedRepository();
}

// Looks the source up afresh on each call, so a source removed in between is not reached through
// an old pointer kept here.
ZData::IDataSource* SourceOf(const ExperimentUID& id)
{
    ZData::IRepository* repository = Store();
    return repository ? repository->GetDataSource(id) : nullptr;
}

const QList<IImportRepository*>* ImportRepositories()
{
    ZCalcManager* manager = ZCalcManager::Instance();
    // Points at the manager's own list, not at a copy, so use the result at once and do not store
    // it.
    return manager ? &manager->GetImportRepositories() : nullptr;
}

// The node type has to be tested before left.sym is read: in other nodes the same field holds
// something else, such as a transform or a number. A BadAssignment counts too, so its symbol is
// also given an identifier on commit.
bool OwnsAssignedSymbol(const ASTNode* root)
{
    return root && (root->type == Assignment || root->type == BadAssignment) && root->left.sym;
}

// A calculated measurement's own interface, for what only those columns do.
ZData::ICalculationMeasurement* CalculationMeasurementOf(const ExperimentUID& id)
{
    ZData::IDataSource* source = SourceOf(id);
    if (!source || source->GetDataSourceType() != DataSourceType::Calculation)
        return nullptr;
    return dynamic_cast<ZData::ICalculationMeasurement*>(source);
}
} // namespace

// Accepts null and answers null, which lets callers pass the result of a lookup straight in and
// test once. A result that is not null therefore also proves that the source exists.
ZData::ICommonCalculationSource* ZCalcExpressionHelper::GetCalculationInterface(ZData::IDataSource* source)
{
    if (!source)
        return nullptr;
    switch (source->GetDataSourceType())
    {
    case DataSourceType::ImmediateCalculation:
        return dynamic_cast<ZData::IImmediateCalculation*>(source);
    case DataSourceType::ModelRange:
        return dynamic_cast<ZData::IModelRangeMeasurement*>(source);
    case DataSourceType::Calculation:
        return dynamic_cast<ZData::ICalculationMeasurement*>(source);
    default:
        return nullptr;
    }
}

ZData::IDataSource* ZCalcExpressionHelper::GetCalculationDataSource(const ExperimentUID& id)
{
    return SourceOf(id);
}

ZData::IDataSource* ZCalcExpressionHelper::RestoreCalculationDataSource(const ExperimentUID& id)
{
    return RecoverCalculationDataSource(id) ? SourceOf(id) : nullptr;
}

// Answers only whether the recovery worked; RestoreCalculationDataSource looks the source up again
// afterwards to get the pointer.
bool ZCalcExpressionHelper::RecoverCalculationDataSource(const ExperimentUID& id)
{
    ZData::IRepository* repository = Store();
    return repository && repository->RecoverDataSource(id);
}

// The flag tests run in order, and the first match decides. With info 0x82 both bit 7 and bit 1
// are set, and the result is a calculated measurement; with info 0x02 and behaviour 0 it is a
// model range; with both words 0 it is an immediate calculation.
ZData::IDataSource* ZCalcExpressionHelper::CreateCalculationDataSource(const QString& name, ASTNode* root,
                                                                       uint64_t info, uint64_t behaviour,
                                                                       bool commit)
{
    ZData::IRepository* repository = Store();
    if (!repository)
        return nullptr;
    constexpr uint64_t kForcesCalculatedColumn = uint64_t(1) << 7;
    constexpr uint64_t kModelRange = uint64_t(1) << 1;
    // Covers the low eight bits of the behaviour word, so one set bit there is enough to force a
    // calculated column, whatever the info word says.
    constexpr uint64_t kOwnedMeasurements = 0xFFu;
    ZData::IDataSource* source = nullptr;
    if ((info & kForcesCalculatedColumn) || (behaviour & kOwnedMeasurements))
    {
        source = repository->CreateCalculationMeasurement(name);
    }
    else if (info & kModelRange)
    {
        // The range starts with zeros in its numeric arguments; nothing is taken from the root
        // here.
        source = repository->CreateModelRange(name, 0.0, 0.0, 0);
    }
    else
    {
        ZData::IImmediateCalculation* immediate = repository->CreateImmediateCalculation(name);
        // An immediate calculation refuses values it is handed; the offer is made all the same.
        if (immediate && root && root->state == Evaluated)
            immediate->SetDataValue(ZDataValue(root->value));
        source = immediate;
    }
    // A source the store refuses is freed there.
    if (source && commit && CommitCalculationDataSource(source, root).IsNull())
        return nullptr;
    // Without commit the store does not own this pointer yet, so the caller still has to pass it
    // to CommitCalculationDataSource.
    return source;
}

ExperimentUID ZCalcExpressionHelper::CommitCalculationDataSource(ZData::IDataSource* source, ASTNode* root)
{
    ZData::IRepository* repository = Store();
    if (!source || !repository)
        return ZData::NullDataSourceID;
    // Read before the source is handed over, because a refusal frees the source and the pointer
    // must not be touched after that.
    const ExperimentUID id = source->GetDataSourceID();
    if (!repository->AddDataSource(std::unique_ptr<ZData::IDataSource>(source)))
        return ZData::NullDataSourceID;
    // Done after the store has accepted the source, so a refused commit leaves the symbol with the
    // identifier it had.
    if (!id.IsNull() && OwnsAssignedSymbol(root))
        root->left.sym->SetDataSourceID(id);
    return id;
}

void ZCalcExpressionHelper::SetCalculationMeasurementExpression(
    ZData::IDataSource* source, ZCalculationSupport::ICalculationExpression* expression, bool compute)
{
    if (!source)
        return;
    if (ZData::ICommonCalculationSource* calculation = GetCalculationInterface(source))
        calculation->SetCalculationExpression(expression, compute, false);
    // Visibility is only ever taken away here. An expression that prefers to be visible leaves the
    // source's setting as it was, and so does a null expression.
    if (expression && !expression->PrefersToBeVisible())
        source->SetVisible(false);
}

ZData::IDataSource* ZCalcExpressionHelper::ReconnectToDataSource(
    const ExperimentUID& id, ZCalculationSupport::ICalculationExpression* expression, bool reevaluate)
{
    ZData::IDataSource* source = SourceOf(id);
    ZData::ICommonCalculationSource* calculation = GetCalculationInterface(source);
    // This also covers an unknown identifier, since a null source has no calculation interface;
    // source can be used without a further test below.
    if (!calculation)
        return nullptr;
    if (source->GetDataSourceType() != DataSourceType::Calculation)
    {
        // Model ranges and immediate calculations compute as soon as they are bound, so the
        // reevaluate argument has no effect on them.
        calculation->SetCalculationExpression(expression, true, true);
        return source;
    }
    // A calculated column is bound without computing, so that reconnecting does not recompute it
    // unless the caller asks.
    calculation->SetCalculationExpression(expression, false, true);
    // The static cast is valid because the type test above has left Calculation as the one
    // remaining kind, for which GetCalculationInterface returns an ICalculationMeasurement.
    if (reevaluate)
        static_cast<ZData::ICalculationMeasurement*>(calculation)->ReevaluateExpression(true);
    return source;
}

bool ZCalcExpressionHelper::RemoveCalculationDataSource(const ExperimentUID& id, bool permanently)
{
    ZData::IRepository* repository = Store();
    if (id.IsNull() || !repository)
        return false;
    // The expression is detached before the source is removed. A source kept for undo would
    // otherwise still refer to an expression that may be on its way out, as when
    // ZCalcInternalExpression's destructor calls this.
    if (ZData::ICommonCalculationSource* calculation = GetCalculationInterface(SourceOf(id)))
        calculation->SetCalculationExpression(nullptr, true, false);
    // The store's flag keeps the source for undo.
    return repository->RemoveDataSource(id, !permanently);
}

// The expression argument is ignored: the column works with the expression it is already bound to.
// Sources of another kind are passed over without notice.
void ZCalcExpressionHelper::ReevaluateMeasurementExpression(const ExperimentUID& id,
                                                            ZCalculationSupport::ICalculationExpression*)
{
    if (ZData::ICalculationMeasurement* measurement = CalculationMeasurementOf(id))
        measurement->ReevaluateExpression(false);
}

void ZCalcExpressionHelper::ReevaluateModelRangeExpression(const ExperimentUID& id,
                                                           ZCalculationSupport::ICalculationExpression*)
{
    ZData::IDataSource* source = SourceOf(id);
    // Other kinds of source are left alone, so a caller need not check the type first.
    if (!source || source->GetDataSourceType() != DataSourceType::ModelRange)
        return;
    if (auto* range = dynamic_cast<ZData::IModelRangeMeasurement*>(source))
        range->UpdateModelRange();
}

void ZCalcExpressionHelper::AbortExpressionEvaluation(const ExperimentUID& id)
{
    if (ZData::ICalculationMeasurement* measurement = CalculationMeasurementOf(id))
        measurement->AbortExpressionEvaluation();
}

bool ZCalcExpressionHelper::NotifyNameChanged(const ExperimentUID& id, const QString& name)
{
    ZData::IDataSource* source = SourceOf(id);
    if (!source)
        return false;
    source->SetLongName(name);
    return true;
}

bool ZCalcExpressionHelper::NotifyExpressionTextChanged(const ExperimentUID& id)
{
    ZData::IDataSource* source = SourceOf(id);
    // Sources that are not derived from a calculation are ruled out before the interface is asked
    // for, and they give false like an unknown identifier.
    ZData::ICommonCalculationSource* calculation =
        source && DataSourceType::IsCalculationDerived(source->GetDataSourceType())
            ? GetCalculationInterface(source)
            : nullptr;
    if (!calculation)
        return false;
    calculation->NotifyExpressionTextChanged();
    return true;
}

bool ZCalcExpressionHelper::NotifyCalculationIsMorphing(const ExperimentUID& from, const ExperimentUID& to,
                                                        const char* name, bool flag, bool keepName)
{
    ZData::ICommonCalculationSource* calculation = GetCalculationInterface(SourceOf(from));
    if (!calculation)
        return false;
    // The old source learns its successor while it still has its expression; the next line takes
    // that expression away.
    calculation->NotifyCalculationMorphing(to, flag);
    calculation->SetCalculationExpression(nullptr, true, false);
    // The new source is renamed only if a name is given and keepName is false. A missing target is
    // no failure: the morph itself has already been announced, so the result stays true.
    if (name && !keepName)
    {
        if (ZData::IDataSource* target = SourceOf(to))
            target->SetLongName(QString::fromUtf8(name));
    }
    return true;
}

// False means that one of the two sources is missing. True does not promise that the type and unit
// were carried over, because a target that cannot take both forms is left unchanged.
bool ZCalcExpressionHelper::PrepareForMorphing(const ExperimentUID& from, ZData::IDataSource* to)
{
    ZData::IDataSource* source = SourceOf(from);
    if (!source || !to)
        return false;
    if (!to->CanSetGenericTypeAndBaseUnit() || !to->CanSetGenericTypeAndCustomUnit())
        return true;
    const ZData::GenericMeasurementType::Enum type = source->GetGenericMeasurementType();
    const ZData::UnitType::Enum unit = source->GetBaseUnit();
    const QString text = source->GetDefaultUnitString();
    // A custom unit is known by its text, so it has to travel as a string. This applies to type
    // Custom, and to type None when the base unit is a custom one; other combinations pass the
    // unit's enum value.
    if ((type == ZData::GenericMeasurementType::None && ZData::UnitType::IsCustomUnitType(unit)) ||
        type == ZData::GenericMeasurementType::Custom)
        to->SetGenericTypeAndCustomUnit(type, text, false);
    else
        to->SetGenericTypeAndBaseUnit(type, unit, true, false);
    return true;
}

// The long name decides which identifier to believe, and the element's own is tried first. If both
// sources bear the symbol's name the answer is 1; if the element's source was renamed and the
// symbol's still matches, it is 2.
int ZCalcExpressionHelper::ReconcileExpressionSymbolDataSourceID(ExperimentUID id, const symbol* sym)
{
    if (!sym || !sym->name)
        return 0;
    const QString name = QString::fromUtf8(sym->name);
    if (ZData::IDataSource* source = SourceOf(id))
    {
        if (source->GetLongName() == name)
            return 1;
    }
    if (ZData::IDataSource* own = SourceOf(sym->GetDataSourceID()))
    {
        if (own->GetLongName() == name)
            return 2;
    }
    return 0;
}

bool ZCalcExpressionHelper::GetDataSourceType(const ExperimentUID& id, DataSourceType::Enum& type)
{
    if (ZData::IDataSource* source = SourceOf(id))
    {
        type = source->GetDataSourceType();
        return true;
    }
    // Reached only when the repository does not know the identifier. The imports are asked in list
    // order and the first one that knows it settles the type.
    if (const QList<IImportRepository*>* imports = ImportRepositories())
    {
        for (IImportRepository* import : *imports)
            if (import->GetDataSourceType(id, type))
                return true;
    }
    return false;
}

ResultType ZCalcExpressionHelper::GetResultType(const ExperimentUID& id, bool assigned)
{
    ZData::IDataSource* source = SourceOf(id);
    if (!source)
        return NoResult;
    // Adding one offset to three different results works only while the assigned values lie at the
    // same distance from their plain counterparts. Keep that spacing when the enum is changed.
    const int offset = assigned ? AssignedSingleValueResult - SingleValueResult : 0;
    switch (source->GetDataSourceType())
    {
    case DataSourceType::ImmediateCalculation:
        return ResultType(SingleValueResult + offset);
    case DataSourceType::Calculation:
        return ResultType(DataColumnResult + offset);
    case DataSourceType::ModelRange:
        return ResultType(ModelRangeResult + offset);
    default:
        return NoResult;
    }
}

bool ZCalcExpressionHelper::IsMeasurementType(ZData::IDataSource* source, bool& modelRange)
{
    if (!source || !DataSourceType::IsDataMeasurement(source->GetDataSourceType()))
        return false;
    // Written only on success; for a null source or one that is no data measurement the caller's
    // variable keeps its old value.
    modelRange = source->GetDataSourceType() == DataSourceType::ModelRange;
    return true;
}

int ZCalcExpressionHelper::GetNumDataSourceSets(const ExperimentUID& id, bool& tracksRuns)
{
    if (ZData::IDataSource* source = SourceOf(id))
    {
        tracksRuns = source->DataSetsTrackRuns();
        // Store() needs no test here, since SourceOf could not have found the source without a
        // repository. A source that is no data measurement counts as 0 sets, and the imports are
        // not asked.
        ZData::IDataMeasurement* measurement = Store()->GetDataMeasurement(id);
        return measurement ? int(measurement->GetNumberOfDataSets(ZData::DataSetFilter::AllSets)) : 0;
    }
    if (const QList<IImportRepository*>* imports = ImportRepositories())
    {
        for (IImportRepository* import : *imports)
        {
            int count = 0;
            if (import->GetNumDataSourceSets(id, count, tracksRuns))
                return count;
        }
    }
    tracksRuns = false;
    return 0;
}

// Nodes that name no source are skipped and get no index. For three unqualified reads of columns
// A, B and A, the list becomes A, B and the nodes are bound to 0, 1 and 0.
void ZCalcExpressionHelper::ConstructDataDependencyListFromNodes(const ZCalcNodeArray& nodes,
                                                                 QList<ZExpressionDataDependencyInfo>& list)
{
    list.clear();
    for (int i = 0; i < nodes.GetNodeCount(); ++i)
    {
        ASTNode* node = nodes[i];
        if (!node)
            continue;
        ExperimentUID source;
        const ASTNode* qualifier = nullptr;
        // A transformed call is read through its transform's column and has no qualifier. Other
        // nodes keep a symbol in left and an optional qualifier in right.
        if (node->type == TransformedCall)
        {
            if (!node->left.transform || node->left.transform->GetDataSourceID().IsNull())
                continue;
            source = node->left.transform->GetDataSourceID();
        }
        else
        {
            if (!node->left.sym)
                continue;
            source = node->left.sym->GetDataSourceID();
            qualifier = node->right.node;
        }
        if (source.IsNull())
            continue;
        // These defaults stand for a plain read, without a chosen unit or data set; the qualifier
        // below may replace both.
        ZExpressionDataDependencyInfo record(source, ZData::UnitType::None, ZData::NullSetID, -1, 0);
        if (qualifier && qualifier->type == UnitQualifier)
        {
            record.Unit = ZData::UnitType::Enum(qualifier->left.i32);
            const ASTNode* group = qualifier->right.node;
            // The group hangs below the unit qualifier, so a data set can be chosen only on a node
            // that has a UnitQualifier.
            if (group && group->type == DataSetGroup)
            {
                const auto dataGroup = ZData::DataParameter::DataGroup::Enum(group->left.u32);
                const unsigned int number = group->right.u32;
                ZData::IRepository* repository = Store();
                // The repository resolves the group for measurements it holds; otherwise the first
                // import that can resolve it ends the search.
                if (repository && repository->GetDataMeasurement(source))
                {
                    record.DataSetID = repository->GetDataSetIDFromDataGroupID(source, dataGroup, number);
                }
                else if (const QList<IImportRepository*>* imports = ImportRepositories())
                {
                    for (IImportRepository* import : *imports)
                        if (import->GetDataSetIDFromGroupNumber(source, dataGroup, number, record.DataSetID))
                            break;
                }
            }
        }
        // The record must be complete before this search, as its unit and data set are part of
        // what is compared or stored.
        int index = list.indexOf(record);
        if (index < 0)
        {
            list.append(record);
            index = list.size() - 1;
        }
        // The index refers to a position in this list, so reordering or removing records
        // afterwards would make the nodes read the wrong column.
        node->BindDataColumn(uint32_t(index));
    }
}

bool ZCalcExpressionHelper::GetSourceNumberFormatter(const ExperimentUID& id, ZNumberFormatter& formatter)
{
    ZData::IDataSource* source = SourceOf(id);
    if (!source)
        return false;
    formatter = source->GetNumberFormatter();
    return true;
}

bool ZCalcExpressionHelper::ShowBundleDiagram(IDiagramScene* scene, const ExperimentUID& id)
{
    ZData::IRepository* repository = Store();
    ZData::IDataMeasurement* measurement = repository ? repository->GetDataMeasurement(id) : nullptr;
    // The cast of a null measurement gives null, so one test below covers a missing repository, an
    // unknown identifier and a measurement that is not calculated.
    auto* calculation = dynamic_cast<ZData::ICalculationMeasurement*>(measurement);
    if (!calculation)
        return false;
    calculation->ShowBundleDiagram(scene);
    return true;
}
