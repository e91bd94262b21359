// Where the keyboard is shows on the screen: a frame goes round the toolbar button and the dialog item
// that Tab moves the focus to, goes away with a click, and the dialogs mark their default button.
#include "Dialogs/DialogWindowFixture.h"
#include "EventPump.h"
#include "KJController.h"
#include "KJNameInput.h"
#include "KJSaveWarningBox.h"
#include "ProgramWindowFixture.h"
#include "WindowTest.h"
#include "ZToolButton.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLayout>
#include <QQuickItem>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>

namespace
{
// The frames' orange, #F8A945, and what blending at a fractional edge leaves of it.
bool Orange(const QColor& c)
{
    return c.red() > 0xd8 && c.green() > 0x88 && c.green() < 0xc8 && c.blue() < 0x80;
}

// A frame round `rect` (in the image's pixels) shows on all four sides when one of the `band` pixels across
// each side, from `from` outside the edge inwards, is orange; none shows when no such pixel is.
enum class Frame
{
    All,
    None,
    Some
};

Frame FrameAround(const QImage& image, const QRect& rect, int from, int band)
{
    const QPoint middle = rect.center();
    int sides = 0;
    const auto side = [&](int x0, int y0, int dx, int dy)
    {
        for (int i = 0; i < band; ++i)
        {
            const QPoint at(x0 + i * dx, y0 + i * dy);
            if (image.rect().contains(at) && Orange(image.pixelColor(at)))
            {
                ++sides;
                return;
            }
        }
    };
    side(rect.left() - from, middle.y(), 1, 0);
    side(rect.right() + from, middle.y(), -1, 0);
    side(middle.x(), rect.top() - from, 0, 1);
    side(middle.x(), rect.bottom() + from, 0, -1);
    return sides == 4 ? Frame::All : sides == 0 ? Frame::None : Frame::Some;
}

std::string Joined(const QStringList& names)
{
    return names.join(QLatin1Char(' ')).toStdString();
}

std::string Named(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    const QString name = widget != nullptr && !widget->accessibleName().isEmpty() ? widget->accessibleName()
                                                                                  : object->objectName();
    return name.toStdString();
}

class MainWindowKeyboardFocusWindowTest : public KJTest::ProgramWindowFixture, protected KJTest::DialogDriver
{
protected:
    // The toolbar's buttons in the order Tab walks them.
    static QList<QWidget*> TabOrder(MainWindow& window)
    {
        QList<QWidget*> order;
        QWidget* first = window.GetToolBar()->layout()->itemAt(0)->widget();
        for (QWidget* next = first; next != nullptr && !order.contains(next); next = next->nextInFocusChain())
        {
            if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) &&
                window.GetToolBar()->isAncestorOf(next))
                order << next;
        }
        return order;
    }

    // Which buttons show the frame: a button's ring lies 1 to 3 pixels inside its edge.
    static QList<QWidget*> Framed(MainWindow& window, const QList<QWidget*>& buttons, const QString& shot)
    {
        const QImage image = window.grab().toImage();
        KavriTest::KeepScreenshot(image, shot);
        QList<QWidget*> framed;
        for (QWidget* button : buttons)
        {
            const QRect rect(button->mapTo(&window, QPoint(0, 0)), button->size());
            const Frame frame = FrameAround(image, rect, -1, 3);
            EXPECT_NE(frame, Frame::Some) << Named(button) << " in " << shot.toStdString();
            if (frame == Frame::All)
                framed << button;
        }
        return framed;
    }

    // Which items of the dialog show the frame, the two pixels round the item.
    static QStringList FramedItems(ZAppDialog& dialog, const QStringList& names, const QString& shot)
    {
        const QImage image = dialog.grabWindow();
        KavriTest::KeepScreenshot(image, shot);
        const double ratio = image.devicePixelRatio();
        QStringList framed;
        for (const QString& name : names)
        {
            QQuickItem* item = VisualItem(dialog, name);
            if (item == nullptr || !item->isVisible())
                continue;
            const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QRect rect(QPoint(int(scene.left() * ratio), int(scene.top() * ratio)),
                             QPoint(int(scene.right() * ratio) - 1, int(scene.bottom() * ratio) - 1));
            const Frame frame = FrameAround(image, rect, int(2 * ratio), int(2 * ratio));
            EXPECT_NE(frame, Frame::Some) << name.toStdString() << " in " << shot.toStdString();
            if (frame == Frame::All)
                framed << name;
        }
        return framed;
    }

    static QString FocusName(ZAppDialog& dialog)
    {
        QQuickItem* item = dialog.activeFocusItem();
        return item != nullptr ? item->objectName() : QString();
    }

    // The buttons that show the default mark: a white frame two pixels wide over their own one-pixel
    // frame, across the button's left edge on the dialog's blue.
    static QStringList Marked(ZAppDialog& dialog, const QStringList& names)
    {
        const QImage image = dialog.grabWindow();
        const double ratio = image.devicePixelRatio();
        constexpr int kBlueMinimum = 0x43;
        QStringList marked;
        for (const QString& name : names)
        {
            QQuickItem* item = VisualItem(dialog, name);
            if (item == nullptr || !item->isVisible())
                continue;
            const QPointF left = item->mapToScene(QPointF(0, item->height() / 2)) * ratio;
            double white = 0;
            for (int x = int(std::floor(left.x())) - 1; x <= int(std::floor(left.x())) + 3; ++x)
            {
                const QColor c = image.pixelColor(x, int(left.y()));
                white += std::clamp(double(std::min({c.red(), c.green(), c.blue()}) - kBlueMinimum) /
                                        (255 - kBlueMinimum),
                                    0.0, 1.0);
            }
            if (white > 1.6 * ratio)
                marked << name;
        }
        return marked;
    }
};
} // namespace

TEST_F(MainWindowKeyboardFocusWindowTest,
       TabFramesOneToolbarButtonAtATimeAClickTakesTheFrameAwayReturnPresses)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   PassTheFirstCheck(window);
                   const QList<QWidget*> order = TabOrder(window);
                   // All but the player and Record, which wait for a player and a sensor.
                   ASSERT_EQ(order.size(), 10);

                   // Given the focus otherwise, the first button shows no frame.
                   order.first()->setFocus(Qt::OtherFocusReason);
                   EXPECT_TRUE(Framed(window, order, QStringLiteral("KinejumpToolBarNoKeyboard")).isEmpty());

                   for (int i = 1; i < order.size(); ++i)
                   {
                       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                       ASSERT_EQ(QApplication::focusWidget(), order[i]) << i;
                       EXPECT_EQ(Framed(window, order, QStringLiteral("KinejumpToolBarFocus%1").arg(i)),
                                 QList<QWidget*>{order[i]})
                           << Named(order[i]);
                   }
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
                   EXPECT_EQ(Framed(window, order, QStringLiteral("KinejumpToolBarBacktab")),
                             QList<QWidget*>{order[order.size() - 2]});

                   // A click on the toolbar beside the buttons leaves the focus where it is, and no frame.
                   const QWidget* document = order.first();
                   QTest::mouseClick(window.GetToolBar(), Qt::LeftButton, Qt::NoModifier,
                                     document->geometry().center() +
                                         QPoint(document->width(), 0) * (window.isRightToLeft() ? -1 : 1));
                   EXPECT_EQ(QApplication::focusWidget(), order[order.size() - 2]);
                   EXPECT_TRUE(Framed(window, order, QStringLiteral("KinejumpToolBarAfterClick")).isEmpty());

                   // Return presses the focused button as Space does: "Add New User" opens the name dialog.
                   QWidget* newPlayer = nullptr;
                   for (QWidget* button : order)
                   {
                       auto* tool = qobject_cast<ZToolButton*>(button);
                       if (tool != nullptr && tool->defaultAction() == window.GetController()->GetAction(
                                                                           KJController::NewPlayerAction))
                           newPlayer = button;
                   }
                   ASSERT_NE(newPlayer, nullptr);
                   newPlayer->setFocus(Qt::OtherFocusReason);
                   QTest::keyClick(newPlayer, Qt::Key_Backtab);
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                   ASSERT_EQ(QApplication::focusWidget(), newPlayer);
                   bool shown = false;
                   WhenShown(KJNameInput::kSource,
                             [&](ZAppDialog& dialog)
                             {
                                 shown = true;
                                 PressKey(dialog, Qt::Key_Escape);
                             });
                   QTest::keyClick(newPlayer, Qt::Key_Return);
                   EXPECT_TRUE(KavriTest::PumpUntil(
                       [&] { return shown && ShownDialog(KJNameInput::kSource) == nullptr; }));
               });
}

// The name dialog, opened from the keyboard, frames its field at once; Tab walks the frame over OK,
// Cancel and the close button, and OK carries the default mark once a name can be taken.
TEST_F(MainWindowKeyboardFocusWindowTest, TabMovesTheFrameOverTheNameDialogsItemsAndOkIsMarked)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            PassTheFirstCheck(window);
            const QStringList items{"nameField", "okButton", "cancelButton", "zAppDialogCloseButton"};
            QStringList focus;
            QList<QStringList> frames;
            QStringList markedBefore;
            QStringList markedAfter;
            WhenShown(KJNameInput::kSource,
                      [&](ZAppDialog& dialog)
                      {
                          markedBefore = Marked(dialog, {"okButton", "cancelButton"});
                          for (const char letter : {'A', 'n', 'n'})
                              QTest::keyClick(&dialog, letter);
                          KavriTest::PumpFor(50);
                          markedAfter = Marked(dialog, {"okButton", "cancelButton"});
                          for (int i = 0; i < 5; ++i)
                          {
                              focus << FocusName(dialog);
                              frames << FramedItems(dialog, items,
                                                    QStringLiteral("KinejumpNameDialogFocus%1").arg(i));
                              PressKey(dialog, Qt::Key_Tab);
                              KavriTest::PumpFor(50);
                          }
                          // A click leaves no frame.
                          QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
                          KavriTest::PumpFor(50);
                          frames << FramedItems(dialog, items, QStringLiteral("KinejumpNameDialogClick"));
                          PressKey(dialog, Qt::Key_Escape);
                      });
            // Opened from the keyboard, as a pupil does.
            window.activateWindow();
            QWidget* newPlayer = nullptr;
            for (auto* button : window.GetToolBar()->findChildren<ZToolButton*>())
                if (button->defaultAction() ==
                    window.GetController()->GetAction(KJController::NewPlayerAction))
                    newPlayer = button;
            ASSERT_NE(newPlayer, nullptr);
            newPlayer->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(newPlayer, Qt::Key_Backtab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(newPlayer, Qt::Key_Space);
            EXPECT_EQ(Joined(focus), "nameField okButton cancelButton zAppDialogCloseButton nameField");
            ASSERT_EQ(frames.size(), 6);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(Joined(frames[i]), focus[i].toStdString()) << i;
            EXPECT_EQ(Joined(frames[5]), "") << "after a click";
            EXPECT_EQ(Joined(markedBefore), "") << "OK cannot be pressed without a name";
            EXPECT_EQ(Joined(markedAfter), "okButton");
        });
}

// The New-activity question marks Save, which Return presses, and Tab walks the frame over its buttons.
TEST_F(MainWindowKeyboardFocusWindowTest, TheNewActivityQuestionMarksSaveAndTabMovesTheFrameOverItsButtons)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            PassTheFirstCheck(window);
            window.GetController()->SetModified(true);
            const QStringList buttons{"cancelButton", "discardButton", "saveButton", "zAppDialogCloseButton"};
            QStringList marked;
            QStringList focus;
            QList<QStringList> frames;
            WhenShown(KJSaveWarningBox::kSource,
                      [&](ZAppDialog& dialog)
                      {
                          marked = Marked(dialog, {"cancelButton", "discardButton", "saveButton"});
                          focus << FocusName(dialog);
                          // Opened without the keyboard: no frame until the keyboard moves.
                          frames << FramedItems(dialog, buttons, QStringLiteral("KinejumpNewActivityOpened"));
                          for (int i = 0; i < 4; ++i)
                          {
                              PressKey(dialog, Qt::Key_Tab);
                              KavriTest::PumpFor(50);
                              focus << FocusName(dialog);
                              frames << FramedItems(dialog, buttons,
                                                    QStringLiteral("KinejumpNewActivityFocus%1").arg(i));
                          }
                          PressKey(dialog, Qt::Key_Escape);
                      });
            QTimer::singleShot(0, &window, [&window] { window.NewExperiment(); });
            EXPECT_TRUE(KavriTest::PumpUntil(
                [&] { return !focus.isEmpty() && ShownDialog(KJSaveWarningBox::kSource) == nullptr; }));
            EXPECT_EQ(Joined(marked), "saveButton");
            EXPECT_EQ(Joined(focus),
                      "saveButton zAppDialogCloseButton cancelButton discardButton saveButton");
            ASSERT_EQ(frames.size(), 5);
            EXPECT_EQ(Joined(frames[0]), "");
            for (int i = 1; i < 5; ++i)
                EXPECT_EQ(Joined(frames[i]), focus[i].toStdString()) << i;
            EXPECT_TRUE(window.GetController()->IsModified()) << "Escape started no new activity";
        });
}
