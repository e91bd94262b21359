#pragma once
#include "ZDataValue.h"
#include "ZUnitType.h"

// Converts values between two units of one group with the scale and offset of the unit table. Inert
// (values pass unchanged) until both units are set, belong to one group and differ.
class ZUnitConverter
{
public:
    enum Result : unsigned int
    {
        Ready = 0,
        UnitUnset = 1,
        DifferentGroups = 2
    };

    ZUnitConverter() = default;

    // An unset out unit follows the in unit; answers a Result.
    unsigned int SetInUnit(ZData::UnitType::Enum unit);
    // An unset in unit follows the out unit; answers a Result.
    unsigned int SetOutUnit(ZData::UnitType::Enum unit);
    ZData::UnitType::Enum GetInUnit() const { return mInUnit; }
    ZData::UnitType::Enum GetOutUnit() const { return mOutUnit; }
    bool IsActive() const { return mActive != 0; }
    // Every value passes unchanged.
    bool IsIdentity() const { return mActive != 1 || mInUnit == mOutUnit; }

    // Stored unit to shown unit; an empty value is left as it is.
    void ConvertDataValueOut(ZDataValue& value) const;
    // Shown unit to stored unit; an empty value is left as it is.
    void ConvertDataValueIn(ZDataValue& value) const;
    double ConvertOut(double value) const;
    double ConvertIn(double value) const;

private:
    unsigned int ComputeConversionParameters();
    bool Converts(const ZDataValue& value) const;

    unsigned int mActive = 0;
    ZData::UnitType::Enum mInUnit = ZData::UnitType::None;
    ZData::UnitType::Enum mOutUnit = ZData::UnitType::None;
    double mInScale = 1.0;
    double mInOffset = 0.0;
    double mOutScale = 1.0;
    double mOutOffset = 0.0;
};
