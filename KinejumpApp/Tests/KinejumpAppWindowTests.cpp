/*
 * Starts the program again and again, inside the test process or as the built executable, and
 * checks what a user meets: toolbar, menus, languages, documents, dialogs and an orderly stop. An
 * in-process test passes start arguments and a body to a run; the body gets the MainWindow and
 * makes the window checks there, because the window is gone once the run returns. Menus and
 * dialogs block in loops of their own, so timers armed beforehand answer them, and hand-made timer
 * events stand in for waiting on the check timer. The executable is judged by its log file and the
 * way it exits.
 */
#include "AppTestSupport.h"
#include "Documents/DocumentFiles.h"
#include "EventPump.h"
#include "IRepository.h"
#include "IKavriFirmwareMgr.h"
#include "IVorlan.h"
#include "IDataMeasurement.h"
#include "KJAboutDialog.h"
#include "ISensor.h"
#include "KJAppearance.h"
#include "KJController.h"
#include "KJDataDigits.h"
#include "ZTextElement.h"
#include "KJDeviceIcons.h"
#include "KJDocumentManager.h"
#include "KJMessageBox.h"
#include "KinejumpView.h"
#include "LanguageFixture.h"
#include "MainWindow.h"
#include "MessageLogCapture.h"
#include "ProgramWindowFixture.h"
#include "ShownProgram.h"
#include "SourcePath.h"
#include "WindowTest.h"
#include "ZCalcManager.h"
#include "ZModuleInstance.h"
#include "ZSettings.h"
#include "ZToolButton.h"

#include <QAction>
#include <QDomDocument>
#include <QFrame>
#include <QHelpEvent>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest-spi.h>
#include <vector>

using KJTest::App;

namespace
{
// Adds lookups on the window's toolbar to the fixture that runs the program. They are static and
// take the window, so they hold nothing from one run to the next.
class KinejumpAppWindowTest : public KJTest::ProgramWindowFixture
{
protected:
    static QList<ZToolButton*> Buttons(MainWindow& window)
    {
        // Direct children only: a button nested deeper, such as the one inside the PlaceHolder
        // frame, is left out. The tests rely on this, since they treat the buttons listed here as
        // either one of the window's own four or a holder of a default action. The list follows
        // the order of the toolbar's children, which is not read from the layout.
        return window.GetToolBar()->findChildren<ZToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Gives the first match, or null when nothing matches, so a caller has to check the result
    // before using it. Tool tips are translated texts: the one passed in must be in the language
    // of the running program.
    static ZToolButton* ButtonWithToolTip(MainWindow& window, const QString& toolTip)
    {
        for (ZToolButton* button : Buttons(window))
        {
            if (button->toolTip() == toolTip)
                return button;
        }
        return nullptr;
    }
    static QStringList MenuTexts(QToolButton* button)
    {
        // The button must have a menu, since its pointer is used unchecked. A separator would add
        // an empty text to the list, so the exact lists compared below also prove that no
        // separator stands between the entries.
        QStringList texts;
        for (QAction* action : button->menu()->actions())
            texts << action->text();
        return texts;
    }
};
} // namespace

TEST_F(KinejumpAppWindowTest, StartsAsMainDoesShowsTheToolbarAndStopsInOrder)
{
    KAVRI_REQUIRE_WINDOW();
    // Made before the run and read after it, because the steps of starting are logged before the
    // body is called and those of stopping after it has returned.
    KavriTest::MessageLogCapture log;
    const int code = RunProgram(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            EXPECT_EQ(IWorkspace::sInstance, &window);
            EXPECT_EQ(QCoreApplication::applicationVersion(), "2.2.0.2");
            EXPECT_EQ(window.size(), QSize(1024, 768));
            EXPECT_EQ(window.minimumSize(), QSize(1024, 695));
            QFrame* toolBar = window.GetToolBar();
            EXPECT_EQ(toolBar->height(), 62);

            // The layout is written out as one line, with a bar for each item that holds no
            // widget. The expected text thus fixes both order and grouping: item 0 is the document
            // button, item 1 a gap and item 2 the NameSelector, the indexes that the colour check
            // below depends on.
            QLayout* row = toolBar->layout();
            QStringList items;
            for (int i = 0; i < row->count(); ++i)
                items << (row->itemAt(i)->widget() != nullptr ? row->itemAt(i)->widget()->objectName()
                                                              : QStringLiteral("|"));
            EXPECT_EQ(items.join(' '),
                      "ToolButton | NameSelector ToolButton | ToolButton MeasurementSelector "
                      "ToolButton ToolButton | PlaceHolder ToolButton ToolButton | "
                      "ToolButton ToolButton");

            // The toolbar band between the document and the player button.
            const QImage shot = window.grab().toImage();
            KavriTest::KeepScreenshot(shot, QStringLiteral("KinejumpMainWindow"));
            const QWidget* document = row->itemAt(0)->widget();
            const QWidget* player = row->itemAt(2)->widget();
            // The point lies halfway across the gap, where neither button paints. Both geometries
            // are relative to the toolbar, so the point is mapped to the window before the
            // window's image is read. The image is addressed in widget coordinates, which fits a
            // device pixel ratio of 1.
            const QPoint band((document->geometry().right() + player->geometry().left()) / 2,
                              toolBar->height() / 2);
            EXPECT_EQ(shot.pixelColor(toolBar->mapTo(&window, band)).name(), "#0066b0");

            ZToolButton* documentButton = ButtonWithToolTip(window, "Experiment Options");
            ZToolButton* infoButton = ButtonWithToolTip(window, "Info and Settings");
            ZToolButton* highScores = ButtonWithToolTip(window, "High Scores for Selected Profile");
            ZToolButton* journal = ButtonWithToolTip(window, "Show Journal Snapshots");
            // The pointers are used unchecked from here on. An assertion that fails inside the
            // body leaves only the body: the run still ends and the checks after it are still
            // made.
            ASSERT_TRUE(documentButton && infoButton && highScores && journal);
            for (ZToolButton* button : {documentButton, infoButton, highScores, journal})
                EXPECT_EQ(button->accessibleName(), button->toolTip());

            // The menu runs its own loop until it closes.
            bool popped = false;
            // Armed before the click, because mouseClick does not return while the menu is open.
            // The timer fires inside the menu's loop, waits for the menu to show, notes it and
            // closes the menu, which lets the click return. Without the close the click would go
            // on blocking.
            QTimer::singleShot(0, documentButton,
                               [&]
                               {
                                   popped = KavriTest::PumpUntil(
                                       [&] { return documentButton->menu()->isVisible(); });
                                   documentButton->menu()->close();
                               });
            QTest::mouseClick(documentButton, Qt::LeftButton);
            EXPECT_TRUE(popped);
            EXPECT_EQ(MenuTexts(documentButton), (QStringList{"New", "Open", "Save", "Save As", "Quit"}));
            EXPECT_EQ(MenuTexts(infoButton), (QStringList{"Select Language", "About Kinejump"}));

            // The game's view fills the window below the toolbar, and the game's actions are on the buttons.
            EXPECT_EQ(window.centralWidget()->layout()->itemAt(1)->widget(), window.GetGameView());
            // QRect's bottom is the last row inside the rectangle, one less than top plus height.
            // A view reaching the lower edge of a widget 768 high therefore has its bottom at 767.
            EXPECT_EQ(window.GetGameView()->geometry().bottom(), window.centralWidget()->height() - 1);
            // The score box in the view's bottom right corner, drawn in the game's blue.
            KinejumpView* view = window.GetGameView();
            // Mapping a scene rectangle gives a polygon in view coordinates, and its bounding
            // rectangle is the box on screen. The sample is taken 8 pixels in from the top right
            // corner, away from the edge. It reads the image grabbed earlier, so nothing may have
            // moved the view since.
            const QRect score =
                view->mapFromScene(view->GetScoreDigits()->sceneBoundingRect()).boundingRect();
            EXPECT_EQ(shot.pixelColor(view->mapTo(&window, score.topRight() + QPoint(-8, 8))).name(),
                      "#447fc1");
            EXPECT_NE(dynamic_cast<KJAppearance*>(IGUIAppearance::Instance()), nullptr);
            KJController* controller = window.GetController();
            ASSERT_NE(controller, nullptr);
            // The button is found by its action and not by its tool tip, which ties the check to
            // what a click on it will do.
            QAction* record = controller->GetAction(KJController::RecordAction);
            ZToolButton* recordButton = nullptr;
            for (ZToolButton* button : Buttons(window))
            {
                if (button->defaultAction() == record)
                    recordButton = button;
            }
            ASSERT_NE(recordButton, nullptr);
            for (ZToolButton* button : Buttons(window))
            {
                // A menu can hang on the button itself or on its default action, and both count.
                // InstantPopup makes a plain click open it; in the delayed mode the user would
                // have to hold the button down.
                if (button->menu() != nullptr || (button->defaultAction() && button->defaultAction()->menu()))
                {
                    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup)
                        << qPrintable(button->toolTip());
                }
                // Just the icon-only buttons need a picture, since a button that shows text can do
                // without one.
                if (button->toolButtonStyle() == Qt::ToolButtonIconOnly)
                {
                    EXPECT_FALSE(button->icon().pixmap(36, 36).isNull()) << qPrintable(button->toolTip());
                }
            }

            // Pressing Record: the game turns its own actions off and the window its four buttons; Record
            // stays usable to end the run.
            record->setEnabled(true);
            // The action was enabled by hand just before, because a disabled tool button ignores a
            // click and the run would then not begin. The assertion after it keeps the following
            // checks from judging a run that did not start.
            QTest::mouseClick(recordButton, Qt::LeftButton);
            ASSERT_TRUE(record->isChecked());
            for (ZToolButton* button : Buttons(window))
            {
                // The buttons fall into two groups. The window's four must be off during a run,
                // while the others must mirror their default action, whichever way the game has
                // set it. A new toolbar button without a default action has to join the first
                // group, or the null action is dereferenced here.
                const bool windowsOwn = button == documentButton || button == infoButton ||
                                        button == highScores || button == journal;
                if (windowsOwn)
                    EXPECT_FALSE(button->isEnabled()) << qPrintable(button->toolTip());
                else
                    EXPECT_EQ(button->isEnabled(), button->defaultAction()->isEnabled())
                        << qPrintable(button->toolTip());
            }
            EXPECT_TRUE(recordButton->isEnabled());
            // The second click ends the run, and the window's four buttons must come back with it.
            QTest::mouseClick(recordButton, Qt::LeftButton);
            EXPECT_FALSE(record->isChecked());
            for (ZToolButton* button : {documentButton, infoButton, highScores, journal})
                EXPECT_TRUE(button->isEnabled()) << qPrintable(button->toolTip());
        });
    // The same code comes back when a run is ended because of an unanswered dialog, in a test
    // further down. The null checks that follow matter to the whole suite: the tests start the
    // program many times in one process, so a global left set would reach into the next run.
    EXPECT_EQ(code, 7);
    EXPECT_EQ(App().GetMainWindow(), nullptr);
    EXPECT_EQ(IWorkspace::sInstance, nullptr);
    EXPECT_EQ(IGUIAppearance::Instance(), nullptr);
    EXPECT_EQ(Vorlan::Hardware(), nullptr);
    EXPECT_EQ(ZData::Repository(), nullptr);
    EXPECT_EQ(ZCalcManager::Instance(), nullptr);
    EXPECT_EQ(KavriFirmware::Manager(), nullptr);

    QStringList steps;
    for (const QString& line : log.Lines())
    {
        // The prefix is 13 characters long, 11 for the name and 2 for the colon and space, so
        // "KinejumpApp: started" is kept as "started". Lines from other parts of the program are
        // dropped, which lets them change without touching the expected list.
        if (line.startsWith(QStringLiteral("KinejumpApp: ")))
            steps << line.mid(13);
    }
    // The stop is not a mirror of the start. Experiment control starts last and stops first, but
    // the hardware manager and then the firmware manager go next, before the calculation manager,
    // and the repository goes last although it was started ahead of the calculations. Moving a
    // step in the program shows up here as a list in a different order.
    EXPECT_EQ(steps, (QStringList{"summarizing the sensor catalogue", "starting the firmware manager",
                                  "starting the hardware manager", "starting the repository",
                                  "starting the calculation manager", "starting experiment control",
                                  "started", "stopping experiment control", "stopping the hardware manager",
                                  "releasing the firmware manager", "stopping the calculation manager",
                                  "stopping the repository"}));
}

TEST_F(KinejumpAppWindowTest, TheLanguageArgumentBeatsTheSettingAndStringNamesReplaceTexts)
{
    KAVRI_REQUIRE_WINDOW();
    // The stored setting names a different language from the first run's argument, so a result of
    // "jpn" can come only from the argument. The setting is left alone for the second run, which
    // passes no language and must come up in "dex": the argument counts for its own run and does
    // not replace the setting.
    ZSettings().setValue(QStringLiteral("Language"), QStringLiteral("dex"));
    QStringList japanese;
    RunProgram({QStringLiteral("lang-jpn")},
               [&](MainWindow& window)
               {
                   KavriTest::KeepScreenshot(window.grab().toImage(),
                                             QStringLiteral("KinejumpMainWindowJapanese"));
                   // String 10014 is the document button's tool tip. It is loaded while the
                   // program runs in Japanese, since the English text used elsewhere would match
                   // no button here.
                   japanese = MenuTexts(ButtonWithToolTip(window, Manager().LoadStringResource(10014)));
               });
    EXPECT_EQ(App().GetLanguage(), "jpn");
    ASSERT_EQ(japanese.size(), 5);
    // The run is over, so the Japanese texts are loaded again to supply the expected value from
    // the resources themselves. The comparison with "New" below is still needed: had both sides
    // fallen back to English, they would agree with each other.
    Locale().Initialize(QStringLiteral("jpn"), false);
    ASSERT_TRUE(Manager().LoadLanguageResources(QStringLiteral("Kinejump")));
    EXPECT_EQ(japanese[0], Manager().LoadStringResource(10015));
    EXPECT_NE(japanese[0], "New");

    QStringList names;
    RunProgram({QStringLiteral("StringID")},
               [&](MainWindow& window)
               {
                   for (ZToolButton* button : Buttons(window))
                   {
                       // Here the document button is recognised by its five entries, New to Quit,
                       // instead of by its tool tip, so the search does not depend on how texts
                       // look when string names take their place. The null test comes first
                       // because buttons without a menu are in the list too.
                       if (button->menu() != nullptr && button->menu()->actions().size() == 5)
                           names = MenuTexts(button);
                   }
               });
    EXPECT_EQ(App().GetLanguage(), "dex") << "the setting, without a language argument";
    ASSERT_EQ(names.size(), 5);
    EXPECT_TRUE(names[0].contains(QStringLiteral("STR_MENU_NEW"))) << qPrintable(names[0]);
}

TEST_F(KinejumpAppWindowTest, AnUnknownLanguageCodeIsLoggedWithTheKnownOnesAndTheDesktopsLanguageSpeaks)
{
    KAVRI_REQUIRE_WINDOW();
    ZSettings().setValue(QStringLiteral("Language"), QStringLiteral("dex"));
    // The desktop's preferred language is supplied by the test, so the result does not depend on
    // the machine. With "deu" unknown, "dex" in the settings and "fr" from the desktop, the
    // program must start in "frf": a wrong argument falls through to the desktop and not to the
    // setting.
    Locale().SetPreferredLanguagesSource([] { return QStringList{QStringLiteral("fr")}; });
    KavriTest::MessageLogCapture log;
    QString newText;
    RunProgram({QStringLiteral("lang-deu")},
               [&](MainWindow& window)
               {
                   for (ZToolButton* button : Buttons(window))
                   {
                       if (button->menu() != nullptr && button->menu()->actions().size() == 5)
                           newText = MenuTexts(button).first();
                   }
               });
    Locale().Initialize(QStringLiteral("frf"), false);
    ASSERT_TRUE(Manager().LoadLanguageResources(QStringLiteral("Kinejump")));
    EXPECT_EQ(newText, Manager().LoadStringResource(10015));

    // The quotes around the code keep other mentions of these three letters out of the count. One
    // line has to carry everything the user needs: the refused code, each available abbreviation
    // and the language chosen instead. The count is asserted first because the checks below index
    // the first report.
    const QStringList reports = log.Lines().filter(QStringLiteral("\"deu\""));
    ASSERT_EQ(reports.size(), 1) << qPrintable(log.Lines().join('\n'));
    for (int i = 0; i < Locale().GetNumAvailableLanguages(); ++i)
        EXPECT_TRUE(reports[0].contains(Locale().GetLanguageAbbreviation(i))) << qPrintable(reports[0]);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Starting in frf"))) << qPrintable(reports[0]);

    // A known code says nothing of the kind.
    KavriTest::MessageLogCapture quiet;
    // The body is empty because just the messages logged while the program starts and stops are of
    // interest. The capture above it is new, so the complaint from the first run is not in it.
    RunProgram({QStringLiteral("lang-dex")}, [](MainWindow&) {});
    EXPECT_TRUE(quiet.Lines().filter(QStringLiteral("Unknown language")).isEmpty());
}

TEST_F(KinejumpAppWindowTest, ToolButtonsAreNamedByTheirToolTipsAndTabbedLeftToRight)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            QList<QAction*> actions;
            // Puts plain test actions on the toolbar in place of the game's, each named after the
            // id it was asked for. The window owns them, so they live as long as the buttons that
            // use them. The list is in the order of the requests; looking up an action by its id
            // further down needs that order to match the ids.
            window.AttachToolActions(
                [&](int id)
                {
                    auto* action = new QAction(&window);
                    action->setToolTip(QStringLiteral("Tool %1").arg(id));
                    actions << action;
                    return action;
                });
            QStringList order;
            QWidget* first = Buttons(window).first();
            first->setFocus(Qt::TabFocusReason);
            QWidget* focused = first;
            // Each name is noted before Tab is pressed, so the starting button is the first entry.
            // The limit is the number of stops expected; Tab goes round in a circle and would
            // otherwise not end. Losing the focus ends the loop early and shows as a shorter list.
            for (int i = 0; i < 12 && focused != nullptr; ++i)
            {
                // A widget without an accessible name is noted by its class. The one plain
                // "ZToolButton" in the expected order stands eighth, where the toolbar row has its
                // PlaceHolder frame.
                order << (focused->accessibleName().isEmpty() ? focused->metaObject()->className()
                                                              : focused->accessibleName());
                QTest::keyClick(focused, Qt::Key_Tab);
                focused = QApplication::focusWidget();
            }
            EXPECT_EQ(
                order.join(", "),
                "Experiment Options, Tool 1, Tool 4, Tool 0, Tool 2, Tool 3, "
                "High Scores for Selected Profile, ZToolButton, Tool 6, Show Journal Snapshots, Tool 7, "
                "Info and Settings");

            bool recorded = false;
            QObject::connect(actions[KJController::RecordAction], &QAction::triggered,
                             [&] { recorded = true; });
            // The button called "Tool 0" must trigger the action stored at the index of
            // RecordAction, which shows that a click reaches the newly attached action and not the
            // game's earlier one.
            QTest::mouseClick(ButtonWithToolTip(window, "Tool 0"), Qt::LeftButton);
            EXPECT_TRUE(recorded);
        });
}

// The player button shows a name too long for it cut at its end, with an ellipsis and no letter cut
// through, and its tool tip shows the name whole; the player menu lists the names in the button's
// font and checks the current player.
TEST_F(KinejumpAppWindowTest, ALongPlayerNameEndsInAnEllipsisAndTheMenuListsThePlayersInTheButtonsFont)
{
    KAVRI_REQUIRE_WINDOW();
    const QString longName = QStringLiteral("Ben Maximilian-Worthington");
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   KJController* controller = window.GetController();
                   controller->AddUser(QStringLiteral("Ann"));
                   // The long name is added last and so becomes the current player, the one the
                   // button shows. "Ann" is there to be chosen from the menu later.
                   controller->AddUser(longName);
                   auto* button =
                       window.GetToolBar()->findChild<ZToolButton*>(QStringLiteral("NameSelector"));
                   ASSERT_NE(button, nullptr);
                   // Gives the button time to take the new name and lay itself out; an image
                   // grabbed straight away could still show the earlier state.
                   KavriTest::PumpFor(50);

                   const QImage shot =
                       window.grab(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())).toImage();
                   KavriTest::KeepScreenshot(shot, QStringLiteral("KinejumpPlayerButton"));
                   // The white text inside the button's white frame, whose rounding stays within 4 pixels.
                   const QRect inside = shot.rect().adjusted(4, 4, -4, -4);
                   // Judging by the weakest channel separates white from the toolbar's blue:
                   // #0066b0 has a red of 0 and fails, while pure white has 255 in all three.
                   // Faint pixels at the smoothed edges of letters, at 200 or below, do not count
                   // as text.
                   const auto white = [&shot](int x, int y)
                   {
                       const QColor c = shot.pixelColor(x, y);
                       return std::min({c.red(), c.green(), c.blue()}) > 200;
                   };
                   // Finds the first and last rows with white in the given columns. The break
                   // leaves just the current row, so each row is counted once and the scan goes on
                   // downwards. Both results stay -1 when the columns are blank.
                   const auto inkRows = [&](int fromX, int toX, int& top, int& bottom)
                   {
                       top = -1;
                       bottom = -1;
                       for (int y = inside.top(); y <= inside.bottom(); ++y)
                           for (int x = fromX; x <= toX; ++x)
                               if (white(x, y))
                               {
                                   top = top < 0 ? y : top;
                                   bottom = y;
                                   break;
                               }
                   };
                   int left = -1;
                   int right = -1;
                   // The same search turned on its side: the first and last columns with white
                   // give the horizontal extent of the name as drawn.
                   for (int x = inside.left(); x <= inside.right(); ++x)
                       for (int y = inside.top(); y <= inside.bottom(); ++y)
                           if (white(x, y))
                           {
                               left = left < 0 ? x : left;
                               right = x;
                               break;
                           }
                   ASSERT_GE(left, 0) << "no text drawn";
                   // Text that touches the border of the searched area may have been cut there, so
                   // a free column is demanded on both sides. For a button 120 pixels wide the
                   // area runs from column 4 to 115, and the text has to stay within 5 and 114.
                   EXPECT_GT(left, inside.left()) << "the name's start is cut";
                   EXPECT_LT(right, inside.right()) << "the name's end is cut";
                   // The ellipsis: its last dots sit on the baseline, far lower than the letters before them.
                   int textTop = 0;
                   int textBottom = 0;
                   inkRows(left, right, textTop, textBottom);
                   // The last half of an ellipsis' width is searched, a strip that holds dots but
                   // no letter if the name was shortened properly. The strip cannot be blank, as
                   // its last column is where white was found. With text 12 rows high the limit is
                   // 3.6, so dots of 2 rows pass and a letter of 7 rows fails.
                   const int ellipsis = int(QFontMetricsF(button->font()).horizontalAdvance(QChar(0x2026)));
                   int dotsTop = 0;
                   int dotsBottom = 0;
                   inkRows(right - ellipsis / 2, right, dotsTop, dotsBottom);
                   EXPECT_LE(dotsBottom - dotsTop + 1, 0.3 * (textBottom - textTop + 1))
                       << "no ellipsis at the end";
                   // The shortening concerns the drawing alone: the button's text stays whole,
                   // which is what the tool tip needs.
                   EXPECT_EQ(button->text(), longName);

                   const QPoint middle = button->rect().center();
                   // The help event is sent straight to the button, which saves waiting for the
                   // pointer to rest on it. The tip may carry more than the name, so its beginning
                   // is compared, and it is hidden again before the menu is opened.
                   QHelpEvent help(QEvent::ToolTip, middle, button->mapToGlobal(middle));
                   QApplication::sendEvent(button, &help);
                   EXPECT_TRUE(KavriTest::PumpUntil([] { return QToolTip::isVisible(); }));
                   EXPECT_TRUE(QToolTip::text().startsWith(longName)) << qPrintable(QToolTip::text());
                   QToolTip::hideText();

                   QMenu* menu = controller->GetAction(KJController::PlayerAction)->menu();
                   ASSERT_NE(menu, nullptr);
                   QStringList names;
                   QList<bool> checked;
                   QFont menuFont;
                   // Armed before the click for the same reason as in the first test. All of the
                   // timer's work, choosing Ann included, is done before the menu's loop can
                   // return, so the lists and the new player are ready once the click comes back.
                   QTimer::singleShot(0, button,
                                      [&]
                                      {
                                          if (!KavriTest::PumpUntil([menu] { return menu->isVisible(); }))
                                              return;
                                          menuFont = menu->font();
                                          QAction* ann = nullptr;
                                          // The entries that carry data are the players; those
                                          // without are skipped. They keep the menu's order, so
                                          // the expected list also checks that Ann comes first.
                                          for (QAction* entry : menu->actions())
                                              if (!entry->data().toString().isEmpty())
                                              {
                                                  names << entry->text();
                                                  checked << entry->isChecked();
                                                  ann = entry->text() == "Ann" ? entry : ann;
                                              }
                                          // The menu is closed before Ann is triggered by hand, so
                                          // the switch of player does not depend on hitting the
                                          // right spot in the open menu.
                                          menu->close();
                                          if (ann != nullptr)
                                              ann->trigger();
                                      });
                   QTest::mouseClick(button, Qt::LeftButton);
                   EXPECT_EQ(names, (QStringList{"Ann", longName}));
                   // The long name is the current player while these are read, yet both entries
                   // are expected to be unchecked, since an action that is not checkable reports
                   // false.
                   EXPECT_EQ(checked, (QList<bool>{false, false})) << "the entries are not checkable";
                   EXPECT_EQ(menuFont, button->font());

                   EXPECT_EQ(controller->GetPlayers().CurrentName(), "Ann");
                   EXPECT_EQ(button->GetShownText(), "Ann");
                   EXPECT_EQ(button->GetShownToolTip(), button->toolTip());
               });
}

TEST_F(KinejumpAppWindowTest, TheWorkspaceWritesTheJournalAndDialogsEndWhenForced)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   // Saving fills an element the test made itself, so no file is involved. The
                   // Controller must come before the Journal, and a journal with no snapshots is
                   // still written, with a count of 0 and no Snapshot children.
                   QDomDocument document;
                   QDomElement workspace = document.createElement(QStringLiteral("Workspace"));
                   window.Save(workspace);
                   EXPECT_EQ(workspace.firstChildElement().tagName(), "Controller");
                   const QDomElement journal = workspace.firstChildElement().nextSiblingElement();
                   EXPECT_EQ(journal.tagName(), "Journal");
                   EXPECT_EQ(journal.attribute(QStringLiteral("SnapshotCount")), "0");
                   EXPECT_TRUE(journal.firstChildElement(QStringLiteral("Snapshot")).isNull());

                   KJAboutDialog about(window.GetEngine(), &window);
                   // ExecClosable blocks until the dialog ends, so the forced close is arranged
                   // first. It waits until the dialog is really on screen, which makes the test
                   // end a running dialog and not one still opening. The result of -1 tells a
                   // forced end apart from an answer.
                   QTimer::singleShot(0, &about,
                                      [&]
                                      {
                                          KavriTest::PumpUntil([&] { return about.isExposed(); });
                                          emit window.ForceCloseDialogs();
                                      });
                   EXPECT_EQ(window.ExecClosable(about), -1);
               });
}

TEST(KinejumpProgramWindowTest, TheBuiltProgramStartsAndQuitsOnRequest)
{
    KAVRI_REQUIRE_WINDOW();
    // Data and configuration directories are moved into a temporary folder, which keeps the user's
    // own settings out of the run and the run's files out of the user's. The temporary folder is
    // declared before the process, so it is removed after the process object is gone.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KINEJUMP_PROGRAM), {QStringLiteral("lang-enu")});
    ASSERT_TRUE(program.waitForStarted());

    const QString logPath = home.path() + QStringLiteral("/data/KAVRI/Kinejump/Kinejump.log");
    // Opens the file anew at each call, because the program writes to it meanwhile. Until the
    // program has created it the result is an empty text, so polling may begin at once.
    auto log = [&logPath]
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_TRUE(
        KavriTest::PumpUntil([&] { return log().contains(QStringLiteral("KinejumpApp: started")); }, 30000))
        << qPrintable(log());
    // On Unix this sends a termination signal. A process that such a signal kills is reported as a
    // crash, so a normal exit with code 0 shows that the program took the request and left by
    // itself. The log is read once more afterwards, since the stopping steps are written after
    // this point.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Common App Path ") + home.path() +
                              QStringLiteral("/data/KAVRI/Kinejump")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("KinejumpApp: stopping the repository")));
}

// The toolkit scales the program to the screen's resolution (as the screen reports it, here through
// QT_FONT_DPI), and what it leaves over a quarter above the standard picks the high-DPI style sheet.
TEST(KinejumpProgramWindowTest, TheBuiltProgramScalesToTheScreensResolution)
{
    KAVRI_REQUIRE_WINDOW();
    struct Screen
    {
        const char* dpi;
        const char* line;
    };
    // At 192 the program is drawn at twice the size, which leaves 192 / 2 = 96 dpi, the standard,
    // and style sheet 1. At 130 the ratio stays 1 and all 130 dpi are left; that is above 96 ×
    // 1.25 = 120, so style sheet 2 is chosen.
    for (const Screen& screen : {Screen{"192", "Screen: device pixel ratio 2, 96 dpi, style sheet 1"},
                                 Screen{"130", "Screen: device pixel ratio 1, 130 dpi, style sheet 2"}})
    {
        // A new home for each resolution gives each start its own log; with a shared one, lines of
        // the first start could satisfy the checks of the second.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("QT_FONT_DPI"), QString::fromLatin1(screen.dpi));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KINEJUMP_PROGRAM), {QStringLiteral("lang-enu")});
        ASSERT_TRUE(program.waitForStarted());
        const QString logPath = home.path() + QStringLiteral("/data/KAVRI/Kinejump/Kinejump.log");
        auto log = [&logPath]
        {
            QFile file(logPath);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        EXPECT_TRUE(KavriTest::PumpUntil(
            [&] { return log().contains(QStringLiteral("KinejumpApp: started")); }, 30000))
            << qPrintable(log());
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_TRUE(log().contains(QString::fromLatin1(screen.line)))
            << screen.dpi << " dpi: " << qPrintable(log());
    }
}

TEST_F(KinejumpAppWindowTest, TheStartedProgramKeepsItsDocumentsAndANewActivityStartsFromTheTemplate)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   auto* manager = dynamic_cast<KJDocumentManager*>(App().GetDocumentManager());
                   ASSERT_NE(manager, nullptr);
                   // The first show gave the store the game and its quit request.
                   KJController* controller = window.GetController();
                   EXPECT_EQ(manager->GetController(), controller);
                   // Disconnecting succeeds only if the connection existed, which is how the link
                   // is proved here. It also removes it: for the rest of this run a quit request
                   // from the document manager no longer reaches the window through it.
                   EXPECT_TRUE(QObject::disconnect(manager, &KJDocumentManager::QuitExperiment, &window,
                                                   &MainWindow::QuitExperiment));
                   // Position challenge 5's target, one of the built-in activity's 40.
                   ZData::IDataMeasurement* target = ZData::Repository()->GetDataMeasurement(
                       ExperimentUID(QStringLiteral("{7a1a0001-6b1e-4c3a-9d01-000000000005}")));
                   EXPECT_NE(target, nullptr);

                   // The single document's staging folder holds the template's files.
                   const QDir staging = ZModuleInstance::GetExperimentStagingPath();
                   // The name's beginning is compared because the rest differs from run to run.
                   EXPECT_TRUE(staging.dirName().startsWith(QStringLiteral("Kinejump_")))
                       << staging.path().toStdString();
                   for (const char* folder : {"data", "images", "videos"})
                       EXPECT_TRUE(staging.exists(QString::fromLatin1(folder))) << folder;
                   EXPECT_TRUE(staging.exists(QStringLiteral("main.xml")));
                   EXPECT_EQ(QDir(staging.filePath(QStringLiteral("data"))).entryList(QDir::Files).size(),
                             40);

                   // "New": the subsystems are reset and the template is read again, every file taken; the
                   // game forgets its players and starts unmodified.
                   controller->AddUser(QStringLiteral("Ann"));
                   // Gives "New" something to undo, a player and a modified state. Without them
                   // the checks for an empty list and an unmodified game would pass even if
                   // nothing were reset.
                   ASSERT_TRUE(controller->GetPlayers().Contains(QStringLiteral("Ann")));
                   controller->SetModified(true);
                   // Started just before the reset, so a block file refused in the first load is
                   // not counted against the second.
                   KavriTest::MessageLogCapture log;
                   App().GetDocumentManager()->NewDocument();
                   EXPECT_TRUE(controller->GetPlayers().IsEmpty());
                   EXPECT_EQ(controller->GetUserActionText(), "Unknown");
                   EXPECT_FALSE(controller->IsModified());
                   EXPECT_TRUE(log.Lines().filter(QStringLiteral("refused block file")).isEmpty());
                   EXPECT_NE(ZData::Repository()->GetDataMeasurement(
                                 ExperimentUID(QStringLiteral("{7a1a0001-6b1e-4c3a-9d01-000000000005}"))),
                             nullptr);
               });
}

namespace
{
// Fires the check timer at once; a sensor warning it opens is closed as a lost device would close it.
void FireCheckTimer(MainWindow& window)
{
    // sendEvent returns only after the window has handled the tick, including any dialog it
    // opened. While such a dialog runs its loop, the closer asks every 20 ms for open dialogs to
    // end, which covers one that appears late. The closer is local and stops with this function.
    // The timer id is read at each call, as the window may have restarted its timer.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &window, &MainWindow::ForceCloseDialogs);
    closer.start(20);
    QTimerEvent tick(window.GetCheckTimerId());
    QCoreApplication::sendEvent(&window, &tick);
}
} // namespace

TEST_F(KinejumpAppWindowTest, TheCheckTimerOpensTheDocumentNamedAtStartThenChecksForTheSensor)
{
    KAVRI_REQUIRE_WINDOW();
    QTemporaryDir folder;
    const QString document = QDir(folder.path()).filePath(QStringLiteral("walk.kj"));
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   // The first run is there to make the document, with Ann as the mark to
                   // recognise it by. It ends completely before the second begins, so finding her
                   // later means she was read from the file.
                   window.GetController()->AddUser(QStringLiteral("Ann"));
                   ASSERT_TRUE(App().SaveExperiment(document));
               });

    RunProgram({QStringLiteral("-Open:") + document},
               [&](MainWindow& window)
               {
                   auto* manager = dynamic_cast<KJDocumentManager*>(App().GetDocumentManager());
                   ASSERT_NE(manager, nullptr);
                   // At this point the path is just noted and nothing is loaded, which the empty
                   // list of players confirms. The first tick, due after 2000 ms, opens the
                   // document and sets the timer to 10 ms; the second tick checks for the sensor
                   // and stops it. The ticks are sent by hand, so the order is tested without the
                   // wait.
                   EXPECT_EQ(window.GetPendingDocument(), document);
                   ASSERT_TRUE(window.IsCheckTimerRunning());
                   EXPECT_EQ(window.GetCheckTimerInterval(), 2000);
                   EXPECT_TRUE(window.GetController()->GetPlayers().IsEmpty());

                   FireCheckTimer(window);
                   EXPECT_TRUE(window.GetPendingDocument().isEmpty());
                   EXPECT_EQ(manager->GetOpenedDocumentPath(), document);
                   EXPECT_TRUE(window.GetController()->GetPlayers().Contains(QStringLiteral("Ann")));
                   ASSERT_TRUE(window.IsCheckTimerRunning());
                   EXPECT_EQ(window.GetCheckTimerInterval(), 10);

                   // The sensor check ends the timer; the document is opened only once.
                   FireCheckTimer(window);
                   EXPECT_FALSE(window.IsCheckTimerRunning());
                   EXPECT_EQ(manager->GetOpenedDocumentPath(), document);
               });
}

TEST_F(KinejumpAppWindowTest, ADocumentNamedAtStartThatCannotBeOpenedIsToldOnceInTheUsersLanguage)
{
    KAVRI_REQUIRE_WINDOW();
    QTemporaryDir folder;
    // A directory with a document's name makes the first case. For the second no file is created,
    // so the path leads nowhere. Each case runs in a language of its own, which also checks that
    // the message follows the language of the run.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.kj")));
    struct Row
    {
        QString path;
        const char* language;
        unsigned int cause;
    };
    const Row rows[] = {
        {QDir(folder.path()).filePath(QStringLiteral("folder.kj")), "lang-enu", KJStrings::CommandLineFolder},
        {QDir(folder.path()).filePath(QStringLiteral("missing.kj")), "lang-dex",
         KJStrings::CommandLineMissing},
        // As the toolkit decodes a name of bytes that are not UTF-8.
        {QDir(folder.path()).filePath(QString::fromLocal8Bit("\xff.kj")), "lang-arx",
         KJStrings::CommandLineNotUtf8},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.language);
        RunProgram({QStringLiteral("-Open:") + row.path, QString::fromLatin1(row.language)},
                   [&](MainWindow& window)
                   {
                       // The path is refused while the program starts, but the user hears of it at
                       // the first tick, when the window is up. The catcher is made before that
                       // tick so that it sees the box.
                       EXPECT_EQ(window.GetRefusedDocument(), row.path);
                       KJTest::MessageBoxCatcher catcher;
                       FireCheckTimer(window);
                       ASSERT_TRUE(KavriTest::PumpUntil([&] { return !catcher.boxes.isEmpty(); }, 5000));
                       // A second tick must not repeat the message. The counts are checked after
                       // it for that reason; a check between the two ticks would miss a
                       // repetition.
                       FireCheckTimer(window);
                       EXPECT_EQ(catcher.boxes.size(), 1);
                       EXPECT_EQ(catcher.boxes[0].first, KJStrings::Text(KJStrings::KinejumpError));
                       // The expected text is put together inside the run, so its strings come in
                       // the language the program is using.
                       EXPECT_EQ(catcher.boxes[0].second,
                                 KJDocumentManager::FileFailureMessage(row.path, KJStrings::Text(row.cause)));
                       EXPECT_TRUE(window.GetRefusedDocument().isEmpty());
                       auto* manager = qobject_cast<KJDocumentManager*>(App().GetDocumentManager());
                       ASSERT_NE(manager, nullptr);
                       EXPECT_TRUE(manager->GetOpenedDocumentPath().isEmpty());
                   });
    }
}

TEST_F(KinejumpAppWindowTest, ADocumentRepairedAtStartOpensOnceAndTellsOnceHoweverLongItsNoticeWaits)
{
    KAVRI_REQUIRE_WINDOW();
    QTemporaryDir folder;
    const QString document = QDir(folder.path()).filePath(QStringLiteral("repaired.kj"));
    // A journal snapshot whose image the document does not hold: the open drops it and says so.
    KJTest::WriteDocument(document,
                          "<KinejumpExperiment><SnapshotManager NextSnapshotIndex=\"1\"><Snapshot "
                          "SnapshotTitle=\"Ann\" SnapshotDateTime=\"1600000000\" SnapshotAnnotation=\"\">"
                          "<SnapshotImage FileName=\"images/JournalSnapshot0.png\"/></Snapshot>"
                          "</SnapshotManager></KinejumpExperiment>");
    KavriTest::MessageLogCapture log;
    RunProgram({QStringLiteral("-Open:") + document},
               [&](MainWindow& window)
               {
                   int warnings = 0;
                   // Takes the place of the sensor warning and counts the calls, so that no second
                   // dialog mixes with the notice under test. It answers -1, the result a forced
                   // close gives.
                   window.SetSensorWarningRunner(
                       [&](const ExperimentUID&, bool, const QString&, const QString&)
                       {
                           ++warnings;
                           return -1;
                       });
                   // The check timer keeps coming due while the notice waits: five times, ten seconds of it.
                   const auto fireCheckTimer = [&window]
                   {
                       if (!window.IsCheckTimerRunning())
                           return;
                       QTimerEvent tick(window.GetCheckTimerId());
                       QCoreApplication::sendEvent(&window, &tick);
                   };
                   // Guarded pointers turn null when a box is destroyed. A later box that happens
                   // to get the same address is therefore still recognised as new and counted.
                   QList<QPointer<QMessageBox>> notices;
                   QTimer watch;
                   QObject::connect(&watch, &QTimer::timeout,
                                    [&]
                                    {
                                        auto* box =
                                            qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                                        if (box == nullptr || notices.contains(box))
                                            return;
                                        notices << box;
                                        // The first notice is left waiting through ticks at 20,
                                        // 40, 60, 80 and 100 ms and accepted at 120 ms. A further
                                        // one would be accepted after 20 ms, so that a repetition
                                        // ends as a wrong count and not as a hang. The accept is
                                        // bound to the box and lapses if the box is gone before.
                                        const int answerAfter = notices.size() == 1 ? 5 : 0;
                                        for (int tick = 1; tick <= answerAfter; ++tick)
                                            QTimer::singleShot(20 * tick, &window, fireCheckTimer);
                                        QTimer::singleShot(20 * answerAfter + 20, box, &QMessageBox::accept);
                                    });
                   watch.start(10);

                   fireCheckTimer();
                   // The timer stops only after the sensor check, so its end marks the whole
                   // sequence as done. One notice, one header line in the log and one warning then
                   // show that the ticks during the wait neither opened the document again nor
                   // checked for the sensor twice.
                   ASSERT_TRUE(KavriTest::PumpUntil([&] { return !window.IsCheckTimerRunning(); }, 5000));
                   EXPECT_EQ(notices.size(), 1);
                   EXPECT_EQ(log.Lines().filter(QStringLiteral("File header's version")).size(), 1);
                   EXPECT_TRUE(window.GetPendingDocument().isEmpty());
                   EXPECT_EQ(window.windowFilePath().toStdString(), document.toStdString());
                   EXPECT_EQ(warnings, 1) << "the sensor check follows the open once";
               });
}

TEST_F(KinejumpAppWindowTest, AnOpenedWorkspaceShowsTheBoundDeviceAsLostAndRestartsTheSensorCheck)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            KJController* controller = window.GetController();
            Vorlan::ISensor* sensor = Vorlan::Hardware()->GetSensor(controller->GetCurrentSensorId());
            ASSERT_NE(sensor, nullptr) << "the built-in activity knows the game's motion sensors";
            auto* placeHolder = window.GetToolBar()->findChild<QFrame*>(QStringLiteral("PlaceHolder"));
            // Asking for index 0 by value gives null for an empty list, which the assertion then
            // reports, where indexing directly would be out of range.
            QToolButton* warning = placeHolder->findChildren<QToolButton*>().value(0);
            ASSERT_NE(warning, nullptr);
            // Icons cannot be compared with each other, so both sides are drawn at the same size
            // and compared as images.
            auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(36, 36)).toImage(); };
            auto image = [&](const QString& file)
            { return picture(QIcon(QStringLiteral(":/Resources/Images/") + file)); };

            QDomDocument document;
            QDomElement workspace = document.createElement(QStringLiteral("Workspace"));
            window.Save(workspace);
            // The program's own saved workspace is used as input, with a single attribute changed.
            // A DOM element refers to the node in the tree, so setting the attribute below alters
            // the workspace that is then opened.
            QDomElement element = workspace.firstChildElement(QStringLiteral("Controller"));
            struct Case
            {
                const char* bound;
                QString icon;
            };
            // With the attribute at "1" a device had been bound, so the picture is that of this
            // sensor's disconnected device; at "0" it is the general warning.
            const Case cases[] = {{"1", KJDeviceIcons::DisconnectedIcon(sensor->GetSensorID())},
                                  {"0", KJDeviceIcons::kWarningIcon}};
            for (const Case& row : cases)
            {
                ASSERT_FALSE(row.icon.isEmpty());
                // The icon is cleared so that a picture left from before cannot pass. The name was
                // checked first because an empty one would yield an empty picture, equal to this
                // cleared icon.
                warning->setIcon(QIcon());
                element.setAttribute(QStringLiteral("HasInitialConnection"), QString::fromLatin1(row.bound));
                // Ticks are sent until the timer has stopped. If it is running after the open, the
                // open has restarted it, and the interval of 2000 shows that it begins again with
                // the long wait.
                while (window.IsCheckTimerRunning())
                    FireCheckTimer(window);
                window.Open(workspace);
                EXPECT_EQ(controller->HasInitialConnection(), QLatin1String(row.bound) == QLatin1String("1"));
                EXPECT_EQ(picture(warning->icon()), image(row.icon)) << row.bound;
                EXPECT_TRUE(window.IsCheckTimerRunning()) << row.bound;
                EXPECT_EQ(window.GetCheckTimerInterval(), 2000);
            }
        });
}

// A small screen: the window shrinks into its free area down to the minimum size, and below that opens
// maximised.
TEST_F(KinejumpAppWindowTest, TheWindowFitsTheScreensFreeAreaOrIsMaximised)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   const QRect screen = window.windowHandle()->screen()->availableGeometry();
                   EXPECT_TRUE(screen.contains(window.frameGeometry())) << "the first show fits";

                   // From here the window would reach down to 300 + 768 = 1068, while the area
                   // ends at 20 + 720 = 740. The width of 1024 fits into 1100 and stays; the
                   // height shrinks from 768 to 720, still above the minimum of 695, and the
                   // window has to move up as well.
                   window.move(40, 300);
                   const QRect small(0, 20, 1100, 720);
                   window.FitToScreen(small);
                   EXPECT_TRUE(KavriTest::PumpUntil([&] { return window.size() == QSize(1024, 720); }));
                   EXPECT_TRUE(small.contains(window.frameGeometry()));
                   EXPECT_FALSE(window.isMaximized());

                   // A height of 690 is below the minimum of 695, so no permitted size fits and
                   // the window is maximised.
                   window.FitToScreen(QRect(0, 0, 1024, 690));
                   EXPECT_TRUE(window.isMaximized());
                   window.showNormal();
               });
}

// A dialog nothing answers fails the test and is ended, so that the suite goes on instead of hanging
// until CTest's timeout; the program's window then closes as after any test.
TEST_F(KinejumpAppWindowTest, ADialogNothingAnswersFailsTheTestAndEndsTheProgram)
{
    KAVRI_REQUIRE_WINDOW();
    // Two kinds of dialog are tried, the toolkit's own message box and the program's, as each runs
    // its loop in its own class. Nothing is armed to answer either of them.
    const std::vector<std::function<int(MainWindow&)>> unanswered = {
        [](MainWindow& window)
        {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Title"), QStringLiteral("Nobody answers"),
                            QMessageBox::Ok, &window);
            return box.exec();
        },
        [](MainWindow& window)
        {
            // Declared before the box so that it is destroyed after it, since the box uses the
            // engine.
            QQmlEngine engine;
            KJMessageBox box(QStringLiteral("Title"), QStringLiteral("Nobody answers"), QStringLiteral("OK"),
                             &engine, &window);
            return box.exec();
        },
    };
    for (const auto& open : unanswered)
    {
        int code = 0;
        // The macro expects exactly one non-fatal failure with this text and takes it out of the
        // result, so the failure provoked here does not fail this test. It allows the statement to
        // use local variables, which is how the code gets out.
        EXPECT_NONFATAL_FAILURE(code = KJTest::ShownProgram(200).Run(
                                    {QStringLiteral("lang-enu")}, [&](MainWindow& window) { open(window); }),
                                "a dialog nothing answered was ended");
        // The code started at 0, so 7 shows that the run returned, and with the same result as an
        // undisturbed one. No main window may be left, or the next pass would not begin from a
        // stopped program.
        EXPECT_EQ(code, 7);
        EXPECT_EQ(App().GetMainWindow(), nullptr);
    }
}

// The position box shows one placeholder, with as many places as its values show: at the start and after
// "New" alike.
TEST_F(KinejumpAppWindowTest, ThePositionBoxShowsThePlaceholderOfItsDecimalsFromTheStart)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   KJDataDigits* position = window.GetGameView()->GetMeasuredDigits();
                   ASSERT_NE(position, nullptr);
                   EXPECT_EQ(position->GetUnitsText()->text(), "m");
                   EXPECT_EQ(position->GetDigitsText()->text(), "-.---");
                   App().GetDocumentManager()->NewDocument();
                   // Fetched again after the reset so that no pointer from before it is used. The
                   // text on show and the default text are both compared, because the box must
                   // also fall back to three decimals whenever it has no value.
                   position = window.GetGameView()->GetMeasuredDigits();
                   EXPECT_EQ(position->GetDigitsText()->text(), "-.---");
                   EXPECT_EQ(position->GetDefaultDigitsText(), "-.---");
               });
}
