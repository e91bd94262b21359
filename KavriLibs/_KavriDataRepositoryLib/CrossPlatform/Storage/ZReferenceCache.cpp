/*
 * Keeps a column's records in a mapped block file, each a plain value or a reference to a row of a
 * source column, and answers reads by fetching referenced rows from that source. Appends go in at
 * mSize through mWritePos once EnsureStorageForIndex has made room; deletions close the gap. Two
 * noted runs save work: the mRun fields turn a read into one source read without scanning records,
 * and the mPlain fields let an append after ClearCache skip records the file still holds. Code
 * that changes records must therefore cut or renote both runs, or later calls would rely on
 * records that are gone.
 */
#include "ZReferenceCache.h"
#include "IDataInfo.h"
#include "IDataRead.h"
#include "_CacheEntry.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

using ZData::DataError;
using ZData::NoDataIndex;

namespace
{
constexpr unsigned int kPreviewChunk = 100000;

// A record is stored only where it changes. Aligning the same rows again finds their records in place,
// and a store to a page the system has written to disk since makes the file system take the page back
// first, which has been seen to take milliseconds. A slot never written since the file was made holds
// nothing to keep and is stored at once: reading it first would fault its page in for the read and
// again for the write.
inline void PutRecord(unsigned char* slot, unsigned int attributes, double number, bool mayHoldIt)
{
    if (mayHoldIt)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        // The value is compared by its bits, not as a double: a NaN then matches itself, and 0.0
        // does not pass for -0.0.
        if (ZStoredRecord::ReadAttributes(slot) == attributes && ZStoredRecord::ReadValueBits(slot) == bits)
            return;
    }
    ZStoredRecord::Write(slot, attributes, number);
}
} // namespace

// The source is borrowed: this class keeps the bare pointer and does not delete it, so whoever
// owns the source must keep it alive or call SetSource first.
ZReferenceCache::ZReferenceCache(ZData::IDataRead* source) : ZStorageCacheBase(false), mSource(source) {}

void ZReferenceCache::Save(QDomElement&) {}

void ZReferenceCache::Open(QDomElement&) {}

int ZReferenceCache::GetStorageType()
{
    return StorageType::Reference;
}

// Callers must cope with null here, as they would with a failed copy in the base class.
IDataStorage* ZReferenceCache::Clone()
{
    return nullptr;
}

// The new cache shares the source pointer but starts without records, runs or a file of its own.
ZStorageCacheBase* ZReferenceCache::CreateLikeCache()
{
    return new ZReferenceCache(mSource);
}

void ZReferenceCache::DeleteTrailingEmptyValues() {}

// Does no range check: index must be below mSize with the file mapped. The index is widened before
// the multiplication so that a large offset does not wrap at 32 bits.
void ZReferenceCache::ReadRecord(unsigned int index, ZDataValue& value) const
{
    value = ZDataValue::FromStoredRecord(mMapStart + quint64(index) * kEntry);
}

IDataStorage::Result ZReferenceCache::RemoveStorage(bool deleteFile)
{
    // Reset even when the file stays, so the next appends store without comparing. The mRun fields
    // need no reset: reads clamp that run to mSize, now 0, and the next append cuts it there.
    mStoredEnd = 0;
    mPlainFirst = mPlainEnd = 0;
    return ZStorageCacheBase::RemoveStorage(deleteFile);
}

unsigned int ZReferenceCache::RowOf(const ZDataValue& value)
{
    if (value.IsImaginary())
        return 0;
    const double row = value.GetValue();
    // Written as a negated comparison so that NaN is turned away too, and done before the cast,
    // which is undefined for a double outside the unsigned range. A fraction is dropped: 7.9 gives
    // row 7.
    if (!(row >= 0.0) || row >= double(NoDataIndex))
        return NoDataIndex;
    return unsigned(row);
}

IDataStorage::Result ZReferenceCache::GetDataAtIndex(ZDataIndex index, ZDataValue& value)
{
    value.SetEmpty();
    if (index >= mSize)
        return DataError::InvalidIndex;
    ReadRecord(index, value);
    if (!IsReference(value))
        return DataError::NoError;
    const unsigned int row = RowOf(value);
    // Clears the row number out of the answer, so that it is not taken for a value when there is
    // no source.
    value.SetEmpty();
    if (!mSource)
        return DataError::UnitializedStorage;
    return Result(mSource->GetDataAtIndex(row, value));
}

IDataStorage::Result ZReferenceCache::GetDataRangeAtIndex(ZDataIndex first, unsigned int& count,
                                                          QVector<ZDataValue>& values)
{
    // Every way below writes each element: a vector that already holds them is not emptied first.
    if (first >= mSize)
    {
        values.clear();
        count = 0;
        return DataError::InvalidIndex;
    }
    // On return count says how many values were delivered. With 100 records, first 95 and count 10
    // it becomes 5, and unresolved references at the end can lower it further.
    count = unsigned(qMin<quint64>(count, quint64(mSize) - first));
    unsigned int firstSourceRow = NoDataIndex;
    if (mSource && AreConsecutiveReferences(first, count, firstSourceRow))
    {
        // One read of the source straight into the answer, as inputs aligned on their own time column
        // hold them; a failed read takes the general way below, which reports it.
        unsigned int rowCount = count;
        // The source gets rowCount, a copy, so a failed read leaves count intact for the general
        // way, which sizes the vector again and overwrites each element.
        if (mSource->GetDataRangeAtIndex(firstSourceRow, rowCount, values) == DataError::NoError)
        {
            if (unsigned(values.size()) > count)
                values.resize(int(count));
            // The source's own rows may carry the reference flag; their numbers mean nothing to
            // this caller.
            EmptyReferences(values);
            count = unsigned(values.size());
            return DataError::NoError;
        }
    }
    values.resize(int(count));
    // One detach for the block, not one check per element.
    ZDataValue* out = values.data();
    // The rows the references span, whatever their order: the first and the last need not bound them.
    bool anyReference = false;
    bool unreadable = false;
    unsigned int firstRow = NoDataIndex;
    unsigned int lastRow = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        ReadRecord(first + i, out[i]);
        if (IsReference(out[i]))
        {
            const unsigned int row = RowOf(out[i]);
            unreadable = unreadable || row == NoDataIndex;
            anyReference = true;
            firstRow = std::min(firstRow, row);
            lastRow = std::max(lastRow, row);
        }
    }
    if (!anyReference || unreadable)
        return DataError::NoError;
    if (!mSource)
        return DataError::UnitializedStorage;

    // One range read of the source resolves every reference.
    QVector<ZDataValue> rows;
    // References to rows 40, 12 and 25 read the 29 rows from 12 to 40, and the one to row 25 then
    // takes element 13. Widely scattered references thus cost a read of the whole span.
    unsigned int rowCount = lastRow - firstRow + 1;
    const unsigned int result = mSource->GetDataRangeAtIndex(firstRow, rowCount, rows);
    if (result != DataError::NoError)
        return Result(result);
    const ZDataValue* source = rows.constData();
    for (unsigned int i = 0; i < count; ++i)
    {
        if (!IsReference(out[i]))
            continue;
        const unsigned int row = RowOf(out[i]);
        if (row - firstRow >= unsigned(rows.size()))
            break;
        out[i] = source[row - firstRow];
    }
    EmptyReferences(values);
    count = unsigned(values.size());
    return DataError::NoError;
}

bool ZReferenceCache::LendDataRange(ZDataIndex first, unsigned int count, const ZDataValueRunVisitor& visit)
{
    // The order matters: first is known to be below mSize before the subtraction, which therefore
    // cannot wrap.
    if (count == 0 || first >= mSize || count > mSize - first)
        return false;
    unsigned int firstSourceRow = NoDataIndex;
    if (AreConsecutiveReferences(first, count, firstSourceRow))
        return mSource != nullptr && mSource->LendDataRange(firstSourceRow, count, visit);
    const unsigned char* slot = mMapStart + quint64(first) * kEntry;
    // All records are checked before visit is called, so a range mixing values and references is
    // refused without the visitor having seen part of it.
    for (unsigned int i = 0; i < count; ++i, slot += kEntry)
    {
        if ((ZStoredRecord::ReadAttributes(slot) & ZDataValue::ReferenceFlag) != 0)
            return false;
    }
    visit(0, ZDataValueRun::OfStoredRecords(mMapStart + quint64(first) * kEntry, count));
    return true;
}

// Answers from the noted run by arithmetic when it covers the range, else compares the records one
// by one. firstRow may be changed even when the result is false.
bool ZReferenceCache::AreConsecutiveReferences(unsigned int first, unsigned int count,
                                               unsigned int& firstRow) const
{
    if (count == 0)
        return false;
    // ClearCache lowers mSize without touching the run, hence the smaller of the two ends. With a
    // run over records 10 to 49 from row 200, asking for 20 records at 15 gives row 205.
    if (first >= mRunFirst && quint64(first) + count <= std::min(mRunEnd, mSize))
    {
        firstRow = mRunRow + (first - mRunFirst);
        return true;
    }
    ZDataValue record;
    ReadRecord(first, record);
    firstRow = IsReference(record) ? RowOf(record) : NoDataIndex;
    // Keeps the last row, firstRow + count - 1, below NoDataIndex.
    if (firstRow == NoDataIndex || quint64(firstRow) + count > NoDataIndex)
        return false;
    // The records as they lie in the map: a real reference to the row after the last one.
    const unsigned char* slot = mMapStart + quint64(first) * kEntry;
    double expected = double(firstRow);
    for (unsigned int i = 1; i < count; ++i)
    {
        slot += kEntry;
        expected += 1.0;
        // Other flags, such as preview, are masked out and do not break a sequence. The number can
        // be compared exactly, since a double holds every 32-bit integer without rounding.
        const bool reference =
            (ZStoredRecord::ReadAttributes(slot) & (ZDataValue::ReferenceFlag | ZDataValue::StateMask)) ==
            (ZDataValue::ReferenceFlag | ZDataValue::StateReal);
        if (!reference || ZStoredRecord::ReadValue(slot) != expected)
            return false;
    }
    return true;
}

// Can shorten the vector, so callers take count from its size afterwards. For example 5, ref, 7,
// ref, ref becomes 5, empty, 7.
void ZReferenceCache::EmptyReferences(QVector<ZDataValue>& values)
{
    // Mostly there is none: one pass over the attributes tells.
    unsigned int any = 0;
    for (const ZDataValue *v = values.constData(), *end = v + values.size(); v != end; ++v)
        any |= v->GetAttributes();
    if ((any & ZDataValue::ReferenceFlag) == 0)
        return;
    // References left unresolved at the end are rows the source does not hold yet.
    while (!values.isEmpty() && IsReference(values.last()))
        values.removeLast();
    ZDataValue* v = values.data();
    for (ZDataValue* end = v + values.size(); v != end; ++v)
    {
        if (IsReference(*v))
            v->SetEmpty();
    }
}

IDataStorage::Result ZReferenceCache::AddData(const ZDataValue& value)
{
    ForgetRunFrom(mSize);
    ForgetPlainRunFrom(mSize);
    if (!EnsureStorageForIndex(mSize))
        return DataError::FileSystemError;
    // Growing the file may map it at another address, and the base class then moves mWritePos
    // along; it must be read after EnsureStorageForIndex, not before.
    PutRecord(mWritePos, value.GetAttributes(), value.GetValue(), mSize < mStoredEnd);
    mWritePos += kEntry;
    const unsigned int at = mSize;
    mSize = GetEntryCountFromWritePosition();
    mStoredEnd = std::max(mStoredEnd, mSize);
    FollowRun(at, &value, 1);
    return DataError::NoError;
}

IDataStorage::Result ZReferenceCache::AddDataRange(QVector<ZDataValue>& values)
{
    return AddDataRange(values.constData(), std::size_t(values.size()));
}

IDataStorage::Result ZReferenceCache::AddDataRange(const ZDataValue* values, std::size_t count)
{
    if (count == 0)
        return DataError::NoError;
    ForgetRunFrom(mSize);
    ForgetPlainRunFrom(mSize);
    const quint64 end = quint64(mSize) + quint64(count);
    // Room for the whole block is made up front, so the block goes in completely or not at all.
    // The sum is 64-bit, and its limit is tested before it is narrowed.
    if (end >= NoDataIndex || !EnsureStorageForIndex(unsigned(end - 1)))
        return DataError::FileSystemError;
    for (std::size_t i = 0; i < count; ++i)
    {
        PutRecord(mWritePos, values[i].GetAttributes(), values[i].GetValue(), mSize + i < mStoredEnd);
        mWritePos += kEntry;
    }
    const unsigned int at = mSize;
    mSize = unsigned(end);
    mStoredEnd = std::max(mStoredEnd, mSize);
    FollowRun(at, values, count);
    return DataError::NoError;
}

// Needs at least one value. References to rows 7, 8, 9 and 20 appended at record 4 note a run of
// three from row 7; the last one is left out.
void ZReferenceCache::FollowRun(unsigned int at, const ZDataValue* values, std::size_t count)
{
    const auto inRun = [](const ZDataValue& value)
    {
        return (value.GetAttributes() & (ZDataValue::ReferenceFlag | ZDataValue::StateMask)) ==
               (ZDataValue::ReferenceFlag | ZDataValue::StateReal);
    };
    // A run starts with a reference to a whole row, as AreConsecutiveReferences reads it.
    const double first = values[0].GetValue();
    // The range tests come before the cast to unsigned, which is undefined for numbers outside it;
    // the final comparison turns away fractions.
    if (!inRun(values[0]) || !(first >= 0.0) || first >= double(NoDataIndex) ||
        first != double(unsigned(first)))
        return;
    double expected = first;
    std::size_t i = 0;
    while (i < count && inRun(values[i]) && values[i].GetValue() == expected &&
           expected < double(NoDataIndex) - 1.0)
    {
        ++i;
        expected += 1.0;
    }
    NoteRun(at, unsigned(first), unsigned(i));
}

void ZReferenceCache::NoteRun(unsigned int at, unsigned int firstRow, unsigned int count)
{
    // A cut can leave mRunEnd at or below mRunFirst; such a run is empty, and the length would
    // wrap if it were extended. A run over records 10 to 49 from row 200 is continued by row 240
    // at record 50.
    if (mRunEnd == at && mRunEnd > mRunFirst && mRunRow + (mRunEnd - mRunFirst) == firstRow)
    {
        mRunEnd += count;
        return;
    }
    mRunFirst = at;
    mRunEnd = at + count;
    mRunRow = firstRow;
}

unsigned int ZReferenceCache::PlainRecordsInPlace(unsigned int at, unsigned int firstRow,
                                                  unsigned int count) const
{
    // Equal distances between row and record mean the same sequence. The unsigned differences wrap
    // alike on both sides, so rows smaller than their record index compare correctly too. With
    // records 0 to 999 noted from row 500, 900 references from row 700 at record 200 find 800 in
    // place.
    if (at < mPlainFirst || at >= mPlainEnd || firstRow - at != mPlainRow - mPlainFirst)
        return 0;
    return std::min(count, mPlainEnd - at);
}

void ZReferenceCache::NotePlainRun(unsigned int at, unsigned int firstRow, unsigned int count)
{
    const unsigned int end = at + count;
    // Continues the run or lies in it: the run reaches as far as either.
    if (at >= mPlainFirst && at <= mPlainEnd && mPlainEnd > mPlainFirst &&
        firstRow - at == mPlainRow - mPlainFirst)
    {
        // A shorter rewrite inside the run does not shorten it, because the records behind it are
        // still in the file.
        mPlainEnd = std::max(mPlainEnd, end);
        return;
    }
    // Any other run gives way to the one just written.
    mPlainFirst = at;
    mPlainEnd = end;
    mPlainRow = firstRow;
}

IDataStorage::Result ZReferenceCache::AddReferencesToRows(unsigned int firstRow, const ZDataValue* values,
                                                          std::size_t count)
{
    if (count == 0)
        return DataError::NoError;
    ForgetRunFrom(mSize);
    const quint64 end = quint64(mSize) + quint64(count);
    if (end >= NoDataIndex || quint64(firstRow) + count >= NoDataIndex ||
        !EnsureStorageForIndex(unsigned(end - 1)))
        return DataError::FileSystemError;
    // Nothing after this point can fail, so the run may be noted before its records are written.
    NoteRun(mSize, firstRow, unsigned(count));
    constexpr unsigned int kReference = ZDataValue::StateReal | ZDataValue::ReferenceFlag;
    // Mostly no value is a preview: then every record has the same attribute word.
    unsigned int seen = 0;
    for (std::size_t i = 0; i < count; ++i)
        seen |= values[i].GetAttributes();
    unsigned char* slot = mWritePos;
    double row = double(firstRow);
    unsigned int at = mSize;
    if ((seen & ZDataValue::PreviewFlag) == 0)
    {
        // What the file holds already is neither read nor written.
        const unsigned int inPlace = PlainRecordsInPlace(mSize, firstRow, unsigned(count));
        slot += quint64(inPlace) * kEntry;
        row += double(inPlace);
        at += inPlace;
        for (std::size_t i = inPlace; i < count; ++i, slot += kEntry, row += 1.0, ++at)
            PutRecord(slot, kReference, row, at < mStoredEnd);
        NotePlainRun(mSize, firstRow, unsigned(count));
    }
    else
    {
        // Records with a preview flag differ from what the plain run promises, so it ends where
        // they begin.
        ForgetPlainRunFrom(mSize);
        for (std::size_t i = 0; i < count; ++i, slot += kEntry, row += 1.0, ++at)
            PutRecord(slot, kReference | (values[i].GetFlags() & ZDataValue::PreviewFlag), row,
                      at < mStoredEnd);
    }
    mWritePos = slot;
    mSize = unsigned(end);
    mStoredEnd = std::max(mStoredEnd, mSize);
    return DataError::NoError;
}

IDataStorage::Result ZReferenceCache::DeleteDataRange(ZDataIndex first, ZDataIndex last)
{
    if (last < first || first >= mSize)
        return DataError::InvalidIndex;
    // Both ends are inclusive. Deleting 3 to 5 of 10 records moves the four from 6 on down to 3
    // and leaves 7.
    last = qMin(last, mSize - 1);
    ForgetRunFrom(first);
    ForgetPlainRunFrom(first);
    const quint64 tail = quint64(mSize - 1 - last) * kEntry;
    // Source and target overlap when the tail is longer than the gap, which memcpy does not allow.
    // mStoredEnd stays: slots beyond the new size have still been written.
    if (tail > 0)
        std::memmove(mMapStart + quint64(first) * kEntry, mMapStart + quint64(last + 1) * kEntry, tail);
    mSize -= last - first + 1;
    mWritePos = GetEndOfDataAddress();
    return DataError::NoError;
}

// Returns a source row, not a storage index. Forward looks from index to the end and does not turn
// back; otherwise the search goes down to record 0, from the last record if index lies beyond it.
IDataStorage::ZDataIndex ZReferenceCache::GetReferenceIndexAtIndex(unsigned int index, bool forward)
{
    if (mSize == 0)
        return NoDataIndex;
    ZDataValue value;
    if (index < mSize && forward)
    {
        for (unsigned int i = index; i < mSize; ++i)
        {
            ReadRecord(i, value);
            if (IsReference(value))
                return RowOf(value);
        }
        return NoDataIndex;
    }
    if (index >= mSize && forward)
        return NoDataIndex;
    // Starting one above and decrementing in the test visits the start record itself and ends
    // after 0 without wrapping the unsigned counter.
    for (unsigned int i = qMin(index, mSize - 1) + 1; i-- > 0;)
    {
        ReadRecord(i, value);
        if (IsReference(value))
            return RowOf(value);
    }
    return NoDataIndex;
}

IDataStorage::ZDataIndex ZReferenceCache::GetIndexOfValidReference(const ZDataValue& rowIndex)
{
    ZDataValue value;
    // Searching from the end makes the highest index win when several records refer to the same
    // row; a miss costs a pass over all records.
    for (unsigned int i = mSize; i-- > 0;)
    {
        ReadRecord(i, value);
        if (!IsReference(value))
            continue;
        const double row = value.GetRealOrNaN();
        if (ZDataValueOps::Approx(row, rowIndex.GetRealOrNaN()))
            return i;
    }
    return NoDataIndex;
}

unsigned int ZReferenceCache::GetNonPreviewDataSize()
{
    if (!mSource || !mSource->GetDataInfo())
        return 0;
    if (!mSource->GetDataInfo()->IsCollectingPreviewData())
        return mSize;
    // Counts, chunk by chunk, the preview values at each chunk's start.
    unsigned int total = 0;
    for (unsigned int first = 0; first < mSize; first += kPreviewChunk)
    {
        // The last chunk is cut to what remains: 250,000 records are read as 100,000, 100,000 and
        // 50,000, which bounds the memory held at once.
        unsigned int count = qMin(kPreviewChunk, mSize - first);
        QVector<ZDataValue> values;
        if (GetDataRangeAtIndex(first, count, values) != DataError::NoError)
            break;
        int leading = 0;
        while (leading < values.size() && values[leading].HasFlag(ZDataValue::PreviewFlag))
            ++leading;
        total += unsigned(leading);
        if (leading < values.size())
            break;
    }
    return total;
}
