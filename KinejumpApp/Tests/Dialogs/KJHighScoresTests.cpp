/*
 * Checks the high-score dialog at three depths: the data object alone, the dialog window over a
 * fixed set of scores, and the main window's command that opens the dialog over the stored table.
 * A window test first hands a script to WhileRunning or WhenShown, then makes the call that opens
 * the dialog; the script acts as the user and notes what it sees in local variables, which are
 * checked once the dialog has closed. The main-window test works on the stored table of the
 * current challenge, so its fixture empties that table both before and after use.
 */
#include "DialogWindowFixture.h"
#include "KJController.h"
#include "KJHighScoreTable.h"
#include "KJHighScores.h"
#include "KJHighScoresData.h"
#include "MainWindow.h"
#include "ZNumberFormatter.h"

#include <QQmlContext>
#include <QUuid>

namespace
{
// Twelve scores; the two 70s in the order Ann, Bob.
QMultiMap<double, QString> TwelveScores()
{
    // P1 with 12 and P6 with 3 fall outside the ten highest. P12 with 18.25 is the tenth and the
    // one score with a fraction. The entries are listed out of order so that a correct result
    // can't come from the order of entry.
    const QList<QPair<double, QString>> entries{{12, "P1"},  {95, "P2"},  {40, "P3"},  {70, "Ann"},
                                                {70, "Bob"}, {3, "P6"},   {88, "P7"},  {61, "P8"},
                                                {25, "P9"},  {99, "P10"}, {55, "P11"}, {18.25, "P12"}};
    // QMultiMap sorts by ascending key and walks equal keys from the latest insertion to the
    // earliest, so a forward walk meets Bob before Ann. A walk from the end gives 99, 95, 88, then
    // Ann, then Bob, which is the order the tests expect.
    QMultiMap<double, QString> scores;
    for (const auto& entry : entries)
        scores.insert(entry.first, entry.second);
    return scores;
}

// The names for 99, 95, 88, 70, 70, 61, 55, 40, 25 and 18.25. The data test and the window test
// both compare with this list, so a change to the scores above must be carried over here.
const QStringList kTenHighest{"P10", "P2", "P7", "Ann", "Bob", "P8", "P11", "P3", "P9", "P12"};

class KJHighScoresWindowTest : public KJTest::DialogWindowFixture
{
protected:
    // The base fixture comes first, so the number formatter takes its settings from the locale
    // state the fixture has left.
    void SetUp() override
    {
        DialogWindowFixture::SetUp();
        ZNumberFormatter::UpdateCurrentLocaleSettings();
    }
    // Reads the names from the rows in the window, not from the data object, so the path from the
    // data to the screen is tested too.
    static QStringList ShownNames(ZAppDialog& dialog) { return RowTexts(dialog, "scoreRow", "rowName"); }
    // The size the panel asks for through its own properties, which need not be the size it has on
    // the screen.
    static QSizeF DesiredSize(ZAppDialog& dialog)
    {
        return QSizeF(dialog.FindPanel()->property("desiredWidth").toDouble(),
                      dialog.FindPanel()->property("desiredHeight").toDouble());
    }
};
} // namespace

TEST(KJHighScoresDataTest, TheTenHighestComeHighestFirstAndEqualScoresKeepTheirInsertionOrder)
{
    // This test has no fixture and so sets the language texts up and tears them down by hand. Its
    // checks are EXPECTs, which don't leave the function, so TearDown at the end is reached even
    // after a failed check.
    KJTest::LanguageTexts strings;
    strings.SetUp();
    strings.UseLanguage(QStringLiteral("enu"));
    // The score texts below hold a decimal point and two digits, so the formatter has to be
    // refreshed before the data object is built.
    ZNumberFormatter::UpdateCurrentLocaleSettings();
    const KJHighScoresData data(TwelveScores(), nullptr);
    EXPECT_EQ(data.GetNames(), kTenHighest);
    // Whole scores are filled up to two decimals, 99 to "99.00", while 18.25 keeps its digits.
    EXPECT_EQ(data.GetScores(), QStringList({"99.00", "95.00", "88.00", "70.00", "70.00", "61.00", "55.00",
                                             "40.00", "25.00", "18.25"}));
    EXPECT_EQ(data.GetNameColumnLabel(), "Name");
    EXPECT_EQ(data.GetScoreColumnLabel(), "Score");

    // An empty map must give empty lists, not ten blank rows.
    const KJHighScoresData none({}, nullptr);
    EXPECT_TRUE(none.GetNames().isEmpty());
    EXPECT_TRUE(none.GetScores().isEmpty());
    strings.TearDown();
}

TEST_F(KJHighScoresWindowTest, TwelveScoresListTheTenHighestAndEscapeChangesNothing)
{
    KAVRI_REQUIRE_WINDOW();
    {
        // The block ends the dialog's life before the last check of the test, which looks at what
        // the dialog leaves behind in the engine.
        KJHighScores dialog(TwelveScores(), &engine, &window);
        EXPECT_EQ(dialog.FindPanel()->property("title").toString(), "High scores for the selected profile");
        QStringList names;
        // Starts as the opposite of what is expected, so the test also fails if the script never
        // gets this far.
        bool resetEnabled = false;
        double expectedHeight = 0;
        WhileRunning(dialog,
                     [&]
                     {
                         names = ShownNames(dialog);
                         resetEnabled = Item(dialog, "resetButton")->isEnabled();
                         auto* header =
                             Item(dialog, "scoreList")->property("headerItem").value<QQuickItem*>();
                         ASSERT_NE(header, nullptr);
                         // The fixed parts add up to 70; the header, ten rows and the reset button
                         // are measured from the live items, while the dialog is still open. The
                         // factor is 10 although twelve scores went in, so a dialog that made room
                         // for all twelve would fail.
                         expectedHeight = 35 + 10 + header->height() +
                                          10 * VisualItem(dialog, "scoreRow0")->height() + 15 +
                                          Item(dialog, "resetButton")->height() + 10;
                         Keep(dialog, "KJHighScores");
                         PressKey(dialog, Qt::Key_Escape);
                     });
        EXPECT_EQ(dialog.exec(), -1);
        EXPECT_EQ(names, kTenHighest);
        EXPECT_TRUE(resetEnabled);
        EXPECT_EQ(DesiredSize(dialog), QSizeF(640, expectedHeight));
    }
    // A property that was never set or was cleared reads as a null object here, so this holds once
    // the dialog has taken its data object out of the shared engine.
    EXPECT_EQ(engine.rootContext()->contextProperty("KJHighScoresData").value<QObject*>(), nullptr);
}

TEST_F(KJHighScoresWindowTest, WithoutScoresTheDialogIs640By448AndResetIsDisabled)
{
    KAVRI_REQUIRE_WINDOW();
    KJHighScores dialog({}, &engine, &window);
    // A filler entry, because an empty list is the expected result and would otherwise pass
    // without the rows having been read.
    QStringList names{"not read"};
    bool resetEnabled = true;
    bool promptShown = true;
    WhileRunning(dialog,
                 [&]
                 {
                     names = ShownNames(dialog);
                     resetEnabled = Item(dialog, "resetButton")->isEnabled();
                     // The click goes to a disabled button. There is no event to wait for when
                     // nothing should happen, so the events run for a short fixed time before the
                     // prompt is looked at.
                     Click(dialog, "resetButton");
                     KavriTest::PumpFor(50);
                     promptShown = Item(dialog, "confirmResetPrompt")->isVisible();
                     Keep(dialog, "KJHighScoresEmpty");
                     PressKey(dialog, Qt::Key_Escape);
                 });
    EXPECT_EQ(dialog.exec(), -1);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(resetEnabled);
    EXPECT_FALSE(promptShown);
    EXPECT_EQ(DesiredSize(dialog), QSizeF(640, 448));
}

TEST_F(KJHighScoresWindowTest, ACancelledConfirmationKeepsTheDialogOpenAndAConfirmedOneAnswersTheResetCode)
{
    KAVRI_REQUIRE_WINDOW();
    KJHighScores dialog(TwelveScores(), &engine, &window);
    // The prompt belongs to the dialog from the start and is merely hidden, so it can be found
    // before exec() and the script can use the same pointer throughout.
    QObject* prompt = Item(dialog, "confirmResetPrompt");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->property("confirmText").toString(), "Reset High Scores");
    EXPECT_EQ(prompt->property("cancelText").toString(), "Cancel");
    bool shownAfterReset = false;
    bool openAfterCancel = false;
    WhileRunning(dialog,
                 [&]
                 {
                     Click(dialog, "resetButton");
                     shownAfterReset =
                         KavriTest::PumpUntil([&] { return prompt->property("visible").toBool(); });
                     Click(dialog, "cancelEntry");
                     // Gives the prompt time to hide, and the dialog time to close if Cancel
                     // wrongly reached it. Both are then checked: the prompt must be gone and the
                     // dialog still there.
                     KavriTest::PumpFor(300);
                     openAfterCancel = !prompt->property("visible").toBool() && dialog.isVisible();
                     // The second round shows that a cancelled prompt can be opened again. It
                     // waits for the prompt before clicking, since the confirm entry can't be used
                     // until it is shown.
                     Click(dialog, "resetButton");
                     KavriTest::PumpUntil([&] { return prompt->property("visible").toBool(); });
                     Keep(dialog, "KJHighScoresConfirmReset");
                     Click(dialog, "confirmEntry");
                 });
    EXPECT_EQ(dialog.exec(), KJHighScores::kResetConfirmed);
    // The check above would follow any change to the constant; this one pins its value.
    EXPECT_EQ(KJHighScores::kResetConfirmed, 0xBC5C01);
    EXPECT_TRUE(shownAfterReset);
    EXPECT_TRUE(openAfterCancel);
}

TEST_F(KJHighScoresWindowTest, TheResetAndItsConfirmationWorkFromTheKeyboard)
{
    KAVRI_REQUIRE_WINDOW();
    KJHighScores dialog(TwelveScores(), &engine, &window);
    bool promptShown = false;
    WhileRunning(dialog,
                 [&]
                 {
                     // No click or focus change comes first, so Space works only if the reset
                     // button has the focus when the dialog opens. Return is sent after the prompt
                     // is visible, so that it answers the prompt and not the dialog behind it.
                     PressKey(dialog, Qt::Key_Space);
                     promptShown = KavriTest::PumpUntil(
                         [&] { return Item(dialog, "confirmResetPrompt")->isVisible(); });
                     PressKey(dialog, Qt::Key_Return);
                 });
    EXPECT_EQ(dialog.exec(), KJHighScores::kResetConfirmed);
    EXPECT_TRUE(promptShown);
}

namespace
{
// The window's high-score command over the controller's table of the current challenge.
class MainWindowHighScoresWindowTest : public ::testing::Test, protected KJTest::DialogDriver
{
protected:
    // The language is chosen before the window is built, so its texts come out in English. The
    // table is filled before the test opens the dialog, with the best score entered last so that
    // the order shown must come from sorting.
    void SetUp() override
    {
        strings.SetUp();
        strings.UseLanguage(QStringLiteral("enu"));
        window = std::make_unique<MainWindow>(QString(), nullptr);
        // Answers a sensor warning at once with -1, since no user is there to close it.
        window->SetSensorWarningRunner([](const ExperimentUID&, bool, const QString&, const QString&)
                                       { return -1; });
        controller = window->GetController();
        ASSERT_NE(controller, nullptr);
        // The table of the challenge in play, whichever it is.
        kMeasurement = controller->GetCurrentProfile().DependentAxisId;
        // Both ids together select the table. They are read from the profile because the tests
        // don't decide which challenge is current.
        kTarget = controller->GetCurrentProfile().UedId;
        KJHighScoreTable table(kMeasurement, kTarget);
        // Clears what an earlier run may have left, so the table holds exactly the three entries
        // below.
        table.Reset();
        table.Enter(80, "Ann", ExperimentUID(QUuid::createUuid()));
        table.Enter(80, "Bob", ExperimentUID(QUuid::createUuid()));
        table.Enter(90, "Cid", ExperimentUID(QUuid::createUuid()));
        window->show();
    }
    void TearDown() override
    {
        KJHighScoreTable(kMeasurement, kTarget).Reset();
        window.reset();
        strings.TearDown();
    }
    // Builds a new table object for each call, so it reads what is stored and not what the window
    // or dialog still holds.
    static QStringList StoredNames()
    {
        QStringList names;
        for (const KJHighScoreTable::Entry& entry : KJHighScoreTable(kMeasurement, kTarget).Read())
            names << entry.name;
        return names;
    }

    // Static so that StoredNames() can use them; SetUp assigns them afresh for each test.
    static inline ExperimentUID kMeasurement;
    static inline ExperimentUID kTarget;
    KJTest::LanguageTexts strings;
    std::unique_ptr<MainWindow> window;
    KJController* controller = nullptr;
};
} // namespace

TEST_F(MainWindowHighScoresWindowTest, TheTableShowsBestFirstAndOnlyAConfirmedResetEmptiesIt)
{
    KAVRI_REQUIRE_WINDOW();
    QStringList shown;
    // The script must be registered before ShowHighScores(), which returns after the dialog has
    // closed.
    WhenShown(KJHighScores::kSource,
              [&](ZAppDialog& dialog)
              {
                  // A missing row is skipped, so the list comes out short and the comparison below
                  // fails without a null pointer being used.
                  for (int i = 0; i < 3; ++i)
                      if (QQuickItem* row = VisualItem(dialog, QStringLiteral("scoreRow%1").arg(i)))
                          shown << row->property("rowName").toString();
                  PressKey(dialog, Qt::Key_Escape);
              });
    window->ShowHighScores();
    EXPECT_EQ(shown, QStringList({"Cid", "Ann", "Bob"}));
    EXPECT_EQ(StoredNames(), QStringList({"Cid", "Ann", "Bob"}));

    WhenShown(KJHighScores::kSource,
              [&](ZAppDialog& dialog)
              {
                  Click(dialog, "resetButton");
                  KavriTest::PumpUntil([&] { return Item(dialog, "confirmResetPrompt")->isVisible(); });
                  Click(dialog, "confirmEntry");
              });
    window->ShowHighScores();
    EXPECT_TRUE(StoredNames().isEmpty());
}
