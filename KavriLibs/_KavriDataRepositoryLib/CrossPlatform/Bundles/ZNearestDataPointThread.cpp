/*
 * Runs a loop on its own thread that takes the latest request, walks the bundle's rows in blocks
 * and reports the nearest one through a callback. Callers store the request under mDataLock and
 * signal it through the bits of mEvents, which the loop and the scan test.
 * CalculateNearestDataPoint checks the bundle and its size, then SearchAndReport gives ScanBlocks
 * a read and a scan step; a subclass can replace that method and keep the loop. A failed read
 * leads to a new pass from the first row after a delay, while a stop or newer request ends the
 * pass without a report.
 */
#include "ZNearestDataPointThread.h"
#include "IDataBundle2D.h"
#include "ZDataConstants.h"
#include "ZDoubleHelper.h"
#include "ZSystemUtility.h"

#include <QMutexLocker>
#include <QReadLocker>
#include <QWriteLocker>
#include <algorithm>
#include <limits>

namespace
{
constexpr double kFarthest = std::numeric_limits<double>::max();

// The nearest row so far and the x range of all rows read, over the blocks of one search.
struct NearestScan
{
    double distance = kFarthest;
    bool found = false;
    unsigned int index = 0;
    double x = 0.0;
    double y = 0.0;
    // The bounds start crossed over, so the first real x fails the quick range test and is
    // compared with both. A bound still at its start value means that no x has moved it.
    double lowestX = kFarthest;
    double highestX = -kFarthest;
};
} // namespace

ZNearestDataPointThread::ZNearestDataPointThread()
{
    Initialize();
}

void ZNearestDataPointThread::Initialize()
{
    mWaitMutex = std::make_unique<QMutex>();
    mDataLock = std::make_unique<QReadWriteLock>();
}

ZNearestDataPointThread::~ZNearestDataPointThread()
{
    Stop();
    // The search checks the stop flag at every row, so the end comes soon; leaving it running would let it
    // read freed memory.
    wait();
    SetCompletionCallback(nullptr);
}

void ZNearestDataPointThread::SetCompletionCallback(CompletionCallback* callback)
{
    std::unique_ptr<CompletionCallback> old;
    // Report holds this mutex while it invokes the callback, so replacing the callback waits for a
    // call in progress. Being declared after old, the lock is released before the old callback is
    // destroyed.
    QMutexLocker lock(&mResultMutex);
    old = std::move(mCallback);
    mCallback.reset(callback);
}

// The lock covers the pointer, not the bundle: a search already running keeps using the bundle it
// fetched, which must stay alive until that search ends.
void ZNearestDataPointThread::SetBundle(ZData::IDataBundle2D* bundle)
{
    QWriteLocker lock(mDataLock.get());
    mBundle = bundle;
}

ZData::IDataBundle2D* ZNearestDataPointThread::GetBundle() const
{
    QReadLocker lock(mDataLock.get());
    return mBundle;
}

void ZNearestDataPointThread::DoFindNearestDataPoint(double x, double y, double xWeight, double yWeight,
                                                     bool flag)
{
    SetRequestFlag(flag);
    SetPointToFind(x, y, xWeight, yWeight);
    SetStop(false);
    // Set after the flag and the point are stored, so a worker that sees the event finds the
    // complete request. The wake-up comes last, because a woken worker goes back to sleep if no
    // event is set.
    SetEvent(kRequestEvent, true);
    WakeThread();
}

void ZNearestDataPointThread::StopNearestDataPointThread()
{
    Stop();
}

void ZNearestDataPointThread::Stop()
{
    SetStop(true);
    WakeThread();
}

void ZNearestDataPointThread::WakeThread()
{
    // WaitForWork tests the events and starts to wait under this same mutex. Without it, a wake-up
    // could fall between the test and the wait and be lost.
    QMutexLocker lock(mWaitMutex.get());
    mWake.wakeAll();
}

void ZNearestDataPointThread::SetBlockPause(BlockPause pause)
{
    QWriteLocker lock(mDataLock.get());
    mPause = std::move(pause);
}

void ZNearestDataPointThread::SetEvent(unsigned int event, bool on)
{
    // Atomic bit operations change one event and leave those set by other threads as they are.
    if (on)
        mEvents.fetch_or(event);
    else
        mEvents.fetch_and(~event);
}

void ZNearestDataPointThread::SetPointToFind(double x, double y, double xWeight, double yWeight)
{
    QWriteLocker lock(mDataLock.get());
    mRequested = Target{x, y, xWeight, yWeight};
}

void ZNearestDataPointThread::GetPointToFind(double& x, double& y, double& xWeight, double& yWeight) const
{
    QReadLocker lock(mDataLock.get());
    x = mRequested.x;
    y = mRequested.y;
    xWeight = mRequested.xWeight;
    yWeight = mRequested.yWeight;
}

// Returns the point that TakeRequest fixed for this search, whereas GetPointToFind returns the
// latest one asked for.
ZNearestDataPointThread::Target ZNearestDataPointThread::CurrentTarget() const
{
    QReadLocker lock(mDataLock.get());
    return mSearched;
}

bool ZNearestDataPointThread::GetRequestFlag() const
{
    QReadLocker lock(mDataLock.get());
    return mRequestFlag;
}

void ZNearestDataPointThread::SetRequestFlag(bool flag)
{
    QWriteLocker lock(mDataLock.get());
    mRequestFlag = flag;
}

unsigned int ZNearestDataPointThread::GetRowCount() const
{
    QReadLocker lock(mDataLock.get());
    return mRowCount;
}

void ZNearestDataPointThread::SetRowCount(unsigned int rows)
{
    QWriteLocker lock(mDataLock.get());
    mRowCount = rows;
}

unsigned int ZNearestDataPointThread::GetFoundIndex() const
{
    QReadLocker lock(mDataLock.get());
    return mFoundIndex;
}

double ZNearestDataPointThread::GetFoundX() const
{
    QReadLocker lock(mDataLock.get());
    return mFoundX;
}

double ZNearestDataPointThread::GetFoundY() const
{
    QReadLocker lock(mDataLock.get());
    return mFoundY;
}

void ZNearestDataPointThread::SetFound(unsigned int index, double x, double y)
{
    QWriteLocker lock(mDataLock.get());
    mFoundIndex = index;
    mFoundX = x;
    mFoundY = y;
}

double ZNearestDataPointThread::GetDataPointDistanceAtIndex(int) const
{
    return kFarthest;
}

// Clears the event and copies the point under the lock that SetPointToFind also needs. A point
// stored later has its event set later still, so it is taken in the next round and not lost. An
// earlier data change is dropped too, as the new search starts from the first row anyway.
bool ZNearestDataPointThread::TakeRequest()
{
    QWriteLocker lock(mDataLock.get());
    if ((mEvents.load() & kRequestEvent) == 0)
        return false;
    mEvents.fetch_and(~(kRequestEvent | kDataChangedEvent));
    mSearched = mRequested;
    return true;
}

void ZNearestDataPointThread::WaitForWork(unsigned long ms)
{
    QMutexLocker lock(mWaitMutex.get());
    // Work that came during the last pass is seen here, so the loop does not sleep on it. With ms
    // at 0 the wait has no time limit; a wake-up without cause is harmless, as run tests
    // everything again.
    if ((mEvents.load() & (kStopEvent | kRequestEvent)) != 0)
        return;
    if (ms > 0)
        mWake.wait(mWaitMutex.get(), ms);
    else
        mWake.wait(mWaitMutex.get());
}

void ZNearestDataPointThread::run()
{
    // Stays true through a retry, so the same point is searched again without a new request.
    bool searching = false;
    while (!GetStop())
    {
        if (TakeRequest())
            searching = true;
        if (searching)
            CalculateNearestDataPoint();
        if (GetStop())
            break;
        if (GetRetry())
        {
            // Cleared before the next pass, since CalculateNearestDataPoint does not search while
            // a retry is marked. A stop or a new request cuts the delay short.
            SetRetry(false);
            WaitForWork(kRetryDelayMs);
            continue;
        }
        searching = false;
        WaitForWork(0);
    }
}

void ZNearestDataPointThread::PauseAfterBlock()
{
    // Copied under the lock and called outside it, so a long pause does not block the setters, and
    // the pause function may call them itself.
    BlockPause pause;
    {
        QReadLocker lock(mDataLock.get());
        pause = mPause;
    }
    if (pause)
        pause();
    else
        ZSystemUtility::SleepMilliseconds(kBlockPauseMs);
}

// With blocks of 4 and 10 rows, the reads start at 0, 4 and 8, the last asking for 2 rows. If the
// first read lowers count to 3, the next one starts at row 3. With no rows at all, the result is
// Complete and nothing is read.
ZNearestDataPointThread::ScanEnd
ZNearestDataPointThread::ScanBlocks(unsigned int rows,
                                    const std::function<unsigned int(unsigned int, unsigned int&)>& read,
                                    const std::function<bool(unsigned int, unsigned int)>& scan)
{
    bool changed = false;
    for (unsigned int first = 0; rows > 0;)
    {
        // A data change alone does not end the search here; the block is read, and the scan, which
        // tests the events at each row, stops on it.
        if (ShouldEndSearch(changed) && !changed)
            return ScanEnd::Interrupted;
        unsigned int count = std::min(rows, kBlockRows);
        if (read(first, count) != 0)
        {
            // Makes run wait and search again from the first row; nothing is reported for this
            // pass.
            SetRetry(true);
            return ScanEnd::Interrupted;
        }
        if (!scan(first, count))
        {
            // The scan only says that it stopped; this call finds out whether a data change was
            // the cause.
            ShouldEndSearch(changed);
            return changed ? ScanEnd::DataChanged : ScanEnd::Interrupted;
        }
        // A read that gives no rows would give none again: the rows there are have been searched.
        if (count == 0)
            break;
        PauseAfterBlock();
        first += count;
        // The subtraction is capped, because a read that raised count above rows would make the
        // unsigned number wrap round.
        rows -= std::min(rows, count);
    }
    return ScanEnd::Complete;
}

// Index, x and y are the stored ones, so when found is false they still hold the last successful
// search's values and must not be used.
NearestDataPointFoundArgs ZNearestDataPointThread::MakeResult(bool found, bool hasSmallerX,
                                                              bool hasLargerX) const
{
    NearestDataPointFoundArgs args;
    {
        QReadLocker lock(mDataLock.get());
        args.index = int(mFoundIndex);
        args.x = mFoundX;
        args.y = mFoundY;
        args.spare1 = mSpare1;
        args.spare2 = mSpare2;
        args.requestFlag = mRequestFlag;
    }
    args.found = found;
    args.hasSmallerX = hasSmallerX;
    args.hasLargerX = hasLargerX;
    return args;
}

void ZNearestDataPointThread::Report(bool found, bool hasSmallerX, bool hasLargerX)
{
    const NearestDataPointFoundArgs args = MakeResult(found, hasSmallerX, hasLargerX);
    QMutexLocker lock(&mResultMutex);
    if (mCallback)
        mCallback->Invoke(args);
}

void ZNearestDataPointThread::CalculateNearestDataPoint()
{
    const ZData::IDataBundle2D* bundle = GetBundle();
    if (bundle == nullptr)
    {
        Report(false, false, false);
        return;
    }
    const unsigned int rows = bundle->GetAlignedDataSize();
    // With no size to be had, the pass ends without a report or a retry, and the loop waits for
    // the next event.
    if (rows == kSizeNotAvailable)
        return;
    SetRowCount(rows);
    // With the request flag set, the pass only records the row count and searches nothing.
    if (GetRequestFlag() || (mEvents.load() & (kStopEvent | kRetryEvent)) != 0)
        return;
    SearchAndReport(*bundle, rows);
}

void ZNearestDataPointThread::SearchAndReport(const ZData::IDataBundle2D& bundle, unsigned int rows)
{
    const Target target = CurrentTarget();
    NearestScan best;
    const auto read = [this, &bundle](unsigned int first, unsigned int& count) -> unsigned int
    { return bundle.GetDataPointRangeAtIndex(first, count, mXs, mYs); };
    const auto scan = [&best, &target, this](unsigned int first, unsigned int count)
    {
        const unsigned int usable = std::min({count, unsigned(mXs.size()), unsigned(mYs.size())});
        // Kept in locals for the block: the rows' doubles could alias anything reached by reference.
        NearestScan s = best;
        const Target t = target;
        const ZDataValue* xs = mXs.constData();
        const ZDataValue* ys = mYs.constData();
        bool whole = true;
        for (unsigned int i = 0; i < usable; ++i)
        {
            // Any event ends the block; ScanBlocks sorts out which kind it was. Relaxed order is
            // enough, as no other data are read on the strength of this test.
            if (mEvents.load(std::memory_order_relaxed) != 0)
            {
                whole = false;
                break;
            }
            const double x = xs[i].GetRealOrNaN();
            const double y = ys[i].GetRealOrNaN();
            // Excluded rows still tell whether the data reach beyond the found row. Inside the range seen so
            // far neither bound moves, whatever the tolerance; NaN takes the tolerant path.
            if (!(x >= s.lowestX && x < s.highestX))
            {
                if (ZDoubleHelper::Compare(x, s.lowestX, ZData::MaxMeasurementEpsilon) < 0)
                    s.lowestX = x;
                if (ZDoubleHelper::Compare(x, s.highestX, ZData::MaxMeasurementEpsilon) > 0)
                    s.highestX = x;
            }
            if (((xs[i].GetAttributes() | ys[i].GetAttributes()) & ZDataValue::ExcludedFlag) != 0)
                continue;
            const double d = t.DistanceTo(x, y);
            // Strictly nearer: the earliest of equally near rows stays, and NaN never wins.
            if (d < s.distance)
            {
                s.distance = d;
                s.found = true;
                s.index = first + i;
                s.x = x;
                s.y = y;
            }
        }
        // Carries the nearest row and the x range over to the next block.
        best = s;
        return whole;
    };
    switch (ScanBlocks(rows, read, scan))
    {
    case ScanEnd::Interrupted:
        return;
    case ScanEnd::DataChanged:
        Report(false, false, false);
        return;
    case ScanEnd::Complete:
        break;
    }
    if (!best.found)
    {
        Report(false, false, false);
        return;
    }
    // Must come before Report, which takes the index and position from the stored members.
    SetFound(best.index, best.x, best.y);
    // With x values from 1 to 7, a found x of 3 sets both flags, while a found x of 1 sets only
    // the larger one. The test against the start value keeps an untouched bound from counting as a
    // neighbour.
    const bool smaller = best.lowestX != kFarthest &&
                         ZDoubleHelper::Compare(best.lowestX, best.x, ZData::MaxMeasurementEpsilon) < 0;
    const bool larger = best.highestX != -kFarthest &&
                        ZDoubleHelper::Compare(best.highestX, best.x, ZData::MaxMeasurementEpsilon) > 0;
    Report(true, smaller, larger);
}
