/*
 * Picks the language table the application works with and answers its separators, numerals and
 * layout. Initialize reads the system's language and number formats into mSystemSettings, loads
 * the table files into the sorted mAvailableLanguages, then selects one by the requested
 * abbreviation or by the closest match. Selecting copies the table into mApplicationSettings,
 * which the GetApplication getters read. The two system sources can be replaced beforehand; a
 * replacement takes effect when the system settings are next read.
 */
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <clocale>

ZLocaleSettings ZLocaleSettings::sLocaleSettingsInstance;

namespace
{
struct PreferredLanguageEntry
{
    const char* entry;
    int primary;
    int sub;
    const char* abbreviation;
};

// Matched as whole tags against the first preferred language, so de-DE does not find the de row. A
// row's abbreviation may differ from what AbbreviationForLanguageIDs gives for its ids: es is esx
// here, while 10 with 0 gives esl there. FindBestLanguageMatch tries the row's abbreviation first.
const PreferredLanguageEntry kPreferredLanguageTable[] = {
    {"en", 9, 1, "enu"},     {"en-US", 9, 1, "enu"},  {"es", 10, 0, "esx"},    {"de", 7, 0, "dex"},
    {"it", 16, 0, "ita"},    {"pt", 22, 0, "ptb"},    {"nl", 19, 0, "nlx"},    {"da", 6, 0, "dan"},
    {"sv", 29, 0, "sve"},    {"fr", 12, 0, "frf"},    {"tr", 31, 0, "trx"},    {"nb", 20, 1, "nor"},
    {"ru", 25, 0, "rux"},    {"kk", 63, 0, "kkz"},    {"es-ES", 10, 3, "esx"}, {"es-419", 10, 21, "esl"},
    {"fr-CA", 12, 3, "frc"}, {"pt-BR", 22, 1, "ptb"}, {"pt-PT", 22, 2, "ptp"},
};

// Second guess when no table has the system's own abbreviation. The sub id matters for 4, 10, 12
// and 22 only: 10 with 2 gives esm, with 3 esx, and with anything else, 0 included, esl. A primary
// id without a case, such as 63, answers a null string, which SelectByAbbreviation turns down.
QString AbbreviationForLanguageIDs(int primary, int sub)
{
    switch (primary)
    {
    case 1:
        return QStringLiteral("arx");
    case 4:
        return sub == 1 ? QStringLiteral("chx") : QStringLiteral("chz");
    case 6:
        return QStringLiteral("dan");
    case 7:
        return QStringLiteral("dex");
    case 9:
        return QStringLiteral("enu");
    case 10:
        if (sub == 2)
            return QStringLiteral("esm");
        return sub == 3 ? QStringLiteral("esx") : QStringLiteral("esl");
    case 12:
        return sub == 1 ? QStringLiteral("frf") : QStringLiteral("frc");
    case 13:
        return QStringLiteral("heb");
    case 16:
        return QStringLiteral("ita");
    case 17:
        return QStringLiteral("jpn");
    case 18:
        return QStringLiteral("kor");
    case 19:
        return QStringLiteral("nlx");
    case 20:
        return QStringLiteral("nor");
    case 22:
        return sub == 2 ? QStringLiteral("ptp") : QStringLiteral("ptb");
    case 25:
        return QStringLiteral("rux");
    case 29:
        return QStringLiteral("sve");
    case 31:
        return QStringLiteral("trx");
    default:
        return QString();
    }
}

// Takes hexadecimal with or without 0x: "0x0A" and "a" both give 10. Unreadable text gives 0, and
// the caller still marks the key as seen, so a bad id alone does not reject a table.
int ParseHexIdentifier(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? value : 0;
}

// Header keys and the bit each sets once seen.
enum HeaderKey : unsigned
{
    kPrimary = 1u << 0,
    kSub = 1u << 1,
    kDescription = 1u << 2,
    kDescription2 = 1u << 3,
    kAbbreviation = 1u << 4,
    kDecimalPoint = 1u << 5,
    kNumericSeparator = 1u << 6,
    kArgumentSeparator = 1u << 7,
    kHoursMinutes = 1u << 8,
    kMinutesSeconds = 1u << 9,
    kDateSeparator = 1u << 10,
    kDateOrder = 1u << 11,
    k24Hour = 1u << 12,
    kRightToLeft = 1u << 13,
};

const unsigned kRequiredKeys = kPrimary | kSub | kDescription | kDescription2 | kAbbreviation |
                               kDecimalPoint | kArgumentSeparator | kHoursMinutes | kMinutesSeconds |
                               kDateSeparator | kDateOrder | k24Hour | kRightToLeft;
// Reading stops once the optional group separator has been seen too, wherever the rows stand.
const unsigned kAllKeys = kRequiredKeys | kNumericSeparator;
} // namespace

ZLocaleSettings::ZLocaleSettings() = default;
ZLocaleSettings::~ZLocaleSettings() = default;

// Replaces the system's list of interface languages. Only the first entry of the answer is used,
// and an empty answer ends the reading of system settings early.
void ZLocaleSettings::SetPreferredLanguagesSource(PreferredLanguagesSource source)
{
    mPreferredLanguages = std::move(source);
}

// Changes the number formats, numerals and description taken from the system, not its language,
// which comes from the preferred languages.
void ZLocaleSettings::SetSystemLocale(const QLocale& locale)
{
    mSystemLocaleOverride = locale;
    // A flag is needed because a default QLocale is itself a usable locale and cannot mean "not
    // set".
    mHasSystemLocaleOverride = true;
}

// Settings already read stay as they are until the next Initialize.
void ZLocaleSettings::ResetSystemSources()
{
    mPreferredLanguages = nullptr;
    mHasSystemLocaleOverride = false;
    mSystemLocaleOverride = QLocale();
}

// May be called again: the list and the system settings are rebuilt from nothing. The system is
// read before the selection because the fallback match needs its abbreviation and ids.
void ZLocaleSettings::Initialize(const QString& languageCode, bool useSystemNumberFormats)
{
    mAvailableLanguages.clear();
    mSystemSettings = ZAvailableLanguageResource();
    GetSystemSettings();
    // These remain in force when no table can be loaded.
    mApplicationSettings = mSystemSettings;
    ScanLanguageTables();
    mSelectedIndex = 0;
    SetLanguageCode(languageCode);
    // Must follow the selection, which overwrites mApplicationSettings as a whole.
    if (useSystemNumberFormats)
        mApplicationSettings.CopyLocaleFormatStrings(mSystemSettings);
}

void ZLocaleSettings::ScanLanguageTables()
{
    const QString folder = QDir::cleanPath(ZModuleInstance::GetResourcePath().path()) + QDir::separator() +
                           QStringLiteral("Strings");
    const QString pattern = ZModuleInstance::GetModuleName() + QStringLiteral("_*.txt");
    const QDir dir(folder);
    // The directory order decides only between equal descriptions, since the insertion below sorts
    // the rest.
    const QStringList entries = dir.entryList(QStringList{pattern}, QDir::Files, QDir::Unsorted);
    if (entries.isEmpty())
        qDebug() << "WARNING: No candidate resource string files found!";

    for (const QString& entry : entries)
    {
        // A new object for each file, so values read from a rejected table cannot leak into the
        // next one.
        ZAvailableLanguageResource language;
        if (!ExtractLanguageDefinitionFromFile(dir.filePath(entry), language))
            continue;
        // Code-unit order; equal descriptions keep discovery order.
        auto at = mAvailableLanguages.begin();
        while (at != mAvailableLanguages.end() &&
               !(at->GetNativeDescription() > language.GetNativeDescription()))
            ++at;
        mAvailableLanguages.insert(at, language);
    }
    if (mAvailableLanguages.empty())
        qDebug() << "WARNING: No language resource string files found!";
}

// An empty or unknown code falls back to the system's language. The warning appears only when the
// list is empty, because the fallback ends by taking the first table.
void ZLocaleSettings::SetLanguageCode(const QString& code)
{
    if (!code.isEmpty() && ChangeSelectedLanguageByAbbreviation(code))
        return;
    if (!FindBestLanguageMatch(mSystemSettings.GetAbbreviation()))
        qDebug() << "WARNING: Language resource string file did not load!";
}

// The comparison is exact and case-sensitive; if tables share an abbreviation, the first in
// description order wins.
bool ZLocaleSettings::ChangeSelectedLanguageByAbbreviation(const QString& abbreviation)
{
    for (size_t i = 0; i < mAvailableLanguages.size(); ++i)
    {
        if (mAvailableLanguages[i].GetAbbreviation() == abbreviation)
            return ChangeSelectedLanguageByIndex(i);
    }
    return false;
}

// An index out of range leaves the current selection untouched.
bool ZLocaleSettings::ChangeSelectedLanguageByIndex(unsigned long index)
{
    if (index >= mAvailableLanguages.size())
        return false;
    // This also discards number formats that Initialize copied from the system earlier.
    mApplicationSettings = mAvailableLanguages[index];
    // The table files have no rows for numerals, so the system's choice is put back after the
    // copy.
    mApplicationSettings.SetUsesEuropeanNumerals(mSystemSettings.GetUsesEuropeanNumerals());
    mApplicationSettings.SetNonEuropeanNumerals(mSystemSettings.GetNonEuropeanNumerals());
    mSelectedIndex = static_cast<int>(index);
    return true;
}

// The empty check matters: an unrecognised system language may yield an empty abbreviation, which
// would otherwise match a table whose abbreviation row is blank.
bool ZLocaleSettings::SelectByAbbreviation(const QString& abbreviation)
{
    return !abbreviation.isEmpty() && ChangeSelectedLanguageByAbbreviation(abbreviation);
}

// Goes from the closest match to the loosest: the abbreviation, the one derived from the system
// ids, the same first two letters, enu, then the first table. For pt-PT with only ptb and enu
// installed, both exact tries look for ptp and fail, and the prefix pt then picks ptb.
bool ZLocaleSettings::FindBestLanguageMatch(const QString& abbreviation)
{
    if (SelectByAbbreviation(abbreviation))
        return true;
    if (SelectByAbbreviation(AbbreviationForLanguageIDs(mSystemSettings.GetPrimaryLanguageID(),
                                                        mSystemSettings.GetSubLanguageID())))
        return true;
    const QString prefix = abbreviation.left(2).toLower();
    if (!prefix.isEmpty())
    {
        for (size_t i = 0; i < mAvailableLanguages.size(); ++i)
        {
            // Only the prefix was lowered, so a table abbreviation in capitals does not match at
            // this step.
            if (mAvailableLanguages[i].GetAbbreviation().left(2) == prefix)
                return ChangeSelectedLanguageByIndex(i);
        }
    }
    if (SelectByAbbreviation(QStringLiteral("enu")))
        return true;
    // Fails only when no table was loaded.
    return ChangeSelectedLanguageByIndex(0);
}

// Fields without a source here keep their earlier values, so Initialize resets mSystemSettings
// first.
void ZLocaleSettings::GetSystemSettings()
{
    // Wide characters in the log are written as UTF-8; C.UTF-8 exists where en_US is not generated.
    if (!std::setlocale(LC_CTYPE, "en_US.UTF-8"))
        std::setlocale(LC_CTYPE, "C.UTF-8");

    const QStringList preferred =
        mPreferredLanguages ? mPreferredLanguages() : QLocale::system().uiLanguages();
    // The number formats are not read either in this case, even with a locale override.
    if (preferred.isEmpty())
        return;

    const QString first = preferred.first();
    for (const PreferredLanguageEntry& row : kPreferredLanguageTable)
    {
        if (first == QLatin1String(row.entry))
        {
            mSystemSettings.SetPrimaryLanguageID(row.primary);
            mSystemSettings.SetSubLanguageID(row.sub);
            mSystemSettings.SetAbbreviation(QLatin1String(row.abbreviation));
            break;
        }
    }

    // Formats are taken from the locale independently of the language matched above, so English
    // text can go with a decimal comma.
    const QLocale locale = mHasSystemLocaleOverride ? mSystemLocaleOverride : QLocale::system();
    mSystemSettings.SetNativeDescription(locale.name());
    // Both tests are needed: an Arabic locale may use European digits, and other languages with
    // digits of their own are not switched here.
    if (locale.zeroDigit() != QLatin1Char('0') && locale.language() == QLocale::Arabic)
    {
        mSystemSettings.SetUsesEuropeanNumerals(false);
        QString digits;
        // The Arabic-Indic digits in ascending order, so a digit's value is its index in the
        // string.
        for (ushort c = 0x0660; c <= 0x0669; ++c)
            digits.append(QChar(c));
        mSystemSettings.SetNonEuropeanNumerals(digits);
    }
    const QString decimalPoint(locale.decimalPoint());
    mSystemSettings.SetDecimalPoint(decimalPoint);
    // With a decimal comma, a comma between arguments would be ambiguous: 1,5;2 is two arguments,
    // while 1,5,2 could be read several ways.
    mSystemSettings.SetArgumentSeparator(decimalPoint == QLatin1String(",") ? QStringLiteral(";")
                                                                            : QStringLiteral(","));
    mSystemSettings.SetNumericSeperator(QString(locale.groupSeparator()));
}

// Reads rows of key, an ignored middle field and value, separated by tabs. Rows may come in any
// order and unknown keys are skipped. When it answers false, `language` may be partly filled and
// must be discarded.
bool ZLocaleSettings::ExtractLanguageDefinitionFromFile(const QString& path,
                                                        ZAvailableLanguageResource& language)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // UTF-8 is the fallback: a byte order mark for another Unicode encoding takes precedence.
    stream.setAutoDetectUnicode(true);

    unsigned seen = 0;
    QString line;
    // The mask is tested first, so nothing is read past the last header row needed. A table
    // without a group separator is read to its end.
    while ((seen & kAllKeys) != kAllKeys && stream.readLineInto(&line))
    {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Besides blank lines this drops a row whose value contains a tab, as it splits into four
        // fields.
        if (fields.size() != 3)
            continue;
        const QString& key = fields[0];
        const QString& value = fields[2];
        if (key == QLatin1String("STR_PRIMARY_LANGUAGE_ID"))
        {
            language.SetPrimaryLanguageID(ParseHexIdentifier(value));
            seen |= kPrimary;
        }
        else if (key == QLatin1String("STR_SUB_LANGUAGE_ID"))
        {
            language.SetSubLanguageID(ParseHexIdentifier(value));
            seen |= kSub;
        }
        else if (key == QLatin1String("STR_NATIVE_LANGUAGE_DESCRIPTION"))
        {
            language.SetNativeDescription(value);
            seen |= kDescription;
        }
        else if (key == QLatin1String("STR_NATIVE_LANGUAGE_DESCRIPTION2"))
        {
            language.SetNativeDescription2(value);
            seen |= kDescription2;
        }
        else if (key == QLatin1String("STR_NATIVE_LANGUAGE_ABBREVIATION"))
        {
            language.SetAbbreviation(value);
            seen |= kAbbreviation;
        }
        else if (key == QLatin1String("STR_DECIMAL_POINT"))
        {
            language.SetDecimalPoint(value);
            seen |= kDecimalPoint;
        }
        else if (key == QLatin1String("STR_NUMERIC_SEPERATOR"))
        {
            // A group separator equal to the decimal point would make numbers ambiguous.
            const bool clashes = (seen & kDecimalPoint) && value == language.GetDecimalPoint();
            language.SetNumericSeperator(clashes ? QStringLiteral(" ") : value);
            seen |= kNumericSeparator;
        }
        else if (key == QLatin1String("STR_FUNCTION_ARGUMENT_SEPARATOR"))
        {
            language.SetArgumentSeparator(value);
            seen |= kArgumentSeparator;
        }
        else if (key == QLatin1String("STR_HOURS_MINUTES_SEPARATOR"))
        {
            language.SetHoursMinutesSeparator(value);
            seen |= kHoursMinutes;
        }
        else if (key == QLatin1String("STR_MINUTES_SECONDS_SEPARATOR"))
        {
            language.SetMinutesSecondsSeparator(value);
            seen |= kMinutesSeconds;
        }
        else if (key == QLatin1String("STR_NUMERIC_DATE_SEPARATOR"))
        {
            language.SetNumericDateSeparator(value);
            seen |= kDateSeparator;
        }
        else if (key == QLatin1String("STR_DEFAULT_DATE_COMPONENT_ORDER"))
        {
            language.SetDateComponentOrder(value);
            seen |= kDateOrder;
        }
        else if (key == QLatin1String("STR_24_HOUR_CLOCK_BOOLEAN"))
        {
            // Any text but exactly True reads as false.
            language.Set24HourClock(value == QLatin1String("True"));
            seen |= k24Hour;
        }
        else if (key == QLatin1String("STR_UI_LAYOUT_RIGHT_TO_LEFT"))
        {
            language.SetUsesRightToLeftLayout(value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
            seen |= kRightToLeft;
        }
    }

    // One missing required row rejects the whole table, which then never reaches the list of
    // languages.
    if ((seen & kRequiredKeys) != kRequiredKeys)
        return false;
    language.SetFilePath(path);
    return true;
}

// Like the getters below, reads the current selection, so a caller that keeps the answer must ask
// again after a language change.
QString ZLocaleSettings::GetApplicationDecimalPoint() const
{
    return mApplicationSettings.GetDecimalPoint();
}

QString ZLocaleSettings::GetApplicationNumericSeperator() const
{
    return mApplicationSettings.GetNumericSeperator();
}

QString ZLocaleSettings::GetApplicationArgumentSeparator() const
{
    return mApplicationSettings.GetArgumentSeparator();
}

QString ZLocaleSettings::GetApplicationHoursMinutesSeparator() const
{
    return mApplicationSettings.GetHoursMinutesSeparator();
}

QString ZLocaleSettings::GetApplicationMinutesSecondsSeparator() const
{
    return mApplicationSettings.GetMinutesSecondsSeparator();
}

QString ZLocaleSettings::GetApplicationNumericDateSeparator() const
{
    return mApplicationSettings.GetNumericDateSeparator();
}

QString ZLocaleSettings::GetApplicationDateComponentOrder() const
{
    return mApplicationSettings.GetDateComponentOrder();
}

bool ZLocaleSettings::GetApplication24HourClock() const
{
    return mApplicationSettings.Get24HourClock();
}

bool ZLocaleSettings::GetApplicationUsesEuropeanNumerals() const
{
    return mApplicationSettings.GetUsesEuropeanNumerals();
}

bool ZLocaleSettings::GetApplicationUsesRightToLeftLayout() const
{
    return mApplicationSettings.GetUsesRightToLeftLayout();
}

QString ZLocaleSettings::GetApplicationNonEuropeanNumerals() const
{
    return mApplicationSettings.GetNonEuropeanNumerals();
}

QString ZLocaleSettings::GetApplicationLanguageAbbreviation() const
{
    return mApplicationSettings.GetAbbreviation();
}

// The bare abbreviation, such as enu, without underscore or extension.
QString ZLocaleSettings::GetCompleteFilenameSuffix() const
{
    return mApplicationSettings.GetAbbreviation();
}

// Packs both ids the way a Windows LANGID does, primary in the low ten bits and sub above them: 10
// with 3 gives 10 + 3072 = 3082. The primary id must stay below 1024 or it runs into the sub id.
unsigned short ZLocaleSettings::GetApplicationLanguageID() const
{
    return static_cast<unsigned short>(mApplicationSettings.GetPrimaryLanguageID() +
                                       mApplicationSettings.GetSubLanguageID() * 1024);
}

// Follows the selected table, not the numerals in use: an arx table answers true even with
// European digits.
bool ZLocaleSettings::GetApplicationUsesX10ExponentialNotationOnly() const
{
    return mApplicationSettings.GetAbbreviation() == QLatin1String("arx");
}

// The index is a place in the sorted list, the same that ChangeSelectedLanguageByIndex takes; one
// out of range gives a null string.
QString ZLocaleSettings::GetLanguageAbbreviation(int index) const
{
    if (index < 0 || index >= GetNumAvailableLanguages())
        return QString();
    return mAvailableLanguages[static_cast<size_t>(index)].GetAbbreviation();
}

// Fills `names` in list order, so a position in it can be passed to ChangeSelectedLanguageByIndex
// until the next Initialize rebuilds the list. The answer is the selected position; after an
// Initialize that found no table it is 0 although `names` is empty.
int ZLocaleSettings::GetAvailablePrimaryLanguageNames(QStringList& names, bool useSecondDescription) const
{
    names.clear();
    const bool markDirection = !mApplicationSettings.GetUsesRightToLeftLayout();
    for (const ZAvailableLanguageResource& language : mAvailableLanguages)
    {
        QString name =
            useSecondDescription ? language.GetNativeDescription2() : language.GetNativeDescription();
        // U+202B and U+202A start right-to-left and left-to-right embedding, so each name keeps
        // its own direction within a left-to-right interface. The mark becomes part of the string,
        // so a marked name no longer equals the table's description.
        if (markDirection)
            name.prepend(QChar(language.GetUsesRightToLeftLayout() ? 0x202B : 0x202A));
        names.append(name);
    }
    return mSelectedIndex;
}
