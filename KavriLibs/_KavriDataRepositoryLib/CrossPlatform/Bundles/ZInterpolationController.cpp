/*
 * Each request takes one of two paths. Refused requests and those AnswerDirectly can serve raise
 * InterpolationCompleted before the call returns; the others are posted to a worker, whose thread
 * is created on first need and kept, and come back through OnDoneProcessing. A new request clears
 * the idle deadline, the end of either path or a cancel sets it, and the timer raises
 * RequestDeletion once it has passed.
 */
#include "ZInterpolationController.h"
#include "ThreadWithMessageQueue.h"
#include "ZCallback1V.h"
#include "IDataInfo.h"
#include "ZDataInput.h"
#include "ZInterpolationHelper.h"
#include "ZInterpolationWorker.h"
#include "ZSystemUtility.h"
#include "ZTimerElapsedEventArgs.h"

#include <algorithm>

namespace
{
// One usable point of the two columns.
struct InterpolationPoint
{
    // kNoIndex together with NoError means that no usable row was found; AnswerDirectly turns that
    // into ValueNotFound.
    unsigned int Row = ZDataInput::kNoIndex;
    ZDataValue Search;
    ZDataValue Value;
};

// The first usable point from `row` towards `end` (exclusive; below `row` when searching backwards),
// read in blocks. A DataError code; the point's row stays kNoIndex when none was found.
unsigned int FindUsablePoint(ZDataInput* search, ZDataInput* values, unsigned int row, unsigned int end,
                             bool backwards, InterpolationPoint& point)
{
    while (backwards ? row > end : row < end)
    {
        const unsigned int span = backwards ? row - end : end - row;
        unsigned int count = std::min(ZInterpolationHelper::sBlockSize, span);
        // Going backwards a block ends just below row: with row 250000, end 0 and blocks of 100000
        // the reads start at 150000, 50000 and 0.
        const unsigned int start = backwards ? row - count : row;
        unsigned int valueCount = count;
        QVector<ZDataValue> searched, read;
        unsigned int code = search->GetDataRangeAtIndex(start, count, searched);
        if (code == ZData::DataError::NoError)
            code = values->GetDataRangeAtIndex(start, valueCount, read);
        if (code != ZData::DataError::NoError)
            return code;
        const int n = std::min(searched.size(), read.size());
        // Without this exit an empty read going forwards would leave row where it is and loop
        // without end.
        if (n == 0)
            return ZData::DataError::NoError;
        for (int k = 0; k < n; ++k)
        {
            const int i = backwards ? n - 1 - k : k;
            if (ZInterpolationHelper::IsUsable(searched.at(i)) && ZInterpolationHelper::IsUsable(read.at(i)))
            {
                point.Row = start + unsigned(i);
                point.Search = searched.at(i);
                point.Value = read.at(i);
                return ZData::DataError::NoError;
            }
        }
        row = backwards ? start : start + unsigned(n);
    }
    return ZData::DataError::NoError;
}
} // namespace

ZInterpolationController::ZInterpolationController(Clock clock)
    : mIdleTimer(TimerRepeat::Repeat), mClock(std::move(clock))
{
    mIdleTimer.SetInterval(kIdleTimerInterval);
    mIdleTimer.Elapsed.AddDelegate(MakeDelegate(this, &ZInterpolationController::OnTimerElapsed));
}

ZInterpolationController::~ZInterpolationController()
{
    mPending.reset();
    mIdleTimer.Stop();
    mIdleTimer.Elapsed.RemoveDelegate(MakeDelegate(this, &ZInterpolationController::OnTimerElapsed));
    if (mWorker)
    {
        mWorker->Cancel();
        mWorker->SetCompletionCallback(nullptr);
    }
    // Quits the thread and waits for it; a running scan stops at its next block.
    mThread.reset();
    // Freed after the thread, because posted work calls into the worker.
    mWorker.reset();
    DisconnectAllEvents();
}

uint64_t ZInterpolationController::Now() const
{
    return mClock ? mClock() : ZSystemUtility::GetTickCountMilliseconds();
}

void ZInterpolationController::StartIdleDeadline()
{
    // At 40000 ms the deadline becomes 55000, and the one-second timer acts on the first tick at
    // or after it.
    mIdleDeadline = Now() + kIdleMilliseconds;
    mIdleTimer.Start();
}

void ZInterpolationController::Deliver(ZData::ZInterpolatedValuesResultArgs& result)
{
    if (InterpolationCompleted.HasDelegates())
        InterpolationCompleted.Raise(*this, result);
}

void ZInterpolationController::RequestListOfInterpolatedValues(ZData::InterpolationMethod::Enum method,
                                                               ZDataInput* valueInput,
                                                               ZDataInput* searchInput,
                                                               const ZDataValue& value)
{
    // No deadline may run while a scan is under way; on the worker path OnDoneProcessing or
    // CancelInterpolation sets it again.
    mIdleDeadline = kNoDeadline;
    mIdleTimer.Stop();

    ZData::ZInterpolatedValuesResultArgs result;
    result.Method = method;
    result.Value = value;
    // A valid request with a null search input goes to the worker, so AnswerDirectly can rely on
    // two non-null, connected inputs.
    const bool direct = !ZInterpolationHelper::IsValidRequest(method, value) || valueInput == nullptr ||
                        !valueInput->IsConnectedToData() ||
                        (searchInput != nullptr && searchInput->IsConnectedToData() &&
                         !searchInput->HasBufferedStorage() && searchInput->GetDataInfo() != nullptr &&
                         searchInput->GetDataInfo()->IsDependentDataSortedAscending());
    if (direct)
    {
        if (!ZInterpolationHelper::IsValidRequest(method, value))
            result.Result = ZData::DataError::InvalidValue;
        else if (valueInput == nullptr || !valueInput->IsConnectedToData())
            result.Result = ZData::DataError::NoDataConnection;
        else
            AnswerDirectly(result, valueInput, searchInput);
        Deliver(result);
        StartIdleDeadline();
        return;
    }

    StartThread();
    mPending = std::make_unique<InterpolationParameters>();
    mPending->Method = method;
    mPending->ValueInput = valueInput;
    mPending->SearchInput = searchInput;
    mPending->Value = value;
    // Stops an earlier scan before the new work is queued; cancelling after the post could hit the
    // new request.
    mWorker->Cancel();
    ZCallback work(new ZCallback1V<ZInterpolationWorker, ZInterpolationWorker, InterpolationParameters>(
        mWorker.get(), &ZInterpolationWorker::StartProcessing, *mPending));
    mThread->PostWork(work);
}

// Looks for a usable point at or below the nearest row and, unless that point already matches the
// value, for one above it, then interpolates between the two. A failure sets Result and leaves
// Values empty.
void ZInterpolationController::AnswerDirectly(ZData::ZInterpolatedValuesResultArgs& result,
                                              ZDataInput* valueInput, ZDataInput* searchInput)
{
    const ZDataValue& value = result.Value;
    const unsigned int searchSize = searchInput->GetDataSize();
    const unsigned int nearest = searchInput->GetIndexOfNearestIndependentValue(value, false, false);
    if (nearest == ZDataInput::kNoIndex || nearest >= searchSize)
    {
        result.Result = ZData::DataError::ValueNotFound;
        return;
    }
    InterpolationPoint p0;
    // The backwards search excludes its starting row, so nearest + 1 makes the nearest row itself
    // the first candidate.
    unsigned int code = FindUsablePoint(searchInput, valueInput, nearest + 1, 0, true, p0);
    if (code == ZData::DataError::NoError && p0.Row == ZDataInput::kNoIndex)
        code = ZData::DataError::ValueNotFound;
    if (code != ZData::DataError::NoError)
    {
        result.Result = code;
        return;
    }
    // Below and Above tell whether rows exist on that side: for a match on the last of rows 0 to
    // 4, Below is 1 and Above is 0.
    result.Below = p0.Row != 0;
    // A match needs no later point, so a value on the last row is still answered.
    if (ZDataValueOps::Approx(p0.Search.GetValue(), value.GetValue()))
    {
        result.Values.append(p0.Value);
        result.Above = p0.Row != searchSize - 1;
        result.Result = ZData::DataError::NoError;
        return;
    }
    InterpolationPoint p1;
    // Rows beyond the shorter column have no partner: with 10 and 6 rows and nearest 2, rows 3 to
    // 5 are tried.
    const unsigned int end = std::min(searchSize, valueInput->GetDataSize());
    code = FindUsablePoint(searchInput, valueInput, nearest + 1, end, false, p1);
    if (code == ZData::DataError::NoError && p1.Row == ZDataInput::kNoIndex)
        code = ZData::DataError::ValueNotFound;
    if (code != ZData::DataError::NoError)
    {
        result.Result = code;
        return;
    }
    result.Values.append(ZInterpolationHelper::Interpolate(ZData::InterpolationMethod::Enum(result.Method),
                                                           value, p0.Search, p1.Search, p0.Value, p1.Value));
    result.Above = 1;
    result.Result = ZData::DataError::NoError;
}

// One thread and worker serve all later requests. The callback is set before the thread starts, so
// no work can finish without one.
void ZInterpolationController::StartThread()
{
    if (mThread)
        return;
    mWorker = std::make_unique<ZInterpolationWorker>();
    // Bound to this thread's queue: answers come back here without the worker waiting.
    mWorker->SetCompletionCallback(new ZInterpolationWorker::CompletionCallback(
        this, &ZInterpolationController::OnDoneProcessing, false));
    mThread = std::make_unique<ThreadWithMessageQueue>();
    mThread->Start(QThread::InheritPriority);
}

// Keeps the thread for later requests and starts the idle deadline even when nothing was pending.
void ZInterpolationController::CancelInterpolation()
{
    mPending.reset();
    if (mWorker)
        mWorker->Cancel();
    StartIdleDeadline();
}

bool ZInterpolationController::GetInterpolationParameters(InterpolationParameters& parameters) const
{
    if (!mPending)
        return false;
    parameters = *mPending;
    return true;
}

// Builds the event arguments only when someone listens, but sets the idle deadline either way;
// otherwise a controller without listeners would not ask for deletion after a worker's answer.
void ZInterpolationController::OnDoneProcessing(InterpolationThreadCompletionArgs args)
{
    if (InterpolationCompleted.HasDelegates())
    {
        ZData::ZInterpolatedValuesResultArgs result;
        result.Result = args.Result;
        result.Values = args.Values;
        result.Method = args.Method;
        result.Value = args.Value;
        result.FromWorker = 1;
        result.Below = args.Below;
        result.Above = args.Above;
        InterpolationCompleted.Raise(*this, result);
    }
    StartIdleDeadline();
}

void ZInterpolationController::OnTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    // A tick that arrives after a new request began finds kNoDeadline and does nothing.
    if (mIdleDeadline == kNoDeadline || Now() < mIdleDeadline)
        return;
    // Cleared before the raise, so one quiet spell raises one request even if the handler keeps
    // the controller.
    mIdleDeadline = kNoDeadline;
    mIdleTimer.Stop();
    if (RequestDeletion.HasDelegates())
        RequestDeletion.Raise(*this);
}
