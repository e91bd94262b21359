// What a calculated column keeps in a document, and its rate and interval queries.
#include "ICalculationExpression.h"
#include "IDataInfo.h"
#include "ZCalculationMeasurement.h"
#include "ZDataSet.h"
#include "ZDataSetTransactionRecord.h"
#include "ZDataStorageFactory.h"

#include <QDebug>
#include <QDomDocument>
#include <algorithm>

namespace
{
const QString kDataGroup = QStringLiteral("DataGroup");
const QString kIndVarType = QStringLiteral("MeasurementIndVarType");
const QString kAttributes = QStringLiteral("DataSetAttributes");
const QString kTransactions = QStringLiteral("DataSetTransactions");
const QString kDataSet = QStringLiteral("DataSet");
const QString kCalcDataType = QStringLiteral("CalcDataType");

// Values are not saved: an opened set is filled again by the next computation, which mostly gives it
// storages of its own. Until a value comes it needs no block file, and a document of thousands of runs
// would otherwise map four empty ones per run before the first computation.
IDataStorage* NewOpenedStorage()
{
    return ZDataStorageFactory::CreateUnfiledNumberStorage(ZData::MaxMeasurementResolution / 10.0, false);
}
} // namespace

void ZCalculationMeasurement::Save(QDomElement& element)
{
    ZDataSource::Save(element);
    element.setAttribute(kDataGroup, int(GetDataGroup()));
    element.setAttribute(kIndVarType, int(mIndependentVariableType));
    QDomDocument document = element.ownerDocument();
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    std::sort(ids.begin(), ids.end());
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = GetDataSet(id);
        if (set == nullptr || id == ZData::AutoSetID || set->GetDataGroup() == DataGroup::CalibrationRun)
            continue;
        const int kind = GetDataSetKind(id);
        if (kind == Computed || kind == EditedComputed)
        {
            QDomElement attributes = document.createElement(kAttributes);
            set->SaveAttributes(attributes);
            if (kind == EditedComputed)
            {
                QDomElement transactions = document.createElement(kTransactions);
                set->SaveTransactions(transactions);
                attributes.appendChild(transactions);
            }
            element.appendChild(attributes);
        }
        else if (kind == Snapshot)
        {
            QDomElement whole = document.createElement(kDataSet);
            set->Save(whole);
            whole.setAttribute(kCalcDataType, kind);
            element.appendChild(whole);
        }
    }
    SaveGroupTypeNumToSnapshotNumMaps(element);
}

void ZCalculationMeasurement::Open(QDomElement& element)
{
    ZDataSource::Open(element);
    SetDataGroup(DataGroup::Enum(element.attribute(kDataGroup).toInt()));
    mIndependentVariableType = ZData::IndependentVariableType::Enum(element.attribute(kIndVarType).toInt());
    ClearDataSetList();
    mDataSetKinds.clear();
    for (QDomElement child = element.firstChildElement(kAttributes); !child.isNull();
         child = child.nextSiblingElement(kAttributes))
    {
        QDomElement transactions = child.firstChildElement(kTransactions);
        auto* set =
            new ZDataSet(ZData::NullSetID, 0u, GetDataGroup(), true, ZData::IndependentVariableType::RowIndex,
                         NewOpenedStorage(), NewOpenedStorage(), this);
        set->OpenAttributes(child);
        if (!transactions.isNull())
            set->OpenTransactions(transactions);
        const ExperimentUID id = set->GetDataSetID();
        if (GetDataSet(id) != nullptr)
        {
            // Two children naming one set: the first stands.
            delete set;
            continue;
        }
        AddEvaluatedDataSetToList(set);
        if (transactions.isNull())
            continue;
        if (!mRestoredEdits)
            mRestoredEdits = std::make_unique<NonEvaluatedDataSetRecord>();
        auto record = std::make_unique<ZDataSetTransactionRecord>();
        set->AcquireDataSetTransactionRecord(*record);
        mRestoredEdits->edits[id] = std::move(record);
        SetKind(id, EditedComputed);
    }
    for (QDomElement child = element.firstChildElement(kDataSet); !child.isNull();
         child = child.nextSiblingElement(kDataSet))
    {
        auto set = std::make_unique<ZDataSet>(this);
        set->Open(child);
        const ExperimentUID id = set->GetDataSetID();
        // A child without an identifier, one that repeats a set, or one whose value file the storage
        // refused is left out rather than opened as an empty snapshot.
        if (id.IsNull() || GetDataSet(id) != nullptr || !set->LastOpenSucceeded())
        {
            qDebug() << "ZCalculationMeasurement::Open: a DataSet child is skipped";
            continue;
        }
        bool ok = false;
        int kind = child.attribute(kCalcDataType, QStringLiteral("1")).toInt(&ok);
        if (!ok)
            kind = EditedComputed;
        SetKind(id, kind);
        AddEvaluatedDataSetToList(set.release());
    }
    OpenGroupTypeNumToSnapshotNumMaps(element);
}

// ---------------------------------------------------------------------------------------------------------
// Rates and intervals

ZData::IndependentVariableType::Enum ZCalculationMeasurement::GetIndependentVariableType() const
{
    return mTimerMode ? ZData::IndependentVariableType::RowIndex : mIndependentVariableType;
}

ZData::IndependentVariableType::Enum
ZCalculationMeasurement::GetNaturalIndependentVariableType(ExperimentUID& sourceID) const
{
    if (mTimerMode)
    {
        sourceID = ZData::NullDataSourceID;
        return ZData::IndependentVariableType::RowIndex;
    }
    sourceID = mModelRangeDependencyID;
    return mNaturalIndependentVariableType;
}

ZData::IndependentVariableType::Enum
ZCalculationMeasurement::GetNaturalIndependentVariableType(const ExperimentUID& setID,
                                                           ExperimentUID& sourceID) const
{
    if (mTimerMode)
        return GetNaturalIndependentVariableType(sourceID);
    sourceID = mModelRangeDependencyID;
    const CalculationProcessingInfo* info = InfoOf(setID);
    return info != nullptr ? info->naturalType : ZData::IndependentVariableType::Undefined;
}

double ZCalculationMeasurement::GetSampleRate(const ExperimentUID& setID) const
{
    const CalculationProcessingInfo* info = InfoOf(setID);
    return info != nullptr ? info->aligningSampleRate : 0.0;
}

bool ZCalculationMeasurement::HasRegularInterval() const
{
    bool first = false;
    bool second = false;
    if (mCalculationExpression == nullptr || mCalculationExpression->MayHaveIrregularInterval(first, second))
        return false;
    for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
    {
        ZData::IDataMeasurement* measurement = MeasurementOf(dependency.DataSourceID);
        if (measurement == nullptr)
            return false;
        if (!dependency.DataSetID.IsNull())
        {
            ZData::IDataInfo* set = measurement->GetDataInfo(dependency.DataSetID);
            if (set == nullptr || !set->IndependentDataHasRegularInterval())
                return false;
        }
        if (!measurement->HasRegularInterval())
            return false;
    }
    return true;
}

double ZCalculationMeasurement::GetRegularInterval() const
{
    double largest = 0.0;
    for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
    {
        ZData::IDataMeasurement* measurement = MeasurementOf(dependency.DataSourceID);
        if (measurement == nullptr)
            return 0.0;
        double interval = 0.0;
        if (!dependency.DataSetID.IsNull())
        {
            ZData::IDataInfo* set = measurement->GetDataInfo(dependency.DataSetID);
            if (set == nullptr)
                return 0.0;
            interval = set->GetIndependentDataInterval();
        }
        else
        {
            interval = measurement->GetRegularInterval();
        }
        largest = std::max(largest, interval);
    }
    return largest;
}

bool ZCalculationMeasurement::IsStartValueOnInterval(const ExperimentUID& setID) const
{
    bool first = false;
    bool second = false;
    if (mCalculationExpression == nullptr || mCalculationExpression->MayHaveIrregularInterval(first, second))
        return false;
    if (const ZDataSet* set = GetDataSet(setID))
        return set->IndependentDataHasRegularInterval();
    return HasRegularInterval();
}
