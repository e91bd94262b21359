/*
 * Carries ranges of a data set's records to and from Base64 text, and sets single values by index
 * or by ordered independent value. Encoding finds the one segment holding the range under the read
 * lock and writes its records from the storages' mappings, the independent column first and the
 * dependent column after it. Decoding measures the range against the present size, checks the
 * text, grows the storages and decodes straight into their mappings under the write lock; change
 * events go out once that lock is released. Both directions rely on records being whole groups of
 * 3 bytes.
 */
#include "ZBase64Helper.h"
#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZStoredRecord.h"
#include <QByteArray>
#include "ZRecursiveReadWriteLock.h"
#include <climits>
#include <cstring>
#include <new>

using ZData::DataError;
using ZData::DataValueChangeAction;
using ZData::NoDataIndex;

namespace
{
constexpr quint64 kRecordBytes = ZStoredRecord::Size;
// Records per call of the 32-bit Base64 helpers: a multiple of 3 bytes, far below 4 GB.
constexpr unsigned int kCodecChunk = 1u << 24;
// The most records a number storage's file can hold.
constexpr quint64 kMaxRecords = ZStorageCacheBase::kMaxStorageBytes / kRecordBytes;

// Characters of the Base64 text of n records: 4 for every 3 bytes, never padded.
quint64 TextLengthOf(quint64 records)
{
    // Adding 2 before dividing rounds up, so 12 bytes give (48 + 2) / 3 = 16 characters. The
    // 64-bit operands keep the product from wrapping for large record counts.
    return (records * kRecordBytes * 4 + 2) / 3;
}

// strnlen stops at a terminator or at the wanted length, so a short text is found without reading
// beyond its end. A longer text passes, and its surplus is ignored; the characters themselves are
// not checked here.
bool TextHolds(const char* text, quint64 characters)
{
    return quint64(strnlen(text, size_t(characters))) == characters;
}

// One lookup per possible byte, so the decoder can index with any input character without a range
// check. The decoder takes entries of 64 and above as no data.
struct DecodeTable
{
    unsigned char value[256];
    DecodeTable()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = static_cast<unsigned char>(ZBase64Helper::DecodeBase64Character(char(c)));
    }
};

const DecodeTable& Decoding()
{
    // Built on the first call and shared from then on; C++ makes the initialisation of a local
    // static happen once even when several threads arrive together.
    static const DecodeTable table;
    return table;
}

// Records straight from the mapping, in pieces the helper's 32-bit length can take.
void EncodeRecords(const unsigned char* records, quint64 count, char* out)
{
    // The output needs room for TextLengthOf(count) characters and a terminator. A count of 0
    // skips the loop and writes just the terminator, which lets callers pass an empty second
    // range.
    for (quint64 done = 0; done < count;)
    {
        const quint64 n = qMin<quint64>(kCodecChunk, count - done);
        ZBase64Helper::Base64Encode(records + done * kRecordBytes, unsigned(n * kRecordBytes), out);
        out += TextLengthOf(n);
        done += n;
    }
    *out = 0;
}

// The records a number storage would hold for the values of another storage, for an independent
// part whose storage computes its values; empty records where it has none.
void EncodeValues(IDataStorage* storage, unsigned int first, unsigned int count, char* out)
{
    // The buffer starts as zero bytes, so records the storage does not deliver stay empty and the
    // text still has its full length. The int size holds because GetBase64EncodedDataRange has
    // already bounded the whole text below INT_MAX.
    QByteArray records(int(count * kRecordBytes), '\0');
    QVector<ZDataValue> values;
    // The storage receives this copy, so the length encoded below stays count whatever happens to
    // n.
    unsigned int n = count;
    if (storage && storage->GetDataRangeAtIndex(first, n, values) == DataError::NoError)
    {
        for (int i = 0; i < values.size(); ++i)
            ZStoredRecord::Write(reinterpret_cast<unsigned char*>(records.data()) + i * kRecordBytes,
                                 values[i].GetAttributes(), values[i].GetValue());
    }
    EncodeRecords(reinterpret_cast<const unsigned char*>(records.constData()), count, out);
}

} // namespace

// ---- Encoding ----

quint64 ZDataSet::Base64TextLength(quint64 records)
{
    return TextLengthOf(records);
}

// The second range is empty here, so the output is the text of the first range and its terminator.
unsigned int ZDataSet::Base64EncodeDataCache(ZDataCache* cache, unsigned int first, unsigned int count,
                                             char* out)
{
    return Base64EncodeDataCache(cache, first, count, 0, 0, out);
}

unsigned int ZDataSet::Base64EncodeDataCache(ZDataCache* cache, unsigned int first, unsigned int count,
                                             unsigned int secondFirst, unsigned int secondCount, char* out)
{
    // The output must hold the text of both ranges and one terminator. Everything is checked
    // before the first character is written, so a refusal leaves the output untouched and the
    // caller can fill it another way.
    if (!cache || !out)
        return DataError::InvalidValue;
    const quint64 size = cache->GetDataSize();
    // The sums are formed in 64 bits, so a start near the top of the 32-bit range cannot wrap
    // round and pass. An empty range is accepted whatever its start index.
    if ((count > 0 && quint64(first) + count > size) ||
        (secondCount > 0 && quint64(secondFirst) + secondCount > size))
        return DataError::InvalidIndex;
    // Whole records are whole groups of 3 bytes, so the two ranges encode one after the other.
    EncodeRecords(cache->GetRecordAddress(first), count, out);
    // Starts on the terminator the first call left and overwrites it, so the two texts join into
    // one string.
    EncodeRecords(cache->GetRecordAddress(secondFirst), secondCount, out + TextLengthOf(count));
    return DataError::NoError;
}

// On success the text is an array from new[] that the caller takes over; on failure, or for a
// count of 0, the pointer is null. With both columns the order is independent range, independent
// previews, dependent range, dependent previews.
unsigned int ZDataSet::GetBase64EncodedDataRange(unsigned int first, unsigned int count,
                                                 unsigned int previewLimit, bool includeIndependent,
                                                 char** text)
{
    if (!text)
        return DataError::InvalidValue;
    *text = nullptr;
    if (count == 0)
        return DataError::NoError;
    ZReadLocker locker(mLock.get());
    const unsigned int size = FullSizeNoLock();
    // Only values that exist: a range past the end would read past the storage.
    if (size <= first || quint64(first) + count > size)
        return DataError::InvalidIndex;
    QList<ZDataSegment*> segments;
    // Under the size check above, first + count - 1 can neither wrap nor pass the last index. A
    // range spread over several segments is refused, because one text is read from one pair of
    // storages.
    GetSegmentRange(first, first + count - 1, segments);
    if (segments.isEmpty())
        return DataError::InvalidIndex;
    if (segments.size() > 1)
        return DataError::InvalidOperation;
    ZDataSegment* segment = segments.first();
    auto* dependent = dynamic_cast<ZDataCache*>(segment->GetDependentStorage());
    if (!dependent)
        return DataError::InvalidIndex;
    const unsigned int segmentFirst = segment->GetFirstIndex();
    // The previews are the last records of the data set, at most previewLimit of them. With 100
    // values, 90 of them not previews, and a limit of 5, this gives min(10, 5) = 5, that is
    // records 95 to 99. They are added even when the requested range already covers them.
    const unsigned int preview = qMin(size - NonPreviewSizeNoLock(), previewLimit);
    // The carried preview values must lie in the same segment.
    if (preview > 0 && size - preview < segmentFirst)
        return DataError::InvalidOperation;
    const quint64 part = TextLengthOf(quint64(count) + preview);
    const quint64 total = includeIndependent ? 2 * part : part;
    // Leaves room for the terminator in an int-sized length, and also bounds the int-sized buffer
    // that EncodeValues allocates.
    if (total >= quint64(INT_MAX))
        return DataError::StorageBufferOverflow;
    char* out = new (std::nothrow) char[size_t(total + 1)];
    if (!out)
        return DataError::StorageBufferOverflow;
    // Storages count from the start of their segment, so both data-set indexes are made local.
    // With a segment starting at 100, index 120 becomes 20.
    const unsigned int local = first - segmentFirst;
    const unsigned int previewLocal = size - preview - segmentFirst;
    char* dependentOut = out;
    // The independent half has to be written first: its terminator falls on the first character of
    // the dependent half, which then overwrites it.
    if (includeIndependent)
    {
        IDataStorage* independent = segment->GetIndependentStorage();
        auto* cache = dynamic_cast<ZDataCache*>(independent);
        // A storage that computes its values has no records to copy, so they are built one by one
        // instead. Both ways fill the same number of characters, which keeps dependentOut valid.
        if (!cache ||
            Base64EncodeDataCache(cache, local, count, previewLocal, preview, out) != DataError::NoError)
        {
            EncodeValues(independent, local, count, out);
            EncodeValues(independent, previewLocal, preview, out + TextLengthOf(count));
        }
        dependentOut = out + part;
    }
    // The bounds check inside also catches previews that lie past the end of this segment's
    // storage. The buffer is still owned here, so it is freed before the error is returned.
    const unsigned int result =
        Base64EncodeDataCache(dependent, local, count, previewLocal, preview, dependentOut);
    if (result != DataError::NoError)
    {
        delete[] out;
        return result;
    }
    out[total] = 0;
    *text = out;
    return DataError::NoError;
}

// ---- Decoding ----

unsigned int ZDataSet::DecodeBase64PartialBuffer(unsigned int byteCount, const char* text, char* out)
{
    // The text must hold 4 characters for each started group of 3 bytes, as no terminator is
    // looked for. The result counts whole groups and may exceed byteCount: for 4 bytes it reads 8
    // characters, writes 4 bytes and returns 6.
    if (!text || !out || byteCount == 0)
        return 0;
    const unsigned char* table = Decoding().value;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    auto* to = reinterpret_cast<unsigned char*>(out);
    unsigned int produced = 0;
    while (produced < byteCount)
    {
        const unsigned int c0 = table[in[0]];
        const unsigned int c1 = table[in[1]];
        const unsigned int c2 = table[in[2]];
        const unsigned int c3 = table[in[3]];
        in += 4;
        const unsigned int room = byteCount - produced;
        // Four 6-bit values become three bytes, and the casts drop the bits that belong to the
        // byte before. "TWFu" has the values 19, 22, 5 and 46: 19 * 4 + 22 / 16 = 77, then 353 cut
        // to 97, then 366 cut to 110, which spells "Man".
        to[produced] = static_cast<unsigned char>(c0 * 4 + c1 / 16);
        // "=" ends the bytes of its group.
        if (c2 < 64 && room > 1)
        {
            to[produced + 1] = static_cast<unsigned char>(c1 * 16 + c2 / 4);
            if (c3 < 64 && room > 2)
                to[produced + 2] = static_cast<unsigned char>(c2 * 64 + c3);
        }
        produced += 3;
    }
    return produced;
}

// Indexes are local to the storage, and the caller holds the write lock. The last appendCount
// records of the range are new and the ones before them replace existing records. The checks all
// come before the first write, so a refused call changes no record.
unsigned int ZDataSet::WriteBase64DecodedDataRangeDirectlyToStorage(IDataStorage* storage, unsigned int first,
                                                                    unsigned int count,
                                                                    unsigned int appendCount,
                                                                    const char* text)
{
    auto* cache = dynamic_cast<ZDataCache*>(storage);
    if (!cache || !text)
        return DataError::StorageBufferError;
    if (count == 0)
        return DataError::NoError;
    // For a storage of 100 records, first 95, count 10 and appendCount 5 give 5 overwritten
    // records and an end of 105. The appended part then starts at 95 + 5 = 100, exactly the
    // present size, as the check below demands.
    const unsigned int overwritten = count - qMin(appendCount, count);
    const quint64 end = quint64(first) + count;
    // Overwritten records must exist and appended ones must follow the last of them.
    if (end > kMaxRecords || quint64(first) + overwritten > cache->GetDataSize() ||
        (overwritten < count && quint64(first) + overwritten != cache->GetDataSize()))
        return DataError::InvalidIndex;
    if (!TextHolds(text, TextLengthOf(count)))
        return DataError::InvalidValue;
    if (!cache->EnsureStorageForIndex(unsigned(end - 1)))
        return DataError::FileSystemError;
    // Counted before decoding, since the old records and their preview marks are gone afterwards.
    // The review after the write needs this number.
    const unsigned int previews = cache->CountPreviewRecords(first, overwritten);
    // Taken after the storage has grown, so the address belongs to a mapping that reaches the last
    // record.
    unsigned char* start = cache->GetMappingStart();
    for (quint64 done = 0; done < count;)
    {
        const quint64 n = qMin<quint64>(kCodecChunk, count - done);
        DecodeBase64PartialBuffer(unsigned(n * kRecordBytes), text + TextLengthOf(done),
                                  reinterpret_cast<char*>(start + (first + done) * kRecordBytes));
        done += n;
    }
    // Overwritten and appended records are reviewed separately, because the storage has to account
    // for replaced records and for new ones in different ways. Both reviews need the decoded bytes
    // in place.
    if (overwritten > 0)
        cache->ReviewOverwrittenRawDataBytesAfterWrite(first, overwritten, previews);
    if (overwritten < count)
        cache->ReviewNewRawDataBytesAfterWrite(start + (first + overwritten) * kRecordBytes,
                                               start + end * kRecordBytes);
    return DataError::NoError;
}

unsigned int ZDataSet::UpdateIndependentIntervalStorage(IDataStorage* storage, unsigned int first,
                                                        unsigned int count)
{
    if (!storage || storage->GetStorageType() != IDataStorage::StorageType::Interval)
        return DataError::StorageBufferError;
    ZDataValue start;
    storage->GetDataAtIndex(0, start);
    // The end value belongs to the last index of the range. With a start of 2, an interval of 0.5,
    // first 10 and count 5 it is 0.5 * 14 + 2 = 9. Adding in double avoids 32-bit wrap.
    const double end = storage->GetRegularInterval() * (double(first) + count - 1) + start.GetRealOrNaN();
    return storage->SetIntervalEndValue(ZDataValue(end), false);
}

// Takes no lock, so the caller must hold one. The counts are assigned only in the branch that
// applies, so the caller has to pass them in as 0. A result of 0 means the last segment has no
// number storage to decode into.
unsigned int ZDataSet::GetBase64DecodingDataMetrics(unsigned int first, unsigned int count,
                                                    bool includeIndependent, unsigned int& modifyCount,
                                                    unsigned int& gapCount, unsigned int& appendCount,
                                                    unsigned int& textLength, unsigned int& dependentOffset)
{
    const unsigned int size = FullSizeNoLock();
    // For a size of 100: first 40 with count 10 modifies 10; first 95 with count 10 modifies 5 and
    // appends 5; first 103 with count 2 leaves a gap of 3 and appends 2.
    if (size > first && quint64(first) + count - 1 < size)
    {
        modifyCount = count;
    }
    else if (size > first)
    {
        modifyCount = size - first;
        appendCount = count - (size - first);
    }
    else
    {
        if (first - size != 0)
            gapCount = first - size;
        appendCount = count;
    }
    if (mSegments.isEmpty() || !dynamic_cast<ZDataCache*>(mSegments.last()->GetDependentStorage()))
        return 0;
    textLength = unsigned(TextLengthOf(count));
    dependentOffset = 0;
    if (includeIndependent)
    {
        // The independent column comes first in the text, so the dependent one starts after the
        // length of one column. The caller has already made sure that the length of both columns
        // fits 32 bits.
        dependentOffset = textLength;
        textLength = unsigned(TextLengthOf(2 * quint64(count)));
    }
    return unsigned(kRecordBytes);
}

// The text must have the layout GetBase64EncodedDataRange produces without previews. A range may
// modify records, append them or do both, but it has to stay within one segment and may not start
// past the end.
unsigned int ZDataSet::SetBase64DecodedDataRange(unsigned int first, unsigned int count,
                                                 bool includeIndependent, const char* text)
{
    if (count == 0)
        return DataError::NoError;
    if (!text)
        return DataError::StorageBufferError;
    // A range the storages could never hold is refused before anything is written.
    const quint64 end = quint64(first) + count;
    if (end > kMaxRecords || TextLengthOf(2 * quint64(count)) > UINT_MAX)
        return DataError::InvalidIndex;
    const unsigned int last = unsigned(end - 1);
    ZWriteLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return DataError::UnitializedStorage;
    unsigned int modifyCount = 0, gapCount = 0, appendCount = 0, textLength = 0, dependentOffset = 0;
    if (GetBase64DecodingDataMetrics(first, count, includeIndependent, modifyCount, gapCount, appendCount,
                                     textLength, dependentOffset) == 0)
        return DataError::StorageBufferError;
    if (!TextHolds(text, textLength))
        return DataError::InvalidValue;
    // A range is never padded up to its start: a sender's bad index would grow the files by the gigabyte.
    if (gapCount > 0)
        return DataError::InvalidIndex;

    // A pure append goes to the last segment. As soon as existing records are touched, the segment
    // holding them is used instead.
    ZDataSegment* segment = mSegments.last();
    if (modifyCount > 0)
    {
        QList<ZDataSegment*> segments;
        GetSegmentRange(first, last, segments);
        if (segments.isEmpty())
            return DataError::InvalidIndex;
        if (segments.size() > 1)
            return DataError::InvalidOperation;
        segment = segments.first();
    }
    auto* dependent = dynamic_cast<ZDataCache*>(segment->GetDependentStorage());
    IDataStorage* independent = segment->GetIndependentStorage();
    // Stays null for a computed independent column. If the text carries that column all the same,
    // dependentOffset steps over it and the interval is extended instead.
    auto* independentCache = includeIndependent ? dynamic_cast<ZDataCache*>(independent) : nullptr;
    if (!dependent)
        return DataError::StorageBufferError;
    const unsigned int segmentFirst = segment->GetFirstIndex();
    // Both storages are grown before either is written, so a full disk is noticed while the
    // existing records are still unchanged.
    if (appendCount > 0)
    {
        const unsigned int localLast = last - segmentFirst;
        if (!dependent->EnsureStorageForIndex(localLast) ||
            (independentCache && !independentCache->EnsureStorageForIndex(localLast)))
            return modifyCount > 0 ? DataError::InvalidIndex : DataError::FileSystemError;
    }
    const unsigned int local = first - segmentFirst;
    if (independentCache)
        WriteBase64DecodedDataRangeDirectlyToStorage(independentCache, local, count, appendCount, text);
    else if (appendCount > 0)
        UpdateIndependentIntervalStorage(independent, local, count);
    const unsigned int result = WriteBase64DecodedDataRangeDirectlyToStorage(
        dependent, local, count, appendCount, text + dependentOffset);
    // A computed independent column that could not follow still keeps the pair's length.
    if (independent && independent->IsGeneratedStorage() &&
        independent->GetDataSize() != dependent->GetDataSize())
        independent->SetDataCount(dependent->GetDataSize());
    // Released before the reports and the event, so that receivers do not run under the write
    // lock.
    locker.Unlock();
    if (result != DataError::NoError)
    {
        ReportOverflow(result);
        return result;
    }
    ReevaluateReplayDataSize();
    // A range that both overwrites and appends is announced as Modified over its whole length, for
    // example 95 to 104 on a data set of 100 values.
    ZData::ZDataChangedEventArgs args(
        first, last, modifyCount > 0 ? DataValueChangeAction::Modified : DataValueChangeAction::Appended,
        true);
    RaiseChanged(args);
    return DataError::NoError;
}

// ---- Setting by index ----

unsigned int ZDataSet::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                      const ZDataValue& dependent)
{
    return _SetDataAtIndex(index, independent, dependent, false);
}

unsigned int ZDataSet::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                      const ZStringValue& dependent)
{
    return _SetDataAtIndex(index, independent, dependent, false);
}

unsigned int ZDataSet::_SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                       const ZDataValue& dependent, bool internal)
{
    return SetValueAtIndex(index, independent, dependent, internal);
}

unsigned int ZDataSet::_SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                       const ZStringValue& dependent, bool internal)
{
    return SetValueAtIndex(index, independent, dependent, internal);
}

// Shared by the number and text overloads above, whose calls create both instantiations in this
// source file. An index that a segment holds is modified, and any other index is passed on as an
// insertion.
template <typename Value>
unsigned int ZDataSet::SetValueAtIndex(unsigned int index, const ZDataValue& independent,
                                       const Value& dependent, bool internal)
{
    bool held = false;
    {
        // The read lock covers the lookup alone and ends with this block, before the value is
        // written.
        ZReadLocker locker(mLock.get());
        held = FindSegment(index) != nullptr;
    }
    return held ? _ModifyDataAtIndex(index, independent, dependent, internal)
                : _InsertDataAtIndex(index, independent, dependent, internal);
}

unsigned int ZDataSet::SetDataByOrderedIndependentValue(const ZDataValue& independent,
                                                        const ZDataValue& dependent)
{
    return _SetDataByOrderedIndependentValue(independent, dependent, false);
}

unsigned int ZDataSet::_SetDataByOrderedIndependentValue(const ZDataValue& independent,
                                                         const ZDataValue& dependent, bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    bool found = false;
    unsigned int index = NoDataIndex;
    {
        // The search yields the matching index, or the position for insertion when found stays
        // false. NoDataIndex remains if there is no storage to search, and is then returned as an
        // error.
        ZReadLocker locker(mLock.get());
        if (IDataStorage* storage = FirstStorageNoLock(true))
            index = storage->FindIndexForValue(independent, found);
    }
    if (index == NoDataIndex)
        return DataError::StorageBufferError;
    return found ? _ModifyDataAtIndex(index, independent, dependent, internal)
                 : _InsertDataAtIndex(index, independent, dependent, internal);
}
