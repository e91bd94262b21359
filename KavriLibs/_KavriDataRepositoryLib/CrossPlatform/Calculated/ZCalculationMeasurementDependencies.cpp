// Reactions to the data sets of the measurements a calculation reads, and the pairing of calculated sets
// with numbered user-entered sets.
#include "ICalculationExpression.h"
#include "IDataBundlenD.h"
#include "IDataInfo.h"
#include "IDataRead.h"
#include "ZCalculationMeasurement.h"
#include "ZCalculationThread.h"
#include "ZDataAssociation.h"
#include "ZDataSet.h"
#include "ZDataSetAddedEventArgs.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSetUndeletedEventArgs.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZExperimentUIDManager.h"
#include "ZPendingCreateAndComputeDataSetAction.h"

namespace
{
bool IsInternalCalculation(ZData::IDataMeasurement* measurement)
{
    return measurement != nullptr && ZData::DataSourceType::IsCalculation(measurement->GetDataSourceType()) &&
           measurement->IsInternal();
}

// The latest set of a group of a measurement, or null.
ZData::IDataInfo* LatestOf(ZData::IDataMeasurement* measurement, ZData::DataParameter::DataGroup::Enum group)
{
    ZData::IDataRead* read = measurement != nullptr ? measurement->GetLatestData(group) : nullptr;
    return read != nullptr ? read->GetDataInfo() : nullptr;
}
} // namespace

int ZCalculationMeasurement::IndexOfAssociation(const ZDataAssociation& association) const
{
    for (size_t i = 0; i < mDataAssociations.size(); ++i)
    {
        if (mDataAssociations[i].get() == &association)
            return int(i);
    }
    return -1;
}

bool ZCalculationMeasurement::NonRunTrackedDependencyTransitionedToNDataSets(
    ZData::IDataMeasurement* measurement, int index, unsigned int count) const
{
    if (measurement == nullptr || index < 0 || index >= mDependencies.size())
        return false;
    if (mIndependentDependencyIndex >= 0 && index >= mIndependentDependencyIndex)
        return false;
    return mDependencies[index].DataSourceID == measurement->GetDataSourceID() &&
           !measurement->DataSetsTrackRuns() &&
           measurement->GetNumberOfDataSets(ZData::DataSetFilter::AllSets) == count;
}

void ZCalculationMeasurement::PrepareCreateAndComplete(const ExperimentUID& setID, unsigned int number,
                                                       DataGroup::Enum group)
{
    if (!PrepareCalculationDataBundle(setID, number, false, ShouldProcessImmediately(setID)))
        return;
    _CreateDataSet(setID, number, group, 0, true);
    if (CalculationProcessingInfo* info = InfoOf(setID))
        CompleteCalculationDataBundle(info->bundle, setID);
}

// ---------------------------------------------------------------------------------------------------------
// Added, deleted, undeleted and replaced sets

void ZCalculationMeasurement::NotifyDataSetAdded(ZDataAssociation& association,
                                                 ZData::ZDataSetAddedEventArgs& args)
{
    const int index = IndexOfAssociation(association);
    const DataGroup::Enum group = args.GetDataGroup();
    const bool runLike = group == DataGroup::Run || group == DataGroup::CalibrationRun;
    if (!runLike && mAlignNonRunTrackedUED)
    {
        if (index >= 0)
            HandleUEDAlignedNonRunTrackedUEDDataSetAdded(index, args);
        return;
    }
    if (!mDeferredDataSetID.IsNull() && args.GetDataSetID() == mDeferredDataSetID)
    {
        if (--mMissingDependencySets <= 0)
            CreateDeferredDataSet();
    }
    if (runLike && !mDependsOnRunTrackedUED)
        return;
    if (index < 0 || index >= mDependencies.size())
        return;
    ZData::IDataMeasurement* measurement = association.GetMeasurement();
    ExperimentUID id = args.GetDataSetID();
    const bool becameMany = NonRunTrackedDependencyTransitionedToNDataSets(measurement, index, 2);
    int missing = 0;
    ExperimentUID unused;
    if (index != mNamingDependencyIndex)
    {
        if (becameMany)
        {
            RevalidateExpression(ZCalculationSupport::ValidationReason::Enum(0));
            return;
        }
        if (mRunAlignedNonRunTrackedUED && measurement != nullptr && !measurement->DataSetsTrackRuns())
        {
            HandleRunAlignedNonRunTrackedUEDDataSetAdded(index, args);
            return;
        }
        if (mRunTrackedDependencyCount < 2 || mAlignNonRunTrackedUED ||
            !CanComputeDataSet(id, group, args.GetDataGroupNumber(), missing, unused))
            return;
    }
    else
    {
        if (mRunTrackedDependencyCount >= 2 &&
            !CanComputeDataSet(id, group, args.GetDataGroupNumber(), missing, unused))
            return;
        if (becameMany)
        {
            if (index < mFixedDependencySetIDs.size())
                mFixedDependencySetIDs[index] = ZData::NullSetID;
            bool runTracked = false;
            if (CalculationBasedOnUED(false, true, runTracked) && !runTracked)
                TransitionToAlignNonRunTrackedUED();
        }
        if (mAlignNonRunTrackedUED)
            id = ConstructNewDependencyDataSetIDMapEntry(DataGroup::UserEntered, args.GetDataGroupNumber());
    }
    if (id.IsNull())
        return;
    PrepareCreateAndComplete(id, args.GetDataGroupNumber(), group);
}

bool ZCalculationMeasurement::HandleUEDAlignedNonRunTrackedUEDDataSetAdded(
    int index, ZData::ZDataSetAddedEventArgs& args)
{
    ZData::IDataMeasurement* measurement =
        index < int(mDataAssociations.size()) ? mDataAssociations[size_t(index)]->GetMeasurement() : nullptr;
    if (NonRunTrackedDependencyTransitionedToNDataSets(measurement, index, 2))
    {
        RevalidateExpression(ZCalculationSupport::ValidationReason::Enum(0));
        return false;
    }
    int missing = 0;
    ExperimentUID id;
    if (!CanComputeDataSet(args.GetDataSetID(), args.GetDataGroup(), args.GetDataGroupNumber(), missing,
                           id) ||
        id.IsNull())
        return false;
    PrepareCreateAndComplete(id, args.GetDataGroupNumber(), args.GetDataGroup());
    return true;
}

void ZCalculationMeasurement::NotifyDataSetDeleted(ZDataAssociation& association,
                                                   ZData::ZDataSetDeletedEventArgs& args)
{
    const int index = IndexOfAssociation(association);
    if (index < 0 || index >= mExpressionAssociationCount)
        return;
    ZData::IDataMeasurement* measurement = association.GetMeasurement();
    const ExperimentUID deleted = args.GetDataSetID();
    const bool fixedToIt =
        (association.HasSpecificDataSet() && association.GetSpecificDataSetID() == deleted) ||
        (index < mDependencies.size() && FixedSetOf(index) == deleted);
    if (fixedToIt)
    {
        ReleaseAllCalculationProcessingInfo();
        if (IsInternalCalculation(measurement))
            ClearAllDataSets(true);
        else
            RemoveAllDataSets();
        return;
    }
    if (NonRunTrackedDependencyTransitionedToNDataSets(measurement, index, 1))
    {
        RevalidateExpression(ZCalculationSupport::ValidationReason::Enum(0));
        return;
    }
    if (mRunAlignedNonRunTrackedUED && measurement != nullptr && !measurement->DataSetsTrackRuns())
    {
        HandleRunAlignedNonRunTrackedUEDDataSetDeleted(index, args);
        return;
    }
    ZData::IDataInfo* info = args.GetDataInfo();
    if (info == nullptr)
        info = args.GetDataSet();
    ZDataSet* own = GetAssociatedDataSet(association, info);
    if (own == nullptr)
        return;
    const ExperimentUID ownID = own->GetDataSetID();
    if (!IsInternalCalculation(measurement))
    {
        ReleaseCalculationProcessingInfo(ownID);
        own->ClearAllData();
        DeleteEvaluatedDataSetFromList(ownID, args.IsKept());
        return;
    }
    // Computed again when the calculation it reads recomputes.
    if (CalculationProcessingInfo* processing = InfoOf(ownID))
    {
        if (processing->thread)
            processing->thread->StopWorkerThread(false);
    }
    own->ClearAllData();
}

ZDataSet* ZCalculationMeasurement::GetAssociatedDataSet(ZDataAssociation& association,
                                                        ZData::IDataInfo* deleted) const
{
    if (deleted == nullptr)
        return nullptr;
    if (ZDataSet* own = GetDataSet(deleted->GetDataSetID()))
        return own;
    ZData::IDataMeasurement* measurement = association.GetMeasurement();
    if (measurement == nullptr || measurement->DataSetsTrackRuns())
        return nullptr;
    ZDataSet* own = GetDataSet(deleted->GetDataGroup(), deleted->GetDataGroupNumber());
    if (own == nullptr)
        return nullptr;
    auto entry = mDependencyDataSetIDMap.find(own->GetDataSetID());
    if (entry == mDependencyDataSetIDMap.end())
        return nullptr;
    for (int i = 0; i < entry->second.size() && i < mDependencies.size(); ++i)
    {
        if (entry->second[i] == deleted->GetDataSetID() &&
            mDependencies[i].DataSourceID == measurement->GetDataSourceID())
            return own;
    }
    return nullptr;
}

void ZCalculationMeasurement::NotifyDataSetUndeleted(ZDataAssociation& association,
                                                     ZData::ZDataSetUndeletedEventArgs& args)
{
    const int index = IndexOfAssociation(association);
    const bool becameMany =
        NonRunTrackedDependencyTransitionedToNDataSets(association.GetMeasurement(), index, 2);
    ZData::IDataInfo* info = args.GetDataInfo();
    const DataGroup::Enum group = info != nullptr ? info->GetDataGroup() : DataGroup::Undefined;
    const unsigned int number = info != nullptr ? info->GetDataGroupNumber() : 0;
    if (IsEventFiringSuspended())
    {
        AddPendingItemToList(RecoverOrRevalidate,
                             new ZPendingCreateAndComputeDataSetAction(args.GetDataSetID(), group, number,
                                                                       true, becameMany, false));
        return;
    }
    if (becameMany)
        RevalidateExpression(ZCalculationSupport::ValidationReason::Enum(0));
    else
        RecoverDataSetToCompute(args.GetDataSetID(), group, number);
}

void ZCalculationMeasurement::NotifyDataSetReplaced(ZDataAssociation& association,
                                                    ZData::ZDataSetAddedEventArgs& args)
{
    const int index = IndexOfAssociation(association);
    if (index < 0 || index >= mDependencies.size() || mCalculationExpression == nullptr)
        return;
    if (mIndependentDependencyIndex >= 0 && index >= mIndependentDependencyIndex)
        return;
    ZExpressionDataDependencyInfo& dependency = mDependencies[index];
    mCalculationExpression->DataDependencyDataSetChanged(index, dependency.DataSourceID, dependency.DataSetID,
                                                         args.GetDataSetID());
    dependency.DataSetID = args.GetDataSetID();
    RecomputeDataSets();
}

void ZCalculationMeasurement::NotifyDataSetsTrackRunsChanged(ZDataAssociation&,
                                                             ZData::ZDataSetsTrackRunsChangedEventArgs&)
{
    RecomputeCalculations(false);
}

void ZCalculationMeasurement::NotifyDataSourceDeleted(ZDataAssociation& association,
                                                      ZData::ZDataSourceDeletedEventArgs& args)
{
    const int index = IndexOfAssociation(association);
    if (index < 0)
        return;
    if (index == mNamingDependencyIndex)
        ReleaseDataSetEvents();
    if (index < mExpressionAssociationCount)
    {
        ReleaseAllCalculationProcessingInfo();
        if (IsInternalCalculation(association.GetMeasurement()))
            ClearAllDataSets(true);
        else
            RemoveAllDataSets();
        if (ZDataSet* current = GetCollectingDataSet())
            current->SetUpdatingData(false);
    }
    if (args.IsRecoverable())
        return;
    // The association counts of the expression shift with it.
    if (index < mExpressionAssociationCount)
        --mExpressionAssociationCount;
    mDataAssociations.erase(mDataAssociations.begin() + index);
}

void ZCalculationMeasurement::NotifyDataSourceUndeleted(ZDataAssociation&,
                                                        ZData::ZDataSourceUndeletedEventArgs&)
{
    for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
    {
        if (MeasurementOf(dependency.DataSourceID) == nullptr)
            return;
    }
    RecomputeCalculations(false);
}

// ---------------------------------------------------------------------------------------------------------
// Pairing with user-entered sets

bool ZCalculationMeasurement::FindCorrespondingUEDDataSetID(const ExperimentUID& sourceID,
                                                            const ExperimentUID& calculatedSet,
                                                            unsigned int number, bool record, int index,
                                                            ExperimentUID& found)
{
    ZData::IDataMeasurement* measurement = MeasurementOf(sourceID);
    ZData::IDataInfo* info =
        measurement != nullptr ? measurement->GetDataInfo(DataGroup::UserEntered, number) : nullptr;
    if (info == nullptr)
        return false;
    found = info->GetDataSetID();
    if (record && index >= 0)
    {
        QList<ExperimentUID>& list = mDependencyDataSetIDMap[calculatedSet];
        while (list.size() <= index)
            list.append(ZData::NullSetID);
        list[index] = found;
    }
    return true;
}

int ZCalculationMeasurement::GetGroupNumberFromDataSet(const ExperimentUID& setID, int& dependencyIndex) const
{
    dependencyIndex = -1;
    if (const ZDataSet* own = GetDataSet(setID))
        return int(own->GetDataGroupNumber());
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[i].DataSourceID);
        ZData::IDataInfo* info = measurement != nullptr ? measurement->GetDataInfo(setID) : nullptr;
        if (info != nullptr)
        {
            dependencyIndex = i;
            return int(info->GetDataGroupNumber());
        }
    }
    return 0;
}

ExperimentUID ZCalculationMeasurement::ConstructNewDependencyDataSetIDMapEntry(DataGroup::Enum group,
                                                                               unsigned int number)
{
    QList<ExperimentUID> list;
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        ExperimentUID set = FixedSetOf(i);
        if (set.IsNull())
        {
            ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[i].DataSourceID);
            ZData::IDataInfo* info =
                measurement != nullptr ? measurement->GetDataInfo(group, number) : nullptr;
            if (info == nullptr)
                return ZData::NullSetID;
            set = info->GetDataSetID();
        }
        list.append(set);
    }
    ExperimentUID id;
    if (const ZDataSet* own = GetDataSet(group, number))
        id = own->GetDataSetID();
    else if (ZData::IDataInfo* deleted = GetDeletedDataInfo(group, number))
        id = deleted->GetDataSetID();
    else
        id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    mDependencyDataSetIDMap[id] = list;
    return id;
}

bool ZCalculationMeasurement::ConstructNewDependencyDataSetIDMapEntryWithRuns(const ExperimentUID& run,
                                                                              DataGroup::Enum group,
                                                                              unsigned int number)
{
    QList<ExperimentUID> list;
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        ExperimentUID set = FixedSetOf(i);
        ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[i].DataSourceID);
        if (set.IsNull() && measurement != nullptr)
        {
            if (measurement->DataSetsTrackRuns())
            {
                set = run;
            }
            else if (ZData::IDataInfo* numbered = measurement->GetDataInfo(group, number))
            {
                set = numbered->GetDataSetID();
            }
            else
            {
                auto latest = mLatestUEDDataSets.find(mDependencies[i].DataSourceID);
                ZData::IDataInfo* info = latest != mLatestUEDDataSets.end()
                                             ? measurement->GetDataInfo(latest->second)
                                             : LatestOf(measurement, group);
                if (info == nullptr || info->GetDataGroupNumber() > number)
                    return false;
                set = info->GetDataSetID();
            }
        }
        list.append(set);
    }
    mDependencyDataSetIDMap[run] = list;
    return true;
}

void ZCalculationMeasurement::ConstructDataSetInfoAndDependencyDataSetIDMapForNRTUED(int index)
{
    ZData::IDataMeasurement* measurement = index >= 0 && index < mDependencies.size()
                                               ? MeasurementOf(mDependencies[index].DataSourceID)
                                               : nullptr;
    if (measurement == nullptr)
        return;
    QList<ExperimentUID> ids;
    measurement->GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& setID : ids)
    {
        ZData::IDataInfo* info = measurement->GetDataInfo(setID);
        if (info == nullptr)
            continue;
        const ExperimentUID id =
            ConstructNewDependencyDataSetIDMapEntry(info->GetDataGroup(), info->GetDataGroupNumber());
        if (!id.IsNull())
            mDataSetsToCompute.append({id, info->GetDataGroup(), info->GetDataGroupNumber()});
    }
}

void ZCalculationMeasurement::ConstructDataSetInfoAndDependencyDataSetIDMapForRunsAndNRTUED(int index)
{
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        if (i == index || !FixedSetOf(i).IsNull())
            continue;
        ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[i].DataSourceID);
        if (measurement == nullptr || measurement->DataSetsTrackRuns())
            continue;
        if (ZData::IDataInfo* latest = LatestOf(measurement, measurement->GetDataGroup()))
            mLatestUEDDataSets[mDependencies[i].DataSourceID] = latest->GetDataSetID();
    }
    QList<ExperimentUID> runs;
    FindCommonRuns(index, runs);
    ZData::IDataMeasurement* naming = MeasurementOf(mDependencies[index].DataSourceID);
    for (const ExperimentUID& run : runs)
    {
        ZData::IDataInfo* info = naming != nullptr ? naming->GetDataInfo(run) : nullptr;
        if (info != nullptr && ConstructNewDependencyDataSetIDMapEntryWithRuns(run, DataGroup::UserEntered,
                                                                               info->GetDataGroupNumber()))
            mDataSetsToCompute.append({run, info->GetDataGroup(), info->GetDataGroupNumber()});
    }
}

void ZCalculationMeasurement::TransitionToAlignNonRunTrackedUED()
{
    mAlignNonRunTrackedUED = true;
    if (mDataSetsToCompute.isEmpty())
        return;
    const DataSetInfo& first = mDataSetsToCompute.first();
    for (int i = 0; i < mDependencies.size() && mDependencyDataSetIDMap.count(first.id) == 0; ++i)
    {
        if (!FixedSetOf(i).IsNull())
            continue;
        ExperimentUID found;
        FindCorrespondingUEDDataSetID(mDependencies[i].DataSourceID, first.id, first.number, true, i, found);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Runs paired with the latest user-entered set

void ZCalculationMeasurement::RecomputeDataRunWithNewDependencySet(const ExperimentUID& run,
                                                                   unsigned int number, int index,
                                                                   const ExperimentUID& dependencySet)
{
    ReleaseCalculationProcessingInfo(run);
    auto entry = mDependencyDataSetIDMap.find(run);
    if (entry != mDependencyDataSetIDMap.end())
    {
        while (entry->second.size() <= index)
            entry->second.append(ZData::NullSetID);
        entry->second[index] = dependencySet;
        bool wanted = false;
        for (const DataSetInfo& info : mDataSetsToCompute)
            wanted = wanted || info.id == run;
        if (!wanted)
        {
            StartComputingDataSet(run, DataGroup::Run, number, false);
            return;
        }
    }
    else
    {
        if (!ConstructNewDependencyDataSetIDMapEntryWithRuns(run, DataGroup::UserEntered, number))
            return;
        mDataSetsToCompute.append({run, DataGroup::Run, number});
    }
    if (!PrepareCalculationDataBundle(run, number, false, ShouldProcessImmediately(run)))
        return;
    bool existed = false;
    RestoreOrCreateDataSet({run, DataGroup::Run, number}, existed);
    if (ZDataSet* set = GetDataSet(run))
        set->ClearAllData();
    if (CalculationProcessingInfo* info = InfoOf(run))
        CompleteCalculationDataBundle(info->bundle, run);
}

void ZCalculationMeasurement::HandleRunAlignedNonRunTrackedUEDDataSetAdded(
    int index, ZData::ZDataSetAddedEventArgs& args)
{
    const unsigned int number = args.GetDataGroupNumber();
    ZDataSet* run = GetDataSet(DataGroup::Run, number);
    if (run == nullptr)
        return;
    ZDataSet* latestRun = dynamic_cast<ZDataSet*>(GetDataInfo(GetLatestDataSetID(DataGroup::Run)));
    if (latestRun != nullptr && latestRun->GetDataGroupNumber() == number)
    {
        RecomputeDataRunWithNewDependencySet(latestRun->GetDataSetID(), number, index, args.GetDataSetID());
        mLatestUEDDataSets[mDependencies[index].DataSourceID] = args.GetDataSetID();
        return;
    }
    auto entry = mDependencyDataSetIDMap.find(run->GetDataSetID());
    if (entry == mDependencyDataSetIDMap.end())
        return;
    ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[index].DataSourceID);
    ZData::IDataInfo* previous =
        measurement != nullptr ? measurement->GetDataInfo(At(entry->second, index)) : nullptr;
    if (previous != nullptr)
        HandleRunAlignedNonRunTrackedUEDLastDataSetChanged(index, previous, args.GetDataInfo());
}

void ZCalculationMeasurement::HandleRunAlignedNonRunTrackedUEDLastDataSetChanged(int index,
                                                                                 ZData::IDataInfo* previous,
                                                                                 ZData::IDataInfo* latest)
{
    if (previous == nullptr || latest == nullptr)
        return;
    const unsigned int p = previous->GetDataGroupNumber();
    const unsigned int q = latest->GetDataGroupNumber();
    const unsigned int from = p >= q ? q + 1 : q;
    const QList<DataSetInfo> wanted = mDataSetsToCompute;
    for (const DataSetInfo& info : wanted)
    {
        if (info.number >= from)
            RecomputeDataRunWithNewDependencySet(info.id, info.number, index, latest->GetDataSetID());
    }
    if (ZData::IDataSource* source = latest->GetDataSource())
        mLatestUEDDataSets[source->GetDataSourceID()] = latest->GetDataSetID();
}

bool ZCalculationMeasurement::HandleRunAlignedNonRunTrackedUEDDataSetDeleted(
    int index, ZData::ZDataSetDeletedEventArgs& args)
{
    ZData::IDataInfo* deleted = args.GetDataInfo();
    if (deleted == nullptr)
        deleted = args.GetDataSet();
    if (deleted == nullptr)
        return false;
    const unsigned int number = deleted->GetDataGroupNumber();
    ZDataSet* run = GetDataSet(DataGroup::Run, number);
    if (run == nullptr || mDependencyDataSetIDMap.count(run->GetDataSetID()) == 0)
        return false;
    ZData::IDataInfo* latest =
        LatestOf(MeasurementOf(mDependencies[index].DataSourceID), DataGroup::UserEntered);
    if (latest == nullptr)
        return false;
    if (latest->GetDataGroupNumber() >= number)
    {
        DeleteDataSet(run->GetDataSetID(), args.IsKept(), ZData::DeleteRunReason::Enum(0));
        return true;
    }
    HandleRunAlignedNonRunTrackedUEDLastDataSetChanged(index, deleted, latest);
    return false;
}

void ZCalculationMeasurement::HandleRunAlignedNonRunTrackedUEDDataSetRecovered(int index,
                                                                               const ExperimentUID& setID,
                                                                               unsigned int number)
{
    if (index < 0 || index >= mDependencies.size())
        return;
    const ExperimentUID source = mDependencies[index].DataSourceID;
    auto latestEntry = mLatestUEDDataSets.find(source);
    ZData::IDataMeasurement* measurement = MeasurementOf(source);
    if (latestEntry == mLatestUEDDataSets.end() || measurement == nullptr)
        return;
    ZData::IDataInfo* latest = measurement->GetDataInfo(latestEntry->second);
    ZData::IDataInfo* recovered = measurement->GetDataInfo(setID);
    if (latest == nullptr || recovered == nullptr)
        return;
    if (latest->GetDataGroupNumber() > recovered->GetDataGroupNumber())
    {
        ZData::IDataInfo* run = GetDataSet(DataGroup::Run, number);
        if (run == nullptr)
            run = GetDeletedDataInfo(DataGroup::Run, number);
        if (run != nullptr)
            RecomputeDataRunWithNewDependencySet(run->GetDataSetID(), number, index, setID);
        return;
    }
    HandleRunAlignedNonRunTrackedUEDLastDataSetChanged(index, latest, recovered);
}
