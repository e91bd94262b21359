/*
 * Contract for a source that holds one value together with a symbol. The value goes in and comes
 * out through separate methods for the units, and the getters fill a reference argument. Two
 * events let listeners follow the value and the symbol independently.
 */
#pragma once
#include "IDataSource.h"
#include "ZDataError.h"
#include "ZDataSymbol.h"
#include "ZDataSymbolChangedEventArgs.h"
#include "ZDataValue.h"
#include "ZSingleValueChangedEventArgs.h"

namespace ZData
{
// A column that holds one value instead of data sets (constants, immediate calculations). The setters
// and getters answer DataError codes.
class ISingleValueDataSource : public IDataSource
{
public:
    ZEvent<ISingleValueDataSource&, ZSingleValueChangedEventArgs&> DataValueChanged;
    ZEvent<ISingleValueDataSource&, ZDataSymbolChangedEventArgs&> DataSymbolChanged;

    ~ISingleValueDataSource() override = default;

    virtual DataError::Enum SetDataValue(const ZDataValue& value) = 0;
    virtual DataError::Enum SetDataValueInDefaultUnit(const ZDataValue& value) = 0;
    virtual DataError::Enum SetDataValueInSpecifiedUnit(const ZDataValue& value, UnitType::Enum unit) = 0;
    // The result arrives through value, so check the returned code before using it.
    virtual DataError::Enum GetDataValueInBaseUnit(ZDataValue& value) const = 0;
    virtual DataError::Enum GetDataValueInDefaultUnit(ZDataValue& value) const = 0;
    virtual DataError::Enum GetDataValueInSpecifiedUnit(ZDataValue& value, UnitType::Enum unit) const = 0;
    virtual void SetDataSymbol(const ZDataSymbol& symbol) = 0;
    // Not const, unlike the value getters, so a const reference cannot ask for it.
    virtual ZDataSymbol GetDataSymbol() = 0;
};
} // namespace ZData
