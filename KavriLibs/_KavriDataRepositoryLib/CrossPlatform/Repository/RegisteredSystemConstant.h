#pragma once
#include "ZDataEnums.h"
#include "ZDataValue.h"
#include "ZUnitType.h"
#include <QString>

// One system constant the application registers; the repository adds it to every document lacking it.
struct RegisteredSystemConstant
{
    ZData::ConfiguredSystemConstantType::Enum constantType =
        ZData::ConfiguredSystemConstantType::UserConstant;
    QString name;
    QString symbol;
    ZDataValue value;
    // ZData::UnitType::CustomUnit (32768) marks a custom unit named by customUnit.
    ZData::UnitType::Enum unit = ZData::UnitType::None;
    ZData::GenericMeasurementType::Enum genericType = ZData::GenericMeasurementType::None;
    QString customUnit;
};
