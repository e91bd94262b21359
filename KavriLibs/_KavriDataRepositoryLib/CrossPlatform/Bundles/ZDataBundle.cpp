/*
 * Ties a bundle of data inputs to the recording state of its store and to the selections of one
 * scope. Store events update the recording state, the preview adapters and the manual sampling
 * target. Scope events adjust the selection adapters of matching inputs at once, but the bundle's
 * own selection events are queued as tasks and raised later, one per timer tick. Handlers are
 * registered on the timer, the store, the scope and the independent measurements, and the cleanup
 * must take them off again before the object goes.
 */
#include "ZDataBundle.h"
#include "DataCollectionEventArgs.h"
#include "IDataBundleOwner.h"
#include "IDataInfo.h"
#include "IDataStore.h"
#include "IIndependentMeasurement.h"
#include "ManualSamplingTargetsChangedEventArgs.h"
#include "ZAdapterOffset.h"
#include "ZAdapterToken.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataMeasurement.h"
#include "ZDateTime.h"
#include "ZExperimentUIDManager.h"
#include "ZInputAdapterChangedEventArgs.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZPreviewDataFixedStringValueAdapter.h"
#include "ZPreviewDataFixedValueAdapter.h"
#include "ZPreviewDataSlidingWindowAdapter.h"
#include "ZPreviewFixedLengthAdapter.h"
#include "ZQuickCalcAdapter.h"
#include "ZRecoverableDataListener.h"
#include "ZSelectionAdapter.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionManager.h"
#include "ZSelectionScope.h"
#include "ZSelectionSet.h"
#include "ZSelectionSetKey.h"
#include "ZSelectionUpdatedEventArgs.h"
#include "ZSmoothAdapter.h"
#include "ZUnitConverterAdapter.h"
#include "ZUpdateAlignedDataAttributeTaskArgs.h"

using namespace ZData;

namespace
{
// Tasks are the same when the source, data set and unit type of their tokens, both row bounds and
// the event agree. The selections they carry are not compared, and the task kind is left to the
// caller.
bool SameSelectionTask(const ZUpdateAlignedDataAttributeTaskArgs& a,
                       const ZUpdateAlignedDataAttributeTaskArgs& b)
{
    const ZDataToken& ta = a.GetToken();
    const ZDataToken& tb = b.GetToken();
    return ta.GetDataSourceID() == tb.GetDataSourceID() && ta.GetDataSetID() == tb.GetDataSetID() &&
           ta.GetUnitType() == tb.GetUnitType() && a.GetFirstIndex() == b.GetFirstIndex() &&
           a.GetLastIndex() == b.GetLastIndex() && a.GetEvent() == b.GetEvent();
}
} // namespace

ZDataBundle::ZDataBundle(ZData::IDataStore* store, ZData::IDataBundleOwner* owner,
                         ZData::BundleType::Enum type)
    : mSelectionScopeID(ZData::NullSelectionID),
      mBundleID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID()),
      mManualSampleTarget(ZDataToken(), int(kNoIndex)), mOwner(owner), mStore(store), mBundleType(type)
{
    // One task is performed per tick, outside the call that queued it. AddBundleTask starts the
    // timer, so it need not run while the queue is empty.
    mTaskTimer.SetInterval(kTaskIntervalMs);
    mTaskTimer.Elapsed.AddDelegate(MakeDelegate(this, &ZDataBundle::OnTaskTimerElapsed));

    if (ZData::IDataStore* store = mStore)
    {
        store->DataCollectionStarted.AddDelegate(
            MakeDelegate(this, &ZDataBundle::OnRepositoryStartedRecordingData));
        store->DataCollectionStopped.AddDelegate(
            MakeDelegate(this, &ZDataBundle::OnRepositoryStoppedRecordingData));
        store->ManualSamplingTargetsChanged.AddDelegate(
            MakeDelegate(this, &ZDataBundle::OnManualSamplingTargetsChanged));
        // A bundle built during a run has missed the start event, so it takes the current state
        // from the store. Without a store the members keep their defaults and no store event
        // arrives.
        mRecordingState.mode = store->GetRecordingMode();
        mRecordingState.previousMode = store->GetPreviousRecordingMode();
        mRecordingState.uniqueGroupID = store->GetRunParameterSetID();
        mRecordingState.period = store->GetCountdownTime();
        mRecordingState.flag = store->GetUseCountdown();
        mManualSamplingTargets = store->GetManualSamplingTargets();
    }
}

ZDataBundle::~ZDataBundle()
{
    // Kinds clean up first; a bare base (tests, the store's own use) does it here.
    _InitialDestructorCleanup();
    _RemoveAllDataInputs();
    // Raised last, with the inputs already removed and the derived parts destroyed: a listener
    // sees a plain ZDataBundle, and virtual calls on it end in this class.
    if (BundleDeleted.HasDelegates())
        BundleDeleted.Raise(*this);
}

// Can run twice, first from the destructor of a derived kind and then from the base. The lists are
// therefore cleared right after their elements are deleted, so that the second pass finds nothing
// to delete again.
void ZDataBundle::_InitialDestructorCleanup()
{
    // Aligning and the task timer are stopped first, so that no tick works on members released
    // further down.
    mAligner.StopAlignTimer();
    ClearAligningTasks();
    mTaskTimer.Stop();
    mTaskTimer.Elapsed.RemoveDelegate(MakeDelegate(this, &ZDataBundle::OnTaskTimerElapsed));
    if (ZData::IDataStore* store = mStore)
    {
        store->DataCollectionStarted.RemoveDelegate(
            MakeDelegate(this, &ZDataBundle::OnRepositoryStartedRecordingData));
        store->DataCollectionStopped.RemoveDelegate(
            MakeDelegate(this, &ZDataBundle::OnRepositoryStoppedRecordingData));
        store->ManualSamplingTargetsChanged.RemoveDelegate(
            MakeDelegate(this, &ZDataBundle::OnManualSamplingTargetsChanged));
    }
    qDeleteAll(mBundleTasks);
    mBundleTasks.clear();
    ReleaseInterpolationController();
    mDeleteUndo.clear();
    mIncludeExcludeUndo.clear();
    // The scope is looked up by its ID instead of being kept as a pointer, as it may be gone by
    // now; then there is nothing to unsubscribe from.
    if (mSelectionScopeID != ZData::NullSelectionID)
    {
        ZSelectionManager* manager = ZSelectionManager::Instance();
        ZSelectionScope* scope = manager != nullptr ? manager->GetSelectionScope(mSelectionScopeID) : nullptr;
        if (scope != nullptr)
            SubscribeToScope(*scope, false);
    }
    qDeleteAll(mRecoverableListeners);
    mRecoverableListeners.clear();
    ZData::IDataStore* store = mStore;
    for (IIndependentMeasurement* proxy : mIndependentMeasurements)
    {
        // The handler goes before the measurement is released. Were the release to raise
        // SourceDeleted, the handler would remove an entry from the very list this loop walks.
        proxy->SourceDeleted.RemoveDelegate(
            MakeDelegate(this, &ZDataBundle::OnIndependentMeasurementDeleted));
        if (store != nullptr && !mTornDown)
            store->ReleaseIndependentMeasurementType(proxy);
    }
    mIndependentMeasurements.clear();
}

// Only the link to the owner is cut here. Inputs, subscriptions and queued tasks stay until the
// destructor's cleanup, so code that uses mOwner has to expect null from now on.
void ZDataBundle::BundleHasBeenReleased()
{
    mOwner = nullptr;
    mReleased = true;
}

ZDataInput* ZDataBundle::GetInput(unsigned int input) const
{
    // The unsigned comparison also turns away a -1 that was converted to unsigned, as it lies
    // above any possible count.
    return input < unsigned(mInputs.size()) ? mInputs.at(int(input)) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Task queue

void ZDataBundle::AddBundleTask(BundleTask::Enum kind, ZEventArgs* args)
{
    // Takes the arguments over at once, so that the early return for a duplicate frees them.
    std::unique_ptr<ZEventArgs> owned(args);
    // Only clear tasks are checked for duplicates: a second deletion of rows 10 to 20 with the
    // same token is dropped while the first still waits. Set tasks are queued each time.
    if (kind == BundleTask::ClearSelectionAttributes)
    {
        auto* given = dynamic_cast<ZUpdateAlignedDataAttributeTaskArgs*>(args);
        for (BundleTask* queued : mBundleTasks)
        {
            auto* waiting = dynamic_cast<ZUpdateAlignedDataAttributeTaskArgs*>(queued->GetArgs());
            if (queued->GetKind() == kind && given != nullptr && waiting != nullptr &&
                SameSelectionTask(*given, *waiting))
                return;
        }
    }
    mBundleTasks.append(new BundleTask(kind, owned.release()));
    mTaskTimer.Start();
}

void ZDataBundle::PerformOneTask(BundleTask* task)
{
    if (task == nullptr)
        return;
    // Handled before the casts below, because this kind needs no selection arguments and would
    // otherwise be left undone.
    if (task->GetKind() == BundleTask::ReleaseInterpolationController)
    {
        ReleaseInterpolationController();
        return;
    }
    auto* args = dynamic_cast<ZUpdateAlignedDataAttributeTaskArgs*>(task->GetArgs());
    if (args == nullptr)
        return;
    // The updated arguments derive from the plain ones, so the first cast succeeds for both types
    // and the second only for an update.
    auto* selection = dynamic_cast<ZSelectionEventArgs*>(args->GetSelectionArgs());
    auto* updated = dynamic_cast<ZSelectionUpdatedEventArgs*>(args->GetSelectionArgs());
    if (selection == nullptr)
        return;
    const BundleSelectionEvent::Enum event = args->GetEvent();
    // Kind and event have to fit together: setting goes with added, updated and activated,
    // clearing with deactivated and deleted. Any other pair raises nothing.
    if (task->GetKind() == BundleTask::SetSelectionAttributes)
    {
        if (event == BundleSelectionEvent::Added)
            RaiseSelectionAddedEvent(*selection);
        else if (event == BundleSelectionEvent::Updated && updated != nullptr)
            RaiseSelectionUpdatedEvent(*updated);
        else if (event == BundleSelectionEvent::Activated)
            RaiseSelectionActivatedEvent(*selection);
    }
    else if (task->GetKind() == BundleTask::ClearSelectionAttributes)
    {
        if (event == BundleSelectionEvent::Deactivated)
            RaiseSelectionDeactivatedEvent(*selection);
        else if (event == BundleSelectionEvent::Deleted)
            RaiseSelectionDeletedEvent(*selection);
    }
}

void ZDataBundle::OnTaskTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    if (mBundleTasks.isEmpty())
    {
        mTaskTimer.Stop();
        return;
    }
    // The task leaves the queue before it is performed, so a handler that queues more tasks or
    // clears the queue does not touch the one in hand.
    std::unique_ptr<BundleTask> task(mBundleTasks.takeFirst());
    PerformOneTask(task.get());
    task.reset();
    // Stops at once instead of waiting for an empty tick. Tasks added by a handler during this one
    // keep the timer going.
    if (mBundleTasks.isEmpty())
        mTaskTimer.Stop();
}

// ---------------------------------------------------------------------------------------------------------
// Repository events

void ZDataBundle::OnRepositoryStartedRecordingData(IRepository&, DataCollectionEventArgs& args)
{
    if (mInformationOnly)
        return;
    mRecordingState.mode = args.GetRecordingMode();
    mRecordingState.previousMode = args.GetPreviousRecordingMode();
    mRecordingState.period = args.GetCountdownTime();
    mRecordingState.flag = args.GetUseCountdown();
    mRecordingState.uniqueGroupID = args.GetRunSetID();
    // Holds the aligning tasks taken from the aligner. Those not given back below are freed when
    // this method returns.
    std::deque<std::unique_ptr<AligningTask>> dropped;
    if (mUsePreviewData && args.GetRecordingMode() == RecordingMode::PreStart)
    {
        // With a countdown in use, a bundle of kind 1 works with a period of 0 instead of the
        // countdown time copied above.
        if (mRecordingState.flag && mBundleKind == 1)
            mRecordingState.period = 0.0;
        // Preview data replaces what was queued; the rest waits to see whether any input takes preview.
        dropped = mAligner.TakeAligningTasks();
    }
    // Manual mode also checks for preview adapters, but unlike PreStart it leaves the queued
    // aligning tasks in place.
    if (mUsePreviewData && (args.GetRecordingMode() == RecordingMode::PreStart ||
                            args.GetRecordingMode() == RecordingMode::Manual))
    {
        for (ZDataInput* input : mInputs)
            CheckPreviewAdaptersforInput(*input);
    }
    // A bundle of data this run does not record (a target, an earlier run) would otherwise stay unaligned
    // until the run ends.
    if (!dropped.empty() && AllInputsHaveNoPreviewAdapters())
        mAligner.RestoreAligningTasks(std::move(dropped));
    // Done for each recording mode, whether or not the bundle uses preview data.
    for (ZDataInput* input : mInputs)
        CheckDateTimeOffsetAdapter(*input);
}

void ZDataBundle::OnRepositoryStoppedRecordingData(IRepository&, DataCollectionEventArgs& args)
{
    if (mInformationOnly)
        return;
    for (ZDataInput* input : mInputs)
    {
        // Double buffering is ended only in the frame mode that shows complete frames; the preview
        // adapter is removed in any mode.
        if (mFrameMode == FrameMode::CompleteFrame)
            input->EndDoubleBuffering();
        RemovePreviewAdapterForInput(*input);
    }
    mRecordingState.mode = args.GetRecordingMode();
    mRecordingState.previousMode = args.GetPreviousRecordingMode();
    mRecordingState.period = args.GetCountdownTime();
    mRecordingState.flag = args.GetUseCountdown();
    // No run is going on any more, so the group ID becomes null whatever the event carries, and
    // the manual targets of the run are forgotten.
    mRecordingState.uniqueGroupID = ZData::NullUniqueGroupID;
    mManualSamplingTargets.clear();
    mManualSampleTarget = ZDataAddress(ZDataToken(), int(kNoIndex));
}

void ZDataBundle::OnManualSamplingTargetsChanged(IRepository&,
                                                 const ManualSamplingTargetsChangedEventArgs& args)
{
    if (mInformationOnly)
        return;
    mManualSamplingTargets = args.GetNewTargets();
    // Reset first, so that a change without a matching target leaves "none" and the adapters are
    // told so below.
    mManualSampleTarget = ZDataAddress(ZDataToken(), int(kNoIndex));
    for (const ZDataAddress& target : mManualSamplingTargets)
    {
        // Only the source is compared, not the data set. The first match wins: with targets for
        // sources A, B and C and inputs from B and C, the target of B is taken.
        if (FindMatchingInput(target.GetDataToken(), MatchCriteria::MatchSource) != nullptr)
        {
            mManualSampleTarget = target;
            break;
        }
    }
    SetAdapterManualSampleTargetValue(mManualSampleTarget);
}

// ---------------------------------------------------------------------------------------------------------
// Selection scope

void ZDataBundle::SubscribeToScope(ZSelectionScope& scope, bool subscribe)
{
    // Both halves must name the same handlers. One that is added but not removed would still be
    // called by the scope after the bundle has gone.
    if (subscribe)
    {
        scope.SelectionAdded.AddDelegate(MakeDelegate(this, &ZDataBundle::OnSelectionAdded));
        scope.SelectionUpdated.AddDelegate(MakeDelegate(this, &ZDataBundle::OnSelectionUpdated));
        scope.SelectionActivationChanged.AddDelegate(
            MakeDelegate(this, &ZDataBundle::OnSelectionActivationChanged));
        scope.SelectionDeleted.AddDelegate(MakeDelegate(this, &ZDataBundle::OnSelectionDeleted));
        return;
    }
    scope.SelectionAdded.RemoveDelegate(MakeDelegate(this, &ZDataBundle::OnSelectionAdded));
    scope.SelectionUpdated.RemoveDelegate(MakeDelegate(this, &ZDataBundle::OnSelectionUpdated));
    scope.SelectionActivationChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataBundle::OnSelectionActivationChanged));
    scope.SelectionDeleted.RemoveDelegate(MakeDelegate(this, &ZDataBundle::OnSelectionDeleted));
}

// Moves the bundle from one scope to another: leave the old one, drop the adapters that refer to
// it, then join the new one and look for selections already there. Without a manager nothing
// changes, not even the stored ID.
void ZDataBundle::SetSelectionScope(const ExperimentUID& scopeID)
{
    if (scopeID == mSelectionScopeID)
        return;
    ZSelectionManager* manager = ZSelectionManager::Instance();
    if (manager == nullptr)
        return;
    if (mSelectionScopeID != ZData::NullSelectionID)
    {
        if (ZSelectionScope* current = manager->GetSelectionScope(mSelectionScopeID))
            SubscribeToScope(*current, false);
        for (ZDataInput* input : mInputs)
            RemoveInputSelectionAdapter(*input);
    }
    // Set before the inputs are checked, because a new selection adapter builds its reference from
    // this member.
    mSelectionScopeID = scopeID;
    if (!manager->SelectionScopeExists(scopeID))
        manager->CreateSelectionScope(scopeID);
    if (ZSelectionScope* scope = manager->GetSelectionScope(scopeID))
        SubscribeToScope(*scope, true);
    for (ZDataInput* input : mInputs)
        CheckForSelection(*input);
}

void ZDataBundle::InsertInputSelectionAdapter(ZDataInput& input, ZSelectionSet* set)
{
    // Makes repeated calls harmless: an input gets at most one selection adapter, and none while
    // the set does not exist.
    if (set == nullptr || input.HasSelectionAdapter())
        return;
    // The adapter is given the scope ID and the key of the set, not the pointer, which serves only
    // for the null test.
    const ZSelectionSetKey key(input.GetDataToken());
    input.AddUpstreamAdapter(new ZSelectionAdapter(ZScopeAndSetReference(mSelectionScopeID, key)));
    input.SetSelectionAdapterPresent(true);
}

void ZDataBundle::RemoveInputSelectionAdapter(ZDataInput& input)
{
    if (!input.HasSelectionAdapter())
        return;
    ZDataAdapter* adapter = input.FindDataAdapter(DataAdapterType::Selection, true);
    if (adapter != nullptr)
    {
        // Unlinked before it is deleted, since the chain would otherwise keep a pointer to a freed
        // adapter. Adapters that the chain does not own are only unlinked.
        adapter->RemoveAdapter();
        if (adapter->IsOwnedByChain())
            delete adapter;
    }
    // Cleared even when no adapter was found, so that a later insert is not blocked by a stale
    // flag.
    input.SetSelectionAdapterPresent(false);
}

void ZDataBundle::CheckForSelection(ZDataInput& input)
{
    // An existing adapter is always removed first, because it may refer to another scope. A new
    // one follows only when the set holds at least one selection.
    RemoveInputSelectionAdapter(input);
    if (mSelectionScopeID == ZData::NullSelectionScopeID || mSelectionScopeID == ZData::NullSelectionID)
        return;
    ZSelectionManager* manager = ZSelectionManager::Instance();
    ZSelectionScope* scope = manager != nullptr ? manager->GetSelectionScope(mSelectionScopeID) : nullptr;
    if (scope == nullptr)
        return;
    ZSelectionSet* set = scope->GetSelectionSet(ZSelectionSetKey(input.GetDataToken()));
    if (set != nullptr && set->GetNumberOfSelectionsInSet() > 0)
        InsertInputSelectionAdapter(input, set);
}

QList<ZDataInput*> ZDataBundle::InputsOfSelection(const ZSelection& selection) const
{
    QList<ZDataInput*> matching;
    ZData::IDataStore* store = mStore;
    if (store == nullptr)
        return matching;
    // Source and data set must both match. Several inputs can qualify when they share a column,
    // and each of them is returned.
    const auto criteria = MatchCriteria::Enum(MatchCriteria::MatchSource | MatchCriteria::MatchDataSet);
    for (ZDataInput* input : mInputs)
    {
        if (store->CompareTokens(input->GetDataToken(), selection.dataToken, criteria))
            matching.append(input);
    }
    return matching;
}

void ZDataBundle::QueueSelectionTask(BundleTask::Enum kind, BundleSelectionEvent::Enum event,
                                     const ZSelection& selection, unsigned int first, unsigned int last,
                                     ZEventArgs* copy)
{
    // The copy has to be an object of its own made with new: the task runs on a later tick, when
    // the arguments of the scope's event may be gone.
    AddBundleTask(kind,
                  new ZUpdateAlignedDataAttributeTaskArgs(selection.dataToken, first, last, event, copy));
}

// Joins the rows of the selection before and after the change, so that rows leaving it are covered
// as well: 10 to 20 becoming 15 to 30 gives 10 to 30. Both results stay kNoIndex when neither
// selection has rows.
void ZDataBundle::CombinedRows(const ZSelectionEventArgs& args, unsigned int& first, unsigned int& last)
{
    first = kNoIndex;
    last = kNoIndex;
    for (const ZSelection* selection : {&args.Selection, &args.Previous})
    {
        if (selection->type == ZSelection::None)
            continue;
        unsigned int lower = kNoIndex;
        unsigned int upper = kNoIndex;
        selection->GetOrderedIndexRange(lower, upper);
        // kNoIndex marks a missing row and is tested separately, so that it is never taken for a
        // bound.
        if (lower != kNoIndex && (first == kNoIndex || lower < first))
            first = lower;
        if (upper != kNoIndex && (last == kNoIndex || upper > last))
            last = upper;
    }
}

namespace
{
// A selection counts when it has a type and is active.
bool Counts(const ZSelection& selection)
{
    return selection.type != ZSelection::None && selection.active;
}
} // namespace

void ZDataBundle::OnSelectionAdded(ZSelectionScope& scope, ZSelectionEventArgs& args)
{
    // The adapters go in at once, even for an inactive selection, so they are in place when the
    // queued event is raised.
    for (ZDataInput* input : InputsOfSelection(args.Selection))
        InsertInputSelectionAdapter(*input, scope.GetSelectionSet(ZSelectionSetKey(input->GetDataToken())));
    if (!Counts(args.Selection))
        return;
    unsigned int first = kNoIndex;
    unsigned int last = kNoIndex;
    CombinedRows(args, first, last);
    QueueSelectionTask(BundleTask::SetSelectionAttributes, BundleSelectionEvent::Added, args.Selection, first,
                       last, new ZSelectionEventArgs(args));
}

void ZDataBundle::OnSelectionUpdated(ZSelectionScope&, ZSelectionUpdatedEventArgs& args)
{
    // Unlike the adding of a selection, the update of an inactive one changes nothing here, not
    // even the adapters.
    if (!Counts(args.Selection))
        return;
    ZSelectionManager* manager = ZSelectionManager::Instance();
    for (ZDataInput* input : InputsOfSelection(args.Selection))
    {
        const ZScopeAndSetReference reference(mSelectionScopeID, ZSelectionSetKey(input->GetDataToken()));
        if (manager != nullptr)
            InsertInputSelectionAdapter(*input, manager->GetSelectionSetFromScopeAndSetReference(reference));
    }
    // The remembered selection survives only an update of the value range type.
    if (args.Selection.type != ZSelection::ValueRange)
        mCurrentSelection = ZSelection();
    unsigned int first = kNoIndex;
    unsigned int last = kNoIndex;
    CombinedRows(args, first, last);
    // The copy must have the updated type, since PerformOneTask casts back to it and would raise
    // nothing for plain selection arguments.
    QueueSelectionTask(BundleTask::SetSelectionAttributes, BundleSelectionEvent::Updated, args.Selection,
                       first, last, new ZSelectionUpdatedEventArgs(args));
}

void ZDataBundle::OnSelectionActivationChanged(ZSelectionScope&, ZSelectionEventArgs& args)
{
    // Only the type is tested, not the active flag, because an inactive selection is just what a
    // deactivation brings.
    if (args.Selection.type == ZSelection::None)
        return;
    unsigned int first = kNoIndex;
    unsigned int last = kNoIndex;
    CombinedRows(args, first, last);
    if (args.Selection.active)
        QueueSelectionTask(BundleTask::SetSelectionAttributes, BundleSelectionEvent::Activated,
                           args.Selection, first, last, new ZSelectionEventArgs(args));
    else
        QueueSelectionTask(BundleTask::ClearSelectionAttributes, BundleSelectionEvent::Deactivated,
                           args.Selection, first, last, new ZSelectionEventArgs(args));
}

void ZDataBundle::OnSelectionDeleted(ZSelectionScope& scope, ZSelectionEventArgs& args)
{
    // The selection as it was before the deletion decides: one that was inactive leaves no event
    // to raise.
    if (Counts(args.Previous))
    {
        unsigned int first = kNoIndex;
        unsigned int last = kNoIndex;
        // Only an index range supplies row numbers; for other types both bounds stay kNoIndex.
        if (args.Previous.type == ZSelection::IndexRange)
            args.Previous.GetOrderedIndexRange(first, last);
        QueueSelectionTask(BundleTask::ClearSelectionAttributes, BundleSelectionEvent::Deleted, args.Previous,
                           first, last, new ZSelectionEventArgs(args));
    }
    // The current selection identifies the data if it still names a source, otherwise the previous
    // one does.
    const ZSelection& gone = args.Selection.dataToken.GetDataSourceID() != ZData::NullDataSourceID
                                 ? args.Selection
                                 : args.Previous;
    for (ZDataInput* input : InputsOfSelection(gone))
    {
        ZSelectionSet* set = scope.GetSelectionSet(ZSelectionSetKey(input->GetDataToken()));
        // The adapter stays while other selections remain in the set. It is removed now, before
        // the queued deletion event is raised.
        if (set == nullptr || set->GetNumberOfSelectionsInSet() == 0)
            RemoveInputSelectionAdapter(*input);
    }
}

void ZDataBundle::OnIndependentMeasurementDeleted(IDataSource& sender, ZDataSourceDeletedEventArgs&)
{
    const ExperimentUID id = sender.GetDataSourceID();
    for (int i = 0; i < mIndependentMeasurements.size(); ++i)
    {
        if (mIndependentMeasurements.at(i)->GetDataSourceID() == id)
        {
            // Taken off the list without being released or deleted, so the later cleanup does not
            // touch a measurement that is going away. The loop ends here, as removal shifts the
            // positions behind it.
            mIndependentMeasurements.removeAt(i);
            return;
        }
    }
}
