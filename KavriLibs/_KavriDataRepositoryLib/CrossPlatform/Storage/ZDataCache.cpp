/*
 * Keeps a column of numbers as fixed-size records in mapped memory, each with its attributes and a
 * raw double. Size, write position, non-preview count and sort state describe these records, so an
 * edit changes the records and then brings those members in line. The sort state is worked out
 * when a search asks for it and carried over appends and deletions where that is possible; binary
 * search is used just for an ascending column. Reads add the value offset, while the records stay
 * raw. Code that fills records directly has to call the matching Review method afterwards.
 */
#include "ZDataCache.h"
#include "DomUtils.h"

#include "ZDoubleHelper.h"
#include "ZStoredRecordBlocks.h"
#include "_CacheEntry.h"

#include <QDomElement>

#include <cmath>
#include <cstring>

using ZData::DataError;

namespace
{
// Writes a record of `stored` and each double from `p`, `stride` doubles apart, while below `end`;
// answers the slot after the last one.
inline unsigned char* WriteRawRecords(unsigned char* slot, const double* p, const double* end, int stride,
                                      unsigned int stored)
{
    for (; p < end; p += stride, slot += kEntry)
        ZStoredRecord::Write(slot, stored, *p);
    return slot;
}

#ifdef KAVRI_VECTOR_PATHS
// Every other double, as a provider's points hold a column, four records at a time in two stores instead
// of eight.
[[gnu::target("avx2")]] unsigned char* WriteEveryOtherAsRecordsAvx2(unsigned char* slot, const double* p,
                                                                    const double* end, unsigned int stored)
{
    // Each round steps over 8 doubles and writes 4 records, and the plain loop takes what is left.
    // With 18 doubles, two rounds write 8 records and the remaining 2 doubles give the ninth. The
    // function is built for AVX2, so AddRawDataRange asks whether that path is in effect before
    // calling it.
    for (; end - p > 7; p += 8, slot += 4 * kEntry)
        ZStoredRecordBlocks::StoreEveryOtherQuad(slot, p, stored);
    return WriteRawRecords(slot, p, end, 2, stored);
}
#endif

const QString kOffsetAttr = QStringLiteral("DataOffsetValue");

inline bool IsPreview(unsigned int attributes)
{
    return (attributes & ZDataValue::PreviewFlag) != 0;
}

inline bool IsEmptyState(unsigned int attributes)
{
    return (attributes & ZDataValue::StateMask) == ZDataValue::StateEmpty;
}

// CheckSort's test of one step of a strictly ordered run, without branches: not equal within the
// tolerance and on the same side as the run goes (a NaN never ascends).
inline bool ContinuesOrder(double previous, double value, bool ascending, double epsilon)
{
    // With a tolerance of 0.001, an ascending run that stands at 2.0 is continued by 2.1, but not
    // by 2.0005, which counts as equal, nor by 1.9.
    return !(std::fabs(value - previous) < epsilon) & ((value > previous) == ascending);
}

// The number a comparison sees: imaginary values compare as NaN.
inline double ComparableOf(unsigned int attributes, double value)
{
    return (attributes & ZDataValue::StateMask) == ZDataValue::StateImaginary
               ? std::numeric_limits<double>::quiet_NaN()
               : value;
}
} // namespace

ZDataCache::ZDataCache() : ZStorageCacheBase(false) {}

ZDataCache::ZDataCache(bool keepTrailingEmptyValues) : ZStorageCacheBase(keepTrailingEmptyValues) {}

// ---- record access ----

// Inline: a library built position-independent would otherwise call them for every record.
inline unsigned int ZDataCache::AttributesAt(unsigned int index) const
{
    // The index is widened before it is multiplied so that the byte offset of a high index does
    // not overflow 32 bits. It is not checked here; callers keep it below the number of records.
    return ZStoredRecord::ReadAttributes(mMapStart + quint64(index) * kEntry);
}

inline double ZDataCache::RawValueAt(unsigned int index) const
{
    return ZStoredRecord::ReadValue(mMapStart + quint64(index) * kEntry);
}

inline void ZDataCache::ReadRecord(unsigned int index, ZDataValue& value) const
{
    value = ZDataValue::FromStoredRecord(mMapStart + quint64(index) * kEntry);
}

inline void ZDataCache::WriteRecord(unsigned char* slot, const ZDataValue& value)
{
    ZStoredRecord::Write(slot, value.GetAttributes(), value.GetValue());
}

inline void ZDataCache::SetAttributesAt(unsigned int index, unsigned int attributes)
{
    ZStoredRecord::WriteAttributes(mMapStart + quint64(index) * kEntry, attributes);
}

void ZDataCache::RecountNonPreview()
{
    mNonPreviewCount = mSize - CountPreviewRecords(0, mSize);
}

bool ZDataCache::OrderedBeforeAppend(unsigned int oldSize, double& last) const
{
    // The answer is false when there is no order to extend, and last may be used only when it is
    // true. The empty state is still tested below because CheckSort calls a single record
    // ascending without looking at it.
    if (oldSize == 0 || (mSortState != StrictlyAscending && mSortState != StrictlyDescending))
        return false;
    const unsigned int attributes = AttributesAt(oldSize - 1);
    last = ComparableOf(attributes, RawValueAt(oldSize - 1));
    return !IsEmptyState(attributes);
}

// Must run after the new records are written and mWritePos has moved past them, since it walks
// from oldSize up to mWritePos. Just the new records are compared, the first of them with the last
// old one. An ascending 1, 2 followed by 3, 2.5 loses its order at the last step.
void ZDataCache::KeepSortStateAfterAppend(unsigned int oldSize)
{
    double previous = 0.0;
    if (!OrderedBeforeAppend(oldSize, previous))
    {
        KeepSortState(false);
        return;
    }
    const bool ascending = mSortState == StrictlyAscending;
    bool kept = true;
    for (const unsigned char* record = mMapStart + quint64(oldSize) * kEntry; record < mWritePos;
         record += kEntry)
    {
        const unsigned int attributes = ZStoredRecord::ReadAttributes(record);
        const double current = ComparableOf(attributes, ZStoredRecord::ReadValue(record));
        kept &= !IsEmptyState(attributes) & ContinuesOrder(previous, current, ascending, mEpsilon);
        previous = current;
    }
    KeepSortState(kept);
}

void ZDataCache::KeepSortState(bool kept)
{
    // Unsorted values stay unsorted whatever is appended; a known order is worked out again once lost.
    if (!kept && mSortState != Unsorted)
        mSortState = SortUnknown;
}

// An unsorted state is dropped as well, since 1, 5, 2 becomes ordered once the 5 is gone. Fewer
// than two records have no direction, so their state starts over.
void ZDataCache::KeepSortStateAfterDelete()
{
    // Taking values out of a strictly ordered run leaves it ordered; anything else is worked out again.
    if (mSize < 2 || (mSortState != StrictlyAscending && mSortState != StrictlyDescending))
        mSortState = SortUnknown;
}

// ---- persistence ----

void ZDataCache::Save(QDomElement& element)
{
    ZStorageCacheBase::Save(element);
    DomUtils::SetAttribute(element, kOffsetAttr, QString::number(mValueOffset, 'g', 16));
}

void ZDataCache::Open(QDomElement& element)
{
    ZStorageCacheBase::Open(element);
    // When the attribute is missing or cannot be read as a number, the offset keeps the value it
    // had.
    if (element.hasAttribute(kOffsetAttr))
    {
        bool ok = false;
        const double offset = element.attribute(kOffsetAttr).toDouble(&ok);
        if (ok)
            mValueOffset = offset;
    }
    mSortState = SortUnknown;
    // Preview marks are not trusted after opening.
    mNonPreviewCount = mSize;
}

// ---- simple answers ----

int ZDataCache::GetStorageType()
{
    return StorageType::Number;
}

bool ZDataCache::IsSortedAscending()
{
    return CheckSortedAscending();
}

unsigned int ZDataCache::GetNonPreviewDataSize()
{
    return mNonPreviewCount;
}

IDataStorage::Result ZDataCache::ClearCache()
{
    ZStorageCacheBase::ClearCache();
    mSortState = SortUnknown;
    mNonPreviewCount = 0;
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::RemoveStorage(bool deleteFile)
{
    ZStorageCacheBase::RemoveStorage(deleteFile);
    mSortState = SortUnknown;
    mNonPreviewCount = 0;
    return DataError::NoError;
}

ZStorageCacheBase* ZDataCache::CreateLikeCache()
{
    return new ZDataCache(mKeepTrailingEmptyValues);
}

IDataStorage* ZDataCache::Clone()
{
    auto* copy = static_cast<ZDataCache*>(ZStorageCacheBase::Clone());
    // The copy holds the same records, so it also holds the same number of non-preview values.
    if (copy)
        copy->RecountNonPreview();
    return copy;
}

IDataStorage::Result ZDataCache::OffsetValues(double offset)
{
    // Replaces the former offset instead of adding to it: 2 followed by 3 gives 3. No record is
    // touched, and because a common shift keeps the order, the sort state is left as it is.
    mValueOffset = offset;
    return DataError::NoError;
}

bool ZDataCache::CanOffsetValues()
{
    return true;
}

double ZDataCache::GetCurrentValueOffset()
{
    return mValueOffset;
}

// ---- reads ----

IDataStorage::Result ZDataCache::GetDataAtIndex(ZDataIndex index, ZDataValue& value)
{
    value.SetEmpty();
    if (index >= mSize)
        return DataError::InvalidIndex;
    ReadRecord(index, value);
    value.SetValue(value.GetValue() + mValueOffset);
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::GetDataAtIndex(ZDataIndex index, ZStringValue& value)
{
    value.SetEmpty();
    ZDataValue number;
    const Result result = GetDataAtIndex(index, number);
    if (result == DataError::NoError)
        value = number;
    return result;
}

IDataStorage::Result ZDataCache::GetDataRangeAtIndex(ZDataIndex first, unsigned int& count,
                                                     QVector<ZDataValue>& values)
{
    if (first >= mSize)
    {
        values.clear();
        count = 0;
        return DataError::InvalidIndex;
    }
    // The count is an output too: asking for 5 values from index 8 of 10 records sets it to 2. The
    // sum is formed in 64 bits, as a very large count would otherwise wrap.
    count = unsigned(qMin<quint64>(quint64(first) + count, mSize) - first);
    // Every element is written below: a vector that already has them is not cleared and filled first.
    values.resize(int(count));
    ZDataValue* out = values.data();
    const unsigned int n = count;
    // The map and the offset read once: the compiler cannot tell that writing the values leaves them alone.
    const double offset = mValueOffset;
    const unsigned char* slot = mMapStart + quint64(first) * kEntry;
    for (unsigned int i = 0; i < n; ++i, slot += kEntry)
        out[i] =
            ZDataValue::MakeRaw(ZStoredRecord::ReadAttributes(slot), ZStoredRecord::ReadValue(slot) + offset);
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::GetDataRangeAtIndex(ZDataIndex first, unsigned int& count,
                                                     QVector<ZStringValue>& values)
{
    values.clear();
    QVector<ZDataValue> numbers;
    const Result result = GetDataRangeAtIndex(first, count, numbers);
    if (result != DataError::NoError)
        return result;
    values.resize(numbers.size());
    for (int i = 0; i < numbers.size(); ++i)
        values[i] = numbers[i];
    return DataError::NoError;
}

bool ZDataCache::LendDataRange(ZDataIndex first, unsigned int count, const ZDataValueRunVisitor& visit)
{
    // Unlike GetDataRangeAtIndex, this refuses a range that is not wholly there instead of
    // shortening it, and visit is not called. The subtraction cannot wrap because first has been
    // tested before it.
    if (count == 0 || first >= mSize || count > mSize - first)
        return false;
    visit(0, ZDataValueRun::OfStoredRecords(mMapStart + quint64(first) * kEntry, count, mValueOffset));
    return true;
}

// ---- sorting and searching ----

void ZDataCache::CheckSort()
{
    if (mSortState != SortUnknown)
        return;
    // The state stays unknown for an empty column. FindIndexForValue builds on that: after this
    // method, SortUnknown means that there are no records.
    if (mSize == 0)
        return;
    // A single record is not looked at, so it may be empty or imaginary. BinarySearch allows for
    // this by reading the attributes when there is just one record.
    if (mSize == 1)
    {
        mSortState = StrictlyAscending;
        return;
    }
    unsigned int attributes = AttributesAt(0);
    if (IsEmptyState(attributes))
    {
        mSortState = Unsorted;
        return;
    }
    double previous = ComparableOf(attributes, RawValueAt(0));
    // The first step sets the direction and the later ones have to agree: 1, 3, 5 is ascending,
    // while 1, 3, 2 turns unsorted at the last step. Neighbours that are equal within the
    // tolerance also make the column unsorted, and the walk ends there.
    for (unsigned int i = 1; i < mSize && mSortState != Unsorted; ++i)
    {
        attributes = AttributesAt(i);
        if (IsEmptyState(attributes))
        {
            mSortState = Unsorted;
            break;
        }
        const double current = ComparableOf(attributes, RawValueAt(i));
        const int c = ZDoubleHelper::Compare(previous, current, mEpsilon);
        if (c == 0)
            mSortState = Unsorted;
        else if (mSortState == SortUnknown)
            mSortState = c < 0 ? StrictlyAscending : StrictlyDescending;
        else if (mSortState == StrictlyDescending && c < 0)
            mSortState = Unsorted;
        else if (mSortState == StrictlyAscending && c > 0)
            mSortState = Unsorted;
        previous = current;
    }
}

bool ZDataCache::CheckSortedAscending()
{
    if (mSortState == Unsorted || mSortState == StrictlyDescending)
        return false;
    // The state is reset on every change, so a known ascending state still holds.
    if (mSortState == StrictlyAscending)
        return true;
    if (mSize == 0)
        return false;
    double previous = ComparableOf(AttributesAt(0), RawValueAt(0));
    for (unsigned int i = 1; i < mSize; ++i)
    {
        const double current = ComparableOf(AttributesAt(i), RawValueAt(i));
        // This negative answer is not stored, because the column may still be descending, and
        // CheckSort has to tell that apart from unsorted.
        if (ZDoubleHelper::Compare(previous, current, mEpsilon) >= 0)
            return false;
        previous = current;
    }
    mSortState = StrictlyAscending;
    return true;
}

// Needs ascending records and does not test for them; the callers run CheckSort first. Without a
// match, index is the place where the value would go, which can be the record count itself.
// Looking for 4 in 1, 3, 5 compares with 3, then with 5, and ends with index 2.
bool ZDataCache::BinarySearch(const ZDataValue& value, unsigned int& index)
{
    if (mSize == 0)
    {
        index = 0;
        return false;
    }
    const double target = value.GetRealOrNaN();
    // A run of two or more known to ascend holds no imaginary value: a probe then reads the number alone.
    const bool numbersOnly = mSortState == StrictlyAscending && mSize > 1;
    const auto compareAt = [this, target, numbersOnly](qint64 i)
    {
        const unsigned int m = unsigned(i);
        const double stored = numbersOnly ? RawValueAt(m) : ComparableOf(AttributesAt(m), RawValueAt(m));
        return ZDoubleHelper::Compare(stored + mValueOffset, target, mEpsilon);
    };
    // Signed, because hi becomes -1 when the value lies below the first record.
    qint64 lo = 0;
    qint64 hi = qint64(mSize) - 1;
    while (hi >= lo)
    {
        const qint64 mid = lo + (hi - lo) / 2;
        const int c = compareAt(mid);
        if (c == 0)
        {
            index = unsigned(mid);
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    index = unsigned(lo);
    return false;
}

IDataStorage::ZDataIndex ZDataCache::GetIndexOfData(const ZDataValue& value)
{
    // A blank cell holds no number, so it matches nothing.
    if (value.IsEmpty())
        return ZData::NoDataIndex;
    // An ascending column answers the first match without a walk: its matches lie side by side.
    CheckSort();
    if (mSortState == StrictlyAscending)
    {
        unsigned int at = 0;
        if (!BinarySearch(value, at))
            return ZData::NoDataIndex;
        // Neighbours in strict order differ from each other, yet two of them can match one target:
        // with a tolerance of 0.1, both 1.00 and 1.15 match 1.08. The search may hit either, so
        // this steps back to the first.
        while (at > 0 &&
               ZDoubleHelper::Compare(RawValueAt(at - 1) + mValueOffset, value.GetRealOrNaN(), mEpsilon) == 0)
            --at;
        return at;
    }
    const double target = value.GetRealOrNaN();
    // In any other order the records are compared from the front, which also gives the first
    // match. Empty ones are passed over by their state, since the number in their record would
    // otherwise take part in the comparison.
    for (unsigned int i = 0; i < mSize; ++i)
    {
        const unsigned int attributes = AttributesAt(i);
        if (IsEmptyState(attributes))
            continue;
        if (ZDoubleHelper::Compare(ComparableOf(attributes, RawValueAt(i)) + mValueOffset, target,
                                   mEpsilon) == 0)
            return i;
    }
    return ZData::NoDataIndex;
}

IDataStorage::ZDataIndex ZDataCache::GetIndexOfAnyData(const ZDataValue& value)
{
    return GetIndexOfData(value);
}

IDataStorage::ZDataIndex ZDataCache::GetNearestIndexOfAnyData(const ZDataValue& value, bool roundUp,
                                                              bool limitToSize)
{
    CheckSort();
    ZDataIndex index = ZData::NoDataIndex;
    // Without a match, the search gives the next higher record: for 4 in 1, 3, 5 rounding up
    // answers 2 and rounding down 1. For 6, rounding up answers 3, which lies behind the end and
    // turns into no index only with limitToSize. A column that is not ascending answers no index.
    if (mSize > 0 && mSortState == StrictlyAscending)
    {
        unsigned int at = 0;
        if (BinarySearch(value, at))
            index = at;
        else
            index = roundUp ? at : at - 1; // at 0 this wraps to "no index"
    }
    if (limitToSize && index != ZData::NoDataIndex && index >= mSize)
        index = ZData::NoDataIndex;
    return index;
}

IDataStorage::ZDataIndex ZDataCache::FindIndexForValue(const ZDataValue& value, bool& found)
{
    CheckSort();
    // Just an empty column gets here, and there a value belongs at the first position.
    if (mSortState == SortUnknown)
    {
        found = false;
        return 0;
    }
    if (mSortState != StrictlyAscending)
        return ZData::NoDataIndex;
    unsigned int index = 0;
    found = BinarySearch(value, index);
    return index;
}

// ---- appending and inserting ----

IDataStorage::Result ZDataCache::AddData(const ZDataValue& value)
{
    if (!EnsureStorageForIndex(mSize))
        return DataError::FileSystemError;
    WriteRecord(mWritePos, value);
    mWritePos += kEntry;
    if (!IsPreview(value.GetAttributes()))
        ++mNonPreviewCount;
    ++mSize;
    KeepSortStateAfterAppend(mSize - 1);
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::AddData(const ZStringValue& value)
{
    return AddData(ZDataValue(value));
}

IDataStorage::Result ZDataCache::AddDataRange(QVector<ZDataValue>& values)
{
    const quint64 n = quint64(values.size());
    if (n == 0)
        return DataError::NoError;
    // The first test keeps the new indexes below NoDataIndex, which stands for no index. Room for
    // all values is made at once, so the loop below has nothing that can fail halfway.
    if (mSize + n >= ZData::NoDataIndex || !EnsureStorageForIndex(unsigned(mSize + n - 1)))
        return DataError::FileSystemError;
    for (const ZDataValue& value : values)
    {
        WriteRecord(mWritePos, value);
        mWritePos += kEntry;
        if (!IsPreview(value.GetAttributes()))
            ++mNonPreviewCount;
    }
    const unsigned int oldSize = mSize;
    mSize += unsigned(n);
    KeepSortStateAfterAppend(oldSize);
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::AddRawDataRange(double* begin, double* end, int count, int stride,
                                                 unsigned int attributes)
{
    Q_UNUSED(count);
    if (stride <= 0)
        return DataError::InvalidValue;
    if (!begin || end <= begin)
        return DataError::NoError;
    // Room for what the loop will really write, whatever count the caller passed.
    const quint64 n = RawValueCount(begin, end, stride);
    if (mSize + n >= ZData::NoDataIndex || !EnsureStorageForIndex(unsigned(mSize + n - 1)))
        return DataError::FileSystemError;
    // A state passed in by the caller is replaced, because these doubles are stored as real
    // numbers; its flags are kept.
    const unsigned int stored = (attributes & ZDataValue::FlagsMask) | ZDataValue::StateReal;
    unsigned char* slot = nullptr;
#ifdef KAVRI_VECTOR_PATHS
    if (stride == 2 && ZVectorPath::InEffect() >= ZVectorPath::Avx2)
        slot = WriteEveryOtherAsRecordsAvx2(mWritePos, begin, end, stored);
    else
#endif
        slot = WriteRawRecords(mWritePos, begin, end, stride, stored);
    // The new records are real numbers: only their order can lose a known one.
    double previous = 0.0;
    // Must come before mSize grows, as it reads the last old record. The order is then checked on
    // the source doubles instead of the written records: behind a 4 in an ascending column, 5, 7
    // keeps the order and 5, 5 loses it.
    bool kept = OrderedBeforeAppend(mSize, previous);
    if (kept)
    {
        const bool ascending = mSortState == StrictlyAscending;
        for (const double* p = begin; p < end; p += stride)
        {
            kept &= ContinuesOrder(previous, *p, ascending, mEpsilon);
            previous = *p;
        }
    }
    KeepSortState(kept);
    mWritePos = slot;
    mSize += unsigned(n);
    if (!IsPreview(attributes))
        mNonPreviewCount += unsigned(n);
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::InsertDataAtIndex(ZDataIndex index, const ZDataValue& value)
{
    if (index == ZData::NoDataIndex)
        return DataError::InvalidIndex;
    if (!EnsureStorageForIndex(qMax(mSize, index)))
        return DataError::FileSystemError;
    // An index behind the end is reached with empty records: index 5 in a column of 3 adds empty
    // ones at 3 and 4 and the value at 5. An index equal to the size is a plain append.
    if (index >= mSize)
    {
        const ZDataValue empty;
        while (mSize < index)
        {
            const Result result = AddData(empty);
            if (result != DataError::NoError)
                return result;
        }
        return AddData(value);
    }
    unsigned char* slot = mMapStart + quint64(index) * kEntry;
    // The tail has to move up before the slot is overwritten. Old and new place can overlap, which
    // memmove allows.
    std::memmove(slot + kEntry, slot, size_t(mWritePos - slot));
    WriteRecord(slot, value);
    mWritePos += kEntry;
    mSize = GetEntryCountFromWritePosition();
    if (!IsPreview(value.GetAttributes()))
        ++mNonPreviewCount;
    mSortState = SortUnknown;
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::InsertDataAtIndex(ZDataIndex index, const ZStringValue& value)
{
    return InsertDataAtIndex(index, ZDataValue(value));
}

IDataStorage::Result ZDataCache::InsertDataRangeAtIndex(ZDataIndex index, QVector<ZDataValue>& values)
{
    const quint64 n = quint64(values.size());
    if (n == 0)
        return DataError::NoError;
    const quint64 lastIndex = n + qMax(mSize, index) - 1;
    if (lastIndex >= ZData::NoDataIndex || !EnsureStorageForIndex(unsigned(lastIndex)))
        return DataError::FileSystemError;
    mSortState = SortUnknown;
    unsigned char* slot = mWritePos;
    if (index < mSize)
    {
        slot = mMapStart + quint64(index) * kEntry;
        // Opens a gap for all values in one move: 2 values at index 1 of 4 records move the
        // records 1..3 to 3..5 and then fill 1 and 2.
        std::memmove(slot + n * kEntry, slot, size_t(mWritePos - slot));
    }
    for (const ZDataValue& value : values)
    {
        WriteRecord(slot, value);
        slot += kEntry;
        if (!IsPreview(value.GetAttributes()))
            ++mNonPreviewCount;
    }
    mWritePos += n * kEntry;
    mSize = GetEntryCountFromWritePosition();
    return DataError::NoError;
}

// ---- modifying ----

IDataStorage::Result ZDataCache::ModifyDataAtIndex(ZDataIndex index, const ZDataValue& value)
{
    if (index >= mSize)
        return DataError::InvalidIndex;
    mSortState = SortUnknown;
    ZDataValue old;
    // The old record is read before it is overwritten, because both the preview count and the
    // trimming depend on what it was.
    ReadRecord(index, old);
    WriteRecord(mMapStart + quint64(index) * kEntry, value);
    const bool oldPreview = IsPreview(old.GetAttributes());
    const bool newPreview = IsPreview(value.GetAttributes());
    if (oldPreview && !newPreview)
        ++mNonPreviewCount;
    else if (!oldPreview && newPreview)
        --mNonPreviewCount;
    // Trimming is tried only when a value turns empty. It ends at once if the last record still
    // holds a value, so an empty value in the middle stays and no index behind it shifts.
    if (!old.IsEmpty() && value.IsEmpty())
        DeleteTrailingEmptyValues();
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::ModifyDataAtIndex(ZDataIndex index, const ZStringValue& value)
{
    return ModifyDataAtIndex(index, ZDataValue(value));
}

IDataStorage::Result ZDataCache::ModifyDataRangeAtIndex(ZDataIndex first, QVector<ZDataValue>& values)
{
    const quint64 n = quint64(values.size());
    if (n == 0)
        return DataError::NoError;
    mSortState = SortUnknown;
    // The range may reach or start behind the end. Room for the whole result is made before the
    // first record is overwritten, so a failure here leaves the records as they were.
    if (first + n > mSize)
    {
        if (first + n >= ZData::NoDataIndex || !EnsureStorageForIndex(unsigned(first + n - 1)))
            return DataError::FileSystemError;
    }
    bool lastReplacedBecameEmpty = false;
    const ZDataValue* value = values.constData();
    const ZDataValue* const end = value + n;
    unsigned int target = first;
    // Replaces the records that exist and stops at the first value to append. With 4 values at
    // index 3 of 5 records, it overwrites 3 and 4, and the other two values are appended, which
    // gives 7 records.
    for (; value != end && target < mSize; ++value, ++target)
    {
        ZDataValue old;
        ReadRecord(target, old);
        WriteRecord(mMapStart + quint64(target) * kEntry, *value);
        const bool oldPreview = IsPreview(old.GetAttributes());
        const bool newPreview = IsPreview(value->GetAttributes());
        if (oldPreview && !newPreview)
            ++mNonPreviewCount;
        else if (!oldPreview && newPreview)
            --mNonPreviewCount;
        lastReplacedBecameEmpty = !old.IsEmpty() && value->IsEmpty();
    }
    const bool appendedAfter = value != end;
    if (appendedAfter)
    {
        // The room was made above; a gap before the first row is filled with empty values.
        const ZDataValue empty;
        for (; mSize < first; ++mSize, mWritePos += kEntry)
        {
            // The fillers carry no preview flag, so they count as non-preview values.
            WriteRecord(mWritePos, empty);
            ++mNonPreviewCount;
        }
        for (; value != end; ++value, mWritePos += kEntry)
        {
            WriteRecord(mWritePos, *value);
            mNonPreviewCount += IsPreview(value->GetAttributes()) ? 0 : 1;
        }
        mSize = unsigned(first + n);
    }
    mSortState = SortUnknown;
    if (lastReplacedBecameEmpty && !appendedAfter)
        DeleteTrailingEmptyValues();
    return DataError::NoError;
}

// ---- deleting ----

IDataStorage::Result ZDataCache::DeleteDataAtIndex(ZDataIndex index)
{
    if (index >= mSize)
        return DataError::InvalidIndex;
    // Has to be read before the records close up, as the slot then holds the record that followed.
    const unsigned int attributes = AttributesAt(index);
    unsigned char* slot = mMapStart + quint64(index) * kEntry;
    std::memmove(slot, slot + kEntry, size_t(mWritePos - (slot + kEntry)));
    if (!IsPreview(attributes))
        --mNonPreviewCount;
    --mSize;
    mWritePos = GetEndOfDataAddress();
    KeepSortStateAfterDelete();
    DeleteTrailingEmptyValues();
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::DeleteDataRange(ZDataIndex first, ZDataIndex last)
{
    if (last < first || first >= mSize)
        return DataError::InvalidIndex;
    last = qMin(last, mSize - 1);
    // Only the deleted records can change the count, and only previews make them worth counting.
    const unsigned int deleted = last - first + 1;
    // Must come before the move, while the deleted records can still be read. Deleting 10 records
    // with 3 previews among them lowers the count by 7.
    mNonPreviewCount -= deleted - KnownPreviewRecords(first, deleted);
    unsigned char* to = mMapStart + quint64(first) * kEntry;
    unsigned char* from = mMapStart + (quint64(last) + 1) * kEntry;
    std::memmove(to, from, size_t(mWritePos - from));
    mSize -= deleted;
    mWritePos = GetEndOfDataAddress();
    KeepSortStateAfterDelete();
    DeleteTrailingEmptyValues();
    return DataError::NoError;
}

void ZDataCache::DeleteTrailingEmptyValues()
{
    if (mKeepTrailingEmptyValues || mInTrailingDelete)
        return;
    // DeleteDataAtIndex calls this method again for each record taken away; the mark turns those
    // inner calls back, so the loop does the trimming without recursion. Deleting the 7 from 5,
    // empty, 7 therefore leaves the 5 alone.
    mInTrailingDelete = true;
    while (mSize > 0 && IsEmptyState(AttributesAt(mSize - 1)))
        DeleteDataAtIndex(mSize - 1);
    mInTrailingDelete = false;
}

// ---- exclusion ----

IDataStorage::Result ZDataCache::ChangeExclusion(ZDataIndex first, unsigned int count, bool exclude,
                                                 QVector<IncludeExcludeRecoveryRec>& records)
{
    if (first >= mSize)
        return DataError::InvalidIndex;
    // The end is exclusive, and the 64-bit sum cuts a count that reaches past the data instead of
    // letting it wrap.
    const unsigned int end =
        unsigned(qMin<quint64>(quint64(first) + count, GetEntryCountFromWritePosition()));
    const unsigned int action =
        exclude ? IncludeExcludeRecoveryRec::Excluded : IncludeExcludeRecoveryRec::Included;
    bool inRun = false;
    unsigned int runStart = 0;
    // Records that already have the wanted mark close a run and are not reported, so an undo
    // changes back just what was changed. Excluding 4..7 when 6 is already excluded reports 4..5
    // and 7..7. Only the exclusion bit is written, which leaves the order and the preview count
    // valid.
    for (unsigned int i = first; i < end; ++i)
    {
        const unsigned int attributes = AttributesAt(i);
        const bool has = (attributes & ZDataValue::ExcludedFlag) != 0;
        if (has != exclude)
        {
            SetAttributesAt(i, exclude ? (attributes | ZDataValue::ExcludedFlag)
                                       : (attributes & ~ZDataValue::ExcludedFlag));
            if (!inRun)
            {
                inRun = true;
                runStart = i;
            }
        }
        else if (inRun)
        {
            records.append(IncludeExcludeRecoveryRec(action, runStart, i - 1));
            inRun = false;
        }
    }
    if (inRun)
        records.append(IncludeExcludeRecoveryRec(action, runStart, end - 1));
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::ExcludeDataRange(ZDataIndex first, unsigned int count,
                                                  QVector<IncludeExcludeRecoveryRec>& records)
{
    return ChangeExclusion(first, count, true, records);
}

IDataStorage::Result ZDataCache::IncludeDataRange(ZDataIndex first, unsigned int count,
                                                  QVector<IncludeExcludeRecoveryRec>& records)
{
    return ChangeExclusion(first, count, false, records);
}

bool ZDataCache::FindInRange(ZDataIndex first, ZDataIndex last, bool excluded)
{
    // Once these tests are passed there is at least one record, so mSize - 1 cannot wrap in the
    // next step.
    if (last < first || last == ZData::NoDataIndex || first >= mSize)
        return false;
    last = qMin(last, mSize - 1);
    for (unsigned int i = first; i <= last; ++i)
        if (((AttributesAt(i) & ZDataValue::ExcludedFlag) != 0) == excluded)
            return true;
    return false;
}

bool ZDataCache::HasExcludedData()
{
    // In an empty column mSize - 1 wraps around, but FindInRange then answers false because 0 is
    // not below the size.
    return HasExcludedDataInRange(0, mSize - 1);
}

bool ZDataCache::HasExcludedDataInRange(ZDataIndex first, ZDataIndex last)
{
    return FindInRange(first, last, true);
}

bool ZDataCache::HasNonExcludedDataInRange(ZDataIndex first, ZDataIndex last)
{
    return FindInRange(first, last, false);
}

// ---- preview values ----

IDataStorage::Result ZDataCache::ConvertAllPreviewDataToKeptData(unsigned int& first, unsigned int& last)
{
    first = last = ZData::NoDataIndex;
    mSortState = SortUnknown;
    if (mSize == 0)
        return DataError::NoError;
    for (unsigned int i = 0; i < mSize; ++i)
    {
        const unsigned int attributes = AttributesAt(i);
        if (!IsPreview(attributes))
            continue;
        // The two indexes are the outer ends of what changed, not an unbroken run: previews at 2
        // and 6 are reported as 2..6 even when 3..5 carried no mark.
        if (first == ZData::NoDataIndex)
            first = i;
        last = i;
        SetAttributesAt(i, attributes & ~ZDataValue::PreviewFlag);
    }
    mNonPreviewCount = mSize;
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::DeleteAllPreviewData(unsigned int& first, unsigned int& last)
{
    first = last = ZData::NoDataIndex;
    if (mSize == 0)
        return DataError::NoError;
    // Takes out the first unbroken stretch of previews and reports its indexes as they were before
    // the removal. With previews at 3..5 of 8 records, records 6 and 7 move to 3 and 4. This move
    // does not touch the non-preview count, because just previews leave.
    unsigned int i = 0;
    while (i < mSize && !IsPreview(AttributesAt(i)))
        ++i;
    if (i == mSize)
        return DataError::NoError;
    first = i;
    while (i < mSize && IsPreview(AttributesAt(i)))
        ++i;
    last = i - 1;
    unsigned char* to = mMapStart + quint64(first) * kEntry;
    unsigned char* from = mMapStart + quint64(i) * kEntry;
    std::memmove(to, from, size_t(mWritePos - from));
    mWritePos -= from - to;
    mSize = GetEntryCountInBytes(quint64(mWritePos - mMapStart));
    KeepSortStateAfterDelete();
    DeleteTrailingEmptyValues();
    return DataError::NoError;
}

// ---- records written in place by others ----

void ZDataCache::ReviewExistingRawDataBytesAfterWrite(unsigned int count)
{
    mSortState = SortUnknown;
    // A count larger than the map can hold is cut, and without a map the column counts as empty.
    const quint64 fits = mMapStart ? GetMappedBytes() / kEntry : 0;
    mSize = unsigned(qMin<quint64>(count, fits));
    RecountNonPreview();
    mWritePos = GetEndOfDataAddress();
}

void ZDataCache::ReviewNewRawDataBytesAfterWrite(unsigned char* begin, unsigned char* end)
{
    mSortState = SortUnknown;
    if (!mMapStart || begin < mMapStart || end > mMapEnd || end < begin)
        return;
    // The division drops bytes that do not fill a whole record, and the write position ends behind
    // the last whole one. The size grows by this number, so begin is expected to be the old end of
    // the data.
    const unsigned int added = unsigned(quint64(end - begin) / kEntry);
    for (unsigned int k = 0; k < added; ++k)
    {
        if (!IsPreview(ZStoredRecord::ReadAttributes(begin + quint64(k) * kEntry)))
            ++mNonPreviewCount;
    }
    mSize += added;
    mWritePos = begin + quint64(added) * kEntry;
}

// The frame for both ways of copying records: it opens the gap, lets fill put the bytes in and
// only then updates the members. The callback gets the address of the gap, the same place as a
// byte offset from the first record, and the number of bytes; it answers false on failure.
template <typename Fill>
IDataStorage::Result ZDataCache::InsertRecordsWith(ZDataIndex index, const ZDataCache& from,
                                                   ZDataIndex fromIndex, unsigned int count, Fill fill)
{
    // Its own records would move while they are read.
    if (&from == this || index > mSize || fromIndex > from.mSize || count > from.mSize - fromIndex)
        return DataError::InvalidIndex;
    if (count == 0)
        return DataError::NoError;
    const quint64 lastIndex = quint64(mSize) + count - 1;
    if (lastIndex >= ZData::NoDataIndex || !EnsureStorageForIndex(unsigned(lastIndex)))
        return DataError::FileSystemError;
    unsigned char* slot = mMapStart + quint64(index) * kEntry;
    const quint64 bytes = quint64(count) * kEntry;
    const size_t tail = size_t(mWritePos - slot);
    // Inserting 3 records at index 4 of 10 moves the records 4..9 to 7..12 and leaves 4..6 to be
    // filled. For an append the tail has no bytes and nothing moves.
    std::memmove(slot + bytes, slot, tail);
    if (!fill(slot, quint64(index) * kEntry, bytes))
    {
        // Closing the gap is enough to undo the attempt, since size, write position and preview
        // count have not been changed yet.
        std::memmove(slot, slot + bytes, tail);
        return DataError::FileSystemError;
    }
    mWritePos += bytes;
    mSize += count;
    mNonPreviewCount += count - from.KnownPreviewRecords(fromIndex, count);
    mSortState = SortUnknown;
    return DataError::NoError;
}

IDataStorage::Result ZDataCache::AppendRawRecordsOf(const ZDataCache& from, ZDataIndex fromIndex,
                                                    unsigned int count)
{
    // Writes from the mapped records of the source into the file of this cache, whereas
    // InsertRawRecordsOf reads from the file of the source into the mapped gap. The source range
    // has been checked by the time the callback runs, so GetRecordAddress does not answer null.
    return InsertRecordsWith(mSize, from, fromIndex, count,
                             [&](unsigned char*, quint64 offset, quint64 bytes)
                             { return WriteFileBytes(offset, from.GetRecordAddress(fromIndex), bytes); });
}

IDataStorage::Result ZDataCache::InsertRawRecordsOf(ZDataIndex index, const ZDataCache& from,
                                                    ZDataIndex fromIndex, unsigned int count)
{
    return InsertRecordsWith(index, from, fromIndex, count,
                             [&](unsigned char* slot, quint64, quint64 bytes)
                             { return from.ReadFileBytes(quint64(fromIndex) * kEntry, slot, bytes); });
}

unsigned int ZDataCache::KnownPreviewRecords(ZDataIndex first, unsigned int count) const
{
    // Equal counts mean that no preview is known, which saves the walk over the range in a long
    // column without previews.
    return mNonPreviewCount == mSize ? 0 : CountPreviewRecords(first, count);
}

const unsigned char* ZDataCache::GetRecordAddress(ZDataIndex index) const
{
    return index < mSize ? mMapStart + quint64(index) * kEntry : nullptr;
}

unsigned int ZDataCache::CountPreviewRecords(ZDataIndex first, unsigned int count) const
{
    if (first >= mSize)
        return 0;
    const unsigned int end = unsigned(qMin<quint64>(quint64(first) + count, mSize));
    unsigned int previews = 0;
    for (unsigned int i = first; i < end; ++i)
        previews += IsPreview(AttributesAt(i)) ? 1 : 0;
    return previews;
}

void ZDataCache::ReviewOverwrittenRawDataBytesAfterWrite(ZDataIndex first, unsigned int count,
                                                         unsigned int previewsBefore)
{
    mSortState = SortUnknown;
    // The caller has to count previewsBefore over the same range before it overwrites the records.
    // With 100 non-preview values, 3 previews before and 1 after, the count becomes 102. Size and
    // write position stay, as records were replaced and not added.
    mNonPreviewCount = mNonPreviewCount + previewsBefore - CountPreviewRecords(first, count);
}

// Ends with the file, as the next source of a batch may spell it too.
#undef RAW_RECORDS_AVX2
