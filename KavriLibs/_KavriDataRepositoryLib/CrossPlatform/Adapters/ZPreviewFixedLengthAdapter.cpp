/*
 * Cuts a column to its first mLength rows and adds mOffset to the dependent values on the way out.
 * Indexed reads test the index against mLength, let the base class do the read, then shift the
 * result. Text reads go through the number reads, so both forms share one bound and one shift.
 * Independent values are cut to the same rows but never shifted, and change notifications are
 * clipped likewise.
 */
#include "ZPreviewFixedLengthAdapter.h"
#include "ZDataError.h"
#include <algorithm>

using ZData::DataError;

ZPreviewFixedLengthAdapter::ZPreviewFixedLengthAdapter(unsigned int length, double offset)
    : ZDataAdapter(kRank), mLength(length), mOffset(offset)
{
}

ZDataAdapter* ZPreviewFixedLengthAdapter::CopyAdapter()
{
    // The constructor always starts from kRank, so a rank that was changed later has to be carried
    // over separately.
    auto* copy = new ZPreviewFixedLengthAdapter(mLength, mOffset);
    copy->SetRank(GetRank());
    return copy;
}

ZAdapterToken ZPreviewFixedLengthAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()), QVariant(mLength),
                         QVariant(mOffset));
}

QString ZPreviewFixedLengthAdapter::GetDiagramDescription() const
{
    return QStringLiteral("PreviewFixedLength\nOffset=%1,size=%2")
        .arg(QString::number(mOffset, 'g'))
        .arg(mLength);
}

void ZPreviewFixedLengthAdapter::Shift(ZDataValue& value) const
{
    // An empty value stays empty, so a gap in the column does not turn into a number.
    if (!value.IsEmpty())
        value += mOffset;
}

unsigned int ZPreviewFixedLengthAdapter::GetDataSize() const
{
    // With mLength 100, an upstream of 500 rows shows 100 and one of 30 rows shows 30.
    return std::min(ZDataAdapter::GetDataSize(), mLength);
}

unsigned int ZPreviewFixedLengthAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    // Only the length limit is tested here; an index below it but past the end of the upstream is
    // left to the base read to answer.
    if (index >= mLength)
        return DataError::InvalidIndex;
    const unsigned int code = ZDataAdapter::GetDataAtIndex(index, value);
    if (code == DataError::NoError)
        Shift(value);
    return code;
}

unsigned int ZPreviewFixedLengthAdapter::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    ZDataValue number;
    // Calls this class's number overload, which has already applied the shift. The text is written
    // only on success.
    const unsigned int code = GetDataAtIndex(index, number);
    if (code == DataError::NoError)
        value = ZStringValue(number);
    return code;
}

unsigned int ZPreviewFixedLengthAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                             QVector<ZDataValue>& values) const
{
    if (first >= mLength)
        return DataError::InvalidIndex;
    // The check above keeps the subtraction from wrapping. With mLength 100, first 90 and count
    // 50, count becomes 10, and the caller sees the reduced count.
    count = std::min(count, mLength - first);
    const unsigned int code = ZDataAdapter::GetDataRangeAtIndex(first, count, values);
    if (code == DataError::NoError)
        for (ZDataValue& v : values)
            Shift(v);
    return code;
}

unsigned int ZPreviewFixedLengthAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                                 ZDataValue& value) const
{
    // The row is known only after the lookup, so the length limit has to be tested afterwards.
    const unsigned int code = ZDataAdapter::GetDataByIndependentVar(x, index, value);
    if (code != DataError::NoError)
        return code;
    if (index >= mLength)
    {
        // Clears the value the lookup has already written, so a hidden row's number does not reach
        // the caller.
        value = ZDataValue();
        return DataError::InvalidIndex;
    }
    Shift(value);
    return DataError::NoError;
}

unsigned int ZPreviewFixedLengthAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    const unsigned int size = GetDataSize();
    // No rows is not an error: the value is left untouched, and size - 1 below cannot wrap.
    if (size == 0)
        return DataError::NoError;
    // The current value is the last row shown, not the newest upstream: with 1000 rows and mLength
    // 100 it is row 99.
    return GetDataAtIndex(size - 1, value);
}

unsigned int ZPreviewFixedLengthAdapter::GetCurrentDataValue(ZStringValue& value) const
{
    ZDataValue number;
    const unsigned int size = GetDataSize();
    if (size == 0)
        return DataError::NoError;
    const unsigned int code = GetDataAtIndex(size - 1, number);
    if (code == DataError::NoError)
        value = ZStringValue(number);
    return code;
}

unsigned int ZPreviewFixedLengthAdapter::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    return GetCurrentDataValue(value);
}

unsigned int ZPreviewFixedLengthAdapter::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    return GetCurrentDataValue(value);
}

unsigned int ZPreviewFixedLengthAdapter::GetIndependentValueAtIndex(unsigned int index,
                                                                    ZDataValue& value) const
{
    if (index >= mLength)
        return DataError::InvalidIndex;
    return ZDataAdapter::GetIndependentValueAtIndex(index, value);
}

unsigned int ZPreviewFixedLengthAdapter::GetIndependentDataRangeAtIndex(unsigned int first,
                                                                        unsigned int& count,
                                                                        QVector<ZDataValue>& values) const
{
    if (first >= mLength)
        return DataError::InvalidIndex;
    count = std::min(count, mLength - first);
    return ZDataAdapter::GetIndependentDataRangeAtIndex(first, count, values);
}

void ZPreviewFixedLengthAdapter::OnDataValuesChanged(ZData::IDataRead&, ZData::ZDataChangedEventArgs& args)
{
    // The change lies wholly behind the shown rows. This also catches mLength 0, so mLength - 1
    // below cannot wrap.
    if (args.FirstIndex >= mLength)
        return;
    // Clips a copy, leaving the sender's arguments as they were. With mLength 100, a change of
    // rows 80 to 150 is passed on as 80 to 99.
    ZData::ZDataChangedEventArgs passed = args;
    passed.LastIndex = std::min(args.LastIndex, mLength - 1);
    DataValuesChanged.Raise(*this, passed);
}
