/*
 * Converts values on their way through the chain. Reads let the base class fetch from upstream and
 * then convert the result out in place, but only when the read succeeded. Edits and the
 * nearest-value search go the other way and convert in before the base class or the upstream sees
 * the number. The one converter serves both directions, so changing its units affects reads and
 * edits alike; the data type matters only for edits that arrive as text.
 */
#include "ZUnitConverterAdapter.h"
#include "DomUtils.h"
#include "ZDataError.h"
#include "ZDataIndex.h"
#include <QDomElement>

using ZData::DataError;

namespace
{

int ReadInt(const QDomElement& element, const QString& name)
{
    // A missing attribute reads as an empty text, which fails to parse and gives 0, as does
    // anything that is not a whole decimal number: " 12 " gives 12, "12.5" gives 0.
    bool ok = false;
    const int value = element.attribute(name).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

ZUnitConverterAdapter::ZUnitConverterAdapter(unsigned int rank) : ZDataAdapter(rank) {}

ZUnitConverterAdapter::ZUnitConverterAdapter(unsigned int rank, const ZUnitConverter& converter)
    : ZDataAdapter(rank), mConverter(converter)
{
}

ZStringValue ZUnitConverterAdapter::ConditionallyConvertStringValueIn(const ZStringValue& text) const
{
    // Text columns and types beyond DecidedByValues keep their text. The initial type 0 does not
    // stop the conversion unless it is one of these.
    if (text.IsEmpty() || mDataType == ZData::DataType::Text || mDataType > ZData::DataType::DecidedByValues)
        return text;
    double number = 0.0;
    int decimals = 0;
    // The decimals found in the text are carried to the formatting below, so that the converted
    // number is written with at least as many. Text that is not a number goes through unchanged.
    if (!ParseNumberText(text, number, decimals))
        return text;
    ZDataValue converted(number);
    mConverter.ConvertDataValueIn(converted);
    return FormatNumberText(text, converted.GetRealOrNaN(), decimals);
}

void ZUnitConverterAdapter::ConvertIn(QVector<ZDataValue>& values) const
{
    for (ZDataValue& value : values)
        mConverter.ConvertDataValueIn(value);
}

ZDataAdapter* ZUnitConverterAdapter::CopyAdapter()
{
    return new ZUnitConverterAdapter(GetRank(), mConverter);
}

ZAdapterToken ZUnitConverterAdapter::GetAdapterToken() const
{
    // Both units are part of the token, in before out, so adapters of equal rank with different
    // units give different tokens.
    return ZAdapterToken(ZAdapterToken::NoAction, ZData::DataAdapterType::UnitConverter,
                         static_cast<int>(GetRank()), QVariant(static_cast<int>(mConverter.GetInUnit())),
                         QVariant(static_cast<int>(mConverter.GetOutUnit())));
}

// ---------------------------------------------------------------------------------------------------------
// Reads

unsigned int ZUnitConverterAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    const unsigned int result = ZDataAdapter::GetDataAtIndex(index, value);
    // After a failed read value holds no result to convert, so it is left alone and the upstream's
    // code is passed on.
    if (result == DataError::NoError)
        mConverter.ConvertDataValueOut(value);
    return result;
}

unsigned int ZUnitConverterAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                        QVector<ZDataValue>& values) const
{
    const unsigned int result = ZDataAdapter::GetDataRangeAtIndex(first, count, values);
    // Besides saving the conversions, skipping the loop avoids a copy: iterating over a QVector
    // for writing detaches it when its data is shared.
    if (result == DataError::NoError && !mConverter.IsIdentity())
    {
        for (ZDataValue& value : values)
            mConverter.ConvertDataValueOut(value);
    }
    return result;
}

bool ZUnitConverterAdapter::LendDataRange(unsigned int first, unsigned int count,
                                          const ZDataValueRunVisitor& visit) const
{
    // The visitor is handed the upstream's values directly, with no step at which they could be
    // converted, so lending is possible only for an identity conversion. Otherwise, or without an
    // upstream, the answer is false.
    return mConverter.IsIdentity() && GetUpstreamAdapter() != nullptr &&
           GetUpstreamAdapter()->LendDataRange(first, count, visit);
}

bool ZUnitConverterAdapter::LendRowRange(unsigned int first, unsigned int count,
                                         const ZDataRowRunVisitor& visit) const
{
    return mConverter.IsIdentity() && GetUpstreamAdapter() != nullptr &&
           GetUpstreamAdapter()->LendRowRange(first, count, visit);
}

unsigned int ZUnitConverterAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                            ZDataValue& value) const
{
    // The independent value x is passed on as given; only the dependent value found for it changes
    // its unit.
    const unsigned int result = ZDataAdapter::GetDataByIndependentVar(x, index, value);
    if (result == DataError::NoError)
        mConverter.ConvertDataValueOut(value);
    return result;
}

unsigned int ZUnitConverterAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    const unsigned int result = ZDataAdapter::GetCurrentDataValue(value);
    if (result == DataError::NoError)
        mConverter.ConvertDataValueOut(value);
    return result;
}

unsigned int ZUnitConverterAdapter::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    const unsigned int result = ZDataAdapter::GetCurrentPreviewDataValue(value);
    if (result == DataError::NoError)
        mConverter.ConvertDataValueOut(value);
    return result;
}

unsigned int ZUnitConverterAdapter::EvaluateAt(const ZDataValue& x, ZDataValue& value) const
{
    const unsigned int result = ZDataAdapter::EvaluateAt(x, value);
    if (result == DataError::NoError)
        mConverter.ConvertDataValueOut(value);
    return result;
}

unsigned int ZUnitConverterAdapter::GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                                      bool limitToSize) const
{
    if (GetUpstreamAdapter() == nullptr)
        return ZData::NoDataIndex;
    // Callers see this chain's values in the out unit, while the search runs over upstream values
    // in the in unit. With metres in and millimetres out, a query for 2500 has to search for 2.5.
    // The copy is needed because the converter works in place and x is const.
    ZDataValue query(x);
    mConverter.ConvertDataValueIn(query);
    return ZDataAdapter::GetIndexOfNearestIndependentValue(query, roundUp, limitToSize);
}

void ZUnitConverterAdapter::TransformAttributeValueOut(ZDataValue& value) const
{
    // The base transform runs first and the conversion last, the same order as in a read.
    ZDataAdapter::TransformAttributeValueOut(value);
    mConverter.ConvertDataValueOut(value);
}

// ---------------------------------------------------------------------------------------------------------
// Edits: the dependent values go upstream in the in unit

ZDataValue ZUnitConverterAdapter::TransformDependentIn(const ZDataValue& value) const
{
    ZDataValue converted(value);
    mConverter.ConvertDataValueIn(converted);
    return converted;
}

void ZUnitConverterAdapter::TransformDependentIn(QVector<ZDataValue>& values) const
{
    ConvertIn(values);
}

bool ZUnitConverterAdapter::TransformDependentTextIn(const ZStringValue& text, ZStringValue& textOut,
                                                     ZDataValue&) const
{
    // The result is given as text only: the number output is left untouched and the return value
    // is false for converted and unconverted text alike.
    textOut = ConditionallyConvertStringValueIn(text);
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Document

void ZUnitConverterAdapter::Save(QDomElement& element)
{
    ZDataAdapter::Save(element);
    // Units are stored as the numeric values of their enum, so renumbering UnitType would change
    // the meaning of documents already saved.
    DomUtils::SetAttribute(element, QStringLiteral("ConverterBaseUnit"),
                           QString::number(static_cast<int>(mConverter.GetInUnit())));
    DomUtils::SetAttribute(element, QStringLiteral("ConverterConverterUnit"),
                           QString::number(static_cast<int>(mConverter.GetOutUnit())));
}

void ZUnitConverterAdapter::Open(QDomElement& element)
{
    ZDataAdapter::Open(element);
    // Both units are replaced whatever the element holds: an absent or unreadable attribute sets
    // the unit with value 0 instead of keeping the present one.
    mConverter.SetInUnit(
        static_cast<ZData::UnitType::Enum>(ReadInt(element, QStringLiteral("ConverterBaseUnit"))));
    mConverter.SetOutUnit(
        static_cast<ZData::UnitType::Enum>(ReadInt(element, QStringLiteral("ConverterConverterUnit"))));
}
