#pragma once
#include "IUnitCatalog.h"

// Hands the catalogue's unit services to the data-common unit manager.
class ZHWUnitCatalog : public ZData::IUnitCatalog
{
public:
    static ZHWUnitCatalog* Instance();
    // Registers the catalogue with ZUnitManager; call before ZUnitManager::Initialize().
    static void Register();

    QDomElement GetCatalogRootElement() const override;
    QString GetLocalizedUnitName(ZData::UnitType::Enum unit) const override;
    bool GetUnitFormatTypesFromSensorMeasurement(int sensorID, int measurementID,
                                                 ZData::UnitType::Enum& metricUnit,
                                                 ZData::UnitType::Enum& usUnit) const override;
};
