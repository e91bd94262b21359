/*
 * Marks ranges as excluded or included, empties values in place and deletes single values.
 * Requests in data-set indexes are split over the segments they touch while the write lock is
 * held, and the change is announced after its release. Clearing and deletion refuse a read-only
 * data set unless the call is internal, and both bring the segments' first indexes or the segment
 * list up to date before unlocking. Changes of exclusion can leave a transaction record, whose id
 * goes back to the caller.
 */
#include "ZDataSet.h"
#include "ZRecursiveReadWriteLock.h"

using ZData::DataError;
using ZData::DataValueChangeAction;
using ZData::NoDataIndex;

namespace
{
// Empties count values of the segment from the data-set index; a computed independent column keeps its
// values, since an empty start would take every later value with it.
unsigned int ClearInSegment(ZDataSegment& segment, unsigned int index, unsigned int count)
{
    // Default-constructed values are written over the old ones. The vectors grow with count, which
    // is why the range version calls this in pieces.
    QVector<ZDataValue> dependent(static_cast<int>(count));
    IDataStorage* independent = segment.GetIndependentStorage();
    if (independent && independent->IsGeneratedStorage())
        return segment.ModifyDependentDataRangeAtIndex(index, dependent);
    QVector<ZDataValue> independentValues(static_cast<int>(count));
    return segment.ModifyDataRangeAtIndex(index, independentValues, dependent);
}
} // namespace

// ---- Exclusion ----

unsigned int ZDataSet::ExcludeDataRange(ExperimentUID& transactionID, unsigned int first, unsigned int last)
{
    return _ExcludeDataRange(transactionID, first, last, false);
}

unsigned int ZDataSet::IncludeDataRange(ExperimentUID& transactionID, unsigned int first, unsigned int last)
{
    return _IncludeDataRange(transactionID, first, last, false);
}

unsigned int ZDataSet::_ExcludeDataRange(ExperimentUID& id, unsigned int first, unsigned int last,
                                         bool noTransaction)
{
    return ChangeExclusion(id, first, last, noTransaction, true);
}

unsigned int ZDataSet::_IncludeDataRange(ExperimentUID& id, unsigned int first, unsigned int last,
                                         bool noTransaction)
{
    return ChangeExclusion(id, first, last, noTransaction, false);
}

// The common path of excluding and including. Any part of the range that lies outside the segments
// is skipped, and the recorded runs are in data-set indexes.
unsigned int ZDataSet::ChangeExclusion(ExperimentUID& id, unsigned int first, unsigned int last,
                                       bool noTransaction, bool exclude)
{
    // Cleared first, so a refused or failed call, or one without a transaction, hands back the
    // null id.
    id = ExperimentUID::Null;
    ZWriteLocker locker(mLock.get());
    if (last < first || first == NoDataIndex || last == NoDataIndex)
        return DataError::InvalidIndex;
    QList<ZDataSegment*> segments;
    GetSegmentRange(first, last, segments);
    if (segments.isEmpty())
        return DataError::InvalidIndex;
    QVector<IncludeExcludeRecoveryRec> changes;
    unsigned int result = DataError::NoError;
    unsigned int changedEnd = NoDataIndex;
    for (ZDataSegment* segment : segments)
    {
        if (segment->GetSize() == 0)
            continue;
        const unsigned int segmentFirst = segment->GetFirstIndex();
        // The request is cut to the segment and made local to it. For 120 to 180 on a segment
        // holding 100 to 149, a is 120 and b is 149, so the segment gets start 20 and count 30.
        const unsigned int a = qMax(first, segmentFirst);
        const unsigned int b = qMin(segment->GetEndIndex(), last);
        QVector<IncludeExcludeRecoveryRec> runs;
        result = exclude ? segment->ExcludeDataRange(a - segmentFirst, b - a + 1, runs)
                         : segment->IncludeDataRange(a - segmentFirst, b - a + 1, runs);
        if (result != DataError::NoError)
            break;
        // The runs come back in segment indexes; adding the segment's start lets one record
        // describe changes in several segments.
        for (const IncludeExcludeRecoveryRec& run : runs)
            changes.append(
                IncludeExcludeRecoveryRec(run.action, run.first + segmentFirst, run.last + segmentFirst));
        // Moved on only after a segment has succeeded, so it marks how far the event below has to
        // reach.
        changedEnd = changedEnd == NoDataIndex ? b : qMax(changedEnd, b);
    }
    // A walk that failed part way records nothing, and the id stays null. The id is copied before
    // the record is moved into the list.
    if (result == DataError::NoError && !noTransaction)
    {
        std::unique_ptr<ModifiedDataTransactionRecord> record =
            NewTransaction(ModifiedDataTransactionRecord::Exclusion);
        record->exclusion = changes;
        id = record->id;
        mTransactions.append(std::move(record));
    }
    locker.Unlock();
    // Earlier segments of a failed walk keep their new marks; their readers are told.
    if (changedEnd != NoDataIndex)
        RaiseChanged(first, qMax(first, changedEnd), DataValueChangeAction::Attribute_Exclusion);
    return result;
}

// ---- Clearing ----

unsigned int ZDataSet::ClearDataAtIndex(unsigned int index)
{
    return _ClearDataAtIndex(index, false);
}

unsigned int ZDataSet::ClearDataRangeAtIndex(unsigned int first, unsigned int last)
{
    return _ClearDataRangeAtIndex(first, last, false);
}

// The old value is read first, because clearing a value that is already empty must not raise an
// event. Clearing at the tail may also shorten the storage, which is reported as a deletion.
unsigned int ZDataSet::_ClearDataAtIndex(unsigned int index, bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    ZWriteLocker locker(mLock.get());
    ZDataSegment* segment = FindSegment(index);
    if (!segment)
        return DataError::InvalidIndex;
    IDataStorage* dependent = segment->GetDependentStorage();
    const bool text = dependent->IsStringStorage();
    bool wasEmpty = false;
    unsigned int result;
    if (text)
    {
        ZStringValue old;
        result = segment->GetDataAtIndex(index, old);
        wasEmpty = old.IsEmpty();
    }
    else
    {
        ZDataValue old;
        result = segment->GetDataAtIndex(index, old);
        wasEmpty = old.IsEmpty();
    }
    // Taken before clearing, for comparison with the size afterwards.
    const unsigned int oldSize = dependent->GetDataSize();
    if (result == DataError::NoError)
        result = ClearInSegment(*segment, index, 1);
    if (result != DataError::NoError)
    {
        locker.Unlock();
        ReportOverflow(result);
        return result;
    }
    // Asked through the segment again, so the size is that of the storage it holds now. The
    // segment's start is read before the indexes are adjusted, as the event speaks of the old
    // positions.
    const unsigned int newSize = segment->GetDependentStorage()->GetDataSize();
    const unsigned int segmentFirst = segment->GetFirstIndex();
    AdjustSegmentIndexes();
    locker.Unlock();
    if (text || !wasEmpty)
        ReevaluateReplayDataSize();
    if (wasEmpty)
        return DataError::NoError;
    // If a segment starting at 0 shrinks from 10 values to 7, the event reports 7 to 9 as deleted.
    // With the size unchanged, just the one index is reported as modified.
    if (newSize < oldSize)
        RaiseChanged(segmentFirst + newSize, segmentFirst + oldSize - 1, DataValueChangeAction::Deleted);
    else
        RaiseChanged(index, index, DataValueChangeAction::Modified);
    return DataError::NoError;
}

// last may lie past the end, since it is cut to each segment's end below, but first must be an
// existing index.
unsigned int ZDataSet::_ClearDataRangeAtIndex(unsigned int first, unsigned int last, bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    if (last == NoDataIndex || last < first)
        return DataError::InvalidIndex;
    ZWriteLocker locker(mLock.get());
    const unsigned int oldSize = FullSizeNoLock();
    // The test for 0 comes first, as oldSize - 1 would wrap round on an empty data set.
    if (oldSize == 0 || first > oldSize - 1)
        return DataError::InvalidIndex;
    QList<ZDataSegment*> segments;
    GetSegmentRange(first, last, segments);
    unsigned int result = DataError::NoError;
    unsigned int index = first;
    for (ZDataSegment* segment : segments)
    {
        if (segment->GetSize() == 0)
            continue;
        // Skips to the start of the segment, and never moves back if the index is already inside
        // it.
        index = qMax(index, segment->GetFirstIndex());
        const unsigned int end = qMin(segment->GetEndIndex(), last);
        while (index <= end && result == DataError::NoError)
        {
            // Bounds the temporary vectors of one call. A stretch of two and a half chunks takes
            // three calls, the last one with half a chunk.
            const unsigned int n = qMin(kClearChunk, end - index + 1);
            result = ClearInSegment(*segment, index, n);
            index += n;
        }
        if (result != DataError::NoError)
            break;
    }
    // Needed after a failure too, because earlier pieces may already have changed the segments'
    // sizes.
    CheckSegmentList();
    const unsigned int newSize = FullSizeNoLock();
    locker.Unlock();
    if (result != DataError::NoError)
    {
        ReportOverflow(result);
        return result;
    }
    ReevaluateReplayDataSize();
    // Clearing that reaches the tail can shorten the data set; a changed size turns the action
    // into Deleted. The event carries the range as it was requested.
    ZData::ZDataChangedEventArgs args(
        first, last, newSize == oldSize ? DataValueChangeAction::Modified : DataValueChangeAction::Deleted);
    RaiseChanged(args);
    return DataError::NoError;
}

// ---- Single deletion ----

unsigned int ZDataSet::DeleteDataAtIndex(unsigned int index)
{
    return _DeleteDataAtIndex(index, false);
}

unsigned int ZDataSet::_DeleteDataAtIndex(unsigned int index, bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    ZWriteLocker locker(mLock.get());
    ZDataSegment* segment = FindSegment(index);
    if (!segment)
        return DataError::InvalidIndex;
    // An evenly spaced column cannot lose one value and keep its rule: 0, 1, 2, 3 without the 2 no
    // longer has one step. The conversion therefore has to succeed before the segment deletes
    // anything.
    unsigned int result = ConvertIntervalStoragesForDeletion(*segment, index, index);
    if (result == DataError::NoError)
        result = segment->DeleteDataAtIndex(index);
    if (result != DataError::NoError)
    {
        locker.Unlock();
        ReportOverflow(result);
        return result;
    }
    // Later segments move down by one, so their first indexes are corrected while readers are
    // still locked out.
    AdjustSegmentIndexes();
    locker.Unlock();
    ReevaluateReplayDataSize();
    RaiseChanged(index, index, DataValueChangeAction::Deleted);
    return DataError::NoError;
}
