/*
 * Builds resource paths and turns catalogue tags into localized texts. Initialize empties the
 * maps, and BuildStringMaps fills them from the string file of the current language, one map per
 * section. Lookups by number first ask DatasheetManager for the tag and then use the map, mostly
 * through TextOf, which marks a missing text. A language without a readable file raises no error:
 * the maps stay empty and lookups show markers or bare tags, just as they do before Initialize has
 * run.
 */
#include "ZHWResourceInfo.h"
#include "DatasheetManager.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextCodec>

using ZData::UnitType;

std::unique_ptr<ZHWResourceInfo> ZHWResourceInfo::sInstance;

ZHWResourceInfo::ZHWResourceInfo()
    : mDatasheetFolderName(QStringLiteral("Sensors")), mMissingMarker(QStringLiteral("?"))
{
}

// Created on first use, without a lock and with empty maps. FreeInstance leaves earlier pointers
// dangling, and the object made by the next call needs Initialize again.
ZHWResourceInfo* ZHWResourceInfo::Instance()
{
    if (!sInstance)
        sInstance.reset(new ZHWResourceInfo());
    return sInstance.get();
}

void ZHWResourceInfo::FreeInstance()
{
    sInstance.reset();
}

void ZHWResourceInfo::ClearMaps()
{
    mUnitNames.clear();
    mSensorNames.clear();
    mMeasurementNames.clear();
    mGenericMeasurementNames.clear();
    mMeasurementSymbols.clear();
    mInterfaceNames.clear();
    mDescriptions.clear();
}

void ZHWResourceInfo::Initialize()
{
    ClearMaps();
    BuildStringMaps();
}

// The match is exact and minds case. An empty suffix ends the loop at once and is refused.
bool ZHWResourceInfo::IsKnownLanguageSuffix(const QString& suffix)
{
    const ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    for (int i = 0; i < locale.GetNumAvailableLanguages() && !suffix.isEmpty(); ++i)
    {
        if (locale.GetLanguageAbbreviation(i) == suffix)
            return true;
    }
    return false;
}

// Adds to the maps without emptying them, so entries of a former language stay unless Initialize
// cleared them first. An unknown suffix or a file that does not open leaves the maps as they are.
void ZHWResourceInfo::BuildStringMaps()
{
    // The suffix comes from the settings or the command line and becomes part of a path.
    const QString suffix = ZLocaleSettings::sLocaleSettingsInstance.GetCompleteFilenameSuffix();
    if (!IsKnownLanguageSuffix(suffix))
        return;
    QFile file(GetSensorDataSheetPath() + QStringLiteral("DatasheetStrings_") + suffix +
               QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    ReadStringFile(file.readAll());
}

// Splits the text into lines, cuts long ones into pieces and hands each to takeLine, which
// remembers the current section from line to line. When a tag repeats within a section, the later
// text wins.
void ZHWResourceInfo::ReadStringFile(const QByteArray& content)
{
    // A byte order mark selects the encoding; without one the content is read as UTF-8.
    const QTextCodec* codec = QTextCodec::codecForUtfText(content, QTextCodec::codecForName("UTF-8"));
    const QString text = codec->toUnicode(content);

    struct Section
    {
        const char* header;
        QMap<QString, QString>* map;
    };
    const Section sections[] = {
        {"[UnitStrings]", &mUnitNames},
        {"[SensorStrings]", &mSensorNames},
        {"[MeasurementStrings]", &mMeasurementNames},
        {"[GenericMeasurementStrings]", &mGenericMeasurementNames},
        {"[SymbolStrings]", &mMeasurementSymbols},
        {"[InterfaceStrings]", &mInterfaceNames},
        {"[DescriptionStrings]", &mDescriptions},
    };
    QMap<QString, QString>* current = nullptr;
    const auto takeLine = [&](const QString& line)
    {
        for (const Section& s : sections)
        {
            if (line == QLatin1String(s.header))
            {
                current = s.map;
                return;
            }
        }
        // The first '=' splits the line, so "a=b=c" stores "b=c" under "a", and nothing is
        // trimmed. Lines without '=', with nothing before it, or ahead of the first header are
        // skipped.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || !current)
            return;
        current->insert(line.left(equals), line.mid(equals + 1));
    };

    const int size = text.size();
    int start = 0;
    while (start < size)
    {
        int end = text.indexOf(QLatin1Char('\n'), start);
        // Fixed before a carriage return is cut from `end`, so the next line still starts behind
        // the line feed. Without that cut, headers in files with CRLF line ends would not match.
        const int next = end < 0 ? size : end + 1;
        if (end < 0)
            end = size;
        else if (end > start && text.at(end - 1) == QLatin1Char('\r'))
            --end;
        // A read takes at most kMaxLineLength characters; the rest of the line is read as the next one.
        int pos = start;
        do
        {
            // A surrogate pair counts as one character and is not split. A line of 300 plain
            // characters is taken as 256 and then 44, and the second piece is stored only if it
            // looks like an entry itself.
            int cut = pos;
            for (int chars = 0; cut < end && chars < kMaxLineLength; ++chars)
                cut += (text.at(cut).isHighSurrogate() && cut + 1 < end && text.at(cut + 1).isLowSurrogate())
                           ? 2
                           : 1;
            takeLine(text.mid(pos, cut - pos));
            pos = cut;
        } while (pos < end);
        start = next;
    }
}

QString ZHWResourceInfo::GetSensorDataSheetPath() const
{
    const QString common = ZModuleInstance::GetCommonResourcePath();
    qDebug().noquote() << QStringLiteral("commonResourceDir = \"") + common + QLatin1Char('"');
    qDebug().noquote() << QStringLiteral("mDatasheetFolderName = \"") + mDatasheetFolderName +
                              QLatin1Char('"');
    return common + QLatin1Char('/') + mDatasheetFolderName + QLatin1Char('/');
}

QString ZHWResourceInfo::GetFirmwarePath() const
{
    const QString common = QDir::cleanPath(QDir(ZModuleInstance::GetCommonResourcePath()).absolutePath());
    return common + QStringLiteral("/Firmware/");
}

QString ZHWResourceInfo::GetHardwareImagePath() const
{
    QString common = ZModuleInstance::GetCommonResourcePath();
    // Several trailing separators are removed too: "/res//" gives "/res/Hardware/".
    while (common.endsWith(QLatin1Char('/')))
        common.chop(1);
    return common + QStringLiteral("/Hardware/");
}

// Icon 0 means none. The path is only put together, ending in "Icon12.ico" for icon 12; whether
// the file exists is not checked.
QString ZHWResourceInfo::GetSensorIconFileName(int sensorID) const
{
    const int icon = DatasheetManager::instance()->FindIconID(sensorID);
    if (icon == 0)
        return QString();
    return GetHardwareImagePath() + QStringLiteral("Icon") + QString::number(icon) + QStringLiteral(".ico");
}

QString ZHWResourceInfo::GetLocalizedSensorName(const QString& tag) const
{
    // An empty tag is not caught here and gives "?%1?".
    return TextOf(mSensorNames, tag, QStringLiteral("%1"));
}

QString ZHWResourceInfo::GetLocalizedSensorName(int sensorID) const
{
    const QString tag = DatasheetManager::instance()->GetSensorNameTagFromID(sensorID);
    if (tag.isEmpty())
        return mMissingMarker + QStringLiteral("sensor") + QString::number(sensorID) + mMissingMarker;
    return TextOf(mSensorNames, tag);
}

QString ZHWResourceInfo::GetLocalizedUnitName(UnitType::Enum unit) const
{
    if (unit == UnitType::None || unit == UnitType::Unitless || UnitType::IsCustomUnitType(unit))
        return QString();
    const QString tag = DatasheetManager::instance()->GetUnitTagFromUnitType(unit);
    if (tag.isEmpty())
    {
        // The group sits above the low eight bits: 0x0203 shows as "?unit2:3?".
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

QString ZHWResourceInfo::GetLocalizedDescription(const QString& tag) const
{
    return tag.isEmpty() ? QString() : TextOf(mDescriptions, tag);
}

QString ZHWResourceInfo::GetLocalizedGenericMeasurementName(const QString& tag) const
{
    // A text given for "None" in the string file is shown like that of other tags.
    if (tag.isEmpty() || (tag == QLatin1String("None") && mGenericMeasurementNames.value(tag).isEmpty()))
        return QString();
    return TextOf(mGenericMeasurementNames, tag);
}

QString ZHWResourceInfo::GetLocalizedGenericMeasurementName(int genericType) const
{
    return GetLocalizedGenericMeasurementName(
        DatasheetManager::instance()->GetGenericMeasurementTagFromType(genericType));
}

QString ZHWResourceInfo::GetLocalizedInterfaceName(const QString& tag) const
{
    const QString text = mInterfaceNames.value(tag);
    return text.isEmpty() ? tag : text;
}

QString ZHWResourceInfo::TextOf(const QMap<QString, QString>& texts, const QString& tag,
                                const QString& placeholder) const
{
    // value() adds no entry for an unknown tag. A line "Foo=" stores an empty text, which counts
    // as missing and shows as "?Foo?".
    const QString text = texts.value(tag);
    return text.isEmpty() ? mMissingMarker + tag + placeholder + mMissingMarker : text;
}
