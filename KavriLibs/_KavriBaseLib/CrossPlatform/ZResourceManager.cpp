/*
 * Reads tab-separated text resources into lookup tables: strings by number, and calculator tokens
 * by number with one column per language. Both loaders open their file through one helper and skip
 * empty lines and lines that start with a slash. The token file is read by two loops over the same
 * stream: the first looks for the LanguagePairs line, whose languages give the token columns their
 * meaning, and the second reads the tokens after it. The getters only look things up, so a load
 * has to come first.
 */
#include "ZResourceManager.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <iterator>

ZResourceManager ZResourceManager::sInstance;

namespace
{
const QChar kLineFeedSymbol(0x240A);
const QChar kZeroWidthSpace(0x200B);
const QChar kRightToLeftMark(0x200F);

// The stream only points to the file, so callers declare the file first; it is then destroyed last
// and outlives the stream.
bool OpenTextStream(QFile& file, QTextStream& stream)
{
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    stream.setDevice(&file);
    stream.setCodec("UTF-8");
    // A byte order mark for UTF-16 or UTF-32 at the start of the file overrides the UTF-8 setting.
    stream.setAutoDetectUnicode(true);
    return true;
}

bool IsSkippedLine(const QString& line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char('/'));
}

// Base 10 is fixed, so "010" is ten, not octal, and "0x10" fails and sets ok to false.
int ParseNumberField(const QString& field, bool* ok)
{
    return field.trimmed().toInt(ok, 10);
}
} // namespace

ZResourceManager::ZResourceManager() = default;
ZResourceManager::~ZResourceManager() = default;

// With the name "Strings/app", extension "txt" and suffix "tha" the result ends in
// "Strings/app_tha.txt"; without the suffix flag it ends in "Strings/app.txt".
QString ZResourceManager::BuildResourceFileName(const QString& name, const QString& extension,
                                                const QString& suffix, bool withSuffix)
{
    QString path = ZModuleInstance::GetResourcePath().path() + QDir::separator() + name;
    if (withSuffix)
        path += QLatin1Char('_') + suffix;
    return path + QLatin1Char('.') + extension;
}

bool ZResourceManager::LoadLanguageResources(const QString& baseName)
{
    const QString suffix = ZLocaleSettings::sLocaleSettingsInstance.GetCompleteFilenameSuffix();
    return LoadStringTableFile(
        BuildResourceFileName(QStringLiteral("Strings/") + baseName, QStringLiteral("txt"), suffix, true),
        suffix);
}

bool ZResourceManager::LoadStringTableFile(const QString& path, const QString& languageSuffix)
{
    // Cleared before the file is opened, so after a failed load the lookups report unknown numbers
    // instead of texts in the previous language.
    mStrings.clear();
    QFile file(path);
    QTextStream stream;
    if (!OpenTextStream(file, stream))
        return false;

    // Only the Thai table uses "~", to mark line-break opportunities.
    const QChar mark = languageSuffix == QLatin1String("tha") ? kZeroWidthSpace : kRightToLeftMark;
    QString line;
    while (stream.readLineInto(&line))
    {
        if (IsSkippedLine(line))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Fields are name, number and optional text. A text that itself contains a tab gives four
        // fields, and the whole line is dropped.
        if (fields.size() != 2 && fields.size() != 3)
            continue;
        bool ok = false;
        const int number = ParseNumberField(fields[1], &ok);
        if (!ok)
            continue;
        if (fields.size() == 2)
        {
            // Stored as an empty text, so that a lookup can tell a known number without text from
            // an unknown one.
            mStrings.insert(number, QString());
            continue;
        }
        QString text = fields[2];
        text.replace(QLatin1Char('~'), mark);
        // The visible symbol stands for a real line break, which could not appear in the file
        // without ending the record.
        text.replace(kLineFeedSymbol, QLatin1Char('\n'));
        if (mShowStringNames)
            text += QLatin1Char('(') + fields[0] + QLatin1Char(')');
        // When a number occurs twice, the later line replaces the earlier one.
        mStrings.insert(number, text);
    }
    return true;
}

QString ZResourceManager::LoadStringResource(unsigned int number) const
{
    const auto it = mStrings.constFind(static_cast<int>(number));
    if (it == mStrings.constEnd())
        return QStringLiteral("bad resource ID");
    return it.value();
}

QList<int> ZResourceManager::GetStringNumbers() const
{
    QList<int> numbers = mStrings.keys();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool ZResourceManager::LoadCalculatorTokenResources(const QString& baseName)
{
    return LoadCalculatorTokenFile(
        BuildResourceFileName(QStringLiteral("Strings/") + baseName + QStringLiteral("_calc_tokens"),
                              QStringLiteral("txt"), QString(), false));
}

bool ZResourceManager::LoadCalculatorTokenFile(const QString& path)
{
    QFile file(path);
    QTextStream stream;
    if (!OpenTextStream(file, stream))
        return false;

    // Unlike the string table, these are cleared only once the file is open: a file that cannot be
    // opened leaves the old tables in use, while one without a LanguagePairs line leaves them
    // empty.
    mLanguageIDs.clear();
    mCalculatorTokens.clear();
    mLegacyTokens.clear();

    QString line;
    bool foundPairs = false;
    while (stream.readLineInto(&line))
    {
        if (IsSkippedLine(line))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.first() != QLatin1String("LanguagePairs"))
            continue;
        if (fields.size() < 2)
            return false;
        for (int i = 1; i < fields.size(); ++i)
        {
            const QStringList pair = fields[i].split(QLatin1Char(','));
            if (pair.size() != 2)
                continue;
            bool okPrimary = false;
            bool okSub = false;
            // Both parts are hexadecimal: "09,01" gives primary 9 and sub 1, which combine below
            // to 1 * 1024 + 9 = 1033, or 0x0409.
            const int primary = pair[0].trimmed().toInt(&okPrimary, 16);
            const int sub = pair[1].trimmed().toInt(&okSub, 16);
            // A 16-bit language identifier: the primary language in the low 10 bits, the sub-language
            // above; numbers that do not fit would wrap into another language.
            if (okPrimary && okSub && primary >= 0 && primary < kPrimaryLanguageLimit && sub >= 0 &&
                sub < kSubLanguageLimit)
                mLanguageIDs.append(static_cast<unsigned short>(sub * kPrimaryLanguageLimit + primary));
        }
        foundPairs = true;
        // The stream now stands just after this line, and the next loop continues from there.
        // Token lines placed before LanguagePairs are therefore never read.
        break;
    }
    if (!foundPairs)
        return false;

    while (stream.readLineInto(&line))
    {
        if (IsSkippedLine(line))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 3)
            continue;
        bool ok = false;
        const int number = ParseNumberField(fields[1], &ok);
        if (!ok)
            continue;
        if (fields[0].startsWith(QLatin1String("STR_CALCULATOR_FUNCTION_TOKEN")))
        {
            // Dropping name and number makes entry 0 the first language column, in step with
            // mLanguageIDs[0].
            mCalculatorTokens.insert(static_cast<unsigned int>(number), fields.mid(2));
        }
        else if (fields[0].startsWith(QLatin1String("STR_LD19_CALCULATOR_FUNCTION_TOKEN")))
        {
            // Column k belongs to language k - 2, and columns beyond the known languages are
            // ignored. One line can add several records, one for each filled column.
            for (int k = 2; k < fields.size() && k - 2 < mLanguageIDs.size(); ++k)
            {
                if (fields[k].isEmpty())
                    continue;
                mLegacyTokens.push_back(LegacyToken{number, mLanguageIDs[k - 2], fields[k]});
            }
        }
    }
    return true;
}

QStringList ZResourceManager::GetCalculatorTokenListByID(unsigned int number) const
{
    QStringList texts = mCalculatorTokens.value(number);
    if (texts.isEmpty())
        return texts;
    // Languages without a column of their own get the last text: with three languages, a line
    // holding only "SIN" yields SIN, SIN, SIN. The empty case has to return first, because last()
    // needs an entry. The padding changes a copy, not the table.
    while (texts.size() < mLanguageIDs.size())
        texts.append(texts.last());
    return texts;
}

QStringList ZResourceManager::GetCalculatorTokenListByIndex(int index, unsigned int& number) const
{
    if (index < 0 || index >= mCalculatorTokens.size())
        return QStringList();
    auto it = mCalculatorTokens.constBegin();
    // The index is a position in the container, not a token number, and is reached by stepping
    // from the start. The number is written only when the index is valid.
    std::advance(it, index);
    number = it.key();
    return GetCalculatorTokenListByID(number);
}

bool ZResourceManager::GetCalculatorLegacyTokenByIndex(int index, QString& name, unsigned short& language,
                                                       QString& legacyText) const
{
    if (index < 0 || index >= GetNumCalculatorLegacyTokens())
        return false;
    const LegacyToken& record = mLegacyTokens[static_cast<size_t>(index)];
    const QStringList texts = GetCalculatorTokenListByID(static_cast<unsigned int>(record.number));
    // A legacy record is joined to the current tokens by number. False can thus also mean that no
    // current token has this number, so a loop over all records should run to
    // GetNumCalculatorLegacyTokens() and not stop at the first false. The output arguments are
    // then untouched.
    if (texts.isEmpty())
        return false;
    name = texts.first();
    language = record.language;
    legacyText = record.text;
    return true;
}
