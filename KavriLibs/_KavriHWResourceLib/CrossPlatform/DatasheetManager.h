#pragma once
#include "DatasheetSummaryItem.h"
#include "NameValuePairVector.h"
#include "ZUnitType.h"
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <memory>
#include <vector>

// The sensor catalogue: loads "datasheets.xml" once and answers the hardware layer's questions about
// sensor, interface and output types, groups, generic measurements and units. Used on the GUI thread;
// only ImportRawDS may run elsewhere.
class DatasheetManager
{
public:
    // Sensor groups whose display order is a fixed list of IDs.
    static constexpr int kOrderedGroupA = 19;
    static constexpr int kOrderedGroupB = 20;
    // Sensors of this group come first in the general display order.
    static constexpr int kFirstListedGroup = 16;

    static DatasheetManager* instance();
    // Destroys the singleton (tests).
    static void FreeInstance();

    // The parsed catalogue; empty until loaded.
    const QDomDocument& GetDocument() const { return mDoc; }
    // Takes a parsed catalogue in place of the file load; the summary and the group caches start over.
    void SetDocument(const QDomDocument& doc);
    // The folder the catalogue was loaded from; empty before the load.
    const QString& GetDatasheetPath() const { return mDatasheetPath; }

    // Loads the catalogue when it is not loaded yet and rebuilds the summary; the number of items.
    int SummarizeSensors();
    // Appends the summary items of the group and sorts the whole vector into the group's display order.
    void GetSensorSummary(int groupID, std::vector<DatasheetSummaryItem>& items);
    // Appends (name, sensor ID) of the group's items in display order.
    void GetSensorSummary(int groupID, NameValuePairVector& items);
    // Null when no summary item has the ID; valid until the next SummarizeSensors.
    const DatasheetSummaryItem* FindSummaryItem(int sensorID) const;
    int FindIconID(int sensorID) const;
    bool GetDatasheet(int sensorID, QDomElement& sensor) const;
    QString GetSensorNameTagFromID(int sensorID) const;
    bool GetOutputDatasheet(int outputID, QDomElement& output) const;
    bool GetInterfaceDatasheet(int interfaceID, QDomElement& interface) const;

    bool IsSensorInGroup(int sensorID, int groupID);
    bool IsInterfaceInGroup(int interfaceID, int groupID);

    int GetGenericMeasurementTypeFromTag(const QString& tag) const;
    QString GetGenericMeasurementTagFromType(int type) const;
    bool GetGenericMeasurementLists(QStringList& tags, QList<int>& types) const;

    ZData::UnitType::Enum GetUnitTypeFromUnitTag(const QString& tag) const;
    QString GetUnitTagFromUnitType(ZData::UnitType::Enum unitType) const;
    bool GetSelectableUnitTypesFromUnitTag(const QString& unitTag, const QString& variantTag,
                                           QVector<ZData::UnitType::Enum>& selectable,
                                           ZData::UnitType::Enum& defaultUnit) const;
    bool GetUnitFormatTypesFromSensorMeasurement(int sensorID, int measurementID,
                                                 ZData::UnitType::Enum& metricUnit,
                                                 ZData::UnitType::Enum& usUnit) const;
    // A value in `from` is value * scale + offset in `to`; false, outputs unchanged, when the units
    // are of different groups or a scale is missing.
    bool GetUnitScaleAndOffset(ZData::UnitType::Enum from, ZData::UnitType::Enum to, double& scale,
                               double& offset) const;

    // Turns a sensor's binary data sheet into a catalogue Sensor element through the data-sheet reader the
    // device layer installed (RawDataSheetHook); false when the bytes do not parse (element untouched) or do
    // not render.
    static bool ImportRawDS(const QString& fileName, const QByteArray& rawDatasheet, QDomElement& sensor);
    // Rewrites a data sheet's rendering (the element the data-sheet reader wrote) into the catalogue's
    // vocabulary.
    static void RewriteDatasheetRendering(const QString& fileName, QDomElement& sensor);
    // The catalogue unit tags that the unit texts of data sheets are rewritten to, each once.
    static QStringList GetDatasheetUnitTags();

private:
    DatasheetManager();

    // The group's entry of the cache (group ID, then low/high pairs), parsed on first use; null after
    // a failed parse, which logs when `log` is set.
    const std::vector<int>* FindGroup(std::vector<std::vector<int>>& cache, const QString& listName,
                                      const QString& idsName, int groupID, bool log);
    QDomElement FindByID(const QString& listName, const QString& itemName, int id) const;

    QString mLocale;
    QString mDatasheetPath;
    QDomDocument mDoc;
    std::vector<DatasheetSummaryItem> mSummary;
    std::vector<std::vector<int>> mSensorGroups;
    std::vector<std::vector<int>> mInterfaceGroups;

    static std::unique_ptr<DatasheetManager> sInstance;
};

// The number in the text rounded to five decimals, with a fixed-point artefact in the last two removed
// (0.12399 gives 0.124, -1.00001 gives -1).
double AdjustFixedRoundingError(QString text);

// A string-table tag made from a display name: letters and digits kept, Greek letters and "%" spelled
// out, everything else dropped ("Temperature (°C)" gives "TemperatureC").
QString BuildTagFromName(const QString& name);
