/*
 * Checks that the toolkit's own texts follow the language chosen for the program. The fixture
 * starts each test in English and takes the installed translation away afterwards, because
 * translators and layout direction belong to the whole application. One probe string of the file
 * dialog, read through the translation call, shows which language is active. The tests go from the
 * table of codes and locales, over codes and folders that cannot be loaded, to real dialogs whose
 * button and label texts are compared.
 */
#include "KJLanguage.h"
#include "KJToolkitTranslation.h"
#include "LanguageFixture.h"
#include "MessageLogCapture.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>

namespace
{
class KJToolkitTranslationTest : public KJTest::LanguageFixture
{
protected:
    // The base fixture is set up before the language is chosen, and each test starts from English
    // so that a probe text in another language can only come from the test itself.
    void SetUp() override
    {
        LanguageFixture::SetUp();
        UseLanguage(QStringLiteral("enu"));
    }
    // Undoes the set-up in reverse, the base fixture last. The layout direction is reset because
    // it is application-wide, and the table includes a right-to-left language (arx), which must
    // not leave later tests mirrored.
    void TearDown() override
    {
        KJToolkitTranslation::Remove();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        LanguageFixture::TearDown();
    }

    // What the file dialogs call the folder they show, which every translation of the toolkit holds.
    static QString LookIn() { return QCoreApplication::translate("QFileDialog", "Look in:"); }

    // Searches the dialog's children at any depth, so it works without knowing the dialog's
    // layout. The texts keep their mnemonic ampersands and the order in which the box lists its
    // buttons, and the comparisons below depend on both.
    static QStringList ButtonTexts(const QWidget& dialog)
    {
        QStringList texts;
        for (const QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
            for (const QAbstractButton* button : box->buttons())
                texts << button->text();
        return texts;
    }
};

struct Shipped
{
    const char* abbreviation;
    const char* locale;
    // Debian's translations of the toolkit hold this language.
    bool translated;
};
} // namespace

// Every language of the string tables, with the toolkit's name for it and whether Debian translates the
// toolkit into it; a region without a file of its own takes its language's.
TEST_F(KJToolkitTranslationTest,
       EveryShippedLanguageHasTheToolkitsLocaleAndItsTranslationLoadsWhereDebianHasOne)
{
    const Shipped languages[] = {
        {"arx", "ar", true},    {"ces", "cs", true},     {"chx", "zh_TW", true}, {"chz", "zh_CN", true},
        {"dan", "da", true},    {"dex", "de", true},     {"enu", "en", true},    {"esl", "es_419", true},
        {"esm", "es_MX", true}, {"esx", "es_ES", true},  {"fin", "fi", true},    {"frc", "fr_CA", true},
        {"frf", "fr_FR", true}, {"ita", "it", true},     {"jpn", "ja", true},    {"kkz", "kk", false},
        {"kor", "ko", true},    {"nlx", "nl", true},     {"nor", "nb", false},   {"pol", "pl", true},
        {"ptb", "pt_BR", true}, {"ptp", "pt_PT", false}, {"rux", "ru", true},    {"skx", "sk", true},
        {"sve", "sv", false},   {"tha", "th", false},    {"trx", "tr", true},    {"vix", "vi", false},
    };
    // Only the count is compared here, so a language added to the string tables without a row
    // fails at once. The loop at the end of the test covers the other direction, a shipped code
    // for which no locale is known.
    ASSERT_EQ(std::size(languages), size_t(Locale().GetNumAvailableLanguages()));
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    for (const Shipped& row : languages)
    {
        const QString abbreviation = QString::fromLatin1(row.abbreviation);
        EXPECT_EQ(KJToolkitTranslation::LocaleName(abbreviation), row.locale) << row.abbreviation;
        // A new capture for each row, so that the line counts below belong to this language alone.
        KavriTest::MessageLogCapture log;
        EXPECT_EQ(KJToolkitTranslation::Install(abbreviation, folder), row.translated) << row.abbreviation;
        if (row.translated)
        {
            EXPECT_TRUE(log.Lines().isEmpty()) << row.abbreviation;
            // Both sides are truth values: the probe must stay English for enu and must differ
            // from English for each other translated row. For dex both are false, for enu both are
            // true.
            EXPECT_EQ(LookIn() == QLatin1String("Look in:"), abbreviation == QLatin1String("enu"))
                << row.abbreviation;
        }
        else
        {
            // A language without a translation is reported exactly once, and the previous row's
            // translation has to be gone. After jpn, for example, kkz must read English and not
            // Japanese.
            EXPECT_EQ(log.Lines().size(), 1) << row.abbreviation;
            EXPECT_EQ(LookIn(), "Look in:") << row.abbreviation << ": English, not the last language";
        }
    }
    for (int i = 0; i < Locale().GetNumAvailableLanguages(); ++i)
        EXPECT_FALSE(KJToolkitTranslation::LocaleName(Locale().GetLanguageAbbreviation(i)).isEmpty())
            << Locale().GetLanguageAbbreviation(i).toStdString();
}

TEST_F(KJToolkitTranslationTest, AnUnknownCodeOrAFolderWithoutTheFileLeavesTheToolkitInEnglishWithOneLogLine)
{
    QTemporaryDir empty;
    KavriTest::MessageLogCapture log;
    // Two different failures: here the code has no locale at all, and in the next call the locale
    // is known but the folder is empty. Each must leave one line, in this order.
    EXPECT_FALSE(KJToolkitTranslation::Install(QStringLiteral("xyz")));
    EXPECT_FALSE(KJToolkitTranslation::Install(QStringLiteral("dex"), empty.path()));
    EXPECT_EQ(LookIn(), "Look in:");
    ASSERT_EQ(log.Lines().size(), 2) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(log.Lines()[0].contains(QStringLiteral("xyz")));
    // The second line names both the program's code and the locale derived from it, which shows
    // that the lookup succeeded and only the file was missing.
    EXPECT_TRUE(log.Lines()[1].contains(QStringLiteral("dex (de)")));
}

// The program's language makes the toolkit's own dialogs speak German.
TEST_F(KJToolkitTranslationTest, InGermanTheFileAndColourDialogsReadTheToolkitsGermanWords)
{
    Locale().Initialize(QStringLiteral("dex"), false);
    QString language = QStringLiteral("dex");
    KJLanguage::LoadLanguage(true, language, false);

    QFileDialog open(nullptr, QStringLiteral("Open Experiment"));
    // Only the toolkit's own dialog has child widgets to search; a native one would give no button
    // boxes or labels.
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    EXPECT_EQ(ButtonTexts(open), (QStringList{QString::fromUtf8("&Öffnen"), QStringLiteral("Abbrechen")}));
    QStringList labels;
    for (const QLabel* label : open.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Suchen in:"))) << labels.join('|').toStdString();

    QFileDialog save(nullptr, QStringLiteral("Save Experiment As"));
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(ButtonTexts(save), (QStringList{QStringLiteral("S&peichern"), QStringLiteral("Abbrechen")}));

    QColorDialog colour;
    colour.setOption(QColorDialog::DontUseNativeDialog);
    EXPECT_TRUE(ButtonTexts(colour).contains(QStringLiteral("Abbrechen")));

    // Back in English, the toolkit follows.
    Locale().Initialize(QStringLiteral("enu"), false);
    // Switching back goes through the same two calls as switching to German, so this shows that
    // loading enu replaces the German translation.
    language = QStringLiteral("enu");
    KJLanguage::LoadLanguage(true, language, false);
    EXPECT_EQ(LookIn(), "Look in:");
}
