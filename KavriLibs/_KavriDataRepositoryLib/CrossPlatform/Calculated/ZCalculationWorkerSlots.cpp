/*
 * Limits how many calculation workers run at once. A thread takes a free slot or joins a
 * first-come queue, and a released slot goes straight to the head of that queue, whose start is
 * posted to the thread its object lives in. A grant stays recorded until TakeGranted claims it or
 * Withdraw takes it back, whichever comes first.
 */
#include "ZCalculationWorkerSlots.h"
#include "ZCalculationThread.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <algorithm>

ZCalculationWorkerSlots::ZCalculationWorkerSlots(int count) : mSlots(std::max(count, 1)) {}

ZCalculationWorkerSlots& ZCalculationWorkerSlots::Shared()
{
    // Never destroyed: a worker may end while the process exits.
    static auto* shared = new ZCalculationWorkerSlots(kSharedSlots);
    return *shared;
}

bool ZCalculationWorkerSlots::TakeOrWait(ZCalculationThread* thread)
{
    QMutexLocker locker(&mLock);
    if (mRunning < mSlots && mWaiting.empty())
    {
        ++mRunning;
        mMostRunning = std::max(mMostRunning, mRunning);
        return true;
    }
    // Asking again while queued keeps the thread's first place.
    if (std::find(mWaiting.begin(), mWaiting.end(), thread) == mWaiting.end())
        mWaiting.push_back(thread);
    return false;
}

bool ZCalculationWorkerSlots::TakeGranted(ZCalculationThread* thread)
{
    QMutexLocker locker(&mLock);
    return mGranted.erase(thread) != 0;
}

bool ZCalculationWorkerSlots::Withdraw(ZCalculationThread* thread)
{
    QMutexLocker locker(&mLock);
    const auto waiting = std::find(mWaiting.begin(), mWaiting.end(), thread);
    if (waiting != mWaiting.end())
    {
        mWaiting.erase(waiting);
        return true;
    }
    if (mGranted.erase(thread) == 0)
        return false;
    // The granted slot is already counted in mRunning, so it has to be passed on or freed; erasing
    // the grant alone would lose it for good.
    HandOn();
    return true;
}

void ZCalculationWorkerSlots::Release()
{
    QMutexLocker locker(&mLock);
    HandOn();
}

// The caller holds mLock. With a thread waiting, mRunning stays as it is: if 4 of 4 slots are
// taken, a release leaves 4.
void ZCalculationWorkerSlots::HandOn()
{
    if (mWaiting.empty())
    {
        --mRunning;
        return;
    }
    ZCalculationThread* next = mWaiting.front();
    mWaiting.pop_front();
    mGranted.insert(next);
    // Posted under the lock: a thread withdraws under it before it is destroyed, and its destruction
    // drops a start posted to it.
    QMetaObject::invokeMethod(
        next, [next] { next->StartGrantedWorker(); }, Qt::QueuedConnection);
}

bool ZCalculationWorkerSlots::HasWaiting() const
{
    QMutexLocker locker(&mLock);
    return !mWaiting.empty();
}

int ZCalculationWorkerSlots::GetRunning() const
{
    QMutexLocker locker(&mLock);
    return mRunning;
}

int ZCalculationWorkerSlots::GetMostRunning() const
{
    QMutexLocker locker(&mLock);
    return mMostRunning;
}
