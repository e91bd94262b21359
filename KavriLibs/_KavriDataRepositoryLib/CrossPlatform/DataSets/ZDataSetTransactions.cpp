/*
 * Keeps the undo list of a data set: it builds records for deletions, takes deletions and
 * exclusions back, and replays a whole list onto recomputed data. KeepDeletedValues copies the
 * doomed values of both sides of a segment into a record, and RecoverDeletedDataBlock later puts
 * them back through RestoreKept, with UndoRestore rolling back a side when something fails. Undo
 * works from the end of mTransactions, so a caller must name the newest record. For recomputation,
 * AcquireDataSetTransactionRecord moves the list out and ApplyDataSetTransactionRecord moves it
 * back in and repeats the edits in order.
 */
#include "ZDataSet.h"
#include "ZDataCache.h"
#include "ZDataSetTransactionRecord.h"
#include "ZExperimentUIDManager.h"
#include "ZIntervalCache.h"
#include "ZStringCache.h"
#include <QDebug>
#include "ZRecursiveReadWriteLock.h"

using ZData::DataError;
using ZData::DataValueChangeAction;
using ZData::NoDataIndex;
typedef ZDataSet::ModifiedDataTransactionRecord Record;
typedef ZDataSet::TransactionStorage Kept;

namespace
{
// Reads count values of `from` in chunks and hands each chunk to put with the number already handed.
template <typename Value, typename Put>
unsigned int CopyInChunks(IDataStorage& from, unsigned int fromIndex, unsigned int count, Put put)
{
    // The same buffer serves each chunk, so memory use is bounded by the chunk size rather than by
    // count.
    QVector<Value> values;
    for (unsigned int done = 0; done < count;)
    {
        // The last chunk is the remainder: if the chunk size were 1000, a count of 2500 would be
        // read as 1000, 1000 and 500.
        unsigned int n = qMin(ZDataSet::kKeptValueChunk, count - done);
        unsigned int result = from.GetDataRangeAtIndex(fromIndex + done, n, values);
        // A read that succeeds with no values would leave done where it is and the loop would
        // never end, so it counts as an error.
        if (result == DataError::NoError && n == 0)
            result = DataError::InvalidIndex;
        if (result == DataError::NoError)
            result = put(values, done);
        // Chunks already handed to put stay where they went; cleaning up a partial copy is left to
        // the caller.
        if (result != DataError::NoError)
            return result;
        done += n;
    }
    return DataError::NoError;
}

// A copy of count values from `local` of a number or text storage; null with the reason in result.
std::unique_ptr<IDataStorage> CopyValues(IDataStorage& storage, unsigned int local, unsigned int count,
                                         unsigned int& result)
{
    const bool text = storage.GetStorageType() == IDataStorage::StorageType::Text;
    std::unique_ptr<ZStorageCacheBase> copy;
    if (text)
        copy = std::make_unique<ZStringCache>(true);
    else
        copy = std::make_unique<ZDataCache>(true);
    // The copy takes over the source's epsilon before any value goes in.
    copy->SetEpsilon(storage.GetEpsilon());
    // The copy belongs to its record alone; its block file goes with it.
    copy->SetDeleteFileOnDestroy(true);
    // The sum is done in 64 bits because count + 10 could wrap in 32; a count of 100 asks for 110,
    // and the result is capped at NoDataIndex.
    if (!copy->Initialize(unsigned(qMin<quint64>(quint64(count) + 10, NoDataIndex))))
    {
        result = DataError::FileSystemError;
        return nullptr;
    }
    auto* numbers = dynamic_cast<ZDataCache*>(&storage);
    if (!text && numbers)
    {
        // The stored records, so that the storage's value offset is not taken along.
        result = static_cast<ZDataCache*>(copy.get())->AppendRawRecordsOf(*numbers, local, count);
    }
    else if (text)
    {
        // Chunks arrive in order and are appended, so the position argument isn't needed here.
        result = CopyInChunks<ZStringValue>(storage, local, count,
                                            [&](QVector<ZStringValue>& values, unsigned int)
                                            { return copy->AddDataRange(values); });
    }
    else
    {
        result = CopyInChunks<ZDataValue>(storage, local, count,
                                          [&](QVector<ZDataValue>& values, unsigned int)
                                          { return copy->AddDataRange(values); });
    }
    // Returning null destroys the partly filled copy; result tells the caller why.
    if (result != DataError::NoError)
        return nullptr;
    // Ownership moves to the caller under the general storage interface, which is the type the
    // record holds.
    return std::unique_ptr<IDataStorage>(copy.release());
}

// Interval storages are put back whole by the caller once both sides are in.
unsigned int RestoreKept(IDataStorage& target, Kept& kept, unsigned int local, unsigned int count)
{
    // The kept kind, not the type of the target, decides how a side is restored.
    switch (kept.kind)
    {
    case IDataStorage::StorageType::Number:
    case IDataStorage::StorageType::Text:
    {
        // Putting back fewer values on one side than on the other would split the pair.
        if (!kept.storage || kept.storage->GetDataSize() != count)
            return DataError::StorageBufferError;
        auto* from = dynamic_cast<ZDataCache*>(kept.storage.get());
        auto* to = dynamic_cast<ZDataCache*>(&target);
        // Raw records go back as raw records, mirroring how CopyValues took them; the value-based
        // paths below serve the other storages.
        if (from && to)
            return to->InsertRawRecordsOf(local, *from, 0, count);
        if (kept.kind == IDataStorage::StorageType::Text)
            return CopyInChunks<ZStringValue>(*kept.storage, 0, count,
                                              [&](QVector<ZStringValue>& values, unsigned int done) {
                                                  // Adding done keeps the chunks in their original
                                                  // order: with local 20 and a first chunk of 1000,
                                                  // the second goes in at 1020.
                                                  return target.InsertDataRangeAtIndex(local + done, values);
                                              });
        return CopyInChunks<ZDataValue>(*kept.storage, 0, count,
                                        [&](QVector<ZDataValue>& values, unsigned int done)
                                        { return target.InsertDataRangeAtIndex(local + done, values); });
    }
    // The target isn't touched yet. This just makes sure the clone exists, so that a missing one
    // fails the restore while the other side can still be rolled back.
    case IDataStorage::StorageType::Interval:
        return kept.storage ? DataError::NoError : DataError::StorageBufferError;
    case IDataStorage::StorageType::Index:
        // Index values start at 0: the kept count ends at count - 1.
        if (kept.count == 0)
            return DataError::InvalidValue;
        // Nothing is inserted for an index storage; moving its end value is enough. A segment that
        // had 50 values before the deletion gets the end value 49.
        return target.SetIntervalEndValue(ZDataValue(double(kept.count - 1)), false);
    default:
        return target.SetIntervalEndValue(ZDataValue(0.0), false);
    }
}

// Takes back what RestoreKept did to one side, even if it stopped halfway. It relies on oldSize
// having been read just before the restore and on local being the same position.
void UndoRestore(IDataStorage& target, const Kept& kept, unsigned int local, unsigned int oldSize)
{
    const unsigned int size = target.GetDataSize();
    switch (kept.kind)
    {
    case IDataStorage::StorageType::Number:
    case IDataStorage::StorageType::Text:
        // The growth tells how many values got in, and they lie in one run from local. With
        // oldSize 100, a size of 130 and local 20, the range 20 to 49 is removed; the end is
        // inclusive. Without growth the subtraction would wrap, hence the test.
        if (size > oldSize)
            target.DeleteDataRange(local, local + (size - oldSize) - 1);
        break;
    // RestoreKept leaves interval targets alone, so there is nothing to take back.
    case IDataStorage::StorageType::Interval:
        break;
    default:
        // These kinds were restored by moving the end value, so setting the old count reverses it.
        target.SetDataCount(oldSize);
        break;
    }
}

QString ErrorText(unsigned int code)
{
    return QStringLiteral("%1(%2)").arg(DataError::toString(DataError::Enum(code))).arg(code);
}
} // namespace

// Scans the whole list, since a deletion may lie beneath newer records of other kinds. Takes no
// lock itself.
bool ZDataSet::HasDeletedData() const
{
    for (const auto& record : mTransactions)
        if (record->type == Record::Deletion)
            return true;
    return false;
}

bool ZDataSet::HasOffsetTransaction() const
{
    for (const auto& record : mTransactions)
        if (record->type == Record::Offset)
            return true;
    return false;
}

// Creates a record with a fresh unique id but doesn't add it to mTransactions; that is up to the
// caller. The deletion part exists for deletion records alone, so code reading a record must check
// that pointer.
std::unique_ptr<ZDataSet::ModifiedDataTransactionRecord> ZDataSet::NewTransaction(unsigned int type)
{
    auto record = std::make_unique<Record>();
    record->type = type;
    record->id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    if (type == Record::Deletion)
        record->deletion = std::make_unique<DeletedDataTransactionRecord>();
    return record;
}

// ---- Deletion ----

unsigned int ZDataSet::ConvertIntervalStoragesForDeletion(ZDataSegment& segment, unsigned int first,
                                                          unsigned int end)
{
    // Cutting values off the front or back leaves an evenly spaced run that an interval can still
    // describe. A cut in the middle leaves a gap that it can't, so the storages are converted
    // first.
    if (first == segment.GetFirstIndex() || end >= segment.GetEndIndex())
        return DataError::NoError;
    return ConvertIntervalStorages(segment) ? DataError::NoError : DataError::FileSystemError;
}

// Checks that a range can be deleted and, if makeRecord is set, saves what is needed to restore
// it. It must run before the values are removed, and it removes nothing itself. Both first and end
// are inclusive data set indexes inside the segment. On failure the record argument is left as it
// was.
unsigned int ZDataSet::KeepDeletedValues(ZDataSegment& segment, unsigned int first, unsigned int end,
                                         bool makeRecord,
                                         std::unique_ptr<ModifiedDataTransactionRecord>& record)
{
    const unsigned int count = end - first + 1;
    // Storages count from the start of their segment: in a segment starting at 100, deleting 120
    // to 129 gives count 10 and local 20.
    const unsigned int local = first - segment.GetFirstIndex();
    std::unique_ptr<Record> made = makeRecord ? NewTransaction(Record::Deletion) : nullptr;
    unsigned int result = DataError::NoError;
    const bool sides[2] = {true, false};
    for (bool independent : sides)
    {
        IDataStorage* storage = independent ? segment.GetIndependentStorage() : segment.GetDependentStorage();
        if (!storage)
        {
            result = DataError::UnitializedStorage;
            break;
        }
        const int type = storage->GetStorageType();
        // Values of these storage types can't be deleted here, so the whole request is refused,
        // even if the other side would allow it.
        if (type == IDataStorage::StorageType::Evaluation || type == IDataStorage::StorageType::Reference)
        {
            result = DataError::InvalidOperation;
            break;
        }
        // Without a record the loop still goes on, so that both sides pass the checks above.
        if (!made)
            continue;
        Kept& kept = independent ? made->deletion->independent : made->deletion->dependent;
        switch (type)
        {
        case IDataStorage::StorageType::Number:
        case IDataStorage::StorageType::Text:
            kept.storage = CopyValues(*storage, local, count, result);
            kept.kind = type;
            break;
        case IDataStorage::StorageType::Interval:
            // The whole storage is cloned, not just the deleted range, because recovery swaps it
            // back in as one piece.
            kept.storage.reset(storage->Clone());
            kept.kind = type;
            break;
        case IDataStorage::StorageType::Index:
            // This is the size of the whole segment before the deletion, not the number of deleted
            // values; RestoreKept derives the old end value from it.
            kept.count = segment.GetSize();
            kept.kind = type;
            break;
        default:
            break;
        }
        // The breaks inside the switch leave only the switch; this one ends the loop once a copy
        // has failed.
        if (result != DataError::NoError)
            break;
    }
    if (result != DataError::NoError)
    {
        qDebug().noquote()
            << QStringLiteral("ZDataSet: Error deleting data block, error = %1.").arg(ErrorText(result));
        return result;
    }
    if (made)
    {
        made->deletion->restoreIndex = first;
        made->deletion->restoreCount = count;
    }
    // With makeRecord unset this hands back null along with NoError.
    record = std::move(made);
    return DataError::NoError;
}

// Puts the values of the newest deletion back, both sides or neither. The write lock is held while
// storages and segments change and is released before anything is reported.
unsigned int ZDataSet::RecoverDeletedDataBlock(const ExperimentUID& transactionID)
{
    ZWriteLocker locker(mLock.get());
    // Undo is a stack; a record of another kind is left where it is.
    if (mTransactions.isEmpty() || mTransactions.last()->id != transactionID ||
        mTransactions.last()->type != Record::Deletion || !mTransactions.last()->deletion ||
        mSegments.isEmpty())
        return DataError::TransactionIDNotFound;
    std::unique_ptr<Record> record = mTransactions.takeLast();
    DeletedDataTransactionRecord& deletion = *record->deletion;
    // Values deleted from the tail leave restoreIndex past the remaining data. If no segment is
    // found for it, the last one takes them: with 0 to 89 left and restoreIndex 90, a last segment
    // starting at 0 gets them at local 90, its end.
    ZDataSegment* segment = FindSegment(deletion.restoreIndex);
    if (!segment)
        segment = mSegments.last();
    // The indexes are unsigned, so a restoreIndex before the segment would wrap; such a case is
    // placed at the front instead.
    const unsigned int local = deletion.restoreIndex > segment->GetFirstIndex()
                                   ? deletion.restoreIndex - segment->GetFirstIndex()
                                   : 0;

    IDataStorage* targets[2] = {segment->GetIndependentStorage(), segment->GetDependentStorage()};
    Kept* kept[2] = {&deletion.independent, &deletion.dependent};
    unsigned int oldSizes[2] = {0, 0};
    unsigned int result = DataError::NoError;
    int restored = 0;
    // After a failure, restored is the number of finished sides and also the index of the failed
    // one. The failed side is rolled back inside the loop, the finished ones after it.
    for (; restored < 2; ++restored)
    {
        if (!targets[restored])
        {
            result = DataError::UnitializedStorage;
            break;
        }
        // Must be read before the restore, as UndoRestore measures the growth against it.
        oldSizes[restored] = targets[restored]->GetDataSize();
        result = RestoreKept(*targets[restored], *kept[restored], local, deletion.restoreCount);
        if (result != DataError::NoError)
        {
            UndoRestore(*targets[restored], *kept[restored], local, oldSizes[restored]);
            break;
        }
    }
    if (result != DataError::NoError)
    {
        qDebug().noquote() << QStringLiteral("ZDataSet: Error recovering deleted data block, error = %1")
                                  .arg(ErrorText(result));
        // A half-restored pair would no longer line up: take the other side back and keep the record.
        for (int i = 0; i < restored; ++i)
            UndoRestore(*targets[i], *kept[i], local, oldSizes[i]);
        // Back at the end of the list, the record is again the newest and can be recovered under
        // the same id. Its kept interval storages haven't been handed over at this point, so it is
        // still complete.
        mTransactions.append(std::move(record));
        locker.Unlock();
        ReportOverflow(result);
        return result;
    }
    // The kept interval storages take the place of what the deletion left.
    if (deletion.independent.kind == IDataStorage::StorageType::Interval)
    {
        // Done only after both sides have succeeded, because this step has no rollback. The
        // segment receives the pointer that the record gives up.
        segment->ReplaceIndependentStorage(deletion.independent.storage.release());
        deletion.independent.kind = Kept::Nothing;
    }
    if (deletion.dependent.kind == IDataStorage::StorageType::Interval)
    {
        segment->ReplaceDependentStorage(deletion.dependent.storage.release());
        deletion.dependent.kind = Kept::Nothing;
    }
    // The segment has grown, so segment indexes have to be brought in line before the lock is
    // released and others read them.
    AdjustSegmentIndexes();
    const unsigned int restoreIndex = deletion.restoreIndex;
    const unsigned int restoreCount = deletion.restoreCount;
    locker.Unlock();
    ReevaluateReplayDataSize();
    // The reported range is inclusive: 10 values restored at 20 are announced as 20 to 29.
    RaiseChanged(restoreIndex, restoreIndex + restoreCount - 1, DataValueChangeAction::Inserted);
    return DataError::NoError;
}

// ---- Exclusion undo ----

unsigned int ZDataSet::ReverseIncludeExcludeTransaction(const ExperimentUID& transactionID)
{
    if (mTransactions.isEmpty() || mTransactions.last()->id != transactionID ||
        mTransactions.last()->type != Record::Exclusion)
        return DataError::TransactionIDNotFound;
    std::unique_ptr<Record> record = mTransactions.takeLast();
    if (record->exclusion.isEmpty())
        return DataError::TransactionIDNotFound;
    unsigned int result = DataError::NoError;
    for (const IncludeExcludeRecoveryRec& change : record->exclusion)
    {
        ExperimentUID none;
        // Each change is answered with its opposite: a range that was included is excluded again,
        // and the other way round.
        if (change.action == IncludeExcludeRecoveryRec::Included)
            result = _ExcludeDataRange(none, change.first, change.last, true);
        else if (change.action == IncludeExcludeRecoveryRec::Excluded)
            result = _IncludeDataRange(none, change.first, change.last, true);
        else
            result = DataError::NoError;
    }
    return result;
}

// ---- Re-application ----

bool ZDataSet::AcquireDataSetTransactionRecord(ZDataSetTransactionRecord& record)
{
    record.mRecords.clear();
    // Swapping moves the records without copying them and leaves the data set with an empty list.
    record.mRecords.swap(mTransactions);
    // Zero means not yet computed, so the next GetRequiredDataSizeToProcess works the count out
    // for the new records.
    record.mRequiredCount = 0;
    return true;
}

// Repeats the recorded edits on the recomputed data, oldest first, since the indexes of a later
// edit assume that the earlier ones have been made. The data set's current transactions are
// dropped, and the passed record ends up empty.
bool ZDataSet::ApplyDataSetTransactionRecord(ZDataSetTransactionRecord& record)
{
    mTransactions.clear();
    mTransactions.swap(record.mRecords);
    // The replayed edits make no records, so the list stays as it is while it is walked.
    for (const auto& record : mTransactions)
    {
        const Record& r = *record;
        ExperimentUID id = r.id;
        switch (r.type)
        {
        case Record::Deletion:
            // The range end is inclusive: restoreIndex 20 with restoreCount 10 deletes 20 to 29.
            if (r.deletion)
                _DeleteDataRange(id, r.deletion->restoreIndex,
                                 r.deletion->restoreIndex + r.deletion->restoreCount - 1, true, false, true);
            break;
        case Record::Exclusion:
            for (const IncludeExcludeRecoveryRec& change : r.exclusion)
            {
                // Here the change is repeated as recorded, unlike in
                // ReverseIncludeExcludeTransaction, which applies the opposite.
                if (change.action == IncludeExcludeRecoveryRec::Excluded)
                    _ExcludeDataRange(id, change.first, change.last, true);
                else if (change.action == IncludeExcludeRecoveryRec::Included)
                    _IncludeDataRange(id, change.first, change.last, true);
            }
            break;
        case Record::Offset:
            // An offset record covers one side, and its dependent flag picks which.
            if (r.offset.dependent)
                _OffsetDependentValues(r.offset.offset, true);
            else
                _OffsetIndependentValues(r.offset.offset, true);
            break;
        default:
            break;
        }
    }
    return true;
}
