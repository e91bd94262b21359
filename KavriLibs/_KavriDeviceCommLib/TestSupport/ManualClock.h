#pragma once
#include "BLEClock.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace KavriTest
{
// A clock that stands still until the test moves it. Threads that sleep or wait on it block until
// the test has advanced past their deadline (a wait also ends when its condition is woken), and the
// test can see how many are blocked, so it moves time only when the code under test is idle and the
// simulated peers have delivered what they hold.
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

    // Threads blocked on the clock whose deadline has not come yet. A wait counts only once its
    // thread has come back to it since the clock last moved: until then a reply may have woken it.
    int Waiters(Blocked kind = SleepingOrWaiting) const;
    // A simulated peer that answers on a thread of its own: RunUntil moves the clock only while it
    // reports that it has delivered everything it holds.
    void AddPeer(std::function<bool()> delivered);
    // Waits in real time (at most `realMs`) until at least `count` threads are blocked on the clock.
    bool WaitForWaiters(int count, int realMs = 5000, Blocked kind = SleepingOrWaiting) const;
    // Moves the clock in steps of `stepMs` whenever `waiters` threads are blocked on it and the peers
    // have delivered, until `done` answers true; false when that did not come about for `realMs` of
    // real time.
    bool RunUntil(const std::function<bool()>& done, int stepMs, int waiters = 1,
                  Blocked kind = SleepingOrWaiting, int realMs = 5000);

private:
    class Waiting;

    mutable QMutex mMutex;
    QWaitCondition mMoved;
    std::atomic<uint64_t> mNow;
    std::atomic<int64_t> mWallOffset;
    bool PeersDelivered() const;

    mutable QMutex mWaitersMutex;
    // Waits by deadline, with the move of the clock they began after.
    std::multiset<std::pair<uint64_t, uint64_t>> mDeadlines;
    std::multiset<uint64_t> mSleeps;
    uint64_t mMoves = 0;
    std::vector<std::function<bool()>> mPeers;
};
} // namespace KavriTest
