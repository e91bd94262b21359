// The window's side of the motion device and of firmware updates, in the started program.
#include "BLEDeviceCandidate.h"
#include "BLEInterfaceTestSupport.h"
#include "BuiltInActivityIds.h"
#include "DeviceTestIDs.h"
#include "EventPump.h"
#include "FakeUsbBus.h"
#include "FakeVantixDevice.h"
#include "FakeVantixFirmware.h"
#include "IBLEServices.h"
#include "IInterface.h"
#include "IKJGameScreen.h"
#include "IVorlan.h"
#include "KJController.h"
#include "KJProgressDialog.h"
#include "KJSensorWarningDialog.h"
#include "KavriFirmwareFile.h"
#include "KavriFirmwareImageTable.h"
#include "KavriFirmwareMgr.h"
#include "KavriHardware.h"
#include "MessageLogCapture.h"
#include "ProgramWindowFixture.h"
#include "RecordingRoadSupport.h"
#include "SourcePath.h"
#include "UsbBackendFactory.h"
#include "UsbDeviceIDs.h"
#include "WindowTest.h"
#include "ZAppDialog.h"

#include <QFrame>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMoveEvent>
#include <QQuickItem>
#include <QShowEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <QToolButton>
#include <algorithm>
#include <vector>

using KJTest::App;
using KJTest::kMotionPosition;
using KJTest::kMotionSensor;

namespace
{
// The built-in activity's cart and the position measurement its challenges play against.
const QString kCart = QStringLiteral("{1b1d19f0-e95f-442b-8022-0be78ee0468d}");
const QString kCartPosition = QStringLiteral("{729b195f-4d60-41e2-9181-ec75a4a3b8b7}");
// The same number stands for the cart as the interface of a firmware status, as the product id of
// an offered wireless device and as the type of an added interface, so one constant ties the
// checks on all three together.
constexpr uint32_t kCartInterface = 1029;
// The data logger's port status, which the connection poll asks for.
constexpr int kPortStatusRequest = 0xF1;

// The wireless side as the hardware manager sees it: the devices on offer, and whether discovery runs.
class OfferedDevices : public IBLEServices
{
public:
    // Hands out whatever the test has put into `offered` at that moment, so a test makes a device
    // appear between two looks by assigning the list.
    QVector<BLEDeviceCandidate> GetAvailableDevices() override { return offered; }
    // Reports success without any radio; the flag is the only trace, and the tests read it to see
    // whether the program has started or ended its search.
    bool StartScan() override
    {
        scanning = true;
        return true;
    }
    void StopScan() override { scanning = false; }

    QVector<BLEDeviceCandidate> offered;
    bool scanning = false;
};

// The interfaces the hardware manager adds.
class AddedInterfaces : public ZEventHandlerHost
{
public:
    void OnAdded(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs& args)
    {
        // The types are kept in the order of arrival and duplicates stay in, so comparing the
        // whole vector also fails when an interface is added twice.
        if (args.GetInterface() != nullptr)
            types.push_back(args.GetInterface()->GetType());
    }
    std::vector<int> types;
};

// The tops a widget moves through.
class TopsSeen : public QObject
{
public:
    // Qt drops a destroyed object from a widget's filters by itself, so the watching ends with the
    // scope of this object and needs no removal.
    explicit TopsSeen(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move)
            tops.push_back(static_cast<QMoveEvent*>(event)->pos().y());
        // False passes the event on: the widget still handles its own move, and the watching
        // changes nothing about the slide.
        return false;
    }
    std::vector<int> tops;
};

// One call of the sensor warning runner. The values are copied, because the runner gets references
// that need not outlive the call.
struct SensorWarning
{
    ExperimentUID measurement;
    bool chooser = false;
    QString text;
    QString title;
};

// A modal dialog holds up the statement that opens it, so these helpers work the other way round:
// the answer is queued first, then the test makes the call that opens the dialog, and the queued
// step runs inside the dialog's event loop.
class MainWindowDeviceWindowTest : public KJTest::ProgramWindowFixture
{
protected:
    // The next modal dialog of the program, once its panel has opened: `step` answers it.
    static void AnswerNextDialog(const std::function<void(ZAppDialog&)>& step)
    {
        // The zero timer fires once an event loop runs next, which is the dialog's own when the
        // following statement opens one. The step is copied into the timer, but what it captures
        // by reference must live until the dialog has been answered.
        QTimer::singleShot(0, [step] { AwaitDialog(step, 0); });
    }
    // The next dialog's message, into `message` once it has opened; then OK.
    static void OkNextDialog(QString& message)
    {
        AnswerNextDialog(
            [&message](ZAppDialog& box)
            {
                message = PanelText(box, "message");
                ClickItem(box, "okButton");
            });
    }
    // A property the panel lacks reads as an empty string. The panel itself must exist;
    // AwaitDialog makes sure of that before it hands a dialog to a step.
    static QString PanelText(ZAppDialog& dialog, const char* property)
    {
        return dialog.FindPanel()->property(property).toString();
    }
    static void ClickItem(ZAppDialog& dialog, const char* name)
    {
        auto* item = dialog.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        // The item's centre is mapped to the window's coordinates and clicked as a real mouse
        // event, so the click goes the way a user's would. An item of 80 by 30, for instance, is
        // hit at its own point 40, 15.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // Images compare equal only when size and format agree as well as the pixels, so both sides of
    // a comparison are drawn at 32 by 32 and converted to one format here.
    static QImage IconImage(const QIcon& icon, QIcon::Mode mode)
    {
        return icon.pixmap(QSize(32, 32), mode, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static QImage FileImage(const char* file)
    {
        return IconImage(QIcon(QStringLiteral(":/Resources/Images/") + QLatin1String(file)), QIcon::Normal);
    }

private:
    // One round of polling: it looks through the top-level windows for a dialog ready to be used,
    // and either runs the step on it or queues the next round. `tries` counts the rounds so far
    // and serves as the clock.
    static void AwaitDialog(const std::function<void(ZAppDialog&)>& step, int tries)
    {
        for (QWindow* window : QGuiApplication::topLevelWindows())
        {
            auto* dialog = qobject_cast<ZAppDialog*>(window);
            // A progress dialog can be on screen while a box is awaited, as in the failing upgrade
            // below, so it must not be taken for the dialog to answer. A window that is not
            // exposed yet is passed over too.
            if (dialog == nullptr || qobject_cast<KJProgressDialog*>(dialog) != nullptr ||
                !dialog->isExposed())
                continue;
            QObject* panel = dialog->FindPanel();
            // A panel still growing towards its desired height would move its buttons under the
            // click, and without a focused item the dialog is not ready for input. The break
            // leaves the window loop, not the polling: the next round looks again.
            if (panel == nullptr || dialog->activeFocusItem() == nullptr ||
                panel->property("height").toDouble() < panel->property("desiredHeight").toDouble())
                break;
            // The first pointer event of a new window may arrive before the window takes input.
            KavriTest::PumpFor(50);
            // One queued answer serves one dialog. A test that meets a second dialog has to queue
            // a second answer.
            step(*dialog);
            return;
        }
        // Ten seconds, stretched on slow builds: a dialog's first frame there takes seconds.
        constexpr int kPollMs = 20;
        // The limit counts the pauses between rounds: unscaled, 20 ms times 501 rounds is the
        // first product above 10000. The failure is recorded and the polling ends, with no dialog
        // closed by it.
        if (tries * kPollMs > KavriTest::Scaled(10000))
        {
            ADD_FAILURE() << "no dialog opened";
            return;
        }
        // A new single shot for each round, rather than a loop that waits, gives control back to
        // the event loop, which the dialog needs to open and draw itself.
        QTimer::singleShot(kPollMs, [step, tries] { AwaitDialog(step, tries + 1); });
    }
};
} // namespace

// Walks one window through a whole life of the indicator: loss before any device, connection,
// loss, another kind of device, and reset. The steps build on each other, and the running count of
// warnings is checked along the way, so an inserted step that warns shifts the later counts.
TEST_F(MainWindowDeviceWindowTest, TheIndicatorFollowsTheDeviceAndTheWarningsTellNotFoundFromLost)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            PassTheFirstCheck(window);
            KJController* controller = window.GetController();
            ASSERT_NE(controller, nullptr);
            ASSERT_TRUE(controller->PlayProfileSetOf(ExperimentUID(kCart)));
            ASSERT_EQ(controller->GetCurrentMeasurementId(), ExperimentUID(kCartPosition));
            std::vector<SensorWarning> warnings;
            std::function<void()> whileWarning;
            // The runner stands in for the modal dialog, so each warning is recorded and answered
            // at once. While it runs, the window takes the warning as shown, which is what
            // `whileWarning` uses. The -1 means that no button asking for more was chosen.
            window.SetSensorWarningRunner(
                [&](const ExperimentUID& measurement, bool chooser, const QString& text, const QString& title)
                {
                    warnings.push_back({measurement, chooser, text, title});
                    if (whileWarning)
                        whileWarning();
                    return -1;
                });
            QToolButton* warning = window.GetWarningButton();
            QToolButton* device = window.GetDeviceButton();
            // Both buttons move inside this frame. The one on view rests at 0; hidden, the warning
            // button waits one frame height above at -height, and the device button one height
            // below at +height.
            const int height = window.findChild<QFrame*>(QStringLiteral("PlaceHolder"))->height();

            // Lost before any device came: nothing at once; the warning button tells it was not found.
            window.MotionSensorDisconnected(kCart, QStringLiteral("port"), QStringLiteral("Glide Cart"));
            // The check that follows is for something that must not happen, so there is no
            // condition to wait for; the pause gives a queued warning time to show up.
            KavriTest::PumpFor(300);
            EXPECT_TRUE(warnings.empty());
            QTest::mouseClick(warning, Qt::LeftButton);
            // No pumping is needed after the click: unlike the warning of a loss, this one runs
            // within the handling of the click.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].text,
                      "A sensor was not found. Please connect a Motion Sensor or Glide Cart. If "
                      "you are using a wireless KAVRI interface, please click the button to "
                      "choose a device.");
            EXPECT_EQ(warnings[0].title, "Sensor Not Found");
            EXPECT_EQ(warnings[0].measurement, ExperimentUID(kCartPosition));
            EXPECT_TRUE(warnings[0].chooser);
            EXPECT_EQ(warning->toolTip(), "Sensor Not Found");

            // The cart connects: its icon slides in, the warning out. What the slide passes through is
            // watched rather than where it is after a pause, which a loaded machine can outlast.
            {
                TopsSeen seen(*device);
                window.MotionSensorConnected(kCart);
                // Both end positions are awaited together, since the two buttons travel at the
                // same time and either may arrive first.
                EXPECT_TRUE(
                    KavriTest::PumpUntil([&] { return device->y() == 0 && warning->y() == -height; }));
                // The bounds are strict: a button that jumped from `height` to 0 would record no
                // value between them and fail, while a single in-between position is enough to
                // pass on a slow machine.
                EXPECT_TRUE(std::any_of(seen.tops.begin(), seen.tops.end(),
                                        [height](int top) { return top > 0 && top < height; }))
                    << "the buttons slide";
            }
            EXPECT_EQ(warning->y(), -height);
            // The button's icon is taken in disabled mode and the file's in normal mode, so the
            // two match only if the icon keeps its full colours while disabled instead of being
            // greyed.
            EXPECT_EQ(IconImage(device->icon(), QIcon::Disabled), FileImage("Glidecart.ico"));
            KavriTest::KeepScreenshot(window.grab().toImage(), QStringLiteral("KinejumpDeviceConnected"));

            // Lost: the disconnected icon, open dialogs end, and the lost-connection warning follows; a
            // second loss meanwhile opens no second one.
            QSignalSpy forced(&window, &MainWindow::ForceCloseDialogs);
            whileWarning = [&]
            {
                whileWarning = nullptr;
                window.MotionSensorDisconnected(kCart, QStringLiteral("port"), QStringLiteral("Glide Cart"));
                KavriTest::PumpFor(50);
            };
            window.MotionSensorDisconnected(kCart, QStringLiteral("port"), QStringLiteral("Glide Cart"));
            EXPECT_EQ(forced.count(), 1);
            EXPECT_EQ(warnings.size(), 1u) << "the warning runs after the signalling code";
            // The second warning comes from the event loop, and the slide back takes time, so all
            // three conditions are awaited as one. The pause and the repeated count after it would
            // then reveal a third warning raised by the second loss.
            EXPECT_TRUE(KavriTest::PumpUntil(
                [&] { return warnings.size() == 2u && device->y() == height && warning->y() == 0; }));
            KavriTest::PumpFor(100);
            ASSERT_EQ(warnings.size(), 2u);
            EXPECT_EQ(warnings[1].text, "Communication lost with Glide Cart. Please check connections.");
            EXPECT_EQ(warnings[1].title, "Lost Sensor Connection");
            EXPECT_TRUE(warnings[1].chooser);
            EXPECT_EQ(warning->toolTip(), "Lost Sensor Connection");
            EXPECT_EQ(warning->y(), 0);
            EXPECT_EQ(IconImage(warning->icon(), QIcon::Normal), FileImage("GlidecartDisconnect.ico"));

            // Any other device is a motion sensor; the warning button repeats the loss.
            ASSERT_TRUE(controller->PlayProfileSetOf(ExperimentUID(kMotionSensor)));
            ASSERT_EQ(controller->GetCurrentMeasurementId(), ExperimentUID(kMotionPosition));
            window.MotionSensorConnected(kMotionSensor);
            // The device is named \"Logger\" here, yet the expected text speaks of a Motion
            // Sensor: the name in the message follows from the kind of device, not from the name
            // passed in. Connection and loss come back to back, so the warning has to follow even
            // with the slide unfinished.
            window.MotionSensorDisconnected(kMotionSensor, QStringLiteral("port"), QStringLiteral("Logger"));
            EXPECT_TRUE(KavriTest::PumpUntil([&] { return warnings.size() == 3u; }));
            EXPECT_EQ(warnings.back().text,
                      "Communication lost with Motion Sensor. Please check connections.");
            // After a loss the button repeats the text of the loss, and the test allows for that
            // warning to arrive through the event loop rather than within the click.
            QTest::mouseClick(warning, Qt::LeftButton);
            EXPECT_TRUE(KavriTest::PumpUntil([&] { return warnings.size() == 4u; }));
            EXPECT_EQ(warnings.back().title, "Lost Sensor Connection");

            // A reset shows the plain warning again, without sliding.
            window.ResetWorkspace();
            // Checked without pumping an event, so the buttons must stand at their ends when the
            // reset returns; a slide would still be on its way.
            EXPECT_EQ(warning->y(), 0);
            EXPECT_EQ(device->y(), height);
            EXPECT_EQ(IconImage(warning->icon(), QIcon::Normal), FileImage("AppWarning.ico"));
            // The click shows that the reset has also forgotten the loss: the same button now says
            // \"Sensor Not Found\" again, as it did before a device came.
            QTest::mouseClick(warning, Qt::LeftButton);
            ASSERT_EQ(warnings.size(), 5u);
            EXPECT_EQ(warnings.back().title, "Sensor Not Found");
        });
}

// Under the pointer the indicator shows its white sensor picture as before, on the toolbar's blue.
TEST_F(MainWindowDeviceWindowTest, TheIndicatorKeepsItsPictureUnderThePointer)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   PassTheFirstCheck(window);
                   // The loss below raises a warning, and a real modal dialog would cover the
                   // window and take the pointer; this runner answers it at once.
                   window.SetSensorWarningRunner(
                       [](const ExperimentUID&, bool, const QString&, const QString&) { return -1; });
                   ASSERT_TRUE(window.GetController()->PlayProfileSetOf(ExperimentUID(kMotionSensor)));
                   // Connection followed by loss puts the sensor's disconnected picture on the
                   // warning button. Without the connection the button would show the plain
                   // warning sign, which is not what is compared here.
                   window.MotionSensorConnected(kMotionSensor);
                   window.MotionSensorDisconnected(kMotionSensor, QStringLiteral("port"),
                                                   QStringLiteral("Logger"));
                   auto* indicator = window.findChild<QFrame*>(QStringLiteral("PlaceHolder"));
                   QToolButton* warning = window.GetWarningButton();
                   ASSERT_TRUE(KavriTest::PumpUntil([&] { return warning->y() == 0; }));
                   KavriTest::PumpFor(50);
                   // The whole frame is grabbed, so the toolbar's colour behind the button is part
                   // of the picture, and the format without alpha makes the two grabs comparable
                   // pixel by pixel.
                   const QImage away = indicator->grab().toImage().convertToFormat(QImage::Format_RGB32);

                   QTest::mouseMove(warning, warning->rect().center());
                   // The move is delivered through the event loop. The second grab makes sense
                   // only once the button knows that the pointer is over it, and the short pause
                   // after that leaves time for the repaint.
                   ASSERT_TRUE(KavriTest::PumpUntil([&] { return warning->underMouse(); }));
                   KavriTest::PumpFor(50);
                   const QImage under = indicator->grab().toImage().convertToFormat(QImage::Format_RGB32);
                   KavriTest::KeepScreenshot(window.grab(window.GetToolBar()->geometry()).toImage(),
                                             QStringLiteral("KinejumpIndicatorUnderPointer"));

                   // Inside the picture's square nothing changes; the hover's outline lies around it.
                   const int dpr = int(under.devicePixelRatio());
                   // A grab is measured in device pixels and the icon size in logical ones: an
                   // icon of 24 at a ratio of 2 covers 48 by 48 pixels of the grab. The square is
                   // then centred, where the button draws its picture.
                   QRect picture(QPoint(), warning->iconSize() * dpr);
                   picture.moveCenter(QRect(QPoint(), under.size()).center());
                   int same = 0;
                   int white = 0;
                   for (int y = picture.top(); y <= picture.bottom(); ++y)
                       for (int x = picture.left(); x <= picture.right(); ++x)
                       {
                           const QColor a = away.pixelColor(x, y);
                           const QColor b = under.pixelColor(x, y);
                           // A channel may differ by up to 8, which lets small differences in
                           // blending pass: 200 against 207 counts as the same, 200 against 209
                           // does not.
                           same += std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
                                           std::abs(a.blue() - b.blue()) <= 8
                                       ? 1
                                       : 0;
                           white += a.lightness() > 230 ? 1 : 0;
                       }
                   const int pixels = picture.width() * picture.height();
                   // Two empty grabs would be perfectly alike, so the white pixels prove that
                   // there is a picture to compare. For a square of 48 by 48, 2304 pixels, more
                   // than 115 must be white and more than 2234 unchanged.
                   EXPECT_GT(white, pixels / 20) << "the sensor picture is white";
                   EXPECT_GT(same, pixels * 97 / 100);
                   // Takes the pointer off the button again, so that no hover is left over when
                   // the window closes.
                   QTest::mouseMove(&window, QPoint(5, window.height() - 5));
               });
}

TEST_F(MainWindowDeviceWindowTest, TheSensorCheckOpensNoSecondWarningWhileOneIsShown)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   // The check as its timer runs it: a show starts the timer, and its turn comes at once.
                   const auto check = [&window]
                   {
                       // Both events are sent, not posted, so each is handled before the next
                       // line. The timer's id exists only after the show has started it, which is
                       // why the tick is built second and the running timer is asserted between
                       // them.
                       QShowEvent shown;
                       QCoreApplication::sendEvent(&window, &shown);
                       ASSERT_TRUE(window.IsCheckTimerRunning());
                       QTimerEvent tick(window.GetCheckTimerId());
                       QCoreApplication::sendEvent(&window, &tick);
                   };
                   int warnings = 0;
                   int checksWhileShown = 0;
                   window.SetSensorWarningRunner(
                       [&](const ExperimentUID&, bool, const QString&, const QString&)
                       {
                           // Counts a second warning and leaves before the loop below; otherwise a
                           // warning opened by a nested check would run checks of its own, one
                           // inside the other.
                           if (++warnings > 1)
                               return -1;
                           // The checks run inside the runner, so for the window the first warning
                           // is still on screen. The counter lives outside the runner so that the
                           // test can confirm afterwards that all three took place.
                           for (; checksWhileShown < 3; ++checksWhileShown)
                               check();
                           // The button is the other way to a warning, and it too must stay
                           // without effect while one is shown.
                           QTest::mouseClick(window.GetWarningButton(), Qt::LeftButton);
                           return -1;
                       });
                   // Returns only after the runner has, with the three nested checks and the click
                   // behind it, so the counts can be read directly.
                   check();
                   EXPECT_EQ(checksWhileShown, 3);
                   EXPECT_EQ(warnings, 1);
                   EXPECT_FALSE(window.IsCheckTimerRunning());

                   // Once it is answered, the next check warns again.
                   check();
                   EXPECT_EQ(warnings, 2);
               });
}

TEST_F(MainWindowDeviceWindowTest, TheWarningsChooserButtonOpensTheChooserWhoseFailureIsExplained)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   // Its own first check would open a second chooser inside the dialogs below.
                   PassTheFirstCheck(window);

                   int chooserRuns = 0;
                   // Answers each warning as if its chooser button had been pressed, which sends
                   // the window on to the chooser runner set below.
                   window.SetSensorWarningRunner(
                       [](const ExperimentUID&, bool, const QString&, const QString&)
                       { return MainWindow::kChooseInterfaceResult; });
                   window.SetInterfaceChooserRunner(
                       [&]
                       {
                           ++chooserRuns;
                           return MainWindow::kFailedToConnectResult;
                       });
                   QString message;
                   // Queued before the warning is shown, because ShowWarningMessage comes back
                   // only once the message box has been closed; that is also why the text can be
                   // compared right after the call.
                   OkNextDialog(message);
                   window.ShowWarningMessage();
                   EXPECT_EQ(chooserRuns, 1);
                   EXPECT_EQ(message, "Unable to connect via Bluetooth.");

                   // Closed without a choice: nothing more.
                   window.SetInterfaceChooserRunner(
                       [&]
                       {
                           ++chooserRuns;
                           return -1;
                       });
                   // No answer is queued this time, since a chooser closed with -1 should lead to
                   // no box. The pause at the end leaves room for one that would come late.
                   window.ShowWarningMessage();
                   EXPECT_EQ(chooserRuns, 2);
                   KavriTest::PumpFor(200);
               });
}

TEST_F(MainWindowDeviceWindowTest, TheFirmwareQuestionListsOnlyNewerItemsAndOnlyUpdateApproves)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow&)
               {
                   KavriFirmwareMgr* manager = KavriFirmwareMgr::Instance();
                   KavriFirmwareInfo older;
                   older.name = QStringLiteral("Skyhop Firmware");
                   // The first element is the major and the second the minor number, so this item
                   // reads 1.5 on the device and 1.8 in the shipped image. Elements left unset
                   // count as 0: the next item, with just a 2, is listed as 2.0.
                   older.deviceVersion[0] = 1;
                   older.deviceVersion[1] = 5;
                   older.shippedVersion[0] = 1;
                   older.shippedVersion[1] = 8;
                   KavriFirmwareInfo current;
                   current.name = QStringLiteral("Bridge Firmware");
                   current.deviceVersion[0] = 2;
                   current.shippedVersion[0] = 2;
                   // An item no image ships for has no latest version to show.
                   KavriFirmwareInfo unshipped;
                   unshipped.name = QStringLiteral("Module Firmware");
                   unshipped.deviceVersion[0] = 1;

                   struct Case
                   {
                       const char* name;
                       bool mandatory;
                       const char* button;
                       bool approved;
                   };
                   // The first two cases differ in the button alone. The third closes the box by
                   // its title-bar button and turns on `mandatory`, which changes the list but
                   // must not turn closing into consent.
                   const Case cases[] = {{"Update", false, "okButton", true},
                                         {"Cancel", false, "cancelButton", false},
                                         {"Mandatory", true, "zAppDialogCloseButton", false}};
                   for (const Case& c : cases)
                   {
                       KavriFirmwareUpgradeRequestEventArgs request;
                       request.items.items = {older, current, unshipped};
                       request.interfaceId = 11;
                       request.mandatory = c.mandatory;
                       QString title;
                       QString message;
                       QString ok;
                       // The lambda captures this round's strings by reference. They outlive it,
                       // because RaiseRequest holds the round until the box has been answered, and
                       // its result is the user's decision.
                       AnswerNextDialog(
                           [&](ZAppDialog& box)
                           {
                               title = PanelText(box, "title");
                               message = PanelText(box, "message");
                               ok = PanelText(box, "okButtonText");
                               ClickItem(box, c.button);
                           });
                       EXPECT_EQ(manager->RaiseRequest(request), c.approved) << c.name;
                       EXPECT_EQ(title, "Firmware Update");
                       EXPECT_EQ(ok, "Update");
                       // Of the three items the optional request keeps just the first: 1.5 is
                       // below 1.8, 2.0 equals 2.0, and the third has no shipped version to
                       // compare with.
                       QString expected =
                           QStringLiteral("Firmware update found for the following connected device:\n\n"
                                          "Skyhop Firmware\nExisting version: 1.5\nLatest version: 1.8\n");
                       // A mandatory request lists every item.
                       if (c.mandatory)
                           expected += QStringLiteral(
                               "\nBridge Firmware\nExisting version: 2.0\nLatest version: 2.0\n"
                               "\nModule Firmware\nExisting version: 1.0\n");
                       // Each item ends with a line break and this text begins with one, which
                       // makes the blank line between the list and the closing sentence.
                       expected += QStringLiteral("\nIt might take several minutes.");
                       EXPECT_EQ(message, expected) << c.name;
                   }
               });
}

// Drives the window by raising statuses directly, with no device and no real upgrade. In these
// calls the number after the interface is the progress, with -1 for no step running, and the two
// flags tell that the upgrade has ended and that it has failed.
TEST_F(MainWindowDeviceWindowTest, ProgressFollowsTheUpgradeAndAFailureEndsItWithTheErrorBox)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   KavriFirmwareMgr* manager = KavriFirmwareMgr::Instance();
                   // A poll of a device that runs no step shows nothing.
                   manager->RaiseStatus(QString(), 11, -1, false, false);
                   EXPECT_EQ(window.GetFirmwareProgressDialog(), nullptr);

                   // Progress 0 is enough to open the dialog, within the call itself. It does not
                   // block, so the test can go on raising statuses while it is shown.
                   manager->RaiseStatus(QString(), 11, 0, false, false);
                   KJProgressDialog* progress = window.GetFirmwareProgressDialog();
                   ASSERT_NE(progress, nullptr);
                   EXPECT_EQ(PanelText(*progress, "title"), "Firmware Upgrade Progress");
                   EXPECT_EQ(PanelText(*progress, "message"),
                             "Please do not power off or disconnect the device.\n\nFirmware Updating...");
                   manager->RaiseStatus(QString(), 11, 55, false, false);
                   EXPECT_EQ(progress->FindPanel()->property("progressValue").toDouble(), 55.0);
                   // A poll while the device restarts leaves the bar where it was.
                   manager->RaiseStatus(QString(), 11, -1, false, false);
                   // The same pointer shows that the dialog was kept, and not closed and opened
                   // anew at the position it had.
                   EXPECT_EQ(window.GetFirmwareProgressDialog(), progress);
                   EXPECT_EQ(progress->FindPanel()->property("progressValue").toDouble(), 55.0);
                   // Grabbed before the render loop has exposed it, a shown window crashes Qt.
                   ASSERT_TRUE(QTest::qWaitForWindowExposed(progress, KavriTest::Scaled(5000)));
                   KavriTest::KeepScreenshot(progress->grabWindow(),
                                             QStringLiteral("KinejumpFirmwareProgress"));

                   // Failed: the progress goes and the error box says so; the device is not reconnected.
                   QString title;
                   QString message;
                   // Queued before the failing status, because the error box runs within
                   // RaiseStatus: title and message are complete when that call returns. A
                   // completed update differs, its box coming later from the event loop.
                   AnswerNextDialog(
                       [&](ZAppDialog& box)
                       {
                           title = PanelText(box, "title");
                           message = PanelText(box, "message");
                           ClickItem(box, "okButton");
                       });
                   QSignalSpy reconnect(&window, &MainWindow::ReestablishBLEConnectionSignal);
                   // A port name together with the cart's interface is what leads to a
                   // reconnection after a successful update, so the silent spy shows that the
                   // failure is what holds it back. `progress` is not to be used after this call,
                   // as the window has let go of the dialog.
                   manager->RaiseStatus(QStringLiteral("Glidecart 12"), kCartInterface, 100, true, true);
                   EXPECT_EQ(window.GetFirmwareProgressDialog(), nullptr);
                   EXPECT_EQ(title, "Error");
                   EXPECT_EQ(message, "\nAn error occurred while updating the firmware.\n");
                   EXPECT_EQ(reconnect.count(), 0);

                   // An upgrade abandoned before its first progress still ends with the box, and no progress
                   // is left behind.
                   message.clear();
                   OkNextDialog(message);
                   manager->RaiseStatus(QString(), 11, 0, true, true);
                   EXPECT_EQ(message, "\nAn error occurred while updating the firmware.\n");
                   EXPECT_EQ(window.GetFirmwareProgressDialog(), nullptr);
               });
}

// Plays the search by hand: the list of offered devices is set by the test, and CheckReconnection
// is called directly in place of waiting for its timer.
TEST_F(MainWindowDeviceWindowTest, AfterItsUpdateABluetoothDeviceIsLookedForUntilItIsOfferedAgain)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   auto* hardware = dynamic_cast<KavriHardware*>(Vorlan::Hardware());
                   ASSERT_NE(hardware, nullptr);
                   auto services = std::make_unique<OfferedDevices>();
                   // The pointer is taken before the ownership moves to the hardware. It stays
                   // usable for as long as the hardware keeps these services, which the rest of
                   // the test relies on.
                   OfferedDevices* offered = services.get();
                   hardware->SetBLEServices(std::move(services));
                   KavriFirmwareMgr* manager = KavriFirmwareMgr::Instance();

                   // A cable device gets the box only.
                   QString message;
                   AnswerNextDialog(
                       [&](ZAppDialog& box)
                       {
                           message = PanelText(box, "message");
                           EXPECT_FALSE(box.FindPanel()->property("cancelButtonVisible").toBool());
                           ClickItem(box, "okButton");
                       });
                   manager->RaiseStatus(QString(), 11, 100, true, false);
                   // The completion box is opened from the event loop after RaiseStatus has
                   // returned, so the test has to pump until the queued answer has filled the
                   // message.
                   EXPECT_TRUE(KavriTest::PumpUntil([&] { return !message.isEmpty(); }));
                   EXPECT_EQ(message, "\nThe firmware update has completed.\n");
                   // This status carries no port name, so there is no wireless device to look for,
                   // and discovery must stay off.
                   EXPECT_FALSE(window.IsReconnecting());
                   EXPECT_FALSE(offered->scanning);

                   // The cart's update completed: the box shows once the status has returned.
                   message.clear();
                   OkNextDialog(message);
                   manager->RaiseStatus(QStringLiteral("Glidecart 12"), kCartInterface, 100, true, false);
                   EXPECT_TRUE(message.isEmpty());
                   // The search begins after the box has been answered, so reaching this state
                   // also means that the message is complete.
                   EXPECT_TRUE(KavriTest::PumpUntil([&] { return window.IsReconnecting(); }));
                   EXPECT_EQ(message, "\nThe firmware update has completed.\n");
                   EXPECT_TRUE(offered->scanning);

                   // Not offered yet: the timer goes on.
                   window.CheckReconnection();
                   // The list is still empty here. A look that finds nothing must not end the
                   // search, or a device that takes longer to restart would be given up.
                   EXPECT_TRUE(window.IsReconnecting());
                   // The candidate carries the port name and the interface number of the status
                   // raised above, which is what makes it the device being looked for.
                   BLEDeviceCandidate cart;
                   cart.name = QStringLiteral("Glidecart 12");
                   cart.productID = int(kCartInterface);
                   offered->offered = {cart};
                   AddedInterfaces added;
                   // The delegate is attached just for the second look, so interfaces added
                   // earlier do not count. It is removed before the checks, because the hardware
                   // outlives the local `added`.
                   hardware->InterfaceAdded.AddDelegate(MakeDelegate(&added, &AddedInterfaces::OnAdded));
                   KavriTest::MessageLogCapture log;
                   window.CheckReconnection();
                   hardware->InterfaceAdded.RemoveDelegate(MakeDelegate(&added, &AddedInterfaces::OnAdded));
                   EXPECT_FALSE(window.IsReconnecting());
                   EXPECT_FALSE(offered->scanning);
                   // Exactly one interface, of the cart's type: a second one from the same look
                   // would make the vector longer and fail.
                   EXPECT_EQ(added.types, std::vector<int>{int(kCartInterface)});
                   // The cart is asked for by its name; no cart answers here.
                   EXPECT_FALSE(log.Lines().filter(QStringLiteral("BLE device for Glidecart 12")).isEmpty());
               });
}

namespace
{
// The program with a simulated USB bus in place of the computer's.
class DeviceOnTheBusWindowTest : public MainWindowDeviceWindowTest
{
protected:
    void SetUp() override
    {
        // The base is set up first, and the backend is put in place before the test starts the
        // program, so that the program meets the simulated bus from its first look. Tearing down
        // goes in the reverse order.
        MainWindowDeviceWindowTest::SetUp();
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        UsbBackendFactory::Install([this] { return bus.CreateBackend(); });
    }
    void TearDown() override
    {
        // The installed function refers to this fixture's bus, so it has to be taken out before
        // the fixture is gone.
        UsbBackendFactory::Install(nullptr);
        UsbDeviceIDs::SetMakerVendorID(-1);
        MainWindowDeviceWindowTest::TearDown();
    }

    // The heights of the runs of rows that hold the warning sign's yellow.
    static QList<int> WarningSigns(const QImage& shot)
    {
        // Gives one entry for each sign lying above another, with its height in rows. Yellow in
        // rows 4 to 9 and again in 11 and 12 gives 6 and 2; an image without yellow gives an empty
        // list.
        QList<int> runs;
        bool inRun = false;
        for (int y = 0; y < shot.height(); ++y)
        {
            bool yellow = false;
            // One yellow pixel is enough for the row, so the loop ends at the first. Signs side by
            // side therefore count as one run.
            for (int x = 0; x < shot.width() && !yellow; ++x)
            {
                const QColor c = shot.pixelColor(x, y);
                yellow = c.red() > 200 && c.green() > 170 && c.green() < 230 && c.blue() < 80;
            }
            // A new run starts at 0 and the next statement counts its first row, so a run of a
            // single row comes out as 1.
            if (yellow && !inRun)
                runs << 0;
            if (yellow)
                ++runs.last();
            inRun = yellow;
        }
        return runs;
    }
    // The share of the icon's opaque pixels that the grabbed indicator shows, wherever near its middle
    // the button draws it.
    static double IconShown(const QImage& shot, const QImage& icon)
    {
        int best = 0;
        int opaque = 0;
        // The offset that puts the icon in the middle of the grab. The division can be off by a
        // pixel from the place the button chooses, so the loops below try the 25 positions up to
        // two pixels away and keep the best match.
        const QPoint centred((shot.width() - icon.width()) / 2, (shot.height() - icon.height()) / 2);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                int same = 0;
                // Counted afresh for each position, so at the end it holds the opaque pixels of
                // one pass and not the sum of 25.
                opaque = 0;
                for (int y = 0; y < icon.height(); ++y)
                    for (int x = 0; x < icon.width(); ++x)
                    {
                        const QColor want = icon.pixelColor(x, y);
                        const QPoint at = centred + QPoint(x + dx, y + dy);
                        // Translucent pixels mix with the toolbar behind them and would not match
                        // the icon's own colour, so they are left out of both counts.
                        if (want.alpha() < 255)
                            continue;
                        // Counted before the test for the grab's bounds: an opaque pixel that
                        // falls outside lowers the share, so an icon that is cut off cannot score
                        // as fully shown.
                        ++opaque;
                        if (!shot.rect().contains(at))
                            continue;
                        const QColor got = shot.pixelColor(at);
                        same += std::abs(got.red() - want.red()) <= 8 &&
                                        std::abs(got.green() - want.green()) <= 8 &&
                                        std::abs(got.blue() - want.blue()) <= 8
                                    ? 1
                                    : 0;
                    }
                best = std::max(best, same);
            }
        // With 950 of 1000 opaque pixels matched the share is 0.95. An icon without an opaque
        // pixel gives 0 and so counts as not shown, which also avoids dividing by zero.
        return opaque > 0 ? double(best) / opaque : 0.0;
    }

    // Declared before the logger, which is built on it: members are destroyed in reverse order, so
    // the bus outlasts the device.
    KavriTest::FakeUsbBus bus;
    std::unique_ptr<KavriTest::FakeVantixDevice> logger;
};
} // namespace

TEST_F(DeviceOnTheBusWindowTest, TheIndicatorShowsOneWarningSignThenThePluggedMotionDetector)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   auto* indicator = window.findChild<QFrame*>(QStringLiteral("PlaceHolder"));
                   ASSERT_NE(indicator, nullptr);
                   QToolButton* warning = window.GetWarningButton();
                   QToolButton* device = window.GetDeviceButton();
                   KavriTest::PumpFor(50);
                   QImage shot = indicator->grab().toImage();
                   KavriTest::KeepScreenshot(window.grab().toImage(),
                                             QStringLiteral("KinejumpIndicatorNoDevice"));
                   const QList<int> signs = WarningSigns(shot);
                   ASSERT_EQ(signs.size(), 1) << "one warning sign";
                   // The number of runs alone would accept a tiny sign, so the run's height must
                   // also reach half of the indicator: at least 16 rows for a height of 32.
                   EXPECT_GE(signs.first(), indicator->height() / 2) << "at the indicator's size";

                   // The data logger with a motion detector on its first input.
                   logger = std::make_unique<KavriTest::FakeVantixDevice>(bus, 3, 2);
                   logger->SetSensorPresent(0, true);
                   logger->SetSensorPresent(1, false);
                   logger->SetDataSheet(0, RecordingRoad::RoadInt32(KJController::MotionDetector).left(2));
                   // The program has to find the logger on the bus by its own polling and then
                   // finish the slide, which is why this wait gets ten seconds.
                   ASSERT_TRUE(KavriTest::PumpUntil(
                       [&] { return device->y() == 0 && warning->y() == -indicator->height(); }, 10000));
                   KavriTest::PumpFor(50);
                   shot = indicator->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                   KavriTest::KeepScreenshot(window.grab().toImage(),
                                             QStringLiteral("KinejumpIndicatorMotionDetector"));
                   EXPECT_TRUE(WarningSigns(shot).isEmpty());
                   // The file is drawn at the button's own icon size and in the format of the
                   // grab, so the comparison needs no scaling.
                   const QImage icon = QIcon(QStringLiteral(":/Resources/Images/VANmotion.ico"))
                                           .pixmap(device->iconSize())
                                           .toImage()
                                           .convertToFormat(QImage::Format_ARGB32);
                   // Without this check a missing resource would show up as a share of 0 below,
                   // which reads like a drawing error.
                   ASSERT_FALSE(icon.isNull()) << "the motion detector's icon is built into the resources";
                   EXPECT_GT(IconShown(shot, icon), 0.9);
               });
}

namespace
{
// The sensor warnings on screen: how many show at once, and at most.
class ShownWarnings : public QObject
{
public:
    // A filter on the application sees the events of its windows without knowing them beforehand,
    // so warnings that the program creates later are counted as well.
    ShownWarnings() { qApp->installEventFilter(this); }
    ~ShownWarnings() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (qobject_cast<KJSensorWarningDialog*>(watched) != nullptr &&
            (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        {
            // Show and hide events come in pairs for a window, so the running sum is the number on
            // screen. `most` keeps the peak, which shows an overlap even if it lasted for a
            // moment.
            shown += event->type() == QEvent::Show ? 1 : -1;
            most = std::max(most, shown);
        }
        return false;
    }
    // The one warning shown, open and not about to close; null while there is none or more.
    static KJSensorWarningDialog* Steady()
    {
        KJSensorWarningDialog* steady = nullptr;
        for (QWindow* window : QGuiApplication::topLevelWindows())
        {
            auto* dialog = qobject_cast<KJSensorWarningDialog*>(window);
            if (dialog == nullptr || !dialog->isVisible())
                continue;
            QObject* panel = dialog->FindPanel();
            // A second visible warning, one that is about to close, or a panel that is still
            // opening makes the whole answer null: a caller who gets a dialog knows that it is the
            // single one and at rest.
            if (steady != nullptr || panel == nullptr || dialog->WillClose() ||
                panel->property("height").toDouble() < panel->property("desiredHeight").toDouble())
                return nullptr;
            steady = dialog;
        }
        return steady;
    }
    int shown = 0;
    int most = 0;
};
} // namespace

// A loose cable: the motion detector makes contact for a moment and is lost again while "Lost Sensor
// Connection" shows. Whether the warning closed for the contact or was still closing, a warning shows
// once the sensor stays lost, and never two at once.
TEST_F(DeviceOnTheBusWindowTest, ALooseContactEndsWithTheLostConnectionWarningShownOnce)
{
    KAVRI_REQUIRE_WINDOW();
    // How long the sensor is plugged in for each round, in milliseconds. The spread lets the loss
    // fall into different moments of the warning's closing.
    const std::vector<int> contactsMs{300, 500, 700, 1000, 1500, 2000};
    // The warning stays open between the contacts: a minute before the program calls it unanswered.
    KJTest::ShownProgram(60000).Run(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            PassTheFirstCheck(window);
            // Without a runner the window opens its real warning dialogs, the ones that
            // ShownWarnings counts.
            window.SetSensorWarningRunner(nullptr);
            KJController* controller = window.GetController();
            logger = std::make_unique<KavriTest::FakeVantixDevice>(bus, 3, 2);
            logger->SetSensorPresent(1, false);
            logger->SetDataSheet(0, RecordingRoad::RoadInt32(KJController::MotionDetector).left(2));
            logger->SetSensorPresent(0, true);
            // The loss has to start from a sensor the program knows as connected; otherwise the
            // first pull would bring no lost-connection warning.
            ASSERT_TRUE(KavriTest::PumpUntil([&] { return controller->IsSensorConnected(); }, 10000));

            // The warnings run their own event loops: the cable is worked from a timer that ticks in them.
            ShownWarnings warnings;
            // Holds, for each round in which a warning stayed up, how long the contact before it
            // had lasted. The first entry is 0, for the plain pull at the start with no contact
            // before it.
            std::vector<int> steadyAfter;
            size_t next = 0;
            int contactMs = 0;
            // The rounds run Pull, AwaitLoss, AwaitSteadyWarning, AwaitPoll, Plug and back to
            // Pull, until the contacts are used up. The start at Pull gives the first loss.
            enum class Step
            {
                Pull,
                AwaitLoss,
                AwaitSteadyWarning,
                AwaitPoll,
                Plug,
                Done
            } step = Step::Pull;
            // A default deadline has already expired, so the first Pull acts on the first tick;
            // later it is the length of the contact.
            QDeadlineTimer due;
            QDeadlineTimer steadySince;
            int polls = 0;
            QTimer cable;
            const auto advance = [&]
            {
                // Each tick does at most one step and returns while its condition is open. It must
                // not wait itself, because it runs inside the event loop of a warning, which would
                // stand still meanwhile.
                switch (step)
                {
                case Step::AwaitPoll:
                    // A changed count of port status requests means that a poll has just taken
                    // place, which gives the next step a known moment to count from.
                    if (logger->Count(kPortStatusRequest) == polls)
                        return;
                    // Plugged just before the next connection poll, which then sees even the shortest
                    // contact.
                    due = QDeadlineTimer(KavriHardware::kConnectionPollMs - 200);
                    // The plug comes about 200 ms ahead of the next poll. A contact of 300 ms is
                    // then still closed when the poll looks, with about 100 ms to spare.
                    step = Step::Plug;
                    break;
                case Step::Plug:
                    if (!due.hasExpired())
                        return;
                    contactMs = contactsMs[next++];
                    logger->SetSensorPresent(0, true);
                    due = QDeadlineTimer(contactMs);
                    step = Step::Pull;
                    break;
                case Step::Pull:
                    if (!due.hasExpired())
                        return;
                    logger->SetSensorPresent(0, false);
                    due = QDeadlineTimer(KavriTest::Scaled(5000));
                    step = Step::AwaitLoss;
                    break;
                case Step::AwaitLoss:
                    // The deadline keeps the sequence going if the loss is not noticed; the
                    // missing warning then shows in the final comparison and not as a hang.
                    if (controller->IsSensorConnected() && !due.hasExpired())
                        return;
                    // Long enough for a contact's close, the warning's reopening and a loaded machine.
                    due = QDeadlineTimer(KavriTest::Scaled(8000));
                    steadySince = QDeadlineTimer(QDeadlineTimer::Forever);
                    step = Step::AwaitSteadyWarning;
                    break;
                case Step::AwaitSteadyWarning:
                {
                    const bool steady = ShownWarnings::Steady() != nullptr;
                    // `steadySince` is the moment by which the warning has stood long enough, and
                    // Forever means that it does not stand now. A lapse sets it back, so the 400
                    // ms must pass without a break: steady for 300 ms, gone for one tick, and the
                    // count starts over.
                    if (!steady)
                        steadySince = QDeadlineTimer(QDeadlineTimer::Forever);
                    else if (steadySince.isForever())
                        steadySince = QDeadlineTimer(400);
                    const bool held = steady && steadySince.hasExpired();
                    // The round ends either way, but only a warning that held is recorded, so a
                    // round that timed out leaves a gap in `steadyAfter`.
                    if (!held && !due.hasExpired())
                        return;
                    if (held)
                    {
                        steadyAfter.push_back(contactMs);
                        KavriTest::KeepScreenshot(
                            ShownWarnings::Steady()->grabWindow(),
                            QStringLiteral("KinejumpLostAfterContact%1").arg(contactMs));
                    }
                    // Taken after the warning has settled, so AwaitPoll waits for a poll later
                    // than this moment.
                    polls = logger->Count(kPortStatusRequest);
                    step = next < contactsMs.size() ? Step::AwaitPoll : Step::Done;
                    if (step == Step::Done)
                    {
                        cable.stop();
                        // The last warning is still open, and its event loop would keep the
                        // program from going on. Closing it here lets the hide event bring the
                        // count to zero, which the wait below asks for.
                        if (KJSensorWarningDialog* shown = ShownWarnings::Steady())
                            emit shown->ForceClose(-1);
                    }
                    break;
                }
                case Step::Done:
                    break;
                }
            };
            // The connection keeps a copy of the lambda, which refers to the locals above. The
            // timer is declared after them and so is destroyed first, and no tick can reach a
            // variable that is gone.
            QObject::connect(&cable, &QTimer::timeout, advance);
            cable.start(20);
            KavriTest::PumpUntil([&] { return step == Step::Done && warnings.shown == 0; }, 120000);

            // The list to match is 0, 300, 500, 700, 1000, 1500 and 2000. A round without a
            // lasting warning would be missing from it, and the difference names the contact that
            // failed.
            std::vector<int> expected{0};
            expected.insert(expected.end(), contactsMs.begin(), contactsMs.end());
            EXPECT_EQ(steadyAfter, expected) << "a warning shows after every final loss";
            EXPECT_EQ(warnings.most, 1);
        });
}

namespace
{
// The program's resources with a firmware folder of the test's own, and a simulated USB bus in place of
// the computer's, for the program about to start.
class FirmwareOverTheBusWindowTest : public MainWindowDeviceWindowTest
{
protected:
    static constexpr int kSkyhop2 = 11;

    void SetUp() override
    {
        MainWindowDeviceWindowTest::SetUp();
        const QDir shipped(KavriTest::CommonResourcePath());
        // Links stand in for the shipped folders, so nothing large is copied. The Firmware folder
        // made next must not be among them, since creating a folder that exists fails and the
        // setup ends there.
        for (const QString& folder : shipped.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFile::link(shipped.filePath(folder), QDir(common.path()).filePath(folder)));
        ASSERT_TRUE(QDir(common.path()).mkdir(QStringLiteral("Firmware")));
        const QString firmware = common.path() + QStringLiteral("/Firmware/");
        QFile versions(firmware + QStringLiteral("versions.txt"));
        ASSERT_TRUE(versions.open(QIODevice::WriteOnly));
        versions.write("Skyhop2.hex 1.8\n");
        // Closed explicitly so that the line is on disk before the program reads the table.
        versions.close();
        ASSERT_TRUE(QFile::copy(ImagePath(), firmware + QStringLiteral("Skyhop2.hex")));
        ZModuleInstance::SetCommonResourcePath(common.path());
        // Versions read earlier in the process would come from another folder; clearing them makes
        // the table follow the path set just before. TearDown clears them again for the tests
        // after this one.
        KavriFirmwareImageTable::ClearVersions();
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        UsbBackendFactory::Install([this] { return bus.CreateBackend(); });
    }
    void TearDown() override
    {
        UsbBackendFactory::Install(nullptr);
        UsbDeviceIDs::SetMakerVendorID(-1);
        KavriFirmwareImageTable::ClearVersions();
        MainWindowDeviceWindowTest::TearDown();
    }

    static QString ImagePath()
    {
        return KavriTest::SourcePath(
            QStringLiteral("KavriLibs/_KavriFirmwareLib/Tests/Firmware/Skyhop2.hex"));
    }
    // The interface (back) on the bus, its memory kept in `firmware`.
    void Plug(int minor, const QByteArray& text)
    {
        if (device)
        {
            // The driver may still hold the pulled handle: it must answer as unplugged, not through the
            // fake that is deleted next.
            const std::shared_ptr<KavriTest::FakeUsbDevice> pulled = device->Usb();
            bus.Pull(pulled);
            pulled->SetControlScript(nullptr);
            pulled->SetBulkOutHook(nullptr);
            pulled->SetBulkInScript(nullptr);
            pulled->SetBulkOutFails(true);
        }
        // The new device is built before the old one is deleted by the assignment, so for a moment
        // both exist; the hooks cleared above keep the old one silent. The firmware is attached
        // last, as it needs the new device.
        device = std::make_unique<KavriTest::FakeVantixDevice>(bus, kSkyhop2, 4);
        firmware->SetVersion(1, minor, text);
        firmware->Install(*device);
    }
    // Compares the high byte of the index alone: 0x2134 masked with 0xFF00 is 0x2100 and counts
    // for that value. The commands belong to the present device, so the count starts again from
    // zero after each Plug, and a device must be plugged in.
    int MemoryCommands(int index) const
    {
        int count = 0;
        for (const KavriTest::FakeVantixDevice::Command& command : device->Commands())
            count += command.request == 0xFB && (command.index & 0xFF00) == index ? 1 : 0;
        return count;
    }

    QTemporaryDir common;
    // Lives as long as the program's drivers may talk to it, until the end of the test.
    KavriTest::SimulatedBLESensor sensor;
    KavriTest::FakeUsbBus bus;
    // Kept apart from the device so that the contents of the memory survive a restart, during
    // which the fake device is replaced by a new one.
    std::shared_ptr<KavriTest::FakeVantixFirmware> firmware =
        std::make_shared<KavriTest::FakeVantixFirmware>();
    std::unique_ptr<KavriTest::FakeVantixDevice> device;
};
} // namespace

TEST_F(FirmwareOverTheBusWindowTest, AnOlderInterfaceIsUpdatedOnceTheUserChoosesUpdate)
{
    KAVRI_REQUIRE_WINDOW();
    constexpr int kBootLoaderIndex = 0x2100;
    constexpr int kExecuteIndex = 0x1800;
    RunProgram(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            // The manager's pauses are turned into nothing, so the upgrade runs as fast as the
            // simulated device answers.
            KavriFirmwareMgr::Instance()->SetSleeper([](int) {});
            QString message;
            // The question is answered from inside the connection poll, so the answer must be
            // queued before the interface is plugged in.
            OkNextDialog(message);
            Plug(5, "F app Mar 3 2015");
            // The connection poll finds it, asks, and restarts it into its boot loader.
            ASSERT_TRUE(KavriTest::PumpUntil([&] { return MemoryCommands(kBootLoaderIndex) == 1; }, 10000));
            EXPECT_TRUE(message.contains(QStringLiteral("\nExisting version: 1.5\nLatest version: 1.8\n")))
                << qPrintable(message);
            ASSERT_NE(window.GetFirmwareProgressDialog(), nullptr);

            // Back as its boot loader: written, started, and the end is announced.
            message.clear();
            OkNextDialog(message);
            // The same bounds, 0x3000 and 0x20000, are given to the image reader below, so the
            // memory and the file are compared over one range.
            firmware->SetFlash(0x3000, 0x20000);
            // The version stays at 1.5 and the text alone changes; it is what tells the boot
            // loader from the application when the interface comes back.
            Plug(5, "B boot");
            ASSERT_TRUE(KavriTest::PumpUntil([&] { return !message.isEmpty(); }, 10000));
            EXPECT_EQ(message, "\nThe firmware update has completed.\n");
            EXPECT_EQ(window.GetFirmwareProgressDialog(), nullptr);
            EXPECT_GE(MemoryCommands(kExecuteIndex), 1);
            KavriFirmwareFile image;
            ASSERT_TRUE(image.ReadFirmwareFromFile(ImagePath(), 0x3000, 0x20000, 0));
            // The writer stamps its checksum and length into the header words at 0x40.
            EXPECT_EQ(firmware->Memory(0x3000, 0x40), image.GetData().left(0x40));
            // The eight bytes from 0x40 to 0x47 are left out, since the writer changes them. The
            // comparison goes on at 0x3000 + 0x48 = 0x3048 with the rest of the image, hence the
            // size less 0x48.
            EXPECT_EQ(firmware->Memory(0x3048, image.GetData().size() - 0x48), image.GetData().mid(0x48));
            EXPECT_FALSE(window.IsReconnecting()) << "a cable device is not looked for";
            bus.Pull(device->Usb());
            // Gives the program's polling time to notice the pulled interface while the simulated
            // bus and device still exist.
            KavriTest::PumpFor(1500);
        });
}

// The status of a device updated on its cable names no Bluetooth port: no interface is dropped for it,
// and nothing is looked for.
TEST_F(FirmwareOverTheBusWindowTest, ACompletionWithoutAPortNameDropsNoInterfaceAndLooksForNothing)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   KavriHardwareTest::PlugOnCable(bus, sensor, int(kCartInterface));
                   Vorlan::IInterface* cart = nullptr;
                   ASSERT_TRUE(KavriTest::PumpUntil(
                       [&]
                       {
                           // The interface may be listed before its connection stands, so both the
                           // type and the connection are asked for before the pointer is taken.
                           for (Vorlan::IInterface* iface : Vorlan::Hardware()->GetInterfaces())
                               if (iface->GetType() == ZData::InterfaceType::Enum(kCartInterface) &&
                                   iface->IsConnectedToHardware())
                                   cart = iface;
                           return cart != nullptr;
                       },
                       10000));
                   // The case depends on this: the interface's port name is as empty as the one in
                   // the status, so a search by name alone would find this very cart and drop it.
                   ASSERT_TRUE(cart->GetSerialPortName().isEmpty());

                   bool connectedDuringBox = false;
                   QString message;
                   AnswerNextDialog(
                       [&](ZAppDialog& box)
                       {
                           // Read while the box is open, because an interface dropped for a
                           // reconnection could be connected again by the next poll, and a later
                           // look would miss it.
                           connectedDuringBox = cart->IsConnectedToHardware();
                           message = PanelText(box, "message");
                           ClickItem(box, "okButton");
                       });
                   KavriFirmwareMgr::Instance()->RaiseStatus(QString(), kCartInterface, 100, true, false);
                   ASSERT_TRUE(KavriTest::PumpUntil([&] { return !message.isEmpty(); }));
                   EXPECT_EQ(message, "\nThe firmware update has completed.\n");
                   EXPECT_TRUE(connectedDuringBox);
                   EXPECT_FALSE(window.IsReconnecting());
               });
}
