#pragma once
#include "ZUnitType.h"
#include <QMap>
#include <QString>
#include <memory>

// Where the hardware resources lie and the localized texts of catalogue tags. For now only the unit
// names; the string-file reader and the other lookups come with the hardware side.
class ZHWResourceInfo
{
public:
    static ZHWResourceInfo* Instance();

    // Empty for no unit, unitless and custom units; the localized text of the unit's catalogue tag, or
    // the tag between "?" markers when it has no text.
    QString GetLocalizedUnitName(ZData::UnitType::Enum unit) const;

private:
    ZHWResourceInfo();

    QString mDatasheetFolderName;
    QString mMissingMarker;
    QMap<QString, QString> mUnitNames;

    static std::unique_ptr<ZHWResourceInfo> sInstance;
};
