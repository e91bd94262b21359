// Loads the input as a sensor catalogue and asks the catalogue's lookups about everything it names; each
// Sensor element is also rewritten as the rendering of a device's data sheet.
#include "DatasheetManager.h"
#include "ZHWResourceInfo.h"
#include <QDomDocument>
#include <QStringList>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Bounds the work per input, so that a large catalogue is not a slow input.
constexpr int kMaxVisited = 64;

void QuietCatalogueMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Collects the item elements directly under the first list element below the root, in document
// order, stopping at kMaxVisited. A missing root or list gives a null parent, whose first child is
// null too, so the result is empty rather than an error.
QList<QDomElement> CatalogueChildren(const QDomDocument& doc, const char* list, const char* item)
{
    QList<QDomElement> found;
    const QDomElement parent = doc.documentElement().firstChildElement(QLatin1String(list));
    for (QDomElement e = parent.firstChildElement(QLatin1String(item));
         !e.isNull() && found.size() < kMaxVisited; e = e.nextSiblingElement(QLatin1String(item)))
        found.append(e);
    return found;
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    // QByteArray takes its length as an int, so a larger size would not survive the cast below.
    // This exit comes before the handler is swapped, so there is nothing to restore.
    if (size > INT_MAX)
        return 0;
    const QtMessageHandler previous = qInstallMessageHandler(QuietCatalogueMessages);
    QDomDocument doc;
    // fromRawData wraps the input without copying it, so data must stay alive while it is parsed.
    // The parse result is not checked: the code below copes with a document that has no root.
    doc.setContent(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    DatasheetManager* dm = DatasheetManager::instance();
    dm->SetDocument(doc);
    // Without a root element the catalogue would go to the disk for its file.
    if (!doc.documentElement().isNull())
        dm->SummarizeSensors();

    for (const QDomElement& s : CatalogueChildren(doc, "Sensors", "Sensor"))
    {
        // toInt gives 0 for a missing or non-numeric attribute, so such a sensor is still looked
        // up, under ID 0.
        const int id = s.attribute(QStringLiteral("ID")).toInt();
        QDomElement e;
        dm->GetDatasheet(id, e);
        dm->FindIconID(id);
        ZHWResourceInfo::Instance()->GetLocalizedSensorName(id);
        // A device's data sheet arrives in the same shape; its rewriting reads every attribute.
        QDomElement rendering = s.cloneNode(true).toElement();
        // The rewriting gets a deep clone because copies of a QDomElement share their node:
        // passing s itself would let it change the document this loop is walking.
        DatasheetManager::RewriteDatasheetRendering(s.attribute(QStringLiteral("FileName")), rendering);
        for (QDomElement m = s.firstChildElement(QStringLiteral("Measurement")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("Measurement")))
        {
            // Both units start as None, so they hold a defined value whatever the lookup does with
            // them.
            auto metric = ZData::UnitType::None;
            auto us = ZData::UnitType::None;
            dm->GetUnitFormatTypesFromSensorMeasurement(id, m.attribute(QStringLiteral("ID")).toInt(), metric,
                                                        us);
            const QString unitTag = m.attribute(QStringLiteral("UnitType"));
            QVector<ZData::UnitType::Enum> selectable;
            auto defaultUnit = ZData::UnitType::None;
            dm->GetSelectableUnitTypesFromUnitTag(unitTag, m.attribute(QStringLiteral("UnitGroup")),
                                                  selectable, defaultUnit);
            const auto unit = dm->GetUnitTypeFromUnitTag(unitTag);
            dm->GetUnitTagFromUnitType(unit);
            ZHWResourceInfo::Instance()->GetLocalizedUnitName(unit);
            double scale = 0;
            double offset = 0;
            for (ZData::UnitType::Enum other : selectable)
                dm->GetUnitScaleAndOffset(unit, other, scale, offset);
        }
    }
    for (const QDomElement& g : CatalogueChildren(doc, "SensorGroups", "Group"))
    {
        std::vector<DatasheetSummaryItem> items;
        dm->GetSensorSummary(g.attribute(QStringLiteral("ID")).toInt(), items);
    }
    for (const QDomElement& g : CatalogueChildren(doc, "InterfaceGroups", "Group"))
        dm->IsInterfaceInGroup(1, g.attribute(QStringLiteral("ID")).toInt());
    // One element receives the result of every interface and output lookup; the calls matter here,
    // not what they leave in it.
    QDomElement e;
    for (const QDomElement& i : CatalogueChildren(doc, "Interfaces", "Interface"))
        dm->GetInterfaceDatasheet(i.attribute(QStringLiteral("ID")).toInt(), e);
    for (const QDomElement& o : CatalogueChildren(doc, "Outputs", "Output"))
        dm->GetOutputDatasheet(o.attribute(QStringLiteral("ID")).toInt(), e);
    QStringList tags;
    QList<int> types;
    dm->GetGenericMeasurementLists(tags, types);
    // mid returns a shorter list whole and cuts a longer one: of 100 types, the first 64 are
    // looked up.
    for (int type : types.mid(0, kMaxVisited))
        ZHWResourceInfo::Instance()->GetLocalizedGenericMeasurementName(type);

    // Both singletons are released at the end of each input, and the next call asks for its
    // instance again. dm must not be used past this point.
    DatasheetManager::FreeInstance();
    ZHWResourceInfo::FreeInstance();
    qInstallMessageHandler(previous);
    return 0;
}
