#pragma once
#include "ISavable.h"
#include "ZDataValue.h"
#include "ZUnitType.h"
#include <QString>

class QDomElement;

// A data value with its unit.
class ZPhysicalQuantity : public ISavable, public ZDataValue
{
public:
    ZPhysicalQuantity() = default;
    ZPhysicalQuantity(const ZDataValue& value, ZData::UnitType::Enum unit) : ZDataValue(value), mUnit(unit) {}
    ZPhysicalQuantity(double value, ZData::UnitType::Enum unit) : ZDataValue(value), mUnit(unit) {}
    ZPhysicalQuantity(int value, ZData::UnitType::Enum unit)
        : ZDataValue(static_cast<double>(value)), mUnit(unit)
    {
    }
    ZPhysicalQuantity(const ZPhysicalQuantity&) = default;
    ZPhysicalQuantity& operator=(const ZPhysicalQuantity&) = default;
    ~ZPhysicalQuantity() override = default;

    ZData::UnitType::Enum GetUnit() const { return mUnit; }
    void SetUnit(ZData::UnitType::Enum unit) { mUnit = unit; }
    const ZDataValue& GetDataValue() const { return *this; }

    // The value is a valid number and the quantity was built from a value; the unit is not looked at.
    bool IsValid() const { return IsValidNumber() && mValid; }
    void SetValid(bool valid) { mValid = valid; }

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    virtual QString toString() const;
    virtual QString toDebugString() const;

protected:
    // The result of a unit conversion: a plain real value without flags.
    void AssignConverted(double value, ZData::UnitType::Enum unit)
    {
        SetAttributes(StateReal);
        SetValue(value);
        mUnit = unit;
        mValid = true;
    }

    ZData::UnitType::Enum mUnit = ZData::UnitType::Unitless;
    bool mValid = true;
};
