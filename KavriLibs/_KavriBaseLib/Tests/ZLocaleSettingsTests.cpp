/*
 * Checks which string tables ZLocaleSettings offers, how it orders them, which one it selects and
 * which formats it then reports. The tests read either the tables in the Qt resources or a
 * temporary folder they fill themselves; both kinds redirect the static name and path in
 * ZModuleInstance through ResourceFolderScope. Each test supplies its own preferred languages and
 * system locale before it calls Initialize, so results do not hang on the machine's settings.
 * Later calls to ChangeSelectedLanguageByAbbreviation then show what a table alone provides.
 */
#include "StringTableFiles.h"
#include "TempFolderFixture.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>

namespace
{
using KavriTest::LanguageHeader;
using KavriTest::WriteStringTable;

// Points the resource folder at `folder` for one test and puts the module name and paths back after.
class ResourceFolderScope
{
public:
    // The initialiser list reads the old name and path before the body replaces them. Scopes can
    // therefore nest, as long as the inner one is destroyed first.
    explicit ResourceFolderScope(const QString& folder)
        : mOldName(ZModuleInstance::GetModuleName()), mOldPath(ZModuleInstance::GetResourcePath())
    {
        // The name is also the file prefix of the tables: TablePath builds "Kinejump_enu.txt" for
        // "enu", and a table with another prefix is not offered.
        ZModuleInstance::SetModuleName("Kinejump");
        ZModuleInstance::SetResourcePath(QDir(folder));
    }
    ~ResourceFolderScope()
    {
        ZModuleInstance::SetModuleName(mOldName);
        ZModuleInstance::SetResourcePath(mOldPath);
    }

private:
    QString mOldName;
    QDir mOldPath;
};

// Must run before Initialize, which reads both sources. The lambda keeps its own copy of the list,
// so a caller may pass a temporary.
void UseSystem(ZLocaleSettings& settings, const QStringList& preferred, const QLocale& locale = QLocale::c())
{
    settings.SetPreferredLanguagesSource([preferred] { return preferred; });
    settings.SetSystemLocale(locale);
}

// Uses a fresh ZLocaleSettings on each call, so no selection carries over between cases. An empty
// code stands for no language on the command line.
QString SelectedFor(const QStringList& preferred, const QString& code = QString())
{
    ZLocaleSettings settings;
    UseSystem(settings, preferred);
    settings.Initialize(code, true);
    return settings.GetApplicationLanguageAbbreviation();
}

class ZLocaleSettingsShippedTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so as a plain member the scope covers
    // exactly one test.
    ResourceFolderScope mScope{":/Resources"};
};

class ZLocaleSettingsFolderTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        QDir().mkpath(PathOf("res/Strings"));
        // Held by pointer because the path comes from PathOf and is first asked for after the base
        // set-up has run.
        mScope = std::make_unique<ResourceFolderScope>(PathOf("res"));
    }
    void TearDown() override
    {
        // Without this the old name and path would come back only when the fixture is destroyed,
        // after the base tear-down.
        mScope.reset();
        TempFolderFixture::TearDown();
    }
    QString TablePath(const QString& abbreviation) const
    {
        return PathOf("res/Strings/Kinejump_" + abbreviation + ".txt");
    }
    // QFile::copy does not overwrite, so a table can be copied once per test. A failed ASSERT
    // leaves only this helper; the calling test carries on.
    void CopyShipped(const QString& abbreviation) const
    {
        ASSERT_TRUE(
            QFile::copy(":/Resources/Strings/Kinejump_" + abbreviation + ".txt", TablePath(abbreviation)));
    }

    std::unique_ptr<ResourceFolderScope> mScope;
};
} // namespace

TEST_F(ZLocaleSettingsShippedTest, ShippedLanguagesSortByNativeDescription)
{
    ZLocaleSettings settings;
    UseSystem(settings, {"en-US"});
    settings.Initialize(QString(), true);

    // The order follows the names, not the abbreviations: ces comes after trx because its name
    // starts with "č", whose code lies above all ASCII letters. ArabicLayoutAndLanguageNames
    // relies on these positions: enu is 2, ces 19 and arx 22.
    const QStringList expected = {"dan", "dex", "enu", "esl", "esx", "esm", "frc", "frf", "ita", "nlx",
                                  "nor", "pol", "ptb", "ptp", "skx", "fin", "sve", "vix", "trx", "ces",
                                  "rux", "kkz", "arx", "tha", "chx", "chz", "jpn", "kor"};
    QStringList found;
    for (int i = 0; i < settings.GetNumAvailableLanguages(); ++i)
        found << settings.GetLanguageAbbreviation(i);
    EXPECT_EQ(found, expected);
    // Valid indexes run from 0 to 27; one step outside either end gives an empty string.
    EXPECT_EQ(settings.GetLanguageAbbreviation(-1), QString());
    EXPECT_EQ(settings.GetLanguageAbbreviation(28), QString());
}

TEST_F(ZLocaleSettingsShippedTest, BestMatchForPreferredLanguage)
{
    struct Case
    {
        QStringList preferred;
        QString code;
        QString expected;
    };
    // A code counts only if it equals a table's abbreviation exactly; otherwise the preferred
    // language decides, so "xyz" with "de" gives dex. An empty preference list ends in enu, and so
    // does "ja-JP", although a jpn table is shipped.
    const Case cases[] = {
        {{"en-GB", "en"}, "", "enu"}, // not in the table: no system language, falls back to English
        {{"es-419"}, "", "esl"},      {{"es"}, "", "esx"}, {{"fr-CA"}, "", "frc"},
        {{"fr"}, "", "frf"},          {{"nb"}, "", "nor"}, {{"pt-PT"}, "", "ptp"},
        {{"ja-JP"}, "", "enu"},       {{}, "", "enu"},     {{"de"}, "jpn", "jpn"}, // the command line wins
        {{"de"}, "JPN", "dex"}, // abbreviations compare case-sensitively
        {{"de"}, "xyz", "dex"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectedFor(c.preferred, c.code), c.expected)
            << c.preferred.join(',').toStdString() << " " << c.code.toStdString();
}

TEST_F(ZLocaleSettingsShippedTest, TableValuesAndSystemNumberFormats)
{
    ZLocaleSettings settings;
    // German text with a US locale keeps the two sources apart: "." as decimal point can only come
    // from the system, since the table has ",".
    UseSystem(settings, {"de"}, QLocale(QLocale::English, QLocale::UnitedStates));
    settings.Initialize(QString(), true);

    // Initialize takes the number formats from the system, the rest from the table.
    EXPECT_EQ(settings.GetApplicationLanguageAbbreviation(), "dex");
    EXPECT_EQ(settings.GetApplicationDecimalPoint(), ".");
    EXPECT_EQ(settings.GetApplicationNumericSeperator(), ",");
    EXPECT_EQ(settings.GetApplicationArgumentSeparator(), ",");
    EXPECT_EQ(settings.GetApplicationNumericDateSeparator(), ".");
    EXPECT_EQ(settings.GetApplicationDateComponentOrder(), "DD_MM_YYYY");
    EXPECT_TRUE(settings.GetApplication24HourClock());

    // A later change of language uses the table's own formats; German has "," for both separators.
    ASSERT_TRUE(settings.ChangeSelectedLanguageByAbbreviation("dex"));
    // dex was already selected, yet selecting it again replaces the system formats. The comma
    // stays the decimal point, while the numeric separator becomes a space and the argument
    // separator a semicolon, so all three differ.
    EXPECT_EQ(settings.GetApplicationDecimalPoint(), ",");
    EXPECT_EQ(settings.GetApplicationNumericSeperator(), " ");
    EXPECT_EQ(settings.GetApplicationArgumentSeparator(), ";");

    ASSERT_TRUE(settings.ChangeSelectedLanguageByAbbreviation("ptp"));
    EXPECT_EQ(settings.GetApplicationNumericSeperator(), ".");
    EXPECT_EQ(settings.GetApplicationDateComponentOrder(), "YYYY_MM_DD");

    ASSERT_TRUE(settings.ChangeSelectedLanguageByAbbreviation("esl"));
    // The ID holds the primary language in the low ten bits and the sub-language above them: 0x15
    // * 1024 + 0x0a = 0x540a.
    EXPECT_EQ(settings.GetApplicationLanguageID(), 0x0a + 0x15 * 1024);
    EXPECT_FALSE(settings.GetApplicationUsesRightToLeftLayout()); // "FALSE"

    ASSERT_TRUE(settings.ChangeSelectedLanguageByAbbreviation("chz"));
    EXPECT_FALSE(settings.GetApplication24HourClock()); // "FALSE" is not "True"
    ASSERT_TRUE(settings.ChangeSelectedLanguageByAbbreviation("ces"));
    EXPECT_FALSE(settings.GetApplicationUsesRightToLeftLayout()); // "Chyba"
    // Index 28 is one past the last of the 28 tables, so the change is refused.
    EXPECT_FALSE(settings.ChangeSelectedLanguageByIndex(28));
}

TEST_F(ZLocaleSettingsShippedTest, ArabicLayoutAndLanguageNames)
{
    ZLocaleSettings settings;
    UseSystem(settings, {"en-US"});
    settings.Initialize(QString(), true);

    QStringList names;
    // Fills the list and returns the position of the selected language in it.
    const int selected = settings.GetAvailablePrimaryLanguageNames(names, false);
    ASSERT_EQ(names.size(), 28);
    EXPECT_EQ(settings.GetLanguageAbbreviation(selected), "enu");
    // While the application language runs left to right, names carry an embedding mark for their
    // own direction: U+202A for left-to-right, U+202B for right-to-left.
    EXPECT_EQ(names[2], QString(QChar(0x202A)) + "English");
    EXPECT_EQ(names[22], QString(QChar(0x202B)) + QString::fromUtf8("العربية"));
    EXPECT_FALSE(settings.GetApplicationUsesX10ExponentialNotationOnly());

    // Passing true capitalises the first letter, here "česky" to "Česky". The list is reused, and
    // the new text at 19 shows that old entries are replaced, not appended to.
    settings.GetAvailablePrimaryLanguageNames(names, true);
    EXPECT_EQ(names[19], QString(QChar(0x202A)) + QString::fromUtf8("Česky"));

    ASSERT_TRUE(settings.ChangeSelectedLanguageByAbbreviation("arx"));
    EXPECT_TRUE(settings.GetApplicationUsesRightToLeftLayout());
    EXPECT_TRUE(settings.GetApplicationUsesX10ExponentialNotationOnly());
    // With Arabic selected the result is its position, 22, and the names checked below come
    // without a direction mark.
    EXPECT_EQ(settings.GetAvailablePrimaryLanguageNames(names, false), 22);
    EXPECT_EQ(names[2], "English");
    EXPECT_EQ(names[19], QString::fromUtf8("česky"));
}

TEST_F(ZLocaleSettingsShippedTest, ArabicSystemDigitsReplaceTableNumerals)
{
    // The digits come from Qt's own locale data, so the test is skipped where Egypt is given
    // European ones.
    const QLocale egypt(QLocale::Arabic, QLocale::Egypt);
    if (egypt.zeroDigit() == QLatin1Char('0'))
        GTEST_SKIP() << "this Qt build has no Arabic-Indic digits for Egypt";
    ZLocaleSettings settings;
    UseSystem(settings, {"ar-EG"}, egypt);
    // The code selects English, yet the numerals below still follow the Egyptian system locale.
    settings.Initialize("enu", true);

    EXPECT_FALSE(settings.GetApplicationUsesEuropeanNumerals());
    EXPECT_EQ(settings.GetApplicationNonEuropeanNumerals().size(), 10);
    // The ten digits are stored in order from zero; U+0660 is the Arabic-Indic zero.
    EXPECT_EQ(settings.GetApplicationNonEuropeanNumerals()[0], QChar(0x0660));
    // "ar-EG" yields no abbreviation, and the description is then the locale's name.
    EXPECT_EQ(settings.GetSystemLanguageSettings().GetNativeDescription(), "ar_EG");
    EXPECT_EQ(settings.GetSystemLanguageSettings().GetAbbreviation(), QString());
}

TEST_F(ZLocaleSettingsFolderTest, LatinAmericanSpanishFallsBackToFirstSpanishByDescription)
{
    // Without esl, which "es-419" selects among the shipped tables, the choice falls to esx
    // because it sorts ahead of esm.
    CopyShipped("esm");
    CopyShipped("esx");
    CopyShipped("enu");
    EXPECT_EQ(SelectedFor({"es-419"}), "esx");
}

TEST_F(ZLocaleSettingsFolderTest, HeaderRowsDecideWhetherATableIsOffered)
{
    // aaa and bbb each have an empty value for one header row, and neither is offered.
    ASSERT_TRUE(WriteStringTable(TablePath("aaa"),
                                 LanguageHeader("aaa", "Alpha", {{"STR_DEFAULT_DATE_COMPONENT_ORDER", ""}})));
    ASSERT_TRUE(
        WriteStringTable(TablePath("bbb"), LanguageHeader("bbb", "Beta", {{"STR_SUB_LANGUAGE_ID", ""}})));
    // Rows out of order, the date order last, and plain UTF-8 without a byte-order mark.
    QStringList reordered = LanguageHeader("ccc", "Gamma", {{"STR_DEFAULT_DATE_COMPONENT_ORDER", ""}});
    reordered << KavriTest::TableLine("STR_DEFAULT_DATE_COMPONENT_ORDER", 5010, "YYYY_MM_DD");
    ASSERT_TRUE(WriteStringTable(TablePath("ccc"), reordered, false));
    // Language IDs are read as hexadecimal with or without a prefix: "1f" and "0X02" give 0x1f + 2
    // * 1024 = 0x81f.
    ASSERT_TRUE(WriteStringTable(TablePath("ddd"), LanguageHeader("ddd", "Delta",
                                                                  {{"STR_24_HOUR_CLOCK_BOOLEAN", "TRUE"},
                                                                   {"STR_UI_LAYOUT_RIGHT_TO_LEFT", "TRUE"},
                                                                   {"STR_PRIMARY_LANGUAGE_ID", "1f"},
                                                                   {"STR_SUB_LANGUAGE_ID", "0X02"}})));
    // The prefix differs from the module name, so this table is passed over.
    ASSERT_TRUE(WriteStringTable(PathOf("res/Strings/Other_eee.txt"), LanguageHeader("eee", "Epsilon")));

    ZLocaleSettings settings;
    UseSystem(settings, {"en"});
    settings.Initialize("ddd", true);

    ASSERT_EQ(settings.GetNumAvailableLanguages(), 2);
    // "Delta" sorts before "Gamma", so ddd precedes ccc.
    EXPECT_EQ(settings.GetLanguageAbbreviation(0), "ddd");
    EXPECT_EQ(settings.GetLanguageAbbreviation(1), "ccc");
    // The two flags are spelled differently in the tables: "TRUE" does not switch on the 24-hour
    // clock, but does switch on right-to-left layout.
    EXPECT_FALSE(settings.GetApplication24HourClock());
    EXPECT_TRUE(settings.GetApplicationUsesRightToLeftLayout());
    EXPECT_EQ(settings.GetApplicationLanguageID(), 0x1f + 2 * 1024);
    EXPECT_EQ(settings.GetApplicationSettings().GetFilePath(), TablePath("ddd"));

    ASSERT_TRUE(settings.ChangeSelectedLanguageByAbbreviation("ccc"));
    EXPECT_EQ(settings.GetApplicationDateComponentOrder(), "YYYY_MM_DD");
    EXPECT_EQ(settings.GetApplicationNumericDateSeparator(), "/");

    ZAvailableLanguageResource language;
    EXPECT_FALSE(
        ZLocaleSettings::ExtractLanguageDefinitionFromFile(PathOf("res/Strings/missing.txt"), language));
}

TEST_F(ZLocaleSettingsFolderTest, EqualDescriptionsKeepDiscoveryOrderAndAFolderWithoutTablesKeepsSystemValues)
{
    {
        ZLocaleSettings settings;
        UseSystem(settings, {"fr"}, QLocale(QLocale::French, QLocale::France));
        settings.Initialize(QString(), true);
        EXPECT_EQ(settings.GetNumAvailableLanguages(), 0);
        // The selected index is 0 even with no tables, so it names a table only when the count is
        // above zero.
        EXPECT_EQ(settings.GetSelectedIndex(), 0);
        EXPECT_EQ(settings.GetApplicationLanguageAbbreviation(), "frf");
        EXPECT_EQ(settings.GetCompleteFilenameSuffix(), "frf");
        EXPECT_EQ(settings.GetApplicationDecimalPoint(), ",");
        EXPECT_EQ(settings.GetApplicationArgumentSeparator(), ";");
    }

    ASSERT_TRUE(WriteStringTable(TablePath("zzz"), LanguageHeader("zzz", "Same")));
    ASSERT_TRUE(WriteStringTable(TablePath("yyy"), LanguageHeader("yyy", "Same")));
    ZLocaleSettings settings;
    UseSystem(settings, {"fr"});
    settings.Initialize(QString(), true);
    ASSERT_EQ(settings.GetNumAvailableLanguages(), 2);
    // Nothing matches "frf": rule 5 takes the first in the array.
    EXPECT_EQ(settings.GetSelectedIndex(), 0);
    // Equal descriptions leave the order to the file system, so the expected first table is read
    // from an unsorted listing instead of being fixed.
    const QStringList discovered =
        QDir(PathOf("res/Strings")).entryList({"Kinejump_*.txt"}, QDir::Files, QDir::Unsorted);
    // "Kinejump_" has nine characters, so mid(9, 3) cuts "zzz" out of "Kinejump_zzz.txt".
    EXPECT_EQ(settings.GetLanguageAbbreviation(0), discovered[0].mid(9, 3));
}

TEST_F(ZLocaleSettingsFolderTest, ReadsTablesInFoldersWithNonLatinNames)
{
    const QString folder = PathOf(QString::fromUtf8("Ресурсы 日本"));
    ASSERT_TRUE(QDir().mkpath(folder + "/Strings"));
    // Nests inside the fixture's scope and ends with the test body, before TearDown restores the
    // outer values.
    ResourceFolderScope scope(folder);
    ASSERT_TRUE(WriteStringTable(folder + "/Strings/Kinejump_enu.txt", LanguageHeader("enu", "English")));
    EXPECT_EQ(SelectedFor({"en"}), "enu");
}
