/*
 * Checks when the sensor warning closes and with which result: 1 when the sensor returns or its
 * data source is replaced, -1 for OK, and a code of its own for the wireless chooser. The first
 * tests run the dialog alone, with a callback given to WhileRunning before exec() that plugs the
 * simulated sensor or clicks a button. The last two go through MainWindow, where WhenShown has to
 * be set up before the call that opens the warning, because that call returns only after the
 * warning has closed. Values collected in the callbacks are mostly checked after exec() has
 * returned.
 */
#include "DialogWindowFixture.h"
#include "Game/ControllerFixture.h"
#include "KJSensorWarningDialog.h"
#include "KJSkyhopDialog.h"
#include "MainWindow.h"
#include "ZSensorMeasurement.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFrame>
#include <QToolButton>

namespace
{
// The warning over the built-in activity in the real repository and hardware manager; the motion sensor
// arrives on the simulated data logger.
class KJSensorWarningWindowTest : public KJTest::ControllerFixture, protected KJTest::DialogDriver
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        window.setGeometry(40, 40, 1024, 768);
        window.show();
    }

    // The warning's own timers of the close delay.
    static QList<int> DelayTimers(const KJSensorWarningDialog& dialog)
    {
        // Timers are told apart by interval alone, so other timers on the dialog are left out
        // unless they run at exactly kReconnectDelayMs. The const_cast is there because
        // registeredTimers takes a non-const object.
        QList<int> ids;
        for (const QAbstractEventDispatcher::TimerInfo& timer :
             QAbstractEventDispatcher::instance()->registeredTimers(
                 const_cast<KJSensorWarningDialog*>(&dialog)))
            if (timer.interval == KJSensorWarningDialog::kReconnectDelayMs)
                ids << timer.timerId;
        return ids;
    }
    // The window's own controller takes the activity's first challenge, as a new activity does.
    std::unique_ptr<MainWindow> ShowMainWindow()
    {
        // The fixture's controller goes first, so that it and the window's own do not exist side
        // by side.
        controller.reset();
        auto main = std::make_unique<MainWindow>(QString(), nullptr);
        main->GetController()->StartNewActivity();
        // The window's own sensor check, two seconds after it shows, is answered at once: on a slow
        // machine it would otherwise open a second warning in the middle of a test.
        main->SetSensorWarningRunner([](const ExperimentUID&, bool, const QString&, const QString&)
                                     { return -1; });
        main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get(), KavriTest::Scaled(5000)));
        EXPECT_TRUE(KavriTest::PumpUntil([&main] { return !main->IsCheckTimerRunning(); }, 10000));
        // Without a runner the window shows the real warning dialog again, which the tests using
        // this helper wait for.
        main->SetSensorWarningRunner(nullptr);
        return main;
    }
    // Null when the repository has no such measurement or it is of another type, so callers check
    // it before use.
    ZSensorMeasurement* MotionPosition() const
    {
        return dynamic_cast<ZSensorMeasurement*>(repo->GetSensorMeasurement(ExperimentUID(kMotionPosition)));
    }

    // Declared before the window, so it is destroyed after it. Each dialog is local to its test
    // and is gone before both.
    QQmlEngine engine;
    QWidget window;
};
} // namespace

TEST_F(KJSensorWarningWindowTest, TheSensorComingBackClosesItWithOneAfterTheDelay)
{
    KAVRI_REQUIRE_WINDOW();
    KJSensorWarningDialog dialog(ExperimentUID(kMotionPosition), true, "Where is it?", "Sensor Not Found",
                                 &engine, &window);
    QObject* panel = dialog.FindPanel();
    EXPECT_EQ(panel->property("title").toString(), "Sensor Not Found");
    EXPECT_EQ(panel->property("message").toString(), "Where is it?");
    EXPECT_EQ(panel->property("buttonText").toString(), "Choose Wireless Interface");
    EXPECT_EQ(panel->property("measurementID").toString(), kMotionPosition);
    // Started just before the sensor is plugged in, so the measured time can only be longer than
    // the dialog's own wait, and the lower bound below holds on a slow machine too.
    QElapsedTimer sincePlugged;
    QList<int> timers;
    WhileRunning(dialog,
                 [&]
                 {
                     EXPECT_EQ(dialog.GetPendingTimerId(), -1);
                     Keep(dialog, "KJSensorWarningDialog");
                     sincePlugged.start();
                     PlugMotionSensor();
                     // Read in the same callback as the plugging, while the delay is still
                     // pending. After exec() the list has to be empty.
                     timers = DelayTimers(dialog);
                 });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_GE(sincePlugged.elapsed(), KJSensorWarningDialog::kReconnectDelayMs);
    EXPECT_EQ(timers.size(), 1);
    // The id has to go back to -1 once the delay is over, and no timer with that interval may be
    // left on the dialog.
    EXPECT_EQ(dialog.GetPendingTimerId(), -1);
    EXPECT_TRUE(DelayTimers(dialog).isEmpty());
}

TEST_F(KJSensorWarningWindowTest, ASecondConnectedEventRestartsTheDelayWithoutLeavingTheFirstTimerRunning)
{
    KAVRI_REQUIRE_WINDOW();
    KJSensorWarningDialog dialog(ExperimentUID(kMotionPosition), false, "Lost", "Lost Sensor Connection",
                                 &engine, &window);
    QElapsedTimer sinceSecond;
    int first = -1;
    int second = -1;
    QList<int> timers;
    WhileRunning(dialog,
                 [&]
                 {
                     PlugMotionSensor();
                     first = dialog.GetPendingTimerId();
                     // Lets part of the first delay pass. The test depends on kReconnectDelayMs
                     // being longer than this, or the first timer would fire before the second
                     // event arrives.
                     KavriTest::PumpFor(300);
                     ASSERT_NE(MotionPosition(), nullptr);
                     // The clock starts at the second event: had the first timer stayed in force,
                     // the dialog would close about 300 ms too early for the check below.
                     sinceSecond.start();
                     MotionPosition()->CheckConnection();
                     second = dialog.GetPendingTimerId();
                     timers = DelayTimers(dialog);
                 });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_GE(sinceSecond.elapsed(), KJSensorWarningDialog::kReconnectDelayMs);
    // The two ids are not compared with each other, since Qt may give a killed timer's id to the
    // next one. What proves the restart is that the list holds the second id and nothing else.
    EXPECT_NE(first, -1);
    EXPECT_NE(second, -1);
    EXPECT_EQ(timers, QList<int>{second}) << "the first timer still runs";
}

TEST_F(KJSensorWarningWindowTest, AReplacedDataSourceClosesItAtOnceAlsoForAMeasurementTheRepositoryLacks)
{
    KAVRI_REQUIRE_WINDOW();
    // This ID belongs to no measurement in the repository, so the motion sensor connecting is not
    // the event this warning waits for.
    KJSensorWarningDialog dialog(ExperimentUID("{57c05ca9-0000-0000-0000-000000000099}"), true, "Lost",
                                 "Lost Sensor Connection", &engine, &window);
    // Both start with the value that fails the checks below, so a callback that never ran cannot
    // pass unnoticed.
    bool openAfterConnect = false;
    int delayAfterReplace = 0;
    WhileRunning(dialog,
                 [&]
                 {
                     PlugMotionSensor();
                     openAfterConnect = dialog.GetPendingTimerId() == -1 && dialog.isVisible();
                     // The replaced source belongs to the motion position, not to the warning's
                     // own measurement, and still closes the dialog.
                     repo->ReplaceDataSource(ExperimentUID(kMotionPosition),
                                             repo->GetTimeDataToken().GetDataSourceID(), false);
                     delayAfterReplace = dialog.GetPendingTimerId();
                 });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_TRUE(openAfterConnect);
    // The panel's close animation alone, no reconnect delay before it.
    EXPECT_EQ(delayAfterReplace, -1);
}

// Someone with a cable has nothing to choose: OK closes the warning, with or without the chooser button.
TEST_F(KJSensorWarningWindowTest, OkClosesItWithMinusOneBesideTheChooserButtonOrAlone)
{
    KAVRI_REQUIRE_WINDOW();
    for (const bool chooser : {true, false})
    {
        KJSensorWarningDialog dialog(ExperimentUID(kMotionPosition), chooser, "Where is it?",
                                     "Sensor Not Found", &engine, &window);
        QString okText;
        // Starts as the opposite of what is expected, so the comparison below fails if the
        // callback did not get as far as reading the button.
        bool chooserShown = !chooser;
        WhileRunning(dialog,
                     [&]
                     {
                         chooserShown = Item(dialog, "chooseButton")->isVisible();
                         QQuickItem* ok = Item(dialog, "okButton");
                         ASSERT_NE(ok, nullptr);
                         okText = ok->property("text").toString();
                         Click(dialog, "okButton");
                     });
        EXPECT_EQ(dialog.exec(), -1) << chooser;
        EXPECT_EQ(okText, "OK");
        EXPECT_EQ(chooserShown, chooser);
    }
}

TEST_F(KJSensorWarningWindowTest, ItsButtonAnswersTheChooserCodeAndAFiredDelayAnswersOne)
{
    KAVRI_REQUIRE_WINDOW();
    {
        KJSensorWarningDialog dialog(ExperimentUID(kMotionPosition), true, "Where is it?", "Sensor Not Found",
                                     &engine, &window);
        WhileRunning(dialog, [&] { Click(dialog, "chooseButton"); });
        EXPECT_EQ(dialog.exec(), KJSensorWarningDialog::kChooseWirelessInterface);
        // Pins the number itself, so a changed constant is noticed even where both sides of a
        // comparison use its name.
        EXPECT_EQ(KJSensorWarningDialog::kChooseWirelessInterface, 0x75B15A1);
    }
    KJSensorWarningDialog dialog(ExperimentUID(kMotionPosition), false, "Where is it?", "Sensor Not Found",
                                 &engine, &window);
    bool buttonShown = true;
    QElapsedTimer sinceFired;
    WhileRunning(dialog,
                 [&]
                 {
                     buttonShown = Item(dialog, "chooseButton")->isVisible();
                     PlugMotionSensor();
                     sinceFired.start();
                     // Delivers the timeout by hand with the pending id. sendEvent calls the
                     // dialog directly, so the delay counts as over without waiting for it.
                     QTimerEvent fired(dialog.GetPendingTimerId());
                     QCoreApplication::sendEvent(&dialog, &fired);
                 });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_FALSE(buttonShown);
    // Had the sent event been ignored, the real timer would have closed the dialog, and not before
    // the full delay had passed.
    EXPECT_LT(sinceFired.elapsed(), KJSensorWarningDialog::kReconnectDelayMs);
}

TEST_F(KJSensorWarningWindowTest, TheWindowsWarningButtonShowsTheNotFoundWarningUntilTheSensorConnects)
{
    KAVRI_REQUIRE_WINDOW();
    const std::unique_ptr<MainWindow> main = ShowMainWindow();
    QFrame* placeHolder = main->findChild<QFrame*>("PlaceHolder");
    ASSERT_NE(placeHolder, nullptr);
    // value(0) gives null for an empty list instead of reading past its end, and the assertion
    // below then stops the test.
    QToolButton* warning = placeHolder->findChildren<QToolButton*>().value(0);
    ASSERT_NE(warning, nullptr);

    QString message;
    QString title;
    bool buttonShown = false;
    // Set up before the click, which does not return while the warning is open. Plugging the
    // sensor in the callback is what ends the warning and lets the click return.
    WhenShown(KJSensorWarningDialog::kSource,
              [&](ZAppDialog& dialog)
              {
                  message = dialog.FindPanel()->property("message").toString();
                  title = dialog.FindPanel()->property("title").toString();
                  buttonShown = Item(dialog, "chooseButton")->isVisible();
                  Keep(dialog, "KJSensorWarningNotFound");
                  PlugMotionSensor();
              });
    QTest::mouseClick(warning, Qt::LeftButton);
    EXPECT_EQ(message,
              "A sensor was not found. Please connect a Motion Sensor or Glide Cart. If you are using a "
              "wireless KAVRI interface, please click the button to choose a device.");
    EXPECT_EQ(title, "Sensor Not Found");
    EXPECT_TRUE(buttonShown);
    EXPECT_EQ(warning->toolTip(), "Sensor Not Found");
    // Read after the warning has closed. The lost-connection text has the next number, 11026, and
    // is checked without a window showing it.
    EXPECT_EQ(main->GetWarningStringNumber(), 11025u);
    EXPECT_EQ(MainWindow::GetWarningText(11026),
              "Communication lost with Motion Sensor. Please check connections.");
}

TEST_F(KJSensorWarningWindowTest, TheNotFoundWarningsButtonLeadsToTheWirelessChooser)
{
    KAVRI_REQUIRE_WINDOW();
    const std::unique_ptr<MainWindow> main = ShowMainWindow();
    bool chooserShown = false;
    WhenShown(KJSensorWarningDialog::kSource,
              [&](ZAppDialog& warning)
              {
                  // Looked for from the click on, so that a slow machine's opening of the warning does not
                  // use up the wait for the chooser.
                  WhenShown(KJSkyhopDialog::kSource,
                            [&](ZAppDialog& chooser)
                            {
                                chooserShown = true;
                                PressKey(chooser, Qt::Key_Escape);
                            });
                  Click(warning, "chooseButton");
              });
    // Returns after the whole chain: the warning opens, its button leads to the chooser, and
    // Escape closes the chooser. By then no warning may be left on screen.
    main->ShowWarningMessage();
    EXPECT_TRUE(chooserShown);
    EXPECT_EQ(ShownDialog(KJSensorWarningDialog::kSource), nullptr);
}
