#pragma once
#include "DatasheetManager.h"

#include <QDomDocument>
#include <QString>

namespace KavriTest
{
// The satellite-positioning sensor group the repository asks the catalogue about.
constexpr int GpsSensorGroup = 24;

// While alive, the catalogue is a small authored one whose group 24 lists the given sensor IDs (the
// catalogue's list form, such as "7,9-11"); the catalogue singleton is dropped at the end.
class GpsCatalogue
{
public:
    explicit GpsCatalogue(const QString& sensorIDs)
    {
        QDomDocument doc;
        doc.setContent(QStringLiteral("<Datasheets Version=\"1\"><Units/><SensorGroups>"
                                      "<Group ID=\"%1\" SensorIDs=\"%2\"/>"
                                      "</SensorGroups></Datasheets>")
                           .arg(GpsSensorGroup)
                           .arg(sensorIDs));
        DatasheetManager::instance()->SetDocument(doc);
    }
    ~GpsCatalogue() { DatasheetManager::FreeInstance(); }
    GpsCatalogue(const GpsCatalogue&) = delete;
    GpsCatalogue& operator=(const GpsCatalogue&) = delete;
};
} // namespace KavriTest
