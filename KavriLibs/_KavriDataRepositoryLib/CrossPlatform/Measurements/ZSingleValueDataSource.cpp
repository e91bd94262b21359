/*
 * Holds one number in the base unit and converts it on the way in and out for callers that use
 * other units. Every setter ends in SetDataValue, which filters the input, stores it, narrows the
 * typical range to it and then raises the change event. Open restores the number directly, without
 * that filter or event. The plot symbol is drawn on first request unless one was set or loaded
 * before.
 */
#include "ZSingleValueDataSource.h"
#include "DomUtils.h"
#include "ZConstantDataAdapter.h"
#include "ZDataSymbolChangedEventArgs.h"
#include "ZSingleValueChangedEventArgs.h"
#include "ZUnitConverter.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>
#include <limits>

namespace
{
// The state is the low byte of the attributes, so higher bits do not disturb a state test: 0x103 &
// 0xFF gives 3, which is StateImaginary.
const unsigned int StateMask = 0xFF;
const unsigned int StateEmpty = 0;
const unsigned int StateImaginary = 3;

// An imaginary value reads as NaN, which compares unequal to everything, itself included.
double CurrentNumber(const ZDataValue& value)
{
    return (value.GetAttributes() & StateMask) == StateImaginary ? std::numeric_limits<double>::quiet_NaN()
                                                                 : value.GetValue();
}
} // namespace

ZSingleValueDataSource::ZSingleValueDataSource(ZData::IDataStore* store, const ExperimentUID& id)
    : ZDataSource(store)
{
    SetDataSourceID(id);
}

ZData::DataError::Enum ZSingleValueDataSource::SetDataValue(const ZDataValue& value)
{
    // NaN, empty and imaginary values, and attributes with any of the top four bits set, are
    // ignored. The caller still gets NoError, so that result does not prove that the value was
    // stored.
    const unsigned int state = value.GetAttributes() & StateMask;
    if (std::isnan(value.GetValue()) || state == StateEmpty || state == StateImaginary ||
        value.GetAttributes() > 0x0FFFFFFFu)
        return ZData::DataError::NoError;
    // An equal number changes nothing, even if its attributes differ. The empty test lets a first
    // value of 0 through, though an empty value may already hold 0, and a stored imaginary value
    // never matches because it reads as NaN.
    if ((mValue.GetAttributes() & StateMask) != StateEmpty && value.GetValue() == CurrentNumber(mValue))
        return ZData::DataError::NoError;
    // Must be built before the assignment, as it copies the old value from mValue.
    ZData::ZSingleValueChangedEventArgs args(mValue, value);
    mValue = value;
    // Runs before the event, so that handlers already find the typical range of the new value.
    ResetDefaults();
    RaiseDataValueChangedEvent(args);
    return ZData::DataError::NoError;
}

ZData::DataError::Enum ZSingleValueDataSource::GetDataValue(ZDataValue& value) const
{
    value = mValue;
    return ZData::DataError::NoError;
}

ZData::DataError::Enum ZSingleValueDataSource::SetDataValueInBaseUnit(const ZDataValue& value)
{
    return SetDataValue(value);
}

ZData::DataError::Enum ZSingleValueDataSource::SetDataValueInDefaultUnit(const ZDataValue& value)
{
    if (GetDefaultUnit() == GetBaseUnit())
        return SetDataValue(value);
    ZUnitConverter converter;
    converter.SetInUnit(GetDefaultUnit());
    converter.SetOutUnit(GetBaseUnit());
    // The parameter is const and the converter works in place, so a copy is converted.
    // SetDataValue then compares base-unit numbers.
    ZDataValue converted = value;
    converter.ConvertDataValueOut(converted);
    return SetDataValue(converted);
}

ZData::DataError::Enum ZSingleValueDataSource::SetDataValueInSpecifiedUnit(const ZDataValue& value,
                                                                           ZData::UnitType::Enum unit)
{
    if (unit == GetBaseUnit())
        return SetDataValue(value);
    ZUnitConverter converter;
    converter.SetInUnit(unit);
    // Units that can't be converted are rejected here, before the stored value is touched and
    // without an event.
    if (converter.SetOutUnit(GetBaseUnit()) != ZUnitConverter::Ready)
        return ZData::DataError::InvalidOperation;
    ZDataValue converted = value;
    converter.ConvertDataValueOut(converted);
    return SetDataValue(converted);
}

ZData::DataError::Enum ZSingleValueDataSource::GetDataValueInBaseUnit(ZDataValue& value) const
{
    return GetDataValue(value);
}

ZData::DataError::Enum ZSingleValueDataSource::GetDataValueInDefaultUnit(ZDataValue& value) const
{
    value = mValue;
    if (GetDefaultUnit() != GetBaseUnit())
    {
        ZUnitConverter converter;
        converter.SetInUnit(GetBaseUnit());
        converter.SetOutUnit(GetDefaultUnit());
        converter.ConvertDataValueOut(value);
    }
    return ZData::DataError::NoError;
}

ZData::DataError::Enum ZSingleValueDataSource::GetDataValueInSpecifiedUnit(ZDataValue& value,
                                                                           ZData::UnitType::Enum unit) const
{
    // The output is written before the conversion is checked, so on InvalidOperation it holds the
    // number in the base unit.
    value = mValue;
    if (unit == GetBaseUnit())
        return ZData::DataError::NoError;
    ZUnitConverter converter;
    converter.SetInUnit(GetBaseUnit());
    if (converter.SetOutUnit(unit) != ZUnitConverter::Ready)
        return ZData::DataError::InvalidOperation;
    converter.ConvertDataValueOut(value);
    return ZData::DataError::NoError;
}

ZConstantDataAdapter* ZSingleValueDataSource::GetDataConstantAdapter()
{
    // Each call makes a new adapter, and this object keeps no pointer to it.
    return new ZConstantDataAdapter(this);
}

void ZSingleValueDataSource::SetDataSymbol(const ZDataSymbol& symbol)
{
    // The first assignment goes through even if the symbol equals the default one, so it is marked
    // as assigned and the event is raised.
    if (mSymbolAssigned && symbol == mDataSymbol)
        return;
    mSymbolAssigned = true;
    mDataSymbol = symbol;
    ZData::ZDataSymbolChangedEventArgs args(symbol);
    RaiseSingleDataValueDataSymbolChangedEvent(args);
}

ZDataSymbol ZSingleValueDataSource::GetDataSymbol()
{
    // Reading can change state: the first call takes the next symbol and keeps it, so later calls
    // return the same one. No event is raised for it.
    if (!mSymbolAssigned)
    {
        mDataSymbol = ZDataSymbol::NextSymbol();
        mSymbolAssigned = true;
    }
    return mDataSymbol;
}

void ZSingleValueDataSource::ResetDefaults()
{
    // Both ends of the typical range become the current number, so a value of 5 gives the range 5
    // to 5. An imaginary value makes both ends NaN.
    const double current = CurrentNumber(mValue);
    SetMinimumTypicalValue(current);
    SetMaximumTypicalValue(current);
    ZDataSource::SetDefaultAccuracy(0.0);
}

void ZSingleValueDataSource::Save(QDomElement& element)
{
    ZDataSource::Save(element);
    // Written in the base unit with up to 16 significant digits, so 0.1 is saved as 0.1 and not as
    // 0.10000000000000001.
    DomUtils::SetAttribute(element, "Value", QString::number(CurrentNumber(mValue), 'g', 16));
    QDomElement symbolElement = element.ownerDocument().createElement("DataSymbol");
    element.appendChild(symbolElement);
    mDataSymbol.Save(symbolElement);
}

void ZSingleValueDataSource::Open(QDomElement& element)
{
    ZDataSource::Open(element);
    bool ok = false;
    const double number = element.attribute("Value").toDouble(&ok);
    // A missing or unreadable attribute gives 0. The typical range is not reset here.
    mValue = ZDataValue(ok ? number : 0.0);
    QDomElement symbolElement = element.firstChildElement("DataSymbol");
    if (!symbolElement.isNull())
    {
        mDataSymbol.Open(symbolElement);
        // Marks the loaded symbol as assigned, otherwise GetDataSymbol would replace it with the
        // next free one. Without the element, the symbol state stays as it was.
        mSymbolAssigned = true;
    }
}
