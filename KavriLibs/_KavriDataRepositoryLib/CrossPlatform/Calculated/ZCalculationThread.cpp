#include "ZCalculationThread.h"
#include "ICalculationExpression.h"
#include "ICalculationThreadOwner.h"
#include "ZCalculationEvaluationLock.h"
#include "ZCalculationWorkerSlots.h"
#include "IDataBundlenD.h"
#include "IDataInfo.h"
#include "ZDataPoint2D.h"
#include "ZDataSet.h"
#include "ZDeletedDataTransactionID.h"
#include "ZThreadCompletionCallback.h"

#include <QMutexLocker>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <limits>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace
{
// Room made for an order's values at once; a longer order grows its vectors as it goes, up to what a
// vector can hold.
constexpr std::uint64_t kMaxRowsAtOnce = std::uint64_t(1) << 24;
constexpr std::uint64_t kMostRows =
    (std::uint64_t(std::numeric_limits<int>::max()) - 64) / sizeof(ZDataValue);
// The orders of one recompute: the one being written, the one being evaluated and one that waits.
constexpr std::size_t kSpareValueSets = 3;

// An order's fresh room is taken in large pages where the system offers them: touched page by page, a
// long order's vectors cost more in faults than its rows cost to evaluate.
void PreferLargePages(const void* from, std::size_t bytes)
{
#ifdef __linux__
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kLargePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(from);
    Q_UNUSED(bytes);
#endif
}

// Fresh room is rounded up, to a power of two and past 2^20 rows to a multiple of 2^20: the orders of a
// recompute differ in length by the rows each pass aligned, and the next recompute's orders must fit the
// vectors this one kept, while a long order wastes at most 2^20 rows.
template <typename T> void ReserveFreshRoom(QVector<T>& values, int size)
{
    constexpr std::uint64_t kRoundedTo = std::uint64_t(1) << 20;
    std::uint64_t room = 1;
    while (room < std::uint64_t(size) && room < kRoundedTo)
        room *= 2;
    if (room < std::uint64_t(size))
        room = (std::uint64_t(size) + kRoundedTo - 1) / kRoundedTo * kRoundedTo;
    values.reserve(int(std::min(room, kMostRows)));
    PreferLargePages(values.constData() + values.size(),
                     std::size_t(values.capacity() - values.size()) * sizeof(T));
}

bool IsEvaluated(ZData::DataValueChangeAction::Enum action)
{
    return action == ZData::DataValueChangeAction::Appended ||
           action == ZData::DataValueChangeAction::Inserted ||
           action == ZData::DataValueChangeAction::Modified;
}
} // namespace

ZCalculationThread::ZCalculationThread(bool immediate, ICalculationThreadOwner* owner,
                                       const ZCalculationPacing& pacing)
    : QThread(nullptr), mCallback(std::make_unique<ZThreadCompletionCallback<Completion>>(
                            this, &ZCalculationThread::OnCalculationCompletion, false)),
      mImmediate(immediate), mOwner(owner), mPacing(pacing),
      mSlots(pacing.workerSlots != nullptr ? *pacing.workerSlots : ZCalculationWorkerSlots::Shared())
{
    setObjectName(QStringLiteral("Calculation"));
    // Restarted by every finish, so only the latest one lets the vectors go.
    mSpareValuesRelease.setSingleShot(true);
    connect(&mSpareValuesRelease, &QTimer::timeout, this,
            [this]
            {
                // A calculation still running keeps them.
                if (FinishedEverything())
                    DropSpareValues();
            });
}

ZCalculationThread::~ZCalculationThread()
{
    if (!StopWorkerThread(false))
        wait();
    mCallback.reset();
}

std::size_t ZCalculationThread::GetSpareValueSetCount() const
{
    QMutexLocker lock(&mOutboxMutex);
    return mSpareValues.size();
}

bool ZCalculationThread::IsWorkerActive() const
{
    QMutexLocker lock(&mInboxMutex);
    return mWorkerActive;
}

// ---------------------------------------------------------------------------------------------------------
// Owner thread

bool ZCalculationThread::StartWorkerThread(ZCalculationSupport::ICalculationExpression* expression,
                                           ZData::IDataBundlenD* bundle, ZDataSet* output)
{
    if (IsWorkerActive())
        return false;
    // A worker that decided to end may still be leaving run(); it reads none of this any more.
    if (isRunning())
        wait();
    mExpression = expression;
    mBundle = bundle;
    mDataSet = output;
    mDataSetID = output != nullptr ? output->GetDataSetID() : ExperimentUID();
    mInputSets.clear();
    const unsigned int inputs = bundle != nullptr ? bundle->GetNumberOfInputs() : 0;
    for (unsigned int i = 0; i < inputs; ++i)
        mInputSets.push_back(bundle->GetInputDataInfo(i));
    {
        QMutexLocker lock(&mInboxMutex);
        mStartRequested = true;
        if (!mImmediate)
            mWorkerActive = true;
    }
    if (mImmediate)
        ScheduleImmediateIdleCheck();
    else
        LaunchWorker();
    return true;
}

void ZCalculationThread::LaunchWorker()
{
    // start() does nothing on a thread that has not yet left run().
    if (isRunning())
        wait();
    mStopRequested.store(false);
    if (mSlots.TakeOrWait(this))
        StartWorker();
}

void ZCalculationThread::StartGrantedWorker()
{
    if (!mSlots.TakeGranted(this))
        return;
    if (isRunning())
        wait();
    StartWorker();
}

void ZCalculationThread::StartWorker()
{
    start(QThread::InheritPriority);
    if (isRunning() || isFinished())
        return;
    // The system made no thread: the slot goes on, and the next order tries again.
    mSlots.Release();
    QMutexLocker lock(&mInboxMutex);
    mWorkerActive = false;
}

void ZCalculationThread::OnNewWorkOrder(ZData::DataValueChangeAction::Enum action, unsigned int first,
                                        unsigned int last, bool switchingFromPreStart, bool timerMode)
{
    ZCalculationWorkOrder order(action, first, last, switchingFromPreStart, timerMode);
    if (mImmediate)
    {
        ImmediatelyProcessWorkOrder(order);
        ScheduleImmediateIdleCheck();
        return;
    }
    bool launch = false;
    {
        QMutexLocker lock(&mInboxMutex);
        if (mInbox.empty() || !mInbox.back().MergeWorkOrderIfPossible(order))
            mInbox.push_back(std::move(order));
        // The worker decides to end under this lock, so an order is either seen by it or starts it again.
        if (!mWorkerActive && mStartRequested)
            launch = mWorkerActive = true;
        else
            mInboxWake.wakeOne();
    }
    if (launch)
        LaunchWorker();
}

bool ZCalculationThread::StopWorkerThread(bool)
{
    {
        QMutexLocker lock(&mInboxMutex);
        mStartRequested = false;
        mStopRequested.store(true);
        mInboxWake.wakeAll();
    }
    mSlots.Withdraw(this);
    const bool ended = wait(kStopWaitMs);
    if (ended)
    {
        // Also a worker that waited for a slot, or had given its slot away, is no more.
        QMutexLocker lock(&mInboxMutex);
        mWorkerActive = false;
    }
    mYielded.store(false);
    // A worker still running drops what it evaluates too.
    DropWorkOrders();
    return ended;
}

void ZCalculationThread::DropWorkOrders()
{
    {
        QMutexLocker lock(&mInboxMutex);
        mInbox.clear();
        mDrops.fetch_add(1);
    }
    // Raised before the outbox is emptied: the order the worker finishes now is either seen as dropped
    // or emptied out with the outbox.
    std::deque<ZCalculationWorkOrder> dropped;
    {
        QMutexLocker lock(&mOutboxMutex);
        dropped.swap(mOutbox);
    }
    for (ZCalculationWorkOrder& order : dropped)
        KeepSpareValues(order);
}

void ZCalculationThread::OnCalculationCompletion(Completion completion)
{
    if (completion.workerEnded)
        OnWorkerEnded();
    else
        NotifyOutboxHasWorkOrder();
}

void ZCalculationThread::NotifyOutboxHasWorkOrder()
{
    ZCalculationWorkOrder order;
    {
        QMutexLocker lock(&mOutboxMutex);
        // A stop may have emptied it since the post.
        if (mOutbox.empty())
            return;
        order = std::move(mOutbox.front());
        mOutbox.pop_front();
    }
    HandleCompletedWorkOrder(order, mDataSet);
}

bool ZCalculationThread::FinishedEverything()
{
    {
        QMutexLocker lock(&mInboxMutex);
        if (mWorkerActive || (mStartRequested && !mInbox.empty()))
            return false;
    }
    {
        QMutexLocker lock(&mOutboxMutex);
        if (!mOutbox.empty())
            return false;
    }
    // Rows the bundle has taken but not yet reported would become orders after the flag said done.
    return !mStartRequested || mBundle == nullptr || mBundle->IsAligned();
}

void ZCalculationThread::OnWorkerEnded()
{
    if (mYielded.exchange(false))
    {
        if (mStartRequested && IsWorkerActive())
            LaunchWorker();
        return;
    }
    // The set's flag is cleared here, after the orders posted before this notice were written.
    if (FinishedEverything())
    {
        // A worker stopped for a restart keeps its vectors for the orders to come.
        if (mStartRequested)
            DropSpareValuesLater();
        if (mDataSet != nullptr)
            mDataSet->SetUpdatingData(false);
        return;
    }
    bool launch = false;
    {
        QMutexLocker lock(&mInboxMutex);
        if (!mWorkerActive && mStartRequested)
            launch = mWorkerActive = true;
    }
    // Still aligning: the worker looks again after its idle interval.
    if (launch)
        LaunchWorker();
}

void ZCalculationThread::ScheduleImmediateIdleCheck()
{
    if (mImmediateCheckPending)
        return;
    mImmediateCheckPending = true;
    QTimer::singleShot(int(mPacing.idlePollMs), this, [this] { ImmediateIdleCheck(); });
}

void ZCalculationThread::ImmediateIdleCheck()
{
    mImmediateCheckPending = false;
    if (!mStartRequested)
        return;
    if (IsCalculationComplete() && FinishedEverything())
    {
        DropSpareValuesLater();
        if (mDataSet != nullptr)
            mDataSet->SetUpdatingData(false);
        return;
    }
    ScheduleImmediateIdleCheck();
}

ZData::DataError::Enum ZCalculationThread::ImmediatelyProcessWorkOrder(ZCalculationWorkOrder& order)
{
    if (IsEvaluated(order.Action))
        EvaluateRange(order, false);
    return mDataSet != nullptr ? HandleCompletedWorkOrder(order, mDataSet) : ZData::DataError::NoError;
}

ZData::DataError::Enum ZCalculationThread::HandleCompletedWorkOrder(ZCalculationWorkOrder& order,
                                                                    ZDataSet* set)
{
    if (set == nullptr)
        return ZData::DataError::NoError;
    mSwitching = order.SwitchingFromPreStartMode;
    unsigned int code = ZData::DataError::NoError;
    switch (order.Action)
    {
    case ZData::DataValueChangeAction::Appended:
        code = set->_ModifyDataRangeAtIndex(order.FirstIndex, order.IndependentValues, order.DependentValues,
                                            true, true);
        break;
    case ZData::DataValueChangeAction::Inserted:
        code = set->_ModifyDataRangeAtIndex(order.FirstIndex, order.IndependentValues, order.DependentValues,
                                            false, true);
        break;
    case ZData::DataValueChangeAction::Modified:
    {
        // Leaving the preview, the rows after a computed range are stale unless the range ends in one.
        bool deleteFollowing = false;
        if (order.SwitchingFromPreStartMode)
            deleteFollowing = order.DependentValues.isEmpty() ||
                              (order.DependentValues.last().GetAttributes() & ZDataValue::PreviewFlag) == 0;
        code = set->_ModifyDataRangeAtIndex(order.FirstIndex, order.IndependentValues, order.DependentValues,
                                            deleteFollowing, true);
        break;
    }
    case ZData::DataValueChangeAction::Deleted:
    {
        ZData::ZDeletedDataTransactionID none;
        code = set->_DeleteDataRange(none, order.FirstIndex, order.LastIndex, false, true, false);
        break;
    }
    case ZData::DataValueChangeAction::Attribute_Preview:
        set->ClearAllPreviewAttributes();
        break;
    default:
        break;
    }
    mSwitching = false;
    if (mOwner != nullptr && mOwner->OnWorkOrderCompleted(set, order.FirstIndex, order.LastIndex))
        mOwner = nullptr;
    KeepSpareValues(order);
    return ZData::DataError::Enum(code);
}

void ZCalculationThread::TakeSpareValues(ZCalculationWorkOrder& order)
{
    QMutexLocker lock(&mOutboxMutex);
    if (mSpareValues.empty() || order.DependentValues.capacity() != 0)
        return;
    // The roomiest, so that a long order does not take fresh room while a short one holds the large room.
    const auto roomiest = std::max_element(mSpareValues.begin(), mSpareValues.end(),
                                           [](const SpareValues& a, const SpareValues& b)
                                           { return a.dependent.capacity() < b.dependent.capacity(); });
    order.IndependentValues.swap(roomiest->independent);
    order.DependentValues.swap(roomiest->dependent);
    mSpareValues.erase(roomiest);
}

void ZCalculationThread::KeepSpareValues(ZCalculationWorkOrder& order)
{
    // Vectors still shared elsewhere would be copied at the worker's first write. Their values stay: the
    // next order writes over them.
    if (order.DependentValues.capacity() == 0 || !order.IndependentValues.isDetached() ||
        !order.DependentValues.isDetached())
        return;
    QMutexLocker lock(&mOutboxMutex);
    if (mSpareValues.size() >= kSpareValueSets)
        return;
    mSpareValues.push_back({std::move(order.IndependentValues), std::move(order.DependentValues)});
}

void ZCalculationThread::DropSpareValuesLater()
{
    mSpareValuesRelease.start(int(mPacing.spareValuesKeptMs));
}

void ZCalculationThread::DropSpareValues()
{
    std::vector<SpareValues> dropped;
    {
        QMutexLocker lock(&mOutboxMutex);
        dropped.swap(mSpareValues);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Worker thread

void ZCalculationThread::run()
{
    CalculateValues();
    mSlots.Release();
}

void ZCalculationThread::CalculateValues()
{
    while (TakeNextWorkOrder())
    {
        if (ProcessCurrentWorkOrder())
            SendCurrentWorkOrderToOutbox();
        else
            KeepSpareValues(mCurrentOrder);
    }
    Post(true);
}

bool ZCalculationThread::TakeNextWorkOrder()
{
    QMutexLocker lock(&mInboxMutex);
    for (;;)
    {
        if (mStopRequested.load())
        {
            mWorkerActive = false;
            return false;
        }
        if (!mInbox.empty())
        {
            mCurrentOrder = std::move(mInbox.front());
            mInbox.pop_front();
            mCurrentOrderDrops = mDrops.load();
            return true;
        }
        mInboxWake.wait(&mInboxMutex, mPacing.idlePollMs);
        if (mInbox.empty() && !mStopRequested.load())
        {
            if (IsCalculationComplete())
            {
                mWorkerActive = false;
                return false;
            }
            // Nothing to do until the inputs are computed, perhaps by a thread that waits for a slot.
            if (mSlots.HasWaiting())
            {
                mYielded.store(true);
                return false;
            }
        }
    }
}

bool ZCalculationThread::IsCalculationComplete() const
{
    for (ZData::IDataInfo* set : mInputSets)
    {
        if (set != nullptr && (set->IsCollectingData() || set->IsUpdatingData()))
            return false;
    }
    return true;
}

bool ZCalculationThread::ProcessCurrentWorkOrder()
{
    switch (mCurrentOrder.Action)
    {
    case ZData::DataValueChangeAction::Deleted:
    case ZData::DataValueChangeAction::Attribute_Preview:
        return true;
    case ZData::DataValueChangeAction::Appended:
    case ZData::DataValueChangeAction::Inserted:
    case ZData::DataValueChangeAction::Modified:
        return EvaluateRange(mCurrentOrder, true);
    default:
        return false;
    }
}

bool ZCalculationThread::EvaluateRange(ZCalculationWorkOrder& order, bool watchStop)
{
    if (mExpression == nullptr || order.FirstIndex > order.LastIndex)
        return true;
    TakeSpareValues(order);
    const std::uint64_t rows = std::uint64_t(order.LastIndex) - order.FirstIndex + 1;
    QVector<ZDataValue>& xs = order.IndependentValues;
    QVector<ZDataValue>& ys = order.DependentValues;
    // Room for the order, or for a very long order's first rows, is made before its first block: a kept
    // vector too small for it is replaced before anything is written, not copied.
    unsigned int written = 0;
    // What lies past the points written is left from an earlier order: a move to more room copies only
    // the points.
    const auto moveToRoom = [&](std::uint64_t size)
    {
        xs.resize(int(written));
        ys.resize(int(written));
        ReserveFreshRoom(xs, int(size));
        ReserveFreshRoom(ys, int(size));
    };
    const std::uint64_t room = std::min(rows, kMaxRowsAtOnce);
    if (std::uint64_t(ys.capacity()) < room)
        moveToRoom(room);
    // Every block writes straight behind the points before it, into values made just before (a pass of
    // its own over the whole order would cost as much as writing them); the order is cut to its points
    // once.
    const auto ensureRows = [&](std::uint64_t needed)
    {
        if (std::uint64_t(ys.size()) >= needed)
            return true;
        if (needed > kMostRows)
            return false;
        if (needed > std::uint64_t(ys.capacity()))
            moveToRoom(std::min({rows, kMostRows, std::max(needed, 2 * std::uint64_t(ys.capacity()))}));
        xs.resize(int(needed));
        ys.resize(int(needed));
        return true;
    };
    // One block of rows per hold of the lock, evaluated in one call; between blocks the expression's other
    // threads, and the owner's thread evaluating in immediate mode, wait at most one block.
    std::unique_lock<ZCalculationEvaluationLock> evaluation;
    if (mEvaluationLock != nullptr)
        evaluation = std::unique_lock<ZCalculationEvaluationLock>(*mEvaluationLock);
    for (unsigned int first = order.FirstIndex;;)
    {
        const unsigned int count = unsigned(
            std::min<std::uint64_t>(kRowsPerEvaluationLock, std::uint64_t(order.LastIndex) - first + 1));
        // An order longer than a vector holds ends where it is full, as an order a code ends.
        if (!ensureRows(std::uint64_t(written) + count))
            break;
        unsigned int block = 0;
        const int code =
            mExpression->OnEvaluateRows(mDataSetID, first, count, mBundle, order.ExpressionTimerMode,
                                        xs.data() + written, ys.data() + written, block);
        written += block;
        if (code >= 2)
            break;
        if (watchStop && CurrentOrderDropped())
            return false;
        if (order.LastIndex - first < count)
            break;
        first += count;
        if (mEvaluationLock != nullptr)
            mEvaluationLock->LetWaitingIn();
    }
    xs.resize(int(written));
    ys.resize(int(written));
    return true;
}

bool ZCalculationThread::CurrentOrderDropped() const
{
    return mStopRequested.load(std::memory_order_relaxed) ||
           mDrops.load(std::memory_order_relaxed) != mCurrentOrderDrops;
}

void ZCalculationThread::SendCurrentWorkOrderToOutbox()
{
    bool dropped = false;
    {
        QMutexLocker lock(&mOutboxMutex);
        dropped = CurrentOrderDropped();
        if (!dropped)
            mOutbox.push_back(std::move(mCurrentOrder));
    }
    if (dropped)
        KeepSpareValues(mCurrentOrder);
    mCurrentOrder = ZCalculationWorkOrder();
    if (!dropped)
        Post(false);
}

void ZCalculationThread::Post(bool workerEnded)
{
    mCallback->Invoke(Completion(workerEnded));
}
