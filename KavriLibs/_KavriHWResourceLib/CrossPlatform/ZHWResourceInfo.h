#pragma once
#include "ZUnitType.h"
#include <QMap>
#include <QString>
#include <memory>

// Where the hardware resources lie and the localized texts of catalogue tags: unit, measurement and
// symbol names.
class ZHWResourceInfo
{
public:
    static ZHWResourceInfo* Instance();

    // Empty for no unit, unitless and custom units; the localized text of the unit's catalogue tag, or
    // the tag between "?" markers when it has no text.
    QString GetLocalizedUnitName(ZData::UnitType::Enum unit) const;
    // Empty for an empty tag; the localized text of the tag, or the tag between "?" markers.
    QString GetLocalizedSensorMeasurementName(const QString& tag) const;
    QString GetLocalizedMeasurementSymbolName(const QString& tag) const;

private:
    ZHWResourceInfo();
    // The tag's text, or the tag between the missing markers.
    QString TextOf(const QMap<QString, QString>& texts, const QString& tag) const;

    QString mDatasheetFolderName;
    QString mMissingMarker;
    QMap<QString, QString> mUnitNames;
    QMap<QString, QString> mMeasurementNames;
    QMap<QString, QString> mMeasurementSymbols;

    static std::unique_ptr<ZHWResourceInfo> sInstance;
};
