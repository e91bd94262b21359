#include "ZModelRangeMeasurement.h"
#include "ZDataSet.h"
#include "ZExperimentUIDManager.h"
#include "ZIndexCache.h"
#include "ZModelRangeCache.h"

namespace
{
QString sRangeDataSetDefaultName = QStringLiteral("!Range!");
} // namespace

ZModelRangeMeasurement::ZModelRangeMeasurement(const ExperimentUID& id)
    : Family(id), mRangeDataSetID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID())
{
    SetDataGroup(ZData::DataParameter::DataGroup::Measurement);
}

ZModelRangeMeasurement::~ZModelRangeMeasurement()
{
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZModelRangeMeasurement::SetRangeDataSetDefaultName(const QString& name)
{
    sRangeDataSetDefaultName = name;
}

QString ZModelRangeMeasurement::GetRangeDataSetDefaultName()
{
    return sRangeDataSetDefaultName;
}

void ZModelRangeMeasurement::SetModelRange(double start, double end, double step)
{
    mStepMode = true;
    InstallStorages(new ZModelRangeCache(start, end, step));
}

void ZModelRangeMeasurement::SetModelRange(double start, double end, int count)
{
    mStepMode = false;
    InstallStorages(new ZModelRangeCache(start, end, static_cast<unsigned int>(count)));
}

void ZModelRangeMeasurement::SetModelRangeBounds(double start, double end)
{
    mStepMode = false;
    InstallStorages(new ZModelRangeCache(start, end, 0u));
}

void ZModelRangeMeasurement::InstallStorages(IDataStorage* range)
{
    auto* index = new ZIndexCache();
    index->SetDataCount(range->GetDataSize());
    if (ZDataSet* set = GetDataSet(mRangeDataSetID))
    {
        set->ReplaceStorage(range, index);
        return;
    }
    AddSpecialDataSet(GetDataGroup(), mRangeDataSetNumber, mRangeDataSetID, sRangeDataSetDefaultName,
                      ZData::IndependentVariableType::RowIndex, false, index, range, 0.0);
}
