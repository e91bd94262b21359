/*
 * Moves all independent or all dependent values of a data set by an offset, and tells whether that
 * is possible and which offset is in force. The two questions are answered by the first storage
 * alone, while a shift goes to every segment. Both forms of the shift end in one routine, which
 * works under the write lock, may append a transaction record, and raises the change event after
 * the lock is released.
 */
#include "ZDataSet.h"
#include "ZIntervalCache.h"
#include "ZRecursiveReadWriteLock.h"

using ZData::DataError;
using ZData::DataValueChangeAction;

bool ZDataSet::_CanOffsetIndependentValues() const
{
    IDataStorage* storage = FirstStorageNoLock(true);
    return storage && storage->CanOffsetValues();
}

bool ZDataSet::_CanOffsetDependentValues() const
{
    IDataStorage* storage = FirstStorageNoLock(false);
    return storage && storage->CanOffsetValues();
}

// A result of 0.0 means either that no offset is set or that there is no storage to ask.
double ZDataSet::_GetCurrentIndependentValueOffset() const
{
    IDataStorage* storage = FirstStorageNoLock(true);
    return storage ? storage->GetCurrentValueOffset() : 0.0;
}

double ZDataSet::_GetCurrentDependentValueOffset() const
{
    IDataStorage* storage = FirstStorageNoLock(false);
    return storage ? storage->GetCurrentValueOffset() : 0.0;
}

unsigned int ZDataSet::_OffsetIndependentValues(double offset, bool noTransaction)
{
    return OffsetValuesOf(false, offset, noTransaction);
}

unsigned int ZDataSet::_OffsetDependentValues(double offset, bool noTransaction)
{
    return OffsetValuesOf(true, offset, noTransaction);
}

unsigned int ZDataSet::OffsetValuesOf(bool dependent, double offset, bool noTransaction)
{
    ZWriteLocker locker(mLock.get());
    // Asked under the write lock that also covers the shift, so the answer still holds when the
    // segments are changed. A set without a storage is refused here as well.
    if (!(dependent ? _CanOffsetDependentValues() : _CanOffsetIndependentValues()))
        return DataError::InvalidOperation;
    // Exact comparison: NaN on either side counts as a change.
    if ((dependent ? _GetCurrentDependentValueOffset() : _GetCurrentIndependentValueOffset()) == offset)
        return DataError::NoError;
    for (ZDataSegment* segment : mSegments)
    {
        // An interval storage's OffsetValues moves its start, which would add offsets up; the user's
        // offset is kept apart from it.
        IDataStorage* storage = dependent ? segment->GetDependentStorage() : segment->GetIndependentStorage();
        if (auto* interval = dynamic_cast<ZIntervalCache*>(storage))
            interval->SetValueOffset(offset);
        else if (dependent)
            segment->OffsetDependentValues(offset);
        else
            segment->OffsetIndependentValues(offset);
    }
    // With noTransaction the values still move and the event is still raised; just the record is
    // left out.
    if (!noTransaction)
    {
        std::unique_ptr<ModifiedDataTransactionRecord> record =
            NewTransaction(ModifiedDataTransactionRecord::Offset);
        record->offset.dependent = dependent;
        record->offset.offset = offset;
        mTransactions.append(std::move(record));
    }
    // Taken before unlocking, so that the event range matches the rows just shifted: 10 rows give
    // 0 to 9.
    const unsigned int size = FullSizeNoLock();
    locker.Unlock();
    // An empty set reads the same as before.
    if (size == 0)
        return DataError::NoError;
    ZData::ZDataChangedEventArgs args(0, size - 1, DataValueChangeAction::Modified,
                                      GetRecordingMode() != ZData::RecordingMode::None, false, dependent);
    RaiseChanged(args);
    return DataError::NoError;
}
