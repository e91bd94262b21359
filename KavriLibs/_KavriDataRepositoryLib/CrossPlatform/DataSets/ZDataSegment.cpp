/*
 * Keeps one run of rows as two parallel storages, dependent and independent, and turns column
 * indexes into local ones by subtracting mFirstIndex. Paired edits write the dependent side first,
 * then the independent side, take the dependent change back if the second write fails, and finally
 * make the independent count follow the dependent one. A segment normally owns both storages, but
 * a linked one borrows those of another segment and drops them when that segment announces its
 * deletion. Save and Open carry both storages through XML, with a type attribute that selects the
 * class to create on loading.
 */
#include "ZDataSegment.h"
#include "DomUtils.h"
#include "ZDataCache.h"
#include "ZDataSegmentOwner.h"
#include <QDebug>
#include <QDomElement>

#include "ZStringCache.h"
#include "ZIntervalCache.h"
#include "ZIndexCache.h"
#include "ZModelRangeCache.h"

using ZData::DataError;
using ZData::NoDataIndex;

namespace
{
// Save and Open share these names. Open skips an element it cannot find without reporting a
// failure, so renaming one would silently leave that side of existing documents unread.
const char* const kSegmentDependentElement = "DependentStorageElement";
const char* const kSegmentIndependentElement = "IndependentStorageElement";
const char* const kStorageTypeAttribute = "StorageType";
} // namespace

// The segment takes over both storages and deletes them in its destructor unless it is linked by
// then. The owner is only kept for notification and is not deleted here.
ZDataSegment::ZDataSegment(IDataStorage* dependent, IDataStorage* independent, ZDataSegmentOwner* owner)
    : mDependent(dependent), mIndependent(independent), mOwner(owner)
{
}

ZDataSegment::~ZDataSegment()
{
    // Raised before anything is freed, so that segments linked to this one drop their borrowed
    // pointers while the storages still exist.
    if (DataSegmentDeleted.HasDelegates())
        DataSegmentDeleted.Raise(*this);
    if (mLinkedSegment)
    {
        // Borrowed storages belong to the other segment, so they are let go and not deleted. This
        // also removes the delegate, without which the other segment would later call into a
        // destroyed object.
        UnlinkSegment(false);
    }
    else
    {
        delete mDependent;
        delete mIndependent;
    }
    mDependent = nullptr;
    mIndependent = nullptr;
    mFirstIndex = NoDataIndex;
}

unsigned int ZDataSegment::GetSize() const
{
    return mDependent ? mDependent->GetDataSize() : 0;
}

// The end index is inclusive: a first index of 100 with 5 rows gives 104. An empty segment, or one
// without a first index, has no end and answers NoDataIndex; otherwise first index 0 with size 0
// would wrap around to the largest unsigned value.
unsigned int ZDataSegment::GetEndIndex() const
{
    if (!mDependent)
    {
        qDebug() << "ZDataSegment::GetEndIndex: No Dependent Cache Found";
        return NoDataIndex;
    }
    const unsigned int size = mDependent->GetDataSize();
    if (mFirstIndex == NoDataIndex || size == 0)
        return NoDataIndex;
    return mFirstIndex + size - 1;
}

// A true answer also proves that mDependent is not null and that index - mFirstIndex cannot wrap,
// which the callers rely on when they use both without further checks.
bool ZDataSegment::Contains(unsigned int index) const
{
    const unsigned int end = GetEndIndex();
    return end != NoDataIndex && index != NoDataIndex && index >= mFirstIndex && index <= end;
}

// The weaker check for inserts and range modifies, which may start right behind the last row where
// Contains is false. It only rules out a wrapping subtraction and sets no upper bound. A segment
// without a first index counts every index as before it.
bool ZDataSegment::IsBeforeSegment(unsigned int index) const
{
    return mFirstIndex == NoDataIndex || index < mFirstIndex;
}

// The dependent storage decides the row count. Paired edits call this after failures as well, so
// that the independent side also follows a dependent side that was rolled back.
void ZDataSegment::SyncIndependentCount()
{
    if (mIndependent && mDependent)
        mIndependent->SetDataCount(mDependent->GetDataSize());
}

// ---- Reads ----

ZDataSegment::Result ZDataSegment::GetDataAtIndex(unsigned int index, ZDataValue& value)
{
    if (!Contains(index))
        return DataError::InvalidIndex;
    return mDependent->GetDataAtIndex(index - mFirstIndex, value);
}

ZDataSegment::Result ZDataSegment::GetDataAtIndex(unsigned int index, ZStringValue& value)
{
    if (!Contains(index))
        return DataError::InvalidIndex;
    return mDependent->GetDataAtIndex(index - mFirstIndex, value);
}

ZDataSegment::Result ZDataSegment::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                       QVector<ZDataValue>& values)
{
    // Only the start of the range is checked; count goes to the storage without being limited to
    // the rows of this segment.
    if (!Contains(first))
        return DataError::InvalidIndex;
    return mDependent->GetDataRangeAtIndex(first - mFirstIndex, count, values);
}

ZDataSegment::Result ZDataSegment::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                       QVector<ZStringValue>& values)
{
    if (!Contains(first))
        return DataError::InvalidIndex;
    return mDependent->GetDataRangeAtIndex(first - mFirstIndex, count, values);
}

ZDataSegment::Result ZDataSegment::GetIndependentVarAtIndex(unsigned int index, ZDataValue& value)
{
    // The row check uses the dependent size, so the independent storage needs its own null check.
    if (!Contains(index) || !mIndependent)
        return DataError::InvalidIndex;
    return mIndependent->GetDataAtIndex(index - mFirstIndex, value);
}

ZDataSegment::Result ZDataSegment::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                                  QVector<ZDataValue>& values)
{
    if (!Contains(first) || !mIndependent)
        return DataError::InvalidIndex;
    return mIndependent->GetDataRangeAtIndex(first - mFirstIndex, count, values);
}

// ---- Appends ----

template <typename WriteDependent, typename WriteIndependent, typename Undo>
ZDataSegment::Result ZDataSegment::WritePair(unsigned int local, WriteDependent writeDependent,
                                             WriteIndependent writeIndependent, Undo undoDependent)
{
    // The size before the write selects the way back. With 10 rows, a write at local 10 can only
    // have added rows, so cutting the tail is enough; a write at local 4 touched existing rows and
    // needs undoDependent.
    const unsigned int oldSize = mDependent->GetDataSize();
    Result r = writeDependent(mDependent);
    if (r == DataError::NoError)
    {
        // Reached only once the dependent write succeeded, so a refused dependent value leaves the
        // independent side untouched.
        r = writeIndependent(mIndependent);
        if (r != DataError::NoError && local < oldSize)
            undoDependent(oldSize);
    }
    // Covers a failure of either write, so a range append that stopped halfway on the dependent
    // side loses its partial rows too.
    if (r != DataError::NoError && local >= oldSize)
        DropRowsPast(oldSize);
    return r;
}

// size is the number of rows to keep: with 13 rows and size 10, rows 10 to 12 are deleted. The
// comparison also keeps GetDataSize() - 1 from wrapping on an empty storage.
void ZDataSegment::DropRowsPast(unsigned int size)
{
    if (mDependent->GetDataSize() > size)
        mDependent->DeleteDataRange(size, mDependent->GetDataSize() - 1);
}

template <typename Value>
ZDataSegment::Result ZDataSegment::AppendValue(const ZDataValue& independent, const Value& dependent)
{
    const Result r = AppendPair([&](IDataStorage* s) { return s->AddData(dependent); },
                                [&](IDataStorage* s) { return s->AddData(independent); });
    SyncIndependentCount();
    return r;
}

ZDataSegment::Result ZDataSegment::AppendDataValue(const ZDataValue& independent, const ZDataValue& dependent)
{
    return AppendValue(independent, dependent);
}

ZDataSegment::Result ZDataSegment::AppendDataValue(const ZDataValue& independent,
                                                   const ZStringValue& dependent)
{
    return AppendValue(independent, dependent);
}

// Passes the current size as the local position, so WritePair always cleans up by cutting the tail
// and the empty undo function is never run. The null check for both storages sits here, so the
// append methods need none before calling it.
template <typename AddDependent, typename AddIndependent>
ZDataSegment::Result ZDataSegment::AppendPair(AddDependent addDependent, AddIndependent addIndependent)
{
    if (!mDependent || !mIndependent)
        return DataError::UnitializedStorage;
    return WritePair(mDependent->GetDataSize(), addDependent, addIndependent, [](unsigned int) {});
}

ZDataSegment::Result ZDataSegment::AppendDataRange(QVector<ZDataValue>& independent,
                                                   QVector<ZDataValue>& dependent)
{
    const Result r = AppendPair([&](IDataStorage* s) { return s->AddDataRange(dependent); },
                                [&](IDataStorage* s) { return s->AddDataRange(independent); });
    SyncIndependentCount();
    return r;
}

// Both storages read the same buffer with the same end, count and stride; only the start differs,
// by one double.
ZDataSegment::Result ZDataSegment::AppendRawDataRange(double* first, double* end, int count, int stride,
                                                      unsigned int attributes)
{
    // The dependent value of each pair follows its time.
    const Result r = AppendPair(
        [&](IDataStorage* s) { return s->AddRawDataRange(first + 1, end, count, stride, attributes); },
        [&](IDataStorage* s) { return s->AddRawDataRange(first, end, count, stride, attributes); });
    SyncIndependentCount();
    return r;
}

// Both sides receive the same end value. Going through AppendPair gives the null check and removes
// dependent rows that were added before one side refused.
ZDataSegment::Result ZDataSegment::SetIntervalEndValue(const ZDataValue& endValue, bool markPreview)
{
    return AppendPair([&](IDataStorage* s) { return s->SetIntervalEndValue(endValue, markPreview); },
                      [&](IDataStorage* s) { return s->SetIntervalEndValue(endValue, markPreview); });
}

// ---- Inserts, modifies, deletes ----

template <typename Value>
ZDataSegment::Result ZDataSegment::InsertValue(unsigned int index, const ZDataValue& independent,
                                               const Value& dependent)
{
    // Inserting directly behind the last row is allowed: with first index 100 and 5 rows, index
    // 105 gives local 5, which WritePair treats as an append.
    if (IsBeforeSegment(index) || !mDependent || !mIndependent)
        return DataError::InvalidIndex;
    const unsigned int local = index - mFirstIndex;
    // The undo function runs only for an insert among existing rows; removing the row at local
    // moves the later ones back to their places.
    const Result r = WritePair(
        local, [&](IDataStorage* s) { return s->InsertDataAtIndex(local, dependent); },
        [&](IDataStorage* s) { return s->InsertDataAtIndex(local, independent); },
        [&](unsigned int) { mDependent->DeleteDataAtIndex(local); });
    SyncIndependentCount();
    return r;
}

ZDataSegment::Result ZDataSegment::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                     const ZDataValue& dependent)
{
    return InsertValue(index, independent, dependent);
}

ZDataSegment::Result ZDataSegment::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                     const ZStringValue& dependent)
{
    return InsertValue(index, independent, dependent);
}

ZDataSegment::Result ZDataSegment::InsertDataRangeAtIndex(unsigned int index,
                                                          QVector<ZDataValue>& independent,
                                                          QVector<ZDataValue>& dependent)
{
    // Tested before the index, so an empty range succeeds even at an index that would otherwise be
    // refused.
    if (dependent.isEmpty())
        return DataError::NoError;
    if (IsBeforeSegment(index) || !mDependent || !mIndependent)
        return DataError::InvalidIndex;
    const unsigned int local = index - mFirstIndex;
    const Result r = WritePair(
        local, [&](IDataStorage* s) { return s->InsertDataRangeAtIndex(local, dependent); },
        [&](IDataStorage* s) { return s->InsertDataRangeAtIndex(local, independent); },
        [&](unsigned int oldSize)
        {
            // The rows to remove are counted from the growth of the storage, not from the input.
            // With 10 rows before, 13 after and local 4, grown is 3 and rows 4 to 6 go.
            const unsigned int grown = mDependent->GetDataSize() - oldSize;
            if (grown > 0)
                mDependent->DeleteDataRange(local, local + grown - 1);
        });
    SyncIndependentCount();
    return r;
}

template <typename Value>
ZDataSegment::Result ZDataSegment::ModifyValue(unsigned int index, const ZDataValue& independent,
                                               const Value& dependent)
{
    // Contains guarantees local < size, so a failure on the independent side always goes through
    // the undo function below and never through the tail cut.
    if (!Contains(index) || !mIndependent)
        return DataError::InvalidIndex;
    const unsigned int local = index - mFirstIndex;
    // The kind of the storage, not the type of the new value, decides how the old value is read
    // and put back.
    const bool isText = mDependent->IsStringStorage();
    ZDataValue oldNumber;
    ZStringValue oldText;
    // Has to happen before WritePair, which overwrites the dependent value first.
    if (isText)
        mDependent->GetDataAtIndex(local, oldText);
    else
        mDependent->GetDataAtIndex(local, oldNumber);
    const Result r = WritePair(
        local, [&](IDataStorage* s) { return s->ModifyDataAtIndex(local, dependent); },
        [&](IDataStorage* s) { return s->ModifyDataAtIndex(local, independent); },
        [&](unsigned int)
        {
            if (isText)
                mDependent->ModifyDataAtIndex(local, oldText);
            else
                mDependent->ModifyDataAtIndex(local, oldNumber);
        });
    SyncIndependentCount();
    return r;
}

ZDataSegment::Result ZDataSegment::ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                     const ZDataValue& dependent)
{
    return ModifyValue(index, independent, dependent);
}

ZDataSegment::Result ZDataSegment::ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                     const ZStringValue& dependent)
{
    return ModifyValue(index, independent, dependent);
}

ZDataSegment::Result ZDataSegment::ModifyDataRangeAtIndex(unsigned int index,
                                                          QVector<ZDataValue>& independent,
                                                          QVector<ZDataValue>& dependent)
{
    if (dependent.isEmpty())
        return DataError::NoError;
    // The range may start at the end or run past it, so only the lower bound is checked.
    if (IsBeforeSegment(index) || !mDependent || !mIndependent)
        return DataError::InvalidIndex;
    const unsigned int local = index - mFirstIndex;
    QVector<ZDataValue> oldValues;
    // Stays 0 when the range starts behind the last row; there is then nothing to restore, and
    // WritePair cuts off the added rows itself.
    unsigned int oldCount = 0;
    if (local < mDependent->GetDataSize())
    {
        oldCount = unsigned(dependent.size());
        mDependent->GetDataRangeAtIndex(local, oldCount, oldValues);
    }
    const Result r = WritePair(
        local, [&](IDataStorage* s) { return s->ModifyDataRangeAtIndex(local, dependent); },
        [&](IDataStorage* s) { return s->ModifyDataRangeAtIndex(local, independent); },
        [&](unsigned int oldSize)
        {
            // Fewer old values than new ones means that the range ran past the end. With 10 rows,
            // local 8, 5 new values and 2 old ones read, the rows from 10 on are dropped and rows
            // 8 and 9 get their old values back.
            if (oldCount < unsigned(dependent.size()))
                DropRowsPast(oldSize);
            if (!oldValues.isEmpty())
                mDependent->ModifyDataRangeAtIndex(local, oldValues);
        });
    SyncIndependentCount();
    return r;
}

ZDataSegment::Result ZDataSegment::ModifyDependentDataRangeAtIndex(unsigned int index,
                                                                   QVector<ZDataValue>& dependent)
{
    if (dependent.isEmpty())
        return DataError::NoError;
    if (IsBeforeSegment(index) || !mDependent)
        return DataError::InvalidIndex;
    Result r = mDependent->ModifyDataRangeAtIndex(index - mFirstIndex, dependent);
    // Writing past the end can make the dependent side longer. The independent side is then asked
    // to take over the new count, and the result becomes InvalidOperation if the sizes still
    // differ. A segment without an independent storage skips this check.
    if (mIndependent && mIndependent->GetDataSize() != mDependent->GetDataSize())
    {
        SyncIndependentCount();
        if (mIndependent->GetDataSize() != mDependent->GetDataSize())
            r = DataError::InvalidOperation;
    }
    return r;
}

// Puts deleted rows back at local, where the following rows have closed the gap. The inserts get a
// copy, so the caller's vectors stay as they are; QVector shares its data until one side changes,
// which keeps the copy cheap.
void ZDataSegment::RestoreDeleted(IDataStorage* storage, unsigned int local,
                                  const QVector<ZDataValue>& numbers, const QVector<ZStringValue>& texts,
                                  bool isText)
{
    if (isText)
    {
        QVector<ZStringValue> copy = texts;
        if (copy.size() == 1)
            storage->InsertDataAtIndex(local, copy.first());
        else if (!copy.isEmpty())
            storage->InsertDataRangeAtIndex(local, copy);
    }
    else
    {
        QVector<ZDataValue> copy = numbers;
        if (copy.size() == 1)
            storage->InsertDataAtIndex(local, copy.first());
        else if (!copy.isEmpty())
            storage->InsertDataRangeAtIndex(local, copy);
    }
}

ZDataSegment::Result ZDataSegment::DeleteDataAtIndex(unsigned int index)
{
    if (!Contains(index) || !mIndependent)
        return DataError::InvalidIndex;
    // A range of one row, for which DeleteDataRange uses the single-row deletes of the storages.
    return DeleteDataRange(index, index);
}

ZDataSegment::Result ZDataSegment::DeleteDataRange(unsigned int first, unsigned int last)
{
    if (last < first || !Contains(first) || !Contains(last) || !mIndependent)
        return DataError::InvalidIndex;
    const unsigned int localFirst = first - mFirstIndex;
    const unsigned int localLast = last - mFirstIndex;
    const bool isText = mDependent->IsStringStorage();
    // The values to put back when the independent side fails. Reused, so that a large deletion writes them
    // into pages touched before instead of first touching fresh ones.
    thread_local QVector<ZDataValue> oldNumbers;
    // Both vectors are shared by all segments used on this thread, and only the one that matches
    // isText is read into, so their contents mean nothing outside the current call.
    thread_local QVector<ZStringValue> oldTexts;
    // Both ends are inclusive: local rows 3 to 7 make 5.
    unsigned int count = localLast - localFirst + 1;
    if (isText)
        mDependent->GetDataRangeAtIndex(localFirst, count, oldTexts);
    else
        mDependent->GetDataRangeAtIndex(localFirst, count, oldNumbers);
    Result r = localFirst == localLast ? mDependent->DeleteDataAtIndex(localFirst)
                                       : mDependent->DeleteDataRange(localFirst, localLast);
    // WritePair does not fit here because a deletion shrinks the storage; the way back is to
    // insert the saved values again.
    if (r == DataError::NoError)
    {
        r = localFirst == localLast ? mIndependent->DeleteDataAtIndex(localFirst)
                                    : mIndependent->DeleteDataRange(localFirst, localLast);
        if (r != DataError::NoError)
            RestoreDeleted(mDependent, localFirst, oldNumbers, oldTexts, isText);
    }
    // Done on success and failure alike, since a thread_local vector would otherwise hold the
    // deleted texts until a later call.
    oldTexts.clear();
    SyncIndependentCount();
    return r;
}

ZDataSegment::Result ZDataSegment::OffsetIndependentValues(double offset)
{
    return mIndependent ? mIndependent->OffsetValues(offset) : DataError::UnitializedStorage;
}

ZDataSegment::Result ZDataSegment::OffsetDependentValues(double offset)
{
    return mDependent ? mDependent->OffsetValues(offset) : DataError::UnitializedStorage;
}

// Exclusion is kept on the dependent side only. first is handed on without subtracting
// mFirstIndex, so it counts from the first row of the segment; the include and range queries below
// do the same.
ZDataSegment::Result ZDataSegment::ExcludeDataRange(unsigned int first, unsigned int count,
                                                    QVector<IncludeExcludeRecoveryRec>& records)
{
    return mDependent ? mDependent->ExcludeDataRange(first, count, records) : DataError::UnitializedStorage;
}

ZDataSegment::Result ZDataSegment::IncludeDataRange(unsigned int first, unsigned int count,
                                                    QVector<IncludeExcludeRecoveryRec>& records)
{
    return mDependent ? mDependent->IncludeDataRange(first, count, records) : DataError::UnitializedStorage;
}

bool ZDataSegment::HasExcludedData()
{
    return mDependent && mDependent->HasExcludedData();
}

bool ZDataSegment::HasExcludedDataInRange(unsigned int first, unsigned int last)
{
    return mDependent && mDependent->HasExcludedDataInRange(first, last);
}

bool ZDataSegment::HasNonExcludedDataInRange(unsigned int first, unsigned int last)
{
    return mDependent && mDependent->HasNonExcludedDataInRange(first, last);
}

// Both sides are cleared, but the result is that of the independent one. mFirstIndex keeps its
// value.
ZDataSegment::Result ZDataSegment::ClearAllData()
{
    if (mDependent)
        mDependent->ClearCache();
    return mIndependent ? mIndependent->ClearCache() : DataError::UnitializedStorage;
}

void ZDataSegment::ConvertAllPreviewDataToKeptData(unsigned int& first, unsigned int& last)
{
    if (!mDependent || !mIndependent)
        return;
    // Both calls get the same two variables, so whatever the dependent storage writes to them,
    // being called second, is what the caller sees. Without both storages they stay unchanged.
    mIndependent->ConvertAllPreviewDataToKeptData(first, last);
    mDependent->ConvertAllPreviewDataToKeptData(first, last);
}

void ZDataSegment::DeleteAllPreviewData(unsigned int& first, unsigned int& last)
{
    if (!mDependent || !mIndependent)
        return;
    mIndependent->DeleteAllPreviewData(first, last);
    mDependent->DeleteAllPreviewData(first, last);
    SyncIndependentCount();
}

void ZDataSegment::ReplaceDependentStorage(IDataStorage* storage)
{
    // Without this test the storage would be deleted and then kept as the new one.
    if (storage == mDependent)
        return;
    // While linked, the old storage belongs to the other segment and must not be deleted here.
    if (!mLinkedSegment)
        delete mDependent;
    mDependent = storage;
}

void ZDataSegment::ReplaceIndependentStorage(IDataStorage* storage)
{
    if (storage == mIndependent)
        return;
    if (!mLinkedSegment)
        delete mIndependent;
    mIndependent = storage;
}

// ---- Linking ----

void ZDataSegment::LinkToSegment(ZDataSegment* other)
{
    if (!other || other == this)
        return;
    // The current storages have to go first: borrowed ones are released together with their
    // delegate, own ones are deleted.
    if (mLinkedSegment)
        UnlinkSegment(false);
    else
    {
        delete mDependent;
        delete mIndependent;
    }
    // From here on the storages are shared, not copied, and a set mLinkedSegment is what stops the
    // destructor from deleting them.
    mLinkedSegment = other;
    mDependent = other->mDependent;
    mIndependent = other->mIndependent;
    // Without this subscription the borrowed pointers would dangle once the other segment is
    // destroyed.
    other->DataSegmentDeleted.AddDelegate(MakeDelegate(this, &ZDataSegment::OnDataSegmentDeleted));
}

void ZDataSegment::UnlinkSegment(bool keepCopy)
{
    if (!mLinkedSegment)
        return;
    // Needs the old link, so it comes before the pointer is cleared, and must name the same object
    // and method as the subscription in LinkToSegment.
    mLinkedSegment->DataSegmentDeleted.RemoveDelegate(
        MakeDelegate(this, &ZDataSegment::OnDataSegmentDeleted));
    mLinkedSegment = nullptr;
    // Clones belong to this segment, which fits the cleared link: the destructor will now delete
    // them. Without a copy the segment is left with no storages and a size of 0.
    if (keepCopy)
    {
        mDependent = mDependent ? mDependent->Clone() : nullptr;
        mIndependent = mIndependent ? mIndependent->Clone() : nullptr;
    }
    else
    {
        mDependent = nullptr;
        mIndependent = nullptr;
    }
}

// Runs inside the destructor of the other segment, which frees the storages itself afterwards, so
// the pointers are only dropped. The delegate needs no removal because its event is going away
// too.
void ZDataSegment::OnDataSegmentDeleted(ZDataSegment& segment)
{
    if (&segment != mLinkedSegment)
        return;
    mLinkedSegment = nullptr;
    mDependent = nullptr;
    mIndependent = nullptr;
    // Notified last, when this segment is already unlinked and empty, so the owner finds it in a
    // consistent state.
    if (mOwner)
        mOwner->NotifyLinkedSegmentDeleted(*this);
}

// ---- Persistence ----

void ZDataSegment::Save(QDomElement& segmentElement)
{
    QDomDocument doc = segmentElement.ownerDocument();
    const std::pair<const char*, IDataStorage*> parts[2] = {{kSegmentDependentElement, mDependent},
                                                            {kSegmentIndependentElement, mIndependent}};
    for (const auto& part : parts)
    {
        QDomElement element = doc.createElement(QString::fromLatin1(part.first));
        // A missing storage still gets its element, but without a type attribute.
        if (part.second)
        {
            DomUtils::SetAttribute(element, QString::fromLatin1(kStorageTypeAttribute),
                                   part.second->GetStorageType());
            part.second->Save(element);
        }
        segmentElement.appendChild(element);
    }
}

// Never returns null, and the caller owns the result. known tells whether the type was recognised;
// when it is false, the storage is only an empty substitute.
IDataStorage* ZDataSegment::CreateStorageForElement(QDomElement& element, bool& known)
{
    known = true;
    bool ok = false;
    const int type = element.attribute(QString::fromLatin1(kStorageTypeAttribute)).toInt(&ok);
    // A missing or non-numeric type attribute ends up here.
    if (!ok)
    {
        known = false;
        return new ZDataCache();
    }
    switch (type)
    {
    case IDataStorage::StorageType::Number:
        // A number type can still stand for texts: an inner type of -1, with surrounding spaces
        // ignored, selects the string storage.
        if (element.hasAttribute(QStringLiteral("DataCacheStorageType")) &&
            element.attribute(QStringLiteral("DataCacheStorageType")).trimmed() == QLatin1String("-1"))
            return new ZStringCache();
        return new ZDataCache();
    case IDataStorage::StorageType::Interval:
        return new ZIntervalCache();
    case IDataStorage::StorageType::ModelRange:
        return new ZModelRangeCache();
    case IDataStorage::StorageType::Index:
        return new ZIndexCache();
    case IDataStorage::StorageType::Text:
        return new ZStringCache();
    default:
        // Unknown kinds (and kinds that are never saved) get an empty number storage so that the set
        // keeps a usable pair; the caller reports the load error.
        known = false;
        return new ZDataCache();
    }
}

void ZDataSegment::Open(QDomElement& segmentElement)
{
    // Starts as true and is only ever lowered below, so one bad side marks the whole segment as
    // failed even if the other loads.
    mOpenSucceeded = true;
    const std::pair<const char*, bool> parts[2] = {{kSegmentDependentElement, true},
                                                   {kSegmentIndependentElement, false}};
    for (const auto& part : parts)
    {
        QDomElement element = segmentElement.firstChildElement(QString::fromLatin1(part.first));
        // An absent element is not an error; the storage already in place on that side stays.
        if (element.isNull())
            continue;
        bool known = true;
        IDataStorage* storage = CreateStorageForElement(element, known);
        if (known)
        {
            storage->Open(element);
            // Only storages derived from ZStorageCacheBase can report a refusal; others count as
            // opened. A refused storage is still installed below.
            if (auto* cache = dynamic_cast<ZStorageCacheBase*>(storage); cache && cache->WasOpenRefused())
                mOpenSucceeded = false;
        }
        else
        {
            mOpenSucceeded = false;
            qDebug() << "ZDataSegment::Open: unknown StorageType"
                     << element.attribute(QString::fromLatin1(kStorageTypeAttribute)) << "in" << part.first;
            // Open is not called on a substitute, so it is set up here with no rows.
            if (auto* cache = dynamic_cast<ZStorageCacheBase*>(storage))
                cache->Initialize(0);
        }
        // Hands ownership of the new storage to the segment and frees the previous one unless that
        // was borrowed.
        if (part.second)
            ReplaceDependentStorage(storage);
        else
            ReplaceIndependentStorage(storage);
    }
}
