// Which data sets a calculation computes, and their creation, storages, names and removal.
#include "IBundleDetail.h"
#include "ICalculationExpression.h"
#include "IDataBundlenD.h"
#include "IDataInfo.h"
#include "IDataStore.h"
#include "ZCalculationMeasurement.h"
#include "ZCalculationThread.h"
#include "ZDataSet.h"
#include "ZDataStorageFactory.h"
#include "ZEvaluationCache.h"
#include "ZExperimentUIDManager.h"
#include "ZModelRangeCache.h"

#include <algorithm>

namespace
{
// Groups past every real one, for a list that is used up.
constexpr unsigned int kExhaustedGroup = 65535;
// Calculated values get a resolution a tenth the size of the measurement constant.
// ConstructFiniteDataSet passes 1.0 instead, to match its interval storage.
constexpr double kCalculatedResolution = ZData::MaxMeasurementResolution / 10.0;

IDataStorage* NewCalculatedBuffer(unsigned int capacity, double resolution = kCalculatedResolution)
{
    return ZDataStorageFactory::CreateBufferDataStorage(ZData::BufferStorageType::Numbers, capacity,
                                                        resolution, false, false);
}

// Orders by data group, then number, as the measurements list their sets.
bool GroupNumberBefore(unsigned int groupA, unsigned int numberA, unsigned int groupB, unsigned int numberB)
{
    // A strict order: equal pairs give false both ways, which std::stable_sort requires. Group
    // decides first, so number 9 of a lower group comes before number 1 of a higher one.
    return groupA < groupB || (groupA == groupB && numberA < numberB);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Which sets

void ZCalculationMeasurement::IdentifyOldDataSetsToCompute(bool keepDataSetEvents)
{
    // The list is cleared before the early returns, so each of them leaves it empty.
    // PrepareDataSetsForComputation reads an empty list as "nothing is wanted" and removes the
    // held sets.
    mDataSetsToCompute.clear();
    if (mDependencies.isEmpty() || mCalculationExpression == nullptr)
        return;
    if (mCalculationExpression->SomeDependenciesHaveSpecifiedRuns() && !SpecifiedMeasurementDataSetsExist())
        return;
    // With every input pinned to one set there is just one result, numbered 1, which belongs to no
    // particular run.
    if (mCalculationExpression->AllDependenciesHaveSpecifiedRuns() ||
        AllDependenciesEffectivelyHaveSpecifiedRuns())
    {
        DataSetInfo info;
        QList<ExperimentUID> held;
        GetDataSetIDList(held, ZData::DataSetFilter::AllSets);
        // Despite its name, the flag touches no events here; it makes a single held set keep its
        // identifier. With no set or several held, GetUnassociatedDataSetID picks or makes the
        // identifier.
        if (keepDataSetEvents && held.size() == 1)
            info.id = held.first();
        else
            GetUnassociatedDataSetID(info.id);
        info.group = GetDataGroup();
        info.number = 1;
        mDataSetsToCompute.append(info);
        return;
    }
    // With one dependency the results mirror its sets one for one, sharing their identifiers,
    // unless user-entered sets are to be aligned and that dependency is also the naming one.
    if (mDependencies.size() == 1)
    {
        if (mAlignNonRunTrackedUED && mNamingDependencyIndex == 0)
            ConstructDataSetInfoAndDependencyDataSetIDMapForNRTUED(0);
        else
            ListDataSetsOf(0);
        return;
    }
    if (!mDataSetsTrackRuns)
    {
        // The naming dependency decides which sets exist. Without one, the first dependency that
        // is not pinned to a set does, because a pinned one offers just a single set to follow.
        int index = mNamingDependencyIndex >= 0 ? mNamingDependencyIndex : FindNonSingleSetDependencyIndex();
        // Both the naming index and the search can yield -1. Clamping to 0 keeps the index valid,
        // as mDependencies is known not to be empty here.
        index = std::max(index, 0);
        if (mAlignNonRunTrackedUED)
            ConstructDataSetInfoAndDependencyDataSetIDMapForNRTUED(index);
        else
            ListDataSetsOf(index);
        return;
    }
    int index = mNamingDependencyIndex >= 0 ? mNamingDependencyIndex : FindRunTrackedDependencyIndex();
    index = std::max(index, 0);
    if (mRunAlignedNonRunTrackedUED)
    {
        ConstructDataSetInfoAndDependencyDataSetIDMapForRunsAndNRTUED(index);
        return;
    }
    QList<ExperimentUID> runs;
    // If the chosen dependency does not track runs, FindCommonRuns gives an empty list and nothing
    // is computed.
    FindCommonRuns(index, runs);
    ZData::IDataMeasurement* naming = MeasurementOf(mDependencies[index].DataSourceID);
    for (const ExperimentUID& run : runs)
    {
        // Group and number come from the naming dependency, so results line up with its sets. A
        // run it cannot describe is skipped.
        ZData::IDataInfo* info = naming != nullptr ? naming->GetDataInfo(run) : nullptr;
        if (info != nullptr)
            mDataSetsToCompute.append({run, info->GetDataGroup(), info->GetDataGroupNumber()});
    }
}

// Copies identifier, group and number of each set in the dependency's measurement, in the order
// that measurement lists them. An absent measurement adds nothing.
void ZCalculationMeasurement::ListDataSetsOf(int index)
{
    ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[index].DataSourceID);
    if (measurement == nullptr)
        return;
    QList<ExperimentUID> ids;
    measurement->GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
    {
        if (ZData::IDataInfo* info = measurement->GetDataInfo(id))
            mDataSetsToCompute.append({id, info->GetDataGroup(), info->GetDataGroupNumber()});
    }
}

// Starts from the runs of the dependency at index and intersects them with each other run-tracking
// dependency that is not pinned. If it holds A, B, C and another holds C, A, D, the result is C,
// A: the order is that of the last list intersected. Returns the number of runs left.
int ZCalculationMeasurement::FindCommonRuns(int index, QList<ExperimentUID>& runs) const
{
    runs.clear();
    if (index < 0 || index >= mDependencies.size())
        return 0;
    ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[index].DataSourceID);
    if (measurement == nullptr || !measurement->DataSetsTrackRuns())
        return 0;
    measurement->GetDataSetIDList(runs, ZData::DataSetFilter::AllSets);
    for (int i = 0; i < mDependencies.size() && !runs.isEmpty(); ++i)
    {
        // A pinned dependency supplies the same set for every run, so it must not narrow the list.
        if (i == index || !mDependencies[i].DataSetID.IsNull() || !At(mFixedDependencySetIDs, i).IsNull())
            continue;
        ZData::IDataMeasurement* other = MeasurementOf(mDependencies[i].DataSourceID);
        // An input without a measurement can supply no run at all, so no run is common.
        if (other == nullptr)
        {
            runs.clear();
            break;
        }
        // Inputs that do not track runs have identifiers unrelated to runs; intersecting with them
        // would wrongly empty the list.
        if (!other->DataSetsTrackRuns())
            continue;
        QList<ExperimentUID> held;
        other->GetDataSetIDList(held, ZData::DataSetFilter::AllSets);
        QList<ExperimentUID> common;
        for (const ExperimentUID& id : held)
        {
            if (runs.contains(id))
                common.append(id);
        }
        runs = common;
    }
    return runs.size();
}

// Gives the first unpinned dependency whose measurement tracks runs, or -1. Pinned ones are passed
// over even if their measurement tracks runs, since they contribute one set.
int ZCalculationMeasurement::FindRunTrackedDependencyIndex() const
{
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        if (!FixedSetOf(i).IsNull())
            continue;
        ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[i].DataSourceID);
        if (measurement != nullptr && measurement->DataSetsTrackRuns())
            return i;
    }
    return -1;
}

// Gives the first dependency without a fixed set, or -1 when each is fixed; the caller must turn
// -1 into a usable index.
int ZCalculationMeasurement::FindNonSingleSetDependencyIndex() const
{
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        if (FixedSetOf(i).IsNull())
            return i;
    }
    return -1;
}

// Dependencies that name no set are ignored, so the result is true when none names one. One named
// set that its measurement lacks is enough for false.
bool ZCalculationMeasurement::SpecifiedMeasurementDataSetsExist() const
{
    for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
    {
        if (dependency.DataSetID.IsNull())
            continue;
        ZData::IDataMeasurement* measurement = MeasurementOf(dependency.DataSourceID);
        if (measurement == nullptr || measurement->GetDataInfo(dependency.DataSetID) == nullptr)
            return false;
    }
    return true;
}

// Also covers sets that were fixed without the expression naming them, which
// AllDependenciesHaveSpecifiedRuns on the expression is asked about separately. An empty
// dependency list gives true, so callers test for that first.
bool ZCalculationMeasurement::AllDependenciesEffectivelyHaveSpecifiedRuns() const
{
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        if (FixedSetOf(i).IsNull())
            return false;
    }
    return true;
}

// Returns whether a dependency names the set, not whether the set exists. If two dependencies name
// it and one measurement holds it, named is 2, held is 1 and the result is true; callers compare
// the counts to learn what is absent.
bool ZCalculationMeasurement::SpecifiedDataSetDependencyExists(const ExperimentUID& setID, int& named,
                                                               int& held) const
{
    named = 0;
    held = 0;
    for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
    {
        if (dependency.DataSetID != setID)
            continue;
        ++named;
        ZData::IDataMeasurement* measurement = MeasurementOf(dependency.DataSourceID);
        if (measurement != nullptr && measurement->GetDataInfo(setID) != nullptr)
            ++held;
    }
    return named > 0;
}

void ZCalculationMeasurement::GetDataSetInfoList(QList<DataSetInfo>& sets) const
{
    sets.clear();
    QList<ZData::IDataInfo*> infos;
    GetDataSetList(infos, ZData::DataSetFilter::AllSets);
    for (ZData::IDataInfo* info : infos)
        sets.append({info->GetDataSetID(), info->GetDataGroup(), info->GetDataGroupNumber()});
    // The base lists by identifier; reconciliation walks both lists in group and number order.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const DataSetInfo& a, const DataSetInfo& b)
                     { return GroupNumberBefore(a.group, a.number, b.group, b.number); });
}

// ---------------------------------------------------------------------------------------------------------
// Reconciling wanted and held sets

void ZCalculationMeasurement::ComputeWantedDataSet(const DataSetInfo& wanted)
{
    // The bundle has to come first: DetermineUsesIntervalStorage reads the aligning interval from
    // it when the set's storage is chosen. If it cannot be prepared, no set is created.
    if (!PrepareCalculationDataBundle(wanted.id, wanted.number, false, ShouldProcessImmediately(wanted.id)))
        return;
    bool existed = false;
    const bool found = RestoreOrCreateDataSet(wanted, existed);
    ZDataSet* set = GetDataSet(wanted.id);
    // Only a set that was held or recovered needs its storage checked and its name refreshed. For
    // a new one, _CreateDataSet has just done both with the same bundle.
    if (found && set != nullptr)
    {
        _CorrectStorage(set, 0);
        if (wanted.group != DataGroup::Run && mDependencyDataSetIDMap.count(wanted.id) != 0)
            NameDataSet(set, wanted.id);
    }
    // Completion is last, when the set and its storages are in place. The processing information
    // is looked up afresh and may be absent.
    if (CalculationProcessingInfo* info = InfoOf(wanted.id))
        CompleteCalculationDataBundle(info->bundle, wanted.id);
}

// Merges held and wanted sets by group and number. Held 1 and 3 against wanted 1 and 2 of the same
// group: 1 is reused, 2 is created, then 3 is left over and removed. Both lists must be in
// ascending group and number order, or a set present in both could be removed and created again.
void ZCalculationMeasurement::PrepareDataSetsForComputation(bool removeRecoverably, bool keepEdited)
{
    QList<DataSetInfo> held;
    GetDataSetInfoList(held);
    // A copy, so that changes to the member while sets are being prepared cannot disturb the
    // indexes of the walk.
    const QList<DataSetInfo> wanted = mDataSetsToCompute;
    if (held.isEmpty())
    {
        for (const DataSetInfo& info : wanted)
            ComputeWantedDataSet(info);
        return;
    }
    if (wanted.isEmpty())
    {
        // Nothing is wanted, so each listed set goes, including those that the walk below would
        // spare for not being evaluated. Processing information is released before its set is
        // removed.
        for (int i = held.size() - 1; i >= 0; --i)
        {
            ReleaseCalculationProcessingInfo(held[i].id);
            RemoveOldDataSet(held[i].id, removeRecoverably);
        }
        return;
    }
    QList<ExperimentUID> toRemove;
    int h = 0;
    int w = 0;
    while (h < held.size() || w < wanted.size())
    {
        // A used-up list reports a group beyond the real ones, so the other list's entries always
        // sort first and get drained. Both cannot be used up at once inside the loop.
        const unsigned int hg = h < held.size() ? unsigned(held[h].group) : kExhaustedGroup;
        const unsigned int hn = h < held.size() ? held[h].number : 0;
        const unsigned int wg = w < wanted.size() ? unsigned(wanted[w].group) : kExhaustedGroup;
        const unsigned int wn = w < wanted.size() ? wanted[w].number : 0;
        if (hg == wg && hn == wn)
        {
            // Sets match on group and number, not identifier. The held identifier is kept and used
            // for the bundle and the map lookup, even where the wanted entry carries another one.
            const ExperimentUID id = held[h].id;
            // Without keepEdited each matching set is recalculated. With it, a set that does not
            // count as evaluated keeps its data, storages and name.
            const bool evaluated = !keepEdited || IsDataSetEvaluated(id, true);
            ZDataSet* set = GetDataSet(id);
            if (evaluated && set != nullptr)
            {
                set->ClearAllData();
                // The set is about to hold freshly calculated values, so the kind recorded for it
                // no longer applies.
                mDataSetKinds.erase(id);
            }
            RestoreDataSetEvents(set);
            // The bundle is prepared even for a set that keeps its data, because this call is
            // evaluated before the flag. Just the storage check and completion are skipped then.
            if (PrepareCalculationDataBundle(id, wanted[w].number, false, ShouldProcessImmediately(id)) &&
                evaluated)
            {
                _CorrectStorage(set, 0);
                if (CalculationProcessingInfo* info = InfoOf(id))
                    CompleteCalculationDataBundle(info->bundle, id);
            }
            if (evaluated && set != nullptr && held[h].group != DataGroup::Run &&
                mDependencyDataSetIDMap.count(id) != 0)
                NameDataSet(set, id);
            ++h;
            ++w;
        }
        else if (GroupNumberBefore(hg, hn, wg, wn))
        {
            // A held set that nothing wants is dropped only if it is evaluated; others survive the
            // reconciliation.
            if (IsDataSetEvaluated(held[h].id, true))
                toRemove.append(held[h].id);
            ++h;
        }
        else
        {
            ComputeWantedDataSet(wanted[w]);
            ++w;
        }
    }
    // Removal waits until the walk is finished, so wanted sets are created before the superfluous
    // ones disappear.
    for (int i = toRemove.size() - 1; i >= 0; --i)
    {
        ReleaseCalculationProcessingInfo(toRemove[i]);
        RemoveOldDataSet(toRemove[i], removeRecoverably);
    }
}

// Tells whether each input can supply data for setID. On false, missing counts the inputs found
// lacking, though some early exits leave it at 0. On true, outID is the identifier to compute
// under, which may differ from setID. It may also add a map entry and a wanted set, so it is not a
// pure query.
bool ZCalculationMeasurement::CanComputeDataSet(const ExperimentUID& setID, DataGroup::Enum group,
                                                unsigned int number, int& missing, ExperimentUID& outID)
{
    Q_UNUSED(group);
    missing = 0;
    outID = setID;
    if (mDependencies.isEmpty() || mCalculationExpression == nullptr ||
        !mCalculationExpression->IsExpressionValid(true))
        return false;
    if (mCalculationExpression->SomeDependenciesHaveSpecifiedRuns())
    {
        // Fully specified inputs yield one result, so once a set is held there is nothing further
        // to compute.
        if (mCalculationExpression->AllDependenciesHaveSpecifiedRuns() &&
            GetNumberOfDataSets(ZData::DataSetFilter::AllSets) > 0)
            return false;
        if (!SpecifiedMeasurementDataSetsExist())
            return false;
    }
    // An existing pairing takes priority over matching by identifier or number.
    if (CanComputeDataSetViaDependencyMap(setID, missing, outID))
        return true;
    // The failed map attempt may have counted missing inputs and replaced outID, so both are reset
    // before the direct check.
    missing = 0;
    outID = setID;
    bool failed = false;
    bool sameID = false;
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[i].DataSourceID);
        if (measurement == nullptr)
            return false;
        const ExperimentUID fixed = FixedSetOf(i);
        if (!fixed.IsNull())
        {
            if (measurement->GetDataInfo(fixed) == nullptr)
                return false;
            continue;
        }
        if (measurement->GetDataInfo(setID) != nullptr)
        {
            sameID = true;
            continue;
        }
        // When user-entered sets are paired, an input without setID may instead supply its
        // user-entered set of the same number: a request for number 2 accepts that input's number
        // 2.
        const bool pairing = mAlignNonRunTrackedUED || mRunAlignedNonRunTrackedUED;
        if (pairing && measurement->GetDataInfo(DataGroup::UserEntered, number) != nullptr)
            continue;
        // An older user-entered set may stand in for a later run. With the latest one numbered 3,
        // a request for number 5 is satisfied, while a request for number 2 is not.
        if (mRunAlignedNonRunTrackedUED)
        {
            auto latest = mLatestUEDDataSets.find(mDependencies[i].DataSourceID);
            ZData::IDataInfo* info =
                latest != mLatestUEDDataSets.end() ? measurement->GetDataInfo(latest->second) : nullptr;
            if (info != nullptr && info->GetDataGroupNumber() < number)
                continue;
        }
        // The loop goes on after a failure so that missing counts each lacking input rather than
        // just the first.
        ++missing;
        failed = true;
    }
    if (failed)
        return false;
    // A new pairing needs a real number and at least one input that holds setID itself. Otherwise
    // the answer is yes without a map entry.
    if (number == 0 || !sameID)
        return true;
    if (mAlignNonRunTrackedUED)
    {
        // The pairing gets its own map entry, and the caller must go on with the identifier
        // returned for it.
        outID = ConstructNewDependencyDataSetIDMapEntry(DataGroup::UserEntered, number);
        return true;
    }
    if (mRunAlignedNonRunTrackedUED && group == DataGroup::Run &&
        ConstructNewDependencyDataSetIDMapEntryWithRuns(setID, DataGroup::UserEntered, number))
    {
        // The run keeps its own identifier as the key and is queued here, so the caller need not
        // add it to the list.
        mDataSetsToCompute.append({setID, DataGroup::Run, number});
        outID = setID;
    }
    return true;
}

// setID may be the result's own identifier, which is the map key, or that of an input set listed
// under a key. The direct lookup is tried first; the scan then returns the first entry that
// contains it.
bool ZCalculationMeasurement::FindDependencyDataSetIDsKey(const ExperimentUID& setID,
                                                          ExperimentUID& key) const
{
    if (mDependencyDataSetIDMap.count(setID) != 0)
    {
        key = setID;
        return true;
    }
    for (const auto& entry : mDependencyDataSetIDMap)
    {
        if (entry.second.contains(setID))
        {
            key = entry.first;
            return true;
        }
    }
    return false;
}

// Each map entry lists one input set per dependency, by position. outID becomes the key as soon as
// an entry is found, even if the result is false, and missing is added to, not reset, so the
// caller must zero it.
bool ZCalculationMeasurement::CanComputeDataSetViaDependencyMap(const ExperimentUID& setID, int& missing,
                                                                ExperimentUID& outID)
{
    ExperimentUID key;
    if (!FindDependencyDataSetIDsKey(setID, key))
        return false;
    outID = key;
    const QList<ExperimentUID>& sets = mDependencyDataSetIDMap[key];
    bool complete = true;
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[i].DataSourceID);
        if (measurement == nullptr)
            return false;
        if (measurement->GetDataInfo(At(sets, i)) == nullptr)
        {
            ++missing;
            complete = false;
        }
    }
    return complete;
}

// ---------------------------------------------------------------------------------------------------------
// Models and fixed sets

bool ZCalculationMeasurement::ConstructModelDataSet(const ExperimentUID& sourceID)
{
    ZData::IDataMeasurement* source = MeasurementOf(sourceID);
    if (source == nullptr)
        return false;
    Expression* expression = nullptr;
    if (source->GetDataSourceType() == ZData::DataSourceType::ModelRange)
    {
        if (auto* common = dynamic_cast<ZData::ICommonCalculationSource*>(source))
            expression = common->GetCalculationExpression();
    }
    else if (source->GetDataSourceType() == ZData::DataSourceType::Calculation)
    {
        if (auto* calculation = dynamic_cast<ZData::ICalculationMeasurement*>(source))
        {
            bool continuous = false;
            bool second = false;
            expression = calculation->GetCalculationExpression();
            if (expression != nullptr && !expression->IsModelRange(continuous, second))
                expression = nullptr;
        }
    }
    if (expression == nullptr)
        return false;
    bool byStep = false;
    double begin = 0.0;
    double end = 0.0;
    double step = 0.0;
    int count = 0;
    // The call fills five values, but just the two limits are used; step and count have no effect
    // on the set.
    expression->GetExpressionModelRangeInfo(byStep, begin, end, step, count);
    return ConstructModelDataSet(begin, end);
}

bool ZCalculationMeasurement::ConstructModelDataSet(double begin, double end)
{
    // The group must be set before PrepareOneDataSet, which reads it both for the new set and to
    // choose its default name.
    SetDataGroup(DataGroup::ModelOrFinite);
    ExperimentUID source;
    ExperimentUID set;
    if (!GetDependencyDataSetID(source, set))
        return false;
    // No numbers are stored up front: the range cache serves as the independent storage and the
    // evaluation cache, built on the expression, as the dependent one. The result shares the
    // identifier of the input set.
    return PrepareOneDataSet(set, new ZModelRangeCache(begin, end),
                             new ZEvaluationCache(mCalculationExpression));
}

// Works for exactly one dependency. A set named by the dependency is taken as it is, without
// checking that it exists; otherwise the measurement must hold exactly one set, since with two the
// choice would be ambiguous. sourceID may be filled in even when the result is false.
bool ZCalculationMeasurement::GetDependencyDataSetID(ExperimentUID& sourceID, ExperimentUID& setID)
{
    if (mDependencies.size() != 1)
        return false;
    sourceID = mDependencies.first().DataSourceID;
    setID = mDependencies.first().DataSetID;
    if (!setID.IsNull())
        return true;
    ZData::IDataMeasurement* measurement = MeasurementOf(sourceID);
    if (measurement == nullptr || measurement->GetNumberOfDataSets(ZData::DataSetFilter::AllSets) != 1)
        return false;
    QList<ExperimentUID> ids;
    measurement->GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    // value() tolerates an empty list where first() would not, and the null test below then
    // reports the failure.
    setID = ids.value(0);
    return !setID.IsNull();
}

bool ZCalculationMeasurement::ConstructFiniteDataSet()
{
    SetDataGroup(DataGroup::ModelOrFinite);
    // The dependencies are read again from the expression, because the single input and its set
    // are determined from this list.
    mDependencies.clear();
    if (mCalculationExpression != nullptr)
        mCalculationExpression->GetExpressionDataDependencies(mDependencies);
    ExperimentUID source;
    ExperimentUID set;
    if (!GetDependencyDataSetID(source, set))
        return false;
    // Independent values are spaced 1.0 apart and implied by the interval storage, so just the
    // dependent values need a buffer.
    PrepareOneDataSet(set, ZDataStorageFactory::CreateIntervalDataStorage(1.0), NewCalculatedBuffer(0, 1.0));
    mFixedDependencySetIDs = {set};
    AddDataAssociation(source, set);
    // Counted after the association above has been added, so the count includes it.
    mExpressionAssociationCount = int(mDataAssociations.size());
    // The only dependency takes input 0. The index is assigned before the expression is told that
    // the indices are ready, and the bundle is prepared last, from the finished setup.
    mDependencies.first().InputIndex = 0;
    mDataSetsTrackRuns = false;
    mCalculationExpression->DataDependencyInputIndicesReady(mDependencies);
    PrepareCalculationDataBundle(set, true, mReferencedByCalculation);
    return true;
}

// Leaves the measurement with at most this one set, made the collecting set, and hands it the two
// storages. A null identifier drops the existing sets first; any other spares the set that already
// has it.
bool ZCalculationMeasurement::PrepareOneDataSet(const ExperimentUID& setID, IDataStorage* independent,
                                                IDataStorage* dependent)
{
    if (setID.IsNull())
        RemoveAllDataSets();
    else
        RemoveAllDataSetsEx(setID);
    ZDataSet* current = GetDataSet(setID);
    if (current == nullptr && !setID.IsNull())
    {
        // A deleted set with this identifier is brought back in preference to making a new one, so
        // its identity is kept.
        RecoverEvaluatedDataSet(setID);
        current = GetDataSet(setID);
    }
    if (current == nullptr)
    {
        auto* set = new ZDataSet(setID, 1u, GetDataGroup(), true, mIndependentVariableType, independent,
                                 dependent, this);
        if (GetDataGroup() == DataGroup::ModelOrFinite)
            set->SetName(GetModelDataSetDefaultName());
        AddEvaluatedDataSetToList(set);
        SetCollectingDataSet(set);
        return true;
    }
    current->ClearAllData();
    // ReplaceStorage takes the dependent storage first, whereas the ZDataSet constructor takes the
    // independent one first. Swapping them would exchange the two columns.
    current->ReplaceStorage(dependent, independent);
    current->SetUpdatingData(false);
    SetCollectingDataSet(current);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Creating, naming and removing sets

ZDataSet* ZCalculationMeasurement::_CreateDataSet(const ExperimentUID& setID, unsigned int number,
                                                  DataGroup::Enum group, unsigned int capacity, bool named)
{
    // When run-tracked user-entered data is involved, the run's set may already exist. It is
    // reused, with its data untouched, instead of adding a second set under the same identifier.
    if (group == DataGroup::Run && mDependsOnRunTrackedUED)
    {
        if (ZDataSet* existing = GetDataSet(setID))
        {
            SetCollectingDataSet(existing);
            return existing;
        }
    }
    IDataStorage* dependent = nullptr;
    IDataStorage* independent = nullptr;
    // The choice of storage depends on the bundle for setID, so the bundle should be prepared
    // before this call if regular intervals are to be recognised.
    _CreateStorage(setID, capacity, &dependent, &independent);
    auto* set =
        new ZDataSet(setID, number, group, true, GetIndependentVariableType(), independent, dependent, this);
    if (named)
        NameDataSet(set, setID);
    AddEvaluatedDataSetToList(set);
    ZDataSet* previous = GetCollectingDataSet();
    // Collection moves to the new set, so the earlier one must stop being marked as updating.
    if (previous != nullptr && previous != set && previous->IsUpdatingData())
        previous->SetUpdatingData(false);
    SetCollectingDataSet(set);
    // A replay aimed at this identifier is started again on the newly created set.
    if (setID == GetReplayDataSetID() && GetReplayControl() != nullptr)
        StartDataReplay(setID, GetReplayControl());
    return set;
}

// Three outcomes: a held set gives true with existed true, a recovered one true with existed
// false, and a newly created one false. False is therefore not a failure; it says that storages
// and name are already fresh.
bool ZCalculationMeasurement::RestoreOrCreateDataSet(const DataSetInfo& info, bool& existed)
{
    existed = false;
    if (ZDataSet* set = GetDataSet(info.id))
    {
        SetCollectingDataSet(set);
        existed = true;
        return true;
    }
    RecoverEvaluatedDataSet(info.id);
    if (ZDataSet* set = GetDataSet(info.id))
    {
        SetCollectingDataSet(set);
        return true;
    }
    _CreateDataSet(info.id, info.number, info.group, 0, true);
    return false;
}

void ZCalculationMeasurement::RemoveOldDataSet(const ExperimentUID& setID, bool recoverable)
{
    if (GetDataSet(setID) == nullptr)
        return;
    DeleteEvaluatedDataSetFromList(setID, recoverable);
    if (recoverable)
    {
        // Just the identity of a recoverable set is worth keeping. Its values can be calculated
        // again, so the deleted copy is emptied.
        if (auto* deleted = dynamic_cast<ZDataSet*>(GetDeletedDataInfo(setID)))
            deleted->ClearAllData();
    }
}

// Prefers a held set bound to no run, then the latest deleted one, so that recalculation keeps the
// same identifier. False means neither existed and setID is newly issued; it is valid in each
// case.
bool ZCalculationMeasurement::GetUnassociatedDataSetID(ExperimentUID& setID) const
{
    QList<ZData::IDataInfo*> infos;
    GetDataSetList(infos, ZData::DataSetFilter::AllSets);
    for (ZData::IDataInfo* info : infos)
    {
        if (info->GetDataGroup() == DataGroup::NotBoundToRun)
        {
            setID = info->GetDataSetID();
            return true;
        }
    }
    if (ZData::IDataInfo* deleted = GetLatestDeletedDataInfo(DataGroup::NotBoundToRun))
    {
        setID = deleted->GetDataSetID();
        return true;
    }
    setID = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    return false;
}

void ZCalculationMeasurement::NameDataSet(ZDataSet* set, const ExperimentUID& setID)
{
    // Run sets are never named here.
    if (set == nullptr || set->GetDataGroup() == DataGroup::Run)
        return;
    if (IsNamingIndexValid())
    {
        ExperimentUID from = setID;
        auto entry = mDependencyDataSetIDMap.find(setID);
        // With aligned user-entered data setID is the key of a pairing, which the naming
        // measurement may not know, so its own set is taken from the entry at the naming position.
        if (mAlignNonRunTrackedUED && entry != mDependencyDataSetIDMap.end())
            from = At(entry->second, mNamingDependencyIndex);
        ZData::IDataMeasurement* naming = MeasurementOf(mDependencies[mNamingDependencyIndex].DataSourceID);
        if (ZData::IDataInfo* info = naming != nullptr ? naming->GetDataInfo(from) : nullptr)
        {
            set->SetName(info->GetName());
            return;
        }
    }
    else if (GetDataGroup() == DataGroup::Run)
    {
        return;
    }
    // Also reached when the naming dependency is valid but has no such set, so the result gets the
    // default name rather than none.
    set->SetName(GetSetDataSetDefaultName());
}

// ---------------------------------------------------------------------------------------------------------
// Storages

void ZCalculationMeasurement::_CreateStorage(const ExperimentUID& setID, unsigned int capacity,
                                             IDataStorage** dependent, IDataStorage** independent)
{
    *dependent = NewCalculatedBuffer(capacity);
    double interval = 0.0;
    // Row index takes priority over the interval test. Explicit independent values are buffered
    // only when neither row numbers nor a fixed interval can imply them.
    if (GetIndependentVariableType() == ZData::IndependentVariableType::RowIndex)
        *independent = ZDataStorageFactory::CreateIndexDataStorage();
    else if (DetermineUsesIntervalStorage(setID, interval))
        *independent = ZDataStorageFactory::CreateIntervalDataStorage(interval);
    else
        *independent = NewCalculatedBuffer(capacity);
}

// Replaces the storages only if their form no longer fits. A set at interval 0.01 keeps them while
// the interval stays 0.01, and gets new empty ones if it becomes 0.02 or irregular. The size
// applies just to the row index case.
void ZCalculationMeasurement::_CorrectStorage(ZDataSet* set, unsigned int size)
{
    if (set == nullptr)
        return;
    const ExperimentUID id = set->GetDataSetID();
    if (GetIndependentVariableType() != ZData::IndependentVariableType::RowIndex)
    {
        double interval = 0.0;
        const bool regular = DetermineUsesIntervalStorage(id, interval);
        if (regular == set->IndependentDataHasRegularInterval() &&
            (!regular || set->GetIndependentDataInterval() == interval))
            return;
        IDataStorage* dependent = nullptr;
        IDataStorage* independent = nullptr;
        _CreateStorage(id, 0, &dependent, &independent);
        set->ReplaceStorage(dependent, independent);
        return;
    }
    // Row index storage has no interval to go out of date, so a set already of that type is left
    // alone.
    if (set->GetIndependentVariableType() == ZData::IndependentVariableType::RowIndex)
        return;
    set->ReplaceStorage(NewCalculatedBuffer(size), ZDataStorageFactory::CreateIndexDataStorage());
}

// Without a prepared bundle, a data store detail or an aligning interval in use, the answer is
// false and buffered storage results. As a side effect it records the aligning sample rate in the
// set's processing information.
bool ZCalculationMeasurement::DetermineUsesIntervalStorage(const ExperimentUID& setID, double& interval)
{
    CalculationProcessingInfo* info = InfoOf(setID);
    if (info == nullptr || info->bundle == nullptr || !mUsesAligningInterval)
        return false;
    ZData::IDataStore* store = GetDataStore();
    IBundleDetail* detail = store != nullptr ? store->GetIBundleDetailInterface(info->bundle) : nullptr;
    if (detail == nullptr)
        return false;
    interval = detail->GetCurrentAligningInterval();
    info->aligningSampleRate = detail->GetAligningSampleRate();
    bool first = false;
    bool second = false;
    const bool irregular =
        mCalculationExpression != nullptr && mCalculationExpression->MayHaveIrregularInterval(first, second);
    // The interval may be filled in even when the result is false, so callers must test the result
    // before using it. Zero means no interval, and an expression that may produce irregular
    // spacing rules it out too.
    return interval != 0.0 && !irregular;
}

// ---------------------------------------------------------------------------------------------------------
// The list of sets

void ZCalculationMeasurement::AddEvaluatedDataSetToList(ZDataSet* set)
{
    AddDataSetToList(set);
    RestoreDataSetEvents(set);
}

// Accepts null, so it can follow a recovery that found nothing. ReleaseDataSetEvents and
// DeleteEvaluatedDataSetFromList undo the subscription with an identical delegate.
void ZCalculationMeasurement::RestoreDataSetEvents(ZDataSet* set)
{
    if (set != nullptr)
        set->DataValuesChanged.AddDelegate(
            MakeDelegate(this, &ZCalculationMeasurement::OnDataValuesHaveChanged));
}

void ZCalculationMeasurement::ReleaseDataSetEvents()
{
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
    {
        if (ZDataSet* set = GetDataSet(id))
            set->DataValuesChanged.RemoveDelegate(
                MakeDelegate(this, &ZCalculationMeasurement::OnDataValuesHaveChanged));
    }
}

void ZCalculationMeasurement::DeleteEvaluatedDataSetFromList(const ExperimentUID& setID, bool recoverable)
{
    // Unsubscribing must come before the deletion, while the set can still be found by GetDataSet.
    // A recoverable set is subscribed again by RecoverEvaluatedDataSet.
    if (ZDataSet* set = GetDataSet(setID))
        set->DataValuesChanged.RemoveDelegate(
            MakeDelegate(this, &ZCalculationMeasurement::OnDataValuesHaveChanged));
    DeleteDataSetFromList(setID, recoverable);
}

void ZCalculationMeasurement::RecoverEvaluatedDataSet(const ExperimentUID& setID)
{
    RecoverDeletedDataSet(setID);
    RestoreDataSetEvents(GetDataSet(setID));
}

void ZCalculationMeasurement::RemoveAllDataSetsEx(const ExperimentUID& keep)
{
    // The identifiers are gathered first, so deleting sets does not disturb the loop.
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
    {
        if (id != keep)
            DeleteEvaluatedDataSetFromList(id, false);
    }
    // If the kept set is not held, this clears the collecting set instead of leaving it pointing
    // at a deleted one.
    SetCollectingDataSet(GetDataSet(keep));
}

void ZCalculationMeasurement::ClearAllDataSets(bool stopThreads)
{
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
    {
        CalculationProcessingInfo* info = InfoOf(id);
        // The worker is told to stop before the data is cleared, since it could otherwise go on
        // filling the emptied set. The sets themselves stay in the list.
        if (stopThreads && info != nullptr && info->thread)
            info->thread->StopWorkerThread(false);
        if (ZDataSet* set = GetDataSet(id))
            set->ClearAllData();
    }
}

void ZCalculationMeasurement::DeleteDataSet(const ExperimentUID& setID, bool recoverable,
                                            ZData::DeleteRunReason::Enum)
{
    if (ZDataSet* set = GetDataSet(setID))
    {
        // The values are dropped even for a recoverable deletion, so recovery brings back an empty
        // set. An identifier with no held set still goes to the base's deletion below.
        set->ClearAllData();
        DeleteEvaluatedDataSetFromList(setID, recoverable);
        return;
    }
    DeleteDataSetFromList(setID, recoverable);
}

ExperimentUID ZCalculationMeasurement::AddSpecialDataSet(DataGroup::Enum group, unsigned int number,
                                                         const ExperimentUID& setID, const QString& name,
                                                         ZData::IndependentVariableType::Enum type,
                                                         bool readOnly, IDataStorage* independent,
                                                         IDataStorage* dependent, double zeroOffset)
{
    const ExperimentUID id = Family::AddSpecialDataSet(group, number, setID, name, type, readOnly,
                                                       independent, dependent, zeroOffset);
    // Snapshot sets are marked so that they can be told apart from calculated ones; a null
    // identifier means nothing was added.
    if (!id.IsNull() && DataGroup::IsSnapshotData(group))
        SetKind(id, Snapshot);
    return id;
}

void ZCalculationMeasurement::CreatePredictionDataSet(ExperimentUID& setID, const QString& nameFormat,
                                                      unsigned int number,
                                                      ZData::IndependentVariableType::Enum type)
{
    Family::CreatePredictionDataSet(setID, nameFormat, number, type);
    // The kind is recorded after the base call because that call may supply the identifier.
    if (!setID.IsNull())
        SetKind(setID, Prediction);
}
