#pragma once
#include "ExperimentUID.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

class ZDataToken;

// Writes the current activity as a Glintora experiment file (".gnt2"): a ZIP archive of an "EPUB"
// folder tree with the experiment's settings and lists as JSON, one HTML and one JSON file per page,
// and one CSV file per run of every exported sensor measurement. One export per object.
class GlintExperimentFile
{
public:
    struct DisplayType
    {
        enum Enum
        {
            Graph = 0
        };
    };

    struct MeasurementRecord
    {
        int measurementIndex = 0;
        int standardMeasurementId = 0;
        int unitId = 0;
    };

    struct PageRecord
    {
        DisplayType::Enum type = DisplayType::Graph;
        ExperimentUID measurement;
        QString name;
    };

    explicit GlintExperimentFile(const QString& filePath);

    void AddPageWithDisplay(const QString& pageName, DisplayType::Enum type,
                            const ExperimentUID& measurement);

    // Builds the package in a fresh private folder and writes the archive at the target, whose old
    // content stays until the new one is complete. False, with a debug line and the cause kept, when the
    // target path is empty, a file of the package cannot be written or the archive fails; the folder
    // goes either way.
    bool CreateFile();
    // Why the last CreateFile failed, in the user's words.
    QString GetError() const { return mError; }

    // The sibling's unit of a unit type of the system; false when the unit is not exported.
    bool MapUnit(int unitType, int& glintUnit) const;
    // Scale and offset of a sibling unit against its family's base unit; (0, 0) when it has none.
    QPair<double, double> GetConversionPair(int glintUnit) const;
    int MapMeasurementType(int genericType) const;
    // The standard units of the unit's family in their fixed order; empty for 0 and -1.
    QVector<int> GetUnitFamilyVector(int glintUnit) const;

    // Appends the definitions of the other units of the base definition's family.
    void CreateFamilyUnitDefinitionsFromBaseUnit(const QJsonObject& base, QJsonArray& units) const;
    // "highestSampleRate" and "defaultRate" over the hardware manager's sensors, and the default
    // sample period that "defaultRate" was taken from (0 when it came from no sensor).
    void GetSampleRates(QMap<QString, int>& rates, double* defaultPeriod = nullptr) const;

    const QJsonObject& GetExperimentJson() const { return mExperimentJson; }
    const QMap<ExperimentUID, MeasurementRecord>& GetMeasurementInfo() const { return mMeasurementInfo; }

    // Writes the run the token names to `path`: "X,Y", then the row number and the value's display text,
    // with "." before its decimals whatever the language. False, with the cause in `error`, when the
    // file is not complete.
    static bool WriteRunCsv(const QString& path, const ZDataToken& token, QString* error = nullptr);

    // The text of every page's HTML file.
    static QString PageHtml();
    // A run file's name for the measurement at `measurementIndex` of "measurementList".
    static QString RunFileName(int measurementIndex, unsigned int runNumber);

private:
    void BuildSummitorToGlintMeasurementIDList();
    void BuildSummitorUnitToGlintUnitList();
    void BuildUnitConversionScaleOffsetPairMap();
    void BuildStandardUnitVector();

    bool BuildExperimentJson();
    void WriteExperimentSettings(QJsonObject& json) const;
    bool BuildTableOfContentsJson();
    bool BuildPageJsonAndHTML();
    void BuildGraphJson(QJsonObject& graph, const ExperimentUID& measurement) const;

    static void AddDefaultMeasurementsToArray(QJsonArray& measurements);
    bool CreateSensorAndMeasurementArray(QJsonArray& sensors, QJsonArray& measurements);
    QJsonObject BaseUnitDefinition(int glintUnit, double accuracy, double minimum, double maximum,
                                   double typicalMin, double typicalMax, double precision) const;
    bool CreateRunArray(const ExperimentUID& measurement, int measurementIndex, QJsonArray& runs);
    bool ExportRunDataToCSV(const QString& fileName, const ZDataToken& token);

    QString ConfigPath(const QString& fileName) const;
    QString HtmlPath(const QString& fileName) const;
    bool WriteJson(const QString& path, const QJsonObject& object);

    QHash<int, QPair<double, double>> mUnitConversionMap;
    QHash<int, int> mMeasurementIdMap;
    QHash<int, int> mUnitMap;
    QVector<int> mStandardUnits;
    QMap<ExperimentUID, MeasurementRecord> mMeasurementInfo;
    QVector<PageRecord> mPages;
    QString mFilePath;
    QJsonObject mExperimentJson;
    // The package's folder while CreateFile runs.
    QString mBaseFolder;
    QString mError;
};
