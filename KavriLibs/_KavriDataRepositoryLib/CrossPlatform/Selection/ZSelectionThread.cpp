/*
 * Scans two columns on a worker thread for rows inside both value ranges and applies the outcome
 * on the owner thread. UpdateSelections stores a request and starts or wakes run, which has
 * CheckForSelections read block by block and collect the runs in mResults. A completed scan hands
 * a summary to the callback, and from there DoUpdateSelection drops it if stale or rebuilds both
 * sets and informs the selection manager. mMutex guards the request, the results and the writes to
 * the flags; mCallbackMutex guards the callback object. Neither a stop nor a newer request waits
 * for a scan to finish: the flags are tested at each row.
 */
#include "ZSelectionThread.h"
#include "IDataInfo.h"
#include "IDataRead.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ZDataBundle.h"
#include "ZDataError.h"
#include "ZDataInput.h"
#include "ZExperimentUIDManager.h"
#include "ZScopeAndSetReference.h"
#include "ZSelectionManager.h"
#include "ZSelectionSet.h"
#include <QMutexLocker>
#include <QVector>
#include <algorithm>

using namespace ZData;

namespace
{
constexpr auto kSameColumn = MatchCriteria::Enum(MatchCriteria::MatchSource | MatchCriteria::MatchDataSet);

bool IsTimeOrIndex(const IDataSource* source)
{
    if (source == nullptr)
        return false;
    const DataSourceType::Enum type = source->GetDataSourceType();
    return type == DataSourceType::TimeMeasurement || type == DataSourceType::Index;
}

// The token the runs of a column carry: a time or index column stands for the run's own time or index.
ZDataToken RunToken(IRepository* repository, IDataRead& column)
{
    IDataInfo* info = column.GetDataInfo();
    IDataSource* source = info != nullptr ? info->GetDataSource() : nullptr;
    if (source == nullptr)
        return ZDataToken();
    const ZDataToken token = info->GetDataToken();
    if (!IsTimeOrIndex(source) || repository == nullptr)
        return token;
    const ZDataToken stand = source->GetDataSourceType() == DataSourceType::TimeMeasurement
                                 ? repository->GetTimeDataToken()
                                 : repository->GetIndexDataToken();
    return repository->GetDataToken(stand.GetDataSourceID(), token.GetDataSetID());
}

bool HasExcludedFlag(const ZDataValue& value)
{
    return (value.GetAttributes() & ZDataValue::ExcludedFlag) != 0;
}
} // namespace

ZSelectionThread::ZSelectionThread(ZData::IRepository* repository, unsigned long stopWaitMs)
    : mRepository(repository), mStopWaitMs(stopWaitMs),
      mCallback(std::make_unique<ZThreadCompletionCallback<ZUpdateSelectionArgs>>(
          this, &ZSelectionThread::OnUpdateSelection, false))
{
}

ZSelectionThread::~ZSelectionThread()
{
    if (isRunning())
    {
        {
            // Setting the flag and waking under the mutex closes the gap between the worker's test
            // of mStop and its wait; otherwise the wake could be lost.
            QMutexLocker guard(&mMutex);
            mStop = true;
            mCancel = false;
            mWake.wakeAll();
        }
        // The worker only blocks inside a data read; destroying it while it runs would take the process down.
        if (!wait(mStopWaitMs))
            wait();
    }
    QMutexLocker guard(&mCallbackMutex);
    mCallback.reset();
}

void ZSelectionThread::UpdateSelections(const ZSelection& xSelection, const ZSelection& ySelection,
                                        IDataRead* xData, IDataRead* yData)
{
    QMutexLocker guard(&mMutex);
    mXSelection = xSelection;
    mYSelection = ySelection;
    mXData = xData;
    mYData = yData;
    mResults.clear();
    // A scan in progress sees this at its next row and gives up; run then goes round again with
    // the new request.
    mPending = true;
    // Both flags may be left over from an earlier stop, a cancel or the idle state, and either
    // would end the new scan at its first row.
    mStop = false;
    mCancel = false;
    if (!isRunning())
        start(QThread::InheritPriority);
    else
        mWake.wakeAll();
}

bool ZSelectionThread::StopWorkerThread()
{
    {
        QMutexLocker guard(&mMutex);
        mStop = true;
        mWake.wakeAll();
    }
    // The mutex is released before this wait, because the worker needs it to notice the stop and
    // leave. The results are cleared even if the wait times out.
    const bool ended = wait(mStopWaitMs);
    QMutexLocker guard(&mMutex);
    mResults.clear();
    return ended;
}

void ZSelectionThread::CancelScan()
{
    QMutexLocker guard(&mMutex);
    // Stays set until UpdateSelections clears it. A scan that sees it returns without invoking the
    // callback, so no update is sent for it.
    mCancel = true;
}

ZSelectionList ZSelectionThread::GetResults() const
{
    QMutexLocker guard(&mMutex);
    return mResults;
}

void ZSelectionThread::run()
{
    while (true)
    {
        {
            QMutexLocker guard(&mMutex);
            if (mStop)
                return;
            // Cleared before the scan, not after it, so that a request arriving meanwhile sets it
            // again and is not lost.
            mPending = false;
        }
        CheckForSelections();
        QMutexLocker guard(&mMutex);
        if (mPending)
            continue;
        if (mStop)
            return;
        mCancel = true;
        // The condition is tested again after each wake, since a wait can also return without a
        // request or a stop.
        while (!mPending && !mStop)
            mWake.wait(&mMutex);
    }
}

void ZSelectionThread::CheckForSelections()
{
    ZSelection x;
    ZSelection y;
    IDataRead* xData = nullptr;
    IDataRead* yData = nullptr;
    {
        QMutexLocker guard(&mMutex);
        // The scan works on copies taken in one lock, so x, y and their readers belong to the same
        // request. The early returns below leave the results empty and send no callback.
        mResults.clear();
        x = mXSelection;
        y = mYSelection;
        xData = mXData;
        yData = mYData;
    }
    if (x.type != ZSelection::ValueRange || !x.active || !y.active)
        return;
    ZSelectionManager* manager = ZSelectionManager::Instance();
    if (manager == nullptr || manager->GetSelectionSet(x.selectionID) == nullptr ||
        manager->GetSelectionSet(y.selectionID) == nullptr || xData == nullptr || yData == nullptr)
        return;

    // Rows are paired by index, so the shorter column sets the limit: with 120 x rows and 100 y
    // rows, rows 0 to 99 are scanned.
    const unsigned int total = std::min(xData->GetDataSize(), yData->GetDataSize());
    ZSelectionResult summary;
    // Starting values that the first run replaces through min and max. While no run has been
    // found, lower stays above upper.
    unsigned int lower = 0xFFFFFFFFu;
    unsigned int upper = 0;
    bool firstRun = true;
    const ZDataToken token = total > 0 ? RunToken(mRepository, *yData) : ZDataToken();
    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    for (unsigned int start = 0; start < total;)
    {
        unsigned int xCount = std::min(kBlockRows, total - start);
        unsigned int yCount = xCount;
        // A failed read abandons the scan without a callback, though runs from earlier blocks
        // remain in mResults.
        if (xData->GetDataRangeAtIndex(start, xCount, xs) != DataError::NoError ||
            yData->GetDataRangeAtIndex(start, yCount, ys) != DataError::NoError)
            return;
        // The reads' own counts are trusted only as far as the values they delivered.
        const int n = std::min({int(std::min(xCount, yCount)), xs.size(), ys.size(), int(total - start)});
        // An empty delivery would never advance start, so the loop ends here and what was found so
        // far is still reported.
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i)
        {
            if (Interrupted())
                return;
            if (!x.IsDataWithinSelectedDataRange(xs[i]) || !y.IsDataWithinSelectedDataRange(ys[i]))
                continue;
            const int runStart = i;
            bool excluded = HasExcludedFlag(xs[i]) || HasExcludedFlag(ys[i]);
            // Extends the run while the next row also matches, leaving i on the run's last row;
            // the outer loop then goes on after it. A run also ends at the block edge: matching
            // rows 9998 to 10003 become two runs, 9998 to 9999 and 10000 to 10003.
            while (i + 1 < n)
            {
                if (Interrupted())
                    return;
                if (!x.IsDataWithinSelectedDataRange(xs[i + 1]) ||
                    !y.IsDataWithinSelectedDataRange(ys[i + 1]))
                    break;
                ++i;
                // One excluded value in either column marks the whole run.
                excluded = excluded || HasExcludedFlag(xs[i]) || HasExcludedFlag(ys[i]);
            }
            // Turns positions within the block into column rows; both ends are inclusive.
            const unsigned int s = start + unsigned(runStart);
            const unsigned int e = start + unsigned(i);
            if (firstRun)
            {
                summary.firstIndex = s;
                summary.firstX = xs[runStart];
                summary.firstY = ys[runStart];
                firstRun = false;
            }
            lower = std::min(lower, s);
            upper = std::max(upper, e);
            summary.lastIndex = e;
            summary.lastX = xs[i];
            summary.lastY = ys[i];

            ZSelection run(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID(), token);
            run.SetIndexRange(s, e);
            run.referenceIndexes = true;
            run.internal = true;
            // The runs are made as children of the y selection, with y's token and active state.
            // RebuildSet makes its own for inputs whose indexes need mapping.
            run.parentSelectionID = y.selectionID;
            run.active = y.active;
            run.containsExcludedData = excluded;
            {
                QMutexLocker guard(&mMutex);
                mResults.push_back(run);
            }
            // Both ends count: 9998 to 9999 adds 2 and 10000 to 10003 adds 4, giving 6.
            summary.count += e - s + 1;
        }
        {
            QMutexLocker guard(&mMutex);
            // The bounds go into the stored selections, not the local copies, because the callback
            // arguments are copied from the stored ones.
            for (ZSelection* stored : {&mXSelection, &mYSelection})
            {
                stored->lowerIndex = lower;
                stored->upperIndex = upper;
            }
            if (mPending)
                return;
        }
        start += unsigned(n);
    }

    summary.midpointIndex = FindSelectionMidpoint(int(summary.count), summary.lastIndex, summary.lastX,
                                                  summary.lastY, summary.midpointX, summary.midpointY);
    ZUpdateSelectionArgs args;
    {
        QMutexLocker guard(&mMutex);
        args.xSelection = mXSelection;
        args.ySelection = mYSelection;
    }
    args.result = summary;
    // Held during the call so that the destructor, which resets the callback under the same mutex,
    // cannot destroy it halfway.
    QMutexLocker guard(&mCallbackMutex);
    if (mCallback)
        mCallback->Invoke(args);
}

// Finds the middle one of the selected rows, not the middle of the index span, by counting through
// the runs. With runs 10 to 12 and 20 to 24, count is 8 and half is 4; the first run covers 3
// rows, so the answer is 20 + (4 - 3) = row 21.
unsigned int ZSelectionThread::FindSelectionMidpoint(int count, unsigned int defaultIndex,
                                                     const ZDataValue& defaultX, const ZDataValue& defaultY,
                                                     ZDataValue& x, ZDataValue& y)
{
    x = defaultX;
    y = defaultY;
    // With one or two rows the defaults are the answer; the caller passes the last matching row.
    if (count < 3)
        return defaultIndex;
    const unsigned int half = unsigned(count) / 2;
    ZSelectionList runs;
    IDataRead* xData = nullptr;
    IDataRead* yData = nullptr;
    {
        QMutexLocker guard(&mMutex);
        // The copy lets the column reads below happen without holding the mutex.
        runs = mResults;
        xData = mXData;
        yData = mYData;
    }
    unsigned int before = 0;
    for (const ZSelection& run : runs)
    {
        if (run.type != ZSelection::IndexRange)
            continue;
        const unsigned int length = run.endIndex - run.beginIndex + 1;
        if (before + length > half)
        {
            const unsigned int row = run.beginIndex + (half - before);
            if (xData != nullptr)
                xData->GetDataAtIndex(row, x);
            if (yData != nullptr)
                yData->GetDataAtIndex(row, y);
            return row;
        }
        before += length;
    }
    // Reached when the runs hold too few rows, for instance because a newer request has cleared
    // mResults since the scan counted them.
    return defaultIndex;
}

void ZSelectionThread::OnUpdateSelection(ZUpdateSelectionArgs args)
{
    DoUpdateSelection(args.xSelection, args.ySelection, args.result);
}

void ZSelectionThread::RebuildSet(ZDataBundle& bundle, ZSelection& selection, bool skipTimeOrIndex)
{
    ZSelectionManager* manager = ZSelectionManager::Instance();
    ZDataInput* input = bundle.FindMatchingInput(selection.dataToken, kSameColumn);
    // DoUpdateSelection asks for the skip on x alone, so a time or index column on the x side gets
    // no rebuilt set, while one on the y side does.
    if (manager == nullptr || input == nullptr || (skipTimeOrIndex && IsTimeOrIndex(input->GetDataSource())))
        return;
    ZSelectionSet* set = manager->GetSelectionSetFromScopeAndSetReference(ZScopeAndSetReference(
        bundle.GetSelectionScope(), ZSelectionSetKey(bundle.GetPersistableDataTokenForInput(*input))));
    if (set == nullptr)
        return;
    // Takes this thread's mutex to cancel: before ours is held.
    set->DeleteAllSelectionsInSet();
    // Results hold the row numbers the scan used. With buffered storage these are translated to
    // reference indexes before they enter the set.
    const bool mapped = input->HasBufferedStorage();
    auto toReference = [&](ZSelection& s)
    {
        s.beginIndex = input->GetReferenceIndex(s.beginIndex, true);
        s.lowerIndex = input->GetReferenceIndex(s.lowerIndex, true);
        s.endIndex = input->GetReferenceIndex(s.endIndex, false);
        s.upperIndex = input->GetReferenceIndex(s.upperIndex, false);
        s.referenceIndexes = true;
    };
    QMutexLocker guard(&mMutex);
    // The selection is changed through the reference, so DoUpdateSelection afterwards passes the
    // translated indexes to the manager as well.
    if (mapped)
        toReference(selection);
    set->AddSelection(selection, false);
    const ZDataToken token = RunToken(mRepository, *input);
    for (const ZSelection& result : mResults)
    {
        if (!mapped)
        {
            // Without mapping the scan's own selections go in unchanged, keeping their IDs and y
            // as parent.
            set->AddSelection(result, false);
            continue;
        }
        // A new selection with its own ID is built instead of altering the result, which must keep
        // its scan indexes for the other column's rebuild. Its parent is the selection of the
        // column being rebuilt.
        ZSelection run(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID(), token);
        run.internal = true;
        run.parentSelectionID = selection.selectionID;
        run.active = selection.active;
        run.type = ZSelection::IndexRange;
        run.beginIndex = result.beginIndex;
        run.endIndex = result.endIndex;
        run.lowerIndex = result.lowerIndex;
        run.upperIndex = result.upperIndex;
        toReference(run);
        set->AddSelection(run, false);
    }
}

void ZSelectionThread::DoUpdateSelection(ZSelection xSelection, ZSelection ySelection,
                                         ZSelectionResult result)
{
    {
        QMutexLocker guard(&mMutex);
        // The result was queued, so a newer request may have replaced the selections since;
        // nothing of the old scan is applied then.
        if (xSelection != mXSelection || ySelection != mYSelection)
        {
            mPending = true;
            return;
        }
        if (!isRunning() || mStop)
            return;
    }
    // The y selection's bundle serves both columns. If it is null or of another type, the sets are
    // left alone but the manager is still told of the result.
    if (auto* bundle = dynamic_cast<ZDataBundle*>(ySelection.bundle))
    {
        RebuildSet(*bundle, ySelection, false);
        RebuildSet(*bundle, xSelection, true);
    }
    ZSelectionManager* manager = ZSelectionManager::Instance();
    if (manager == nullptr)
        return;
    manager->UpdateSelection(ySelection, !ySelection.internal, true, result);
    manager->UpdateSelection(xSelection, !xSelection.internal, true, result);
}
