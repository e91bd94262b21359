/*
 * Manages preview samples, their change into kept data, and the replay of recorded data. Keeping
 * starts with a task that a timer retries until a sample reaches the keep-from time; then older
 * rows are deleted, the time origin moves to the start and the remaining preview rows become kept
 * ones. Replay leaves the stored rows alone and moves only mReplayDataSize, the number of rows
 * that limited reads may see. Row changes are made under the write lock, and events are raised
 * after it is released.
 */
#include "ZDataSet.h"
#include "ZDoubleHelper.h"
#include "_DataSetEpsilon.h"
#include <QDebug>
#include "ZRecursiveReadWriteLock.h"
#include <cmath>

using ZData::DataError;
using ZData::DataValueChangeAction;
using ZData::NoDataIndex;

namespace
{
// Segments report preview rows by local index, while events need indexes in the whole set: local 2
// in a segment that starts at 10 becomes 12. NoDataIndex has to pass through unchanged, or
// "nothing found" would turn into a row number.
unsigned int ToSetIndex(unsigned int local, const ZDataSegment* segment)
{
    return local == NoDataIndex ? NoDataIndex : local + segment->GetFirstIndex();
}
} // namespace

// ---- Preview values ----

unsigned int ZDataSet::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    value.SetEmpty();
    ZReadLocker locker(mLock.get());
    // Searches backwards for the newest segment with rows, because the last segment may still be
    // empty. The first non-empty one decides the result, so earlier segments are not searched for
    // a preview value.
    for (int i = mSegments.size() - 1; i >= 0; --i)
    {
        ZDataSegment* segment = mSegments[i];
        if (segment->GetSize() == 0)
            continue;
        ZDataValue last;
        segment->GetDataAtIndex(segment->GetEndIndex(), last);
        if (last.HasFlag(ZDataValue::PreviewFlag))
        {
            value = last;
            return DataError::NoError;
        }
        // The newest row is not a preview, so the value remembered by KeepCurrentPreviewValue is
        // used, if there is one.
        value = mCurrentPreviewValue;
        return mCurrentPreviewValue.IsEmpty() ? DataError::ValueNotFound : DataError::NoError;
    }
    return DataError::ValueNotFound;
}

unsigned int ZDataSet::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    value.SetEmpty();
    ZDataValue number;
    const unsigned int result = GetCurrentPreviewDataValue(number);
    if (result == DataError::NoError)
        value = ZStringValue(number);
    return result;
}

// Turns the current preview value into a kept row at the given index. The preview rows of the last
// row's segment are deleted first, then the value is written back without its preview flag. The
// flag is also cleared on the caller's independent value, which is passed by reference.
unsigned int ZDataSet::KeepCurrentPreviewValue(unsigned int index, ZDataValue& independent)
{
    ZWriteLocker locker(mLock.get());
    const unsigned int size = FullSizeNoLock();
    if (size == 0)
        return DataError::InvalidIndex;
    ZDataSegment* segment = FindSegment(size - 1);
    ZDataValue last;
    unsigned int result = DataError::InvalidIndex;
    if (segment)
        result = segment->GetDataAtIndex(size - 1, last);
    if (result != DataError::NoError)
        return result;
    // Copied before the deletion below removes the row. If the newest row is no preview, the value
    // remembered from the previous keep is used, so one preview value can be kept several times.
    ZDataValue keep = last.HasFlag(ZDataValue::PreviewFlag) ? last : mCurrentPreviewValue;
    unsigned int deletedFirst = NoDataIndex;
    unsigned int deletedLast = NoDataIndex;
    segment->DeleteAllPreviewData(deletedFirst, deletedLast);
    deletedFirst = ToSetIndex(deletedFirst, segment);
    deletedLast = ToSetIndex(deletedLast, segment);
    // The deletion changed the segment's size, so the indexes must be brought up to date before
    // FindSegment looks for the target row.
    AdjustSegmentIndexes();
    keep.ClearFlag(ZDataValue::PreviewFlag);
    independent.ClearFlag(ZDataValue::PreviewFlag);
    mKeepFromValue = independent;
    // An index inside the existing rows overwrites that row; an index that no segment covers goes
    // to the last segment as an insertion.
    if (ZDataSegment* target = FindSegment(index))
        result = target->ModifyDataAtIndex(index, independent, keep);
    else
        result = mSegments.last()->InsertDataAtIndex(index, independent, keep);
    AdjustSegmentIndexes();
    locker.Unlock();
    if (result != DataError::NoError)
    {
        ReportOverflow(result);
        return result;
    }
    // Remembered with the flag set again, so that it still counts as a preview value for
    // GetCurrentPreviewDataValue and for the next keep.
    mCurrentPreviewValue = keep;
    mCurrentPreviewValue.SetFlag(ZDataValue::PreviewFlag);
    // One event covers both the deleted rows and the written one. With rows 5 to 7 deleted and
    // index 5 written it reports 5 to 7; with nothing deleted it reports 5 to 5.
    const unsigned int first = deletedFirst == NoDataIndex ? index : qMin(deletedFirst, index);
    const unsigned int lastIndex = deletedLast == NoDataIndex ? index : qMax(deletedLast, index);
    RaiseChanged(first, lastIndex, DataValueChangeAction::Modified, true);
    return DataError::NoError;
}

void ZDataSet::StartKeepingAllData(double start, double lead)
{
    const double step = ZData::MaxMeasurementEpsilon / 10.0;
    mKeepTask = std::make_unique<KeepTask>();
    // Cuts the start down to a whole number of steps, towards zero. If the step were 0.1, a start
    // of 2.57 would become 2.5.
    mKeepTask->start = std::trunc(start / step) * step;
    mKeepTask->lead = lead;
    mKeepTask->stopTime = 0.0;
    // Started before the first attempt, so that an attempt that succeeds at once can stop it
    // again.
    mPreviewDeletionTimer.Start(0);
    DoDeletePreviewDataTask();
}

void ZDataSet::OnDeletePreviewDataTimer(ZTimer&, ZTimerElapsedEventArgs&)
{
    DoDeletePreviewDataTask();
}

// One attempt at the change from preview to kept data, called directly at the start and then on
// each timer tick. It either leaves the task in place for the next tick or finishes it, with
// success or with an error, and stops the timer.
void ZDataSet::DoDeletePreviewDataTask()
{
    if (!mKeepTask)
    {
        mPreviewDeletionTimer.Stop();
        return;
    }
    const double start = mKeepTask->start;
    const double lead = mKeepTask->lead;
    ZWriteLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return;
    ZDataSegment* segment = mSegments.last();
    const unsigned int segmentSize = segment->GetSize();
    // The lead keeps some data from before the start, but never from before time zero. Start 5 and
    // lead 2 keep from 3; start 5 and lead 8 keep from 0.
    const double keepFrom = lead < start ? start - lead : 0.0;
    IDataStorage* independent = segment->GetIndependentStorage();
    const unsigned int index =
        independent ? independent->GetNearestIndexOfAnyData(ZDataValue(keepFrom), true, true) : NoDataIndex;
    if (index == NoDataIndex)
    {
        // No sample has reached the keep-from time yet: wait for the next tick.
        locker.Unlock();
        if (segmentSize == 0)
            RaisePreStartSwitch();
        return;
    }
    mPreviewDeletionTimer.Stop();

    // Read and delete before the time origin moves, so that a failure leaves the set's times as they were.
    ZDataValue firstKept;
    unsigned int result = independent->GetDataAtIndex(index, firstKept);
    // Index is local to the segment and DeleteDataRange is given set indexes, hence the added
    // first index. For index 0 there is nothing to delete, and index - 1 would wrap around.
    if (result == DataError::NoError && index != 0)
        result = segment->DeleteDataRange(segment->GetFirstIndex(), segment->GetFirstIndex() + index - 1);
    if (result != DataError::NoError)
    {
        locker.Unlock();
        qDebug() << "ZDataSet::DoDeletePreviewDataTask: keeping from" << keepFrom << "failed, error"
                 << result;
        mKeepTask.reset();
        ReportOverflow(result);
        return;
    }
    // The start becomes time zero. With start 5 the offset is -5, so a row at 3 kept by the lead
    // moves to -2. A start within kEpsilon of zero gives exactly 0.0.
    mTimeOffset = std::fabs(start) < kEpsilon ? 0.0 : -start;
    mPreviewIntake = false;
    segment->OffsetIndependentValues(mTimeOffset);
    // For a measurement of time the dependent values are times too, so they must move by the same
    // amount as the independent ones.
    if (mOwner && mOwner->GetGenericMeasurementType() == ZData::GenericMeasurementType::Time)
        segment->OffsetDependentValues(mTimeOffset);
    unsigned int convertedFirst = NoDataIndex;
    unsigned int convertedLast = NoDataIndex;
    AdjustSegmentIndexes();
    segment->ConvertAllPreviewDataToKeptData(convertedFirst, convertedLast);
    const unsigned int segmentEnd = segment->GetEndIndex();
    convertedLast = ToSetIndex(convertedLast, segment);
    unsigned int changedLast = segmentEnd;
    if (convertedLast != NoDataIndex && (changedLast == NoDataIndex || convertedLast > changedLast))
        changedLast = convertedLast;
    locker.Unlock();

    // Copied out because the reset destroys the task. The task starts with 0.0, which here means
    // that no stop time is waiting.
    const double deferredStop = mKeepTask->stopTime;
    mKeepTask.reset();
    if (deferredStop != 0.0)
        SetStopTime(deferredStop);

    if (changedLast != NoDataIndex)
    {
        // Starts at row 0, since the time offset applies to every row of the segment and not just
        // to the converted ones.
        ZData::ZDataChangedEventArgs args(0, changedLast, DataValueChangeAction::Modified, true, true);
        RaiseChanged(args);
    }
    else
    {
        RaisePreStartSwitch();
    }
}

// Drops the preview rows of the last segment and also cancels a pending keep task, so a later
// timer tick can't convert anything. The event is left out when no row was deleted.
void ZDataSet::DeleteAllPreviewData()
{
    ZWriteLocker locker(mLock.get());
    mPreviewDeletionTimer.Stop();
    mKeepTask.reset();
    mKeepFromValue.SetEmpty();
    unsigned int first = NoDataIndex;
    unsigned int last = NoDataIndex;
    ZDataSegment* segment = mSegments.isEmpty() ? nullptr : mSegments.last();
    if (segment)
    {
        segment->DeleteAllPreviewData(first, last);
        first = ToSetIndex(first, segment);
        last = ToSetIndex(last, segment);
    }
    locker.Unlock();
    if (first != NoDataIndex)
        RaiseChanged(first, last, DataValueChangeAction::Deleted, true);
}

// Turns the preview rows of the last segment into kept rows. The event names the preview attribute
// as the change, not the values. If no row was converted, the switch out of the pre-start state is
// still announced, without a row range.
void ZDataSet::ClearAllPreviewAttributes()
{
    ZWriteLocker locker(mLock.get());
    unsigned int first = NoDataIndex;
    unsigned int last = NoDataIndex;
    ZDataSegment* segment = mSegments.isEmpty() ? nullptr : mSegments.last();
    if (segment)
    {
        segment->ConvertAllPreviewDataToKeptData(first, last);
        first = ToSetIndex(first, segment);
        last = ToSetIndex(last, segment);
    }
    locker.Unlock();
    if (first != NoDataIndex)
    {
        RaiseChanged(first, last, DataValueChangeAction::Attribute_Preview, true);
    }
    else if (SwitchingFromPreStart())
    {
        RaisePreStartSwitch();
    }
}

// NoDataIndex at both ends tells listeners that the preview state changed but no row did.
void ZDataSet::RaisePreStartSwitch()
{
    ZData::ZDataChangedEventArgs args(NoDataIndex, NoDataIndex, DataValueChangeAction::Attribute_Preview,
                                      true, true);
    RaiseChanged(args);
}

// ---- Replay ----

void ZDataSet::StartDataReplay(ZData::IDataReplayControl* control)
{
    // Replay is driven by time, so other independent types are refused, as is a second start while
    // a replay is running.
    if (!control || mReplaying || mIndependentType != ZData::IndependentVariableType::Time)
        return;
    mReplayControl = control;
    mReplaying = true;
    mUpdatingData = true;
    {
        ZReadLocker locker(mLock.get());
        // All rows are visible at first, and the replay time is that of the last row. The first
        // time update then shrinks or keeps this range.
        mReplayDataSize = FullSizeNoLock();
        if (mReplayDataSize != 0)
        {
            ZDataSegment* segment = FindSegment(mReplayDataSize - 1);
            ZDataValue last;
            if (segment && segment->GetIndependentVarAtIndex(mReplayDataSize - 1, last) == DataError::NoError)
                mReplayTime = last;
        }
    }
    control->ReplayTimeUpdated.AddDelegate(MakeDelegate(this, &ZDataSet::OnReplayTimeUpdated));
}

// Works out how many rows are visible at the new time and reports the difference from the old
// number as rows appended or deleted. Stored rows are not touched.
void ZDataSet::OnReplayTimeUpdated(ZData::IDataReplayControl&, ZData::ZDataReplayTimeUpdatedEventArgs& args)
{
    mReplayTime = args.GetTime();
    const double time = mReplayTime.GetRealOrNaN();
    ZReadLocker locker(mLock.get());
    const unsigned int fullSize = FullSizeNoLock();
    ZDataValue firstValue;
    ZDataValue lastValue;
    if (fullSize > 0)
    {
        if (ZDataSegment* segment = FindSegment(0))
            segment->GetIndependentVarAtIndex(0, firstValue);
        if (ZDataSegment* segment = FindSegment(fullSize - 1))
            segment->GetIndependentVarAtIndex(fullSize - 1, lastValue);
    }
    locker.Unlock();

    const unsigned int oldSize = mReplayDataSize;
    unsigned int first = NoDataIndex;
    unsigned int last = NoDataIndex;
    DataValueChangeAction::Enum action = DataValueChangeAction::Undefined;
    // The time lies before the first row by more than kEpsilon, so everything visible disappears.
    // With nothing visible there would be no range to report, and oldSize - 1 would wrap around.
    if (firstValue.IsValidNumber() && ZDoubleHelper::Compare(time, firstValue.GetValue(), kEpsilon) < 0 &&
        oldSize != 0)
    {
        action = DataValueChangeAction::Deleted;
        first = 0;
        last = oldSize - 1;
        mReplayDataSize = 0;
    }
    else if (fullSize > oldSize && lastValue.IsValidNumber() &&
             ZDoubleHelper::Compare(lastValue.GetValue(), time, kEpsilon) < 0)
    {
        action = DataValueChangeAction::Appended;
        first = oldSize;
        last = fullSize - 1;
        mReplayDataSize = fullSize;
    }
    else
    {
        // Looks through all rows, because a search limited to the visible ones could never find
        // the rows that must appear next.
        const unsigned int index = _GetIndexOfNearestIndependentValue(mReplayTime, false, true, true);
        if (index == NoDataIndex)
            return;
        // The row at the index is itself visible, hence the one extra. From 4 visible rows, index
        // 6 gives 7 and reports 4 to 6 as appended; index 2 gives 3 and reports row 3 as deleted.
        const unsigned int n = index + 1;
        if (n == oldSize)
            return;
        if (n > oldSize)
        {
            action = DataValueChangeAction::Appended;
            first = oldSize;
            last = index;
        }
        else
        {
            action = DataValueChangeAction::Deleted;
            first = n;
            last = oldSize - 1;
        }
        mReplayDataSize = n;
    }
    if (action == DataValueChangeAction::Undefined)
        return;
    ZData::ZDataChangedEventArgs change(first, last, action, false, false, false, true);
    RaiseChanged(change);
}

void ZDataSet::StopDataReplay()
{
    if (!mReplaying)
        return;
    if (mReplayControl)
        mReplayControl->ReplayTimeUpdated.RemoveDelegate(MakeDelegate(this, &ZDataSet::OnReplayTimeUpdated));
    mReplayControl = nullptr;
    // Both sizes are taken before the replay state is cleared. Listeners then already see the full
    // set when the hidden rows are announced: 4 visible of 10 reports 4 to 9 as appended.
    const unsigned int oldSize = mReplayDataSize;
    const unsigned int fullSize = GetDataSizeFullAccess();
    mReplaying = false;
    mUpdatingData = false;
    mReplayTime.SetEmpty();
    mReplayDataSize = 0;
    if (oldSize < fullSize)
    {
        ZData::ZDataChangedEventArgs change(oldSize, fullSize - 1, DataValueChangeAction::Appended, false,
                                            false, false, true);
        RaiseChanged(change);
    }
}

// Recomputes the visible size from the replay time without raising an event, for use when the rows
// themselves have changed. The control is asked for the time only if none is stored.
void ZDataSet::ReevaluateReplayDataSize()
{
    if (!mReplaying)
        return;
    if (mReplayTime.IsEmpty() && mReplayControl)
        mReplayTime = ZDataValue(mReplayControl->GetCurrentReplayTime());
    if (!mReplaying || mReplayTime.IsEmpty())
        return;
    const unsigned int index = _GetIndexOfNearestIndependentValue(mReplayTime, false, false, true);
    mReplayDataSize = index == NoDataIndex ? 0 : index + 1;
}

void ZDataSet::UpdateReplayTime()
{
    if (!mReplaying)
        return;
    // Emptied so that the call below has to fetch the current time from the control instead of
    // using the stored one again.
    mReplayTime.SetEmpty();
    ReevaluateReplayDataSize();
}
