/*
 * Keeps a virtual time that only Advance moves. Each blocking call registers a Waiting while it
 * blocks, and Waiters counts those entries. RunUntil polls that count and the peers, then calls
 * Advance, which wakes the sleepers to check their deadlines again. mMutex guards the sleepers'
 * wait for a move, while mWaitersMutex guards the entries, the move counter and the peers.
 */
#include "ManualClock.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <iterator>

namespace KavriTest
{
// Lists a blocked call for as long as the object lives. Threads may share a deadline, so the entry
// is erased by iterator, which removes just this one.
class ManualClock::Waiting
{
public:
    Waiting(ManualClock& clock, uint64_t deadline, bool sleeping) : mClock(clock), mSleeping(sleeping)
    {
        QMutexLocker lock(&mClock.mWaitersMutex);
        if (mSleeping)
            mSleep = mClock.mSleeps.insert(deadline);
        else
            mWait = mClock.mDeadlines.insert({deadline, mClock.mMoves});
    }
    ~Waiting()
    {
        QMutexLocker lock(&mClock.mWaitersMutex);
        if (mSleeping)
            mClock.mSleeps.erase(mSleep);
        else
            mClock.mDeadlines.erase(mWait);
    }

private:
    ManualClock& mClock;
    const bool mSleeping;
    std::multiset<uint64_t>::iterator mSleep;
    std::multiset<std::pair<uint64_t, uint64_t>>::iterator mWait;
};

int ManualClock::Waiters(Blocked kind) const
{
    QMutexLocker lock(&mWaitersMutex);
    const uint64_t now = mNow;
    // A deadline equal to the present time has come, so upper_bound leaves it out even if its
    // thread has not woken yet.
    int count = int(std::distance(mSleeps.upper_bound(now), mSleeps.end()));
    if (kind == SleepingOrWaiting)
        for (const auto& wait : mDeadlines)
            if (wait.first > now && wait.second == mMoves)
                ++count;
    return count;
}

void ManualClock::AddPeer(std::function<bool()> delivered)
{
    QMutexLocker lock(&mWaitersMutex);
    mPeers.push_back(std::move(delivered));
}

bool ManualClock::PeersDelivered() const
{
    std::vector<std::function<bool()>> peers;
    {
        QMutexLocker lock(&mWaitersMutex);
        // The callbacks run on a copy, without the mutex, so they may take locks or call the clock
        // themselves.
        peers = mPeers;
    }
    for (const auto& delivered : peers)
        if (!delivered())
            return false;
    return true;
}

ManualClock::ManualClock(uint64_t startMs, int64_t wallStartMs)
    : mNow(startMs), mWallOffset(wallStartMs - int64_t(startMs))
{
}

uint64_t ManualClock::NowMs()
{
    return mNow;
}

int64_t ManualClock::WallTimeMs()
{
    return int64_t(mNow.load()) + mWallOffset;
}

void ManualClock::SetWallTimeMs(int64_t wallMs)
{
    // Only the offset changes, so deadlines measured by NowMs stay as they are.
    mWallOffset = wallMs - int64_t(mNow.load());
}

void ManualClock::SleepMs(int ms)
{
    const uint64_t deadline = mNow + uint64_t(ms > 0 ? ms : 0);
    Waiting waiting(*this, deadline, true);
    QMutexLocker lock(&mMutex);
    // Each move wakes every sleeper: after SleepMs(50), an Advance(20) finds 30 ms left and the
    // thread waits again.
    while (mNow < deadline)
        mMoved.wait(&mMutex);
}

void ManualClock::WaitUntil(QWaitCondition& condition, QMutex& mutex, uint64_t deadlineMs)
{
    // One real millisecond at most: a wake that meets the wait's own timeout is lost, so the caller
    // re-checks what it waits for, and sees the test's moves of time, every millisecond.
    if (mNow >= deadlineMs)
        return;
    Waiting waiting(*this, deadlineMs, false);
    condition.wait(&mutex, 1);
}

void ManualClock::Advance(int ms)
{
    QMutexLocker lock(&mMutex);
    {
        QMutexLocker waiters(&mWaitersMutex);
        // Counted before the time changes, so waits begun earlier stop counting as idle until
        // their threads return.
        ++mMoves;
    }
    mNow += uint64_t(ms);
    mMoved.wakeAll();
}

bool ManualClock::WaitForWaiters(int count, int realMs, Blocked kind) const
{
    QElapsedTimer real;
    real.start();
    while (Waiters(kind) < count)
    {
        if (real.elapsed() > realMs)
            return false;
        QThread::usleep(200);
    }
    return true;
}

bool ManualClock::RunUntil(const std::function<bool()>& done, int stepMs, int waiters, Blocked kind,
                           int realMs)
{
    while (!done())
    {
        // The real-time limit starts afresh for each step, not for the whole run.
        QElapsedTimer real;
        real.start();
        while (Waiters(kind) < waiters || !PeersDelivered())
        {
            if (done())
                return true;
            if (real.elapsed() > realMs)
                return false;
            QThread::usleep(200);
        }
        Advance(stepMs);
    }
    return true;
}
} // namespace KavriTest
