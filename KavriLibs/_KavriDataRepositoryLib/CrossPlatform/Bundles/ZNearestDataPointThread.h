#pragma once
#include "NearestDataPointFoundArgs.h"
#include "ZDataValue.h"
#include "ZThreadCompletionCallback.h"

#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>

namespace ZData
{
class IDataBundle2D;
}

// The worker of a nearest-point finder: searches the bundle's aligned rows block by block for the row
// nearest to the requested position. A request that arrives during a search ends that search unreported
// and is searched from row 0.
class ZNearestDataPointThread : public QThread
{
public:
    typedef ZThreadCompletionCallback<NearestDataPointFoundArgs> CompletionCallback;
    // Called after each block; the default sleeps kBlockPauseMs so that the bundle is not held for long.
    typedef std::function<void()> BlockPause;

    static constexpr unsigned int kBlockRows = 10000;
    static constexpr unsigned int kBlockPauseMs = 10;
    static constexpr unsigned int kRetryDelayMs = 10;
    // The bundle's answer when it cannot tell its aligned size.
    static constexpr unsigned int kSizeNotAvailable = 0xFFFFFFFFu;

    ZNearestDataPointThread();
    ZNearestDataPointThread(const ZNearestDataPointThread&) = delete;
    ZNearestDataPointThread& operator=(const ZNearestDataPointThread&) = delete;
    // Stops the search, wakes the thread and waits for its end.
    ~ZNearestDataPointThread() override;

    // Takes ownership; null empties the slot, so that no later result is sent.
    void SetCompletionCallback(CompletionCallback* callback);
    virtual void SetBundle(ZData::IDataBundle2D* bundle);
    ZData::IDataBundle2D* GetBundle() const;
    virtual void DoFindNearestDataPoint(double x, double y, double xWeight, double yWeight, bool flag);
    virtual void StopNearestDataPointThread();
    void Stop();
    void WakeThread();
    void SetBlockPause(BlockPause pause);

    void SetPointToFind(double x, double y, double xWeight, double yWeight);
    void GetPointToFind(double& x, double& y, double& xWeight, double& yWeight) const;
    bool GetStop() const { return (mEvents.load() & kStopEvent) != 0; }
    void SetStop(bool stop) { SetEvent(kStopEvent, stop); }
    bool GetRetry() const { return (mEvents.load() & kRetryEvent) != 0; }
    void SetRetry(bool retry) { SetEvent(kRetryEvent, retry); }
    bool GetDataChanged() const { return (mEvents.load() & kDataChangedEvent) != 0; }
    void SetDataChanged(bool changed) { SetEvent(kDataChangedEvent, changed); }
    bool GetRequestFlag() const;
    void SetRequestFlag(bool flag);
    unsigned int GetRowCount() const;
    void SetRowCount(unsigned int rows);
    unsigned int GetFoundIndex() const;
    double GetFoundX() const;
    double GetFoundY() const;
    void SetFound(unsigned int index, double x, double y);
    // Always the largest finite double: distances are only compared inside a search.
    virtual double GetDataPointDistanceAtIndex(int index) const;

protected:
    // Why a pass over the rows ended.
    enum class ScanEnd
    {
        Complete,    // every row was read: report what was found
        Interrupted, // stop, retry or a newer request: no report
        DataChanged  // rows were deleted or a frame completed meanwhile: report nothing found
    };

    void run() override;
    virtual void CalculateNearestDataPoint();
    void Initialize();

    // The target and weights of the search in progress.
    struct Target
    {
        double x = 0.0;
        double y = 0.0;
        double xWeight = 0.0;
        double yWeight = 0.0;
        double DistanceTo(double px, double py) const
        {
            const double dx = (x - px) * xWeight;
            const double dy = (y - py) * yWeight;
            return dx * dx + dy * dy;
        }
    };

    // Reads `rows` rows block by block through `read` (first, count in/out; answers a data error code) and
    // hands each block to `scan` (first row, rows in the block), which answers false when it stopped early
    // on an event. A failed read sets the retry flag; a read of no rows ends the pass.
    ScanEnd ScanBlocks(unsigned int rows,
                       const std::function<unsigned int(unsigned int, unsigned int&)>& read,
                       const std::function<bool(unsigned int, unsigned int)>& scan);
    // True when the search must end here; `changed` then tells whether because data changed.
    bool ShouldEndSearch(bool& changed) const
    {
        const unsigned int events = mEvents.load(std::memory_order_relaxed);
        changed = (events & kInterruptEvents) == 0 && (events & kDataChangedEvent) != 0;
        return events != 0;
    }
    // The target is taken once per search: a new request restarts the search.
    Target CurrentTarget() const;
    // The stored found row with the flags given, ready to send.
    NearestDataPointFoundArgs MakeResult(bool found, bool hasSmallerX, bool hasLargerX) const;
    virtual void Report(bool found, bool hasSmallerX, bool hasLargerX);
    // One search over `rows` rows of the bundle, ending with a report unless it was interrupted.
    virtual void SearchAndReport(const ZData::IDataBundle2D& bundle, unsigned int rows);

private:
    static constexpr unsigned int kStopEvent = 1u;
    static constexpr unsigned int kRetryEvent = 2u;
    static constexpr unsigned int kDataChangedEvent = 4u;
    static constexpr unsigned int kRequestEvent = 8u;
    static constexpr unsigned int kInterruptEvents = kStopEvent | kRetryEvent | kRequestEvent;

    void SetEvent(unsigned int event, bool on);
    // Takes a waiting request; false when there is none.
    bool TakeRequest();
    // Waits until a request or stop arrives, or `ms` passed when ms > 0.
    void WaitForWork(unsigned long ms);
    void PauseAfterBlock();

    QMutex mResultMutex;
    std::unique_ptr<CompletionCallback> mCallback;
    std::unique_ptr<QMutex> mWaitMutex;
    std::unique_ptr<QReadWriteLock> mDataLock;
    QWaitCondition mWake;
    // Stop, retry, data changed and request pending: read in the inner loop as one word.
    std::atomic<unsigned int> mEvents{0};

    // Guarded by the data lock.
    ZData::IDataBundle2D* mBundle = nullptr;
    Target mRequested;
    Target mSearched;
    unsigned int mRowCount = 0;
    unsigned int mFoundIndex = 0;
    double mFoundX = 0.0;
    double mFoundY = 0.0;
    double mSpare1 = 0.0;
    double mSpare2 = 0.0;
    bool mRequestFlag = false;
    BlockPause mPause;

    QVector<ZDataValue> mXs;
    QVector<ZDataValue> mYs;
};
