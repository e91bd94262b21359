/*
 * Holds an ordered list of texts in memory and mirrors a leading run of them, as records of
 * varying length packed end to end, in the mapped block file. Reads are answered from mTexts
 * alone. A write edits mTexts first and then calls Changed, which rewrites records in place,
 * writes the moved tail at once, or leaves that tail for Save. mOffsets, mMirroredCount,
 * mMirroredBytes and mWritePos together describe the mirrored run and must change together. Open
 * goes the other way and rebuilds the list from the file.
 */
#include "ZStringCache.h"
#include "DomUtils.h"
#include "_CacheAttributes.h"

#include <QDebug>
#include <QDomElement>

#include <limits>

using ZData::DataError;

namespace
{
// Padding beyond this would not fit the list.
constexpr unsigned int kMaxTexts = unsigned(std::numeric_limits<int>::max() - 1);

// Copies up to count texts from first, cutting count to those held.
template <typename Value>
IDataStorage::Result ReadRange(const QList<ZStringValue>& texts, unsigned int first, unsigned int& count,
                               QVector<Value>& values)
{
    const unsigned int n = unsigned(texts.size());
    if (first >= n)
    {
        count = 0;
        values.clear();
        return DataError::InvalidIndex;
    }
    // The sum is taken in 64 bits so that a huge count cannot wrap. With 10 texts, first 8 and
    // count 5 it is min(13, 10) - 8, so count comes back as 2.
    count = unsigned(qMin<quint64>(quint64(first) + count, n) - first);
    values.resize(int(count));
    for (unsigned int k = 0; k < count; ++k)
        values[int(k)] = texts[int(first + k)];
    return DataError::NoError;
}
} // namespace

ZStringCache::ZStringCache() : ZStorageCacheBase(false)
{
    // HasFixedEntrySize answers false for this class, so a record's position must not be worked
    // out from this size; mOffsets holds the real positions.
    mEntrySize = kTextEntrySize;
}

ZStringCache::ZStringCache(bool keepTrailingEmptyValues) : ZStorageCacheBase(keepTrailingEmptyValues)
{
    mEntrySize = kTextEntrySize;
}

// ---- the block file ----

IDataStorage::Result ZStringCache::Changed(int first, int count)
{
    // The list already holds the change when this runs. FileSystemError therefore means that the
    // file lags behind, not that the change was lost.
    mSize = unsigned(mTexts.size());
    // Callers may pass an index that a trim of trailing empty texts has since cut off. If emptying
    // text 2 leaves a list of one text, first becomes 1.
    first = qMin(first, mTexts.size());
    if (count > 0 && RewriteInPlace(first, count))
    {
        // Texts behind the rewritten range may be missing from the file. Those left out on purpose
        // keep waiting for Save, but after a failed write they are tried again here.
        if (mMirroredCount == mSize || !mLastWriteFailed)
            return DataError::NoError;
        return WriteWhatTheFileLacks() ? DataError::NoError : DataError::FileSystemError;
    }
    // The texts from `first` on move. Written at once when few of them were in the file already;
    // a file that lags behind the list already waits for the save.
    const bool heldBefore = mMirroredCount >= unsigned(first);
    // Counts the mirrored records from first on. With 100 mirrored, a deletion at 97 gives 3 and
    // an append at 100 gives 0, so an append to a file in step is written at once.
    const unsigned int moved = heldBefore ? mMirroredCount - unsigned(first) : 0;
    if (mLastWriteFailed || (heldBefore && moved <= kTextsMovedAtOnce))
        return WriteTextsFrom(first) ? DataError::NoError : DataError::FileSystemError;
    ForgetFrom(first);
    return DataError::NoError;
}

void ZStringCache::ForgetFrom(int first)
{
    // Nothing from first on is mirrored, so there is nothing to drop.
    if (first >= int(mMirroredCount))
        return;
    // The offset must be read before mOffsets is cut. The old bytes stay in the file but no longer
    // count, and the next write goes over them.
    mMirroredBytes = mOffsets[first];
    mMirroredCount = unsigned(first);
    mOffsets.resize(first);
    mWritePos = mMapStart ? mMapStart + mMirroredBytes : nullptr;
}

bool ZStringCache::WriteWhatTheFileLacks()
{
    // The mirrored records are a gapless run from text 0, so the first missing text is the one
    // numbered mMirroredCount.
    return mMirroredCount >= unsigned(mTexts.size()) || WriteTextsFrom(int(mMirroredCount));
}

bool ZStringCache::MirrorMixedStorageToFixedStorage()
{
    return WriteTextsFrom(0);
}

quint64 ZStringCache::RecordOffset(int index) const
{
    // An index at or past the mirrored run answers the end of that run. The difference of two
    // offsets is thus a byte length even when the range ends with the last record.
    return index < int(mMirroredCount) ? mOffsets[index] : mMirroredBytes;
}

bool ZStringCache::RewriteInPlace(int first, int count)
{
    // Texts behind the mirrored run have no record to rewrite. A range wholly behind it counts as
    // done, and Changed decides what becomes of those texts.
    const int end = qMin(first + count, int(mMirroredCount));
    if (first >= end)
        return true;
    if (!mMapStart || end > mTexts.size())
        return false;
    quint64 length = 0;
    for (int i = first; i < end; ++i)
        length += mTexts[i].StoredLength();
    // Only the total has to match. Records of 20 and 30 bytes may become 25 and 25, because the
    // offsets inside the range are set anew below and the record after it stays where it was.
    if (length != RecordOffset(end) - RecordOffset(first))
        return false;
    quint64 at = RecordOffset(first);
    for (int i = first; i < end; ++i)
    {
        mOffsets[i] = at;
        at += mTexts[i].StoreValueInBuffer(mMapStart + at);
    }
    return true;
}

bool ZStringCache::Reserve(quint64 bytes)
{
    // Writing nothing needs no mapping, so an empty list does not make the file grow.
    if (bytes == 0 || (mMapStart && GetMappedBytes() >= bytes))
        return true;
    // A growth that loses the mapping empties the storage through ClearCache; the list stays
    // authoritative all the same.
    const QList<ZStringValue> texts = mTexts;
    // Asks for double the mapped size, to make growth rare, but settles for what is needed. With
    // 1000 bytes mapped and 1200 needed, it asks for 2000 and accepts no less than 1200.
    const bool grown = IncreaseStorageBytes(qMax(bytes, 2 * GetMappedBytes()), bytes);
    mTexts = texts;
    mSize = unsigned(mTexts.size());
    return grown;
}

bool ZStringCache::WriteTextsFrom(int first)
{
    // Writing cannot begin behind the mirrored run, or the file would have a gap that no offset
    // describes.
    first = qMin(first, int(mMirroredCount));
    quint64 total = RecordOffset(first);
    for (int i = first; i < mTexts.size(); ++i)
        total += mTexts[i].StoredLength();
    // The answer is not needed: after a refused growth the loop below still writes the texts that
    // fit, and the final count shows whether any are missing.
    Reserve(total);

    // A lost mapping forgot what the file held.
    first = qMin(first, int(mMirroredCount));
    quint64 used = RecordOffset(first);
    int count = first;
    mOffsets.resize(first);
    if (mMapStart)
    {
        const quint64 mapped = GetMappedBytes();
        for (int i = first; i < mTexts.size(); ++i)
        {
            const unsigned int length = mTexts[i].StoredLength();
            // Stops at the first text that does not fit, even if a later one would, to keep the
            // run gapless. Records of 20, 30 and 40 bytes in 60 mapped bytes leave two stored and
            // used at 50.
            if (used + length > mapped)
                break;
            mOffsets.append(used);
            mTexts[i].StoreValueInBuffer(mMapStart + used);
            used += length;
            ++count;
        }
    }
    else
    {
        used = 0;
        count = 0;
        mOffsets.clear();
    }
    mWritePos = mMapStart ? mMapStart + used : nullptr;
    mMirroredCount = unsigned(count);
    mMirroredBytes = used;
    // Remembered so that the next Changed tries again instead of leaving the tail for Save.
    mLastWriteFailed = count != mTexts.size();
    if (mLastWriteFailed)
    {
        qDebug().noquote()
            << QStringLiteral("ZStringCache::MirrorMixedStorageToFixedStorage: the file holds %1 of %2 texts")
                   .arg(count)
                   .arg(mTexts.size());
        return false;
    }
    return true;
}

void ZStringCache::ExtractMixedStorageFromFixedStorage()
{
    mTexts.clear();
    mOffsets.clear();
    mLastWriteFailed = false;
    quint64 used = 0;
    if (mMapStart)
    {
        const quint64 mapped = GetMappedBytes();
        // The count comes from the document and each length from the file: both are checked against
        // the bytes really mapped.
        for (unsigned int i = 0; i < mSize; ++i)
        {
            // used stays within mapped as long as a retrieved length is no more than the bytes
            // offered, so this difference does not wrap.
            const quint64 left = mapped - used;
            ZStringValue text;
            const unsigned int length =
                text.RetrieveValueFromBuffer(mMapStart + used, unsigned(qMin<quint64>(left, 0xFFFFFFFFu)));
            // A length of 0 means that no record could be read. Reading stops there, since the
            // start of the next record is known only from the length of this one.
            if (length == 0 || mTexts.size() >= int(kMaxTexts))
            {
                qDebug().noquote()
                    << QStringLiteral(
                           "ZStringCache::ExtractMixedStorageFromFixedStorage: text record %1 of %2 "
                           "runs past the end of %3")
                           .arg(i)
                           .arg(mSize)
                           .arg(mRelativePath);
                break;
            }
            mOffsets.append(used);
            mTexts.append(text);
            used += length;
        }
    }
    // The document's count gives way to the number of texts really read, so that list, file and
    // mSize agree after a short read.
    mSize = unsigned(mTexts.size());
    mMirroredCount = mSize;
    mMirroredBytes = used;
    mWritePos = mMapStart ? mMapStart + used : nullptr;
}

void ZStringCache::Save(QDomElement& element)
{
    // Brings in the texts that Changed left waiting. If the file cannot take them all, the count
    // written below covers just those it holds.
    WriteWhatTheFileLacks();
    ZStorageCacheBase::Save(element);
    // Set after the base class has written the element, so that this count stands: Open must not
    // look for more records than the file has.
    DomUtils::SetAttribute(element, kDataSizeAttr, QString::number(mMirroredCount));
    // Count and bytes describe the same run of records, as GetSavedBytes needs to tell saved
    // records from spare room.
    NoteSavedRecords(mMirroredCount, mMirroredBytes);
}

void ZStringCache::Open(QDomElement& element)
{
    // The list and offsets of the former file go before the base class takes up the new one.
    // Extraction comes last because it needs the mapping and the count that Open sets up.
    mTexts.clear();
    mOffsets.clear();
    mMirroredCount = 0;
    mMirroredBytes = 0;
    ZStorageCacheBase::Open(element);
    ExtractMixedStorageFromFixedStorage();
}

// ---- answers ----

int ZStringCache::GetStorageType()
{
    return StorageType::Text;
}

bool ZStringCache::IsStringStorage()
{
    return true;
}

bool ZStringCache::IsSortedAscending()
{
    return false;
}

IDataStorage* ZStringCache::Clone()
{
    auto* copy = new ZStringCache(mKeepTrailingEmptyValues);
    // Leaves about a tenth of spare room: 1000 texts give 1100.5, cut to 1100. The minimum keeps
    // the conversion to unsigned in range.
    const double wanted = double(mTexts.size()) * 1.1 + 0.5;
    copy->Initialize(unsigned(qMin(wanted, double(kMaxTexts))));
    if (!mTexts.isEmpty())
    {
        // The copy gets the whole list even when its own file cannot be made or filled; Changed
        // then records the failed write.
        copy->mTexts = mTexts;
        copy->Changed(0);
    }
    return copy;
}

IDataStorage::Result ZStringCache::ClearCache()
{
    ZStorageCacheBase::ClearCache();
    // The offsets and counts must go with the list, or RecordOffset would answer positions of
    // records that no longer count.
    mTexts.clear();
    mOffsets.clear();
    mLastWriteFailed = false;
    mMirroredCount = 0;
    mMirroredBytes = 0;
    return DataError::NoError;
}

unsigned int ZStringCache::GetDataSize()
{
    // Taken from the list, so texts still waiting to be written to the file are counted too.
    return unsigned(mTexts.size());
}

unsigned int ZStringCache::GetNonPreviewDataSize()
{
    return unsigned(mTexts.size());
}

bool ZStringCache::HasFixedEntrySize()
{
    return false;
}

IDataStorage::Result ZStringCache::RemoveStorage(bool deleteFile)
{
    ZStorageCacheBase::RemoveStorage(deleteFile);
    // The texts outlive their file. With nothing mirrored any more, the next write starts again
    // from text 0.
    mSize = unsigned(mTexts.size());
    mOffsets.clear();
    mMirroredCount = 0;
    mMirroredBytes = 0;
    return DataError::NoError;
}

ZStorageCacheBase* ZStringCache::CreateLikeCache()
{
    return new ZStringCache(mKeepTrailingEmptyValues);
}

void ZStringCache::DeleteTrailingEmptyValues()
{
    if (mKeepTrailingEmptyValues || mInTrailingDelete)
    {
        mInTrailingDelete = false;
        return;
    }
    mInTrailingDelete = true;
    // Shortens only the list and mSize. The write methods follow it with Changed, which brings the
    // file in line.
    while (!mTexts.isEmpty() && mTexts.last().IsEmpty())
        mTexts.removeLast();
    mSize = unsigned(mTexts.size());
    mInTrailingDelete = false;
}

// ---- reads ----

IDataStorage::Result ZStringCache::GetDataAtIndex(ZDataIndex index, ZStringValue& value)
{
    // Emptied first, so that a failed read does not leave the caller an old value.
    value.SetEmpty();
    if (index >= unsigned(mTexts.size()))
        return DataError::InvalidIndex;
    value = mTexts[int(index)];
    return DataError::NoError;
}

IDataStorage::Result ZStringCache::GetDataAtIndex(ZDataIndex index, ZDataValue& value)
{
    value.SetEmpty();
    if (index >= unsigned(mTexts.size()))
        return DataError::InvalidIndex;
    value = mTexts[int(index)];
    return DataError::NoError;
}

IDataStorage::Result ZStringCache::GetDataRangeAtIndex(ZDataIndex first, unsigned int& count,
                                                       QVector<ZStringValue>& values)
{
    return ReadRange(mTexts, first, count, values);
}

IDataStorage::Result ZStringCache::GetDataRangeAtIndex(ZDataIndex first, unsigned int& count,
                                                       QVector<ZDataValue>& values)
{
    return ReadRange(mTexts, first, count, values);
}

IDataStorage::ZDataIndex ZStringCache::GetIndexOfData(const ZStringValue& value)
{
    // A linear search, as the texts are in no sorted order. It compares the strings exactly, case
    // included, and ignores flags, so an excluded text is found too; among duplicates the lowest
    // index wins.
    const QString& wanted = value.GetStringRef();
    for (int i = 0; i < mTexts.size(); ++i)
        if (mTexts[i].GetStringRef() == wanted)
            return unsigned(i);
    return ZData::NoDataIndex;
}

IDataStorage::ZDataIndex ZStringCache::GetIndexOfAnyData(const ZStringValue& value)
{
    return GetIndexOfData(value);
}

// ---- writes ----

IDataStorage::Result ZStringCache::AddData(const ZDataValue& value)
{
    return AddData(ZStringValue(value));
}

IDataStorage::Result ZStringCache::AddData(const ZStringValue& value)
{
    if (unsigned(mTexts.size()) >= kMaxTexts)
        return DataError::StorageBufferOverflow;
    const int first = mTexts.size();
    mTexts.append(value);
    return Changed(first);
}

IDataStorage::Result ZStringCache::AddDataRange(QVector<ZDataValue>& values)
{
    QVector<ZStringValue> texts;
    texts.reserve(values.size());
    for (const ZDataValue& v : values)
        texts.append(ZStringValue(v));
    return AddDataRange(texts);
}

IDataStorage::Result ZStringCache::AddDataRange(QVector<ZStringValue>& values)
{
    // The sum is taken in 64 bits and the whole range is refused before anything is appended, so a
    // range that is too long leaves the list as it was.
    if (quint64(mTexts.size()) + unsigned(values.size()) > kMaxTexts)
        return DataError::StorageBufferOverflow;
    const int first = mTexts.size();
    mTexts.reserve(mTexts.size() + values.size());
    for (const ZStringValue& v : values)
        mTexts.append(v);
    return Changed(first);
}

IDataStorage::Result ZStringCache::AddRawDataRange(double* begin, double* end, int, int stride,
                                                   unsigned int attributes)
{
    // A stride of 0 or less would never reach end. A stride of 2 over five doubles takes those at
    // 0, 2 and 4, and a null begin adds nothing.
    if (stride <= 0)
        return DataError::InvalidValue;
    QVector<ZStringValue> texts;
    for (const double* p = begin; p && p < end; p += stride)
    {
        ZStringValue text{ZDataValue(*p)};
        // Only flags: the text keeps its own state.
        text.SetAttributes(text.GetAttributes() | (attributes & ZDataValue::FlagsMask));
        texts.append(text);
    }
    return AddDataRange(texts);
}

IDataStorage::Result ZStringCache::InsertDataAtIndex(ZDataIndex index, const ZDataValue& value)
{
    return InsertDataAtIndex(index, ZStringValue(value));
}

IDataStorage::Result ZStringCache::InsertDataAtIndex(ZDataIndex index, const ZStringValue& value)
{
    if (index >= kMaxTexts)
        return DataError::InvalidIndex;
    const int oldSize = mTexts.size();
    // An index past the end is reached by padding with empty texts. With 3 texts and index 5,
    // texts 3 and 4 become empty and the new one lands at 5.
    while (unsigned(mTexts.size()) < index)
        mTexts.append(ZStringValue());
    mTexts.insert(int(index), value);
    // The padding is new to the file as well, so the change starts at the old end if that comes
    // before index.
    return Changed(qMin(int(index), oldSize));
}

IDataStorage::Result ZStringCache::InsertDataRangeAtIndex(ZDataIndex index, QVector<ZDataValue>& values)
{
    QVector<ZStringValue> texts;
    texts.reserve(values.size());
    for (const ZDataValue& v : values)
        texts.append(ZStringValue(v));
    return InsertDataRangeAtIndex(index, texts);
}

IDataStorage::Result ZStringCache::InsertDataRangeAtIndex(ZDataIndex index, QVector<ZStringValue>& values)
{
    if (values.isEmpty())
        return DataError::NoError;
    if (quint64(index) + unsigned(values.size()) > kMaxTexts)
        return DataError::InvalidIndex;
    const int oldSize = mTexts.size();
    while (unsigned(mTexts.size()) < index)
        mTexts.append(ZStringValue());
    // Inserting at index + k keeps the values in their given order, and the texts formerly at
    // index follow them.
    for (int k = 0; k < values.size(); ++k)
        mTexts.insert(int(index) + k, values[k]);
    return Changed(qMin(int(index), oldSize));
}

IDataStorage::Result ZStringCache::ModifyDataAtIndex(ZDataIndex index, const ZDataValue& value)
{
    return ModifyDataAtIndex(index, ZStringValue(value));
}

IDataStorage::Result ZStringCache::ModifyDataAtIndex(ZDataIndex index, const ZStringValue& value)
{
    if (index >= unsigned(mTexts.size()))
        return DataError::InvalidIndex;
    const bool wasEmpty = mTexts[int(index)].IsEmpty();
    const int oldSize = mTexts.size();
    mTexts[int(index)] = value;
    // Only a text that turns empty can bring a new empty tail, so other changes skip the trim.
    if (!wasEmpty && value.IsEmpty())
        DeleteTrailingEmptyValues();
    // With the size unchanged no text moved, and one record may be rewritten in place. After a
    // trim the tail is gone, so the file must be cut from index on.
    return mTexts.size() == oldSize ? Changed(int(index), 1) : Changed(int(index));
}

IDataStorage::Result ZStringCache::ModifyDataRangeAtIndex(ZDataIndex first, QVector<ZDataValue>& values)
{
    if (quint64(first) + unsigned(values.size()) > kMaxTexts)
        return DataError::InvalidIndex;
    const int oldSize = mTexts.size();
    // Values written past the end still land at their own indexes.
    while (unsigned(mTexts.size()) < first)
        mTexts.append(ZStringValue());
    for (int k = 0; k < values.size(); ++k)
    {
        const int index = int(first) + k;
        if (index < mTexts.size())
            mTexts[index] = ZStringValue(values.at(k));
        else
            mTexts.append(ZStringValue(values.at(k)));
    }
    // The trim may undo padding and appended empty values, so the size is compared only after it.
    // An unchanged size means that no text moved.
    DeleteTrailingEmptyValues();
    if (mTexts.size() == oldSize)
        return Changed(int(first), values.size());
    return Changed(qMin(int(first), oldSize));
}

IDataStorage::Result ZStringCache::DeleteDataAtIndex(ZDataIndex index)
{
    // Deleting past the end counts as done, while DeleteDataRange answers InvalidIndex for a first
    // index past the end.
    if (index >= unsigned(mTexts.size()))
        return DataError::NoError;
    mTexts.removeAt(int(index));
    DeleteTrailingEmptyValues();
    return Changed(int(index));
}

IDataStorage::Result ZStringCache::DeleteDataRange(ZDataIndex first, ZDataIndex last)
{
    const unsigned int n = unsigned(mTexts.size());
    if (last < first || first >= n)
        return DataError::InvalidIndex;
    // last is inclusive and is cut before 1 is added, so the largest index cannot wrap to 0. With
    // 10 texts, first 7 and last 20, end is 10 and texts 7 to 9 go.
    const unsigned int end = qMin(last, n - 1) + 1;
    mTexts.erase(mTexts.begin() + int(first), mTexts.begin() + int(end));
    DeleteTrailingEmptyValues();
    return Changed(int(first));
}

// ---- exclusion ----

IDataStorage::Result ZStringCache::ChangeExclusion(ZDataIndex first, unsigned int count, bool exclude,
                                                   QVector<IncludeExcludeRecoveryRec>& records)
{
    // Signed 64-bit arithmetic keeps first + count from wrapping. A count of 0 puts last just
    // before first, so the loop does not run.
    const qint64 last = qMin<qint64>(qint64(mTexts.size()) - 1, qint64(first) + qint64(count) - 1);
    const unsigned int action =
        exclude ? IncludeExcludeRecoveryRec::Excluded : IncludeExcludeRecoveryRec::Included;
    bool changedAny = false;
    bool inRun = false;
    unsigned int runStart = 0;
    for (qint64 i = first; i <= last; ++i)
    {
        ZStringValue& text = mTexts[int(i)];
        const bool had = text.HasFlag(ZDataValue::ExcludedFlag);
        // Only texts whose flag really flips are recorded, so undoing from the records leaves the
        // others alone. Excluding 2 to 6 when 4 is already excluded gives the runs 2-3 and 5-6.
        const bool changes = exclude ? !had : had;
        if (changes)
        {
            if (exclude)
                text.SetFlag(ZDataValue::ExcludedFlag);
            else
                text.ClearFlag(ZDataValue::ExcludedFlag);
            changedAny = true;
            if (!inRun)
            {
                inRun = true;
                runStart = unsigned(i);
            }
        }
        else if (inRun)
        {
            inRun = false;
            records.append(IncludeExcludeRecoveryRec(action, runStart, unsigned(i - 1)));
        }
    }
    // A run that reaches the end of the range has no unchanged text after it to close it.
    if (inRun)
        records.append(IncludeExcludeRecoveryRec(action, runStart, unsigned(last)));
    // Flags change no text's index, so Changed gets a count and can try the rewrite in place. When
    // no flag flipped, the file is not touched.
    return changedAny ? Changed(int(first), int(last - first + 1)) : DataError::NoError;
}

IDataStorage::Result ZStringCache::ExcludeDataRange(ZDataIndex first, unsigned int count,
                                                    QVector<IncludeExcludeRecoveryRec>& records)
{
    // A start past the end is no error here, unlike in IncludeDataRange, which answers
    // InvalidIndex.
    if (first >= unsigned(mTexts.size()))
        return DataError::NoError;
    return ChangeExclusion(first, count, true, records);
}

IDataStorage::Result ZStringCache::IncludeDataRange(ZDataIndex first, unsigned int count,
                                                    QVector<IncludeExcludeRecoveryRec>& records)
{
    if (first >= unsigned(mTexts.size()))
        return DataError::InvalidIndex;
    return ChangeExclusion(first, count, false, records);
}

bool ZStringCache::FindInRange(ZDataIndex first, ZDataIndex last, bool excluded) const
{
    // NoDataIndex as last means no range at all, not a range up to the end; any other last past
    // the end is cut to the last text.
    if (last < first || last == ZData::NoDataIndex || first >= unsigned(mTexts.size()))
        return false;
    const unsigned int end = qMin(last, unsigned(mTexts.size()) - 1);
    for (unsigned int i = first; i <= end; ++i)
        if (mTexts[int(i)].HasFlag(ZDataValue::ExcludedFlag) == excluded)
            return true;
    return false;
}

bool ZStringCache::HasExcludedData()
{
    // The test for an empty list keeps size - 1 from wrapping to the largest unsigned value.
    return !mTexts.isEmpty() && FindInRange(0, unsigned(mTexts.size()) - 1, true);
}

bool ZStringCache::HasExcludedDataInRange(ZDataIndex first, ZDataIndex last)
{
    return FindInRange(first, last, true);
}

bool ZStringCache::HasNonExcludedDataInRange(ZDataIndex first, ZDataIndex last)
{
    return FindInRange(first, last, false);
}
