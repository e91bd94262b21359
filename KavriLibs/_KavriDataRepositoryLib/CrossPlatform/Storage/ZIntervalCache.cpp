/*
 * Implements a column of evenly spaced numbers that are computed on reading instead of stored. Row
 * i reads as i times the interval plus the start value plus a separate value offset, while
 * attributes that differ per row live in mMarks. Adding, inserting and modifying therefore keep
 * only the first row's number and otherwise change the size and the marks, which have to stay in
 * step. Searches run the formula backwards with mEpsilon as tolerance. ToDataCache copies the
 * computed rows into a number storage that can hold arbitrary values.
 */
#include "ZIntervalCache.h"
#include "DomUtils.h"

#include "ZDataCache.h"
#include "ZDataConstants.h"
#include "ZDoubleHelper.h"
#include "_DocumentNumberText.h"
#include "_CacheAttributes.h"

#include <QDomElement>

#include <algorithm>
#include <cmath>

using ZData::DataError;

namespace
{
const QString kStartAttr = QStringLiteral("IntervalCacheStartValue");
const QString kIntervalAttr = QStringLiteral("IntervalCacheInterval");
const QString kDigitsAttr = QStringLiteral("CacheNumSigDigits");
constexpr double kDefaultEpsilon = ZData::MaxMeasurementResolution / 10.0;
// One below NoDataIndex, kept as a double so that computed positions can be compared before they
// are cast to unsigned.
constexpr double kLastGridIndex = 4294967294.0;
// Values copied per block when the column becomes a stored one.
constexpr unsigned int kCopyBlock = 4096;
} // namespace

ZIntervalCache::ZIntervalCache() = default;

ZIntervalCache::ZIntervalCache(double interval)
    : mInterval(interval), mSignificantDigits(ZDoubleHelper::GetNumberOfSignificantDigits(interval)),
      mEpsilon(kDefaultEpsilon)
{
}

double ZIntervalCache::StartNumber() const
{
    return mStartValue.GetRealOrNaN();
}

// The start as readers see it. Code that writes mStartValue back must use StartNumber or take the
// offset out, or the offset would count twice.
double ZIntervalCache::ReadStart() const
{
    return StartNumber() + mValueOffset;
}

// Multiplies from the start instead of summing steps, so rounding errors do not build up along the
// column. With interval 0.5, start 2 and offset 1, row 3 reads 3 * 0.5 + 3 = 4.5.
double ZIntervalCache::GridValue(unsigned int index) const
{
    return double(index) * mInterval + ReadStart();
}

IDataStorage::Result ZIntervalCache::GrowBy(quint64 count)
{
    // The largest size whose indexes stay below NoDataIndex.
    if (quint64(mSize) + count > ZData::NoDataIndex)
        return DataError::StorageBufferOverflow;
    // Reached only when the new size fits, so a failed call leaves the column as it was.
    mSize = unsigned(mSize + count);
    return DataError::NoError;
}

void ZIntervalCache::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, kCountAttr, QString::number(mSize));
    // The offset is saved as part of the start, and Open resets it to 0. A start of 2 with offset
    // 1 is saved as 3 and reads the same after opening.
    DomUtils::SetAttribute(element, kStartAttr, DoubleText(ReadStart()));
    DomUtils::SetAttribute(element, kIntervalAttr, DoubleText(mInterval));
    DomUtils::SetAttribute(element, kDigitsAttr, QString::number(mSignificantDigits));
    SaveEpsilonAndMarks(element, mEpsilon, mMarks);
}

void ZIntervalCache::Open(QDomElement& element)
{
    // Each conversion sets ok anew, so one unreadable attribute falls back on its own without
    // affecting the others.
    bool ok = false;
    const double interval = element.attribute(kIntervalAttr).toDouble(&ok);
    mInterval = ok ? interval : 0.0;
    const unsigned int size = element.attribute(kCountAttr).toUInt(&ok);
    mSize = ok ? size : 0;
    const double start = element.attribute(kStartAttr).toDouble(&ok);
    mStartValue = ZDataValue(ok ? start : 0.0);
    mValueOffset = 0.0;
    const int digits = element.attribute(kDigitsAttr).toInt(&ok);
    mSignificantDigits = ok ? digits : 0;
    mEpsilon = OpenEpsilonAndMarks(element, kDefaultEpsilon, mMarks);
}

int ZIntervalCache::GetStorageType()
{
    return StorageType::Interval;
}

bool ZIntervalCache::IsGeneratedStorage()
{
    return true;
}

bool ZIntervalCache::HasRegularInterval()
{
    return true;
}

double ZIntervalCache::GetRegularInterval()
{
    return mInterval;
}

bool ZIntervalCache::IsSortedAscending()
{
    return true;
}

IDataStorage::Result ZIntervalCache::ConvertAllPreviewDataToKeptData(unsigned int& first, unsigned int& last)
{
    mMarks.RemoveAllPreviewAttributes(first, last);
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::DeleteAllPreviewData(unsigned int& first, unsigned int& last)
{
    mMarks.RemoveAllPreviewAttributes(first, last);
    // Deletes the range left in first and last by the mark removal, so the rule of DeleteDataRange
    // that rows go only from the ends applies here too.
    return DeleteDataRange(first, last);
}

double ZIntervalCache::GetEpsilon()
{
    return mEpsilon;
}

IDataStorage::Result ZIntervalCache::SetEpsilon(double epsilon)
{
    mEpsilon = epsilon;
    return DataError::NoError;
}

IDataStorage* ZIntervalCache::Clone()
{
    // The constructor derives digits and epsilon from the interval and the default; the
    // assignments below replace them with this column's own.
    auto* copy = new ZIntervalCache(mInterval);
    copy->mStartValue = mStartValue;
    copy->mSize = mSize;
    copy->mMarks = mMarks;
    copy->mSignificantDigits = mSignificantDigits;
    copy->mEpsilon = mEpsilon;
    copy->mValueOffset = mValueOffset;
    return copy;
}

IDataStorage::Result ZIntervalCache::ClearCache()
{
    mSize = 0;
    // With the start empty and the size 0, the next value added becomes the new start. Interval,
    // epsilon and value offset stay.
    mStartValue.SetEmpty();
    mMarks.Clear();
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::SetDataCount(unsigned int count)
{
    mSize = count;
    return DataError::NoError;
}

unsigned int ZIntervalCache::GetDataSize()
{
    return mSize;
}

unsigned int ZIntervalCache::GetNonPreviewDataSize()
{
    const unsigned int preview = mMarks.GetPreviewCount();
    // Both counts are unsigned, so the comparison keeps the difference from wrapping to a huge
    // number.
    return preview < mSize ? mSize - preview : 0;
}

IDataStorage::Result ZIntervalCache::GetDataAtIndex(ZDataIndex index, ZDataValue& value)
{
    value.SetEmpty();
    if (index >= mSize)
        return DataError::InvalidIndex;
    value = ZDataValue(GridValue(index));
    // Marks are laid over the computed number, so rows without a mark keep the plain attributes of
    // a fresh value.
    if (mMarks.HasRecords())
        mMarks.ApplyAttributes(index, value);
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::GetDataRangeAtIndex(ZDataIndex first, unsigned int& count,
                                                         QVector<ZDataValue>& values)
{
    if (!ClampRead(first, count, mSize, values))
        return DataError::InvalidIndex;
    // One detach for the range; the start and the interval are the same for every row, and held apart
    // from the values written, so that the loop reads neither again. The index counts on as a double,
    // exactly: every row index is a whole number well inside a double's precision.
    ZDataValue* out = values.data();
    const double start = ReadStart();
    const double interval = mInterval;
    const unsigned int n = count;
    double index = double(first);
    for (unsigned int k = 0; k < n; ++k, index += 1.0)
        out[k] = ZDataValue::MakeRaw(ZDataValue::StateReal, index * interval + start);
    // Must follow the loop, which writes every row with the same plain attribute word.
    if (mMarks.HasRecords())
        mMarks.ApplyAttributes(first, values);
    return DataError::NoError;
}

// Lends the rows as one computed run without writing any values. It is all or nothing: unlike
// GetDataRangeAtIndex it does not shorten a range that passes the end. A false answer means that
// visit was not called.
bool ZIntervalCache::LendDataRange(ZDataIndex first, unsigned int count, const ZDataValueRunVisitor& visit)
{
    // Written as a subtraction because first + count could wrap around.
    if (count == 0 || first >= mSize || count > mSize - first)
        return false;
    const unsigned int last = first + count - 1;
    // A run has one attribute word for all its rows, so a range touching a mark cannot be lent.
    // Comparing with the outer bounds of the marks first avoids the search for ranges clear of
    // them all.
    if (mMarks.HasRecords() && mMarks.GetFirstIndex() <= last && mMarks.GetLastIndex() >= first)
    {
        const std::vector<ZAttributeExceptionList::Run>& runs = mMarks.GetRuns();
        // Finds the first mark run that does not end before the range; the range is clear if that
        // run starts after it. With marks on 2-4 and 10-12, rows 5-8 are lent and rows 5-10 are
        // refused.
        const auto marked = std::lower_bound(runs.begin(), runs.end(), first,
                                             [](const ZAttributeExceptionList::Run& run, unsigned int index)
                                             { return run.last < index; });
        if (marked != runs.end() && marked->first <= last)
            return false;
    }
    ZDataValueRun run;
    run.firstIndex = first;
    run.step = mInterval;
    run.start = ReadStart();
    run.attributes = ZDataValue::StateReal;
    run.count = count;
    visit(0, run);
    return true;
}

// Turns a number into the index of the grid point at or just below it, without regard to the size.
// With start 10, interval 0.5 and epsilon 0.01, 11.6 gives (1.6 + 0.01) / 0.5 = 3.22 and so row 3.
// Callers that need an exact hit check with IsValidValue.
IDataStorage::ZDataIndex ZIntervalCache::GetIndexFromData(const ZDataValue& value)
{
    const double base = mStartValue.IsEmpty() ? 0.0 : ReadStart();
    const double d = value.GetRealOrNaN() - base;
    // The epsilon lets a value a hair short of a grid point still reach it.
    const double t = d >= 0 ? (d + mEpsilon) / mInterval : (d - mEpsilon) / mInterval;
    // Positions a hair outside the limits pass the tolerant comparison and are then clamped to 0
    // or the last index, because casting an out-of-range double is undefined.
    if (ZDoubleHelper::IsValid(t) && ZDoubleHelper::Compare(t, 0.0, ZData::MaxMeasurementEpsilon) >= 0 &&
        ZDoubleHelper::Compare(t, kLastGridIndex, ZData::MaxMeasurementEpsilon) <= 0)
        return t <= 0.0 ? 0u : unsigned(qMin(t, kLastGridIndex));
    return ZData::NoDataIndex;
}

// Tells whether a value lies on the grid within the epsilon. With start 10, interval 0.5 and
// epsilon 0.01, 11.495 matches row 3 at 11.5, but 11.6 does not. A value without an index also
// passes; the searches still answer NoDataIndex for it, since they call GetIndexFromData
// afterwards.
bool ZIntervalCache::IsValidValue(const ZDataValue& value)
{
    if (mStartValue.IsEmpty())
        return true;
    const ZDataIndex index = GetIndexFromData(value);
    if (index == ZData::NoDataIndex)
        return true;
    return ZDoubleHelper::Compare(GridValue(index), value.GetRealOrNaN(), mEpsilon) == 0;
}

IDataStorage::ZDataIndex ZIntervalCache::GetIndexOfData(const ZDataValue& value)
{
    if (!IsValidValue(value))
        return ZData::NoDataIndex;
    const ZDataIndex index = GetIndexFromData(value);
    // NoDataIndex is never below mSize, so this one comparison covers both a missing index and a
    // row not yet held.
    return index < mSize ? index : ZData::NoDataIndex;
}

IDataStorage::ZDataIndex ZIntervalCache::GetIndexOfAnyData(const ZDataValue& value)
{
    if (!IsValidValue(value))
        return ZData::NoDataIndex;
    return GetIndexFromData(value);
}

IDataStorage::ZDataIndex ZIntervalCache::GetNearestIndexOfAnyData(const ZDataValue& value, bool,
                                                                  bool limitToSize)
{
    // Skips the grid check, so a value between two rows answers the lower one; the rounding
    // argument has no influence.
    const ZDataIndex index = GetIndexFromData(value);
    if (limitToSize && index >= mSize)
        return ZData::NoDataIndex;
    return index;
}

IDataStorage::ZDataIndex ZIntervalCache::FindIndexForValue(const ZDataValue& value, bool& found)
{
    const double v = value.GetRealOrNaN();
    // Tests against multiples of the interval counted from zero, not from the start value.
    const double nearest = std::round(v / mInterval) * mInterval;
    if (ZDoubleHelper::Compare(nearest, v, mEpsilon) != 0)
        return ZData::NoDataIndex;
    if (mSize > 0)
    {
        const double start = ReadStart();
        const double lastValue = GridValue(mSize - 1);
        if (ZDoubleHelper::Compare(v, start, mEpsilon) >= 0 &&
            ZDoubleHelper::Compare(v, lastValue, mEpsilon) <= 0)
        {
            found = true;
            return GetIndexFromData(value);
        }
        if (ZDoubleHelper::Compare(v, lastValue, mEpsilon) > 0)
        {
            // Past the last row the answer is the append position. With start 2, interval 0.5 and
            // 4 rows, 3 is found at row 2, 4 answers 4 as not found, and a value below the start
            // answers 0.
            found = false;
            return mSize;
        }
    }
    found = false;
    return 0;
}

IDataStorage::Result ZIntervalCache::AddData(const ZDataValue& value)
{
    const unsigned int index = mSize;
    const Result result = GrowBy(1);
    if (result != DataError::NoError)
        return result;
    // Only the first value sets the numbers; later ones add a row and perhaps attributes. With
    // start 10 and interval 0.5, adding 99 as the second value still reads as 10.5.
    if (index == 0)
        mStartValue = value;
    if (value.GetAttributes() >= 256)
        mMarks.StoreAttributes(index, value);
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::AddDataRange(QVector<ZDataValue>& values)
{
    if (values.isEmpty())
        return DataError::NoError;
    const unsigned int first = mSize;
    // Growing comes first, so an overflow returns before the start or the marks are touched.
    const Result result = GrowBy(unsigned(values.size()));
    if (result != DataError::NoError)
        return result;
    if (first == 0)
        mStartValue = values.constFirst();
    mMarks.StoreAttributes(first, values);
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::AddRawDataRange(double* begin, double* end, int, int stride,
                                                     unsigned int attributes)
{
    if (stride <= 0)
        return DataError::InvalidValue;
    // As many values as a stored column takes from the same buffer: a caller's count larger than its
    // buffer would add rows that no value stands behind.
    const quint64 count = RawValueCount(begin, end, stride);
    if (count == 0)
        return DataError::NoError;
    const unsigned int first = mSize;
    const Result result = GrowBy(count);
    if (result != DataError::NoError)
        return result;
    if (first == 0 && begin && begin < end)
        mStartValue = ZDataValue(*begin);
    // The last new row is mSize - 1 because GrowBy has already run, and a count of zero has
    // returned above.
    mMarks.StoreAttributes(first, mSize - 1, attributes);
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::InsertDataAtIndex(ZDataIndex index, const ZDataValue& value)
{
    if (index == ZData::NoDataIndex)
        return DataError::InvalidIndex;
    // An index past the end extends the column up to it: with 5 rows, inserting at 8 gives 9 rows.
    const unsigned int size = qMax(mSize, index);
    if (size == ZData::NoDataIndex)
        return DataError::StorageBufferOverflow;
    if (index == 0 || mSize == 0)
        mStartValue = value;
    mSize = size + 1;
    // Existing marks move up before the new row's attributes are stored; the other way round, the
    // new attributes would move along with them.
    if (mMarks.HasRecords())
        mMarks.AdjustIndexesForDataCacheInsertion(index, 1);
    mMarks.StoreAttributes(index, value);
    return DataError::NoError;
}

// Sizes the column so that its last row is the grid point nearest to the end value. With start 0
// and interval 1, an end of 10.2 gives trunc(10.7) = 10 steps and 11 rows. The end must not lie
// below the start, and a start that is no valid number becomes 0 first.
IDataStorage::Result ZIntervalCache::SetIntervalEndValue(const ZDataValue& endValue, bool markPreview)
{
    if (!mStartValue.IsValidNumber())
        mStartValue = ZDataValue(0.0);
    const double start = ReadStart();
    const double end = endValue.GetRealOrNaN();
    if (!ZDoubleHelper::IsValid(end) || ZDoubleHelper::Compare(end, start, mEpsilon) < 0)
        return DataError::InvalidValue;
    const double steps = std::trunc((end - start) / mInterval + 0.5);
    // A size the indexes cannot address, or no interval to step by.
    if (!ZDoubleHelper::IsValid(steps) || steps < 0.0 || steps >= kLastGridIndex)
        return DataError::InvalidValue;
    const unsigned int oldSize = mSize;
    const unsigned int newSize = unsigned(steps) + 1;
    mSize = newSize;
    if (markPreview)
    {
        // Only the rows added are flagged as preview: growing from 5 to 8 rows marks 5 to 7. When
        // the column shrinks, the marks of the rows cut off go with them.
        if (newSize > oldSize)
            mMarks.StoreAttributes(oldSize, newSize - 1, ZDataValue::PreviewFlag);
        else if (newSize < oldSize && mMarks.HasRecords())
            mMarks.DeleteDataAttributeRange(newSize, oldSize - 1);
    }
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::ModifyDataAtIndex(ZDataIndex index, const ZDataValue& value)
{
    if (index >= mSize)
        return DataError::InvalidIndex;
    // A new number in row 0 moves the whole column; for any other row only the attributes are
    // kept.
    if (index == 0)
        mStartValue = value;
    mMarks.StoreAttributes(index, value);
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::ModifyDataRangeAtIndex(ZDataIndex first, QVector<ZDataValue>& values)
{
    if (values.isEmpty())
        return DataError::NoError;
    // One past the last row written, in 64 bits so the sum cannot wrap. Writing 5 values from row
    // 8 of a 10-row column ends at 13 and extends it to 13 rows.
    const quint64 end = quint64(first) + unsigned(values.size());
    if (end > ZData::NoDataIndex)
        return DataError::InvalidIndex;
    if (first == 0)
        mStartValue = values.constFirst();
    if (end >= mSize)
        mSize = unsigned(end);
    mMarks.StoreAttributes(first, values);
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::OffsetValues(double offset)
{
    // Changes the stored start for good, while SetValueOffset replaces a separate amount added on
    // reading. With start 2 and offset 1, calling this with 3 makes the start 5 and row 0 read 6.
    if (mSize > 0)
        mStartValue.SetValue(mStartValue.GetValue() + offset);
    return DataError::NoError;
}

bool ZIntervalCache::CanOffsetValues()
{
    return true;
}

double ZIntervalCache::GetCurrentValueOffset()
{
    return mValueOffset;
}

void ZIntervalCache::SetValueOffset(double offset)
{
    mValueOffset = offset;
}

IDataStorage::Result ZIntervalCache::DeleteDataAtIndex(ZDataIndex index)
{
    if (index >= mSize)
        return DataError::InvalidIndex;
    // The value of row 1 becomes the new start, and is read before the size drops. Its reading
    // includes the offset, which is taken out because ReadStart adds it again: with start 2,
    // interval 0.5 and offset 1, row 1 reads 3.5 and 2.5 is stored.
    if (index == 0)
    {
        ZDataValue next;
        GetDataAtIndex(1, next);
        next.SetValue(next.GetValue() - mValueOffset);
        mStartValue = next;
    }
    --mSize;
    if (mMarks.HasRecords())
        mMarks.DeleteDataAttributeRange(index, index);
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::DeleteDataRange(ZDataIndex first, ZDataIndex last)
{
    if (last < first || first >= mSize)
        return DataError::InvalidIndex;
    const unsigned int lastHeld = qMin(last, mSize - 1);
    // A computed column can only lose values at its ends.
    if (first != 0 && lastHeld != mSize - 1)
        return DataError::InvalidOperation;
    const unsigned int removed = lastHeld - first + 1;
    mSize -= removed;
    if (mSize == 0)
        mStartValue.SetEmpty();
    else if (first == 0)
        mStartValue = ZDataValue(double(removed) * mInterval + StartNumber());
    if (mMarks.HasRecords())
        mMarks.DeleteDataAttributeRange(first, lastHeld);
    return DataError::NoError;
}

IDataStorage::Result ZIntervalCache::ExcludeDataRange(ZDataIndex first, unsigned int count,
                                                      QVector<IncludeExcludeRecoveryRec>& records)
{
    return MarkRange(mMarks, first, count, mSize, true, records);
}

IDataStorage::Result ZIntervalCache::IncludeDataRange(ZDataIndex first, unsigned int count,
                                                      QVector<IncludeExcludeRecoveryRec>& records)
{
    return MarkRange(mMarks, first, count, mSize, false, records);
}

bool ZIntervalCache::HasExcludedData()
{
    return mMarks.HasExcludedValue(0, mSize - 1);
}

bool ZIntervalCache::HasExcludedDataInRange(ZDataIndex first, ZDataIndex last)
{
    return mMarks.HasExcludedValue(first, last);
}

bool ZIntervalCache::HasNonExcludedDataInRange(ZDataIndex first, ZDataIndex last)
{
    return mMarks.HasNonExcludedValue(first, last);
}

// Returns a new number storage that the caller owns, or null if it cannot be initialized or a
// block cannot be added. This column keeps its rows either way.
ZDataCache* ZIntervalCache::ToDataCache()
{
    auto* cache = new ZDataCache(false);
    const quint64 wanted = quint64(mSize) + 10;
    if (!cache->Initialize(unsigned(qMin<quint64>(wanted, ZData::NoDataIndex))))
    {
        delete cache;
        return nullptr;
    }
    cache->SetEpsilon(mEpsilon);
    // The stored values leave the offset out; the number storage adds it on reading as this one did.
    const double offset = mValueOffset;
    mValueOffset = 0.0;
    QVector<ZDataValue> block;
    bool copied = true;
    for (unsigned int first = 0; first < mSize && copied;)
    {
        // The last block may be shorter: 10000 rows are copied as 4096, 4096 and 1808.
        unsigned int count = qMin(kCopyBlock, mSize - first);
        GetDataRangeAtIndex(first, count, block);
        copied = cache->AddDataRange(block) == DataError::NoError;
        first += count;
    }
    // Put back before the result is looked at, so that a failed copy does not leave this column
    // reading without its offset.
    mValueOffset = offset;
    if (!copied)
    {
        delete cache;
        return nullptr;
    }
    cache->OffsetValues(offset);
    return cache;
}

void ZIntervalCache::SetInterval(double interval)
{
    // Changing the interval discards the rows, the start and the marks, so the column has to be
    // filled again afterwards.
    ClearCache();
    mInterval = interval;
}
