/*
 * Implements the shared helpers of the computed columns and the row-number column built on them.
 * ZIndexCache keeps nothing but a row count: reads turn the index into a double, and writes check
 * their input where needed and then change the count. Growth by adding, inserting or modifying
 * goes through SetSize, which keeps the last index below NoDataIndex. The ZGeneratedStorage
 * helpers cut ranges to the rows held and load or save epsilon and marks for classes that have
 * them.
 */
#include "ZIndexCache.h"
#include "DomUtils.h"
#include "_CacheAttributes.h"

#include <QDomDocument>
#include <QDomElement>

#include <cmath>

using ZData::DataError;

namespace
{
const QString kMarksElement = QStringLiteral("AttributeExceptionList");
// One below NoDataIndex, the largest number that can still be a row index; as a double it is
// exact.
constexpr double kLastIndex = 4294967294.0;

// A whole number that can stand for an index (imaginary values cannot).
bool IsIndexValue(const ZDataValue& value)
{
    // The range test comes before any cast to unsigned, since converting a negative or too large
    // double is undefined. 7.0 passes; 7.5, -1.0 and NaN do not.
    const double v = value.GetRealOrNaN();
    return std::isfinite(v) && v >= 0.0 && v <= kLastIndex && std::floor(v) == v;
}
} // namespace

IDataStorage::Result ZGeneratedStorage::GetDataAtIndex(ZDataIndex index, ZStringValue& value)
{
    ZDataValue number;
    // Overload resolution picks the number read of the derived class here, so the text carries the
    // same value and the result code is that of the number read.
    const Result result = GetDataAtIndex(index, number);
    value = number;
    return result;
}

IDataStorage::Result ZGeneratedStorage::GetDataRangeAtIndex(ZDataIndex first, unsigned int& count,
                                                            QVector<ZStringValue>& values)
{
    QVector<ZDataValue> numbers;
    const Result result = GetDataRangeAtIndex(first, count, numbers);
    // Sized by what the number read returned, not by count, so a read that leaves no numbers also
    // clears old texts.
    values.resize(numbers.size());
    for (int k = 0; k < numbers.size(); ++k)
        values[k] = numbers[k];
    return result;
}

bool ZGeneratedStorage::ClampRead(ZDataIndex first, unsigned int& count, quint64 size,
                                  QVector<ZDataValue>& values)
{
    if (first >= size)
    {
        count = 0;
        values.clear();
        return false;
    }
    // The sum is taken in 64 bits so that a large count cannot wrap. With size 10, first 7 and
    // count 5, min(12, 10) - 7 leaves 3 values.
    count = unsigned(qMin<quint64>(quint64(first) + count, size) - first);
    values.resize(int(count));
    return true;
}

void ZGeneratedStorage::SaveEpsilonAndMarks(QDomElement& element, double epsilon,
                                            ZAttributeExceptionList& marks)
{
    DomUtils::SetAttribute(element, kEpsilonAttr, QString::number(epsilon, 'g', 16));
    // Without marks no child is written, and OpenEpsilonAndMarks takes its absence as no marks.
    if (marks.HasRecords())
    {
        QDomElement child = element.ownerDocument().createElement(kMarksElement);
        marks.Save(child);
        element.appendChild(child);
    }
}

double ZGeneratedStorage::OpenEpsilonAndMarks(QDomElement& element, double fallback,
                                              ZAttributeExceptionList& marks)
{
    double epsilon = fallback;
    if (element.hasAttribute(kEpsilonAttr))
    {
        bool ok = false;
        const double saved = element.attribute(kEpsilonAttr).toDouble(&ok);
        // An attribute that does not parse counts as missing, so the fallback stays in force.
        if (ok)
            epsilon = saved;
    }
    // Cleared before the child is looked up, or marks from an earlier state would survive opening
    // an element that has none.
    marks.Clear();
    QDomElement child = element.firstChildElement(kMarksElement);
    if (!child.isNull())
        marks.Open(child);
    return epsilon;
}

IDataStorage::Result ZGeneratedStorage::MarkRange(ZAttributeExceptionList& marks, ZDataIndex first,
                                                  unsigned int count, quint64 size, bool exclude,
                                                  QVector<IncludeExcludeRecoveryRec>& records)
{
    if (count == 0 || first >= size)
        return DataError::InvalidIndex;
    // Inclusive last row. With size 10, first 7 and count 5, min(11, 9) gives 9; the check above
    // keeps count - 1 and size - 1 from wrapping.
    const unsigned int last = unsigned(qMin<quint64>(quint64(first) + count - 1, size - 1));
    if (exclude)
        marks.Exclude(first, last, records);
    else
        marks.Include(first, last, records);
    return DataError::NoError;
}

IDataStorage::Result ZIndexCache::SetSize(quint64 size)
{
    // A size equal to NoDataIndex is still allowed, because its last index is one lower. Callers
    // add in 64 bits so that an overflow arrives here as a large number instead of a wrapped small
    // one; on refusal the old size stays.
    if (size > ZData::NoDataIndex)
        return DataError::StorageBufferOverflow;
    mSize = unsigned(size);
    return DataError::NoError;
}

void ZIndexCache::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, kCountAttr, QString::number(mSize));
}

void ZIndexCache::Open(QDomElement& element)
{
    const QString& attr = element.hasAttribute(kCountAttr) ? kCountAttr : kDataSizeAttr;
    bool ok = false;
    const unsigned int size = element.attribute(attr).toUInt(&ok);
    // A missing or unreadable count opens as an empty column.
    mSize = ok ? size : 0;
}

int ZIndexCache::GetStorageType()
{
    return StorageType::Index;
}

bool ZIndexCache::IsGeneratedStorage()
{
    return true;
}

bool ZIndexCache::HasRegularInterval()
{
    return true;
}

double ZIndexCache::GetRegularInterval()
{
    return 1.0;
}

bool ZIndexCache::IsSortedAscending()
{
    return true;
}

double ZIndexCache::GetEpsilon()
{
    // Fixed at 1, the distance between neighbouring rows; SetEpsilon reports success but stores
    // nothing.
    return 1.0;
}

IDataStorage::Result ZIndexCache::SetEpsilon(double)
{
    return DataError::NoError;
}

IDataStorage* ZIndexCache::Clone()
{
    auto* copy = new ZIndexCache();
    copy->mSize = mSize;
    return copy;
}

IDataStorage::Result ZIndexCache::ClearCache()
{
    mSize = 0;
    return DataError::NoError;
}

IDataStorage::Result ZIndexCache::SetDataCount(unsigned int count)
{
    mSize = count;
    return DataError::NoError;
}

unsigned int ZIndexCache::GetDataSize()
{
    return mSize;
}

IDataStorage::Result ZIndexCache::GetDataAtIndex(ZDataIndex index, ZDataValue& value)
{
    // Emptied first, so a refused index does not leave the caller with an earlier value.
    value.SetEmpty();
    if (index >= mSize)
        return DataError::InvalidIndex;
    value = ZDataValue(double(index));
    return DataError::NoError;
}

IDataStorage::Result ZIndexCache::GetDataRangeAtIndex(ZDataIndex first, unsigned int& count,
                                                      QVector<ZDataValue>& values)
{
    if (!ClampRead(first, count, mSize, values))
        return DataError::InvalidIndex;
    for (unsigned int k = 0; k < count; ++k)
        values[int(k)] = ZDataValue(double(first + k));
    return DataError::NoError;
}

IDataStorage::ZDataIndex ZIndexCache::GetIndexOfData(const ZDataValue& value)
{
    // The whole-number check must precede the cast. A value that is a valid index but not yet
    // held, such as 12 in a column of 10 rows, gives NoDataIndex here, whereas GetIndexOfAnyData
    // answers 12.
    if (value.IsEmpty() || !IsIndexValue(value))
        return ZData::NoDataIndex;
    const unsigned int index = unsigned(value.GetValue());
    return index < mSize ? index : ZData::NoDataIndex;
}

IDataStorage::ZDataIndex ZIndexCache::GetIndexOfAnyData(const ZDataValue& value)
{
    return IsIndexValue(value) ? unsigned(value.GetValue()) : ZData::NoDataIndex;
}

IDataStorage::ZDataIndex ZIndexCache::GetNearestIndexOfAnyData(const ZDataValue& value, bool roundUp,
                                                               bool limitToSize)
{
    const double v = value.IsImaginary() ? 0.0 : value.GetValue();
    // Below -1 or beyond the last index there is no neighbour to answer.
    if (!std::isfinite(v) || v <= -1.0 || v > kLastIndex)
        return ZData::NoDataIndex;
    if (v < 0.0 && !roundUp)
        return ZData::NoDataIndex;
    const double whole = std::trunc(v);
    unsigned int index = v < 0.0 ? 0u : unsigned(whole);
    if (roundUp && v > whole && index < ZData::NoDataIndex - 1)
        ++index;
    if (limitToSize && index >= mSize)
        return ZData::NoDataIndex;
    return index;
}

// The value is ignored, since the new row's number follows from its position.
IDataStorage::Result ZIndexCache::AddData(const ZDataValue&)
{
    return SetSize(quint64(mSize) + 1);
}

IDataStorage::Result ZIndexCache::AddDataRange(QVector<ZDataValue>& values)
{
    return SetSize(quint64(mSize) + unsigned(values.size()));
}

IDataStorage::Result ZIndexCache::AddRawDataRange(double* begin, double* end, int, int stride, unsigned int)
{
    // A stride of zero or less cannot step through the buffer and is refused before the values are
    // counted; an empty buffer is no error and adds nothing.
    if (stride <= 0)
        return DataError::InvalidValue;
    if (!begin || end <= begin)
        return DataError::NoError;
    // As many values as a stored column takes from the same buffer.
    return SetSize(quint64(mSize) + RawValueCount(begin, end, stride));
}

IDataStorage::Result ZIndexCache::InsertDataAtIndex(ZDataIndex index, const ZDataValue& value)
{
    if (!IsIndexValue(value))
        return DataError::InvalidValue;
    // Inserting past the end also creates the rows between. With 5 rows, index 2 gives 6 rows and
    // index 8 gives 9.
    return SetSize(quint64(qMax(mSize, index)) + 1);
}

IDataStorage::Result ZIndexCache::SetIntervalEndValue(const ZDataValue& endValue, bool)
{
    if (!IsIndexValue(endValue))
        return DataError::InvalidValue;
    // The end value is the last row's index, so 9 gives 10 rows. The column can also shrink this
    // way.
    return SetSize(quint64(endValue.GetValue()) + 1);
}

IDataStorage::Result ZIndexCache::ModifyDataAtIndex(ZDataIndex index, const ZDataValue& value)
{
    // The number is checked but not stored or compared with the index; a held row keeps its own
    // index as its value.
    if (!IsIndexValue(value))
        return DataError::InvalidValue;
    if (index >= mSize)
        return DataError::InvalidIndex;
    return DataError::NoError;
}

IDataStorage::Result ZIndexCache::ModifyDataRangeAtIndex(ZDataIndex first, QVector<ZDataValue>& values)
{
    // Grows only when the range reaches past the end: 5 values from row 8 turn 10 rows into 13,
    // while 2 values from row 3 change nothing.
    return SetSize(qMax<quint64>(mSize, quint64(first) + unsigned(values.size())));
}

IDataStorage::Result ZIndexCache::DeleteDataAtIndex(ZDataIndex index)
{
    if (index >= mSize)
        return DataError::InvalidIndex;
    // Later rows are renumbered by their position, so deleting any row has the same effect as
    // deleting the last.
    --mSize;
    return DataError::NoError;
}

IDataStorage::Result ZIndexCache::DeleteDataRange(ZDataIndex first, ZDataIndex last)
{
    if (last < first || first >= mSize)
        return DataError::InvalidIndex;
    // The last index is cut to the rows held. With 10 rows, deleting 7 to 20 removes 9 - 7 + 1 = 3
    // and leaves 7.
    mSize -= qMin(last, mSize - 1) - first + 1;
    return DataError::NoError;
}
