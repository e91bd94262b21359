/*
 * Feeds a data set from a stream provider. Each arriving block is cut to the stretch between the
 * keep-from value and the stop time and appended to the live segment; a burst's start and end open
 * and close a frame, which may swap two buffers so that the last complete frame stays readable.
 * Other methods move the end of an interval column and cut data behind a new stop time. Segments
 * change under the write lock and events follow its release. The owner hears of the stop time
 * once, guarded by mStopTimeReported.
 */
#include "IDataStreamProvider.h"
#include "ZDataSet.h"
#include "ZDataStorageFactory.h"
#include "ZDoubleHelper.h"
#include "ZIntervalCache.h"
#include "ZVectorPath.h"
#include "_DataSetEpsilon.h"
#include <QDebug>
#include "ZRecursiveReadWriteLock.h"

#include <algorithm>
#include <type_traits>

#ifdef KAVRI_VECTOR_PATHS
#include <immintrin.h>
#endif

using ZData::DataError;
using ZData::DataValueChangeAction;
using ZData::NoDataIndex;

namespace
{
// True when no time is smaller than the one before it (and none is NaN).
bool TimesAscendFrom(const ZPointEx<double>* points, int from, int count)
{
    // Combining with &= instead of leaving early keeps the loop free of branches. A comparison
    // with NaN is false, so a NaN time clears the result. Starting at 1 or later guarantees a
    // predecessor, and blocks of 0 or 1 points count as ascending.
    bool ascending = true;
    for (int i = std::max(from, 1); i < count; ++i)
        ascending &= points[i - 1].x <= points[i].x;
    return ascending;
}

#ifdef KAVRI_VECTOR_PATHS
// The vector version reads the points as one flat run of doubles, time and value by turns; any
// padding would put values into the lanes of the times.
static_assert(sizeof(ZPointEx<double>) == 2 * sizeof(double) &&
                  std::is_standard_layout<ZPointEx<double>>::value,
              "a block's points are its times and values in turn");

// Two steps at a time: each register holds two points and is compared with the two points before them;
// only the lanes of the times count.
[[gnu::target("avx2")]] bool TimesAscendAvx2(const ZPointEx<double>* points, int count)
{
    const double* numbers = &points[0].x;
    __m256d ascending = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    int i = 1;
    // For 6 points, i = 1 compares points 0 and 1 with 1 and 2, and i = 3 compares 2 and 3 with 3
    // and 4. The loop then stops at i = 5, and the scalar version checks the last pair, 4 and 5.
    for (; i + 2 <= count; i += 2)
    {
        const __m256d before = _mm256_loadu_pd(numbers + 2 * (i - 1));
        const __m256d after = _mm256_loadu_pd(numbers + 2 * i);
        ascending = _mm256_and_pd(ascending, _mm256_cmp_pd(before, after, _CMP_LE_OQ));
    }
    // Bits 0 and 2 of the mask belong to the times. Bits 1 and 3 compare the values, which may
    // rise or fall freely.
    return (_mm256_movemask_pd(ascending) & 0x5) == 0x5 && TimesAscendFrom(points, i, count);
}
#endif

bool TimesAscend(const ZPointEx<double>* points, int count)
{
#ifdef KAVRI_VECTOR_PATHS
    // The function is compiled for AVX2 whatever the file's own target is, so it may be called
    // only after this run-time check; a processor without AVX2 would stop on its instructions.
    if (ZVectorPath::InEffect() >= ZVectorPath::Avx2)
        return TimesAscendAvx2(points, count);
#endif
    return TimesAscendFrom(points, 1, count);
}

// The first index from `from` on whose time lies after `limit` (tolerance 1e-9), or `end`; the times
// ascend, so only the ends are compared unless the limit falls inside.
template <typename TimeAt> int FirstAfter(const TimeAt& timeAt, int from, int end, double limit)
{
    // At least one index must lie between from and end, since both end times are read. Most blocks
    // need just these two comparisons.
    if (ZDoubleHelper::Compare(timeAt(from), limit, kEpsilon) > 0)
        return from;
    if (ZDoubleHelper::Compare(timeAt(end - 1), limit, kEpsilon) <= 0)
        return end;
    // Here the first time is known not to lie after the limit and the last one is known to do so.
    // For times 0 to 4 and a limit of 2.5, lo is 1 and hi is 4; mid 2 raises lo to 3, mid 3 lowers
    // hi to 3, and 3 is returned.
    int lo = from + 1;
    int hi = end - 1;
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (ZDoubleHelper::Compare(timeAt(mid), limit, kEpsilon) > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}
} // namespace

// A null provider leaves an existing connection as it is. The provider is not owned, so it has to
// live until DisconnectFromProvider has removed the three delegates.
void ZDataSet::ConnectToProvider(Vorlan::IDataStreamProvider* provider)
{
    if (!provider)
        return;
    // Removes the delegates from the former provider, so no block is received twice. It also
    // empties the keep-from value, which therefore has to be set after connecting.
    DisconnectFromProvider();
    mProvider = provider;
    provider->NewData.AddDelegate(MakeDelegate(this, &ZDataSet::OnNewData));
    provider->BurstStarted.AddDelegate(MakeDelegate(this, &ZDataSet::OnBurstStarted));
    provider->BurstDone.AddDelegate(MakeDelegate(this, &ZDataSet::OnBurstDone));
}

void ZDataSet::DisconnectFromProvider()
{
    if (mProvider)
    {
        mProvider->NewData.RemoveDelegate(MakeDelegate(this, &ZDataSet::OnNewData));
        mProvider->BurstStarted.RemoveDelegate(MakeDelegate(this, &ZDataSet::OnBurstStarted));
        mProvider->BurstDone.RemoveDelegate(MakeDelegate(this, &ZDataSet::OnBurstDone));
        mProvider = nullptr;
    }
    // Reset even when no provider was connected.
    mCurrentPreviewValue.SetEmpty();
    mKeepFromValue.SetEmpty();
}

// Finds the stretch to keep as a start and a run length, then appends it as one piece. Nothing
// happens without a live segment.
void ZDataSet::OnNewData(Vorlan::IDataStreamProvider&, Vorlan::ZNewDataEventArgs& args)
{
    ZPointEx<double>* points = args.GetPoints();
    const int count = args.GetCount();
    if (!points || count <= 0 || !mLiveSegment)
        return;

    // Points arrive in time order: the keep-from value drops a leading stretch, the stop time ends the block.
    int start = 0;
    int run = 0;
    bool stopReached = false;
    const bool useKeepFrom = mKeepFromValue.IsValidNumber();
    const double keepFrom = mKeepFromValue.GetValue();
    // The offset shifts the times for the two cuts; the provider's array itself is not altered.
    const double offset = mTimeOffset;
    const auto timeAt = [points, offset](int i) { return points[i].x + offset; };
    // With times 1 to 6, a keep-from value of 2 and a stop time of 5, start is 2 and end is 5.
    // That keeps the three points 3, 4 and 5, and the 6 left over shows that the stop time was
    // reached.
    if (TimesAscend(points, count))
    {
        // Both cuts lie where a comparison changes its answer once: found from the block's ends.
        if (useKeepFrom)
            start = FirstAfter(timeAt, 0, count, keepFrom);
        // A block that lies wholly at or before the keep-from value leaves start at count and run
        // at 0, so nothing is appended. It also keeps FirstAfter from being called on an empty
        // range.
        if (start < count)
        {
            const int end = FirstAfter(timeAt, start, count, mStopTime);
            run = end - start;
            stopReached = end < count || ZDoubleHelper::Compare(timeAt(count - 1), mStopTime, kEpsilon) == 0;
        }
    }
    else
    {
        // Unordered times need every point looked at. Only leading points are dropped: with a
        // keep-from value of 2, the times 1, 3, 2, 4 give start 1 and run 3. The later 2 is kept,
        // because the run has to stay contiguous.
        for (int i = 0; i < count; ++i)
        {
            const double t = timeAt(i);
            if (useKeepFrom && run == 0 && ZDoubleHelper::Compare(t, keepFrom, kEpsilon) <= 0)
            {
                ++start;
                continue;
            }
            const int c = ZDoubleHelper::Compare(t, mStopTime, kEpsilon);
            if (c < 0)
            {
                ++run;
            }
            else if (c == 0)
            {
                ++run;
                stopReached = true;
            }
            else
            {
                stopReached = true;
                break;
            }
        }
    }

    bool cleared = false;
    // The request is used up by the first block, whether or not any of its points are kept. Old
    // data is cleared just for an interval column.
    if (mClearOnFirstData)
    {
        mClearOnFirstData = false;
        if (mLiveSegment->GetIndependentStorage() &&
            mLiveSegment->GetIndependentStorage()->GetStorageType() == IDataStorage::StorageType::Interval)
        {
            ClearAllData();
            cleared = true;
        }
    }
    ZDataSegment* live = mLiveSegment;
    // Read after the clearing, so that the appended range in the event starts behind what is
    // really left.
    const unsigned int oldEnd = live->GetEndIndex();
    const unsigned int attributes = mPreviewIntake ? ZDataValue::PreviewFlag : 0u;

    unsigned int result = DataError::NoError;
    ZWriteLocker locker(mLock.get());
    // After clearing, the column takes its step from the owner again, before new points are
    // counted against it.
    if (cleared && mOwner)
    {
        if (auto* interval = dynamic_cast<ZIntervalCache*>(live->GetIndependentStorage()))
            interval->SetInterval(mOwner->GetRegularInterval());
    }
    if (run > 0)
    {
        // The segment gets a flat range of doubles with a stride of 2 per point. For start 2 and
        // run 3 it begins at the time of point 2 and ends 6 doubles later.
        double* first = &points[start].x;
        double* end = first + 2 * run;
        result = live->AppendRawDataRange(first, end, run, 2, attributes);
    }
    const unsigned int newEnd = live->GetEndIndex();
    locker.Unlock();

    // A storage that cannot grow loses the block; the owner turns this into the repository's error.
    if (result != DataError::NoError)
    {
        qDebug() << "ZDataSet::OnNewData: block of" << run << "points not stored, error" << result;
        ReportOverflow(result);
    }
    // Compares the ends from before and after, so a block that added nothing raises no event.
    if (newEnd != NoDataIndex && oldEnd + 1 <= newEnd)
        RaiseChanged(oldEnd + 1, newEnd, DataValueChangeAction::Appended, true);
    // Comes last, so the owner finds the final points already stored when it is told.
    if (stopReached && !mStopTimeReported && mOwner)
    {
        mStopTimeReported = true;
        mOwner->_NotifyReceivedStopTime();
    }
}

void ZDataSet::OnBurstStarted(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs&)
{
    StartDataFrame();
}

void ZDataSet::OnBurstDone(Vorlan::IVorlan&, Vorlan::MeasurementEventArgs&)
{
    EndDataFrame();
}

// Makes an empty counterpart with storages of the same kinds. Null comes back if there is no
// segment or if either storage cannot be created; the smart pointers then free the other one.
std::unique_ptr<ZDataSegment> ZDataSet::CreateLikeSegment(const ZDataSegment* segment)
{
    if (!segment)
        return nullptr;
    std::unique_ptr<IDataStorage> dependent(
        ZDataStorageFactory::CreateDataStorageFromStorage(segment->GetDependentStorage()));
    std::unique_ptr<IDataStorage> independent;
    auto* interval = dynamic_cast<ZIntervalCache*>(segment->GetIndependentStorage());
    const double wanted = mOwner ? mOwner->GetRegularInterval() : 0.0;
    // An interval column whose step differs from the owner's is not copied but created with the
    // owner's step.
    if (interval && mOwner && !(interval->GetInterval() == wanted))
        independent.reset(ZDataStorageFactory::CreateIntervalDataStorage(wanted));
    else
        independent.reset(
            ZDataStorageFactory::CreateDataStorageFromStorage(segment->GetIndependentStorage()));
    if (!dependent || !independent)
        return nullptr;
    return CreateSegment(dependent.release(), independent.release());
}

void ZDataSet::StartDataFrame()
{
    mFrameInProgress = true;
    ZWriteLocker locker(mLock.get());
    // Both pointers being equal means there is no second buffer yet, so one is created for the
    // frame about to start. If that fails, the data set goes on with a single segment, which is
    // cleared below.
    if (mLiveSegment && mCompletedSegment == mLiveSegment)
    {
        if (std::unique_ptr<ZDataSegment> completed = CreateLikeSegment(mLiveSegment))
        {
            completed->SetFirstIndex(0);
            mCompletedBuffer = std::move(completed);
            mCompletedSegment = mCompletedBuffer.get();
        }
    }
    if (mLiveSegment)
    {
        if (auto* interval = dynamic_cast<ZIntervalCache*>(mLiveSegment->GetIndependentStorage()))
        {
            if (mOwner && !(interval->GetInterval() == mOwner->GetRegularInterval()))
                interval->SetInterval(mOwner->GetRegularInterval());
        }
        // The frame start clears the segment itself, so a pending clear on the first block would
        // be done twice.
        mClearOnFirstData = false;
        mLiveSegment->ClearAllData();
        ++mFrameCounter;
        mLiveSegment->SetFrameNumber(mFrameCounter);
    }
    locker.Unlock();
    if (FrameBegin.HasDelegates())
        FrameBegin.Raise(*this);
}

// Exchanges the two buffers: the filled segment leaves the list and becomes the completed one, and
// the former completed buffer takes its place as the live segment. Without a second buffer, just
// the flag and the event remain.
void ZDataSet::EndDataFrame()
{
    mFrameInProgress = false;
    if (mCompletedBuffer && !mSegments.isEmpty())
    {
        ZWriteLocker locker(mLock.get());
        std::unique_ptr<ZDataSegment> filled = mSegments.takeLast();
        // The filled segment has already left the list, so the newcomer starts behind the segment
        // before it. If that one starts at 0 and holds 100 values, the first index is 100.
        mCompletedBuffer->SetFirstIndex(
            mSegments.isEmpty() ? 0 : mSegments.last()->GetFirstIndex() + mSegments.last()->GetSize());
        mSegments.append(std::move(mCompletedBuffer));
        mCompletedBuffer = std::move(filled);
        mCompletedSegment = mCompletedBuffer.get();
        mLiveSegment = mSegments.last();
    }
    if (FrameEnd.HasDelegates())
        FrameEnd.Raise(*this);
}

void ZDataSet::StopDoubleBuffering()
{
    if (!mCompletedBuffer || mSegments.isEmpty())
        return;
    ZWriteLocker locker(mLock.get());
    // The live segment is discarded and the completed one takes its place. Being declared after
    // the lock, it is destroyed before the lock is released. Afterwards the live and completed
    // pointers are equal, which StartDataFrame reads as having no second buffer.
    const std::unique_ptr<ZDataSegment> taken = mSegments.takeLast();
    mSegments.append(std::move(mCompletedBuffer));
    mLiveSegment = mCompletedSegment;
    AdjustSegmentIndexes();
}

// While previews are taken in under a keep task, the time goes to that task and the data set's own
// stop time stays. Otherwise the time is stored, and for a time column the values behind it are
// deleted.
void ZDataSet::SetStopTime(double t)
{
    if (mPreviewIntake && mKeepTask)
    {
        mKeepTask->stopTime = t;
        return;
    }
    mStopTime = t;
    if (mIndependentType != ZData::IndependentVariableType::Time)
        return;
    const unsigned int index = _GetIndexOfNearestIndependentValue(ZDataValue(t), true, true, true);
    if (index == NoDataIndex)
        return;
    ZDataValue value;
    if (_GetIndependentValueAtIndex(index, value, true) != DataError::NoError)
        return;
    // Never cut a value at or before the stop time, whatever the storage's nearest answer was.
    const unsigned int from =
        ZDoubleHelper::Compare(value.GetRealOrNaN(), t, kEpsilon) <= 0 ? index + 1 : index;
    const unsigned int size = GetDataSizeFullAccess();
    if (size == 0 || from > size - 1)
        return;
    ZData::ZDeletedDataTransactionID id;
    _DeleteDataRange(id, from, size - 1, false, false, true);
}

void ZDataSet::SetTimeZeroOffset(double zero)
{
    // A zero point of 5 gives an offset of -5, so a point at 7 is compared as 2. Other kinds of
    // independent variable keep their offset.
    if (mIndependentType == ZData::IndependentVariableType::Time)
        mTimeOffset = -zero;
}

// Moves the end of the last segment, which can lengthen or shorten it, and announces the
// difference between the old and the new end index.
unsigned int ZDataSet::_SetReceiverIntervalStorageEndValue(const ZDataValue& end, bool flag, bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    ZWriteLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return DataError::UnitializedStorage;
    ZDataSegment* segment = mSegments.last();
    const unsigned int oldEnd = segment->GetEndIndex();
    ZDataValue present;
    unsigned int result = segment->GetDependentStorage()->GetDataAtIndex(
        segment->GetSize() == 0 ? 0 : segment->GetSize() - 1, present);
    // An empty segment has no last value to read, so a failure counts only when there are values.
    if (result != DataError::NoError && segment->GetSize() != 0)
    {
        locker.Unlock();
        ReportOverflow(result);
        return result;
    }
    // The end never passes the stop time; a clipped value keeps its attributes.
    ZDataValue clipped = end;
    if (ZDoubleHelper::Compare(end.GetRealOrNaN(), mStopTime, kEpsilon) >= 0)
        clipped = ZDataValue(end.GetAttributes(), mStopTime);
    const int c = ZDoubleHelper::Compare(clipped.GetRealOrNaN(), present.GetRealOrNaN(), kEpsilon);
    result = DataError::NoError;
    // An end equal to the present one, within the tolerance, changes nothing. An empty segment is
    // set in any case, as it had no value to compare with.
    if (c != 0 || segment->GetSize() == 0)
        result = segment->SetIntervalEndValue(clipped, flag);
    const unsigned int newEnd = segment->GetEndIndex();
    locker.Unlock();
    if (result != DataError::NoError)
    {
        ReportOverflow(result);
        return result;
    }
    // From an old end of 9, a new end of 6 reports 7 to 9 as deleted, and a new end of 12 reports
    // 10 to 12 as appended. An emptied segment reports everything from its first index.
    if (newEnd != oldEnd)
    {
        if (oldEnd != NoDataIndex && (newEnd == NoDataIndex || newEnd < oldEnd))
            RaiseChanged(newEnd == NoDataIndex ? segment->GetFirstIndex() : newEnd + 1, oldEnd,
                         DataValueChangeAction::Deleted);
        else
            RaiseChanged(oldEnd + 1, newEnd, DataValueChangeAction::Appended);
    }
    if (ZDoubleHelper::Compare(end.GetRealOrNaN(), mStopTime, kEpsilon) >= 0 && !mStopTimeReported && mOwner)
    {
        mStopTimeReported = true;
        mOwner->_NotifyReceivedStopTime();
    }
    return result;
}

// Replaces the whole content by an interval from start to end. Equal values are accepted, but an
// end before the start is refused before anything is cleared.
unsigned int ZDataSet::_SetReceiverIntervalStorageEndValue(const ZDataValue& start, const ZDataValue& end,
                                                           bool flag, bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    if (ZDoubleHelper::Compare(end.GetRealOrNaN(), start.GetRealOrNaN(), kEpsilon) < 0)
        return DataError::InvalidOperation;
    ZWriteLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return DataError::UnitializedStorage;
    DataValueChangeAction::Enum action = DataValueChangeAction::Appended;
    // Existing values are dropped first, and the event then says Modified instead of Appended.
    if (FullSizeNoLock() > 0)
    {
        _ClearAllData();
        action = DataValueChangeAction::Modified;
    }
    ZDataValue clipped = end;
    if (ZDoubleHelper::Compare(end.GetRealOrNaN(), mStopTime, kEpsilon) >= 0)
        clipped = ZDataValue(end.GetAttributes(), mStopTime);
    // Fetched after the clearing, so the pointer belongs to the present list.
    ZDataSegment* segment = mSegments.last();
    // The start is stored in both columns as the first value; the call after it then moves the end
    // from there.
    unsigned int result = segment->AppendDataValue(start, start);
    if (result != DataError::NoError)
    {
        locker.Unlock();
        ReportOverflow(result);
        return result;
    }
    result = segment->SetIntervalEndValue(clipped, flag);
    const unsigned int newEnd = segment->GetEndIndex();
    locker.Unlock();
    if (result == DataError::NoError && newEnd != NoDataIndex)
        RaiseChanged(0, newEnd, action);
    else if (result != DataError::NoError)
        ReportOverflow(result);
    if (ZDoubleHelper::Compare(end.GetRealOrNaN(), mStopTime, kEpsilon) >= 0 && !mStopTimeReported && mOwner)
    {
        mStopTimeReported = true;
        mOwner->_NotifyReceivedStopTime();
    }
    return result;
}

// Ends with the file, as the next source of a batch may spell it too.
#undef TIMES_ASCEND_AVX2
