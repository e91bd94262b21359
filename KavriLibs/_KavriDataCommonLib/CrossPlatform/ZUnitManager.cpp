/*
 * Loads units and their metric and US defaults from an XML catalogue into static maps, then
 * answers lookups from them. A unit's group is its code with the low byte cleared, and that value
 * also serves as the group's base unit. Initialize should run before the lookups; until then they
 * return their fallbacks. It adds to the maps without clearing them, so Reset must come first when
 * old entries should go.
 */
#include "ZUnitManager.h"

using ZData::UnitType;

QMap<int, ZUnitManager::ConversionRecord> ZUnitManager::mUnitInfoList;
QMap<int, UnitType::Enum> ZUnitManager::mUnitMetricMap;
QMap<int, UnitType::Enum> ZUnitManager::mUnitUSCustomaryMap;
const ZData::IUnitCatalog* ZUnitManager::sCatalog = nullptr;

namespace
{
int ReadInt(const QDomElement& e, const QString& name)
{
    bool ok = false;
    const int v = e.attribute(name).trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

double ReadDouble(const QDomElement& e, const QString& name)
{
    bool ok = false;
    const double v = e.attribute(name).toDouble(&ok);
    return ok ? v : 0.0;
}

// Files a group's default under the group's base code: a default of 0x0203 is stored at key
// 0x0200. An absent attribute or unknown tag leaves the map alone. A default equal to the base
// needs no entry, because the lookups fall back to the base.
void ApplyDefault(const QDomElement& group, const QString& attribute, const QMap<QString, int>& tags,
                  QMap<int, UnitType::Enum>& map)
{
    if (!group.hasAttribute(attribute))
        return;
    const auto found = tags.constFind(group.attribute(attribute));
    if (found == tags.constEnd())
        return;
    const int d = found.value();
    const int key = UnitType::IsCustomUnitType(d) ? -1 : (d & 0xFF00);
    if (d != key)
        map[key] = static_cast<UnitType::Enum>(d);
}
} // namespace

void ZUnitManager::SetUnitCatalog(const ZData::IUnitCatalog* catalog)
{
    // Only the pointer is kept and nothing here deletes it, so the catalogue must outlive its use
    // by this class.
    sCatalog = catalog;
}

const ZData::IUnitCatalog* ZUnitManager::GetUnitCatalog()
{
    return sCatalog;
}

void ZUnitManager::Initialize()
{
    // Without a catalogue the null element has no children, so only the CustomUnit record is
    // added.
    Initialize(sCatalog != nullptr ? sCatalog->GetCatalogRootElement() : QDomElement());
}

void ZUnitManager::Initialize(const QDomElement& catalogRoot)
{
    const QDomElement units = catalogRoot.firstChildElement(QStringLiteral("Units"));
    // Shared by all groups: a default may name a unit of an earlier group.
    QMap<QString, int> tags;
    for (QDomElement group = units.firstChildElement(QStringLiteral("UnitGroup")); !group.isNull();
         group = group.nextSiblingElement(QStringLiteral("UnitGroup")))
    {
        const int g = ReadInt(group, QStringLiteral("ID"));
        for (QDomElement unit = group.firstChildElement(QStringLiteral("Unit")); !unit.isNull();
             unit = unit.nextSiblingElement(QStringLiteral("Unit")))
        {
            const int u = UnitType::FromGroupAndUnit(g, ReadInt(unit, QStringLiteral("ID")));
            if (u == UnitType::None)
                continue;
            tags[unit.attribute(QStringLiteral("Tag"))] = u;
            mUnitInfoList[u] = {static_cast<UnitType::Enum>(u), ReadDouble(unit, QStringLiteral("Scale")),
                                ReadDouble(unit, QStringLiteral("Offset"))};
        }
        // Defaults are resolved after the group's units are read, since they usually name a tag
        // that the loop above has just added.
        ApplyDefault(group, QStringLiteral("Default"), tags, mUnitMetricMap);
        ApplyDefault(group, QStringLiteral("USDefault"), tags, mUnitUSCustomaryMap);
    }
    // Added by hand so that CustomUnit has a record even when the catalogue is empty.
    mUnitInfoList[UnitType::CustomUnit] = {UnitType::CustomUnit, 1.0, 0.0};
}

// Leaves sCatalog in place, so Initialize() can load the maps again from the same catalogue.
void ZUnitManager::Reset()
{
    mUnitInfoList.clear();
    mUnitMetricMap.clear();
    mUnitUSCustomaryMap.clear();
}

ZUnitManager::ConversionRecord ZUnitManager::GetUnitInfo(UnitType::Enum unit)
{
    const auto found = mUnitInfoList.constFind(unit);
    // An unknown unit is recognised by the type None; its scale 1 and offset 0 are only neutral
    // fillers.
    if (found == mUnitInfoList.constEnd())
        return {UnitType::None, 1.0, 0.0};
    return found.value();
}

UnitType::Enum ZUnitManager::GetUnitGroupBaseUnit(UnitType::Enum unit)
{
    if (UnitType::IsCustomUnitType(unit))
        return UnitType::None;
    return static_cast<UnitType::Enum>(static_cast<int>(unit) & 0xFF00);
}

void ZUnitManager::GetUnitInfoListForMeasurement(UnitType::Enum unit, QList<ZData::UnitInfo>& list)
{
    list.clear();
    // Any unit of the group gives the same list, which starts at the base. If codes base to base +
    // 2 and base + 4 exist, three entries are returned; a missing base gives none.
    const int base = static_cast<int>(unit) & 0xFF00;
    // A gap in the numbering ends the list.
    for (int k = 0; k < 20; ++k)
    {
        const auto type = static_cast<UnitType::Enum>(base + k);
        if (!mUnitInfoList.contains(type))
            break;
        const QString name =
            sCatalog != nullptr ? sCatalog->GetLocalizedUnitName(type) : UnitType::toString(type);
        list.append(ZData::UnitInfo(type, name));
    }
}

UnitType::Enum ZUnitManager::GetDefaultMetricUnit(UnitType::Enum unit)
{
    const UnitType::Enum base = GetUnitGroupBaseUnit(unit);
    // A group without an entry answers its own base unit, which is also the result before
    // Initialize.
    return mUnitMetricMap.value(base, base);
}

UnitType::Enum ZUnitManager::GetDefaultUSCustomaryUnit(UnitType::Enum unit)
{
    const UnitType::Enum base = GetUnitGroupBaseUnit(unit);
    return mUnitUSCustomaryMap.value(base, base);
}

UnitType::Enum ZUnitManager::GetDefaultMetricSensorMeasurementUnit(int sensorID, int measurementID,
                                                                   UnitType::Enum unit)
{
    UnitType::Enum metric = UnitType::None;
    UnitType::Enum us = UnitType::None;
    // The catalogue's choice for this sensor measurement comes first; the group default of the
    // given unit applies only when it has none.
    if (sCatalog != nullptr &&
        sCatalog->GetUnitFormatTypesFromSensorMeasurement(sensorID, measurementID, metric, us))
        return metric;
    return GetDefaultMetricUnit(unit);
}

UnitType::Enum ZUnitManager::GetDefaultUSCustomarySensorMeasurementUnit(int sensorID, int measurementID,
                                                                        UnitType::Enum unit)
{
    UnitType::Enum metric = UnitType::None;
    UnitType::Enum us = UnitType::None;
    if (sCatalog != nullptr &&
        sCatalog->GetUnitFormatTypesFromSensorMeasurement(sensorID, measurementID, metric, us))
        return us;
    return GetDefaultUSCustomaryUnit(unit);
}

bool ZUnitManager::UnitsAreInSameGroup(UnitType::Enum a, UnitType::Enum b)
{
    // Custom and negative codes belong to no group, so even two equal custom units answer false.
    // Masking alone would turn -1 into the group 0xFF00.
    if (a < 0 || b < 0 || UnitType::IsCustomUnitType(a) || UnitType::IsCustomUnitType(b))
        return false;
    return (static_cast<int>(a) & 0xFF00) == (static_cast<int>(b) & 0xFF00);
}

bool ZUnitManager::UnitsAreConvertable(UnitType::Enum a, UnitType::Enum b)
{
    if (UnitsAreInSameGroup(a, b))
        return true;
    // Besides units of one group, only time and frequency convert into each other, in either
    // direction. Comparing bases covers every unit of both groups, which relies on Seconds and
    // Hertz being the base codes of theirs.
    const int ba = GetUnitGroupBaseUnit(a);
    const int bb = GetUnitGroupBaseUnit(b);
    return (ba == UnitType::Seconds && bb == UnitType::Hertz) ||
           (ba == UnitType::Hertz && bb == UnitType::Seconds);
}
