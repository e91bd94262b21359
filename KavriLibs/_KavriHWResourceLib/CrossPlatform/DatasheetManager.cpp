#include "DatasheetManager.h"
#include <QDomElement>

using ZData::UnitType;

std::unique_ptr<DatasheetManager> DatasheetManager::sInstance;

namespace
{
int ReadID(const QDomElement& e)
{
    bool ok = false;
    const int v = e.attribute(QStringLiteral("ID")).trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

QDomElement UnitsElement(const QDomDocument& doc)
{
    return doc.documentElement().firstChildElement(QStringLiteral("Units"));
}
} // namespace

DatasheetManager::DatasheetManager() : mLocale(QStringLiteral("enu")) {}

DatasheetManager* DatasheetManager::instance()
{
    if (!sInstance)
        sInstance.reset(new DatasheetManager());
    return sInstance.get();
}

void DatasheetManager::SetDocument(const QDomDocument& doc)
{
    mDoc = doc;
}

UnitType::Enum DatasheetManager::GetUnitTypeFromUnitTag(const QString& tag) const
{
    const QDomElement units = UnitsElement(mDoc);
    for (QDomElement g = units.firstChildElement(QStringLiteral("UnitGroup")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("UnitGroup")))
    {
        for (QDomElement u = g.firstChildElement(QStringLiteral("Unit")); !u.isNull();
             u = u.nextSiblingElement(QStringLiteral("Unit")))
        {
            if (u.attribute(QStringLiteral("Tag")) == tag)
                return UnitType::FromGroupAndUnit(ReadID(g), ReadID(u));
        }
    }
    return UnitType::None;
}

QString DatasheetManager::GetUnitTagFromUnitType(UnitType::Enum unitType) const
{
    const int group = static_cast<int>(unitType) >> 8;
    const int unit = static_cast<int>(unitType) & 0xFF;
    const QDomElement units = UnitsElement(mDoc);
    for (QDomElement g = units.firstChildElement(QStringLiteral("UnitGroup")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("UnitGroup")))
    {
        if (ReadID(g) != group)
            continue;
        for (QDomElement u = g.firstChildElement(QStringLiteral("Unit")); !u.isNull();
             u = u.nextSiblingElement(QStringLiteral("Unit")))
        {
            if (ReadID(u) == unit)
                return u.attribute(QStringLiteral("Tag"));
        }
    }
    return QString();
}

bool DatasheetManager::GetUnitFormatTypesFromSensorMeasurement(int sensorID, int measurementID,
                                                               UnitType::Enum& metricUnit,
                                                               UnitType::Enum& usUnit) const
{
    const QString unitName = QStringLiteral("Unit");
    bool metricSet = false;
    bool usSet = false;
    QString metricTag;
    QString usTag;
    const QDomElement root = mDoc.documentElement();
    const QDomElement sensors = root.firstChildElement(QStringLiteral("Sensors"));
    const QDomElement units = root.firstChildElement(QStringLiteral("Units"));
    for (QDomElement s = sensors.firstChildElement(QStringLiteral("Sensor")); !s.isNull();
         s = s.nextSiblingElement(QStringLiteral("Sensor")))
    {
        if (ReadID(s) != sensorID)
            continue;
        for (QDomElement m = s.firstChildElement(QStringLiteral("Measurement")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("Measurement")))
        {
            if (ReadID(m) != measurementID)
                continue;
            const QString unitTag = m.attribute(QStringLiteral("UnitType"));
            const QString variantTag = m.attribute(QStringLiteral("UnitGroup"));
            for (QDomElement g = units.firstChildElement(QStringLiteral("UnitGroup")); !g.isNull();
                 g = g.nextSiblingElement(QStringLiteral("UnitGroup")))
            {
                const int group = ReadID(g);
                int count = 0;
                for (QDomElement u = g.firstChildElement(unitName); !u.isNull();
                     u = u.nextSiblingElement(unitName))
                {
                    if (u.attribute(QStringLiteral("Tag")) != unitTag)
                        continue;
                    if (!variantTag.isEmpty())
                    {
                        for (QDomElement v = g.firstChildElement(QStringLiteral("Group")); !v.isNull();
                             v = v.nextSiblingElement(QStringLiteral("Group")))
                        {
                            if (v.attribute(QStringLiteral("Tag")) != variantTag)
                                continue;
                            if (!v.hasAttribute(QStringLiteral("Locale")))
                            {
                                metricTag = v.attribute(QStringLiteral("Default"));
                                metricSet = true;
                                if (!usSet)
                                {
                                    usTag = metricTag;
                                    usSet = true;
                                }
                            }
                            else if (v.attribute(QStringLiteral("Locale")) == QLatin1String("usc"))
                            {
                                usTag = v.attribute(QStringLiteral("Default"));
                                usSet = true;
                            }
                        }
                    }
                    if (!usSet && g.hasAttribute(QStringLiteral("USDefault")))
                    {
                        usTag = g.attribute(QStringLiteral("USDefault"));
                        usSet = true;
                    }
                    if (!metricSet && g.hasAttribute(QStringLiteral("Default")))
                    {
                        metricTag = g.attribute(QStringLiteral("Default"));
                        metricSet = true;
                    }
                    const QDomElement first = g.firstChildElement(unitName);
                    const UnitType::Enum firstType = UnitType::FromGroupAndUnit(group, ReadID(first));
                    if (!usSet)
                    {
                        usUnit = firstType;
                        ++count;
                    }
                    if (!metricSet)
                    {
                        metricUnit = firstType;
                        ++count;
                    }
                    if (count >= 2)
                        return true;
                    for (QDomElement w = first; !w.isNull(); w = w.nextSiblingElement(unitName))
                    {
                        const QString tag = w.attribute(QStringLiteral("Tag"));
                        const UnitType::Enum type = UnitType::FromGroupAndUnit(group, ReadID(w));
                        if (usSet && tag == usTag)
                        {
                            usUnit = type;
                            if (++count >= 2)
                                return true;
                        }
                        if (metricSet && tag == metricTag)
                        {
                            metricUnit = type;
                            if (++count >= 2)
                                return true;
                        }
                    }
                }
            }
        }
    }
    return false;
}
