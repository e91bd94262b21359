// Every way a user opens a dialog (a tool button, a menu entry, the keyboard, the start-up check) with real
// input through the X server: the dialog takes the keys, Enter accepts, Escape closes, and the keyboard
// goes back to the game.
#include "DialogWindowFixture.h"
#include "KJAboutDialog.h"
#include "KJController.h"
#include "KJHighScores.h"
#include "KJLanguagePicker.h"
#include "KJNameInput.h"
#include "KJProfilePicker.h"
#include "KJSaveWarningBox.h"
#include "KJSensorWarningDialog.h"
#include "KJSkyhopDialog.h"
#include "KJSnapshotDialog.h"
#include "KJStrings.h"
#include "ProgramWindowFixture.h"
#include "ZSettings.h"
#include "ZToolButton.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QTimerEvent>

namespace KJDialogKeyboard
{
// xdotool moves the pointer, clicks and presses keys through the X server as a user does, so that a menu
// grabs the keyboard and the windows pass the focus on as they do for the user; synthetic events given
// to one window would skip both.
bool RealInput(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (program.isEmpty())
    {
        ADD_FAILURE() << "xdotool is missing: scripts/install-deps installs it";
        return false;
    }
    QProcess xdotool;
    xdotool.start(program, arguments);
    const bool done = xdotool.waitForFinished(KavriTest::Scaled(10000));
    if (!done)
        xdotool.kill();
    const bool ok = done && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    EXPECT_TRUE(ok) << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString();
    return ok;
}

void ClickAt(const QPoint& global)
{
    // The server moves, then clicks; no waiting for the pointer to move, which it does not when it is
    // there already.
    RealInput({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
               QStringLiteral("click"), QStringLiteral("1")});
}

void Click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    ClickAt(widget->mapToGlobal(widget->rect().center()));
}

void Keys(const QStringList& keys)
{
    RealInput(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
}

// What the user types into a shown dialog: "key <name>..." presses keys, "type <text>" types the text.
void Give(const QString& input)
{
    const QString command = input.section(QLatin1Char(' '), 0, 0);
    const QString rest = input.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("type"))
        RealInput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), rest});
    else
        Keys(rest.split(QLatin1Char(' ')));
}

// Gestures run one after the other from a timer, each once its condition holds, so that they go on inside
// the loops of the menus and dialogs that the gestures before them opened.
class Gestures
{
public:
    void Then(const QString& what, std::function<bool()> ready, std::function<void()> act = {})
    {
        mSteps.push_back({what, std::move(ready), std::move(act)});
    }

    // Answers the step that never became ready, empty when all ran; a stuck step ends the dialogs and
    // menus left open, so that the loops they run return.
    QString Run()
    {
        QString stuck;
        size_t next = 0;
        QDeadlineTimer deadline(KavriTest::Scaled(kStepMs));
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout,
                         [&]
                         {
                             if (next == mSteps.size() || !stuck.isEmpty())
                                 return;
                             Step& step = mSteps[next];
                             if (!step.ready())
                             {
                                 if (deadline.hasExpired())
                                 {
                                     stuck = step.what;
                                     EndWhatIsOpen();
                                 }
                                 return;
                             }
                             ++next;
                             deadline = QDeadlineTimer(KavriTest::Scaled(kStepMs));
                             if (step.act)
                                 step.act();
                         });
        timer.start();
        KavriTest::PumpUntil([&] { return next == mSteps.size() || !stuck.isEmpty(); },
                             int(mSteps.size()) * kStepMs * 2);
        timer.stop();
        if (stuck.isEmpty() && next < mSteps.size())
            stuck = mSteps[next].what;
        return stuck;
    }

private:
    static constexpr int kStepMs = 5000;
    struct Step
    {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    static void EndWhatIsOpen()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (auto* dialog = qobject_cast<ZAppDialog*>(window); dialog != nullptr && dialog->isVisible())
                dialog->done(-99);
    }

    std::vector<Step> mSteps;
};

ZToolButton* ToolButton(MainWindow& window, const std::function<bool(ZToolButton*)>& which)
{
    for (ZToolButton* button : window.GetToolBar()->findChildren<ZToolButton*>())
        if (which(button))
            return button;
    return nullptr;
}

ZToolButton* WithToolTip(MainWindow& window, unsigned int number)
{
    const QString tip = KJStrings::Text(number);
    return ToolButton(window, [&tip](ZToolButton* button) { return button->toolTip() == tip; });
}

ZToolButton* WithAction(MainWindow& window, int id)
{
    QAction* action = window.GetController()->GetAction(id);
    return ToolButton(window, [action](ZToolButton* button) { return button->defaultAction() == action; });
}

QMenu* ShownMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The shown menu once it holds the keyboard, as it does by the time a user reaches for an entry.
bool MenuHasTheKeyboard()
{
    QMenu* menu = ShownMenu();
    return menu != nullptr && QGuiApplication::focusWindow() == menu->windowHandle();
}

QAction* Entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The dialog of that markup shows and its panel has opened.
bool Opened(const QString& source)
{
    ZAppDialog* dialog = KJTest::DialogDriver::ShownDialog(source);
    QObject* panel = dialog != nullptr ? dialog->FindPanel() : nullptr;
    return panel != nullptr &&
           panel->property("height").toDouble() >= panel->property("desiredHeight").toDouble();
}

// Gestures that pick the entry of a tool button's menu with the pointer.
void ByPointer(Gestures& gestures, const std::function<QWidget*()>& button, const QString& entry)
{
    gestures.Then(
        QStringLiteral("the button"), [] { return true; }, [button] { Click(button()); });
    gestures.Then(QStringLiteral("the menu"), MenuHasTheKeyboard,
                  [entry]
                  {
                      QMenu* menu = ShownMenu();
                      QAction* action = Entry(menu, entry);
                      ASSERT_NE(action, nullptr) << entry.toStdString();
                      ClickAt(menu->mapToGlobal(menu->actionGeometry(action).center()));
                  });
}

// Gestures that open a tool button's menu with Space and walk down to its n-th entry.
void ByKeys(Gestures& gestures, const std::function<QWidget*()>& button, int entry)
{
    gestures.Then(
        QStringLiteral("the button"), [] { return true; },
        [button]
        {
            button()->setFocus(Qt::TabFocusReason);
            Keys({QStringLiteral("space")});
        });
    gestures.Then(QStringLiteral("the menu"), MenuHasTheKeyboard,
                  [entry]
                  {
                      QStringList keys;
                      for (int i = 0; i < entry; ++i)
                          keys << QStringLiteral("Down");
                      Keys(keys << QStringLiteral("Return"));
                  });
}

void ByButton(Gestures& gestures, const std::function<QWidget*()>& button)
{
    gestures.Then(
        QStringLiteral("the button"), [] { return true; }, [button] { Click(button()); });
}

// Presses a tool button from the keyboard: it takes the focus as by Tab, then Space.
void ByButtonKey(Gestures& gestures, const std::function<QWidget*()>& button)
{
    gestures.Then(
        QStringLiteral("the button"), [] { return true; },
        [button]
        {
            button()->setFocus(Qt::TabFocusReason);
            Keys({QStringLiteral("space")});
        });
}

// One dialog opened one way: how it is opened, what the user types once it has opened, and what that
// did.
struct Way
{
    const char* name;
    const QString* source;
    std::function<void(MainWindow&, Gestures&)> open;
    QStringList input;
    std::function<void(MainWindow&)> prepare = {};
    std::function<void(MainWindow&)> check = {};
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

QString CurrentPlayer(MainWindow& window)
{
    return window.GetController()->GetPlayers().CurrentName();
}

// The real sensor warning, which the program run otherwise answers by itself.
void RealSensorWarning(MainWindow& window)
{
    window.SetSensorWarningRunner({});
}

void AddAnn(MainWindow& window)
{
    window.GetController()->AddUser(QStringLiteral("Ann"));
}

std::function<QWidget*()> Button(MainWindow& window, unsigned int toolTip)
{
    return [&window, toolTip] { return WithToolTip(window, toolTip); };
}

std::function<QWidget*()> ActionButton(MainWindow& window, int id)
{
    return [&window, id] { return WithAction(window, id); };
}

std::vector<Way> Ways()
{
    using namespace KJStrings;
    return {
        {"NewPlayerByToolButton",
         &KJNameInput::kSource,
         [](MainWindow& w, Gestures& g) { ByButton(g, ActionButton(w, KJController::NewPlayerAction)); },
         {"type Ann", "key Return"},
         {},
         [](MainWindow& w) { EXPECT_EQ(CurrentPlayer(w), "Ann"); }},
        {"NewPlayerByKeyboard",
         &KJNameInput::kSource,
         [](MainWindow& w, Gestures& g) { ByButtonKey(g, ActionButton(w, KJController::NewPlayerAction)); },
         {"type Bo", "key KP_Enter"},
         {},
         [](MainWindow& w) { EXPECT_EQ(CurrentPlayer(w), "Bo"); }},
        {"RenameFromThePlayerMenu",
         &KJNameInput::kSource,
         [](MainWindow& w, Gestures& g)
         {
             ByPointer(
                 g, [&w] { return w.GetToolBar()->findChild<QWidget*>("NameSelector"); }, Text(EditUserName));
         },
         {"key End", "type ie", "key Return"},
         AddAnn,
         [](MainWindow& w) { EXPECT_EQ(CurrentPlayer(w), "Annie"); }},
        {"RenameFromThePlayerMenuByKeyboard",
         &KJNameInput::kSource,
         [](MainWindow& w, Gestures& g)
         {
             ByKeys(
                 g, [&w] { return w.GetToolBar()->findChild<QWidget*>("NameSelector"); }, 1);
         },
         {"type Bea", "key Return"},
         AddAnn,
         [](MainWindow& w) { EXPECT_EQ(CurrentPlayer(w), "Bea"); }},
        {"AboutFromTheInfoMenu",
         &KJAboutDialog::kSource,
         [](MainWindow& w, Gestures& g)
         { ByPointer(g, Button(w, InfoAndSettings), Text(AboutFormat).arg(Text(ApplicationName))); },
         {"key Escape"}},
        {"AboutFromTheInfoMenuByKeyboard",
         &KJAboutDialog::kSource,
         [](MainWindow& w, Gestures& g) { ByKeys(g, Button(w, InfoAndSettings), 2); },
         {"key Return"}},
        {"LanguageFromTheInfoMenu",
         &KJLanguagePicker::kSource,
         [](MainWindow& w, Gestures& g) { ByPointer(g, Button(w, InfoAndSettings), Text(SelectLanguage)); },
         {"key Return"},
         {},
         [](MainWindow&) { EXPECT_EQ(ZSettings().ReadText(QStringLiteral("Language")), "enu"); }},
        {"LanguageFromTheInfoMenuByKeyboard",
         &KJLanguagePicker::kSource,
         [](MainWindow& w, Gestures& g) { ByKeys(g, Button(w, InfoAndSettings), 1); },
         {"key Down Escape"},
         {},
         [](MainWindow&) { EXPECT_TRUE(ZSettings().ReadText(QStringLiteral("Language")).isEmpty()); }},
        {"NewActivityQuestionFromTheDocumentMenu",
         &KJSaveWarningBox::kSource,
         [](MainWindow& w, Gestures& g) { ByPointer(g, Button(w, ExperimentOptions), Text(MenuNew)); },
         {"key Escape"},
         [](MainWindow& w) { w.GetController()->SetModified(true); },
         [](MainWindow& w) { EXPECT_TRUE(w.GetController()->IsModified()) << "no new activity"; }},
        {"HighScoresByToolButton",
         &KJHighScores::kSource,
         [](MainWindow& w, Gestures& g) { ByButton(g, Button(w, HighScoresToolTip)); },
         {"key Escape"}},
        {"JournalByToolButton",
         &KJSnapshotDialog::kSource,
         [](MainWindow& w, Gestures& g) { ByButton(g, Button(w, ShowJournalSnapshots)); },
         {"key Escape"}},
        {"ProfilePickerByToolButton",
         &KJProfilePicker::kSource,
         [](MainWindow& w, Gestures& g) { ByButton(g, ActionButton(w, KJController::ProfilesAction)); },
         {"key Right Return"},
         {},
         [](MainWindow& w) { EXPECT_EQ(w.GetController()->GetCurrentSet().GetCurrentIndex(), 1); }},
        {"SensorWarningByItsToolButton",
         &KJSensorWarningDialog::kSource,
         [](MainWindow& w, Gestures& g) { ByButton(g, [&w] { return w.GetWarningButton(); }); },
         {"key Escape"},
         RealSensorWarning},
        {"WirelessChooserFromTheSensorWarning",
         &KJSkyhopDialog::kSource,
         [](MainWindow& w, Gestures& g)
         {
             ByButton(g, [&w] { return w.GetWarningButton(); });
             // Its first button leads to the chooser.
             g.Then(
                 QStringLiteral("the sensor warning"), [] { return Opened(KJSensorWarningDialog::kSource); },
                 [] { Keys({QStringLiteral("Return")}); });
         },
         {"key Escape"},
         RealSensorWarning},
        {"SensorWarningOfTheStartUpCheck",
         &KJSensorWarningDialog::kSource,
         [](MainWindow& w, Gestures& g)
         {
             g.Then(
                 QStringLiteral("the check"), [] { return true; },
                 [&w]
                 {
                     // The check timer's turn, as it comes once the window has shown.
                     if (!w.IsCheckTimerRunning())
                         w.NewExperiment();
                     QCoreApplication::postEvent(&w, new QTimerEvent(w.GetCheckTimerId()));
                 });
         },
         {"key Escape"},
         RealSensorWarning},
    };
}

class KJDialogKeyboardWindowTest : public KJTest::ProgramWindowFixture,
                                   public ::testing::WithParamInterface<Way>
{
};
} // namespace KJDialogKeyboard

using KJDialogKeyboard::KJDialogKeyboardWindowTest;

TEST_P(KJDialogKeyboardWindowTest, TheDialogTakesTheKeysAndGivesTheKeyboardBackToTheGame)
{
    KAVRI_REQUIRE_WINDOW();
    const KJDialogKeyboard::Way& way = GetParam();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   PassTheFirstCheck(window);
                   const auto silentWarning = [](const ExperimentUID&, bool, const QString&, const QString&)
                   { return -1; };
                   if (way.prepare)
                       way.prepare(window);
                   KJDialogKeyboard::Gestures gestures;
                   way.open(window, gestures);
                   gestures.Then(QStringLiteral("the dialog"),
                                 [&] { return KJDialogKeyboard::Opened(*way.source); });
                   for (const QString& input : way.input)
                       gestures.Then(
                           input, [] { return true; }, [input] { KJDialogKeyboard::Give(input); });
                   gestures.Then(QStringLiteral("the dialog closing"),
                                 [&] { return KJTest::DialogDriver::ShownDialog(*way.source) == nullptr; });
                   gestures.Then(QStringLiteral("the keyboard back with the game"),
                                 [&] { return QGuiApplication::focusWindow() == window.windowHandle(); });
                   const QString stuck = gestures.Run();
                   window.SetSensorWarningRunner(silentWarning);
                   EXPECT_TRUE(stuck.isEmpty()) << "waited in vain for " << stuck.toStdString();
                   if (stuck.isEmpty() && way.check)
                       way.check(window);
               });
}

INSTANTIATE_TEST_SUITE_P(Ways, KJDialogKeyboardWindowTest, ::testing::ValuesIn(KJDialogKeyboard::Ways()),
                         [](const ::testing::TestParamInfo<KJDialogKeyboard::Way>& info)
                         { return std::string(info.param.name); });
