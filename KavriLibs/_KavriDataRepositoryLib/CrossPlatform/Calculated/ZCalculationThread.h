#pragma once
#include "ExperimentUID.h"
#include "ZCalculationPacing.h"
#include "ZCalculationWorkOrder.h"
#include "ZDataError.h"
#include "ZThreadCompletionArgs.h"
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class ICalculationThreadOwner;
class ZCalculationEvaluationLock;
class ZCalculationWorkerSlots;
class ZDataSet;
template <typename A> class ZThreadCompletionCallback;

namespace ZCalculationSupport
{
class ICalculationExpression;
}

namespace ZData
{
class IDataBundlenD;
class IDataInfo;
} // namespace ZData

// The calculation thread of one computed data set. Work orders queue in an inbox, where an order that
// continues the last one merges into it; a worker evaluates them index by index over the input bundle
// with no lock held and puts them into an outbox; each finished order is posted back to the thread that
// built this object, which writes it into the data set and tells the owner. An idle worker looks again
// every idle-poll interval and ends once its inputs are neither recorded nor computed; an order that
// arrives after that starts it again. A worker starts only in a free one of the worker slots, and one
// that idles while its inputs are still computed gives its slot to a thread waiting for one and lines up
// again, still active. An immediate thread never starts a worker: each order is evaluated
// and written inside the call that sends it.
//
// Everything but the worker's own steps runs on the owner's thread, which must have a message queue.
class ZCalculationThread : public QThread
{
public:
    // What the worker posts: an order waiting in the outbox, or the worker's end.
    class Completion : public ZThreadCompletionArgs
    {
    public:
        explicit Completion(bool ended = false) : workerEnded(ended) {}
        bool workerEnded;
    };

    static constexpr unsigned long kStopWaitMs = 5000;

    ZCalculationThread(bool immediate, ICalculationThreadOwner* owner,
                       const ZCalculationPacing& pacing = ZCalculationPacing());
    // Stops the worker and waits for it however long it takes: a running QThread must not be destroyed.
    ~ZCalculationThread() override;

    ZCalculationThread(const ZCalculationThread&) = delete;
    ZCalculationThread& operator=(const ZCalculationThread&) = delete;

    // False, changing nothing, while a worker is active. The bundle's input data sets are noted here, so
    // the worker reads nothing of the bundle but what the expression reads.
    bool StartWorkerThread(ZCalculationSupport::ICalculationExpression* expression,
                           ZData::IDataBundlenD* bundle, ZDataSet* output);
    void OnNewWorkOrder(ZData::DataValueChangeAction::Enum action, unsigned int first, unsigned int last,
                        bool switchingFromPreStart, bool timerMode);
    // Drops every order not yet written; true when the worker ended within kStopWaitMs. The argument
    // only says that the caller aborts.
    bool StopWorkerThread(bool aborting);
    // Drops every order not yet written, the one being evaluated too, and leaves the worker running (a
    // stop drops them and ends it): a column computed again starts over without a thread started again.
    void DropWorkOrders();
    // True only while an order issued as the bundle left its preview is being written.
    bool IsSwitchingFromPreStartMode() const { return mSwitching; }
    // No input data set is still recorded or computed.
    bool IsCalculationComplete() const;
    ZData::DataError::Enum ImmediatelyProcessWorkOrder(ZCalculationWorkOrder& order);
    ZData::DataError::Enum HandleCompletedWorkOrder(ZCalculationWorkOrder& order, ZDataSet* set);

    // Shared by the threads of one expression, whose tree is evaluated by one thread at a time; held while
    // rows are evaluated, a block of rows at a time. Set before the first StartWorkerThread.
    void SetEvaluationLock(ZCalculationEvaluationLock* lock) { mEvaluationLock = lock; }
    static constexpr unsigned int kRowsPerEvaluationLock = 4096;

    bool IsImmediate() const { return mImmediate; }
    // A worker runs, is about to look at the inbox again or waits for a slot.
    bool IsWorkerActive() const;
    // The owner's thread starts the worker in the slot handed to it, unless a stop took it back.
    void StartGrantedWorker();
    ZData::IDataBundlenD* GetBundle() const { return mBundle; }
    ZDataSet* GetOutputDataSet() const { return mDataSet; }

    // Value vectors kept for the next orders.
    std::size_t GetSpareValueSetCount() const;

protected:
    void run() override;

private:
    void CalculateValues();
    // False when the worker is to end.
    bool TakeNextWorkOrder();
    // False when the order is dropped.
    bool ProcessCurrentWorkOrder();
    void SendCurrentWorkOrderToOutbox();
    void Post(bool workerEnded);
    void OnCalculationCompletion(Completion completion);
    void NotifyOutboxHasWorkOrder();
    void OnWorkerEnded();
    // Fills the order's values; false when a stop or a drop dropped it (only when watchStop).
    bool EvaluateRange(ZCalculationWorkOrder& order, bool watchStop);
    bool CurrentOrderDropped() const;
    // Starts the worker once a worker that decided to end has left run() and a slot is free; the caller
    // marked it active.
    void LaunchWorker();
    // Within a slot taken.
    void StartWorker();
    // The idle look of an immediate thread, on the owner's thread.
    void ScheduleImmediateIdleCheck();
    void ImmediateIdleCheck();
    // Done when nothing is queued or waits to be written and the bundle has aligned what it was given.
    bool FinishedEverything();
    // The value vectors of orders already written, kept with their room for the next orders until the
    // calculation has been done for the keep interval.
    void TakeSpareValues(ZCalculationWorkOrder& order);
    void KeepSpareValues(ZCalculationWorkOrder& order);
    void DropSpareValuesLater();
    void DropSpareValues();

    std::unique_ptr<ZThreadCompletionCallback<Completion>> mCallback;
    const bool mImmediate;

    // Guards the inbox and the worker's state; the worker waits on mInboxWake while idle.
    mutable QMutex mInboxMutex;
    QWaitCondition mInboxWake;
    std::deque<ZCalculationWorkOrder> mInbox;
    bool mWorkerActive = false;
    // Set by StartWorkerThread, cleared by a stop: only then may an order start the worker again.
    bool mStartRequested = false;

    // Guards the outbox and the spare vectors, which the owner's thread hands back once it has written an
    // order and the worker takes up for its next order.
    mutable QMutex mOutboxMutex;
    std::deque<ZCalculationWorkOrder> mOutbox;
    // Evaluation writes into vectors whose pages were touched before, not into fresh memory per order.
    struct SpareValues
    {
        QVector<ZDataValue> independent;
        QVector<ZDataValue> dependent;
    };
    std::vector<SpareValues> mSpareValues;

    std::atomic<bool> mStopRequested{false};
    // Set by a worker that ended to give its slot away; the owner's thread lines it up again.
    std::atomic<bool> mYielded{false};
    // Raised by every drop, under the inbox lock; an order taken before the last drop is not written.
    std::atomic<unsigned int> mDrops{0};
    ZCalculationWorkOrder mCurrentOrder;
    // The drops counted when the worker took its current order; the worker's own.
    unsigned int mCurrentOrderDrops = 0;

    ICalculationThreadOwner* mOwner;
    const ZCalculationPacing mPacing;
    ZCalculationWorkerSlots& mSlots;
    // Written on the owner's thread only while no worker runs.
    ZCalculationSupport::ICalculationExpression* mExpression = nullptr;
    ZData::IDataBundlenD* mBundle = nullptr;
    ZDataSet* mDataSet = nullptr;
    ExperimentUID mDataSetID;
    std::vector<ZData::IDataInfo*> mInputSets;

    ZCalculationEvaluationLock* mEvaluationLock = nullptr;

    bool mSwitching = false;
    bool mImmediateCheckPending = false;
    QTimer mSpareValuesRelease;
};
