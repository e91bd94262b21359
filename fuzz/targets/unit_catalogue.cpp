/*
 * Loads a fuzzed document into the unit manager and the shared datasheet catalogue, then walks the
 * same document to choose the lookups. Each unit's tag is turned into a type, which drives the
 * remaining unit queries; each measurement is looked up by its sensor's ID and its own. Results
 * are dropped, so the lookups only have to complete. Both managers keep their state between
 * inputs, so it is cleared at the end.
 */
#include "FuzzTarget.h"

#include "DatasheetManager.h"
#include "ZUnitManager.h"

// A catalogue document with its "Units" (and "Sensors") elements: the unit table is loaded from it and
// every unit and sensor measurement it names is looked up.
int FuzzOne(const uint8_t* data, size_t size)
{
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (root.isNull())
        return 0;
    // Clears any units left in the table before this document is loaded.
    ZUnitManager::Reset();
    ZUnitManager::Initialize(root);
    DatasheetManager* catalogue = DatasheetManager::instance();
    catalogue->SetDocument(doc);

    const QDomElement units = root.firstChildElement(QStringLiteral("Units"));
    // A missing "Units" element gives a null element, whose children are null too, so the loop is
    // simply skipped.
    for (QDomElement group = units.firstChildElement(QStringLiteral("UnitGroup")); !group.isNull();
         group = group.nextSiblingElement(QStringLiteral("UnitGroup")))
    {
        for (QDomElement unit = group.firstChildElement(QStringLiteral("Unit")); !unit.isNull();
             unit = unit.nextSiblingElement(QStringLiteral("Unit")))
        {
            // A unit without a "Tag" is still looked up, with an empty string.
            const ZData::UnitType::Enum type =
                catalogue->GetUnitTypeFromUnitTag(unit.attribute(QStringLiteral("Tag")));
            catalogue->GetUnitTagFromUnitType(type);
            QList<ZData::UnitInfo> list;
            ZUnitManager::GetUnitInfoListForMeasurement(type, list);
            ZUnitManager::GetUnitInfo(type);
            ZUnitManager::GetDefaultMetricUnit(type);
            ZUnitManager::GetDefaultUSCustomaryUnit(type);
            ZUnitManager::UnitsAreConvertable(type, ZData::UnitType::Seconds);
        }
    }
    const QDomElement sensors = root.firstChildElement(QStringLiteral("Sensors"));
    for (QDomElement sensor = sensors.firstChildElement(QStringLiteral("Sensor")); !sensor.isNull();
         sensor = sensor.nextSiblingElement(QStringLiteral("Sensor")))
    {
        for (QDomElement m = sensor.firstChildElement(QStringLiteral("Measurement")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("Measurement")))
        {
            ZData::UnitType::Enum metric = ZData::UnitType::None;
            ZData::UnitType::Enum us = ZData::UnitType::None;
            // A missing or non-numeric ID becomes 0 through toInt, so such measurements are looked
            // up as well.
            catalogue->GetUnitFormatTypesFromSensorMeasurement(sensor.attribute(QStringLiteral("ID")).toInt(),
                                                               m.attribute(QStringLiteral("ID")).toInt(),
                                                               metric, us);
        }
    }
    // The catalogue is a singleton, so an empty document replaces this one before the next input.
    catalogue->SetDocument(QDomDocument());
    ZUnitManager::Reset();
    return 0;
}
