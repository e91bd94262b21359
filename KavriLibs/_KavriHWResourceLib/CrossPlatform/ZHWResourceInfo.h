#pragma once
#include "ZUnitType.h"
#include <QByteArray>
#include <QMap>
#include <QString>
#include <memory>

// Where the hardware resources lie and the localized texts of catalogue tags, read from the string
// file "DatasheetStrings_<language>.txt" beside the catalogue. A tag without text shows as the tag
// between "?" markers (interface names as the bare tag). Maps are rebuilt on the GUI thread only.
class ZHWResourceInfo
{
public:
    // Longer lines of the string file are read in pieces of this many characters.
    static constexpr int kMaxLineLength = 256;

    static ZHWResourceInfo* Instance();
    // Destroys the singleton (tests).
    static void FreeInstance();

    // Empties every map and reads the string file of the current language.
    void Initialize();
    void BuildStringMaps();
    // Reads the content of a string file into the maps, as BuildStringMaps does with the file.
    void ReadStringFile(const QByteArray& content);
    // Whether a language suffix may name a string file: only those of the language table.
    static bool IsKnownLanguageSuffix(const QString& suffix);

    // The common resource folder as stored, then "/Sensors/"; logs both parts.
    QString GetSensorDataSheetPath() const;
    // The common resource folder made absolute and clean, then "/Firmware/".
    QString GetFirmwarePath() const;
    // The common resource folder without a trailing separator, then "/Hardware/".
    QString GetHardwareImagePath() const;
    // The sensor's icon file, empty when the catalogue gives it none.
    QString GetSensorIconFileName(int sensorID) const;

    // Not found: "?", the tag, "%1", "?" (channel names fill the ordinal into the "%1").
    QString GetLocalizedSensorName(const QString& tag) const;
    // Not found: "?tag?"; a sensor the catalogue does not know: "?sensor<ID>?".
    QString GetLocalizedSensorName(int sensorID) const;
    // Empty for no unit, unitless and custom units; the localized text of the unit's catalogue tag, or
    // the tag between "?" markers, or "?unit<group>:<unit>?" when the catalogue has no tag.
    QString GetLocalizedUnitName(ZData::UnitType::Enum unit) const;
    // Empty for an empty tag; the localized text of the tag, or the tag between "?" markers.
    QString GetLocalizedSensorMeasurementName(const QString& tag) const;
    QString GetLocalizedMeasurementSymbolName(const QString& tag) const;
    QString GetLocalizedDescription(const QString& tag) const;
    // As the measurement names, but the tag "None" without text gives the empty text.
    QString GetLocalizedGenericMeasurementName(const QString& tag) const;
    QString GetLocalizedGenericMeasurementName(int genericType) const;
    // The text, or the bare tag.
    QString GetLocalizedInterfaceName(const QString& tag) const;

private:
    ZHWResourceInfo();
    // The tag's text, or the tag and the placeholder between the missing markers.
    QString TextOf(const QMap<QString, QString>& texts, const QString& tag,
                   const QString& placeholder = QString()) const;
    void ClearMaps();

    QString mDatasheetFolderName;
    QString mMissingMarker;
    QMap<QString, QString> mUnitNames;
    QMap<QString, QString> mSensorNames;
    QMap<QString, QString> mMeasurementNames;
    QMap<QString, QString> mGenericMeasurementNames;
    QMap<QString, QString> mMeasurementSymbols;
    QMap<QString, QString> mInterfaceNames;
    QMap<QString, QString> mDescriptions;

    static std::unique_ptr<ZHWResourceInfo> sInstance;
};
