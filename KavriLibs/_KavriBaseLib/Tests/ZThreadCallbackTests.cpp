/*
 * Exercises callbacks, message-queue threads, completion callbacks and the messenger cleanup list
 * with real threads. Worker threads post or invoke, and the test thread receives its share by
 * pumping its own event loop, so a check made before a pump sees the state before delivery.
 * Counter and Owner record the values they get and the thread that brought them, and the checks
 * compare these after a join or a pump. Tests whose handlers must come back to the test thread use
 * the ZThreadMainQueueTest fixture, which gives that thread a queue before the body runs.
 */
#include "EventPump.h"
#include "ThreadWithMessageQueue.h"
#include "ZCallback.h"
#include "ZCallback0.h"
#include "ZCallback1.h"
#include "ZCallback1V.h"
#include "ZThreadCompletionArgs.h"
#include "ZThreadCompletionCallback.h"
#include "ZThreadMessenger.h"
#include "ZThreadMessengerManager.h"
#include "_ThreadWithMessageQueueQT.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QVector>
#include <atomic>
#include <memory>
#include <chrono>
#include <thread>

namespace
{
// Target of the plain callbacks. Bump and Add touch only the atomic count; Record fills both lists
// under one lock, so entry i of values and entry i of threads stem from the same call.
class Counter
{
public:
    void Bump() { ++count; }
    void Add(int v) { count += v; }
    void Record(int v)
    {
        QMutexLocker lock(&mutex);
        values << v;
        threads << QThread::currentThread();
    }
    std::atomic<int> count{0};
    QMutex mutex;
    QVector<int> values;
    QVector<QThread*> threads;
};

// The GUI thread as a message-queue thread, as the application sets it up at start-up.
class ZThreadMainQueueTest : public ::testing::Test
{
protected:
    // The queue is a member of the fixture, so it is in place before the test body creates a
    // callback and outlives the callbacks local to that body.
    void SetUp() override { mMainQueue.AdoptThread(QThread::currentThread()); }
    ThreadWithMessageQueue mMainQueue;
};
} // namespace

TEST(ZCallbackTest, CopiesCloneAndArgumentsAreHeldAsAsked)
{
    Counter c;
    int byRef = 2;
    // ZCallback1V keeps the 2 that byRef holds now, while ZCallback1 refers to the variable
    // itself, so the later 5 reaches only the second. The sum is 2 from the copy, 2 from the
    // original and 5 by reference, 9 in all.
    ZCallback byValue(new ZCallback1V<Counter, Counter, int>(&c, &Counter::Add, byRef));
    ZCallback reference(new ZCallback1<Counter, Counter, int>(&c, &Counter::Add, byRef));
    byRef = 5;
    ZCallback copy(byValue);
    copy.Invoke();
    byValue.Invoke();
    reference.Invoke();
    EXPECT_EQ(c.count.load(), 2 + 2 + 5);

    // An empty callback may be copied and invoked: the copy stays empty and the call does nothing.
    ZCallback empty;
    ZCallback emptyCopy(empty);
    emptyCopy.Invoke();
    EXPECT_FALSE(emptyCopy.HasCallback());

    // The new target replaces the old one: one Bump takes 9 to 10, where a leftover Add of 2 would
    // show as 11 or more.
    copy.SetCallback(new ZCallback0<Counter, Counter>(&c, &Counter::Bump));
    copy.Invoke();
    EXPECT_EQ(c.count.load(), 10);

    ZCallback0<Counter, Counter> a(&c, &Counter::Bump);
    ZCallback1V<Counter, Counter, int> b(&c, &Counter::Add, 1);
    Counter other;
    ZCallback0<Counter, Counter> elsewhere(&other, &Counter::Bump);
    // Clone hands over a new object that the caller must delete. It equals its source because
    // target object and method agree; another method or another Counter breaks equality.
    std::unique_ptr<ICallback> clone(a.Clone());
    EXPECT_TRUE(a.IsEqual(clone.get()));
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(&elsewhere));
}

TEST(ThreadWithMessageQueueTest, PostedCallsRunOnceEachOnTheTargetThreadInOrder)
{
    Counter c;
    ThreadWithMessageQueue unstarted;
    // The value -1 marks a call that must not run, since this queue is never started. Were it
    // delivered, it would upset the total and fail the check for negative values.
    ZCallback dropped(new ZCallback1V<Counter, Counter, int>(&c, &Counter::Record, -1));
    unstarted.PostWork(dropped);

    ThreadWithMessageQueue worker;
    worker.Start();
    QThread* target = worker.GetImpl()->GetThread();
    ASSERT_NE(target, nullptr);

    constexpr int perPoster = 200;
    std::vector<std::thread> posters;
    for (int p = 0; p < 3; ++p)
    {
        posters.emplace_back(
            [&, p]
            {
                for (int i = 0; i < perPoster; ++i)
                {
                    // Encodes poster and sequence number in one value: call 57 of poster 2 is
                    // 2057, which splits again into 2057 / 1000 = 2 and 2057 % 1000 = 57. This
                    // needs perPoster to stay at 1000 or below.
                    ZCallback call(
                        new ZCallback1V<Counter, Counter, int>(&c, &Counter::Record, p * 1000 + i));
                    worker.PostWork(call);
                }
            });
    }
    // The join proves only that everything was posted; the worker may still be running the calls,
    // hence the wait that follows.
    for (std::thread& t : posters)
        t.join();
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            QMutexLocker lock(&c.mutex);
            return c.values.size() >= 3 * perPoster;
        }));
    // Locals go in reverse order: this lock is released first, then the worker goes, and c last,
    // so a late call would still find its Counter.
    QMutexLocker lock(&c.mutex);
    EXPECT_EQ(c.values.size(), 3 * perPoster);
    for (QThread* t : c.threads)
        EXPECT_EQ(t, target);
    // Each poster's calls keep their order.
    int last[3] = {-1, -1, -1};
    // Calls of different posters may interleave, so order is checked per poster. Each entry of
    // last starts at -1 to let sequence number 0 pass, and the strict comparison also catches a
    // call that ran twice.
    for (int v : c.values)
    {
        ASSERT_GE(v, 0);
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
}

TEST(ThreadWithMessageQueueTest, AdoptionRules)
{
    // Declared outside the inner block so that the thread outlives the queue that adopts it. A
    // plain QThread runs an event loop, which the blocking call below needs in order to return.
    QThread external;
    external.start();
    {
        _ThreadWithMessageQueueQT queue;
        queue.AdoptThread(nullptr);
        EXPECT_EQ(queue.GetThread(), nullptr);
        queue.AdoptThread(&external);
        // The first adoption stands: null was ignored before it, and a second thread is ignored
        // after it.
        queue.AdoptThread(QThread::currentThread());
        EXPECT_EQ(queue.GetThread(), &external);
        EXPECT_TRUE(queue.IsAdopted());
        // Moved to the adopted thread; bring it back so that it may be destroyed here.
        QMetaObject::invokeMethod(
            &queue, [&queue] { queue.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
    }
    // Destroying the queue leaves an adopted thread running, so the test ends it itself; a QThread
    // must not be destroyed while it runs.
    EXPECT_TRUE(external.isRunning());
    external.quit();
    external.wait();
}

namespace
{
struct Result : ZThreadCompletionArgs
{
    int value = 0;
};

// Receives completion results. The lists have no lock, so they may be read only after a join or on
// the thread that runs the handler; handled is atomic because a worker reads it.
class Owner
{
public:
    void OnDone(Result r)
    {
        values << r.value;
        threads << QThread::currentThread();
        handled = true;
    }
    void OnDoneRef(ZThreadCompletionArgs& r)
    {
        // Keeps the address rather than a copy, so that a test can tell the caller's own record
        // from a duplicate.
        seen = &r;
        handled = true;
    }
    QVector<int> values;
    QVector<QThread*> threads;
    std::atomic<bool> handled{false};
    ZThreadCompletionArgs* seen = nullptr;
};

// Waits without running the event loop, so that a posted result stays queued.
bool WaitForPendingPost(const ZThreadMessenger& messenger)
{
    for (int i = 0; i < 2000 && messenger.GetPendingCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Counts once more after the loop, so a post that lands during the last sleep is still seen.
    // The loop gives up after 2000 sleeps of at least 1 ms, two seconds or more.
    return messenger.GetPendingCount() > 0;
}

Result MakeResult(int v)
{
    Result r;
    r.value = v;
    return r;
}
} // namespace

TEST(ZThreadCompletionCallbackTest, WithoutMessageQueueTheHandlerRunsOnTheWorker)
{
    Owner owner;
    // The last argument makes Invoke wait for the handler. No thread is there to post to, so the
    // handler runs inside Invoke on the calling thread.
    ZThreadCompletionCallback<Result> callback(&owner, &Owner::OnDone, true);
    EXPECT_EQ(callback.GetMessenger()->GetThread(), nullptr);
    std::thread worker([&] { callback.Invoke(MakeResult(4)); });
    worker.join();
    ASSERT_EQ(owner.values, QVector<int>({4}));
    EXPECT_NE(owner.threads[0], QThread::currentThread());
}

TEST_F(ZThreadMainQueueTest, SynchronousInvokeReturnsAfterTheOwnersHandler)
{
    Owner owner;
    auto callback = std::make_unique<ZThreadCompletionCallback<Result>>(&owner, &Owner::OnDone, true);
    std::unique_ptr<ICallbackWithOutput<Result>> clone(callback->Clone());
    std::atomic<bool> returned{false};
    std::atomic<bool> handledAtReturn{false};
    std::thread worker(
        [&]
        {
            // The flag is sampled straight after Invoke returns, and returned is set last, so the
            // pumping thread stops only once the sample is taken.
            clone->Invoke(MakeResult(7));
            handledAtReturn = owner.handled.load();
            returned = true;
        });
    // Pump before joining: the handler needs this thread's event loop, and a join first would
    // leave both threads waiting for each other.
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(handledAtReturn);
    ASSERT_EQ(owner.values, QVector<int>({7}));
    EXPECT_EQ(owner.threads[0], QThread::currentThread());

    // On the owner's own thread it cannot wait for itself: the handler runs at once.
    callback->Invoke(MakeResult(8));
    EXPECT_EQ(owner.values, QVector<int>({7, 8}));
}

TEST_F(ZThreadMainQueueTest, SynchronousReferenceHandsOverTheWorkersRecord)
{
    Owner owner;
    ZThreadCompletionCallback<ZThreadCompletionArgs&> callback(&owner, &Owner::OnDoneRef, true);
    Result record;
    std::atomic<bool> returned{false};
    std::thread worker(
        [&]
        {
            // Nothing is copied with a reference type; the handler sees record itself. Waiting
            // keeps the caller inside Invoke while the owner uses the reference.
            callback.Invoke(record);
            returned = true;
        });
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(owner.seen, &record);
}

TEST_F(ZThreadMainQueueTest, AsynchronousResultsArriveLaterInPostingOrder)
{
    Owner owner;
    ZThreadCompletionCallback<Result> callback(&owner, &Owner::OnDone, false);
    std::thread worker(
        [&]
        {
            for (int i = 1; i <= 5; ++i)
                callback.Invoke(MakeResult(i));
        });
    // Joining without a pump works here because an asynchronous Invoke only queues its result. The
    // list is therefore still empty until the pump below.
    worker.join();
    EXPECT_TRUE(owner.values.isEmpty());
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return owner.values.size() == 5; }));
    EXPECT_EQ(owner.values, QVector<int>({1, 2, 3, 4, 5}));
    for (QThread* t : owner.threads)
        EXPECT_EQ(t, QThread::currentThread());
}

TEST_F(ZThreadMainQueueTest, ResultsAfterTheCallbackIsDestroyedNeverArrive)
{
    Owner owner;
    auto callback = std::make_unique<ZThreadCompletionCallback<Result>>(&owner, &Owner::OnDone, false);
    std::thread worker([&] { callback->Invoke(MakeResult(1)); });
    worker.join();
    // Dropped while the result is still queued; the pump then gives a stray delivery the chance to
    // show itself.
    callback.reset();
    KavriTest::PumpFor(20);
    EXPECT_TRUE(owner.values.isEmpty());
}

TEST_F(ZThreadMainQueueTest, DestroyingTheCallbackWakesAWaitingWorker)
{
    Owner owner;
    auto callback = std::make_unique<ZThreadCompletionCallback<Result>>(&owner, &Owner::OnDone, true);
    std::atomic<bool> returned{false};
    std::thread worker(
        [&]
        {
            callback->Invoke(MakeResult(1));
            returned = true;
        });
    // The result is queued but not handled: the worker waits until the owner drops the callback.
    ASSERT_TRUE(WaitForPendingPost(*callback->GetMessenger()));
    EXPECT_FALSE(returned);
    callback.reset();
    // Returns only if the reset released the worker from Invoke, although the handler never ran.
    worker.join();
    EXPECT_TRUE(returned);
    KavriTest::PumpFor(20);
    EXPECT_TRUE(owner.values.isEmpty());
}

TEST(ZThreadCompletionCallbackTest, AResultDroppedOnTheWayWakesTheWaitingWorker)
{
    // The owner's queue was never started: the posted result is dropped at once.
    _ThreadWithMessageQueueQT unstarted;
    Owner owner;
    // Built from its parts so that the messenger can be bound to the unstarted queue. The join
    // needs no pump, as the drop itself must end the wait.
    ZThreadCompletionCallback<Result> callback(
        new ZCallbackWithOutput1<Owner, Owner, Result>(&owner, &Owner::OnDone),
        new ZThreadMessenger(&unstarted), true);
    std::atomic<bool> returned{false};
    std::thread worker(
        [&]
        {
            callback.Invoke(MakeResult(1));
            returned = true;
        });
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(owner.values.isEmpty());
}

TEST_F(ZThreadMainQueueTest, CancelledMessengersAreFreedByTheCleanupPass)
{
    ZThreadMessengerManager* manager = ZThreadMessengerManager::GetInstance();
    EXPECT_TRUE(manager->GetCleanupTimer().IsActive());
    EXPECT_EQ(manager->GetCleanupTimer().GetInterval(), 1000);
    ZTimer& timer = const_cast<ZTimer&>(manager->GetCleanupTimer());
    ZTimerElapsedEventArgs tick;
    // Calls the handler directly instead of waiting out the interval. This first pass clears what
    // it can of earlier tests' leftovers, and before takes up the rest, since the manager is
    // shared.
    manager->OnCleanupTimerElapsed(timer, tick);
    const int before = manager->GetCleanupListCount();

    Counter c;
    ZThreadMessenger* idle = ZThreadMessenger::CreateForCurrentThread();
    ZThreadMessenger* busy = ZThreadMessenger::CreateForCurrentThread();
    busy->PostWork(ZCallback(new ZCallback0<Counter, Counter>(&c, &Counter::Bump)));
    idle->CancelWork();
    // Cancelling twice must not list the messenger twice: idle and busy add exactly two entries.
    idle->CancelWork();
    busy->CancelWork();
    EXPECT_EQ(manager->GetCleanupListCount(), before + 2);

    // A messenger whose queued call has not run yet is kept; the call finds it cancelled.
    manager->OnCleanupTimerElapsed(timer, tick);
    // From the last pass on, idle serves only as an address to look up and must not be
    // dereferenced.
    EXPECT_FALSE(manager->IsInCleanupList(idle));
    EXPECT_TRUE(manager->IsInCleanupList(busy));
    // Takes the queued call off busy without bumping the count, so the next pass can let the
    // messenger go.
    KavriTest::PumpFor(10);
    EXPECT_EQ(c.count.load(), 0);
    manager->OnCleanupTimerElapsed(timer, tick);
    EXPECT_FALSE(manager->IsInCleanupList(busy));
}
