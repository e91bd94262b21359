/*
 * Brings the inputs of a bundle onto common rows, either by row index or by the times of one
 * aligning input. Changes come in through the Notify methods and become tasks in a queue; a
 * repeating timer runs passes that align rows, report them to the host and drop a task once it is
 * caught up. The last aligned row, the last reported row and the aligned size are shared by all
 * passes, and CutBackTo lowers them before rows are aligned again. ResetAlignment settles the
 * mode, the storage and the aligning input, in that order, before it queues a task for all rows.
 */
#include "ZBundleAligner.h"
#include "IDataInfo.h"
#include "IDataSource.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataChangedEventArgs.h"
#include "ZDataError.h"
#include "ZDataInput.h"
#include "ZDataSourceType.h"
#include "ZDataValue.h"
#include <QDebug>
#include <algorithm>
#include <cmath>
#include <vector>

using ZData::BundleDataChangeAction;
using ZData::DataError;
using ZData::DataValueChangeAction;
using ZData::ZAlignmentMode;

namespace
{
// Stands for no row, and as the end of a range for an open end. The code counts on kNone + 1 being
// 0, so that a size is the last row plus one.
constexpr unsigned int kNone = ZBundleAligner::kNone;

// An empty value takes part in time comparisons as NaN, so that it never lies beyond a time.
double TimeOf(const ZDataValue& value)
{
    // A comparison with NaN is false, so the test in AlignDataByTime for an input that has not
    // reached a time yet fails when either time is empty.
    return value.IsEmpty() ? std::nan("") : value.GetValue();
}

// These actions change how rows are marked, not which rows belong together:
// NotifyDataValuesChanged forwards them without a task, and a queued task that carries one may
// take over any later action.
bool IsAttributeChange(DataValueChangeAction::Enum action)
{
    return action == DataValueChangeAction::Attribute_Selection ||
           action == DataValueChangeAction::Attribute_Exclusion ||
           action == DataValueChangeAction::Attribute_Preview;
}

// Widens a queued range; an open end of the queued task stays open.
void Widen(AligningTask& task, unsigned int first, unsigned int last)
{
    if (task.FirstIndex != kNone)
        task.FirstIndex = std::min(task.FirstIndex, first);
    // A new range without an end opens the task: 10 to 20 widened by 5 to kNone becomes 5 to
    // kNone, while widened by 5 to 15 it becomes 5 to 20.
    if (task.LastIndex != kNone)
        task.LastIndex = last == kNone ? kNone : std::max(task.LastIndex, last);
}

// The larger of two rows, where kNone means no row.
unsigned int LaterRow(unsigned int a, unsigned int b)
{
    // Callers may pass size - 1 of an empty input: 0 - 1 wraps to kNone and drops out here, where
    // a plain maximum would pick it.
    if (a == kNone)
        return b;
    if (b == kNone)
        return a;
    return std::max(a, b);
}
} // namespace

ZBundleAligner::ZBundleAligner(IBundleAlignmentHost& host) : ZBundleAligner(host, Pacing()) {}

ZBundleAligner::ZBundleAligner(IBundleAlignmentHost& host, const Pacing& pacing)
    : mHost(host), mPacing(pacing), mAlignTimer(TimerRepeat::Repeat)
{
    // The timer is only set up here; AddAligningTask and RestoreAligningTasks start it when there
    // is work.
    mAlignTimer.SetInterval(kTimerIntervalMs);
    mAlignTimer.Elapsed.AddDelegate(MakeDelegate(this, &ZBundleAligner::OnTimerElapsed));
}

ZBundleAligner::~ZBundleAligner()
{
    // The delegate points at this object, so the timer is stopped and the delegate removed before
    // anything is torn down.
    mAlignTimer.Stop();
    mAlignTimer.Elapsed.RemoveDelegate(MakeDelegate(this, &ZBundleAligner::OnTimerElapsed));
    ClearAligningTasks();
}

void ZBundleAligner::OnTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    AlignData();
}

// ---------------------------------------------------------------------------------------------------------
// Modes

void ZBundleAligner::SetAlignmentMode(ZAlignmentMode::Enum mode)
{
    if (mode == mRequestedMode)
        return;
    // Only the request is stored. The mode in force is derived from it in ResetAlignment; with no
    // input connected the request waits there for the next reset.
    mRequestedMode = mode;
    if (AnyInputConnected())
        ResetAlignment(BundleDataChangeAction::AlignmentModeChanged, DataValueChangeAction::Undefined, false);
}

// Derives the mode in force from the requested one. Outside complete frames, fewer than two inputs
// to align by time fall back to index mode: a time column and one sensor count as one, a second
// sensor makes two and keeps the time mode.
void ZBundleAligner::CheckCurrentAlignmentMode()
{
    mCurrentMode = mRequestedMode;
    if (mHost.GetAlignmentFrameMode() != ZData::FrameMode::CompleteFrame)
    {
        mTimeAlignedInputCount = GetNumberOfTimeAlignedInputs();
        if (mTimeAlignedInputCount < 2 || mRequestedMode == ZAlignmentMode::Index)
        {
            mCurrentMode = ZAlignmentMode::Index;
            return;
        }
    }
    if (mCurrentMode == ZAlignmentMode::Index)
        return;
    // One manually recorded input is enough to put the whole bundle in index mode, in
    // complete-frame mode too.
    for (ZDataInput* input : mHost.GetAlignmentInputs())
    {
        ZData::IDataInfo* info = input->GetDataInfo();
        if (info != nullptr && info->GetRecordingMode() == ZData::RecordingMode::Manual)
        {
            mCurrentMode = ZAlignmentMode::Index;
            return;
        }
    }
}

int ZBundleAligner::GetNumberOfTimeAlignedInputs() const
{
    // The first time column is the time base of the others, not a column of its own to align.
    int count = 0;
    bool timeColumnSeen = false;
    for (ZDataInput* input : mHost.GetAlignmentInputs())
    {
        if (!input->PrefersToBeAlignedByTime())
            continue;
        ZData::IDataSource* source = input->GetDataSource();
        // Only the first time column is left out; a second one counts like any other input, so two
        // time columns and one sensor make two.
        if (!timeColumnSeen && source != nullptr &&
            source->GetDataSourceType() == ZData::DataSourceType::TimeMeasurement)
        {
            timeColumnSeen = true;
            continue;
        }
        ++count;
    }
    return count;
}

// Marks the inputs that get aligned storage. It reads mCurrentMode, so CheckCurrentAlignmentMode
// has to run first. All marks are cleared before the early return, so that none survives a change
// to index mode.
void ZBundleAligner::PrepareTimeAlignedInputs()
{
    const QList<ZDataInput*>& inputs = mHost.GetAlignmentInputs();
    for (ZDataInput* input : inputs)
        input->SetTimeAligned(false);
    if (!ZAlignmentMode::IsTimeBased(mCurrentMode) &&
        mHost.GetAlignmentFrameMode() != ZData::FrameMode::CompleteFrame)
        return;
    for (ZDataInput* input : inputs)
    {
        ZData::IDataSource* source = input->GetDataSource();
        // An input without a source goes by its preference alone; a source that is not a
        // measurement rules the input out.
        if (input->PrefersToBeAlignedByTime() &&
            (source == nullptr || ZData::DataSourceType::IsDataMeasurement(source->GetDataSourceType())))
            input->SetTimeAligned(true);
    }
}

// Picks the input whose times become the rows. In list order, the first timer-based input wins at
// once, as does one that prefers time but has no data info or neither a regular interval nor a
// sample rate. Otherwise the longest regular interval competes with the highest sample rate. Null
// when no input qualifies.
ZDataInput* ZBundleAligner::GetAligningInputForInterpolation() const
{
    ZDataInput* regular = nullptr;
    double longestInterval = 0.0;
    ZDataInput* sampled = nullptr;
    double highestRate = 0.0;
    for (ZDataInput* input : mHost.GetAlignmentInputs())
    {
        ZData::IDataSource* source = input->GetDataSource();
        bool customTimer = false;
        if (source != nullptr && source->IsTimerBased(customTimer))
            return input;
        if (!input->PrefersTimeIndependentVariable())
            continue;
        ZData::IDataInfo* info = input->GetDataInfo();
        if (info == nullptr)
            return input;
        // An info-only input is not judged by its interval; it goes on to the sampling checks
        // below.
        if (!input->IsInfoOnly() && info->IndependentDataHasRegularInterval())
        {
            const double interval = info->GetIndependentDataInterval();
            // Of equal intervals the first input stays, and an interval of 0 is never chosen.
            if (interval > longestInterval)
            {
                regular = input;
                longestInterval = interval;
            }
        }
        else if (!info->IsSampled())
            return input;
        else if (info->GetSampleRate() > highestRate)
        {
            sampled = input;
            highestRate = info->GetSampleRate();
        }
    }
    // With only one kind found there is nothing to compare. With both, an interval of 0.5 s
    // against 10 samples a second compares 0.5 with 0.1, and the regular input is taken.
    if (regular == nullptr || sampled == nullptr)
        return regular != nullptr ? regular : sampled;
    // An interval and a rate are not one kind of quantity: compare sampling periods, the longer wins.
    return longestInterval >= 1.0 / highestRate ? regular : sampled;
}

// Depends on mCurrentMode being up to date. Index mode has no aligning input, and AlignDataByTime
// ends its task at once when this leaves null.
void ZBundleAligner::SelectAligningInput()
{
    switch (mCurrentMode)
    {
    case ZAlignmentMode::Index:
        mAligningInput = nullptr;
        break;
    case ZAlignmentMode::Time_Interleaved:
        mAligningInput = mHost.GetTimeAlignmentInput();
        break;
    default:
        mAligningInput = GetAligningInputForInterpolation();
        break;
    }
}

// Not a plain getter: it settles the mode and the aligning input anew before it answers. In index
// mode the host's time input supplies the interval, and without one the answer is 1.
double ZBundleAligner::GetCurrentAligningInterval()
{
    CheckCurrentAlignmentMode();
    SelectAligningInput();
    if (mAligningInput != nullptr)
        return mAligningInput->GetIndependentDataInterval();
    if (ZDataInput* timeInput = mHost.GetTimeAlignmentInput())
        return timeInput->GetIndependentDataInterval();
    return 1.0;
}

double ZBundleAligner::GetAligningSampleRate() const
{
    // Before an aligning input is selected the one for interpolation is looked up but not stored.
    // The answer is 0 when that input is not sampled.
    ZDataInput* input = mAligningInput != nullptr ? mAligningInput : GetAligningInputForInterpolation();
    ZData::IDataInfo* info = input != nullptr ? input->GetDataInfo() : nullptr;
    return info != nullptr && info->IsSampled() ? info->GetSampleRate() : 0.0;
}

// ---------------------------------------------------------------------------------------------------------
// Sizes

unsigned int ZBundleAligner::GetAlignedDataSize() const
{
    // With complete frames the first input speaks for the bundle; otherwise the size counts rows
    // up to the last one aligned in all inputs.
    const QList<ZDataInput*>& inputs = mHost.GetAlignmentInputs();
    if (mHost.GetAlignmentFrameMode() == ZData::FrameMode::CompleteFrame && !inputs.isEmpty())
        return inputs.first()->GetDataSize();
    return mAlignedSize;
}

unsigned int ZBundleAligner::GetMaxDataSizeOfAllInputs(bool nonPreview) const
{
    unsigned int largest = 0;
    for (ZDataInput* input : mHost.GetAlignmentInputs())
        largest = std::max(largest, nonPreview ? input->GetNonPreviewDataSize() : input->GetDataSize());
    return largest;
}

// The furthest row that any input has buffered, not the last one they share.
// NotifyDataValuesChanged compares a change with it to see whether rows already written have to be
// cut.
unsigned int ZBundleAligner::GetLastBundleAlignedIndex() const
{
    unsigned int last = kNone;
    for (ZDataInput* input : mHost.GetAlignmentInputs())
        last = LaterRow(last, input->GetLastBufferedIndex());
    return last;
}

bool ZBundleAligner::AnyInputConnected() const
{
    for (ZDataInput* input : mHost.GetAlignmentInputs())
    {
        if (input->IsConnectedToData())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Access modes

ZDataSetAdapterAccessMode::Enum ZBundleAligner::PassAccessMode() const
{
    // The mode for reading inside a pass. In a running frame a pass reads the data as it comes in,
    // even where readers outside the pass are kept on the completed buffer;
    // SetAllInputsToCurrentDataAccessMode gives those readers their mode back afterwards.
    if (mHost.IsReadingDuringReplay())
        return ZDataSetAdapterAccessMode::FullReplay;
    return mFrameInProgress ? ZDataSetAdapterAccessMode::Normal : ZDataSetAdapterAccessMode::CompletedBuffer;
}

void ZBundleAligner::SetAllInputsDataAccessMode(ZDataSetAdapterAccessMode::Enum mode)
{
    for (ZDataInput* input : mHost.GetAlignmentInputs())
        input->SetDataAccessMode(mode);
    if (ZDataInput* timeInput = mHost.GetTimeAlignmentInput())
        timeInput->SetDataAccessMode(mode);
}

// Chooses the mode for reading between passes. Replay comes first; complete frames are then read
// from the completed buffer throughout, frames shown as data arrives only when no frame is
// running, and everything else is read normally.
void ZBundleAligner::SetAllInputsToCurrentDataAccessMode()
{
    ZDataSetAdapterAccessMode::Enum mode = ZDataSetAdapterAccessMode::Normal;
    if (mHost.IsReadingDuringReplay())
        mode = ZDataSetAdapterAccessMode::FullReplay;
    else if (mHost.GetAlignmentFrameMode() == ZData::FrameMode::CompleteFrame ||
             (mHost.GetAlignmentFrameMode() == ZData::FrameMode::AsDataIsAvailable && !mFrameInProgress))
        mode = ZDataSetAdapterAccessMode::CompletedBuffer;
    SetAllInputsDataAccessMode(mode);
}

// ---------------------------------------------------------------------------------------------------------
// Reset, storage and the task queue

void ZBundleAligner::ResetAlignment(BundleDataChangeAction::Enum bundleAction,
                                    DataValueChangeAction::Enum valueAction, bool reportDeletion)
{
    // While alignment is suspended or paused a reset leaves everything as it is, which is why
    // ResumeAlignment lifts the pause before it calls this.
    if (mHost.IsAlignmentSuspended() || mPaused)
        return;
    const QList<ZDataInput*>& inputs = mHost.GetAlignmentInputs();
    const unsigned int oldSize = mAlignedSize;
    unsigned int lastToReport = kNone;
    if (oldSize != 0 && reportDeletion)
    {
        // Worked out before the storage below is cleared. With 5 aligned rows the last one
        // reported is 4; if rows need not be complete and an input holds 8, it is 7.
        lastToReport = oldSize - 1;
        if (!IsStrict())
        {
            for (ZDataInput* input : inputs)
                lastToReport = LaterRow(lastToReport, input->GetDataSize() - 1);
        }
    }
    mAlignedSize = 0;
    mLastReportedIndex = kNone;
    mLastAlignedIndex = kNone;
    mCaughtUp = false;

    // The order matters: PrepareTimeAlignedInputs reads the mode chosen here, and
    // CreateOrClearAllAlignedStorage reads the marks that it sets.
    CheckCurrentAlignmentMode();
    PrepareTimeAlignedInputs();
    if (ZAlignmentMode::IsTimeBased(mCurrentMode))
        CreateOrClearAllAlignedStorage();
    else
        RemoveAllAlignedStorage();
    for (ZDataInput* input : inputs)
    {
        input->SetAligningReferenceIndex(kNone);
        // A hint left from the rows before the reset would walk the interpolation back row by row.
        input->SetSearchHint(kNone);
    }

    SelectAligningInput();
    double interval = 1.0;
    if (mAligningInput != nullptr)
        interval = mAligningInput->GetIndependentDataInterval();
    else if (ZDataInput* timeInput = mHost.GetTimeAlignmentInput())
        interval = timeInput->GetIndependentDataInterval();
    mHost.ReportAlignmentReset(interval);

    // The counters are already cleared, so the old size has to travel in the event.
    if (lastToReport != kNone)
    {
        ZData::ZBundleDataChangedEventArgs args(0, lastToReport, oldSize, DataValueChangeAction::Deleted,
                                                BundleDataChangeAction::MeasurementDataChanged,
                                                DataValueChangeAction::Deleted, false);
        Raise(args, false);
    }
    mPassBudgetMs = kPassBudgetMs;
    // An undefined action clears everything but queues nothing. NotifyFrameStarted uses this, as
    // the rows of the new frame are yet to come.
    if (bundleAction != BundleDataChangeAction::Undefined)
        AddAligningTask(0, kNone, bundleAction, valueAction);
}

// Gives storage to the inputs marked as time aligned and takes it from the others. A pending
// interpolation is cancelled first, since it was asked for rows of the old storage.
void ZBundleAligner::CreateOrClearAllAlignedStorage()
{
    const bool doubleBuffered =
        mHost.GetAlignmentFrameMode() == ZData::FrameMode::CompleteFrame && mHost.HoldsRecordingMode();
    for (ZDataInput* input : mHost.GetAlignmentInputs())
    {
        mHost.CancelInterpolationForInput(input);
        if (input->IsTimeAligned())
            input->CreateOrClearBufferedStorage(doubleBuffered);
        else
            input->DeleteBufferedStorage();
    }
}

// Index mode needs no aligned storage, because row n of each input is row n of the bundle.
void ZBundleAligner::RemoveAllAlignedStorage()
{
    for (ZDataInput* input : mHost.GetAlignmentInputs())
    {
        mHost.CancelInterpolationForInput(input);
        input->DeleteBufferedStorage();
    }
}

// Queues work for the passes and starts the timer. Deletions go to the front, where
// InitializeForAligningPass handles them before anything else; other work goes to the back. A task
// that fits its neighbour is merged into it, so that a burst of changes stays one task. Requests
// made while alignment is suspended or paused are dropped, not kept for later.
void ZBundleAligner::AddAligningTask(unsigned int first, unsigned int last,
                                     BundleDataChangeAction::Enum bundleAction,
                                     DataValueChangeAction::Enum valueAction, unsigned int resetIndex,
                                     unsigned int flags)
{
    if (mHost.IsAlignmentSuspended() || mPaused || mHost.IsAlignmentInformationOnly())
        return;
    auto task = std::make_unique<AligningTask>();
    task->FirstIndex = first;
    task->LastIndex = last;
    task->BundleAction = bundleAction;
    task->ValueAction = valueAction;
    task->ResetIndex = resetIndex;
    task->Flags = flags;
    // This flag is passed on in the task's event, which has room for one value, so tasks that
    // differ in it are not merged.
    const unsigned int replayEnd = flags & AligningTask::kReplayEnd;

    if (task->IsDeletion())
    {
        AligningTask* head = mTasks.empty() ? nullptr : mTasks.front().get();
        if (head != nullptr && head->IsDeletion() && (head->Flags & AligningTask::kReplayEnd) == replayEnd)
        {
            Widen(*head, first, last);
            head->Flags |= flags;
        }
        else
            mTasks.push_front(std::move(task));
    }
    else
    {
        AligningTask* tail = mTasks.empty() ? nullptr : mTasks.back().get();
        // A merged task takes the newer value action. An undefined or attribute action gives way
        // to any other; the rest give way only to an equal or later one in the order of the
        // enumeration.
        if (tail != nullptr && tail->BundleAction == bundleAction &&
            (tail->Flags & AligningTask::kReplayEnd) == replayEnd &&
            (tail->ValueAction == DataValueChangeAction::Undefined || IsAttributeChange(tail->ValueAction) ||
             tail->ValueAction <= valueAction))
        {
            Widen(*tail, first, last);
            if (flags & AligningTask::kResetRows)
            {
                // InitializeForAligningPass skips the cut for a started task, so a running task
                // has to count as new again or the cut would never be made.
                tail->Started = false;
                // Of two cuts the deeper one stays; kNone keeps no row at all.
                if (!(tail->Flags & AligningTask::kResetRows))
                    tail->ResetIndex = resetIndex;
                else if (tail->ResetIndex == kNone || resetIndex == kNone)
                    tail->ResetIndex = kNone;
                else
                    tail->ResetIndex = std::min(tail->ResetIndex, resetIndex);
            }
            tail->ValueAction = valueAction;
            tail->Flags |= flags;
        }
        else
            mTasks.push_back(std::move(task));
    }
    mAlignTimer.Start();
}

// The timer is left alone: in the index and time modes the next pass finds the queue empty and
// stops it.
void ZBundleAligner::ClearAligningTasks()
{
    mTasks.clear();
}

// Hands the queued tasks to the caller, who owns them until RestoreAligningTasks gives them back.
// The timer stops, as nothing is left to align.
std::deque<std::unique_ptr<AligningTask>> ZBundleAligner::TakeAligningTasks()
{
    mAlignTimer.Stop();
    std::deque<std::unique_ptr<AligningTask>> taken;
    taken.swap(mTasks);
    return taken;
}

void ZBundleAligner::RestoreAligningTasks(std::deque<std::unique_ptr<AligningTask>> tasks)
{
    if (tasks.empty())
        return;
    // The tasks given back are older than those queued meanwhile and keep their place in front: A
    // and B given back to a queue holding C make A, B, C.
    while (!mTasks.empty())
    {
        tasks.push_back(std::move(mTasks.front()));
        mTasks.pop_front();
    }
    mTasks.swap(tasks);
    mCaughtUp = false;
    mAlignTimer.Start();
}

// ---------------------------------------------------------------------------------------------------------
// Passes

bool ZBundleAligner::CanRunPass() const
{
    // mAligningNow keeps a listener that is called from within a pass from starting another pass
    // on the same task.
    return !mHost.IsAlignmentInformationOnly() && !mHost.IsAlignmentSuspended() && !mPaused && !mAligningNow;
}

void ZBundleAligner::AlignData()
{
    if (!CanRunPass())
        return;
    mAligningNow = true;
    // Passes run by CompleteAlignment have a larger budget and are not timed; they would otherwise
    // distort the longest pass and the time kept back for listeners.
    const bool budgeted = mPassBudgetMs <= kPassBudgetMs;
    const double started = budgeted ? ZHighResolutionTimer::GetCurrentTimeInMs() : 0.0;
    // A pass may return before it reaches its loop. Without this, EndPass would subtract the loop
    // time of an earlier pass from it.
    mPassBudget.BeginPass();
    const bool strict = IsStrict();
    switch (mCurrentMode)
    {
    case ZAlignmentMode::Index:
        AlignDataByIndex(strict);
        break;
    case ZAlignmentMode::Time_Interleaved:
        AlignDataByTime(true, strict);
        break;
    case ZAlignmentMode::Time_Interpolated:
        AlignDataByTime(false, strict);
        break;
    default:
        break;
    }
    if (budgeted)
    {
        const double ended = ZHighResolutionTimer::GetCurrentTimeInMs();
        mLongestPassMs = std::max(mLongestPassMs, ended - started);
        mPassBudget.EndPass(ended - started, ended);
    }
    mAligningNow = false;
}

// Aligns everything queued before it returns, instead of pass by pass on the timer.
void ZBundleAligner::CompleteAlignment()
{
    mAlignTimer.Stop();
    // With an undefined mode AlignData does nothing and never sets mCaughtUp, so the loop below
    // would not end.
    if (!CanRunPass() || mCurrentMode == ZAlignmentMode::Undefined)
        return;
    mPassBudgetMs = kCompletePassBudgetMs;
    // Cleared so that the loop runs at least one pass, even when the last one had caught up.
    mCaughtUp = false;
    // Every pass consumes a task or marks the bundle caught up.
    while (!mCaughtUp && CanRunPass())
        AlignData();
    mPassBudgetMs = kPassBudgetMs;
}

void ZBundleAligner::ResumeAlignment()
{
    // Changes that came in during the pause were not queued, so all rows are aligned again rather
    // than only the latest.
    mPaused = false;
    if (AnyInputConnected())
        ResetAlignment(BundleDataChangeAction::UserRequested, DataValueChangeAction::Undefined, false);
}

// Takes back the rows after lastToKeep, which itself stays; kNone keeps none. With row 9 reported
// and row 8 aligned, a cut to 5 sets both to 5 and the size to 6. The inputs' storage is cut in
// either case, so that the next rows are appended at the right place.
void ZBundleAligner::CutBackTo(unsigned int lastToKeep)
{
    if (lastToKeep == kNone)
    {
        mLastReportedIndex = kNone;
        mLastAlignedIndex = kNone;
        mAlignedSize = 0;
    }
    else if (mLastReportedIndex != kNone && lastToKeep < mLastReportedIndex)
    {
        mLastReportedIndex = lastToKeep;
        if (mLastAlignedIndex != kNone && mLastAlignedIndex > lastToKeep)
            mLastAlignedIndex = lastToKeep;
        mAlignedSize = mLastAlignedIndex + 1;
    }
    for (ZDataInput* input : mHost.GetAlignmentInputs())
        input->ResetBufferedDataTo(lastToKeep);
}

// Finishes the deletions at the head of the queue, then returns the task to align, or null if none
// is left. The one-time work of a task, dropping previews and cutting rows, is done before its
// first pass; a task that goes on over several passes is returned as it is.
AligningTask* ZBundleAligner::InitializeForAligningPass()
{
    while (!mTasks.empty() && mTasks.front()->IsDeletion())
    {
        AligningTask& task = *mTasks.front();
        task.Started = true;
        // A deletion from row 4 on keeps rows 0 to 3; one from row 0, or without a first row,
        // keeps nothing.
        const unsigned int lastToKeep =
            task.FirstIndex == 0 || task.FirstIndex == kNone ? kNone : task.FirstIndex - 1;
        CutBackTo(lastToKeep);
        ZData::ZBundleDataChangedEventArgs args(task.FirstIndex, task.LastIndex, mLastAlignedIndex,
                                                DataValueChangeAction::Deleted, task.BundleAction,
                                                task.ValueAction, task.Flags & AligningTask::kReplayEnd);
        Raise(args, task.Flags & AligningTask::kReplaySwitch);
        task.Started = false;
        EndAligningData();
    }
    if (mTasks.empty())
        return nullptr;
    AligningTask* task = mTasks.front().get();
    if (task->Started)
        return task;
    if (task->Flags & AligningTask::kRemovePreview)
    {
        for (ZDataInput* input : mHost.GetAlignmentInputs())
        {
            if (input->IsPreviewRemovalPending())
                mHost.RemovePreviewAdapterForInput(input);
        }
        // The time base serves all inputs, so its preview adapter goes only after the last input
        // has lost its own. The time marks are then set again for the inputs as they now are.
        if (mHost.AllInputsHaveNoPreviewAdapters())
        {
            mHost.RemoveTimeAlignmentPreviewAdapter();
            PrepareTimeAlignedInputs();
        }
        // Stays set until EndAligningData, and so covers each report that this task makes.
        mAligningDataPending = true;
        // Taken off once done, as a merge can set the task back to not started and bring it
        // through here again.
        task->Flags &= ~AligningTask::kRemovePreview;
    }
    if (task->Flags & AligningTask::kResetRows)
    {
        CutBackTo(task->ResetIndex);
        task->Flags &= ~AligningTask::kResetRows;
        task->ResetIndex = kNone;
    }
    return task;
}

// Drops the task at the head and stops the timer when no other waits. It may be called with an
// empty queue, and then just marks the bundle caught up.
void ZBundleAligner::EndAligningData()
{
    if (!mTasks.empty())
        mTasks.pop_front();
    mCaughtUp = mTasks.empty();
    if (mCaughtUp)
        mAlignTimer.Stop();
    mAligningDataPending = false;
}

// With complete frames nothing is reported until every input has finished its frame, and a change
// of measured data only as a finished frame. Other causes, such as a new alignment mode, need only
// the finished frames.
bool ZBundleAligner::FrameRuleAllowsReport(const AligningTask& task) const
{
    if (mHost.GetAlignmentFrameMode() != ZData::FrameMode::CompleteFrame)
        return true;
    return mAllFramesComplete && !(task.BundleAction == BundleDataChangeAction::MeasurementDataChanged &&
                                   task.ValueAction != DataValueChangeAction::FrameComplete);
}

void ZBundleAligner::Raise(ZData::ZBundleDataChangedEventArgs& args, bool fullRealignment)
{
    // The flag holds only while the host reports, so that listeners can ask about the event they
    // are handling.
    mFullRealignment = fullRealignment;
    mHost.ReportBundleDataChanged(args);
    mFullRealignment = false;
}

void ZBundleAligner::Report(unsigned int first, unsigned int last, unsigned int aligned,
                            DataValueChangeAction::Enum change, const AligningTask& task)
{
    ZData::ZBundleDataChangedEventArgs args(first, last, aligned, change, task.BundleAction, task.ValueAction,
                                            task.Flags & AligningTask::kReplayEnd);
    // Set before the event goes out, so that a reset made by a listener is not overwritten when
    // the call returns.
    mLastReportedIndex = last;
    Raise(args, task.Flags & AligningTask::kReplaySwitch);
}

// Aligns by comparing sizes, so one pass finishes a task. With inputs of 5 and 3 rows the last
// aligned row is 2 either way; strict alignment reports up to row 2, otherwise the report runs to
// row 4.
void ZBundleAligner::AlignDataByIndex(bool strict)
{
    AligningTask* task = InitializeForAligningPass();
    if (task == nullptr)
    {
        EndAligningData();
        return;
    }
    mHost.PrepareManualSamplingPreview();
    task->Started = true;
    SetAllInputsDataAccessMode(PassAccessMode());

    const QList<ZDataInput*>& inputs = mHost.GetAlignmentInputs();
    bool anyEmpty = false;
    unsigned int smallest = kNone - 1;
    unsigned int largest = kNone;
    for (ZDataInput* input : inputs)
    {
        // An input that is not connected counts as empty, and a single empty input means that no
        // row is complete.
        const unsigned int size = input->IsConnectedToData() ? input->GetAlignedDataSize() : 0;
        if (size == 0)
        {
            anyEmpty = true;
            continue;
        }
        smallest = std::min(smallest, size - 1);
        largest = LaterRow(largest, size - 1);
    }
    SetAllInputsToCurrentDataAccessMode();

    // Without inputs no row is aligned: the smallest last row would keep its starting value.
    mLastAlignedIndex = anyEmpty || inputs.isEmpty() ? kNone : smallest;
    mAlignedSize = mLastAlignedIndex + 1;
    for (ZDataInput* input : inputs)
        input->SetLastBufferedIndex(strict ? mLastAlignedIndex : input->GetDataSize() - 1);
    mCaughtUp = true;

    const unsigned int last = strict ? mLastAlignedIndex : largest;
    // Rows beyond the shortest input were reported incomplete and are reported again as it grows:
    // with sizes 5 and 3 row 4 was the last reported, and when the shorter reaches 4 rows the next
    // report covers rows 3 to 4.
    const unsigned int first = mLastReportedIndex == kNone ? 0 : std::min(mLastReportedIndex + 1, smallest);
    if (last != kNone && last >= first && FrameRuleAllowsReport(*task))
        Report(first, last, mLastAlignedIndex, DataValueChangeAction::Appended, *task);
    EndAligningData();
}

// Walks the source rows of the aligning input and gives each time-aligned input one entry per row:
// the value at that time, an empty one when interleaved, or an interpolated one. The pass stops at
// the end of the source, at its row limit, when its budget is spent, or in strict mode at the
// first incomplete row. An unfinished task stays at the head and the next pass goes on from its
// FirstIndex.
void ZBundleAligner::AlignDataByTime(bool interleaved, bool strict)
{
    if (mAligningInput == nullptr || mTasks.empty())
    {
        EndAligningData();
        return;
    }
    AligningTask* task = InitializeForAligningPass();
    if (task == nullptr)
        return;
    SetAllInputsDataAccessMode(PassAccessMode());

    ZDataAdapter* upstream = mAligningInput->GetUpstreamAdapter();
    const unsigned int sourceSize = upstream != nullptr ? upstream->GetDataSize() : 0;
    if (sourceSize == 0)
        mCaughtUp = true;
    const unsigned int lastSourceRow = sourceSize - 1;
    unsigned int firstRow = task->FirstIndex;
    // Strict alignment leaves no gap: it starts no later than the row after the last complete one,
    // which is row 0 when there is none.
    if (strict)
        firstRow = std::min(firstRow, mLastAlignedIndex + 1);
    if (sourceSize == 0 || lastSourceRow < firstRow || mCaughtUp)
    {
        EndAligningData();
        SetAllInputsToCurrentDataAccessMode();
        return;
    }

    // The inputs this pass writes, with the row count each holds, gathered once per pass.
    std::vector<AlignedColumn> columns;
    for (ZDataInput* input : mHost.GetAlignmentInputs())
    {
        // Appended rows may still wait in the write cache, so both counts together give the row at
        // which the next append lands.
        if (input->IsConnectedToData() && input->IsTimeAligned())
            columns.push_back({input, input->GetAlignedDataSize() + unsigned(input->GetWriteCacheSize())});
    }

    task->Started = true;
    mPassClock.StartTimer();
    mPassBudget.BeginLoop();
    unsigned int row = firstRow;
    // Aligning all at once (CompleteAlignment) has no listener to hand rows to in between.
    const unsigned int rowsAllowed =
        mPassBudgetMs < kCompletePassBudgetMs ? mPassBudget.GetRowsAllowed(mPacing.firstPassRows) : kNone;
    // Compared as a difference, because firstRow + rowsAllowed could overflow with an unlimited
    // count. From row 100 with 50 rows allowed the last row is 149, unless the source ends
    // earlier.
    const unsigned int lastRow =
        lastSourceRow - firstRow < rowsAllowed ? lastSourceRow : firstRow + rowsAllowed - 1;
    ZDataValue t;
    ZDataValue value;
    ZDataValue lastTime;
    unsigned int rowsSinceClock = 0;
    // The row from which a run on shared times is tried again, and how far a failed try puts it off.
    unsigned int nextRunTry = row;
    unsigned int runBackoff = 1;
    while (!mCaughtUp)
    {
        // Reading the clock costs as much as aligning a row: look every few rows.
        if (++rowsSinceClock == kRowsPerClockCheck)
        {
            rowsSinceClock = 0;
            if (mPassBudget.IsSpent(mPassBudgetMs, mPassClock.GetElapsedTimeInMs()))
                break;
        }
        // Leaves mCaughtUp false, so that the task stays queued for the next pass.
        if (row > lastRow)
            break;
        if (row >= nextRunTry)
        {
            const unsigned int run = AlignRunOnSharedTimes(columns, row, lastRow);
            // Inputs whose times part are tried less and less often, so that the tries cost them nothing.
            runBackoff = run >= kShortSharedTimesRun ? 1 : std::min(runBackoff * 2, kRowsPerSharedTimesRun);
            // After tries without a match at row 10 the next ones come at rows 12, 16 and 24, with
            // the wait doubling up to its cap; a long run is followed by another try at once.
            nextRunTry = row + run + (run >= kShortSharedTimesRun ? 0 : runBackoff);
            if (run > 0)
            {
                mLastAlignedIndex = row + run - 1;
                if (mLastAlignedIndex == lastSourceRow)
                    mCaughtUp = true;
                row += run;
                // A run is as long as many rows: the clock is read before the next one.
                rowsSinceClock = kRowsPerClockCheck - 1;
                continue;
            }
        }
        const unsigned int code = mAligningInput->GetIndependentVarAtIndexFromDataStream(row, t);
        if (code != DataError::NoError)
        {
            // An invalid index is the ordinary end of the times and is not logged. Any error ends
            // the task.
            if (code != DataError::InvalidIndex)
                qDebug() << QStringLiteral("Error getting data from Time Measurement: %1").arg(code);
            mCaughtUp = true;
            break;
        }
        const double time = TimeOf(t);
        bool complete = true;
        bool interpolationFailed = false;
        for (AlignedColumn& column : columns)
        {
            // A strict pass can leave a row half written, when one input had its value and another
            // did not. On the next try the first input already holds the row and must not append
            // it twice.
            const bool held = row < column.rows;
            if (interpolationFailed)
            {
                // Keeps the later inputs in step with the aligned rows.
                if (!held)
                {
                    column.input->AddBufferedData(ZDataValue::MakeEmpty());
                    ++column.rows;
                }
                continue;
            }
            unsigned int sourceRow = kNone;
            value.SetEmpty();
            const unsigned int lookup =
                column.input->GetDataByIndependentVarFromDataStream(t, sourceRow, value);
            // Any other code stores the value as it stands. It was emptied before the lookup, so a
            // lookup that sets nothing stores an empty entry.
            if (lookup != DataError::ValueNotFound)
            {
                if (!held)
                {
                    column.input->AddBufferedData(value, sourceRow);
                    ++column.rows;
                }
                continue;
            }
            // The input has not reached this time yet and its value may still arrive, so nothing
            // is stored in its place. A time within the tolerance of its last one counts as
            // reached.
            if (column.input->GetLastIndependentValueFromDataStream(lastTime) != DataError::NoError ||
                time - TimeOf(lastTime) > mTimeTolerance)
            {
                complete = false;
                continue;
            }
            if (held)
                continue;
            // The input has gone past this time without a value there, so the entry can be settled
            // now.
            if (interleaved)
            {
                column.input->AddBufferedData(ZDataValue::MakeEmpty());
                ++column.rows;
                continue;
            }
            ZDataValue interpolated;
            if (mHost.InterpolateForAlignment(interpolated, column.input, t) == DataError::NoError)
            {
                column.input->AddBufferedData(interpolated, column.input->GetAligningReferenceIndex());
                ++column.rows;
                continue;
            }
            // Strict alignment leaves the row open to be tried again; otherwise the remaining
            // inputs are filled with empty entries.
            complete = false;
            if (strict)
                break;
            // A row passed over must still take a place in every storage, or later rows would shift.
            interpolationFailed = true;
            column.input->AddBufferedData(ZDataValue::MakeEmpty());
            ++column.rows;
        }
        // Only complete rows move this on. Without strict alignment it can therefore lie behind
        // rows that are already stored.
        if (complete)
            mLastAlignedIndex = row;
        else if (strict)
        {
            // Counts as caught up although source rows remain: more passes would stop at the same
            // row, and the notification of new data queues the next task.
            mCaughtUp = true;
            break;
        }
        if (row == lastSourceRow)
            mCaughtUp = true;
        ++row;
    }
    mPassClock.StopTimer();
    const double loopMs = mPassClock.GetElapsedTimeInMs();
    mPassBudget.EndLoop(loopMs);
    // Strict passes get more rows only while the loop stays below the pacing limit. Growing from
    // 100 rows, the next passes may take 200 and then 400.
    mPassBudget.EndRows(mCaughtUp, !IsStrict() || loopMs < mPacing.steadyCalculationPassMs);

    unsigned int lastToReport = kNone;
    for (ZDataInput* input : mHost.GetAlignmentInputs())
    {
        // Cached rows are written out before the sizes are read and before the report, so that
        // listeners find all the rows they are told about.
        input->FlushCache();
        input->SetLastBufferedIndex(strict ? mLastAlignedIndex : input->GetDataSize() - 1);
        lastToReport = LaterRow(lastToReport, input->GetLastBufferedIndex());
    }
    if (strict)
        lastToReport = mLastAlignedIndex;
    mAlignedSize = mLastAlignedIndex + 1;

    const bool completeFrame = mHost.GetAlignmentFrameMode() == ZData::FrameMode::CompleteFrame;
    // Buffers are swapped only for a frame that is aligned to its end, and before the report that
    // announces it.
    if (mCaughtUp && completeFrame && mAllFramesComplete)
    {
        for (ZDataInput* input : mHost.GetAlignmentInputs())
            input->SwapDataBuffers();
    }
    // Strict alignment goes on at the first incomplete row, otherwise at the first row not visited
    // yet.
    if (!mCaughtUp)
        task->FirstIndex = strict ? mLastAlignedIndex + 1 : row;

    // Only a report that reaches past the last one goes out. Changed rows are reported again
    // because CutBackTo lowered mLastReportedIndex first.
    if (lastToReport != kNone && (mLastReportedIndex == kNone || lastToReport > mLastReportedIndex) &&
        FrameRuleAllowsReport(*task))
        Report(firstRow, lastToReport, mLastAlignedIndex,
               completeFrame ? DataValueChangeAction::FrameComplete : DataValueChangeAction::Appended, *task);
    // Comes after the report, which still reads the task that this removes.
    if (mCaughtUp)
        EndAligningData();
    SetAllInputsToCurrentDataAccessMode();
}

// Aligns many rows at once when all inputs have the very times of the aligning input. Returns the
// number of rows written; 0 leaves the row to the step-by-step loop. Nothing is written before all
// inputs have agreed on the length.
unsigned int ZBundleAligner::AlignRunOnSharedTimes(std::vector<AlignedColumn>& columns, unsigned int row,
                                                   unsigned int lastSourceRow)
{
    if (columns.empty())
        return 0;
    for (const AlignedColumn& column : columns)
    {
        // A row an input already holds is looked up but not written again: the step by step way.
        if (row < column.rows)
            return 0;
    }
    const ZDataValue* times = nullptr;
    const unsigned int available = std::min({mAligningInput->CachedIndependentValuesFrom(row, times),
                                             lastSourceRow - row + 1, kRowsPerSharedTimesRun});
    // The inputs find the times asked where a search would only while each time lies beyond the one
    // before: checked here once for all of them, as far as they are asked.
    unsigned int ordered = available == 0 ? 0 : 1;
    // Checks the order only as far as it is needed, and goes on from where the last check stopped.
    // The first time has none before it to compare with and counts as ordered.
    const auto orderedUpTo = [&](unsigned int wanted)
    {
        if (ordered < wanted)
            ordered = ZDataInput::CountTimesInSearchOrder(times, ordered, wanted);
        return ordered;
    };
    // Every input is asked for a few rows, then for twice as many, so that an input that parts from the
    // others after a row or two costs as little as the step it leaves the row to.
    unsigned int run = 0;
    for (unsigned int step = kShortSharedTimesRun; run < available; step *= 2)
    {
        // If the first step were 8 and 40 rows were available, the inputs would be asked for 8, 16
        // and then the remaining 16 rows.
        const unsigned int wanted = run + std::min(step, available - run);
        if (orderedUpTo(wanted) <= run)
            break;
        const unsigned int asked = std::min(wanted, ordered) - run;
        unsigned int matched = asked;
        for (const AlignedColumn& column : columns)
        {
            // Each input is asked only for what those before it matched, so the result is the
            // length common to all.
            matched = column.input->CountCachedTimesFollowing(times + run, matched, run);
            if (matched == 0)
                break;
        }
        run += matched;
        if (matched < asked)
            break;
    }
    if (run == 0)
        return 0;
    for (AlignedColumn& column : columns)
    {
        // Stores references to the source rows instead of copying values. All inputs grow by the
        // same count and so stay in step.
        column.input->AddBufferedReferencesToFollowingRows(run);
        column.rows += run;
    }
    return run;
}

// ---------------------------------------------------------------------------------------------------------
// Input notifications

void ZBundleAligner::NotifyDataValuesChanged(ZDataInput& input, ZData::ZDataChangedEventArgs& args)
{
    // Data that is not measured and mere attribute changes need no new alignment: they are
    // forwarded at once. Everything else is turned into a task for the passes.
    ZData::IDataSource* source = input.GetDataSource();
    if ((source != nullptr && !ZData::DataSourceType::IsDataMeasurement(source->GetDataSourceType())) ||
        IsAttributeChange(args.ChangeAction))
    {
        if (args.IsSwitchingFromPreStart)
        {
            mHost.RemoveAllPreviewAdapters();
            mAligningDataPending = true;
        }
        ZData::ZBundleDataChangedEventArgs forwarded(
            args.FirstIndex, args.LastIndex, mLastAlignedIndex, args.ChangeAction,
            BundleDataChangeAction::MeasurementDataChanged, args.ChangeAction, args.IsReplayChange);
        Raise(forwarded, mHost.IsRepositorySwitchingReplayMode());
        mAligningDataPending = false;
        return;
    }

    mCaughtUp = false;
    const unsigned int inputLast = input.GetLastBufferedIndex();
    // The first aligned row to do again. New data simply follows the last buffered row.
    unsigned int restart = inputLast == kNone ? 0 : inputLast + 1;
    if (inputLast != kNone)
    {
        const unsigned int sourceRow = input.GetReferenceIndex(inputLast, false);
        // The event counts source rows, which differ from aligned rows. If aligned row 9 came from
        // source row 20, a change at source row 21 restarts at 10, while one at 15 restarts at the
        // aligned row of 15, or at 0 if it has none.
        if (sourceRow != kNone && args.FirstIndex <= sourceRow)
        {
            const unsigned int aligned = input.GetAlignedIndex(args.FirstIndex);
            restart = std::min(restart, aligned == kNone ? 0 : aligned);
        }
    }

    DataValueChangeAction::Enum valueAction = args.ChangeAction;
    unsigned int resetIndex = kNone;
    unsigned int flags = 0;
    if (args.ChangeAction == DataValueChangeAction::Deleted)
    {
        // A deletion takes two tasks: this one cuts the rows and reports them gone, and the one
        // added at the end aligns again from the same row as a modification.
        AddAligningTask(restart, args.LastIndex, BundleDataChangeAction::MeasurementDataChanged,
                        DataValueChangeAction::Deleted, kNone,
                        args.IsReplayChange ? AligningTask::kReplayEnd : 0);
        valueAction = DataValueChangeAction::Modified;
    }
    else
    {
        const unsigned int bundleLast = GetLastBundleAlignedIndex();
        if (bundleLast != kNone && restart <= bundleLast)
        {
            // The change reaches back into rows already aligned, which have to be cut before they
            // are written again. A restart at 0 wraps the index to kNone, which keeps no row.
            flags |= AligningTask::kResetRows;
            resetIndex = restart - 1;
        }
        if (valueAction == DataValueChangeAction::Appended && mFrameInProgress)
            valueAction = DataValueChangeAction::Modified;
    }
    if (mHost.IsRepositorySwitchingReplayMode())
        flags |= AligningTask::kReplaySwitch;
    if (args.IsReplayChange)
        flags |= AligningTask::kReplayEnd;
    unsigned int first = restart;
    if (args.IsSwitchingFromPreStart)
    {
        // Preview rows leave no aligned row valid, so everything is done again from row 0. The
        // adapter itself is removed when the task starts, not here.
        input.SetPreviewRemovalPending(true);
        flags |= AligningTask::kResetRows | AligningTask::kRemovePreview;
        valueAction = DataValueChangeAction::Modified;
        first = 0;
        resetIndex = kNone;
    }
    AddAligningTask(first, args.LastIndex, BundleDataChangeAction::MeasurementDataChanged, valueAction,
                    resetIndex, flags);
}

// Forwarded at once and past the queue, because a changed attribute moves no row.
void ZBundleAligner::NotifyDataAttributeChanged(ZDataInput&, ZData::ZDataChangedEventArgs& args)
{
    ZData::ZBundleDataChangedEventArgs forwarded(
        args.FirstIndex, args.LastIndex, mLastAlignedIndex, args.ChangeAction,
        BundleDataChangeAction::MeasurementDataChanged, args.ChangeAction, args.IsReplayChange);
    Raise(forwarded, false);
}

void ZBundleAligner::NotifyFrameStarted(ZDataInput&)
{
    // Both flags are set before the reset, as the access mode chosen at the end depends on the
    // running frame.
    mAllFramesComplete = false;
    mFrameInProgress = true;
    ResetAlignment(BundleDataChangeAction::Undefined, DataValueChangeAction::Undefined, false);
    SetAllInputsToCurrentDataAccessMode();
}

void ZBundleAligner::NotifyFrameDone(ZDataInput&)
{
    const QList<ZDataInput*>& inputs = mHost.GetAlignmentInputs();
    mAllFramesComplete =
        std::all_of(inputs.begin(), inputs.end(), [](ZDataInput* input) { return input->IsFrameComplete(); });
    // The inputs finish one by one; the work below waits for the last of them.
    if (!mAllFramesComplete)
        return;
    // Cleared before the alignment below, so that its pass reads the completed buffer and not data
    // still coming in.
    mFrameInProgress = false;
    for (ZDataInput* input : inputs)
        input->SetLastBufferedIndex(kNone);
    // In complete-frame mode FrameComplete is the one action with which FrameRuleAllowsReport lets
    // measured data through.
    AddAligningTask(0, kNone, BundleDataChangeAction::MeasurementDataChanged,
                    mHost.GetAlignmentFrameMode() != ZData::FrameMode::Off
                        ? DataValueChangeAction::FrameComplete
                        : DataValueChangeAction::Modified);
    // Aligns the finished frame here rather than on the next timer tick; the readers' access mode
    // is set once that is done.
    CompleteAlignment();
    SetAllInputsToCurrentDataAccessMode();
}
