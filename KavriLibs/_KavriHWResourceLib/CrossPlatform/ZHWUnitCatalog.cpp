/*
 * Answers the unit manager's questions from the catalogue. Register hands over the one instance,
 * and each query is passed on to the DatasheetManager or ZHWResourceInfo singleton fetched at the
 * time of the call. The object keeps no data or pointers of its own, so replacing those singletons
 * needs no new registration.
 */
#include "ZHWUnitCatalog.h"
#include "DatasheetManager.h"
#include "ZHWResourceInfo.h"
#include "ZUnitManager.h"

ZHWUnitCatalog* ZHWUnitCatalog::Instance()
{
    static ZHWUnitCatalog instance;
    return &instance;
}

void ZHWUnitCatalog::Register()
{
    ZUnitManager::SetUnitCatalog(Instance());
}

QDomElement ZHWUnitCatalog::GetCatalogRootElement() const
{
    return DatasheetManager::instance()->GetDocument().documentElement();
}

QString ZHWUnitCatalog::GetLocalizedUnitName(ZData::UnitType::Enum unit) const
{
    return ZHWResourceInfo::Instance()->GetLocalizedUnitName(unit);
}

bool ZHWUnitCatalog::GetUnitFormatTypesFromSensorMeasurement(int sensorID, int measurementID,
                                                             ZData::UnitType::Enum& metricUnit,
                                                             ZData::UnitType::Enum& usUnit) const
{
    return DatasheetManager::instance()->GetUnitFormatTypesFromSensorMeasurement(sensorID, measurementID,
                                                                                 metricUnit, usUnit);
}
