/*
 * Buffers points in a ring and delivers them to the measurement in time order. Without a buffer
 * each point goes straight through; otherwise CheckQueue decides when the held points leave. While
 * a trigger source is set and no burst runs, a full ring keeps overwriting its oldest point. Once
 * the burst runs, new points are stored relative to the trigger time, and OnTrigger does the same
 * for those already held.
 */
#include "KavriDataQueue.h"
#include "KavriMeasurement.h"
#include "KavriSensor.h"
#include "KavriTriggerState.h"
#include <cmath>

KavriDataQueue::~KavriDataQueue()
{
    delete[] mBegin;
}

void KavriDataQueue::SetSize(int n)
{
    if (n < 1)
    {
        delete[] mBegin;
        mBegin = mEnd = nullptr;
        mAllocated = 0;
        n = 0;
    }
    else if (n > mAllocated)
    {
        // Held points are not carried over. A smaller size reuses the allocation: going from 16384
        // to 100 only moves mEnd, so mAllocated can exceed mCapacity.
        delete[] mBegin;
        mBegin = new ZPointEx<double>[n]();
        mAllocated = n;
    }
    mEnd = mBegin ? mBegin + n : nullptr;
    mWrite = mBegin;
    mCapacity = n;
    mCount = 0;
}

bool KavriDataQueue::BurstRunning() const
{
    return mTriggerState && mTriggerState->IsBurstStarted();
}

void KavriDataQueue::Deliver(ZPointEx<double>* points, int count)
{
    if (mMeasurement && count > 0)
        mMeasurement->OnReceiveData(points, count);
}

void KavriDataQueue::MarkBurstDone()
{
    if (!mMeasurement)
        return;
    if (auto* sensor = dynamic_cast<KavriSensor*>(mMeasurement->GetSensor()))
        sensor->SetBurstDone(true);
}

ZPointEx<double>* KavriDataQueue::Start() const
{
    // Steps back from the write position to the oldest point. With capacity 8, write index 2 and 5
    // points held, 2 - 5 = -3 wraps to index 5.
    ZPointEx<double>* start = mWrite - mCount;
    if (start < mBegin)
        start += mCapacity;
    return start;
}

void KavriDataQueue::AddDataSlowly(ZPointEx<double>& point)
{
    if (!mBegin)
    {
        Deliver(&point, 1);
        return;
    }

    ZPointEx<double>* stored = mWrite;
    *stored = point;
    // Only the stored copy is re-based; the caller's point keeps its time. On both early returns
    // mWrite has not advanced, so the point is not counted and its place is reused.
    if (BurstRunning())
    {
        stored->x = point.x - mTriggerState->GetTriggerTime();
        if (std::isnan(stored->x))
            return;
        if (stored->x > mTriggerState->GetPostTriggerSize())
        {
            MarkBurstDone();
            CheckQueue(true);
            return;
        }
    }
    if (++mWrite == mEnd)
        mWrite = mBegin;
    if (mCount < mCapacity)
        ++mCount;

    if (mTriggerState && !mTriggerState->IsUsingHardwareTrigger() &&
        mTriggerState->GetSource() == mMeasurement && mMeasurement && !mTriggerState->IsTriggered())
    {
        // mWrite has already moved on, so the neighbour is found from stored, wrapping at the
        // start. The test for two held points ensures that it was really written.
        const ZPointEx<double>* prev = stored == mBegin ? mEnd - 1 : stored - 1;
        if (point.x >= mTriggerState->GetPreTriggerSize() && mCount >= 2)
        {
            const double level = mTriggerState->GetLevel();
            bool fire;
            switch (mTriggerState->GetMode())
            {
            case ZData::TriggerMode::NegativeEdge:
                fire = prev->y >= level && level > point.y;
                break;
            // One side is inclusive: at level 5, going from 4 to 5 does not fire, but the next
            // step from 5 to 6 does.
            case ZData::TriggerMode::PositiveEdge:
                fire = prev->y <= level && level < point.y;
                break;
            default:
                fire = true;
                break;
            }
            if (fire)
            {
                mTriggerState->SetTriggered(true);
                mTriggerState->SetTriggerTime(point.x);
            }
        }
    }
    CheckQueue(false);
}

void KavriDataQueue::CheckQueue(bool force)
{
    if (!mBegin || mCount == 0)
        return;
    // Fast mode hands on whatever is held, whatever force says, and does not look at the trigger.
    if (mFastQueueMode)
    {
        Deliver(mBegin, mCount);
        mWrite = mBegin;
        mCount = 0;
        return;
    }
    if (mCount < mCapacity && !force)
        return;
    if (mTriggerState && mTriggerState->GetSource() && !BurstRunning())
        return;
    ZPointEx<double>* start = Start();
    // A wrapped ring goes out in two calls, oldest part first: capacity 8, start index 5 and 5
    // points give 3 points, then 2 from mBegin.
    const int first = static_cast<int>(mEnd - start);
    if (mCount <= first)
    {
        Deliver(start, mCount);
    }
    else
    {
        Deliver(start, first);
        Deliver(mBegin, mCount - first);
    }
    mWrite = mBegin;
    mCount = 0;
}

void KavriDataQueue::OnTrigger()
{
    if (mCount > 0 && mTriggerState)
    {
        const double triggerTime = mTriggerState->GetTriggerTime();
        const double pre = mTriggerState->GetPreTriggerSize();
        const double post = mTriggerState->GetPostTriggerSize();
        ZPointEx<double>* p = Start();
        int kept = 0;
        // The loop lowers mCount, so the number of points to visit is fixed beforehand.
        const int held = mCount;
        bool beyond = false;
        for (int i = 0; i < held; ++i)
        {
            p->x -= triggerTime;
            if (p->x < -pre)
            {
                // Lowering the count is enough to drop the oldest point, because Start counts back
                // from mWrite. With trigger time 10 and a pre-trigger size of 2, time 7 becomes -3
                // and goes, while 8 becomes -2 and stays.
                --mCount;
            }
            else
            {
                ++kept;
                if (p->x > post)
                {
                    beyond = true;
                    break;
                }
            }
            if (++p == mEnd)
                p = mBegin;
        }
        if (beyond)
        {
            if (++p == mEnd)
                p = mBegin;
            mWrite = p;
            mCount = kept;
            MarkBurstDone();
        }
    }
    CheckQueue(true);
}
