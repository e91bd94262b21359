/*
 * Manages the data sets of a calculated column and the resources that compute them. Each computed
 * set can have an entry in mProcessingInfo with a bundle, which delivers the aligned input rows,
 * and a thread, which works on them. Queued actions come back through NotifyPendingAction(), which
 * starts, recovers or revalidates a calculation. Releasing follows a fixed order: the entry leaves
 * the map, the alignment is paused, the thread is destroyed, and only then does the bundle lose
 * its delegates and go back to the data store. The dependencies on other columns are dropped after
 * that.
 */
#include "ZCalculationMeasurement.h"
#include "ICalculationExpression.h"
#include "IDataBundlenD.h"
#include "IDataStore.h"
#include "ZCalculationThread.h"
#include "ZDataAssociation.h"
#include "ZDataSet.h"
#include "ZDataSetTransactionRecord.h"
#include "ZPendingCreateAndComputeDataSetAction.h"

namespace
{
// Shared by all calculations and read or replaced without a lock. The getters return copies, so a
// name fetched earlier does not follow a later change.
QString sModelDataSetDefaultName = QStringLiteral("!Model!");
QString sSetDataSetDefaultName = QStringLiteral("!Set!");
// The colour the calculation's own diagram is drawn in: none of its own.
constexpr unsigned int kNoDiagramColor = 0xFFFFFFFFu;
} // namespace

// Defaulted here, where ZCalculationThread is a complete type: the entry owns its thread, and
// destroying the owning pointer needs the full definition.
ZCalculationMeasurement::CalculationProcessingInfo::CalculationProcessingInfo() = default;
ZCalculationMeasurement::CalculationProcessingInfo::CalculationProcessingInfo(
    CalculationProcessingInfo&&) noexcept = default;
ZCalculationMeasurement::CalculationProcessingInfo&
ZCalculationMeasurement::CalculationProcessingInfo::operator=(CalculationProcessingInfo&&) noexcept = default;
ZCalculationMeasurement::CalculationProcessingInfo::~CalculationProcessingInfo() = default;

ZCalculationMeasurement::NonEvaluatedDataSetRecord::NonEvaluatedDataSetRecord() = default;
ZCalculationMeasurement::NonEvaluatedDataSetRecord::~NonEvaluatedDataSetRecord() = default;

ZCalculationMeasurement::ZCalculationMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                                 const ZCalculationPacing& pacing)
    : Family(store, id), mPacing(pacing)
{
    NumberFormatter().SetFixedPrecision(2);
}

// The order matters: the release below still uses the expression, the dependencies and the store,
// so it comes before the expression's delegate is removed and before the sets go. Virtual calls
// made from here do not reach a derived class any more.
ZCalculationMeasurement::~ZCalculationMeasurement()
{
    // Nothing is held back from here on: what is still queued goes unannounced.
    ClearPendingActionItemList();
    ResumeEventFiring();
    ReleaseAllCalculationProcessingInfoAndDependencies(true, false);
    if (mCalculationExpression != nullptr)
        mCalculationExpression->ExpressionChanged.RemoveDelegate(
            MakeDelegate(this, &ZCalculationMeasurement::OnExpressionChanged));
    SubscribeManualSampling(false);
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        // Raised after the threads, bundles and sets are gone, so a listener can use the sender to
        // identify the source but finds no data in it.
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
    mDataSetKinds.clear();
    mRemovedEdits.clear();
    mRestoredEdits.reset();
}

void ZCalculationMeasurement::SetModelDataSetDefaultName(const QString& name)
{
    sModelDataSetDefaultName = name;
}

QString ZCalculationMeasurement::GetModelDataSetDefaultName()
{
    return sModelDataSetDefaultName;
}

void ZCalculationMeasurement::SetSetDataSetDefaultName(const QString& name)
{
    sSetDataSetDefaultName = name;
}

QString ZCalculationMeasurement::GetSetDataSetDefaultName()
{
    return sSetDataSetDefaultName;
}

// ---------------------------------------------------------------------------------------------------------
// Helpers

ZData::IDataMeasurement* ZCalculationMeasurement::MeasurementOf(const ExperimentUID& sourceID) const
{
    ZData::IDataStore* store = GetDataStore();
    return store != nullptr ? store->GetDataMeasurement(sourceID) : nullptr;
}

ExperimentUID ZCalculationMeasurement::TimeSourceID() const
{
    // Without a store the answer is a default-constructed ID.
    ZData::IDataStore* store = GetDataStore();
    return store != nullptr ? store->GetTimeDataToken().GetDataSourceID() : ExperimentUID();
}

ExperimentUID ZCalculationMeasurement::At(const QList<ExperimentUID>& list, int i)
{
    // Any index is allowed, also -1: outside the list the answer is NullSetID, so callers need no
    // range check.
    return i >= 0 && i < list.size() ? list[i] : ZData::NullSetID;
}

ExperimentUID ZCalculationMeasurement::FixedSetOf(int index) const
{
    if (index < 0 || index >= mDependencies.size())
        return ZData::NullSetID;
    // A set named by the dependency itself wins over the parallel list. That list may be shorter:
    // with three dependencies and two fixed sets, index 2 without a set of its own gives
    // NullSetID.
    const ExperimentUID& own = mDependencies[index].DataSetID;
    return !own.IsNull() ? own : At(mFixedDependencySetIDs, index);
}

bool ZCalculationMeasurement::IsNamingIndexValid() const
{
    // Checked against the current list, because
    // ReleaseAllCalculationProcessingInfoAndDependencies() empties the dependencies without
    // resetting this index. Any index is then invalid.
    return mNamingDependencyIndex >= 0 && mNamingDependencyIndex < mDependencies.size();
}

ZCalculationMeasurement::CalculationProcessingInfo*
ZCalculationMeasurement::InfoOf(const ExperimentUID& setID)
{
    // The result points into the map, so it must not be used after the set's entry has been
    // released.
    auto it = mProcessingInfo.find(setID);
    return it == mProcessingInfo.end() ? nullptr : &it->second;
}

const ZCalculationMeasurement::CalculationProcessingInfo*
ZCalculationMeasurement::InfoOf(const ExperimentUID& setID) const
{
    auto it = mProcessingInfo.find(setID);
    return it == mProcessingInfo.end() ? nullptr : &it->second;
}

void ZCalculationMeasurement::SetKind(const ExperimentUID& setID, int kind)
{
    mDataSetKinds[setID] = kind;
}

int ZCalculationMeasurement::GetDataSetKind(const ExperimentUID& setID) const
{
    auto it = mDataSetKinds.find(setID);
    // A set without a recorded kind counts as Computed.
    return it == mDataSetKinds.end() ? Computed : it->second;
}

ZData::IDataBundlenD* ZCalculationMeasurement::GetDataBundle(const ExperimentUID& setID) const
{
    const CalculationProcessingInfo* info = InfoOf(setID);
    return info != nullptr ? info->bundle : nullptr;
}

ZCalculationThread* ZCalculationMeasurement::GetCalculationThread(const ExperimentUID& setID) const
{
    const CalculationProcessingInfo* info = InfoOf(setID);
    // The thread stays owned by the entry and is destroyed with it; null means that the set has no
    // entry or no thread.
    return info != nullptr ? info->thread.get() : nullptr;
}

void ZCalculationMeasurement::RaiseIndependentVariableTypeChanged(
    ZData::IndependentVariableType::Enum previous)
{
    // To be called after the change, with the type read before it. An unchanged type raises
    // nothing, so callers need not compare for themselves.
    const ZData::IndependentVariableType::Enum now = GetIndependentVariableType();
    if (now == previous || !IndependentVariableTypeChanged.HasDelegates())
        return;
    ZData::ZIndependentVariableTypeChangedEventArgs args(previous, now);
    IndependentVariableTypeChanged.Raise(MeasurementSender(), args);
}

void ZCalculationMeasurement::RaiseTrackRunsChangedIf(bool previous)
{
    // Works like the type change above: the caller passes the old value once mDataSetsTrackRuns
    // holds the new one.
    if (previous == mDataSetsTrackRuns)
        return;
    ZData::ZDataSetsTrackRunsChangedEventArgs args(mDataSetsTrackRuns);
    RaiseDataSetsTrackRunsChangedEvent(args);
}

// ---------------------------------------------------------------------------------------------------------
// Interfaces

bool ZCalculationMeasurement::IsDiscreteData() const
{
    if (mCalculationExpression == nullptr)
        return true;
    bool first = false;
    bool second = false;
    // Only a model with the first flag set is continuous. A model without that flag and a plain
    // expression are both discrete, and the second flag plays no part.
    return !(mCalculationExpression->IsModel(first, second) && first);
}

bool ZCalculationMeasurement::IsTimerBased(bool& timerBased) const
{
    // The out parameter is false on every path; the dependence on timer data is told by the return
    // value alone.
    timerBased = false;
    return mDependsOnTimerData;
}

void ZCalculationMeasurement::AddCalculationReference()
{
    ++mCalculationReferenceCount;
    mReferencedByCalculation = true;
}

void ZCalculationMeasurement::RemoveCalculationReference()
{
    // Tested before the decrement, so below 2 means that the last reference is going. With two
    // references the first call leaves the flag set and the count at 1, and the second clears the
    // flag and leaves 0.
    if (mCalculationReferenceCount < 2)
        mReferencedByCalculation = false;
    --mCalculationReferenceCount;
}

void ZCalculationMeasurement::ShowBundleDiagram(IDiagramScene* scene)
{
    ++mCalls.bundleDiagrams;
    for (const auto& entry : mProcessingInfo)
    {
        if (entry.second.bundle != nullptr)
        {
            // One bundle stands for the whole calculation: the first one found is drawn and the
            // rest are skipped. The call is counted even when there is none.
            entry.second.bundle->ShowBundleDiagram(scene, kNoDiagramColor);
            return;
        }
    }
}

void ZCalculationMeasurement::NotifyDepenciesChanged()
{
    RecomputeCalculations(false);
}

QString ZCalculationMeasurement::GetBundleOwnerDescription()
{
    return QStringLiteral("ZCalculationMeasurement %1").arg(GetLongName());
}

int ZCalculationMeasurement::CreateDataSet(const ExperimentUID& setID, unsigned int number,
                                           DataGroup::Enum group, unsigned int capacity, double, bool)
{
    // The two unnamed parameters have no effect here, and the answer is 0 whatever happens.
    _CreateDataSet(setID, number, group, capacity, false);
    return 0;
}

int ZCalculationMeasurement::RemoveDataSet(const ExperimentUID& setID)
{
    DeleteEvaluatedDataSetFromList(setID, false);
    return 0;
}

int ZCalculationMeasurement::RemoveAllDataSets()
{
    // The latest until none is left, from one listing rather than a search per set; sets that come
    // meanwhile are listed next time round.
    for (bool removed = true; removed;)
    {
        removed = false;
        for (const ExperimentUID& id :
             GetDataSetIDsLatestFirst(GetDataGroup(), ZData::DataSetFilter::NotAutoSet))
        {
            // A set that went since the listing was made is skipped and does not count as removed.
            // The outer loop therefore ends after a pass that deleted nothing.
            if (GetDataSet(id) == nullptr)
                continue;
            DeleteEvaluatedDataSetFromList(id, false);
            removed = true;
        }
    }
    // Sets of other groups than the measurement's do not count as latest.
    QList<ExperimentUID> rest;
    // This listing also holds the auto sets, which the filter above left out.
    GetDataSetIDList(rest, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : rest)
        DeleteEvaluatedDataSetFromList(id, false);
    // Cleared last, so that a bundle released during the deletions can still find the collecting
    // set and reset its updating flag.
    SetCollectingDataSet(nullptr);
    return 0;
}

void ZCalculationMeasurement::RaiseDataSetRemovedEvent(ZData::ZDataSetDeletedEventArgs& args)
{
    // The set's thread and bundle go first, so listeners of the event meet a set that is no longer
    // being computed.
    ReleaseCalculationProcessingInfo(args.GetDataSetID());
    Family::RaiseDataSetRemovedEvent(args);
}

void ZCalculationMeasurement::SetTearDownBegun()
{
    Family::SetTearDownBegun();
    RemoveAllDataAssociations();
    // Calculations go one by one, and one may read another's columns: no worker may outlive the first.
    for (auto& entry : mProcessingInfo)
    {
        // Work is stopped but nothing is freed: the entries keep their bundles and threads until
        // they are released.
        if (entry.second.bundle != nullptr)
            entry.second.bundle->PauseAlignment();
        if (entry.second.thread)
            entry.second.thread->StopWorkerThread(true);
    }
}

bool ZCalculationMeasurement::PendingActionItemsAreEqual(const ZPendingActionItem* a,
                                                         const ZPendingActionItem* b) const
{
    if (a == nullptr || b == nullptr || a->action != b->action)
        return false;
    // Two items of the calculation's own kinds are equal when set ID and `compared` agree; group,
    // number and the remote flag are not looked at. Two requests to compute one set that differ
    // only in number thus count as the same. The casts below rely on both kinds carrying this
    // argument type.
    if (a->action != RecoverOrRevalidate && a->action != CreateAndCompute)
        return Family::PendingActionItemsAreEqual(a, b);
    const auto* first = static_cast<const ZPendingCreateAndComputeDataSetAction*>(a->args.get());
    const auto* second = static_cast<const ZPendingCreateAndComputeDataSetAction*>(b->args.get());
    return first->setID == second->setID && first->compared == second->compared;
}

void ZCalculationMeasurement::NotifyPendingAction(ZPendingActionItem& item)
{
    // The cast is made before the kind of action is known. Only the two cases below may read
    // through it; for other actions the arguments can be of another type, and the base class
    // handles them.
    const auto* action = static_cast<const ZPendingCreateAndComputeDataSetAction*>(item.args.get());
    switch (item.action)
    {
    case CreateAndCompute:
        StartComputingDataSet(action->setID, action->group, action->number, action->remote);
        break;
    case RecoverOrRevalidate:
        // One action serves two purposes: with `revalidate` set the whole expression is checked
        // again and the set, group and number are ignored; otherwise that single set is recovered.
        if (action->revalidate)
            RevalidateExpression(ZCalculationSupport::ValidationReason::Unspecified);
        else
            RecoverDataSetToCompute(action->setID, action->group, action->number);
        break;
    default:
        Family::NotifyPendingAction(item);
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Releasing the calculation resources

void ZCalculationMeasurement::ReleaseCalculationProcessingInfo(const ExperimentUID& key)
{
    // The caller may pass the map's own key, which goes with the entry.
    const ExperimentUID setID = key;
    auto it = mProcessingInfo.find(setID);
    if (it == mProcessingInfo.end())
        return;
    // Moved out and erased before anything is torn down, so that code called back meanwhile finds
    // no entry for this set, and a nested release of the same set returns at once.
    CalculationProcessingInfo info = std::move(it->second);
    mProcessingInfo.erase(it);
    if (info.bundle != nullptr)
        info.bundle->PauseAlignment();
    // The thread goes before the bundle is handed back, so that no worker is left with a bundle
    // the store has already taken.
    info.thread.reset();
    ReleaseCalculationDataBundle(info.bundle, setID);
}

void ZCalculationMeasurement::ReleaseCalculationDataBundle(ZData::IDataBundlenD* bundle,
                                                           const ExperimentUID& setID)
{
    if (bundle == nullptr)
        return;
    // Paused here too, so that the function also holds for a bundle that did not come from a map
    // entry.
    bundle->PauseAlignment();
    ZDataSet* current = GetCollectingDataSet();
    // Only the collecting set carries an updating flag to reset, and only if this bundle was
    // computing that set.
    if (current != nullptr && current->GetDataSetID() == setID)
        current->SetUpdatingData(false);
    // The delegates point to this object and must be gone before the store gets the bundle back.
    bundle->BundleDataChanged.RemoveDelegate(
        MakeDelegate(this, &ZCalculationMeasurement::OnBundleDataChanged));
    bundle->BaseUnitChanged.RemoveDelegate(
        MakeDelegate(this, &ZCalculationMeasurement::OnInputBaseUnitChanged));
    for (unsigned int i = 0; i < bundle->GetNumberOfInputs(); ++i)
    {
        // Only an input that is itself a calculated column answers here; others give null. The
        // inputs are reached through the bundle, so this has to happen before its release.
        if (ZData::ICalculationMeasurement* input = bundle->GetCalculationMeasurementAccess(i))
            input->IndependentVariableTypeChanged.RemoveDelegate(
                MakeDelegate(this, &ZCalculationMeasurement::OnMeasurementIndependentVariableTypeChanged));
    }
    if (ZData::IDataStore* store = GetDataStore())
        store->ReleaseBundleInterface(bundle);
}

void ZCalculationMeasurement::ReleaseAllCalculationProcessingInfo()
{
    // Each call erases the entry it is given, so begin() is taken anew every round rather than
    // advancing an iterator that the erase has invalidated.
    while (!mProcessingInfo.empty())
        ReleaseCalculationProcessingInfo(mProcessingInfo.begin()->first);
}

void ZCalculationMeasurement::ReleaseAllCalculationProcessingInfoAndDependencies(bool releaseAssociations,
                                                                                 bool keepDataSetEvents)
{
    // Threads and bundles go before the dependency lists, so the calculations are shut down while
    // those lists are still whole.
    ReleaseAllCalculationProcessingInfo();
    if (!keepDataSetEvents)
        ReleaseDataSetEvents();
    for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
    {
        // References are given back per dependency: a sensor that appears twice in the expression
        // gets two calls. The flag spares the store lookups when no sensor is involved.
        ZData::IDataMeasurement* measurement =
            mHasSensorDependencies ? MeasurementOf(dependency.DataSourceID) : nullptr;
        if (measurement != nullptr &&
            ZData::DataSourceType::IsSensorMeasurement(measurement->GetDataSourceType()))
            measurement->RemoveMeasurementReference();
    }
    // Needs the index and the expression, so it runs before the index is reset below. The reset to
    // -1 also makes a second release skip this step.
    if (mIndependentDependencyIndex >= 0 && mCalculationExpression != nullptr)
        mCalculationExpression->ClearIndependentDataDependency(mIndependentDependencyIndex, TimeSourceID(),
                                                               unsigned(mIndependentInputIndex));
    // The dependencies and the fixed set IDs share their indices, see FixedSetOf(), and have to be
    // emptied together.
    mDependencies.clear();
    mDependencyDataSetIDMap.clear();
    mFixedDependencySetIDs.clear();
    mDataSetsToCompute.clear();
    mLatestUEDDataSets.clear();
    mIndependentDependencyIndex = -1;
    if (releaseAssociations)
        RemoveAllDataAssociations();
}

void ZCalculationMeasurement::RemoveAllDataAssociations()
{
    while (!mDataAssociations.empty())
    {
        // Each association leaves the list before it is destroyed at the end of the round. Code
        // run by its destructor therefore sees a consistent list without it, which clearing the
        // container in one go would not ensure.
        std::unique_ptr<ZDataAssociation> first = std::move(mDataAssociations.front());
        mDataAssociations.erase(mDataAssociations.begin());
    }
    mExpressionAssociationCount = 0;
}
