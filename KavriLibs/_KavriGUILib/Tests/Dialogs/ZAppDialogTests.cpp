/*
 * Runs QML dialogs over a plain widget and checks their results, focus, geometry, network access
 * and picture of the parent. Because exec() blocks, a test first queues a step with WhileRunning
 * and then calls exec(); the step runs inside the dialog's own loop, acts as the user would and
 * has to bring about the close, or exec() would not return. Values seen while the dialog is open
 * are stored in locals and mostly compared after exec() has returned. The last test replaces this
 * helper with a real menu click, so that the dialog has to take the focus from a pop-up window.
 */
#include "EventPump.h"
#include "MessageLogCapture.h"
#include "TestAppearance.h"
#include "ZAppDialog.h"
#include "WindowTest.h"
#include "ZAppDialogBackdrop.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <functional>

namespace
{
const QString kTwoButtons = QStringLiteral("qrc:/Tests/Dialogs/TwoButtonDialog.qml");

// Sends both halves of a key stroke straight to the window, whichever window the desktop has
// focused. sendEvent delivers before it returns, so the caller can read the new focus on the next
// line.
void PressKey(QWindow& window, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
}

// An empty name means either that no item has the focus or that the focused item has no object
// name.
QString FocusName(QQuickWindow& window)
{
    QQuickItem* item = window.activeFocusItem();
    return item != nullptr ? item->objectName() : QString();
}

// Dialogs over a main window, rendered in software as on a machine without graphics acceleration.
class ZAppDialogTest : public ::testing::Test
{
protected:
    // Qt wants the backend chosen before the first QQuickWindow is made, so this runs ahead of the
    // tests and not in SetUp.
    static void SetUpTestSuite() { QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software); }

    void SetUp() override
    {
        window.setGeometry(60, 40, 400, 300);
        window.show();
    }

    // Runs `step` once the dialog's loop runs and its window has the keyboard focus.
    static void WhileRunning(ZAppDialog& dialog, const std::function<void()>& step)
    {
        // A zero timer fires only once an event loop runs, which here is the one inside exec().
        // The step is captured by value because this function returns before it runs, and the
        // dialog as context object drops the timer if the dialog is destroyed first.
        QTimer::singleShot(
            0, &dialog,
            [&dialog, step]
            {
                // This expects and does not assert: without focus the test fails, but the step
                // still runs and can close the dialog, so exec() does not hang.
                EXPECT_TRUE(KavriTest::PumpUntil([&dialog] { return dialog.activeFocusItem() != nullptr; }));
                step();
            });
    }

    // Members outlive the dialogs, which are locals of the test bodies and are given pointers to
    // both. A new fixture for each test also means a fresh engine.
    QQmlEngine engine;
    QWidget window;
};
} // namespace

TEST_F(ZAppDialogTest, DialogWithoutPanelOrFromOutsideTheResourcesRefusesToRun)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The same markup as a file: it would run if files were accepted.
    const QString copy = folder.filePath(QStringLiteral("TwoButtonDialog.qml"));
    // Without the copy the file sources below would be refused merely for being absent, which
    // would prove nothing.
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/Tests/Dialogs/TwoButtonDialog.qml"), copy));

    for (const QString& source :
         {QStringLiteral("qrc:/Tests/Dialogs/NoPanelDialog.qml"), QUrl::fromLocalFile(copy).toString(), copy,
          QStringLiteral("http://127.0.0.1:9/TwoButtonDialog.qml")})
    {
        // A new capture for each source ties the logged message to that source and not to an
        // earlier one.
        KavriTest::MessageLogCapture log;
        ZAppDialog dialog(source, &engine, &window);
        EXPECT_FALSE(dialog.IsInitialized()) << qPrintable(source);
        // No step is queued to close the dialog, so this relies on exec() returning -1 without
        // starting a loop.
        EXPECT_EQ(dialog.exec(), -1) << qPrintable(source);
        EXPECT_TRUE(log.Lines().contains(QStringLiteral("ZAppDialog failed to initialize")))
            << qPrintable(source);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(ZAppDialogTest, ForceCloseEndsExecWithItsResultAndTheDialogRunsAgain)
{
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    ASSERT_TRUE(dialog.IsInitialized());
    // The dialog already covers the parent before it runs.
    EXPECT_EQ(dialog.geometry(), window.geometry());
    EXPECT_EQ(dialog.flags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.modality(), Qt::ApplicationModal);

    WhileRunning(dialog,
                 [&dialog]
                 {
                     EXPECT_TRUE(dialog.isVisible());
                     EXPECT_TRUE(dialog.FindPanel()->property("visible").toBool());
                     // The signal's argument becomes the result of exec().
                     emit dialog.ForceClose(3);
                 });
    EXPECT_EQ(dialog.exec(), 3);
    EXPECT_FALSE(dialog.isVisible());

    // A second run of the same object uses another number, so a result left over from the first
    // run would show up as 3.
    WhileRunning(dialog, [&dialog] { emit dialog.ForceClose(4); });
    EXPECT_EQ(dialog.exec(), 4);
}

TEST_F(ZAppDialogTest, ThePlainForceCloseCancels)
{
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    // Without an argument the signal gives -1, the same number that a refused run returns.
    WhileRunning(dialog, [&dialog] { emit dialog.ForceClose(); });
    EXPECT_EQ(dialog.exec(), -1);
}

TEST_F(ZAppDialogTest, NestedExecIsRefusedAndTheRunningOneGoesOn)
{
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    // Starts at a value that the refusal does not return, so the -1 checked below has to come from
    // the inner call.
    int nested = 0;
    KavriTest::MessageLogCapture log;
    WhileRunning(dialog,
                 [&]
                 {
                     // The inner call returns at once and leaves the outer loop intact, which the
                     // close with 7 then ends as usual.
                     nested = dialog.exec();
                     emit dialog.ForceClose(7);
                 });
    EXPECT_EQ(dialog.exec(), 7);
    EXPECT_EQ(nested, -1);
    EXPECT_TRUE(log.Lines().contains(QStringLiteral("ZAppDialog::exec: Recursive call detected")));
}

TEST_F(ZAppDialogTest, FontSizesFollowTheAppearancesScale)
{
    {
        // The appearance has to exist before the dialog is made, and the braces remove it again
        // before the second dialog. The unscaled size is 12, so 12 * 1.333 = 15.996.
        KavriTest::TestAppearance appearance(1.333);
        ZAppDialog dialog(kTwoButtons, &engine, &window);
        EXPECT_DOUBLE_EQ(dialog.FindPanel()->property("titleFontSize").toDouble(), 15.996);
        EXPECT_DOUBLE_EQ(dialog.FindPanel()->property("bodyFontSize").toDouble(), 15.996);

        // The same scaling can be asked for by object name and property: the width of 80 becomes
        // 106.64.
        dialog.ScaleFontSizePropertiesToAppearance("okButton", "width");
        EXPECT_DOUBLE_EQ(dialog.rootObject()->findChild<QQuickItem*>(QStringLiteral("okButton"))->width(),
                         80 * 1.333);
    }
    // Without an appearance the sizes stay.
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    EXPECT_DOUBLE_EQ(dialog.FindPanel()->property("titleFontSize").toDouble(), 12.0);
}

TEST_F(ZAppDialogTest, EscapeClosesAfterTheClosingAnimationUnlessIgnored)
{
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    QElapsedTimer clock;
    WhileRunning(dialog,
                 [&]
                 {
                     // Started right before the key, so that the wait for the focus does not count
                     // towards the 400 ms.
                     clock.start();
                     PressKey(dialog, Qt::Key_Escape);
                 });
    EXPECT_EQ(dialog.exec(), -1);
    EXPECT_GE(clock.elapsed(), 400) << "the panel shrinks first";

    // Set on the panel between two runs of the same dialog, so the second run has to read the new
    // value.
    dialog.FindPanel()->setProperty("isIgnoringEscapeKey", true);
    bool stillOpen = false;
    WhileRunning(dialog,
                 [&]
                 {
                     PressKey(dialog, Qt::Key_Escape);
                     // Well over the 400 ms checked above, which gives a closing animation started
                     // by Escape time to end. Visibility is read before ForceClose, since a
                     // finished run hides the dialog.
                     KavriTest::PumpFor(700);
                     stillOpen = dialog.isVisible();
                     emit dialog.ForceClose(2);
                 });
    EXPECT_EQ(dialog.exec(), 2);
    EXPECT_TRUE(stillOpen);
}

TEST_F(ZAppDialogTest, PanelHoldsTheFocusAndTabWalksItsButtons)
{
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    QStringList focus;
    WhileRunning(dialog,
                 [&]
                 {
                     QQuickItem* item = dialog.activeFocusItem();
                     // The panel is recognised by its pointer, and the other stops by their object
                     // names.
                     focus.append(item == dialog.FindPanel() ? QStringLiteral("panel") : FocusName(dialog));
                     for (int i = 0; i < 3; ++i)
                     {
                         PressKey(dialog, Qt::Key_Tab);
                         focus.append(FocusName(dialog));
                     }
                     // Qt reports Shift+Tab as a key of its own, Backtab. It steps from
                     // cancelButton back to okButton, which Space then presses, ending exec() with
                     // 1 without a ForceClose.
                     PressKey(dialog, Qt::Key_Backtab);
                     focus.append(FocusName(dialog));
                     PressKey(dialog, Qt::Key_Space);
                 });
    EXPECT_EQ(dialog.exec(), 1) << "OK has the focus when Space is pressed";
    EXPECT_EQ(focus, QStringList({"panel", "zAppDialogCloseButton", "okButton", "cancelButton", "okButton"}));
}

// The panel frames the item that Tab moves the focus to, two units round it, and no item after a click;
// it marks the default button all along.
TEST_F(ZAppDialogTest, TabFramesTheFocusedItemAClickHidesTheFrameAndTheDefaultButtonIsMarked)
{
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    // Scene coordinates make items with different parents comparable. With a grow of 2 the
    // rectangle is two units larger on each side, the distance that the frame keeps from its item.
    const auto sceneRect = [](QQuickItem* item, qreal grow)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
            .adjusted(-grow, -grow, grow, grow);
    };
    QStringList framed;
    WhileRunning(
        dialog,
        [&]
        {
            QObject* panel = dialog.FindPanel();
            // The panel grows to its desired height while it opens, so rectangles are compared
            // only after that.
            ASSERT_TRUE(KavriTest::PumpUntil(
                [panel]
                { return panel->property("height").toReal() >= panel->property("desiredHeight").toReal(); }));
            auto* frame = dialog.rootObject()->findChild<QQuickItem*>(QStringLiteral("zAppDialogFocusFrame"));
            auto* mark = dialog.rootObject()->findChild<QQuickItem*>(QStringLiteral("zAppDialogDefaultMark"));
            auto* ok = dialog.rootObject()->findChild<QQuickItem*>(QStringLiteral("okButton"));
            ASSERT_TRUE(frame != nullptr && mark != nullptr && ok != nullptr);
            // Notes "none" for a hidden frame, the focused item's name when the frame fits round
            // it, and "elsewhere" for a frame in a wrong place, a word that is not in the expected
            // list.
            const auto record = [&]
            {
                QQuickItem* focused = dialog.activeFocusItem();
                const bool around =
                    frame->isVisible() && focused != nullptr && sceneRect(frame, 0) == sceneRect(focused, 2);
                framed << (frame->isVisible() ? (around ? FocusName(dialog) : QStringLiteral("elsewhere"))
                                              : QStringLiteral("none"));
            };
            EXPECT_TRUE(mark->isVisible());
            // No Tab has been pressed yet, so the mark on okButton does not depend on the focus
            // being there.
            EXPECT_EQ(sceneRect(mark, 0), sceneRect(ok, 0));
            record();
            for (int i = 0; i < 2; ++i)
            {
                PressKey(dialog, Qt::Key_Tab);
                record();
            }
            QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            record();
            EXPECT_EQ(FocusName(dialog), "okButton") << "a click beside the items leaves the focus";
            // The focus stays on okButton, so it is the key press itself that brings the frame
            // back after the click.
            PressKey(dialog, Qt::Key_Right);
            record();
            emit dialog.ForceClose(0);
        });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(framed, QStringList({"none", "zAppDialogCloseButton", "okButton", "none", "okButton"}));
}

TEST_F(ZAppDialogTest, DialogFollowsTheMainWindow)
{
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    // The parent changes while the dialog is not running, and the dialog has to follow even then.
    window.move(90, 70);
    window.resize(500, 350);
    EXPECT_EQ(dialog.position(), window.pos());
    EXPECT_EQ(dialog.size(), QSize(500, 350));
}

TEST_F(ZAppDialogTest, EngineReachesNothingOnTheNetwork)
{
    // The markup itself comes from the resources, so the dialog initializes and only its image is
    // refused.
    ZAppDialog dialog(QStringLiteral("qrc:/Tests/Dialogs/RemoteImageDialog.qml"), &engine, &window);
    ASSERT_TRUE(dialog.IsInitialized());
    auto* image = dialog.rootObject()->findChild<QObject*>(QStringLiteral("remoteImage"));
    ASSERT_NE(image, nullptr);
    // Image.Error is 3.
    EXPECT_TRUE(KavriTest::PumpUntil([image] { return image->property("status").toInt() == 3; }));

    QNetworkAccessManager* network = engine.networkAccessManager();
    ASSERT_NE(network, nullptr);
    std::unique_ptr<QNetworkReply> reply(
        network->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:9/x")))));
    EXPECT_TRUE(KavriTest::PumpUntil([&reply] { return reply->isFinished(); }));
    // The kind of error matters: a request that had gone out and failed would report a connection
    // error, while this one says that access was denied.
    EXPECT_EQ(reply->error(), QNetworkReply::ContentAccessDenied);

    // The same manager still has to serve the resources, from which the dialogs are loaded. The
    // caller owns the replies of get(), hence the unique_ptr.
    std::unique_ptr<QNetworkReply> local(network->get(QNetworkRequest(QUrl(kTwoButtons))));
    EXPECT_TRUE(KavriTest::PumpUntil([&local] { return local->isFinished(); }));
    EXPECT_EQ(local->error(), QNetworkReply::NoError);
    EXPECT_FALSE(local->readAll().isEmpty());
}

namespace ZAppDialogBackdropLook
{
// A point outside the picture gives an invalid colour, which equals neither colour of the test, so
// an empty picture fails the comparison instead of reading out of bounds.
QColor BackdropPixel(const ZAppDialog& dialog, const QPoint& at)
{
    const QImage& picture = dialog.GetBackdrop()->GetImage();
    return picture.valid(at) ? picture.pixelColor(at) : QColor();
}

// update() only schedules the repaint, so the new colour appears once events are processed and the
// caller has to pump them.
void Paint(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
    widget.update();
}
} // namespace ZAppDialogBackdropLook

using namespace ZAppDialogBackdropLook;

// Opaque, with a picture of the parent under the overlay: a translucent window shows black on an X server
// without compositing.
TEST_F(ZAppDialogTest, AnOpaqueWindowShowsThePictureOfItsParentAndFollowsItsRepaints)
{
    const QColor red(200, 40, 40);
    const QColor green(40, 200, 40);
    // Painted before the dialog exists, so that the first picture can already be red.
    Paint(window, red);
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    EXPECT_EQ(dialog.color().alpha(), 255);
    const QPoint corner(5, 5);
    QColor first;
    bool followed = false;
    bool idleAfterwards = false;
    WhileRunning(dialog,
                 [&]
                 {
                     first = BackdropPixel(dialog, corner);
                     Paint(window, green);
                     followed = KavriTest::PumpUntil([&] { return BackdropPixel(dialog, corner) == green; });
                     // Taking the picture repaints nothing, so an unchanged parent is not taken again.
                     const qint64 picture = dialog.GetBackdrop()->GetImage().cacheKey();
                     KavriTest::PumpFor(300);
                     // A QImage gets a new cache key when it is replaced or altered. Equal keys
                     // therefore mean that the picture was not taken again, which comparing
                     // colours could not tell.
                     idleAfterwards = dialog.GetBackdrop()->GetImage().cacheKey() == picture;
                     emit dialog.ForceClose(1);
                 });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(first, red);
    EXPECT_TRUE(followed);
    EXPECT_TRUE(idleAfterwards);
    EXPECT_EQ(dialog.GetBackdrop()->size(), QSizeF(window.size()));
}

namespace
{
// A dialog run from the entry of a tool button's pop-up menu, as the application's menus run theirs: the
// menu's window holds the focus when the dialog's window takes it.
class ZAppDialogMenuWindowTest : public ZAppDialogTest
{
protected:
    void SetUp() override
    {
        ZAppDialogTest::SetUp();
        // The window owns the button and the button owns the menu, so the fixture deletes neither.
        button = new QToolButton(&window);
        button->setGeometry(10, 10, 60, 30);
        button->setPopupMode(QToolButton::InstantPopup);
        menu = new QMenu(button);
        entry = menu->addAction(QStringLiteral("Open"));
        button->setMenu(menu);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        button->show();
        window.activateWindow();
        // The window has to hold the focus first, or there would be nothing to give back later. A
        // failed assertion here makes the test body be skipped.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Clicks the button and, once the menu holds the focus, its entry; answers whether both happened.
    bool OpenFromTheMenu()
    {
        bool clicked = false;
        // Queued before the click because an instant pop-up runs its own loop inside it, and the
        // timer fires in that loop. The entry is clicked even if the menu did not get the focus,
        // which only the answer tells.
        QTimer::singleShot(0, menu,
                           [this, &clicked]
                           {
                               clicked = KavriTest::PumpUntil(
                                   [this] { return QGuiApplication::focusWindow() == menu->windowHandle(); });
                               QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                                 menu->actionGeometry(entry).center());
                           });
        QTest::mouseClick(button, Qt::LeftButton);
        return clicked;
    }

    QToolButton* button = nullptr;
    QMenu* menu = nullptr;
    QAction* entry = nullptr;
};
} // namespace

TEST_F(ZAppDialogMenuWindowTest, ADialogOpenedFromAMenuTakesTheKeysAndGivesTheFocusBack)
{
    KAVRI_REQUIRE_WINDOW();
    ZAppDialog dialog(kTwoButtons, &engine, &window);
    // 0 stands for a dialog that has not finished: Escape gives -1 and the fallback -99, so the
    // wait below can test for a change.
    int result = 0;
    QString focusWhileOpen;
    // Does the work of WhileRunning, but with a limited wait and a note of the focus, so that a
    // missing focus shows up as "nothing" in the comparison.
    const auto whileOpen = [&]
    {
        KavriTest::PumpUntil([&] { return dialog.activeFocusItem() != nullptr; }, 3000);
        QQuickItem* item = dialog.activeFocusItem();
        focusWhileOpen = item == nullptr ? QStringLiteral("nothing") : item->objectName();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Keys that went nowhere leave the dialog open.
        QTimer::singleShot(KavriTest::Scaled(3000), &dialog, [&dialog] { emit dialog.ForceClose(-99); });
    };
    QObject::connect(entry, &QAction::triggered, &dialog,
                     [&]
                     {
                         // Queued before exec() for the same reason as in WhileRunning. The
                         // handler runs within the click on the entry, so the dialog's loop is
                         // nested in the menu's handling of it.
                         QTimer::singleShot(0, &dialog, whileOpen);
                         result = dialog.exec();
                     });
    EXPECT_TRUE(OpenFromTheMenu());
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return result != 0; }, 5000));
    EXPECT_EQ(focusWhileOpen, "zAppDialog");
    EXPECT_EQ(result, -1) << "Escape closes it";
    // Window systems hand the focus over with a delay, so the return is waited for and not read
    // once.
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }))
        << "the keyboard goes back to the window";
}
