#pragma once
#include "BLEClock.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <set>

namespace KavriTest
{
// A clock that stands still until the test moves it. Threads that sleep or wait on it block until
// the test has advanced past their deadline (a wait also ends when its condition is woken), and the
// test can see how many are blocked, so it moves time only when the code under test is idle.
class ManualClock : public BLEClock
{
public:
    explicit ManualClock(uint64_t startMs = 1000000, int64_t wallStartMs = 1700000000000LL);

    uint64_t NowMs() override;
    int64_t WallTimeMs() override;
    void SleepMs(int ms) override;
    void WaitUntil(QWaitCondition& condition, QMutex& mutex, uint64_t deadlineMs) override;

    void Advance(int ms);
    void SetWallTimeMs(int64_t wallMs);
    // What a test waits for before it moves the clock: threads blocked in SleepMs, or in SleepMs or
    // WaitUntil (a wait for a reply blocks on the clock too, but its reply may come any moment).
    enum Blocked : int
    {
        Sleeping,
        SleepingOrWaiting
    };

    // Threads blocked on the clock whose deadline has not come yet.
    int Waiters(Blocked kind = SleepingOrWaiting) const;
    // Waits in real time (at most `realMs`) until at least `count` threads are blocked on the clock.
    bool WaitForWaiters(int count, int realMs = 5000, Blocked kind = SleepingOrWaiting) const;
    // Moves the clock in steps of `stepMs` whenever `waiters` threads are blocked on it, until `done`
    // answers true; false when the code stopped blocking on the clock for `realMs` of real time.
    bool RunUntil(const std::function<bool()>& done, int stepMs, int waiters = 1,
                  Blocked kind = SleepingOrWaiting, int realMs = 5000);

private:
    class Waiting;

    mutable QMutex mMutex;
    QWaitCondition mMoved;
    std::atomic<uint64_t> mNow;
    std::atomic<int64_t> mWallOffset;
    mutable QMutex mWaitersMutex;
    std::multiset<uint64_t> mDeadlines;
    std::multiset<uint64_t> mSleeps;
};
} // namespace KavriTest
