#pragma once
#include "ZDataError.h"
#include "ZDataSource.h"
#include "ZDataSymbol.h"
#include "ZDataValue.h"

namespace ZData
{
class ISingleValueDataSource;
class ZSingleValueChangedEventArgs;
class ZDataSymbolChangedEventArgs;
} // namespace ZData

// The common base of the sources that hold one value (kept in the base unit) instead of data sets. Each
// family adds ZData::ISingleValueDataSource (or an interface on it) as its second base.
class ZConstantDataAdapter;

class ZSingleValueDataSource : public ZDataSource
{
public:
    ZSingleValueDataSource(ZData::IDataStore* store, const ExperimentUID& id);
    ~ZSingleValueDataSource() override = default;

    virtual ZData::DataError::Enum SetDataValueInBaseUnit(const ZDataValue& value);
    virtual ZData::DataError::Enum SetDataValueInDefaultUnit(const ZDataValue& value);
    virtual ZData::DataError::Enum SetDataValueInSpecifiedUnit(const ZDataValue& value,
                                                               ZData::UnitType::Enum unit);
    virtual ZData::DataError::Enum GetDataValueInBaseUnit(ZDataValue& value) const;
    virtual ZData::DataError::Enum GetDataValueInDefaultUnit(ZDataValue& value) const;
    virtual ZData::DataError::Enum GetDataValueInSpecifiedUnit(ZDataValue& value,
                                                               ZData::UnitType::Enum unit) const;
    virtual ZData::ISingleValueDataSource* GetSingleValueDataSourceInterface() = 0;
    // A new adapter over this source, owned by the caller.
    virtual ZConstantDataAdapter* GetDataConstantAdapter();
    virtual void RaiseDataValueChangedEvent(ZData::ZSingleValueChangedEventArgs& args) = 0;
    virtual void RaiseSingleDataValueDataSymbolChangedEvent(ZData::ZDataSymbolChangedEventArgs& args) = 0;

    void ResetDefaults() override;
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // Values that are not plain numbers (empty, imaginary, NaN, flagged) are ignored. The first number
    // stored is a change even when it is 0, the double an empty value holds.
    ZData::DataError::Enum SetDataValue(const ZDataValue& value);
    ZData::DataError::Enum GetDataValue(ZDataValue& value) const;
    void SetDataSymbol(const ZDataSymbol& symbol);
    // Draws the next symbol of the shared sequence the first time.
    ZDataSymbol GetDataSymbol();

private:
    ZDataValue mValue;
    ZDataSymbol mDataSymbol;
    bool mSymbolAssigned = false;
};
