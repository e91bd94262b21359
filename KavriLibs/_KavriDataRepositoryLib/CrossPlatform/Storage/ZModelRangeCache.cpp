/*
 * Computes an evenly spaced run of numbers from a begin, an increment and a step count, so memory
 * use does not grow with its length. Constructors and Open set these fields, reads turn an index
 * into begin + index × increment, and lookups divide to get from a value back to an index. The
 * index equal to the step count is handled apart so the run can finish on the given end. Number
 * edits report success and change nothing, while exclude and include calls touch only the mark
 * list, whose flags are laid over values as they are read.
 */
#include "ZModelRangeCache.h"
#include "DomUtils.h"

#include "ZDataConstants.h"
#include "ZDoubleHelper.h"
#include "_DocumentNumberText.h"

#include <QDomElement>

#include <cmath>

using ZData::DataError;

namespace
{
const QString kBeginAttr = QStringLiteral("ModelRangeCacheBegin");
const QString kEndAttr = QStringLiteral("ModelRangeCacheEnd");
const QString kStepsAttr = QStringLiteral("ModelRangeCacheSteps");
const QString kIncAttr = QStringLiteral("ModelRangeCacheInc");
// steps + 1 values must stay countable and addressable.
constexpr double kMaxSteps = 4294967294.0;

unsigned int StepsFrom(double steps)
{
    if (!(steps > 0.0))
        return 0;
    return unsigned(std::trunc(std::min(steps, kMaxSteps)));
}

// The nearest index of a computed position, NoDataIndex when it names none.
unsigned int IndexFrom(double position)
{
    // The range test must precede the cast, because converting a double that does not fit an
    // unsigned int is undefined.
    if (!std::isfinite(position) || position < 0.0 || position > kMaxSteps)
        return ZData::NoDataIndex;
    return unsigned(position);
}
} // namespace

ZModelRangeCache::ZModelRangeCache() = default;

// From 0 to 10 in 4 steps the increment is 2.5 and there are 5 values. Zero steps would divide by
// zero, so the increment becomes 0 and the single value read is the end.
ZModelRangeCache::ZModelRangeCache(double begin, double end, unsigned int steps)
    : mBegin(begin), mEnd(end), mIncrement(steps == 0 ? 0.0 : (end - begin) / steps),
      mSteps(qMin(steps, ZData::NoDataIndex - 1)), mEpsilon(ZData::MaxMeasurementResolution),
      mDegenerate(steps == 0)
{
}

ZModelRangeCache::ZModelRangeCache(double begin, double end, double increment)
    : mBegin(begin), mEnd(end), mEpsilon(ZData::MaxMeasurementResolution)
{
    // The product is positive only when the increment points from begin towards end, so descending
    // ranges work too: 10 to 0 by -2 gives 20 here and 5 steps below.
    if ((end - begin) * increment > 0)
    {
        mIncrement = increment;
        if (std::isinf(end))
        {
            // An infinite end cannot be reached by stepping, so the range shrinks to two values,
            // begin and the infinity itself.
            mSteps = 1;
            mDegenerate = true;
        }
        else
        {
            mSteps = StepsFrom((end - begin) / increment);
            // The tolerance follows the increment's precision: a digit count of 2 gives 10^-3, or
            // 0.001.
            mEpsilon = std::pow(10.0, -(ZDoubleHelper::GetNumberOfSignificantDigits(increment) + 1));
        }
    }
    else
    {
        mIncrement = 0.0;
        mSteps = 1;
        mDegenerate = increment == 0.0;
    }
}

ZModelRangeCache::ZModelRangeCache(double begin, double end)
    : mBegin(begin), mEnd(end), mIncrement(0.0), mSteps(1), mEpsilon(ZData::MaxMeasurementResolution),
      mDegenerate(true)
{
}

void ZModelRangeCache::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, kBeginAttr, DoubleText(mBegin));
    DomUtils::SetAttribute(element, kEndAttr, DoubleText(mEnd));
    DomUtils::SetAttribute(element, kStepsAttr, QString::number(mSteps));
    // The increment is saved beside the steps because it cannot always be derived from them: 0 to
    // 10 by 3 has 3 steps, yet 10 / 3 is not 3.
    DomUtils::SetAttribute(element, kIncAttr, DoubleText(mIncrement));
    SaveEpsilonAndMarks(element, mEpsilon, mMarks);
}

void ZModelRangeCache::Open(QDomElement& element)
{
    bool ok = false;
    double x = element.attribute(kBeginAttr).toDouble(&ok);
    mBegin = ok ? x : 0.0;
    x = element.attribute(kEndAttr).toDouble(&ok);
    mEnd = ok ? x : 0.0;
    x = element.attribute(kStepsAttr).toDouble(&ok);
    // Parsed as a double and passed through StepsFrom, so a negative, missing or oversized count
    // still ends up within the permitted range.
    mSteps = ok ? StepsFrom(x) : 0;
    x = element.attribute(kIncAttr).toDouble(&ok);
    mIncrement = ok ? x : 0.0;
    mDegenerate = false;
    mEpsilon = OpenEpsilonAndMarks(element, ZData::MaxMeasurementResolution, mMarks);
}

int ZModelRangeCache::GetStorageType()
{
    return StorageType::ModelRange;
}

bool ZModelRangeCache::IsGeneratedStorage()
{
    return true;
}

bool ZModelRangeCache::HasRegularInterval()
{
    return true;
}

// Negative for a descending range and possibly 0, so callers must check before dividing by it.
double ZModelRangeCache::GetRegularInterval()
{
    return mIncrement;
}

bool ZModelRangeCache::IsSortedAscending()
{
    return mEnd > mBegin;
}

double ZModelRangeCache::GetEpsilon()
{
    return mEpsilon;
}

// The tolerance decides when the last point snaps to the end and when a rounded-up lookup treats a
// value as already on a grid point.
IDataStorage::Result ZModelRangeCache::SetEpsilon(double epsilon)
{
    mEpsilon = epsilon;
    return DataError::NoError;
}

IDataStorage* ZModelRangeCache::Clone()
{
    auto* copy = new ZModelRangeCache(mBegin, mEnd, mSteps);
    copy->mMarks = mMarks;
    return copy;
}

IDataStorage::Result ZModelRangeCache::ClearCache()
{
    // Only the marks go; begin, end and steps stay, so the size is unchanged.
    mMarks.Clear();
    return DataError::NoError;
}

unsigned int ZModelRangeCache::GetDataSize()
{
    // Steps count gaps, not values, so even 0 steps leave one value. The cap on steps keeps this
    // sum from wrapping.
    return mSteps + 1;
}

unsigned int ZModelRangeCache::GetNonPreviewDataSize()
{
    return mSteps + 1;
}

double ZModelRangeCache::BeginOf(unsigned int index) const
{
    // Multiplying, rather than adding the increment repeatedly, keeps rounding errors from
    // building up along the range.
    return double(index) * mIncrement + mBegin;
}

IDataStorage::Result ZModelRangeCache::GetDataAtLastIndex(ZDataValue& value)
{
    // Here the increment is 0 or the end is infinite, so the end cannot be computed from begin and
    // is returned as stored.
    if (mDegenerate)
    {
        value = ZDataValue(mEnd);
    }
    else
    {
        const double computed = BeginOf(mSteps);
        // Snap to the end so that rounding does not leave the last point a hair short of it.
        value = ZDataValue(mEnd - computed <= mEpsilon ? mEnd : computed);
    }
    if (mMarks.HasRecords())
        mMarks.ApplyAttributes(mSteps, value);
    return DataError::NoError;
}

IDataStorage::Result ZModelRangeCache::GetDataAtIndex(ZDataIndex index, ZDataValue& value)
{
    value.SetEmpty();
    if (index > mSteps)
        return DataError::InvalidIndex;
    if (index == mSteps)
        return GetDataAtLastIndex(value);
    value = ZDataValue(BeginOf(index));
    if (mMarks.HasRecords())
        mMarks.ApplyAttributes(index, value);
    return DataError::NoError;
}

IDataStorage::Result ZModelRangeCache::GetDataRangeAtIndex(ZDataIndex first, unsigned int& count,
                                                           QVector<ZDataValue>& values)
{
    if (first > mSteps)
    {
        count = 0;
        values.clear();
        return DataError::InvalidIndex;
    }
    if (first == mSteps)
    {
        count = 1;
        values.resize(1);
        return GetDataAtLastIndex(values[0]);
    }
    // Count is both request and answer: with 4 steps, asking for 10 values from index 3 returns 2.
    count = unsigned(qMin<quint64>(count, quint64(mSteps) + 1 - first));
    values.resize(int(count));
    for (unsigned int k = 0; k < count; ++k)
        values[int(k)] = ZDataValue(BeginOf(first + k));
    if (count > 0 && quint64(first) + count - 1 == mSteps)
        values[int(count - 1)] = ZDataValue(mEnd);
    if (mMarks.HasRecords())
        mMarks.ApplyAttributes(first, values);
    return DataError::NoError;
}

IDataStorage::ZDataIndex ZModelRangeCache::GetIndexOfData(const ZDataValue& value)
{
    const double v = value.GetRealOrNaN();
    const double low = mEnd > mBegin ? mBegin : mEnd;
    const double high = mEnd > mBegin ? mEnd : mBegin;
    // Bounds are put in order first because the range may descend. The negated test rejects NaN as
    // well as values outside the range.
    if (!(v >= low && v <= high))
        return ZData::NoDataIndex;
    return GetIndexOfAnyData(value);
}

IDataStorage::ZDataIndex ZModelRangeCache::GetIndexOfAnyData(const ZDataValue& value)
{
    // Adding 0.5 before truncation picks the nearest index: with begin 0 and increment 2.5, the
    // value 4 gives 2.1 and so index 2. The result may lie past the last index, and an increment
    // of 0 yields NoDataIndex because the quotient is not finite.
    return IndexFrom((value.GetRealOrNaN() - mBegin) / mIncrement + 0.5);
}

IDataStorage::ZDataIndex ZModelRangeCache::GetNearestIndexOfAnyData(const ZDataValue& value, bool roundUp,
                                                                    bool limitToSize)
{
    ZDataIndex index = GetIndexOfAnyData(value);
    if (index == ZData::NoDataIndex)
        return index;
    if (roundUp && ZDoubleHelper::Compare(BeginOf(index), value.GetRealOrNaN(), mEpsilon) != 0 &&
        index < ZData::NoDataIndex - 1)
        ++index;
    // An index past the end is refused, not clamped: for 0 to 10 in 4 steps, 20 maps to index 8
    // and returns NoDataIndex.
    if (limitToSize && index > mSteps)
        return ZData::NoDataIndex;
    return index;
}

// Written values are not kept: the range is fixed by its begin, end and steps.
IDataStorage::Result ZModelRangeCache::AddData(const ZDataValue&)
{
    return DataError::NoError;
}

IDataStorage::Result ZModelRangeCache::AddDataRange(QVector<ZDataValue>&)
{
    return DataError::NoError;
}

// The buffer is never read, so its pointers, count and stride have no effect.
IDataStorage::Result ZModelRangeCache::AddRawDataRange(double*, double*, int, int, unsigned int)
{
    return DataError::NoError;
}

IDataStorage::Result ZModelRangeCache::InsertDataAtIndex(ZDataIndex, const ZDataValue&)
{
    return DataError::NoError;
}

IDataStorage::Result ZModelRangeCache::SetIntervalEndValue(const ZDataValue&, bool)
{
    return DataError::NoError;
}

IDataStorage::Result ZModelRangeCache::ModifyDataAtIndex(ZDataIndex, const ZDataValue&)
{
    return DataError::NoError;
}

IDataStorage::Result ZModelRangeCache::ModifyDataRangeAtIndex(ZDataIndex, QVector<ZDataValue>&)
{
    return DataError::NoError;
}

IDataStorage::Result ZModelRangeCache::DeleteDataAtIndex(ZDataIndex)
{
    return DataError::NoError;
}

// Success here does not mean fewer values: the size and the marks stay as they were.
IDataStorage::Result ZModelRangeCache::DeleteDataRange(ZDataIndex, ZDataIndex)
{
    return DataError::NoError;
}

IDataStorage::Result ZModelRangeCache::ExcludeDataRange(ZDataIndex first, unsigned int count,
                                                        QVector<IncludeExcludeRecoveryRec>& records)
{
    // Excluded values keep their index and number; only their marks change. The limit passed is
    // the number of values, one more than the steps.
    return MarkRange(mMarks, first, count, quint64(mSteps) + 1, true, records);
}

IDataStorage::Result ZModelRangeCache::IncludeDataRange(ZDataIndex first, unsigned int count,
                                                        QVector<IncludeExcludeRecoveryRec>& records)
{
    return MarkRange(mMarks, first, count, quint64(mSteps) + 1, false, records);
}

bool ZModelRangeCache::HasExcludedData()
{
    return mMarks.HasExcludedValue(0, mSteps);
}

bool ZModelRangeCache::HasExcludedDataInRange(ZDataIndex first, ZDataIndex last)
{
    return mMarks.HasExcludedValue(first, last);
}

bool ZModelRangeCache::HasNonExcludedDataInRange(ZDataIndex first, ZDataIndex last)
{
    return mMarks.HasNonExcludedValue(first, last);
}
