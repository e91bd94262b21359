/*
 * Searches histogram bars in blocks and reports through a callback of its own, with the request
 * loop, block loop and event flags coming from the base worker. SearchAndReport passes ScanBlocks
 * a read step that fills the member vectors and a scan step that compares them with the target.
 * Bars of a stacked histogram may have a second set of positions, and the result says which set
 * won, so that the finder knows whether to fetch the unadjusted y.
 */
#include "ZNearestDataPointHistogramThread.h"
#include "IDataBundleHistogram.h"

#include <QMutexLocker>
#include <algorithm>
#include <limits>

ZNearestDataPointHistogramThread::~ZNearestDataPointHistogramThread()
{
    // The search runs this class's code: it must end before the base's destructor waits for it.
    Stop();
    wait();
    SetHistogramCompletionCallback(nullptr);
}

void ZNearestDataPointHistogramThread::SetHistogramCompletionCallback(HistogramCompletionCallback* callback)
{
    std::unique_ptr<HistogramCompletionCallback> old;
    // Locked after old is declared, so the mutex is released before the previous callback is
    // destroyed.
    QMutexLocker lock(&mHistogramResultMutex);
    old = std::move(mHistogramCallback);
    mHistogramCallback.reset(callback);
}

// Sends the base's own reports, such as the one for a null bundle, to the histogram callback too.
void ZNearestDataPointHistogramThread::Report(bool found, bool, bool)
{
    ReportHistogram(found, false);
}

void ZNearestDataPointHistogramThread::ReportHistogram(bool found, bool unadjustedYWanted)
{
    HistogramNearestDataPointFoundArgs args;
    // Fills the base part of the result; the histogram field is set separately.
    static_cast<NearestDataPointFoundArgs&>(args) = MakeResult(found, false, false);
    args.unadjustedYWanted = unadjustedYWanted;
    QMutexLocker lock(&mHistogramResultMutex);
    if (mHistogramCallback)
        mHistogramCallback->Invoke(args);
}

void ZNearestDataPointHistogramThread::SearchAndReport(const ZData::IDataBundle2D& bundle, unsigned int rows)
{
    const auto* histogram = dynamic_cast<const ZData::IDataBundleHistogram*>(&bundle);
    if (histogram == nullptr)
    {
        ReportHistogram(false, false);
        return;
    }
    const Target target = CurrentTarget();
    double best = std::numeric_limits<double>::max();
    bool found = false;
    bool fromSecond = false;
    unsigned int foundIndex = 0;
    double foundX = 0.0;
    double foundY = 0.0;
    bool stacked = false;
    bool second = false;

    const auto read = [&](unsigned int first, unsigned int& count) -> unsigned int
    {
        // Read again for each block; the value from the last block decides what is reported at the
        // end.
        stacked = histogram->GetHistogramMode() == ZData::IDataBundleHistogram::Stacked;
        // Every block's first read gives the middles, whatever the previous block's second read asked for.
        bool top = false;
        const unsigned int primary =
            histogram->GetDataPointRangeAtIndexForHistogramNearestPoint(first, count, mXs, mYs, top);
        if (primary != 0)
            return primary;
        second = stacked && histogram->GetReservedFlag();
        if (!second)
            return 0;
        top = true;
        // A separate count, so the second read cannot change the number of rows by which
        // ScanBlocks advances.
        unsigned int secondCount = count;
        return histogram->GetDataPointRangeAtIndexForHistogramNearestPoint(first, secondCount, mSecondXs,
                                                                           mSecondYs, top);
    };
    const auto consider = [&](const ZDataValue& xv, const ZDataValue& yv, unsigned int row, bool isSecond)
    {
        const double x = xv.GetRealOrNaN();
        const double y = yv.GetRealOrNaN();
        const double d = target.DistanceTo(x, y);
        // Strictly nearer wins, so of equal distances the earlier row stays, and within a row the
        // primary position beats the second. A NaN distance fails the test.
        if (d < best)
        {
            best = d;
            found = true;
            fromSecond = isSecond;
            foundIndex = row;
            foundX = x;
            foundY = y;
        }
    };
    const auto scan = [&, this](unsigned int first, unsigned int count)
    {
        // A read may deliver fewer values than it counts; the smallest of the three numbers keeps
        // the indexing inside both vectors.
        const unsigned int usable = std::min({count, unsigned(mXs.size()), unsigned(mYs.size())});
        const unsigned int secondUsable =
            second ? std::min({count, unsigned(mSecondXs.size()), unsigned(mSecondYs.size())}) : 0u;
        bool changed = false;
        for (unsigned int i = 0; i < std::max(usable, secondUsable); ++i)
        {
            // The local flag is not passed on: ScanBlocks asks again after a false return to tell
            // a data change from an interruption.
            if (ShouldEndSearch(changed))
                return false;
            const unsigned int row = first + i;
            bool testPrimary = i < usable;
            if (testPrimary && stacked)
            {
                // An empty bar of a stacked histogram has no segment of its own to point at.
                ZDataValue unadjustedX;
                ZDataValue unadjustedY;
                if (histogram->GetNonAdjustedDataPoint(row, unadjustedX, unadjustedY) == 0 &&
                    unadjustedY.GetRealOrNaN() == 0.0)
                    testPrimary = false;
            }
            if (testPrimary)
                consider(mXs[int(i)], mYs[int(i)], row, false);
            if (i < secondUsable)
                consider(mSecondXs[int(i)], mSecondYs[int(i)], row, true);
        }
        return true;
    };
    switch (ScanBlocks(rows, read, scan))
    {
    case ScanEnd::Interrupted:
        // Nothing is reported, since a stop, a newer request or a retry follows.
        return;
    case ScanEnd::DataChanged:
        ReportHistogram(false, false);
        return;
    case ScanEnd::Complete:
        break;
    }
    if (found)
        SetFound(foundIndex, foundX, foundY);
    // In a stacked histogram, a hit on a primary position asks for the unadjusted y, while a hit
    // on a second position keeps the y that was found.
    ReportHistogram(found, found && stacked && !fromSecond);
}
