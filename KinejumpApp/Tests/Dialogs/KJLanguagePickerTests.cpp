/*
 * Checks the language picker from its list of names, through the dialog's result, to the setting
 * the main window stores. Languages are handled as indexes into the shared locale settings, and
 * the tests find these from abbreviations such as "enu" so that they don't depend on the order of
 * the list. The window tests register a script before they open the dialog and compare the results
 * after it has closed. The main-window test compares all settings before and after, so a change to
 * any other key shows up as well.
 */
#include "DialogWindowFixture.h"
#include "KJLanguagePicker.h"
#include "KJLanguagePickerData.h"
#include "MainWindow.h"
#include "ZLocaleSettings.h"
#include "ZSettings.h"

#include <QQmlContext>

namespace
{
// An empty abbreviation marks the end of the list, so no count is needed. The comparison is exact,
// and an unknown abbreviation gives -1.
int IndexOf(const QString& abbreviation)
{
    const ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    for (int i = 0; !locale.GetLanguageAbbreviation(i).isEmpty(); ++i)
        if (locale.GetLanguageAbbreviation(i) == abbreviation)
            return i;
    return -1;
}

// A name as shown, without the mark that sets its writing direction.
QString Plain(QString name)
{
    // U+202A opens left-to-right text and U+202B right-to-left text. At most one leading mark is
    // removed, and the test for an empty name has to come before name[0].
    if (!name.isEmpty() && (name[0] == QChar(0x202A) || name[0] == QChar(0x202B)))
        name.remove(0, 1);
    return name;
}

class KJLanguagePickerDataTest : public KJTest::LanguageFixture
{
protected:
    // English is set after the base setup, so each data test starts from a known current language.
    void SetUp() override
    {
        LanguageFixture::SetUp();
        UseLanguage(QStringLiteral("enu"));
    }
};

class KJLanguagePickerWindowTest : public KJTest::DialogWindowFixture
{
protected:
    static QString ComboText(ZAppDialog& dialog)
    {
        return Plain(Item(dialog, "languageCombo")->property("currentText").toString());
    }
};
} // namespace

TEST_F(KJLanguagePickerDataTest, TheDataListsTheLanguagesOwnNamesWithTheCurrentOneChosen)
{
    const KJLanguagePickerData data(nullptr);
    const int english = IndexOf("enu");
    ASSERT_GE(english, 0);
    EXPECT_EQ(data.GetCurrentLanguageIndex(), english);
    // With 28 languages the valid indexes run from 0 to 27, so 28 and -1 below are the nearest
    // ones outside and must give an empty text.
    EXPECT_EQ(data.GetNumberOfLanguages(), 28);
    EXPECT_EQ(Plain(data.GetLanguageString(english)), "English");
    // The name is in Japanese although the current language is English, since each language is
    // listed by its own name.
    EXPECT_EQ(Plain(data.GetLanguageString(IndexOf("jpn"))), QString::fromUtf8("日本語"));
    EXPECT_EQ(data.GetLanguageString(28), QString());
    EXPECT_EQ(data.GetLanguageString(-1), QString());
}

TEST_F(KJLanguagePickerWindowTest, OkWithoutAChangeAnswersOneWithTheCurrentLanguage)
{
    KAVRI_REQUIRE_WINDOW();
    {
        KJLanguagePicker picker(&engine, &window);
        QObject* panel = picker.FindPanel();
        EXPECT_EQ(panel->property("title").toString(), "Select Language");
        EXPECT_EQ(panel->property("noteText").toString(),
                  "Note: Kinejump must be restarted for the new language to take effect.");
        QString shown;
        WhileRunning(picker,
                     [&]
                     {
                         shown = ComboText(picker);
                         Keep(picker, "KJLanguagePicker");
                         Click(picker, "okButton");
                     });
        EXPECT_EQ(picker.exec(), 1);
        EXPECT_EQ(shown, "English");
        EXPECT_EQ(picker.GetSelectedLanguageIndex(), IndexOf("enu"));
    }
    // Checked after the block has destroyed the picker, whose data object must no longer be
    // reachable through the shared engine.
    EXPECT_EQ(engine.rootContext()->contextProperty("KJLanguagePickerData").value<QObject*>(), nullptr);
}

TEST_F(KJLanguagePickerWindowTest, AnotherLanguageIsChosenOnlyByOk)
{
    KAVRI_REQUIRE_WINDOW();
    struct Case
    {
        const char* button;
        int result;
        const char* chosen;
    };
    // Both rows choose "dex" in the box and differ in the button alone: Cancel must leave "enu" as
    // the selected language, OK must take over "dex".
    for (const Case& c : {Case{"cancelButton", -1, "enu"}, Case{"okButton", 1, "dex"}})
    {
        KJLanguagePicker picker(&engine, &window);
        WhileRunning(picker,
                     [&]
                     {
                         // Sets the index directly instead of opening the list, which works
                         // because the box and the locale settings count the languages in the same
                         // order.
                         Item(picker, "languageCombo")->setProperty("currentIndex", IndexOf("dex"));
                         Click(picker, c.button);
                     });
        EXPECT_EQ(picker.exec(), c.result) << c.button;
        EXPECT_EQ(picker.GetSelectedLanguageIndex(), IndexOf(c.chosen)) << c.button;
    }
}

namespace
{
class MainWindowLanguageWindowTest : public KJLanguagePickerWindowTest
{
protected:
    // Copies every key with its value, so comparing two copies reveals added, removed and changed
    // settings alike.
    static QMap<QString, QVariant> AllSettings()
    {
        ZSettings settings;
        QMap<QString, QVariant> values;
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
        return values;
    }
};
} // namespace

TEST_F(MainWindowLanguageWindowTest, AChosenLanguageChangesOnlyTheLanguageSettingAndCancelNothing)
{
    KAVRI_REQUIRE_WINDOW();
    {
        ZSettings settings;
        // Both values are written before the main window is built. The folder is there as a second
        // known setting that must come through unchanged.
        settings.setValue(QStringLiteral("Language"), QStringLiteral("enu"));
        settings.setValue(QStringLiteral("SaveToFolder"), QStringLiteral("/tmp/kept"));
    }
    MainWindow main(QString(), nullptr);
    // On a slow machine the 2-s sensor check comes while a picker is open; no user answers its warning.
    main.SetSensorWarningRunner([](const ExperimentUID&, bool, const QString&, const QString&)
                                { return -1; });
    main.show();
    // Taken after show(), so that whatever the window has stored by then counts as part of the
    // starting state.
    QMap<QString, QVariant> expected = AllSettings();

    WhenShown(KJLanguagePicker::kSource,
              [&](ZAppDialog& dialog)
              {
                  Item(dialog, "languageCombo")->setProperty("currentIndex", IndexOf("jpn"));
                  Click(dialog, "cancelButton");
              });
    main.SlotShowPickLanguage();
    EXPECT_EQ(AllSettings(), expected);

    WhenShown(KJLanguagePicker::kSource,
              [&](ZAppDialog& dialog)
              {
                  Item(dialog, "languageCombo")->setProperty("currentIndex", IndexOf("jpn"));
                  Click(dialog, "okButton");
              });
    main.SlotShowPickLanguage();
    // The earlier copy is changed in this one key and then compared as a whole, so OK may alter
    // the language setting and nothing else.
    expected.insert(QStringLiteral("Language"), QStringLiteral("jpn"));
    EXPECT_EQ(AllSettings(), expected);
    // The running program keeps its language.
    EXPECT_EQ(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationLanguageAbbreviation(), "enu");

    ZSettings settings;
    // Takes out the two keys this test wrote, so they don't carry over into other tests.
    settings.remove(QStringLiteral("Language"));
    settings.remove(QStringLiteral("SaveToFolder"));
}
