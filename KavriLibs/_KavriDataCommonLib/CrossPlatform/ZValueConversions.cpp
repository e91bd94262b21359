// Conversions between number cells and text cells; both directions keep the flags of the attribute word.
#include "ZDataConstants.h"
#include "ZDataValue.h"
#include "ZDoubleHelper.h"
#include "ZNumberFormatter.h"
#include "ZStringValue.h"

#include <algorithm>

ZDataValue::ZDataValue(const ZStringValue& text)
{
    *this = text;
}

ZDataValue& ZDataValue::operator=(const ZStringValue& text)
{
    SetEmpty();
    // SetEmpty has already run, so empty text leaves an empty cell, not a zero.
    if (text.IsEmpty())
        return *this;
    bool invalid = true;
    const double value = ZNumberFormatter::StringToNumber(text.GetString(), &invalid, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr);
    // Text that does not parse as a number also leaves the cell empty; the value and the flags are
    // written only after this check.
    if (invalid)
        return *this;
    mValue = value;
    mAttributes = text.GetFlags() | StateReal;
    return *this;
}

ZStringValue::ZStringValue(const ZDataValue& value)
{
    *this = value;
}

ZStringValue& ZStringValue::operator=(const ZDataValue& value)
{
    SetEmpty();
    if (value.IsEmpty())
        return *this;
    const double x = value.GetRealOrNaN();
    const int digits = ZDoubleHelper::GetNumberOfSignificantDigits(x);
    ZNumberFormatter formatter;
    // The larger count wins: a value with more digits than MaxMeasurementPrecision raises the
    // precision, and one with fewer never lowers it.
    formatter.SetFixedPrecision(std::max(digits, ZData::MaxMeasurementPrecision));
    mText = formatter.FormatString(x);
    mAttributes = value.GetFlags() | ZDataValue::StateText;
    return *this;
}

void ZStringValue::FormatDataValue(const ZDataValue& value, const ZNumberFormatter& formatter)
{
    // Unlike the assignment above, an empty value is not singled out: the formatter gets whatever
    // GetRealOrNaN answers.
    mText = formatter.GetTextualRepresentation(value.GetRealOrNaN());
    mAttributes = value.GetFlags() | ZDataValue::StateText;
}
