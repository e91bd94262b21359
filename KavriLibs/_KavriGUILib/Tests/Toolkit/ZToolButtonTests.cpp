/*
 * Checks ZToolButton's text cutting, tool tips, drawing, keyboard use, accessible name and menu,
 * and the ZElidedText functions for shortening a text. Drawing is judged from pictures of the
 * button, often by comparing two buttons or probing a few pixels, and input is sent as synthetic
 * events. The last tests embed a button in a graphics scene, where the menu's place on the screen
 * has to be worked out through the view. Tests that need keyboard focus must first wait for their
 * window to become active.
 */
#include "EventPump.h"
#include "MenuOpening.h"
#include "ZElidedText.h"
#include "ZToolButton.h"
#include "ZViewSceneTransformer.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// The window background is not drawn, so pixels the button leaves alone stay white and two
// pictures can be compared directly.
QImage ButtonPicture(QToolButton& button)
{
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QIcon RedIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// sendEvent delivers at once, so a caller can check the result without running the event loop. The
// release reports no buttons held, since the state in a release event excludes the released one.
void Press(QWidget& widget, const QPoint& at, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}
} // namespace

TEST(ZElidedTextTest, ATextKeepsItsWholeLengthWhereItFitsAndEndsInAnEllipsisWhereItDoesNot)
{
    const QFontMetricsF metrics{QFont()};
    const QString name = QStringLiteral("Ben Maximilian-Worthington");
    const double whole = metrics.horizontalAdvance(name);
    // A width exactly equal to the text's own still counts as fitting, and ElideNone never cuts,
    // even at half the width.
    EXPECT_EQ(ZElidedText::Shown(name, metrics, whole, Qt::ElideRight), name);
    EXPECT_EQ(ZElidedText::Shown(name, metrics, whole / 2, Qt::ElideNone), name);
    // The ellipsis ends the name in its own direction, whichever way the layout around it runs.
    const QString cut = ZElidedText::Shown(name, metrics, whole / 2, Qt::ElideRight);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Ben "))) << qPrintable(cut);
    // U+2026 is the ellipsis and U+200E the left-to-right mark; the Arabic name below must end
    // with U+200F, the right-to-left mark, instead.
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\u2026\u200E"))) << qPrintable(cut);
    // The ellipsis counts towards the allowed width, so the cut text as a whole stays within it.
    EXPECT_LE(metrics.horizontalAdvance(cut), whole / 2);
    const QString arabic =
        QStringLiteral("\u0645\u062D\u0645\u062F \u0639\u0628\u062F\u0627\u0644\u0644\u0647");
    EXPECT_TRUE(ZElidedText::Shown(arabic, metrics, metrics.horizontalAdvance(arabic) / 2, Qt::ElideRight)
                    .endsWith(QStringLiteral("\u2026\u200F")));

    // An uncut text leaves the button's own tip alone. A cut one puts the full text above it, and
    // without an own tip the full text stands alone with no trailing line break.
    EXPECT_EQ(ZElidedText::ToolTip(name, name, QStringLiteral("Pick")), QStringLiteral("Pick"));
    EXPECT_EQ(ZElidedText::ToolTip(name, cut, QStringLiteral("Pick")), name + QStringLiteral("\nPick"));
    EXPECT_EQ(ZElidedText::ToolTip(name, cut, QString()), name);
}

// A button too narrow for its text draws it cut at the end, and its tool tip shows it whole; wide
// enough, it draws the whole text and keeps its own tool tip.
TEST(ZToolButtonTest, ATextTooWideForTheButtonIsCutAtItsEndAndShownWholeInTheToolTip)
{
    ZToolButton button;
    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    button.setText(QStringLiteral("Ben Maximilian-Worthington"));
    button.setToolTip(QStringLiteral("Pick"));
    button.SetTextElideMode(Qt::ElideRight);
    button.setFixedWidth(button.sizeHint().width() / 2);
    EXPECT_TRUE(button.GetShownText().contains(QChar(0x2026))) << qPrintable(button.GetShownText());
    // The style draws from this option, so what is painted is the same shortened text that
    // GetShownText reports.
    EXPECT_EQ(button.GetStytleOption().text, button.GetShownText());
    EXPECT_EQ(button.GetShownToolTip(), QStringLiteral("Ben Maximilian-Worthington\nPick"));
    EXPECT_EQ(button.text(), QStringLiteral("Ben Maximilian-Worthington")) << "the name for assistive tools";

    button.setFixedWidth(button.sizeHint().width());
    EXPECT_EQ(button.GetShownText(), button.text());
    EXPECT_EQ(button.GetShownToolTip(), QStringLiteral("Pick"));
}

// The width a text needs shows it whole with room beside it, as the toolkit's size hint gives; a pixel less
// cuts it.
TEST(ZToolButtonTest, AButtonAsWideAsItsTextNeedsShowsItWholeAndANarrowerOneCutsIt)
{
    ZToolButton button;
    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    button.SetTextElideMode(Qt::ElideRight);
    button.setText(QStringLiteral("Geschwindigkeit"));
    const int needed = button.WidthForText(button.text());
    // The lower bound asks for the text plus the width of two spaces, so it does not touch the
    // edges.
    EXPECT_GE(needed, QFontMetrics(button.font()).horizontalAdvance(button.text()) +
                          2 * QFontMetrics(button.font()).horizontalAdvance(QLatin1Char(' ')));
    EXPECT_LE(needed, button.sizeHint().width());
    button.setFixedWidth(needed);
    EXPECT_EQ(button.GetShownText(), button.text());
    // One pixel less already cuts the text, which shows that WidthForText gives the smallest width
    // that works and not a generous one.
    button.setFixedWidth(needed - 1);
    EXPECT_NE(button.GetShownText(), button.text());
}

TEST(ZToolButtonTest, MenuButtonIsDrawnWithoutTheMenuArrow)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Export"));
    // Gives each button the same size, text and style, so the menu is the only difference between
    // the two pictures compared.
    const auto picture = [&menu](QToolButton& button, bool withMenu)
    {
        button.setFixedSize(48, 32);
        button.setText(QStringLiteral("Share"));
        button.setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (withMenu)
        {
            button.setMenu(&menu);
            button.setPopupMode(QToolButton::InstantPopup);
        }
        return ButtonPicture(button);
    };

    // This is the control: if the style drew no arrow on an ordinary QToolButton, the equal
    // pictures further down would prove nothing.
    QToolButton plainWithMenu;
    QToolButton plainWithout;
    ASSERT_NE(picture(plainWithMenu, true), picture(plainWithout, false)) << "the style draws an arrow";

    ZToolButton withMenu;
    ZToolButton without;
    EXPECT_FALSE(withMenu.GetStytleOption().features & QStyleOptionToolButton::HasMenu);
    EXPECT_EQ(picture(withMenu, true), picture(without, false));
}

TEST(ZToolButtonTest, HalfAlphaDrawsTheIconAtHalfOpacity)
{
    ZToolButton button;
    // An auto-raised button draws no panel at rest, so the icon lies directly on the white ground.
    button.setAutoRaise(true);
    button.setIcon(RedIcon());
    button.setIconSize(QSize(16, 16));
    button.setFixedSize(32, 32);
    const QRgb opaque = ButtonPicture(button).pixel(16, 16);
    EXPECT_EQ(QColor(opaque), QColor(255, 0, 0));

    button.setProperty("Alpha", 0.5);
    EXPECT_DOUBLE_EQ(button.property("Alpha").toDouble(), 0.5);
    const QColor half(ButtonPicture(button).pixel(16, 16));
    EXPECT_EQ(half.red(), 255);
    // Half red over white keeps red at 255 and gives 0.5 x 255, about 128, for green and blue; the
    // tolerance of 2 allows for rounding.
    EXPECT_NEAR(half.green(), 128, 2);
    EXPECT_NEAR(half.blue(), 128, 2);
}

// Return and Enter press a focused tool button as Space does; with Ctrl they are someone's shortcut.
TEST(ZToolButtonTest, SpaceReturnAndEnterTriggerTheFocusedButtonsAction)
{
    struct Key
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int triggers;
    };
    // The Enter key sits on the number pad and arrives with KeypadModifier, which must not be
    // taken for a shortcut as Ctrl is.
    const Key keys[] = {{"Space", Qt::Key_Space, Qt::NoModifier, 1},
                        {"Return", Qt::Key_Return, Qt::NoModifier, 1},
                        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, 1},
                        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0}};
    QWidget window;
    auto* button = new ZToolButton(&window);
    QAction action(QStringLiteral("Journal"), &window);
    button->setDefaultAction(&action);
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&triggered] { ++triggered; });
    window.show();
    window.activateWindow();
    // A window becomes active asynchronously, and hasFocus is only true in the active window.
    ASSERT_TRUE(KavriTest::PumpUntil([&window] { return window.isActiveWindow(); }));
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());

    for (const Key& key : keys)
    {
        triggered = 0;
        // A button reacts to Space on the release and not on the press, so both events are sent
        // before the triggers are counted.
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers);
        QApplication::sendEvent(button, &press);
        QKeyEvent release(QEvent::KeyRelease, key.key, key.modifiers);
        QApplication::sendEvent(button, &release);
        EXPECT_EQ(triggered, key.triggers) << key.name;
    }
}

// The frame shows on the button the keyboard moved the focus to, not on one focused otherwise, and a click
// beside the buttons takes it away while the focus stays.
TEST(ZToolButtonTest, AFrameShowsWhileTheKeyboardMovesTheFocusAndGoesWithAClick)
{
    QWidget window;
    QPalette palette = window.palette();
    // The frame is looked for in the highlight colour; red makes it easy to tell from the rest of
    // the button, and the buttons inherit the window's palette.
    palette.setColor(QPalette::Highlight, Qt::red);
    window.setPalette(palette);
    auto* first = new ZToolButton(&window);
    auto* second = new ZToolButton(&window);
    for (ZToolButton* button : {first, second})
    {
        button->setAutoRaise(true);
        button->setFixedSize(48, 48);
    }
    second->move(60, 0);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(KavriTest::PumpUntil([&window] { return window.isActiveWindow(); }));
    // The frame runs one to three pixels inside the edge.
    const auto framed = [](ZToolButton* button)
    {
        const QImage picture = ButtonPicture(*button);
        int red = 0;
        // One probe lies at the middle of each side, two pixels in from the edge: in a button 48
        // wide these are 2 and 47 - 2 = 45. A complete frame counts 4, none counts 0.
        for (const QPoint& at : {QPoint(2, 24), QPoint(45, 24), QPoint(24, 2), QPoint(24, 45)})
            red += QColor(picture.pixel(at)) == QColor(Qt::red) ? 1 : 0;
        return red;
    };

    first->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(framed(first), 0) << "focused without the keyboard";
    // Tab moves the focus from the first button to the second with a keyboard reason, unlike the
    // setFocus call before it.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_EQ(framed(second), 4);
    EXPECT_EQ(framed(first), 0);

    // The second button covers x 60 to 107 and y 0 to 47, so (150, 80) hits the bare window.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(framed(second), 0) << "after a click";
}

// An accessible name set explicitly comes first, then the button's text, then the tool tip. The
// tip is changed once to show that the name follows it and is not fixed at the first value.
TEST(ZToolButtonTest, IconOnlyButtonIsNamedByItsToolTip)
{
    ZToolButton iconOnly;
    iconOnly.setIcon(RedIcon());
    iconOnly.setToolTip(QStringLiteral("Take a snapshot"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&iconOnly)->text(QAccessible::Name),
              QStringLiteral("Take a snapshot"));
    iconOnly.setToolTip(QStringLiteral("Journal"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&iconOnly)->text(QAccessible::Name),
              QStringLiteral("Journal"));

    ZToolButton withText;
    withText.setText(QStringLiteral("Share"));
    withText.setToolTip(QStringLiteral("Share the activity"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&withText)->text(QAccessible::Name),
              QStringLiteral("Share"));

    ZToolButton named;
    named.setAccessibleName(QStringLiteral("Players"));
    named.setToolTip(QStringLiteral("Choose a player"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&named)->text(QAccessible::Name),
              QStringLiteral("Players"));
}

// A button embedded in a scene shown from its top-left corner, with the view registered.
class ZToolButtonSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scene and the view have the same size, and without a frame, scroll bars or centring
        // a scene position equals the same position in the view. The expected menu position relies
        // on this.
        scene.setSceneRect(0, 0, 600, 400);
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setGeometry(20, 30, 600, 400);
        menu.addAction(QStringLiteral("Export"));
        button = new ZToolButton;
        button->setFixedSize(60, 30);
        button->setText(QStringLiteral("Share"));
        button->setMenu(&menu);
        // addWidget needs a button without a parent; the proxy takes ownership of it, and the
        // scene owns the proxy, so the fixture deletes neither.
        proxy = scene.addWidget(button);
        proxy->setPos(100, 50);
        view.show();
        transformer = std::make_unique<ZViewSceneTransformer>(&view);
    }

    QGraphicsScene scene;
    QGraphicsView view;
    QMenu menu;
    ZToolButton* button = nullptr;
    QGraphicsProxyWidget* proxy = nullptr;
    // Declared last so that it is destroyed first, before the view whose address it was given.
    std::unique_ptr<ZViewSceneTransformer> transformer;
};

TEST_F(ZToolButtonSceneTest, MenuOpensUnderTheButtonOnTheScreenAndTheButtonLooksPressedMeanwhile)
{
    button->setPopupMode(QToolButton::InstantPopup);
    bool pressedLook = false;
    // The callback reads the style option while the menu is open, because the pressed look is gone
    // again once Press has returned.
    KavriTest::MenuOpening watch(menu,
                                 [this, &pressedLook]
                                 {
                                     const QStyleOptionToolButton option = button->GetStytleOption();
                                     pressedLook = (option.state & QStyle::State_Sunken) &&
                                                   option.activeSubControls == QStyle::SC_ToolButton;
                                 });

    Press(*button, QPoint(10, 10), Qt::LeftButton);

    EXPECT_EQ(watch.openings, 1);
    // The button's bottom-left pixel, one pixel lower so that the menu opens below it.
    EXPECT_EQ(watch.position, view.mapToGlobal(QPoint(100, 50 + 30)));
    EXPECT_TRUE(pressedLook);
    EXPECT_FALSE(button->GetStytleOption().state & QStyle::State_Sunken);
}

TEST_F(ZToolButtonSceneTest, RightPressesAndPressesBesideTheMenuPartOpenNoMenu)
{
    KavriTest::MenuOpening watch(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    Press(*button, QPoint(10, 10), Qt::RightButton);
    EXPECT_EQ(watch.openings, 0);

    // In this mode the button has two parts. At x 5 the press hits the main part and counts as a
    // click; at x 58 of 60 it hits the menu part at the right end and opens the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    int clicks = 0;
    QObject::connect(button, &QToolButton::clicked, [&clicks] { ++clicks; });
    Press(*button, QPoint(5, 15), Qt::LeftButton);
    EXPECT_EQ(watch.openings, 0);
    EXPECT_EQ(clicks, 1);

    Press(*button, QPoint(58, 15), Qt::LeftButton);
    EXPECT_EQ(watch.openings, 1);
}
