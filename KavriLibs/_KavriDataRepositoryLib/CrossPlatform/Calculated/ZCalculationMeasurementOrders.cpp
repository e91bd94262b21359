// Input bundles, data changes turned into work orders, collection and the user's edits.
#include "IBundleDetail.h"
#include "ICalculationExpression.h"
#include "IDataBundlenD.h"
#include "IDataStore.h"
#include "ManualSamplingTargetsChangedEventArgs.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZCalculationMeasurement.h"
#include "ZCalculationThread.h"
#include "ZDataAssociation.h"
#include "ZDataSet.h"
#include "ZDataSetTransactionRecord.h"
#include "ZPendingCreateAndComputeDataSetAction.h"

#include <cstdint>

using ZData::DataValueChangeAction;

// ---------------------------------------------------------------------------------------------------------
// Input bundle and thread of one data set

bool ZCalculationMeasurement::PrepareCalculationDataBundle(const ExperimentUID& setID, bool complete,
                                                           bool immediate)
{
    // Only the search for a corresponding set in InputDataSetFor reads the group number, and that
    // search runs only in the aligned mode, so 0 does for the other modes. The dependency index is
    // not used here.
    int dependencyIndex = -1;
    const unsigned int number =
        mAlignNonRunTrackedUED ? GetGroupNumberFromDataSet(setID, dependencyIndex) : 0;
    return PrepareCalculationDataBundle(setID, number, complete, immediate);
}

// Picks the data set that feeds one dependency when setID is computed. A fixed set wins over
// everything else. After that come the set mapped for setID, in aligned mode a search by group
// number, and finally setID itself. The result can be null when a map entry holds nothing or the
// search finds nothing.
ExperimentUID ZCalculationMeasurement::InputDataSetFor(int index, const ExperimentUID& setID,
                                                       unsigned int number)
{
    const ExperimentUID fixed = FixedSetOf(index);
    if (!fixed.IsNull())
        return fixed;
    auto entry = mDependencyDataSetIDMap.find(setID);
    if (mAlignNonRunTrackedUED)
    {
        // A missing map entry and an entry with a null ID at this index are treated alike: both go
        // on to the search by group number.
        const ExperimentUID mapped =
            entry != mDependencyDataSetIDMap.end() ? At(entry->second, index) : ZData::NullSetID;
        if (!mapped.IsNull())
            return mapped;
        ExperimentUID found;
        FindCorrespondingUEDDataSetID(mDependencies[index].DataSourceID, setID, number, true, index, found);
        return found;
    }
    // In the run-aligned mode an existing map entry is final, even if it holds a null ID. Only a
    // set without an entry falls through to its own ID.
    if (mRunAlignedNonRunTrackedUED && entry != mDependencyDataSetIDMap.end())
        return At(entry->second, index);
    // The data sets of one run share one ID across measurements.
    return setID;
}

// Builds the paused bundle and the thread for one data set and stores both in mProcessingInfo
// under setID. With complete set, the data set must already exist, because alignment is resumed
// only after it is found. Callers that create the set themselves pass false and call
// CompleteCalculationDataBundle afterwards. Preparing comes first so that a failed bundle leaves
// no data set behind.
bool ZCalculationMeasurement::PrepareCalculationDataBundle(const ExperimentUID& setID, unsigned int number,
                                                           bool complete, bool immediate)
{
    ZData::IDataStore* repository = GetDataStore();
    ZData::IDataBundle* created = repository != nullptr ? repository->CreateDataBundlenD(this) : nullptr;
    auto* bundle = dynamic_cast<ZData::IDataBundlenD*>(created);
    if (bundle == nullptr)
    {
        // The store made a bundle of another kind, so it is handed back here; nothing has been
        // recorded for setID yet.
        if (created != nullptr)
            repository->ReleaseBundleInterface(created);
        return false;
    }
    // A set prepared again starts from a new bundle and thread.
    ReleaseCalculationProcessingInfo(setID);

    bool runTracked = false;
    if (CalculationBasedOnUED(true, true, runTracked))
    {
        bundle->SetUsePreviewData(true);
        bundle->SetCalculationBundle(true);
        bundle->SetPreviewWindowSize(sPreviewWindowSize);
    }
    else
    {
        bundle->SetUsePreviewData(false);
    }
    bundle->DisableBundleStatistics(true);
    bundle->SetBundleUsage(1);
    bundle->SetAlignmentMode(mTimerMode ? ZData::ZAlignmentMode::Index : mAlignmentMode);
    bundle->SetGenericTokenMode(0);
    bundle->SetDataAccessDuringReplay(true);
    // Alignment stays paused while the inputs are added and on past the end of this batch, until
    // ResumeAlignment is called. Otherwise rows could be aligned against an incomplete list of
    // inputs.
    bundle->PauseAlignment();
    bundle->BeginBatchAdd();

    const ExperimentUID timeSource = TimeSourceID();
    ExperimentUID namingSet;
    for (int i = 0; i < mDependencies.size(); ++i)
    {
        ZExpressionDataDependencyInfo& dependency = mDependencies[i];
        const ExperimentUID set = InputDataSetFor(i, setID, number);
        // Remembers the set of the naming dependency for the time input added after the loop. It
        // stays null if that dependency resolved to no set.
        if (!set.IsNull() && i == mNamingDependencyIndex)
            namingSet = set;
        const ZDataToken token = repository->GetDataToken(dependency.DataSourceID, set);
        const unsigned int input = bundle->AddDataInput(token);
        // The index is stored on the dependency itself, which the bundles of all data sets share,
        // so it holds the value from the bundle prepared last.
        dependency.InputIndex = int(input);
        bundle->LockInputDataSetTracking(input);
        if (dependency.Unit != ZData::UnitType::None)
            bundle->SetUnitForInput(input, dependency.Unit);
        // Inputs from the time source get an association, which NotifyFrameEnded later checks for
        // completed frames. Other inputs are watched for a change of their independent variable
        // type, but only if they are calculations themselves.
        if (token.GetDataSourceID() == timeSource)
            AddDataAssociation(token.GetDataSourceID(), set);
        else if (ZData::ICalculationMeasurement* calculation = bundle->GetCalculationMeasurementAccess(input))
            calculation->IndependentVariableTypeChanged.AddDelegate(
                MakeDelegate(this, &ZCalculationMeasurement::OnMeasurementIndependentVariableTypeChanged));
    }
    // The independent variable is a separate input behind the dependencies. Its token is requested
    // without a data set, so the input has to be connected to the naming set explicitly.
    if (mIndependentDependencyIndex >= 0)
    {
        const unsigned int input = bundle->AddDataInput(repository->GetTimeDataToken());
        mIndependentInputIndex = int(input);
        bundle->ChangeInputDataConnection(input, namingSet);
        bundle->LockInputDataSetTracking(input);
        AddDataAssociation(timeSource, namingSet);
    }
    bundle->EndBatchAdd();

    CalculationProcessingInfo& info = mProcessingInfo[setID];
    info.bundle = bundle;
    info.thread = std::make_unique<ZCalculationThread>(immediate, this, mPacing);
    // One lock serves the threads of all this calculation's data sets. A thread holds it for one
    // block of rows at a time and lets waiting threads in between blocks, so the shared expression
    // is not evaluated by two of them at once.
    info.thread->SetEvaluationLock(&mEvaluationLock);
    info.naturalType = DetermineNaturalIndependentVariableType(setID);
    if (IBundleDetail* detail = repository->GetIBundleDetailInterface(bundle))
        info.aligningSampleRate = detail->GetAligningSampleRate();

    // The handlers are attached only after the bundle is in mProcessingInfo, because
    // OnBundleDataChanged finds the data set by looking the bundle up there.
    bundle->BundleDataChanged.AddDelegate(MakeDelegate(this, &ZCalculationMeasurement::OnBundleDataChanged));
    bundle->BaseUnitChanged.AddDelegate(MakeDelegate(this, &ZCalculationMeasurement::OnInputBaseUnitChanged));
    if (!complete)
        return true;
    ZDataSet* set = GetDataSet(setID);
    if (set == nullptr)
        return false;
    bundle->ResumeAlignment(true);
    // The flag goes up before alignment completes. Calculations that read this set as an input
    // keep their workers alive while it is updating, and ZCalculationThread clears it once its
    // orders are written and the bundle is aligned.
    set->SetUpdatingData(true);
    bundle->CompleteAlignment();
    return true;
}

// Second half of a preparation made with complete set to false, to be called once the data set
// exists. It returns false and leaves alignment paused if the bundle or the set is missing.
bool ZCalculationMeasurement::CompleteCalculationDataBundle(ZData::IDataBundlenD* bundle,
                                                            const ExperimentUID& setID)
{
    ZDataSet* set = GetDataSet(setID);
    if (bundle == nullptr || set == nullptr)
        return false;
    bundle->ResumeAlignment(true);
    set->SetUpdatingData(true);
    bundle->CompleteAlignment();
    return true;
}

// True only for the set being collected right now, and only if another calculation refers to this
// one and the sets follow runs. The thread then evaluates and writes each order inside
// OnNewWorkOrder, on the caller's thread, instead of handing it to a worker.
bool ZCalculationMeasurement::ShouldProcessImmediately(const ExperimentUID& setID) const
{
    const ZDataSet* current = GetCollectingDataSet();
    return mReferencedByCalculation && mDataSetsTrackRuns && current != nullptr &&
           current->IsCollectingData() && current->GetDataSetID() == setID;
}

// ---------------------------------------------------------------------------------------------------------
// Data changes

void ZCalculationMeasurement::OnBundleDataChanged(ZData::IDataBundle& bundle,
                                                  ZData::ZBundleDataChangedEventArgs& args)
{
    if (IsTearDownBegun() || args.IsReplayEnd())
        return;
    auto* calculationBundle = dynamic_cast<ZData::IDataBundlenD*>(&bundle);
    // A bundle that belongs to no entry gives a null set, which HandleDataSetDataChanged ignores.
    HandleDataSetDataChanged(GetDataSetFromBundle(&bundle),
                             calculationBundle != nullptr && calculationBundle->PreviewDataRemovedInPass(),
                             args);
}

// Finds the set by comparing bundle pointers across mProcessingInfo. A bundle that has been
// replaced by a newer preparation matches no entry, so a late event from it gives null.
ZDataSet* ZCalculationMeasurement::GetDataSetFromBundle(ZData::IDataBundle* bundle) const
{
    auto* calculationBundle = dynamic_cast<ZData::IDataBundlenD*>(bundle);
    if (calculationBundle == nullptr)
        return nullptr;
    for (const auto& entry : mProcessingInfo)
    {
        if (entry.second.bundle == calculationBundle)
            return GetDataSet(entry.first);
    }
    return nullptr;
}

// Translates one bundle event into the orders that bring the computed set up to date, in the order
// they must run. An empty result means there is nothing to do. The size is the number of rows the
// computed set holds now, which can lag behind orders still queued in the thread.
QVector<ZCalculationMeasurement::PlannedWorkOrder>
ZCalculationMeasurement::PlanWorkOrders(const ExperimentUID& setID, unsigned int size,
                                        ZData::ZBundleDataChangedEventArgs& args)
{
    QVector<PlannedWorkOrder> orders;
    if (mCalculationExpression == nullptr)
        return orders;
    DataValueChangeAction::Enum action;
    switch (args.GetChange())
    {
    // The bundle's change is turned into an action on the computed rows: a completed frame counts
    // as new rows, and an insertion reported by the bundle itself is recomputed in place. Inserted
    // and Deleted orders therefore arise only from an Appended event whose input change says so.
    case DataValueChangeAction::FrameComplete:
        action = DataValueChangeAction::Appended;
        break;
    case DataValueChangeAction::Inserted:
        action = DataValueChangeAction::Modified;
        break;
    case DataValueChangeAction::Appended:
        // Rows a pass aligned for new or reconnected inputs carry no input change; they are new rows all the
        // same.
        action = args.GetValueAction() == DataValueChangeAction::Undefined ? DataValueChangeAction::Appended
                                                                           : args.GetValueAction();
        break;
    default:
        return orders;
    }
    unsigned int last = args.GetLastIndex();
    // The call may also move last. A returned 0 makes the orders start at the first row, so a
    // calculation that depends on earlier results is evaluated again from the beginning.
    const unsigned int first = GetAdjustedStartAndEndIndices(setID, size, args, last);
    unsigned int spanFirst = first;
    unsigned int spanLast = last;
    const bool span = GetAdjustedIndicesBasedOnSpan(first, last, size, spanFirst, spanLast);
    switch (action)
    {
    // With a span, rows before the new ones also depend on them and are recomputed first. With 100
    // rows held, rows 100 to 109 appended and a span of 5, the orders are Modified 95 to 99, then
    // Appended 100 to 109. The test that spanFirst is below first also keeps first - 1 from
    // wrapping at 0.
    case DataValueChangeAction::Appended:
        if (span && spanFirst < first)
            orders.append({DataValueChangeAction::Modified, spanFirst, first - 1, true});
        orders.append({DataValueChangeAction::Appended, first, last, true});
        break;
    case DataValueChangeAction::Inserted:
        if (span && spanFirst < first)
            orders.append({DataValueChangeAction::Modified, spanFirst, first - 1, true});
        orders.append({DataValueChangeAction::Inserted, first, last, true});
        // The range after an insertion begins at its last row.
        if (span && last < spanLast)
            orders.append({DataValueChangeAction::Modified, last, spanLast, true});
        break;
    case DataValueChangeAction::Modified:
        // The rows changed and those reached by the span go into one order, since both are simply
        // overwritten.
        orders.append(span ? PlannedWorkOrder{DataValueChangeAction::Modified, spanFirst, spanLast, true}
                           : PlannedWorkOrder{DataValueChangeAction::Modified, first, last, true});
        break;
    case DataValueChangeAction::Deleted:
    case DataValueChangeAction::Attribute_Preview:
        // These orders evaluate nothing, so they need neither the span nor splitting. Splitting
        // would also cut the range to the rows the bundle still has, and a deletion may reach past
        // them.
        orders.append({action, first, last, false});
        break;
    default:
        break;
    }
    return orders;
}

// Plans the orders for one change and hands them to the set's thread. A set without an expression,
// a bundle or a thread is skipped.
void ZCalculationMeasurement::HandleDataSetDataChanged(ZDataSet* set, bool previewRemoved,
                                                       ZData::ZBundleDataChangedEventArgs& args)
{
    if (set == nullptr || mCalculationExpression == nullptr)
        return;
    CalculationProcessingInfo* info = InfoOf(set->GetDataSetID());
    if (info == nullptr || info->bundle == nullptr || !info->thread)
        return;
    // Planning comes before the start, so an event that yields no orders does not wake a worker.
    const QVector<PlannedWorkOrder> orders = PlanWorkOrders(set->GetDataSetID(), set->GetDataSize(), args);
    if (orders.isEmpty())
        return;
    ZCalculationThread* thread = info->thread.get();
    // This must come before the first order: it gives the thread its expression, bundle and output
    // set, and lets a later order launch a worker again. While a worker is active the call changes
    // nothing.
    thread->StartWorkerThread(mCalculationExpression, info->bundle, set);
    if (mManualSamplingTargetsChanged)
    {
        // The flag is consumed by the first change that yields orders, so several target changes
        // in between lead to a single deletion.
        mManualSamplingTargetsChanged = false;
        // The one preview row after the kept rows of the set being collected is stale.
        ZDataSet* current = GetCollectingDataSet();
        if (current != nullptr && !previewRemoved)
        {
            const unsigned int kept = current->GetNonPreviewDataSize();
            // Sent ahead of the planned orders, so the stale preview row is deleted before new
            // values are written. It is not needed when the pass already removed the preview, as
            // the test above ensures.
            thread->OnNewWorkOrder(DataValueChangeAction::Deleted, kept, kept + sPreviewWindowSize - 1, false,
                                   mTimerMode);
        }
    }
    for (const PlannedWorkOrder& order : orders)
    {
        if (order.split)
            SendWorkOrder(thread, order.action, order.first, order.last, previewRemoved);
        else
            thread->OnNewWorkOrder(order.action, order.first, order.last, previewRemoved, mTimerMode);
    }
}

// Returns the first row to evaluate and sets last to the final one. A lossy calculation starts
// again at row 0 and keeps the event's last row. A lossless one that must be redone also starts at
// 0, but runs to the end of the rows held: a change of rows 40 to 49 in a set of 100 becomes 0 to
// 99. In other cases the event's range stands.
unsigned int ZCalculationMeasurement::GetAdjustedStartAndEndIndices(const ExperimentUID& setID,
                                                                    unsigned int size,
                                                                    ZData::ZBundleDataChangedEventArgs& args,
                                                                    unsigned int& last)
{
    const unsigned int first = args.GetFirstIndex();
    last = args.GetLastIndex();
    bool lossy = false;
    unsigned long back = 0;
    unsigned long ahead = 0;
    if (mCalculationExpression->IsLossyCalculation(lossy, back, ahead))
        return 0;
    unsigned int from = 0;
    // Asked without the evaluation lock: the running state it reads is kept for a thread that folds rows in
    // meanwhile, so an aligning pass never waits for a block of evaluation.
    if (mCalculationExpression->LosslessCalculationRequiresRecalculationFromIndex(setID, first, from))
    {
        // Adding 1 in 64 bits keeps the largest possible index from wrapping to 0 and being cut to
        // the set's size. The test also fails for an empty set, so size - 1 cannot wrap.
        if (std::uint64_t(last) + 1 < size)
            last = size - 1;
        return 0;
    }
    return first;
}

// Widens a range by the span the expression reads around each row. It returns true only if the
// range really grew; without a span the two results are left untouched. Rows 10 to 20 of 100 with
// a span of 5 become 5 to 25, while rows 90 to 97 become 85 to 97, because 102 lies past the last
// row, 99.
bool ZCalculationMeasurement::GetAdjustedIndicesBasedOnSpan(unsigned int first, unsigned int last,
                                                            unsigned int size, unsigned int& spanFirst,
                                                            unsigned int& spanLast)
{
    unsigned long span = 0;
    if (!mCalculationExpression->UsesSpanOfData(span))
        return false;
    // A span that reaches past the start is cut off at row 0. The comparison comes before the
    // cast, so the span fits into 32 bits wherever it is subtracted.
    spanFirst = span < first ? first - unsigned(span) : 0;
    const std::uint64_t limit = size > 1 ? size - 1 : 0;
    // A range near the end is not extended at all rather than in part.
    const std::uint64_t extension = std::uint64_t(last) + span <= limit ? span : 0;
    spanLast = unsigned(last + extension);
    return spanFirst != first || extension != 0;
}

// Cuts a range into pieces that follow each other without gaps or overlap. If the split were 1000,
// rows 0 to 2500 would give 0 to 999, 1000 to 1999 and 2000 to 2500. The last piece may hold one
// row more than the split: rows 0 to 1000 stay whole.
QVector<QPair<unsigned int, unsigned int>>
ZCalculationMeasurement::SplitWorkOrderRange(unsigned int first, unsigned int last, unsigned int rows)
{
    QVector<QPair<unsigned int, unsigned int>> ranges;
    // The event's range is not trusted: nothing past the rows there are, nothing for a reversed range.
    if (rows == 0)
        return ranges;
    if (last > rows - 1)
        last = rows - 1;
    if (last < first)
        return ranges;
    // The reversed range was ruled out above, and first moves on only while more than a full piece
    // remains, so this unsigned difference cannot wrap.
    while (last - first > kWorkOrderSplit)
    {
        ranges.append({first, first + kWorkOrderSplit - 1});
        first += kWorkOrderSplit;
    }
    ranges.append({first, last});
    return ranges;
}

// Limits the range to the rows the bundle has aligned at this moment and sends it piece by piece.
// Each piece is written as an order of its own, so a long range does not have to be evaluated to
// its end before the first values appear.
void ZCalculationMeasurement::SendWorkOrder(ZCalculationThread* thread, DataValueChangeAction::Enum action,
                                            unsigned int first, unsigned int last, bool previewRemoved)
{
    ZData::IDataBundlenD* bundle = thread != nullptr ? thread->GetBundle() : nullptr;
    if (bundle == nullptr)
        return;
    for (const auto& range : SplitWorkOrderRange(first, last, bundle->GetAlignedDataSize()))
        thread->OnNewWorkOrder(action, range.first, range.second, previewRemoved, mTimerMode);
}

// Called by the thread after it has written an order; applies edits waiting for that set.
// Returning true makes the thread drop its owner and stop calling, so true is given only when no
// edits are waiting for any set. Until then the answer is false, even for a set that has none
// itself.
bool ZCalculationMeasurement::OnWorkOrderCompleted(ZDataSet* set, unsigned int, unsigned int)
{
    if (set == nullptr)
        return false;
    if (!mRestoredEdits || mRestoredEdits->edits.empty())
        return true;
    auto it = mRestoredEdits->edits.find(set->GetDataSetID());
    if (it == mRestoredEdits->edits.end())
        return false;
    // The edits need the rows they touch.
    if (set->GetDataSize() < it->second->GetRequiredDataSizeToProcess())
        return false;
    set->ApplyDataSetTransactionRecord(*it->second);
    // Erased as soon as it is applied, so the next completed order of the same set does not apply
    // the edits twice.
    mRestoredEdits->edits.erase(it);
    if (!mRestoredEdits->edits.empty())
        return false;
    mRestoredEdits.reset();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Starting and recovering computed data sets

void ZCalculationMeasurement::MarkCurrentSetLive(bool remote)
{
    ZDataSet* current = GetCollectingDataSet();
    ZData::IDataStore* repository = GetDataStore();
    if (!mHasSensorDependencies || current == nullptr || repository == nullptr ||
        repository->GetRecordingMode() == ZData::RecordingMode::None)
        return;
    // Either flag tells calculations that read this set to wait for more rows. The updating flag
    // ends when this calculation's thread has finished, the collecting flag when
    // StopCollectingData clears it.
    if (remote)
        current->SetCollectingData(true);
    else
        current->SetUpdatingData(true);
}

// Begins the computed counterpart of a data set that is starting. Every path returns true, so the
// result does not tell whether a set was created.
bool ZCalculationMeasurement::StartComputingDataSet(const ExperimentUID& setID, DataGroup::Enum group,
                                                    unsigned int number, bool remote)
{
    ExperimentUID computed;
    if (!CanComputeDataSet(setID, group, number, mMissingDependencySets, computed))
    {
        // Some inputs do not exist yet, so the request is stored for CreateDeferredDataSet. There
        // is room for one request; a later one replaces it.
        if (mMissingDependencySets > 0)
        {
            mDeferredDataSetID = setID;
            mDeferredDataGroup = group;
            mDeferredGroupNumber = number;
        }
        return true;
    }
    // A run set that is already held is only made the collecting set again; its bundle and thread
    // are left as they are.
    if (group == DataGroup::Run && mDependsOnRunTrackedUED)
    {
        if (ZDataSet* held = GetDataSet(setID))
        {
            SetCollectingDataSet(held);
            return true;
        }
    }
    if (PrepareCalculationDataBundle(setID, number, false, mReferencedByCalculation))
    {
        CreateDataSet(setID, number, group, 0, 1.0, true);
        // Alignment may start only now, because the rows it delivers are written into the set
        // created just before.
        CompleteCalculationDataBundle(GetDataBundle(setID), setID);
        MarkCurrentSetLive(remote);
    }
    return true;
}

void ZCalculationMeasurement::CreateDeferredDataSet()
{
    // The ID is copied and cleared first, so the request is used up even if preparation fails. The
    // group and number keep their values and are read when the set is created.
    const ExperimentUID setID = mDeferredDataSetID;
    mDeferredDataSetID = ZData::NullSetID;
    if (!PrepareCalculationDataBundle(setID, false, ShouldProcessImmediately(setID)))
        return;
    _CreateDataSet(setID, mDeferredGroupNumber, mDeferredDataGroup, 0, true);
    CompleteCalculationDataBundle(GetDataBundle(setID), setID);
    ZDataSet* current = GetCollectingDataSet();
    ZData::IDataStore* repository = GetDataStore();
    if (mHasSensorDependencies && current != nullptr && repository != nullptr &&
        repository->GetRecordingMode() != ZData::RecordingMode::None)
        current->SetCollectingData(true);
}

// Computes a set again after one of its inputs has come back. The set to compute may have a
// different ID from the recovered input, and nothing is done if it already exists or inputs are
// still missing.
void ZCalculationMeasurement::RecoverDataSetToCompute(const ExperimentUID& setID, DataGroup::Enum group,
                                                      unsigned int number)
{
    if (group == DataGroup::UserEntered && mRunAlignedNonRunTrackedUED)
    {
        int dependencyIndex = -1;
        const unsigned int held = unsigned(GetGroupNumberFromDataSet(setID, dependencyIndex));
        // A valid index names the dependency the recovered set belongs to, and the run-aligned
        // handling takes over. If it is still -1, the general path below applies.
        if (dependencyIndex >= 0)
        {
            HandleRunAlignedNonRunTrackedUEDDataSetRecovered(dependencyIndex, setID, held);
            return;
        }
    }
    int missing = 0;
    ExperimentUID computed;
    if (!CanComputeDataSet(setID, group, number, missing, computed) || GetDataSet(computed) != nullptr)
        return;
    int named = 0;
    int held = 0;
    if (SpecifiedDataSetDependencyExists(computed, named, held))
    {
        // With specified input sets, recovery waits until all those named are held and then
        // recomputes the whole calculation instead of this one set.
        if (named == held)
            RecomputeCalculations(false);
        return;
    }
    if (PrepareCalculationDataBundle(computed, false, ShouldProcessImmediately(computed)))
    {
        RecoverEvaluatedDataSet(computed);
        CompleteCalculationDataBundle(GetDataBundle(computed), computed);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Collection

void ZCalculationMeasurement::SubscribeManualSampling(bool subscribe)
{
    ZData::IDataStore* repository = GetDataStore();
    // Comparing with the remembered state makes repeated calls harmless: the handler is added once
    // and removed once, however often collection is started or stopped.
    if (repository == nullptr || subscribe == mManualSamplingSubscribed)
        return;
    const auto handler = MakeDelegate(this, &ZCalculationMeasurement::OnManualSamplingTargetsChanged);
    if (subscribe)
        repository->ManualSamplingTargetsChanged.AddDelegate(handler);
    else
        repository->ManualSamplingTargetsChanged.RemoveDelegate(handler);
    mManualSamplingSubscribed = subscribe;
}

void ZCalculationMeasurement::StartCollectingData(const ExperimentUID& setID, DataGroup::Enum group,
                                                  unsigned int number, ZData::RecordingMode::Enum mode,
                                                  double time, bool flag, double stopTime, bool remote)
{
    if (!mDataSetsTrackRuns)
        return;
    Family::StartCollectingData(setID, group, number, mode, time, flag, stopTime, remote);
    SubscribeManualSampling(true);
    // While event firing is suspended the set is not created here. The pending action carries the
    // same arguments, so the work can be done later.
    if (!IsEventFiringSuspended())
    {
        StartComputingDataSet(setID, group, number, remote);
        return;
    }
    AddPendingItemToList(CreateAndCompute, new ZPendingCreateAndComputeDataSetAction(setID, group, number,
                                                                                     false, false, remote));
}

void ZCalculationMeasurement::StartKeepingData(double, double, ZData::RecordingMode::Enum mode, double)
{
    // Only the change out of the PreStart mode matters here; in other modes the call has no
    // effect.
    if (GetRecordingMode() == ZData::RecordingMode::PreStart)
        SetRecordingMode(mode);
}

void ZCalculationMeasurement::StopCollectingData(double stopTime)
{
    if (!mDataSetsTrackRuns)
        return;
    if (ZDataSet* current = GetCollectingDataSet())
    {
        // Clearing the flag lets workers that read this set finish once it is no longer updating
        // either.
        current->SetCollectingData(false);
        current->StopDoubleBuffering();
    }
    SubscribeManualSampling(false);
    Family::StopCollectingData(stopTime);
}

void ZCalculationMeasurement::StartCollectingRemoteData(const ExperimentUID& setID, DataGroup::Enum group,
                                                        unsigned int number, ZData::RecordingMode::Enum mode)
{
    StartCollectingData(setID, group, number, mode, 0.0, false, 0.0, true);
}

void ZCalculationMeasurement::StopCollectinRemoteData()
{
    StopCollectingData(ZData::MaxTimeValue);
}

void ZCalculationMeasurement::OnManualSamplingTargetsChanged(
    ZData::IRepository&, const ZData::ManualSamplingTargetsChangedEventArgs&)
{
    // Only noted here. HandleDataSetDataChanged acts on it when the next rows arrive.
    mManualSamplingTargetsChanged = true;
}

void ZCalculationMeasurement::NotifyFrameStarted(ZDataAssociation&, ZDataSet& set)
{
    ZDataSet* own = GetDataSet(set.GetDataSetID());
    // Several inputs may report the same frame; the first one starts it and the others find it in
    // progress.
    if (own != nullptr && !own->IsFrameInProgress())
        own->StartDataFrame();
}

void ZCalculationMeasurement::NotifyFrameEnded(ZDataAssociation&, ZDataSet& set)
{
    // The computed frame ends only when every associated input has completed its own, so the last
    // input to finish closes it.
    for (const auto& association : mDataAssociations)
    {
        if (!association->IsFrameCompleted())
            return;
    }
    if (ZDataSet* own = GetDataSet(set.GetDataSetID()))
        own->EndDataFrame();
}

bool ZCalculationMeasurement::_IsSwitchingFromPreStartMode()
{
    ZDataSet* current = GetCollectingDataSet();
    ZCalculationThread* thread = current != nullptr ? GetCalculationThread(current->GetDataSetID()) : nullptr;
    return thread != nullptr && thread->IsSwitchingFromPreStartMode();
}

// ---------------------------------------------------------------------------------------------------------
// User edits of computed data sets

void ZCalculationMeasurement::OnDataValuesHaveChanged(ZDataSet& set, ZData::ZDataChangedEventArgs&)
{
    if (!set.HasTransaction())
        return;
    const int kind = GetDataSetKind(set.GetDataSetID());
    if (kind == Snapshot || kind == Prediction)
        return;
    // The kind follows the edits in both directions: when the last exclusion, deletion or offset
    // is taken back, the set counts as plainly computed again. Snapshots and predictions keep
    // their kind.
    const bool edited = set.HasExcludedData() || set.HasDeletedData() || set.HasOffsetTransaction();
    SetKind(set.GetDataSetID(), edited ? EditedComputed : Computed);
}

// A set the user has edited does not count as evaluated. For a set without a recorded kind the
// caller's default is returned.
bool ZCalculationMeasurement::IsDataSetEvaluated(const ExperimentUID& setID, bool otherwise) const
{
    auto it = mDataSetKinds.find(setID);
    return it == mDataSetKinds.end() ? otherwise : it->second == Computed;
}

bool ZCalculationMeasurement::RemoveNonEvaluatedDataSets(bool keep)
{
    auto record = std::make_unique<NonEvaluatedDataSetRecord>();
    bool removed = false;
    // The loop runs over a copy, so removing a set cannot disturb the iteration if its kind is
    // erased along the way.
    const std::map<ExperimentUID, int> kinds = mDataSetKinds;
    for (const auto& entry : kinds)
    {
        ZDataSet* set = GetDataSet(entry.first);
        if (set == nullptr)
            continue;
        if (entry.second == Snapshot)
        {
            DeleteEvaluatedDataSetFromList(entry.first, keep);
            if (keep)
                record->removed.append(entry.first);
            removed = true;
        }
        else if (entry.second == EditedComputed && keep)
        {
            auto edits = std::make_unique<ZDataSetTransactionRecord>();
            set->AcquireDataSetTransactionRecord(*edits);
            record->edits[entry.first] = std::move(edits);
        }
    }
    // A record is pushed even if it is empty, so each removal has its own entry for a later
    // restore to take back. Edits still waiting from an earlier restore are discarded.
    mRemovedEdits.push_back(std::move(record));
    mRestoredEdits.reset();
    return removed;
}

// Undoes the latest removal, last in, first out. Removed snapshots come back at once, while the
// edits wait in mRestoredEdits until OnWorkOrderCompleted finds enough rows.
bool ZCalculationMeasurement::RestoreNonEvaluatedDataSets()
{
    if (mRemovedEdits.empty())
        return false;
    std::unique_ptr<NonEvaluatedDataSetRecord> record = std::move(mRemovedEdits.back());
    mRemovedEdits.pop_back();
    for (const ExperimentUID& id : record->removed)
        RecoverEvaluatedDataSet(id);
    // Worked out before the record is moved away, since it cannot be read through this pointer
    // afterwards.
    const bool any = !record->removed.isEmpty() || !record->edits.empty();
    // The edits are applied once the recomputed sets are long enough.
    mRestoredEdits = std::move(record);
    return any;
}
