#pragma once
#include "ZPointEx.h"

class KavriMeasurement;
class KavriTriggerState;

// The points a macro computes, collected and handed to its measurement in blocks. With a trigger set the
// queue holds the newest points as the pre-trigger ring, detects the trigger on the source measurement,
// re-bases times on the trigger time and ends its sensor's burst past the post-trigger window.
class KavriDataQueue
{
public:
    // Capacity the hardware manager asks for at the start of sampling.
    static constexpr int kSamplingQueueSize = 16384;

    KavriDataQueue() = default;
    ~KavriDataQueue();
    KavriDataQueue(const KavriDataQueue&) = delete;
    KavriDataQueue& operator=(const KavriDataQueue&) = delete;

    void SetMeasurement(KavriMeasurement* measurement) { mMeasurement = measurement; }
    KavriMeasurement* GetMeasurement() const { return mMeasurement; }
    void SetTriggerState(KavriTriggerState* state) { mTriggerState = state; }
    KavriTriggerState* GetTriggerState() const { return mTriggerState; }

    // Empties the queue; n < 1 releases the buffer, so that every point goes out alone.
    void SetSize(int n);
    void SetFastQueueMode(bool fast) { mFastQueueMode = fast; }
    bool IsFastQueueMode() const { return mFastQueueMode; }
    int GetCapacity() const { return mCapacity; }
    int GetCount() const { return mCount; }

    void AddData(ZPointEx<double>& point)
    {
        // The fast mode's path stays inline: it runs once per point of every sampled measurement.
        if (mFastQueueMode && mBegin)
        {
            *mWrite++ = point;
            ++mCount;
            if (mWrite == mEnd)
                CheckQueue(true);
            return;
        }
        AddDataSlowly(point);
    }
    // Hands on what is held; without force only a full queue.
    void CheckQueue(bool force);
    // The trigger fired: re-bases the held points, trims them to the window and hands them on.
    void OnTrigger();

private:
    // AddData without a buffer or in normal mode.
    void AddDataSlowly(ZPointEx<double>& point);
    ZPointEx<double>* Start() const;
    void Deliver(ZPointEx<double>* points, int count);
    void MarkBurstDone();
    bool BurstRunning() const;

    KavriMeasurement* mMeasurement = nullptr;
    KavriTriggerState* mTriggerState = nullptr;
    bool mFastQueueMode = false;
    ZPointEx<double>* mBegin = nullptr;
    ZPointEx<double>* mEnd = nullptr;
    ZPointEx<double>* mWrite = nullptr;
    int mCapacity = 0;
    int mCount = 0;
    int mAllocated = 0;
};
