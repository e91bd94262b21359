/*
 * Shifts the values of a chain by mOffset: reads let the base class fetch the value and then add
 * the offset, while edits and lookups subtract it before passing their argument on. With an offset
 * of 2, a stored 5 reads as 7, and writing 7 stores 5 again. Empty values are not shifted, and a
 * failed read returns its error code without the offset being applied. Save and Open carry the
 * offset through the document.
 */
#include "ZAdapterOffset.h"
#include "DomUtils.h"
#include "ZDataError.h"
#include "ZDataIndex.h"
#include <QDomElement>

using ZData::DataError;

ZAdapterOffset::ZAdapterOffset()
    : ZDataAdapter(DefaultRank), mType(ZData::DataAdapterType::Offset), mOffset(0.0)
{
}

ZAdapterOffset::ZAdapterOffset(ZData::DataAdapterType::Enum type, double offset)
    : ZDataAdapter(DefaultRank), mType(type), mOffset(offset)
{
}

void ZAdapterOffset::SetAdapterParameter1(const QVariant& value)
{
    // A variant that does not convert to a number gives 0.0, which turns the shift off.
    mOffset = value.toDouble();
}

ZDataAdapter* ZAdapterOffset::CopyAdapter()
{
    auto* copy = new ZAdapterOffset(ZData::DataAdapterType::Offset, mOffset);
    // The constructor sets the default rank, so a rank changed since then has to be carried over
    // by hand.
    copy->SetRank(GetRank());
    return copy;
}

ZAdapterToken ZAdapterOffset::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, ZData::DataAdapterType::Offset, static_cast<int>(GetRank()),
                         QVariant(mOffset));
}

ZDataValue ZAdapterOffset::RemoveOffset(const ZDataValue& value) const
{
    ZDataValue result(value);
    if (!result.IsEmpty())
        result -= mOffset;
    return result;
}

ZStringValue ZAdapterOffset::RemoveOffset(const ZStringValue& text) const
{
    double number = 0.0;
    int decimals = 0;
    // Text that is not a number has nothing to shift and is returned unchanged.
    if (!ParseNumberText(text, number, decimals))
        return text;
    // The decimals found while parsing are handed on, so the shifted number is written with the
    // precision of the original text.
    return FormatNumberText(text, number - mOffset, decimals);
}

void ZAdapterOffset::RemoveOffset(QVector<ZDataValue>& values) const
{
    for (ZDataValue& value : values)
    {
        if (!value.IsEmpty())
            value -= mOffset;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Reads

unsigned int ZAdapterOffset::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    const unsigned int result = ZDataAdapter::GetDataAtIndex(index, value);
    if (result == DataError::NoError && !value.IsEmpty())
        value += mOffset;
    return result;
}

unsigned int ZAdapterOffset::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                 QVector<ZDataValue>& values) const
{
    const unsigned int result = ZDataAdapter::GetDataRangeAtIndex(first, count, values);
    if (result == DataError::NoError)
    {
        // The vector may be longer or shorter than the count the read reports, so the smaller of
        // the two bounds the loop. With count 3 and 10 entries, only the first 3 are shifted.
        const int n =
            count < static_cast<unsigned int>(values.size()) ? static_cast<int>(count) : values.size();
        for (int i = 0; i < n; ++i)
        {
            if (!values[i].IsEmpty())
                values[i] += mOffset;
        }
    }
    return result;
}

unsigned int ZAdapterOffset::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                     ZDataValue& value) const
{
    // The x passed in is not shifted, because here the offset belongs to the value found and not
    // to the position searched.
    const unsigned int result = ZDataAdapter::GetDataByIndependentVar(x, index, value);
    if (result == DataError::NoError && !value.IsEmpty())
        value += mOffset;
    return result;
}

unsigned int ZAdapterOffset::GetCurrentDataValue(ZDataValue& value) const
{
    const unsigned int result = ZDataAdapter::GetCurrentDataValue(value);
    if (result == DataError::NoError && !value.IsEmpty())
        value += mOffset;
    return result;
}

unsigned int ZAdapterOffset::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    ZDataAdapter* upstream = GetUpstreamAdapter();
    if (upstream == nullptr)
        return DataError::NoDataConnection;
    // This asks the upstream adapter directly, bypassing the base class, so the missing connection
    // has to be checked here.
    const unsigned int result = upstream->GetCurrentDataValue(value);
    if (result == DataError::NoError && !value.IsEmpty())
        value += mOffset;
    return result;
}

unsigned int ZAdapterOffset::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    ZDataValue number;
    // The numeric read has already added the offset, so it must not be added again. On failure the
    // text is left as it was.
    const unsigned int result = GetCurrentDataValue(number);
    if (result == DataError::NoError)
        value = number;
    return result;
}

unsigned int ZAdapterOffset::EvaluateAt(const ZDataValue& x, ZDataValue& value) const
{
    if (GetUpstreamAdapter() == nullptr)
        return DataError::NoDataConnection;
    // The offset applies on both sides: with an offset of 2, x = 7 is evaluated upstream at 5, and
    // a result of 10 is returned as 12.
    const unsigned int result = ZDataAdapter::EvaluateAt(RemoveOffset(x), value);
    if (result == DataError::NoError && !value.IsEmpty())
        value += mOffset;
    return result;
}

unsigned int ZAdapterOffset::GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                               bool limitToSize) const
{
    if (GetUpstreamAdapter() == nullptr)
        return ZData::NoDataIndex;
    // The caller searches among values as read, which include the offset, while the upstream rows
    // hold them without it. With an offset of 2, looking for 7 must search for 5.
    return ZDataAdapter::GetIndexOfNearestIndependentValue(RemoveOffset(x), roundUp, limitToSize);
}

unsigned int ZAdapterOffset::GetIndexOfIndependentData(const ZDataValue& x) const
{
    if (GetUpstreamAdapter() == nullptr)
        return DataError::NoDataConnection;
    return ZDataAdapter::GetIndexOfIndependentData(RemoveOffset(x));
}

void ZAdapterOffset::TransformAttributeValueOut(ZDataValue& value) const
{
    // The base class transforms first, so the offset is added to its result.
    ZDataAdapter::TransformAttributeValueOut(value);
    if (!value.IsEmpty())
        value += mOffset;
}

// ---------------------------------------------------------------------------------------------------------
// Edits: the offset comes off the dependent values, so that what is written reads back as written

ZDataValue ZAdapterOffset::TransformDependentIn(const ZDataValue& value) const
{
    return RemoveOffset(value);
}

void ZAdapterOffset::TransformDependentIn(QVector<ZDataValue>& values) const
{
    RemoveOffset(values);
}

bool ZAdapterOffset::TransformDependentTextIn(const ZStringValue& text, ZStringValue& textOut,
                                              ZDataValue&) const
{
    // Only the text is produced: the number output is left untouched and the method returns false.
    textOut = RemoveOffset(text);
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Document

void ZAdapterOffset::Save(QDomElement& element)
{
    ZDataAdapter::Save(element);
    // Seventeen significant digits let a double be read back exactly, where the default six would
    // round it.
    DomUtils::SetAttribute(element, QStringLiteral("Offset"), QString::number(mOffset, 'g', 17));
}

void ZAdapterOffset::Open(QDomElement& element)
{
    ZDataAdapter::Open(element);
    bool ok = false;
    const double offset = element.attribute(QStringLiteral("Offset")).trimmed().toDouble(&ok);
    // A missing or unreadable attribute resets the offset to 0 instead of keeping the one held
    // before.
    mOffset = ok ? offset : 0.0;
}
