/*
 * Turns values of one unit into another by way of their group's base unit. Setting either unit
 * recomputes both scale and offset pairs, which the conversions then apply; ConvertIn undoes
 * ConvertOut.
 */
#include "ZUnitConverter.h"
#include "ZUnitManager.h"

using ZData::UnitType;

unsigned int ZUnitConverter::SetInUnit(UnitType::Enum unit)
{
    if (unit == mInUnit)
        return Ready;
    mInUnit = unit;
    if (mOutUnit == UnitType::None)
        mOutUnit = unit;
    return ComputeConversionParameters();
}

unsigned int ZUnitConverter::SetOutUnit(UnitType::Enum unit)
{
    if (unit == mOutUnit)
        return Ready;
    mOutUnit = unit;
    if (mInUnit == UnitType::None)
        mInUnit = unit;
    return ComputeConversionParameters();
}

unsigned int ZUnitConverter::ComputeConversionParameters()
{
    // Back to the neutral state first, so that an unset unit or a pair from different groups
    // leaves no parameters of an earlier pair behind.
    mActive = 0;
    mInScale = mOutScale = 1.0;
    mInOffset = mOutOffset = 0.0;
    if (mInUnit == UnitType::None || mOutUnit == UnitType::None)
        return UnitUnset;
    if (!ZUnitManager::UnitsAreInSameGroup(mInUnit, mOutUnit))
        return DifferentGroups;
    if (mInUnit == mOutUnit)
        return Ready;
    mActive = 1;
    const ZUnitManager::ConversionRecord base =
        ZUnitManager::GetUnitInfo(ZUnitManager::GetUnitGroupBaseUnit(mInUnit));
    const ZUnitManager::ConversionRecord in = ZUnitManager::GetUnitInfo(mInUnit);
    const ZUnitManager::ConversionRecord out = ZUnitManager::GetUnitInfo(mOutUnit);
    // Scales are kept relative to the base unit and offsets as differences from its offset, so a
    // base with scale 1 and offset 0 leaves the table's numbers as they are.
    mInScale = in.scale / base.scale;
    mInOffset = in.offset - base.offset;
    mOutScale = out.scale / base.scale;
    mOutOffset = out.offset - base.offset;
    return Ready;
}

bool ZUnitConverter::Converts(const ZDataValue& value) const
{
    return mActive == 1 && !value.IsEmpty() && mInUnit != mOutUnit;
}

double ZUnitConverter::ConvertOut(double value) const
{
    if (mActive != 1 || mInUnit == mOutUnit)
        return value;
    // With in scale 1 and offset 0, out scale 1.8 and offset 32, the value 100 gives 100 * 1.8 +
    // 32 = 212.
    return ((value - mInOffset) / mInScale) * mOutScale + mOutOffset;
}

double ZUnitConverter::ConvertIn(double value) const
{
    if (mActive != 1 || mInUnit == mOutUnit)
        return value;
    return ((value - mOutOffset) / mOutScale) * mInScale + mInOffset;
}

void ZUnitConverter::ConvertDataValueOut(ZDataValue& value) const
{
    if (!Converts(value))
        return;
    value -= mInOffset;
    value /= mInScale;
    value *= mOutScale;
    value += mOutOffset;
}

void ZUnitConverter::ConvertDataValueIn(ZDataValue& value) const
{
    if (!Converts(value))
        return;
    value -= mOutOffset;
    value /= mOutScale;
    value *= mInScale;
    value += mInOffset;
}
