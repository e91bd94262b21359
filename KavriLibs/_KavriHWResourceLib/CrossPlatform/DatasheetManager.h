#pragma once
#include "ZUnitType.h"
#include <QDomDocument>
#include <QString>
#include <memory>

// The sensor catalogue singleton: it holds the parsed document and answers the unit lookups the
// data-common unit manager needs. It loads no file itself.
class DatasheetManager
{
public:
    static DatasheetManager* instance();

    // The parsed catalogue; empty until loaded.
    const QDomDocument& GetDocument() const { return mDoc; }
    // Takes a parsed catalogue.
    void SetDocument(const QDomDocument& doc);

    ZData::UnitType::Enum GetUnitTypeFromUnitTag(const QString& tag) const;
    QString GetUnitTagFromUnitType(ZData::UnitType::Enum unitType) const;
    bool GetUnitFormatTypesFromSensorMeasurement(int sensorID, int measurementID,
                                                 ZData::UnitType::Enum& metricUnit,
                                                 ZData::UnitType::Enum& usUnit) const;

private:
    DatasheetManager();

    QString mLocale;
    QString mDatasheetPath;
    QDomDocument mDoc;

    static std::unique_ptr<DatasheetManager> sInstance;
};
