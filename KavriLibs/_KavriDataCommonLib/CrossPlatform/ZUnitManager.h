#pragma once
#include "IUnitCatalog.h"
#include "ZUnitInfo.h"
#include "ZUnitType.h"
#include <QDomElement>
#include <QList>
#include <QMap>

// The table of unit groups and units, loaded from the catalogue's "Units" element. Written once during
// start-up on the GUI thread, read afterwards from any thread without locking.
class ZUnitManager
{
public:
    struct ConversionRecord
    {
        ZData::UnitType::Enum unitType;
        double scale;
        double offset;
    };

    // The catalogue that answers localized names and sensor defaults; not owned, may be null.
    static void SetUnitCatalog(const ZData::IUnitCatalog* catalog);
    static const ZData::IUnitCatalog* GetUnitCatalog();

    // Loads from the registered catalogue's document; with no catalogue only the custom unit is added.
    static void Initialize();
    // Loads from the first "Units" child of the catalogue root. A second call overlays the first.
    static void Initialize(const QDomElement& catalogRoot);
    // Empties the table (tests and a restarted repository).
    static void Reset();

    static ConversionRecord GetUnitInfo(ZData::UnitType::Enum unit);
    static ZData::UnitType::Enum GetUnitGroupBaseUnit(ZData::UnitType::Enum unit);
    static void GetUnitInfoListForMeasurement(ZData::UnitType::Enum unit, QList<ZData::UnitInfo>& list);
    static ZData::UnitType::Enum GetDefaultMetricUnit(ZData::UnitType::Enum unit);
    static ZData::UnitType::Enum GetDefaultUSCustomaryUnit(ZData::UnitType::Enum unit);
    static ZData::UnitType::Enum GetDefaultMetricSensorMeasurementUnit(int sensorID, int measurementID,
                                                                       ZData::UnitType::Enum unit);
    static ZData::UnitType::Enum GetDefaultUSCustomarySensorMeasurementUnit(int sensorID, int measurementID,
                                                                            ZData::UnitType::Enum unit);
    static bool UnitsAreInSameGroup(ZData::UnitType::Enum a, ZData::UnitType::Enum b);
    // Same group, or one a time and the other a frequency.
    static bool UnitsAreConvertable(ZData::UnitType::Enum a, ZData::UnitType::Enum b);

private:
    static QMap<int, ConversionRecord> mUnitInfoList;
    static QMap<int, ZData::UnitType::Enum> mUnitMetricMap;
    static QMap<int, ZData::UnitType::Enum> mUnitUSCustomaryMap;
    static const ZData::IUnitCatalog* sCatalog;
};
