/*
 * Puts a unit conversion between an upstream data source and its readers. Reads go to the
 * ZDataAdapter base first and, when they succeed, the value that comes back is converted out;
 * edits run the other way, converting the dependent value in before the base passes it on.
 * Independent values accompany an edit unconverted. Numeric texts take the same inward path
 * through a parse and reformat step, while other texts pass as they are. The only state kept here
 * is the converter's pair of units, which Save writes and Open restores.
 */
#include "ZUnitConverterAdapter.h"
#include "ZDataError.h"
#include <QDomElement>

using ZData::DataError;

namespace
{
// All 32 bits set, 4294967295, so it cannot be mistaken for a position near the start; callers
// must test for it before using the answer as an index.
const unsigned int NoIndex = 0xFFFFFFFFu;

// Reads a decimal integer and falls back to 0. Surrounding blanks are dropped, so " 7 " gives 7,
// while "7.5", "0x10" and a missing attribute all fail toInt and give 0.
int ReadInt(const QDomElement& element, const QString& name)
{
    bool ok = false;
    const int value = element.attribute(name).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

// The converter keeps its default units here until Open sets them from a document.
ZUnitConverterAdapter::ZUnitConverterAdapter(unsigned int rank) : ZDataAdapter(rank) {}

ZUnitConverterAdapter::ZUnitConverterAdapter(unsigned int rank, const ZUnitConverter& converter)
    : ZDataAdapter(rank), mConverter(converter)
{
}

// Converts a text only when it stands for a number, so that typed labels survive an edit. The text
// edits below all send their dependent value through here.
ZStringValue ZUnitConverterAdapter::ConditionallyConvertStringValueIn(const ZStringValue& text) const
{
    // Relies on the order of the DataType enum: every type placed after DecidedByValues is left
    // unconverted, as is Text. A new enum entry therefore changes behaviour depending on where it
    // is inserted.
    if (text.IsEmpty() || mDataType == ZData::DataType::Text || mDataType > ZData::DataType::DecidedByValues)
        return text;
    double number = 0.0;
    int decimals = 0;
    // A text that does not parse is stored as written; the decimals found here are handed on to
    // the formatting of the result.
    if (!ParseNumberText(text, number, decimals))
        return text;
    ZDataValue converted(number);
    mConverter.ConvertDataValueIn(converted);
    // The original text goes along with the converted number and its decimals. A converted value
    // without a real number arrives as NaN.
    return FormatNumberText(text, converted.GetRealOrNaN(), decimals);
}

// Overwrites the elements of the given vector, so callers that pass their own argument on to this
// change what their caller holds.
void ZUnitConverterAdapter::ConvertIn(QVector<ZDataValue>& values) const
{
    for (ZDataValue& value : values)
        mConverter.ConvertDataValueIn(value);
}

ZDataAdapter* ZUnitConverterAdapter::CopyAdapter()
{
    // The caller receives a new object that has the same rank and units; the upstream link and
    // mDataType are not handed over here.
    return new ZUnitConverterAdapter(GetRank(), mConverter);
}

ZAdapterToken ZUnitConverterAdapter::GetAdapterToken() const
{
    // The in unit comes before the out unit, both as plain integers; swapping them would describe
    // the opposite conversion.
    return ZAdapterToken(ZAdapterToken::NoAction, ZData::DataAdapterType::UnitConverter,
                         static_cast<int>(GetRank()), QVariant(static_cast<int>(mConverter.GetInUnit())),
                         QVariant(static_cast<int>(mConverter.GetOutUnit())));
}

// ---------------------------------------------------------------------------------------------------------
// Reads

unsigned int ZUnitConverterAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    const unsigned int result = ZDataAdapter::GetDataAtIndex(index, value);
    // After an error the value is left as the base call left it, since there may be nothing
    // meaningful to convert. The other single-value reads keep the same rule.
    if (result == DataError::NoError)
        mConverter.ConvertDataValueOut(value);
    return result;
}

unsigned int ZUnitConverterAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                        QVector<ZDataValue>& values) const
{
    const unsigned int result = ZDataAdapter::GetDataRangeAtIndex(first, count, values);
    if (result == DataError::NoError)
    {
        // Runs over the whole vector and does not consult count.
        for (ZDataValue& value : values)
            mConverter.ConvertDataValueOut(value);
    }
    return result;
}

unsigned int ZUnitConverterAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                            ZDataValue& value) const
{
    // Here x goes upstream as given; only the value found is converted.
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
    // Without an upstream adapter there is nothing to search, so the answer is NoIndex before any
    // conversion.
    if (GetUpstreamAdapter() == nullptr)
        return NoIndex;
    // The searched values lie upstream in the in unit, so the query must be brought to that unit
    // before they can be compared. A copy is used because x is const.
    ZDataValue query(x);
    mConverter.ConvertDataValueIn(query);
    return ZDataAdapter::GetIndexOfNearestIndependentValue(query, roundUp, limitToSize);
}

void ZUnitConverterAdapter::TransformAttributeValueOut(ZDataValue& value) const
{
    // The base transformation comes first, so this conversion acts on its result. No error code is
    // available, so the conversion is unconditional.
    ZDataAdapter::TransformAttributeValueOut(value);
    mConverter.ConvertDataValueOut(value);
}

// ---------------------------------------------------------------------------------------------------------
// Edits: the dependent values go upstream in the in unit

unsigned int ZUnitConverterAdapter::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                   const ZDataValue& dependent)
{
    // Converting a copy leaves the caller's value in its own unit, so the same object can be used
    // again after the edit.
    ZDataValue converted(dependent);
    mConverter.ConvertDataValueIn(converted);
    return ZDataAdapter::SetDataAtIndex(index, independent, converted);
}

unsigned int ZUnitConverterAdapter::SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                   const ZStringValue& dependent)
{
    return ZDataAdapter::SetDataAtIndex(index, independent, ConditionallyConvertStringValueIn(dependent));
}

unsigned int ZUnitConverterAdapter::SetDataByOrderedIndependentValue(const ZDataValue& independent,
                                                                     const ZDataValue& dependent)
{
    ZDataValue converted(dependent);
    mConverter.ConvertDataValueIn(converted);
    return ZDataAdapter::SetDataByOrderedIndependentValue(independent, converted);
}

unsigned int ZUnitConverterAdapter::AppendDataValue(const ZDataValue& independent,
                                                    const ZDataValue& dependent)
{
    ZDataValue converted(dependent);
    mConverter.ConvertDataValueIn(converted);
    return ZDataAdapter::AppendDataValue(independent, converted);
}

unsigned int ZUnitConverterAdapter::AppendDataValue(const ZDataValue& independent,
                                                    const ZStringValue& dependent)
{
    return ZDataAdapter::AppendDataValue(independent, ConditionallyConvertStringValueIn(dependent));
}

unsigned int ZUnitConverterAdapter::AppendDataRange(QVector<ZDataValue>& independent,
                                                    QVector<ZDataValue>& dependent)
{
    // Unlike the single-value edits, this converts the caller's vector in place. It holds in-unit
    // values afterwards, even when the base call answers an error, and passing it again would
    // convert it a second time.
    ConvertIn(dependent);
    return ZDataAdapter::AppendDataRange(independent, dependent);
}

unsigned int ZUnitConverterAdapter::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                      const ZDataValue& dependent)
{
    ZDataValue converted(dependent);
    mConverter.ConvertDataValueIn(converted);
    return ZDataAdapter::InsertDataAtIndex(index, independent, converted);
}

unsigned int ZUnitConverterAdapter::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                      const ZStringValue& dependent)
{
    return ZDataAdapter::InsertDataAtIndex(index, independent, ConditionallyConvertStringValueIn(dependent));
}

unsigned int ZUnitConverterAdapter::InsertDataRangeAtIndex(unsigned int index,
                                                           QVector<ZDataValue>& independent,
                                                           QVector<ZDataValue>& dependent)
{
    // Only the dependent vector is converted, again in place; the independent one goes on
    // unchanged.
    ConvertIn(dependent);
    return ZDataAdapter::InsertDataRangeAtIndex(index, independent, dependent);
}

unsigned int ZUnitConverterAdapter::ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                      const ZDataValue& dependent)
{
    ZDataValue converted(dependent);
    mConverter.ConvertDataValueIn(converted);
    return ZDataAdapter::ModifyDataAtIndex(index, independent, converted);
}

unsigned int ZUnitConverterAdapter::ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                                      const ZStringValue& dependent)
{
    return ZDataAdapter::ModifyDataAtIndex(index, independent, ConditionallyConvertStringValueIn(dependent));
}

unsigned int ZUnitConverterAdapter::ModifyDataRangeAtIndex(unsigned int index,
                                                           QVector<ZDataValue>& independent,
                                                           QVector<ZDataValue>& dependent)
{
    ConvertIn(dependent);
    return ZDataAdapter::ModifyDataRangeAtIndex(index, independent, dependent);
}

unsigned int ZUnitConverterAdapter::ModifyDependentDataRangeAtIndex(unsigned int index,
                                                                    QVector<ZDataValue>& dependent)
{
    // The dependent vector is changed in place here too, so callers must not expect their original
    // numbers back.
    ConvertIn(dependent);
    return ZDataAdapter::ModifyDependentDataRangeAtIndex(index, dependent);
}

// ---------------------------------------------------------------------------------------------------------
// Document

void ZUnitConverterAdapter::Save(QDomElement& element)
{
    ZDataAdapter::Save(element);
    // Units are stored as the integers of their enum entries, so renumbering UnitType would change
    // the meaning of saved documents. This attribute carries the in unit and the next one the out
    // unit; Open depends on the same two names.
    element.setAttribute(QStringLiteral("ConverterBaseUnit"),
                         QString::number(static_cast<int>(mConverter.GetInUnit())));
    element.setAttribute(QStringLiteral("ConverterConverterUnit"),
                         QString::number(static_cast<int>(mConverter.GetOutUnit())));
}

void ZUnitConverterAdapter::Open(QDomElement& element)
{
    ZDataAdapter::Open(element);
    // An attribute that is missing or unreadable yields the unit whose enum value is 0, replacing
    // whatever unit the constructor had set.
    mConverter.SetInUnit(
        static_cast<ZData::UnitType::Enum>(ReadInt(element, QStringLiteral("ConverterBaseUnit"))));
    mConverter.SetOutUnit(
        static_cast<ZData::UnitType::Enum>(ReadInt(element, QStringLiteral("ConverterConverterUnit"))));
}
