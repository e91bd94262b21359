#pragma once
#include "ZUnitType.h"
#include <QDomElement>
#include <QString>

namespace ZData
{
// What the unit manager needs from the sensor catalogue, which lives in a higher library and
// registers itself with ZUnitManager::SetUnitCatalog at start-up.
class IUnitCatalog
{
public:
    virtual ~IUnitCatalog() = default;

    // The catalogue document's root element; its first "Units" child holds the unit table.
    virtual QDomElement GetCatalogRootElement() const = 0;
    // The unit's display name in the current language.
    virtual QString GetLocalizedUnitName(UnitType::Enum unit) const = 0;
    // The default metric and US-customary units the catalogue names for a sensor measurement;
    // false when it names none (the outputs are then not to be used).
    virtual bool GetUnitFormatTypesFromSensorMeasurement(int sensorID, int measurementID,
                                                         UnitType::Enum& metricUnit,
                                                         UnitType::Enum& usUnit) const = 0;
};
} // namespace ZData
