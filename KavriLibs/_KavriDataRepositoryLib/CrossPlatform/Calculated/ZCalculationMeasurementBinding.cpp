// Binding an expression and analysing its dependencies.
#include "ICalculationExpression.h"
#include "ICalculationServices.h"
#include "IDataBundlenD.h"
#include "IDataInfo.h"
#include "IDataStore.h"
#include "ZCalculationMeasurement.h"
#include "ZCalculationThread.h"
#include "ZDataAssociation.h"
#include "ZDataSet.h"
#include "ZExpressionChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"

namespace
{
// Both a missing store and a store without services come back as null, so callers need a single
// test. RevalidateExpression gives up on null, while ComputeWantedSets takes it to mean that
// computation is not delayed.
ZCalculationSupport::ICalculationServices* Services(const ZData::IDataStore* store)
{
    return store != nullptr ? store->GetCalculationServices() : nullptr;
}

// The calculated measurement behind an interface, to read what only the class knows.
ZCalculationMeasurement* CalculationOf(ZData::IDataMeasurement* measurement)
{
    // A dynamic_cast of a null pointer yields null, so a null measurement or one of another
    // implementation class ends up as a null result instead of a crash.
    auto* actual = dynamic_cast<ZDataMeasurement*>(measurement);
    return actual != nullptr ? actual->GetCalculationMeasurement() : nullptr;
}

unsigned int UnitGroup(unsigned int unit)
{
    // Bits 8 to 15 of a unit value hold its group. For example, 0x0305 and 0x0312 both give 0x03
    // and so belong together, while 0x0405 gives 0x04.
    return (unit >> 8) & 0xFFu;
}

// A chain of single-input calculations longer than this is taken to loop.
constexpr int kMaxModelRangeChain = 64;
} // namespace

// Old processing state is released first, then the change subscription moves to the new
// expression, then the sets are bound, and only at the end are listeners told. Passing the
// expression that is already bound skips the subscription step but still releases and rebinds
// everything. A null expression leaves the measurement unbound, and the events are still raised.
void ZCalculationMeasurement::SetCalculationExpression(
    ZCalculationSupport::ICalculationExpression* expression, bool recompute, bool keepDataSetEvents)
{
    RecordBinding(recompute, keepDataSetEvents);
    // Read before anything is released, because the release and the binding can change the type.
    // RaiseIndependentVariableTypeChanged at the end needs the old value to compare with.
    const ZData::IndependentVariableType::Enum previousType = GetIndependentVariableType();
    ReleaseAllCalculationProcessingInfoAndDependencies(true, keepDataSetEvents);
    const auto changedDelegate = MakeDelegate(this, &ZCalculationMeasurement::OnExpressionChanged);
    if (expression != mCalculationExpression)
    {
        if (mCalculationExpression != nullptr)
            mCalculationExpression->ExpressionChanged.RemoveDelegate(changedDelegate);
        mCalculationExpression = expression;
        if (expression != nullptr)
            expression->ExpressionChanged.AddDelegate(changedDelegate);
    }
    mRunTrackedDependencyCount = 0;

    // Binding sits in a lambda so that its early returns leave only the binding. The notifications
    // after it must go out for null, invalid and model expressions as well.
    const auto bind = [&]
    {
        if (expression == nullptr)
            return;
        bool first = false;
        bool second = false;
        const bool model = expression->IsModel(first, second);
        if (model && (first || second))
        {
            // A model drawn over a model range.
            SetDataGroup(DataGroup::ModelOrFinite);
            // Model sets do not follow runs, so the flag is dropped here and listeners hear of it
            // only if it had been set.
            if (mDataSetsTrackRuns)
            {
                mDataSetsTrackRuns = false;
                RaiseTrackRunsChangedIf(true);
            }
            expression->GetExpressionDataDependencies(mDependencies);
            // The range must come from exactly one source. With none, or with two or more, no
            // range can be chosen, so the existing sets are removed and nothing is constructed.
            if (mDependencies.size() != 1)
            {
                RemoveAllDataSets();
                return;
            }
            ConstructModelDataSet(mDependencies[0].DataSourceID);
            mNaturalIndependentVariableType = ZData::IndependentVariableType::ModelValues;
            mModelRangeDependencyID = FindModelRangeDependency(mDependencies[0].DataSourceID);
            return;
        }
        if (!expression->IsExpressionValid(true))
        {
            RemoveAllDataSets();
            return;
        }
        SetDataGroup(expression->QueryExpressionDataGroup());
        // A model with neither flag set has no range source of its own kind, yet it still belongs
        // to the model group. This overrides the group just obtained from the expression.
        if (model)
        {
            SetDataGroup(DataGroup::ModelOrFinite);
            mNaturalIndependentVariableType = ZData::IndependentVariableType::ModelValues;
        }
        if (!recompute)
        {
            // Without a recompute the analysis does not run here, so the dependencies are read
            // into a local list. That is enough to find the model range and leaves mDependencies
            // as it was.
            QList<ZExpressionDataDependencyInfo> dependencies;
            if (model)
                expression->GetExpressionDataDependencies(dependencies);
            if (!dependencies.isEmpty())
                mModelRangeDependencyID = FindModelRangeDependency(dependencies[0].DataSourceID);
            return;
        }
        RecomputeCalculations(false);
        if (model && !mDependencies.isEmpty())
            mModelRangeDependencyID = FindModelRangeDependency(mDependencies[0].DataSourceID);
    };
    bind();

    // The event is raised once through each of the two interfaces. The base references pick which
    // CalculationExpressionSet is meant, and subscribers of either interface are reached.
    ZData::ICommonCalculationSource& common = *this;
    common.CalculationExpressionSet.Raise(common);
    ZData::ICalculationMeasurement& calculation = *this;
    calculation.CalculationExpressionSet.Raise(calculation);
    RaiseIndependentVariableTypeChanged(previousType);
}

// Follows single-input calculations down to the source that really supplies the range. If A is
// calculated from B alone and B from sensor C alone, a start at A passes B and returns C. The walk
// stops at an unknown source, a source that is no calculation, a calculation without an
// expression, or one whose dependency count is not one. Without a repository the given ID comes
// straight back.
ExperimentUID ZCalculationMeasurement::FindModelRangeDependency(const ExperimentUID& sourceID) const
{
    ZData::IDataStore* repository = GetDataStore();
    ExperimentUID current = sourceID;
    for (int step = 0; repository != nullptr && step < kMaxModelRangeChain; ++step)
    {
        ZData::IDataSource* source = repository->GetDataSource(current);
        if (source == nullptr || source->GetDataSourceType() != ZData::DataSourceType::Calculation)
            return current;
        auto* calculation = dynamic_cast<ZData::ICalculationMeasurement*>(source);
        Expression* expression = calculation != nullptr ? calculation->GetCalculationExpression() : nullptr;
        if (expression == nullptr)
            return current;
        QList<ZExpressionDataDependencyInfo> dependencies;
        expression->GetExpressionDataDependencies(dependencies);
        if (dependencies.size() != 1)
            return current;
        current = dependencies[0].DataSourceID;
    }
    // Reached when there is no repository or the step limit ran out. In a loop of two
    // calculations, 64 steps end on the starting ID again, so the caller still receives an ID from
    // the chain.
    return current;
}

// Reacts according to the reason. A changed symbol assignment needs nothing, and a replacement
// only hides or restores the non-evaluated sets, since it returns before any recomputing. For
// other reasons those sets are removed before the work or restored after it, depending on
// RestoreDataSets.
void ZCalculationMeasurement::OnExpressionChanged(ZCalculationSupport::ICalculationExpression& expression,
                                                  ZExpressionChangedEventArgs& args)
{
    switch (args.Reason)
    {
    case ZExpressionChangedEventArgs::AssignedSymbolChanged:
        return;
    case ZExpressionChangedEventArgs::ExpressionReplaced:
        if (args.RestoreDataSets)
            RestoreNonEvaluatedDataSets();
        else
            RemoveNonEvaluatedDataSets(true);
        return;
    default:
        break;
    }
    if (!args.RestoreDataSets)
        RemoveNonEvaluatedDataSets(true);
    if (args.Reason == ZExpressionChangedEventArgs::Invalidated)
    {
        // An invalidated expression can no longer feed its sets, so bundles and dependencies are
        // let go before the sets themselves are removed.
        ReleaseAllCalculationProcessingInfoAndDependencies(true, false);
        RemoveAllDataSets();
    }
    else if (args.Reason == ZExpressionChangedEventArgs::ConfigurationChanged)
    {
        const ZData::IndependentVariableType::Enum previousType = GetIndependentVariableType();
        // Time calculations want interpolated alignment and all others want index alignment. If a
        // Time calculation has just entered timer mode, the wanted mode becomes Index, so bundles
        // still in Time_Interpolated differ from it and are switched below.
        ZData::ZAlignmentMode::Enum wanted = mIndependentVariableType == ZData::IndependentVariableType::Time
                                                 ? ZData::ZAlignmentMode::Time_Interpolated
                                                 : ZData::ZAlignmentMode::Index;
        // The first existing bundle shows the mode really in use. The stored mode counts only
        // while there is no bundle.
        ZData::ZAlignmentMode::Enum present = mAlignmentMode;
        for (const auto& entry : mProcessingInfo)
        {
            if (entry.second.bundle != nullptr)
            {
                present = entry.second.bundle->GetAlignmentMode();
                break;
            }
        }
        const bool timerMode = expression.GetExpressionTimerMode();
        if (timerMode != mTimerMode)
        {
            mTimerMode = timerMode;
            if (timerMode)
                wanted = ZData::ZAlignmentMode::Index;
        }
        if (present != wanted)
        {
            // The IDs are copied first, so the loop does not hold an iterator into mProcessingInfo
            // while sets are being recomputed.
            QList<ExperimentUID> ids;
            for (const auto& entry : mProcessingInfo)
                ids.append(entry.first);
            for (const ExperimentUID& id : ids)
            {
                if (ZData::IDataBundlenD* bundle = GetDataBundle(id))
                    bundle->SetAlignmentMode(wanted);
                RecomputeDataSet(id, true);
            }
            ReevaluateExpression(false);
        }
        else if (args.RecalculationNeeded)
        {
            ReevaluateExpression(false);
        }
        RaiseIndependentVariableTypeChanged(previousType);
    }
    if (args.RestoreDataSets)
        RestoreNonEvaluatedDataSets();
}

// The sets are dropped only if the expression's RevalidateExpression returns true and the
// expression is still not valid afterwards. In the other cases a full recompute follows. Validity
// is not asked when the first call returns false, because the condition short-circuits.
void ZCalculationMeasurement::RevalidateExpression(ZCalculationSupport::ValidationReason::Enum)
{
    if (Services(GetDataStore()) == nullptr || mCalculationExpression == nullptr)
        return;
    // The expression is always asked without a reason.
    if (!mCalculationExpression->RevalidateExpression(ZCalculationSupport::ValidationReason::Unspecified) ||
        mCalculationExpression->IsExpressionValid(true))
    {
        RecomputeCalculations(false);
        return;
    }
    ReleaseAllCalculationProcessingInfo();
    RemoveAllDataSets();
}

// Shared last stage of RecomputeCalculations and RecomputeDataSets, which must release the old
// processing state before calling it. Models leave early: one with neither flag gets its finite
// set here, while one with a flag set had its set built in SetCalculationExpression.
void ZCalculationMeasurement::ComputeWantedSets(bool analyze, bool keepDataSetEvents)
{
    bool first = false;
    bool second = false;
    if (mCalculationExpression != nullptr && mCalculationExpression->IsModel(first, second))
    {
        if (!first && !second)
            ConstructFiniteDataSet();
        return;
    }
    ZCalculationSupport::ICalculationServices* services = Services(GetDataStore());
    const bool delay = services != nullptr && services->GetDelayComputation(GetDataSourceID());
    // Analysis runs even when computation is delayed, so the dependency flags and the alignment
    // mode are up to date although no set is prepared yet.
    if (analyze)
        AnalyzeExpressionDependencies();
    if (delay)
        return;
    IdentifyOldDataSetsToCompute(keepDataSetEvents);
    PrepareDataSetsForComputation(true, keepDataSetEvents);
}

void ZCalculationMeasurement::RecomputeCalculations(bool keepDataSetEvents)
{
    // Remembered up front because the analysis resets mDataSetsTrackRuns. Without the old value a
    // change could not be detected and reported at the end.
    const bool tracked = mDataSetsTrackRuns;
    ReleaseAllCalculationProcessingInfoAndDependencies(true, keepDataSetEvents);
    ComputeWantedSets(true, keepDataSetEvents);
    RaiseTrackRunsChangedIf(tracked);
}

// Lighter than RecomputeCalculations: the dependencies and the results of their analysis are kept,
// and only the processing state and the list of sets to compute are rebuilt.
void ZCalculationMeasurement::RecomputeDataSets()
{
    const bool tracked = mDataSetsTrackRuns;
    ReleaseAllCalculationProcessingInfo();
    mDataSetsToCompute.clear();
    ComputeWantedSets(false, false);
    RaiseTrackRunsChangedIf(tracked);
}

void ZCalculationMeasurement::ReevaluateExpression(bool keepDataSetEvents)
{
    ++mCalls.reevaluations;
    mCalls.lastReevaluationAsData = keepDataSetEvents;
    if (mCalculationExpression == nullptr)
        return;
    // With no processing state there is nothing to recompute in place, so the whole path with
    // dependency analysis is taken. Otherwise each known set is emptied and refilled through its
    // existing bundle.
    if (mProcessingInfo.empty())
    {
        RecomputeCalculations(keepDataSetEvents);
        return;
    }
    QList<ExperimentUID> ids;
    for (const auto& entry : mProcessingInfo)
        ids.append(entry.first);
    for (const ExperimentUID& id : ids)
        RecomputeDataSet(id, false);
}

// Refills one set in place by pausing, dropping queued work, clearing the data and letting the
// bundle align again. It returns false and changes nothing when the set, its processing info or
// its bundle is missing.
bool ZCalculationMeasurement::RecomputeDataSet(const ExperimentUID& setID, bool correctStorage)
{
    CalculationProcessingInfo* info = InfoOf(setID);
    ZDataSet* set = GetDataSet(setID);
    if (info == nullptr || set == nullptr || info->bundle == nullptr)
        return false;
    // The set being collected may still receive input, so its alignment is paused while the data
    // is cleared and is left open afterwards. A finished set is marked as updating instead, and
    // its alignment is completed at once.
    const bool current = GetCollectingDataSet() == set;
    if (current)
        info->bundle->PauseAlignment();
    // Orders issued for the old values would land in the emptied set.
    if (info->thread)
        info->thread->DropWorkOrders();
    // The size must be read before ClearAllData empties the set. A set that held 500 values passes
    // 500 to _CorrectStorage, not the size after clearing.
    const unsigned int size = set->GetDataSize();
    set->ClearAllData();
    if (correctStorage)
        _CorrectStorage(set, size);
    if (!current)
        set->SetUpdatingData(true);
    info->bundle->ResumeAlignment(true);
    if (!current)
        info->bundle->CompleteAlignment();
    return true;
}

// Pauses alignment before stopping each worker, so the bundle is quiet by the time its thread goes
// away. The abort then passes down to internal calculations that this one depends on.
void ZCalculationMeasurement::AbortExpressionEvaluation()
{
    ++mCalls.aborts;
    for (auto& entry : mProcessingInfo)
    {
        if (entry.second.bundle != nullptr)
            entry.second.bundle->PauseAlignment();
        if (entry.second.thread)
            entry.second.thread->StopWorkerThread(true);
    }
    for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
    {
        ZData::IDataMeasurement* measurement = MeasurementOf(dependency.DataSourceID);
        // Only internal calculations are aborted along with this one. Other measurements,
        // including calculations that are not internal, keep running.
        if (measurement == nullptr ||
            measurement->GetDataSourceType() != ZData::DataSourceType::Calculation ||
            !measurement->IsInternal())
            continue;
        if (auto* calculation = dynamic_cast<ZData::ICalculationMeasurement*>(measurement))
            calculation->AbortExpressionEvaluation();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Dependency analysis

void ZCalculationMeasurement::AnalyzeExpressionDependencies()
{
    // Every result is reset before the first early return, so a missing expression or an empty
    // dependency list leaves a plain row-index calculation that tracks no runs, not leftovers from
    // the previous analysis.
    mUsesAligningInterval = false;
    mDependsOnTimerData = false;
    mTimerMode = false;
    mRunTrackedDependencyCount = 0;
    mExpressionAssociationCount = 0;
    mHasSensorDependencies = false;
    mDataSetsTrackRuns = false;
    mDependsOnRunTrackedUED = false;
    mAlignNonRunTrackedUED = false;
    mRunAlignedNonRunTrackedUED = false;
    mNamingDependencyIndex = -1;
    mIndependentInputIndex = -1;
    mIndependentDependencyIndex = -1;
    mAlignmentMode = ZData::ZAlignmentMode::Index;
    mIndependentVariableType = ZData::IndependentVariableType::RowIndex;
    mNaturalIndependentVariableType = ZData::IndependentVariableType::RowIndex;
    mFixedDependencySetIDs.clear();
    mLatestUEDDataSets.clear();

    if (mCalculationExpression == nullptr)
        return;
    mDependencies.clear();
    mCalculationExpression->GetExpressionDataDependencies(mDependencies);
    if (mDependencies.isEmpty())
        return;

    // Dependencies with several sets that follow no run, and those of them that are typed-in data.
    int manySets = 0;
    int manyUserEntered = 0;
    // Both flags start true and a single dependency can disprove them. Dependencies whose
    // measurement cannot be resolved do not touch them, so such inputs alone never rule out time
    // alignment.
    bool allTime = true;
    bool allNaturalTime = true;
    mTimerMode = mCalculationExpression->GetExpressionTimerMode();
    if (mCalculationExpression->HasSensorMeasurementDependencies())
    {
        mHasSensorDependencies = true;
        for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
        {
            ZData::IDataMeasurement* measurement = MeasurementOf(dependency.DataSourceID);
            // One reference is added per dependency entry, so a sensor that appears in two entries
            // is counted twice.
            if (measurement != nullptr &&
                ZData::DataSourceType::IsSensorMeasurement(measurement->GetDataSourceType()))
                measurement->AddMeasurementReference();
        }
    }
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        if (ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[i].DataSourceID))
            AnalyzeExpressionDependency(i, measurement, manySets, manyUserEntered, allTime, allNaturalTime);
        else
            AnalyzeExpressionDependency(i, manySets, manyUserEntered);
    }
    mExpressionAssociationCount = int(mDataAssociations.size());
    // Some dependency must name the sets, so the first one takes the role if the analysis chose
    // none.
    if (mNamingDependencyIndex < 0)
        mNamingDependencyIndex = 0;

    // The three flags follow from the counts. One run-tracked input and no multi-set input: the
    // sets track runs. One run-tracked and one typed-in multi-set input: they track runs and the
    // typed-in sets are aligned to them. No run-tracked input and two typed-in ones: these are
    // aligned with each other. One run-tracked input and two multi-set inputs of which one is
    // typed in: all three flags are false.
    const int runTracked = mRunTrackedDependencyCount;
    mDataSetsTrackRuns = runTracked > 0 && (manySets == 0 || manySets == manyUserEntered);
    mRunAlignedNonRunTrackedUED = runTracked > 0 && manySets > 0 && manySets == manyUserEntered;
    mAlignNonRunTrackedUED = runTracked == 0 && manyUserEntered >= 1 && manyUserEntered == manySets;

    if (allTime)
    {
        // Looks for a dependency on the time source that is not pinned to a fixed set. The index j
        // keeps the value size() when there is none.
        const ExperimentUID timeSource = TimeSourceID();
        int j = mDependencies.size();
        for (int i = 0; i < mDependencies.size(); ++i)
        {
            if (mDependencies[i].DataSourceID == timeSource && FixedSetOf(i).IsNull())
            {
                j = i;
                break;
            }
        }
        mIndependentInputIndex = j;
        if (j == mDependencies.size())
        {
            // Each bundle gets an extra time input.
            mIndependentDependencyIndex = j;
            // Keeps the fixed-set list as long as the list of inputs. With two dependencies and no
            // time among them, j is 2, the extra input gets index 2 and the list grows to three
            // entries.
            mFixedDependencySetIDs.append(ZData::NullSetID);
        }
        else if (mDependencies[j].IsIndependent != 0)
        {
            mIndependentDependencyIndex = j;
        }
        mCalculationExpression->IndependentDataDependencyIdentified(j, timeSource,
                                                                    unsigned(mIndependentInputIndex));
        mAlignmentMode = ZData::ZAlignmentMode::Time_Interpolated;
        mIndependentVariableType = ZData::IndependentVariableType::Time;
    }
    mUsesAligningInterval = mHasSensorDependencies;
    // allNaturalTime is cleared together with allTime, so the natural type can be Time only when
    // the calculation itself is aligned by time.
    mNaturalIndependentVariableType =
        allNaturalTime ? ZData::IndependentVariableType::Time : ZData::IndependentVariableType::RowIndex;
    // Called last because the expression is handed the InputIndex of every dependency, and the
    // loop above fills those in.
    mCalculationExpression->DataDependencyInputIndicesReady(mDependencies);
}

// Classifies one resolved dependency by how its sets relate to runs, and adds to the counts that
// AnalyzeExpressionDependencies evaluates afterwards. A dependency that names a specific set is
// left out of the counts.
void ZCalculationMeasurement::AnalyzeExpressionDependency(int index, ZData::IDataMeasurement* measurement,
                                                          int& manySets, int& manyUserEntered, bool& allTime,
                                                          bool& allNaturalTime)
{
    ZExpressionDataDependencyInfo& dependency = mDependencies[index];
    bool customTimer = false;
    if (measurement->IsTimerBased(customTimer))
        mDependsOnTimerData = true;
    ExperimentUID fixed = ZData::NullSetID;
    if (dependency.DataSetID.IsNull())
    {
        if (measurement->DataSetsTrackRuns())
        {
            // The first run-tracked input takes over the naming, even from an earlier typed-in
            // one. If input 0 is typed in with three sets and input 1 tracks runs, the index goes
            // from 0 to 1. A multi-set input that is not plain typed-in data takes the role
            // unconditionally, so the last of those wins.
            if (++mRunTrackedDependencyCount == 1)
                mNamingDependencyIndex = index;
            const ZData::DataSourceType::Enum type = measurement->GetDataSourceType();
            ZCalculationMeasurement* calculation = CalculationOf(measurement);
            if (type == ZData::DataSourceType::UserEnteredMeasurement ||
                (calculation != nullptr && calculation->mDependsOnRunTrackedUED))
                mDependsOnRunTrackedUED = true;
        }
        else if (measurement->GetNumberOfDataSets(ZData::DataSetFilter::AllSets) >= 2)
        {
            ++manySets;
            bool runTracked = false;
            if (MeasurementBasedOnUED(measurement, false, runTracked) && !runTracked)
            {
                ++manyUserEntered;
                if (mNamingDependencyIndex < 0)
                    mNamingDependencyIndex = index;
            }
            else
            {
                mNamingDependencyIndex = index;
            }
        }
        else if (measurement->GetNumberOfDataSets(ZData::DataSetFilter::AllSets) == 1)
        {
            // A source with just one set can serve every calculated set, so that set is recorded
            // as fixed. value(0) gives a default ID instead of failing if the list turns out
            // empty.
            QList<ExperimentUID> ids;
            measurement->GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
            fixed = ids.value(0);
        }
        else if (mNamingDependencyIndex < 0)
        {
            mNamingDependencyIndex = index;
        }
    }
    mFixedDependencySetIDs.append(fixed);
    if (allTime)
    {
        ExperimentUID naturalSource;
        if (measurement->GetIndependentVariableType() != ZData::IndependentVariableType::Time)
            allTime = allNaturalTime = false;
        else if (allNaturalTime && measurement->GetNaturalIndependentVariableType(naturalSource) !=
                                       ZData::IndependentVariableType::Time)
            allNaturalTime = false;
    }
    // The time source gets no association. Other sources get one, narrowed to the named set if
    // there is one.
    if (measurement->GetDataSourceID() != TimeSourceID())
        AddDataAssociation(dependency.DataSourceID, dependency.DataSetID);
    dependency.InputIndex = index;
}

// Handles a dependency whose measurement is not found in the repository. Only the services can
// describe it, and if they cannot, it merely fills an empty naming role. No association is made
// and the time flags stay untouched.
void ZCalculationMeasurement::AnalyzeExpressionDependency(int index, int& manySets, int& manyUserEntered)
{
    ZExpressionDataDependencyInfo& dependency = mDependencies[index];
    ZCalculationSupport::ICalculationServices* services = Services(GetDataStore());
    ZData::DataSourceType::Enum type = ZData::DataSourceType::Undefined;
    int count = 1;
    bool tracksRuns = false;
    if (services != nullptr &&
        services->GetImportRepositoryDataSourceInfo(dependency.DataSourceID, type, count, tracksRuns))
    {
        if (!dependency.DataSetID.IsNull())
            tracksRuns = false;
        if (tracksRuns)
        {
            if (++mRunTrackedDependencyCount == 1)
                mNamingDependencyIndex = index;
        }
        else if (count < 2)
        {
            if (count != 1 && mNamingDependencyIndex < 0)
                mNamingDependencyIndex = index;
        }
        else
        {
            ++manySets;
            mNamingDependencyIndex = index;
            if (type == ZData::DataSourceType::UserEnteredMeasurement)
                ++manyUserEntered;
        }
    }
    if (mNamingDependencyIndex < 0)
        mNamingDependencyIndex = index;
    // A null entry is still appended, because FixedSetOf looks sets up by dependency index and the
    // list must stay in step with mDependencies.
    mFixedDependencySetIDs.append(ZData::NullSetID);
    dependency.InputIndex = index;
}

// Tells whether a measurement rests on typed-in data, directly or through a calculation.
// runTracked is left untouched for other source types, so callers should initialise it.
bool ZCalculationMeasurement::MeasurementBasedOnUED(ZData::IDataMeasurement* measurement, bool examine,
                                                    bool& runTracked)
{
    if (measurement == nullptr)
        return false;
    switch (measurement->GetDataSourceType())
    {
    case ZData::DataSourceType::UserEnteredMeasurement:
        runTracked = measurement->DataSetsTrackRuns();
        return true;
    case ZData::DataSourceType::Calculation:
    {
        ZCalculationMeasurement* calculation = CalculationOf(measurement);
        return calculation != nullptr && calculation->CalculationBasedOnUED(false, examine, runTracked);
    }
    default:
        return false;
    }
}

bool ZCalculationMeasurement::CalculationBasedOnUED(bool recurse, bool examine, bool& runTracked) const
{
    // The flags from the last analysis answer first. Only when they are silent and examine is set
    // are the dependencies inspected one by one.
    if (mDependsOnRunTrackedUED || mRunAlignedNonRunTrackedUED)
    {
        runTracked = true;
        return true;
    }
    if (mAlignNonRunTrackedUED)
    {
        runTracked = false;
        return true;
    }
    if (!examine)
        return false;
    bool any = false;
    bool all = true;
    runTracked = false;
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        if (!FixedSetOf(i).IsNull())
            continue;
        ZData::IDataMeasurement* measurement = MeasurementOf(mDependencies[i].DataSourceID);
        if (measurement == nullptr)
            continue;
        bool dependencyRunTracked = false;
        const bool based = MeasurementBasedOnUED(measurement, false, dependencyRunTracked);
        const bool tracks = measurement->DataSetsTrackRuns();
        if (based && recurse)
            any = true;
        // An input not based on typed-in data counts against the result only if it tracks runs or
        // has at least two sets. With a typed-in input and a run-tracked sensor, all becomes
        // false, so the result is true only when recurse let the typed-in input set any. With no
        // inputs to inspect, all stays true.
        if (!based && (tracks || measurement->GetNumberOfDataSets(ZData::DataSetFilter::AllSets) >= 2))
            all = false;
        runTracked = runTracked || tracks;
    }
    return any || all;
}

void ZCalculationMeasurement::AddDataAssociation(const ExperimentUID& sourceID, const ExperimentUID& setID)
{
    ZData::IDataMeasurement* measurement = MeasurementOf(sourceID);
    if (measurement == nullptr)
        return;
    auto association = std::make_unique<ZDataAssociation>(this);
    // The restriction to a set, and to its run number if it belongs to a run, is in place before
    // the measurement is attached. A set that cannot be found still restricts by ID, only without
    // a run number.
    if (!setID.IsNull())
    {
        association->SetSpecificDataSetID(setID);
        ZData::IDataInfo* set = measurement->GetDataInfo(setID);
        if (set != nullptr && set->GetDataGroup() == DataGroup::Run)
            association->SetSpecificRunNumber(set->GetDataGroupNumber());
    }
    association->SetMeasurement(measurement);
    mDataAssociations.push_back(std::move(association));
}

// Asks the inputs that really feed the set, through the bundle's tokens, and returns the first
// natural type that is not Time. Wherever the question cannot be answered, Time is the default.
ZData::IndependentVariableType::Enum
ZCalculationMeasurement::DetermineNaturalIndependentVariableType(const ExperimentUID& setID)
{
    const CalculationProcessingInfo* info = InfoOf(setID);
    if (info == nullptr)
        return ZData::IndependentVariableType::Time;
    if (GetDataGroup() == DataGroup::ModelOrFinite)
        return mNaturalIndependentVariableType;
    if (info->bundle == nullptr || mDependencies.isEmpty())
        return ZData::IndependentVariableType::Time;
    bool onlyTimeMeasurements = true;
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        const ZDataToken token = info->bundle->GetDataTokenForInput(unsigned(mDependencies[i].InputIndex));
        ZData::IDataMeasurement* measurement = MeasurementOf(token.GetDataSourceID());
        if (measurement == nullptr)
            return ZData::IndependentVariableType::Time;
        const ExperimentUID fixed = FixedSetOf(i);
        ExperimentUID source;
        const ZData::IndependentVariableType::Enum type =
            measurement->GetNaturalIndependentVariableType(fixed.IsNull() ? setID : fixed, source);
        // Time measurements say nothing about how the other data was taken. An input of time alone
        // therefore gives RowIndex, while time together with a naturally timed sensor gives Time.
        if (measurement->GetDataSourceType() == ZData::DataSourceType::TimeMeasurement)
            continue;
        onlyTimeMeasurements = false;
        if (type != ZData::IndependentVariableType::Time)
            return type;
    }
    return onlyTimeMeasurements ? ZData::IndependentVariableType::RowIndex
                                : ZData::IndependentVariableType::Time;
}

void ZCalculationMeasurement::OnMeasurementIndependentVariableTypeChanged(
    ZData::IDataMeasurement&, ZData::ZIndependentVariableTypeChangedEventArgs&)
{
    const ZData::IndependentVariableType::Enum previousType = GetIndependentVariableType();
    // An input's independent variable decides alignment and time input, so the dependencies must
    // be analysed anew. Recomputing the sets alone would keep the old mode.
    RecomputeCalculations(false);
    RaiseIndependentVariableTypeChanged(previousType);
}

void ZCalculationMeasurement::OnInputBaseUnitChanged(ZData::IDataBundle& bundle,
                                                     ZData::ZInputUnitChangedEventArgs& args)
{
    const unsigned int index = args.GetInputIndex();
    // The extra time input has an index equal to the dependency count and is rejected here. With
    // two dependencies, index 2 has no entry to update.
    if (index >= unsigned(mDependencies.size()) || mCalculationExpression == nullptr)
        return;
    ZExpressionDataDependencyInfo& dependency = mDependencies[int(index)];
    if (bundle.GetDataTokenForInput(index).GetDataSourceID() != dependency.DataSourceID)
        return;
    const unsigned int previous = args.GetPreviousUnit();
    // A change is passed on only if the input's previous unit is in the same group as the recorded
    // one. Otherwise the recorded unit does not describe what just changed.
    if (UnitGroup(previous) != UnitGroup(unsigned(dependency.Unit)))
        return;
    const auto unit = ZData::UnitType::Enum(args.GetUnit());
    mCalculationExpression->OnDataDependencyBaseUnitChanged(
        index, dependency.DataSourceID, ZData::UnitType::Enum(previous), dependency.Unit, unit);
    // Stored only after the expression was told, since that call still passes the old recorded
    // unit.
    dependency.Unit = unit;
}

bool ZCalculationMeasurement::SetCustomUnit(const QString& text, bool flag)
{
    // Decided once, before the unit changes, so the suspend and resume calls stay paired even if
    // delegates come or go during the change. Without listeners on BaseUnitChanged no suspension
    // is needed.
    const bool suspend = mCalculationExpression != nullptr && BaseUnitChanged.HasDelegates();
    if (suspend)
        mCalculationExpression->SuspendDependentExpressionEvaluation(GetDataSourceID(), true);
    const bool result = Family::SetCustomUnit(text, flag);
    if (suspend)
        mCalculationExpression->SuspendDependentExpressionEvaluation(GetDataSourceID(), false);
    return result;
}

bool ZCalculationMeasurement::SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum type,
                                                        ZData::UnitType::Enum unit, bool setDefaultToo,
                                                        bool flag)
{
    const bool suspend = mCalculationExpression != nullptr && BaseUnitChanged.HasDelegates();
    if (suspend)
        mCalculationExpression->SuspendDependentExpressionEvaluation(GetDataSourceID(), true);
    // The result is kept in a variable so that dependent evaluation can be resumed before
    // returning, whether or not the change was accepted.
    const bool result = Family::SetGenericTypeAndBaseUnit(type, unit, setDefaultToo, flag);
    if (suspend)
        mCalculationExpression->SuspendDependentExpressionEvaluation(GetDataSourceID(), false);
    return result;
}

bool ZCalculationMeasurement::SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum type,
                                                          const QString& text, bool flag)
{
    const bool suspend = mCalculationExpression != nullptr && BaseUnitChanged.HasDelegates();
    if (suspend)
        mCalculationExpression->SuspendDependentExpressionEvaluation(GetDataSourceID(), true);
    const bool result = Family::SetGenericTypeAndCustomUnit(type, text, flag);
    if (suspend)
        mCalculationExpression->SuspendDependentExpressionEvaluation(GetDataSourceID(), false);
    return result;
}

// Appends to the caller's list without clearing it, so results of nested calls gather in one
// place. With recurse, a calculation is replaced by its own inputs: if it uses sensors A and B,
// the list gains A and B but not the calculation. A source reached by two paths is listed once.
void ZCalculationMeasurement::GetCalculationDependecyTokens(bool recurse, bool sensorsOnly,
                                                            QList<ZDataToken>& tokens)
{
    for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
    {
        ZData::IDataMeasurement* measurement = MeasurementOf(dependency.DataSourceID);
        if (measurement == nullptr)
            continue;
        if (recurse && measurement->GetDataSourceType() == ZData::DataSourceType::Calculation)
        {
            if (auto* calculation = dynamic_cast<ZData::ICalculationMeasurement*>(measurement))
                calculation->GetCalculationDependecyTokens(recurse, sensorsOnly, tokens);
            continue;
        }
        if (sensorsOnly && !ZData::DataSourceType::IsSensorMeasurement(measurement->GetDataSourceType()))
            continue;
        ZDataToken token;
        if (dependency.DataSetID.IsNull())
            token = measurement->GetDataToken();
        else if (ZData::IDataInfo* set = measurement->GetDataInfo(dependency.DataSetID))
            token = set->GetDataToken();
        // A named set that no longer exists leaves the token as constructed, and a token with a
        // null source ID is skipped.
        if (token.GetDataSourceID().IsNull() || tokens.contains(token))
            continue;
        tokens.append(token);
    }
}

void ZCalculationMeasurement::NotifyCalculationMorphing(const ExperimentUID& sourceID, bool flag)
{
    // Recorded before the lookup, so the notification is noted even when the source is unknown and
    // no event follows.
    RecordMorphing(sourceID, flag);
    ZData::IDataStore* repository = GetDataStore();
    ZData::IDataSource* source = repository != nullptr ? repository->GetDataSource(sourceID) : nullptr;
    if (source == nullptr)
        return;
    const ZDataToken token = source->GetDataToken();
    // The arguments carry the type the source has now, taken from its current token, so listeners
    // learn what it is changing from.
    ZData::ZDataSourceTypeChangingArgs args(token.GetDataSourceType(), token, flag);
    RaiseDataSourceTypeChangingEvent(args);
}
