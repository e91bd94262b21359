/*
 * Checks how string tables are loaded, first with the tables shipped in the resources and then
 * with small files written for the purpose. The tests on shipped tables share the process-wide
 * locale settings and resource manager, choose a language, load its table and read texts by
 * number; loading replaces the table that was there before. The tests on files use a manager of
 * their own and pin down the line rules of string tables and calculator token files. The last test
 * runs the Python generator on the shipped source and on damaged copies of it.
 */
#include "SourcePath.h"
#include "StringTableFiles.h"
#include "TempFolderFixture.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include "ZResourceManager.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace
{
using KavriTest::TableLine;
using KavriTest::WriteStringTable;

// Marks a line break inside a text of a table file; loading turns it into "\n".
const QChar kLineFeedSymbol(0x240A);

// The process-wide language and string table for one test, put back to an empty state after it.
class ZResourceManagerShippedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mOldName = ZModuleInstance::GetModuleName();
        mOldPath = ZModuleInstance::GetResourcePath();
        ZModuleInstance::SetModuleName("Kinejump");
        ZModuleInstance::SetResourcePath(QDir(":/Resources"));
        // The preferred language and the system locale are both fixed here, so the outcome does
        // not depend on the settings of the machine. TearDown resets these sources.
        Locale().SetPreferredLanguagesSource([] { return QStringList{"en-US"}; });
        Locale().SetSystemLocale(QLocale::c());
    }
    void TearDown() override
    {
        // The manager outlives the test, so a flag left on would add names to the texts that later
        // tests read.
        Manager().SetShowStringNames(false);
        Manager().UnloadStringTable();
        Locale().ResetSystemSources();
        ZModuleInstance::SetModuleName(mOldName);
        ZModuleInstance::SetResourcePath(mOldPath);
    }
    static ZLocaleSettings& Locale() { return ZLocaleSettings::sLocaleSettingsInstance; }
    static ZResourceManager& Manager() { return ZResourceManager::sInstance; }

    QString mOldName;
    QDir mOldPath;
};

// Works on its own manager and on files in a temporary folder, so the process-wide instance stays
// as it was.
class ZResourceManagerFileTest : public KavriTest::TempFolderFixture
{
protected:
    ZResourceManager mManager;
};
} // namespace

TEST_F(ZResourceManagerShippedTest, LoadsTheSelectedLanguage)
{
    Locale().Initialize(QString(), true);
    ASSERT_TRUE(Manager().LoadLanguageResources("Kinejump"));

    EXPECT_EQ(Manager().LoadStringResource(5013), "OK");
    EXPECT_EQ(Manager().LoadStringResource(10008), "Run #%1");
    EXPECT_EQ(Manager().LoadStringResource(10011), "%1\n(%2)");
    EXPECT_EQ(Manager().LoadStringResource(5000), "0x09");
    // A number without an entry gives this fixed text, so a caller gets no separate sign of
    // failure from the read itself.
    EXPECT_EQ(Manager().LoadStringResource(4999), "bad resource ID");

    Locale().SetLanguageCode("dex");
    ASSERT_TRUE(Manager().LoadLanguageResources("Kinejump"));
    // Text 5003 holds the table's own language abbreviation, which shows that the second load
    // really replaced the first table.
    EXPECT_EQ(Manager().LoadStringResource(5003), "dex");
    EXPECT_EQ(Manager().LoadStringResource(5014), "Abbrechen");

    EXPECT_FALSE(Manager().LoadLanguageResources("Missing"));
    // A failed load leaves no table behind: 5013 read "OK" before and is now unknown.
    EXPECT_EQ(Manager().LoadStringResource(5013), "bad resource ID");
}

TEST_F(ZResourceManagerShippedTest, ShowStringNamesAppendsTheName)
{
    Locale().Initialize("enu", true);
    Manager().SetShowStringNames(true);
    ASSERT_TRUE(Manager().LoadLanguageResources("Kinejump"));
    EXPECT_EQ(Manager().LoadStringResource(5013), "OK(STR_OK)");
}

TEST_F(ZResourceManagerShippedTest, EveryShippedTableHoldsTheEnglishNumbers)
{
    Locale().Initialize("enu", true);
    ASSERT_TRUE(Manager().LoadLanguageResources("Kinejump"));
    // Kept as a copy, because each load in the loop below replaces the table these numbers came
    // from.
    const QList<int> english = Manager().GetStringNumbers();
    // Without a lower bound, empty tables would equal each other and the loop would pass without
    // checking a single text.
    ASSERT_GT(english.size(), 100);

    for (int i = 0; i < Locale().GetNumAvailableLanguages(); ++i)
    {
        const QString abbreviation = Locale().GetLanguageAbbreviation(i);
        // Choosing a language and loading its table are two steps; the texts read below come from
        // the load that follows.
        ASSERT_TRUE(Locale().ChangeSelectedLanguageByIndex(static_cast<unsigned long>(i)));
        ASSERT_TRUE(Manager().LoadLanguageResources("Kinejump")) << abbreviation.toStdString();
        EXPECT_EQ(Manager().GetStringNumbers(), english) << abbreviation.toStdString();
        EXPECT_EQ(Manager().LoadStringResource(5003), abbreviation);
        for (int number : english)
        {
            const QString text = Manager().LoadStringResource(static_cast<unsigned>(number));
            EXPECT_FALSE(text.contains(kLineFeedSymbol)) << abbreviation.toStdString() << " " << number;
            // Only Thai marks line-break opportunities; elsewhere a mark would be a stray "~".
            if (abbreviation != "tha")
            {
                // Outside Thai, loading turns "~" into U+200F, so a stray mark has to be looked
                // for as that character and not as "~".
                EXPECT_FALSE(text.contains(QChar(0x200F))) << abbreviation.toStdString() << " " << number;
            }
        }
    }
}

namespace
{
// Texts a language shares with English on purpose. Any other text equal to the English one is a cell the
// table left empty, which the program shows in English in the middle of that language.
struct SharedWithEnglish
{
    // The range of text numbers, both ends included; the two are equal for a single text.
    int first;
    int last;
    // Blank-separated; empty for every language.
    const char* languages;
    // Printed when no language uses the row any more, to tell which exception can go.
    const char* why;
};

// Rows should not overlap for the same language: SharedMark answers with the first match, so a row
// wholly hidden behind another would count as unused and fail the test.
const SharedWithEnglish kSharedWithEnglish[] = {
    {5000, 5012, "", "the language's header: identifiers and separators, which the generator requires"},
    {5021, 5021, "", "the header's layout direction"},
    {5013, 5013, "ces dan dex fin frc frf ita jpn nlx nor pol ptb ptp skx sve vix", "these languages say OK"},
    {5016, 5016, "esl esm esx ita", "\"No\" is the same word"},
    {5019, 5019, "", "an ellipsis"},
    {5026, 5026, "nlx", "\"Help\" is the same word in Dutch"},
    {9000, 9069, "", "calculator tokens: expressions read the same in every language"},
    {9070, 9072, "", "symbols of non-numeric results"},
    {9073, 9096, "", "Greek letter names, spelt the same in every table"},
    {9097, 9103, "", "number formats of placeholders and symbols"},
    {10001, 10001, "dex", "\"Name\" is the same word in German"},
    {10006, 10006, "frc frf", "\"Mode\" is the same word in French"},
    {10010, 10011, "", "name and unit formats of placeholders"},
    {10054, 10054, "dan dex sve", "\"Version\" is the same word"},
    {10058, 10058, "dan", "\"Stop\" is the same word in Danish"},
    {10107, 10107, "esl esm esx", "\"Error\" is the same word in Spanish"},
    {11000, 11000, "", "the program's name"},
    {11006, 11006, "dan dex frc frf sve", "\"Position\" is the same word"},
    {11008, 11008, "", "a format of two placeholders"},
    {11011, 11012, "dex", "\"Name\" is the same word in German"},
    {11015, 11015, "dex", "\"Name\" is the same word in German"},
    {11016, 11016, "frc frf nlx", "\"Score\" is the same word"},
    {11019, 11019, "frc frf nlx", "\"Score\" is the same word"},
    {11041, 11041, "", "the symbol of time"},
};

// Finds the first row that covers the number for this language, or null if the equal text is not
// allowed. For example, 5016 with "esm" gives the row about "No", while 5016 with "dex" gives
// null. The pointer leads into the static table, so the caller can use it to tell rows apart.
const SharedWithEnglish* SharedMark(int number, const QString& abbreviation)
{
    for (const SharedWithEnglish& mark : kSharedWithEnglish)
    {
        // Skipping empty parts makes "" an empty list, which means every language. Otherwise the
        // split would give one empty entry, and such a row would match no language at all.
        const QStringList languages = QString::fromLatin1(mark.languages).split(' ', Qt::SkipEmptyParts);
        if (number >= mark.first && number <= mark.last &&
            (languages.isEmpty() || languages.contains(abbreviation)))
            return &mark;
    }
    return nullptr;
}
} // namespace

TEST_F(ZResourceManagerShippedTest, EveryLanguageWritesItsOwnSentences)
{
    Locale().Initialize("enu", true);
    ASSERT_TRUE(Manager().LoadLanguageResources("Kinejump"));
    // Holds the English texts themselves, since the table they are read from is replaced by the
    // first language loaded in the loop.
    QHash<int, QString> english;
    for (int number : Manager().GetStringNumbers())
        english.insert(number, Manager().LoadStringResource(static_cast<unsigned>(number)));

    // Collects the rows by address as they excuse a text, for the check for unused rows at the
    // end.
    QSet<const SharedWithEnglish*> used;
    for (int i = 0; i < Locale().GetNumAvailableLanguages(); ++i)
    {
        const QString abbreviation = Locale().GetLanguageAbbreviation(i);
        // English compared with itself would match on every number.
        if (abbreviation == "enu")
            continue;
        ASSERT_TRUE(Locale().ChangeSelectedLanguageByIndex(static_cast<unsigned long>(i)));
        ASSERT_TRUE(Manager().LoadLanguageResources("Kinejump"));
        for (auto it = english.cbegin(); it != english.cend(); ++it)
        {
            // A text that differs from the English one counts as translated and needs no row.
            if (Manager().LoadStringResource(static_cast<unsigned>(it.key())) != it.value())
                continue;
            const SharedWithEnglish* mark = SharedMark(it.key(), abbreviation);
            EXPECT_NE(mark, nullptr) << abbreviation.toStdString() << " " << it.key()
                                     << " is English: " << it.value().toStdString();
            // After a failed check above, null goes in as well; it equals no row's address, so it
            // cannot make a row look used.
            used.insert(mark);
        }
    }
    // A mark that no text needs any more would let the next empty cell pass unseen.
    for (const SharedWithEnglish& mark : kSharedWithEnglish)
        EXPECT_TRUE(used.contains(&mark)) << mark.first << " " << mark.why;
}

TEST_F(ZResourceManagerShippedTest, ThaiMarksBecomeZeroWidthSpaces)
{
    Locale().Initialize("tha", true);
    ASSERT_TRUE(Manager().LoadLanguageResources("Kinejump"));
    // The checks in the loop would also pass if the Thai table had no marks at all, so at least
    // one must be seen.
    bool sawMark = false;
    for (int number : Manager().GetStringNumbers())
    {
        const QString text = Manager().LoadStringResource(static_cast<unsigned>(number));
        EXPECT_FALSE(text.contains('~'));
        EXPECT_FALSE(text.contains(QChar(0x200F)));
        sawMark = sawMark || text.contains(QChar(0x200B));
    }
    EXPECT_TRUE(sawMark);
}

TEST_F(ZResourceManagerShippedTest, BuildsResourceFileNames)
{
    // The last argument decides whether the language is added: with true the name ends in "_enu",
    // with false the same code is ignored.
    EXPECT_EQ(ZResourceManager::BuildResourceFileName("Strings/Kinejump", "txt", "enu", true),
              ":/Resources/Strings/Kinejump_enu.txt");
    EXPECT_EQ(ZResourceManager::BuildResourceFileName("Strings/Kinejump_calc_tokens", "txt", "enu", false),
              ":/Resources/Strings/Kinejump_calc_tokens.txt");
    // The application ships no token file.
    EXPECT_FALSE(Manager().LoadCalculatorTokenResources("Kinejump"));
    EXPECT_EQ(Manager().GetNumCalculatorTokenIDs(), 0);
}

TEST_F(ZResourceManagerFileTest, LineRulesOfAStringTable)
{
    const QString path = PathOf("table.txt");
    // Covers the kinds of line a table may hold. Comment lines, blank lines, one field alone, four
    // fields and a number that cannot be read add no entry. Two fields give an empty text, blanks
    // around a number are ignored, and a number that comes twice keeps the later text, so 1 reads
    // "second".
    const QStringList lines = {
        "// banner",
        TableLine("STR_A", 1, "first"),
        "",
        "/ single-slash comment\tbetween\tdata",
        TableLine("STR_EMPTY", 2, QString()).chopped(1), // name and number only
        "STR_FOUR\t 3\ttext\textra",
        "STR_ONE",
        TableLine("STR_MARK", 4, "a~b") + kLineFeedSymbol + "c",
        "STR_BLANKS\t  5  \tspaced",
        TableLine("STR_A_AGAIN", 1, "second"),
        "STR_NOT_A_NUMBER\tx\tignored",
    };
    ASSERT_TRUE(WriteStringTable(path, lines));

    ASSERT_TRUE(mManager.LoadStringTableFile(path, "enu"));
    EXPECT_EQ(mManager.LoadStringResource(1), "second");
    // Number 2 is present with an empty text, unlike number 3, whose line has a field too many and
    // is dropped whole. HasStringResource tells an empty text from a missing one.
    EXPECT_TRUE(mManager.HasStringResource(2));
    EXPECT_EQ(mManager.LoadStringResource(2), QString());
    EXPECT_EQ(mManager.LoadStringResource(3), "bad resource ID");
    // "a~b", the line feed symbol and "c" become a, U+200F, b, a line break and c. The mark
    // depends on the language passed in: the same file loaded as "tha" gives U+200B instead.
    EXPECT_EQ(mManager.LoadStringResource(4), QString("a") + QChar(0x200F) + "b\nc");
    EXPECT_EQ(mManager.LoadStringResource(5), "spaced");
    EXPECT_EQ(mManager.GetStringNumbers(), (QList<int>{1, 2, 4, 5}));

    ASSERT_TRUE(mManager.LoadStringTableFile(path, "tha"));
    EXPECT_EQ(mManager.LoadStringResource(4), QString("a") + QChar(0x200B) + "b\nc");

    // A UTF-8 file without a byte-order mark reads the same.
    ASSERT_TRUE(WriteStringTable(path, {TableLine("STR_U", 7, QString::fromUtf8("Größe ≠ 日本"))}, false));
    ASSERT_TRUE(mManager.LoadStringTableFile(path, "dex"));
    EXPECT_EQ(mManager.LoadStringResource(7), QString::fromUtf8("Größe ≠ 日本"));

    // A missing file also clears the table loaded just before, so 7 is unknown afterwards.
    EXPECT_FALSE(mManager.LoadStringTableFile(PathOf("missing.txt"), "enu"));
    EXPECT_EQ(mManager.LoadStringResource(7), "bad resource ID");
}

TEST_F(ZResourceManagerFileTest, CalculatorTokenFile)
{
    const QString path = PathOf("tokens.txt");
    ASSERT_TRUE(
        WriteStringTable(path, {
                                   "STR_CALCULATOR_FUNCTION_TOKEN_EARLY\t 1\tskipped before the pairs",
                                   "// languages",
                                   // 0aaaaa3 * 1024 would overflow; 400 is past the primary's 10 bits.
                                   "LanguagePairs\t09,01\t07,01\tbad\t09,0aaaaa3\t400,01\t0c,01",
                                   "STR_CALCULATOR_FUNCTION_TOKEN_SIN\t 9000\tsin\tsin\tsin",
                                   "STR_CALCULATOR_FUNCTION_TOKEN_SUM\t9019\tsum\tSumme",
                                   "STR_LD19_CALCULATOR_FUNCTION_TOKEN_SUM\t 9019\t\tsumme\tsomme\textra",
                                   "STR_LD19_CALCULATOR_FUNCTION_TOKEN_GONE\t 9999\told",
                                   "STR_OTHER\t 9001\tignored",
                                   "STR_CALCULATOR_FUNCTION_TOKEN_SHORT\t 9002",
                               }));
    ASSERT_TRUE(mManager.LoadCalculatorTokenFile(path));

    // A pair is two hexadecimal numbers, primary and sublanguage, joined as sublanguage * 1024 +
    // primary: "09,01" gives 1 * 1024 + 9 = 0x0409. The malformed pair and the two out of range
    // are dropped, and the three left set the number of texts per token.
    EXPECT_EQ(mManager.GetLanguageIDList(), (QList<unsigned short>{0x0409, 0x0407, 0x040c}));
    // Only 9000 and 9019 remain: 1 stands before the pairs, 9001 lacks the token prefix in its
    // name and 9002 has no text.
    EXPECT_EQ(mManager.GetNumCalculatorTokenIDs(), 2);
    // The line gives two texts for three languages; the missing third one is filled with "Summe",
    // the last one given.
    EXPECT_EQ(mManager.GetCalculatorTokenListByID(9019), (QStringList{"sum", "Summe", "Summe"}));
    EXPECT_TRUE(mManager.GetCalculatorTokenListByID(1).isEmpty());

    QList<unsigned int> walked;
    for (int i = 0; i < mManager.GetNumCalculatorTokenIDs(); ++i)
    {
        unsigned int number = 0;
        EXPECT_EQ(mManager.GetCalculatorTokenListByIndex(i, number).size(), 3);
        walked << number;
    }
    // Sorted before the comparison, so the test does not rely on the order in which the indexes
    // walk the tokens.
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, (QList<unsigned int>{9000, 9019}));
    unsigned int untouched = 42;
    // Two tokens have the indexes 0 and 1, so 2 is past the end: the list is empty and the number
    // passed in stays as it was.
    EXPECT_TRUE(mManager.GetCalculatorTokenListByIndex(2, untouched).isEmpty());
    EXPECT_EQ(untouched, 42u);

    // Empty fields add no legacy record; the record of an unknown token is there but not served.
    ASSERT_EQ(mManager.GetNumCalculatorLegacyTokens(), 3);
    QString name;
    QString legacy;
    unsigned short language = 0;
    // The three records are "summe" and "somme" of 9019 and "old" of 9999. The empty first field
    // adds none, and "extra" lies beyond the three languages. The field's position gives the
    // language, so "summe" in second place belongs to 0x0407.
    ASSERT_TRUE(mManager.GetCalculatorLegacyTokenByIndex(0, name, language, legacy));
    EXPECT_EQ(name, "sum");
    EXPECT_EQ(language, 0x0407);
    EXPECT_EQ(legacy, "summe");
    ASSERT_TRUE(mManager.GetCalculatorLegacyTokenByIndex(1, name, language, legacy));
    EXPECT_EQ(language, 0x040c);
    // Index 2 is the record of 9999, a token the file does not define; index 3 is past the end.
    // Both answer false.
    EXPECT_FALSE(mManager.GetCalculatorLegacyTokenByIndex(2, name, language, legacy));
    EXPECT_FALSE(mManager.GetCalculatorLegacyTokenByIndex(3, name, language, legacy));

    // A file without a line of language pairs is refused, and so is one whose line names no pair.
    ASSERT_TRUE(WriteStringTable(path, {"STR_CALCULATOR_FUNCTION_TOKEN_SIN\t 9000\tsin"}));
    EXPECT_FALSE(mManager.LoadCalculatorTokenFile(path));
    ASSERT_TRUE(WriteStringTable(path, {"LanguagePairs"}));
    EXPECT_FALSE(mManager.LoadCalculatorTokenFile(path));
    EXPECT_FALSE(mManager.LoadCalculatorTokenFile(PathOf("missing.txt")));
}

TEST_F(ZResourceManagerFileTest, TableGeneratorRejectsMalformedSources)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not found";
    const QString script = KavriTest::SourcePath("Resources/Strings/make_tables.py");
    QFile shipped(KavriTest::SourcePath("Resources/Strings/strings.tsv"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(shipped.readAll());
    const QString okRow = source.section('\n', 1, 1); // the first row after the column names

    // Writes the text to in.tsv, runs the script on it with "out" as its target folder and returns
    // the exit code, or -1 if the file cannot be opened or the process crashed. The file is closed
    // before the start, so that the script reads all of it.
    auto run = [&](const QString& tsv)
    {
        QFile file(PathOf("in.tsv"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        file.write(tsv.toUtf8());
        file.close();
        QProcess process;
        process.start(python, {script, PathOf("in.tsv"), PathOf("out")});
        process.waitForFinished(30000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };

    // The unchanged source has to pass first; otherwise the failures below would say nothing about
    // the damage done to it.
    ASSERT_EQ(run(source), 0);
    EXPECT_TRUE(QFile::exists(PathOf("out/Strings/Kinejump_tha.txt")));
    EXPECT_TRUE(QFile::exists(PathOf("out/Strings.qrc")));

    // Each variant breaks one thing: a "~" inside texts, a row with too few columns, a number used
    // again under a second name, and a missing first row.
    QString tilde = source;
    tilde.replace("\tOK\t", "\tO~K\t");
    const QString shortRow = source + "STR_SHORT\t12000\tonly English\n";
    // The name gets a suffix while the number and the texts after it stay, so the number is what
    // repeats.
    const QString duplicate = source + okRow.section('\t', 0, 0) + "_TWICE\t" + okRow.section('\t', 1);
    const QString withoutHeaderRow = QString(source).remove(okRow + "\n");
    for (const QString& bad : {tilde, shortRow, duplicate, withoutHeaderRow})
        EXPECT_NE(run(bad), 0) << bad.left(200).toStdString();
}
