#include "ZHWResourceInfo.h"
#include "DatasheetManager.h"

using ZData::UnitType;

std::unique_ptr<ZHWResourceInfo> ZHWResourceInfo::sInstance;

ZHWResourceInfo::ZHWResourceInfo()
    : mDatasheetFolderName(QStringLiteral("Sensors")), mMissingMarker(QStringLiteral("?"))
{
}

ZHWResourceInfo* ZHWResourceInfo::Instance()
{
    if (!sInstance)
        sInstance.reset(new ZHWResourceInfo());
    return sInstance.get();
}

QString ZHWResourceInfo::GetLocalizedUnitName(UnitType::Enum unit) const
{
    if (unit == UnitType::None || unit == UnitType::Unitless || UnitType::IsCustomUnitType(unit))
        return QString();
    const QString tag = DatasheetManager::instance()->GetUnitTagFromUnitType(unit);
    if (tag.isEmpty())
    {
        const int v = static_cast<int>(unit);
        return mMissingMarker + QStringLiteral("unit") + QString::number(v >> 8) + QLatin1Char(':') +
               QString::number(v & 0xFF) + mMissingMarker;
    }
    return TextOf(mUnitNames, tag);
}

QString ZHWResourceInfo::GetLocalizedSensorMeasurementName(const QString& tag) const
{
    return tag.isEmpty() ? QString() : TextOf(mMeasurementNames, tag);
}

QString ZHWResourceInfo::GetLocalizedMeasurementSymbolName(const QString& tag) const
{
    return tag.isEmpty() ? QString() : TextOf(mMeasurementSymbols, tag);
}

QString ZHWResourceInfo::TextOf(const QMap<QString, QString>& texts, const QString& tag) const
{
    const QString text = texts.value(tag);
    return text.isEmpty() ? mMissingMarker + tag + mMissingMarker : text;
}
