/*
 * Joins the single-value logic of ZSingleValueDataSource to an interface derived from
 * ISingleValueDataSource. Calls made through the interface land here and are handed to the base
 * class, which holds the value and the symbol. In the other direction the base class declares its
 * two event raisers as pure virtual, and they are implemented here because the events belong to
 * the interface. No value state is kept at this level.
 */
#pragma once
#include "ISingleValueDataSource.h"
#include "ZDataSourceFamily.h"
#include "ZSingleValueDataSource.h"

// ZDataSourceFamily for single-value sources: forwards the value and symbol operations of the interface
// to ZSingleValueDataSource and raises the interface's two value events.
template <class TInterface>
class ZSingleValueDataSourceFamily : public ZDataSourceFamily<ZSingleValueDataSource, TInterface>
{
    // Checked at compile time because ValueSender and GetSingleValueDataSourceInterface convert
    // this object to ISingleValueDataSource.
    static_assert(std::is_base_of<ZData::ISingleValueDataSource, TInterface>::value,
                  "TInterface must be an ISingleValueDataSource");
    typedef ZDataSourceFamily<ZSingleValueDataSource, TInterface> Family;

public:
    using Family::Family;

    int GetDataSourceCategory() const override { return 0; }
    bool HasDataSets() const override { return false; }

    // The base class function is not virtual, so this override is what connects the interface to
    // it. The class name in the call is required: an unqualified call would find this function
    // again and recurse without end.
    ZData::DataError::Enum SetDataValue(const ZDataValue& value) override
    {
        return ZSingleValueDataSource::SetDataValue(value);
    }
    ZData::DataError::Enum SetDataValueInDefaultUnit(const ZDataValue& value) override
    {
        return ZSingleValueDataSource::SetDataValueInDefaultUnit(value);
    }
    ZData::DataError::Enum SetDataValueInSpecifiedUnit(const ZDataValue& value,
                                                       ZData::UnitType::Enum unit) override
    {
        return ZSingleValueDataSource::SetDataValueInSpecifiedUnit(value, unit);
    }
    ZData::DataError::Enum GetDataValueInBaseUnit(ZDataValue& value) const override
    {
        return ZSingleValueDataSource::GetDataValueInBaseUnit(value);
    }
    ZData::DataError::Enum GetDataValueInDefaultUnit(ZDataValue& value) const override
    {
        return ZSingleValueDataSource::GetDataValueInDefaultUnit(value);
    }
    ZData::DataError::Enum GetDataValueInSpecifiedUnit(ZDataValue& value,
                                                       ZData::UnitType::Enum unit) const override
    {
        return ZSingleValueDataSource::GetDataValueInSpecifiedUnit(value, unit);
    }
    void SetDataSymbol(const ZDataSymbol& symbol) override { ZSingleValueDataSource::SetDataSymbol(symbol); }
    ZDataSymbol GetDataSymbol() override { return ZSingleValueDataSource::GetDataSymbol(); }

    ZData::ISingleValueDataSource* GetSingleValueDataSourceInterface() override { return this; }
    void RaiseDataValueChangedEvent(ZData::ZSingleValueChangedEventArgs& args) override
    {
        // The interface reference serves as both the owner of the event and the sender passed to
        // the listeners.
        ValueSender().DataValueChanged.Raise(ValueSender(), args);
    }
    void RaiseSingleDataValueDataSymbolChangedEvent(ZData::ZDataSymbolChangedEventArgs& args) override
    {
        ValueSender().DataSymbolChanged.Raise(ValueSender(), args);
    }

protected:
    // TInterface is a template parameter, so the compiler does not look up its members by plain
    // name. Going through this reference names the interface whose events are meant.
    ZData::ISingleValueDataSource& ValueSender() { return *this; }
};
