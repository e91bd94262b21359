/*
 * Carries a unit change from the setter that made it to the event's listeners: the unit before,
 * the unit after and the setter's flag. The constructor takes all three, and the setters let code
 * that holds the event alter them.
 */
#pragma once
#include "ZEventArgs.h"
#include "ZUnitType.h"

namespace ZData
{
// Flag: the boolean given to the setter that caused the change.
class ZUnitChangedEventArgs : public ZEventArgs
{
public:
    ZUnitChangedEventArgs(ZData::UnitType::Enum oldUnit, ZData::UnitType::Enum newUnit, bool flag)
        : mOldUnit(oldUnit), mNewUnit(newUnit), mFlag(flag)
    {
    }
    ZData::UnitType::Enum GetOldUnit() const { return mOldUnit; }
    ZData::UnitType::Enum GetNewUnit() const { return mNewUnit; }
    bool GetFlag() const { return mFlag; }
    void SetOldUnit(ZData::UnitType::Enum value) { mOldUnit = value; }
    void SetNewUnit(ZData::UnitType::Enum value) { mNewUnit = value; }
    void SetFlag(bool value) { mFlag = value; }

private:
    ZData::UnitType::Enum mOldUnit;
    ZData::UnitType::Enum mNewUnit;
    bool mFlag;
};
} // namespace ZData
