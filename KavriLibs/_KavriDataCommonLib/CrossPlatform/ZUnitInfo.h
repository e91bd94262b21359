#pragma once
#include "ZUnitType.h"
#include <QString>

namespace ZData
{
// One entry of the unit lists handed to the user interface.
struct UnitInfo
{
    UnitType::Enum unitType = UnitType::None;
    QString unitName;

    UnitInfo() = default;
    UnitInfo(UnitType::Enum type, const QString& name) : unitType(type), unitName(name) {}
    bool operator==(const UnitInfo& o) const { return unitType == o.unitType && unitName == o.unitName; }
};
} // namespace ZData
