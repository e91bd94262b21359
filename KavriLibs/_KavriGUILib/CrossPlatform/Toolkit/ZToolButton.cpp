/*
 * Extends the toolkit's tool button in its painting, its keys and its menu. Painting and mouse
 * presses both start from GetStytleOption, which adjusts the toolkit's own option for the open
 * menu, the orientation and the elided text. Elision rests on TextChrome, the width the style
 * needs besides the text, and the tool tip compares the shown text with the full one. An
 * application-wide event filter, installed by the first button that finds an application, clears
 * the window's keyboard focus mark on a click, and paintEvent reads that mark to decide on the
 * focus frame.
 */
#include "ZToolButton.h"

#include "ZElidedText.h"
#include "ZViewSceneTransformer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStylePainter>
#include <QToolTip>
#include <cmath>

namespace
{
constexpr qreal kFocusFrameWidth = 2;

// Return and Enter press a focused tool button as Space does; with Ctrl or Alt they are someone's shortcut.
bool PressesLikeSpace(const QKeyEvent* event)
{
    // Shift and the keypad modifier are let through, so Enter on the number pad counts too.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

// Type, auto-repeat and count are kept, so the base class treats a held Return just as it treats a
// held Space.
QKeyEvent AsSpace(const QKeyEvent* event)
{
    return QKeyEvent(event->type(), Qt::Key_Space, event->modifiers() & ~Qt::KeypadModifier,
                     QStringLiteral(" "), event->isAutoRepeat(), ushort(event->count()));
}

// The toolkit marks a window once the keyboard moved its focus (Tab, the arrows) and never takes the mark
// back. A click does, as on the desktop, so that the frame left by the keyboard goes when the pointer is
// used.
class ClickHidesKeyboardFocus : public QObject
{
public:
    using QObject::QObject;

    static void Install()
    {
        // The application owns the filter and deletes it; the QPointer then turns null, so a later
        // application object would get a filter of its own. Without an application nothing is
        // installed, and the next button tries again.
        static QPointer<ClickHidesKeyboardFocus> installed;
        QCoreApplication* application = QCoreApplication::instance();
        if (installed != nullptr || application == nullptr)
            return;
        installed = new ClickHidesKeyboardFocus(application);
        application->installEventFilter(installed);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the events of every object in the application's main thread, and not all
        // of them are widgets; this test must come before the cast.
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!window->testAttribute(Qt::WA_KeyboardFocusChange))
            return false;
        window->setAttribute(Qt::WA_KeyboardFocusChange, false);
        // Changing the attribute repaints nothing, so the focused widget has to be told to drop
        // its frame.
        if (QWidget* focused = window->focusWidget())
            focused->update();
        // The click is only observed; returning true would keep it from its widget.
        return false;
    }
};
} // namespace

ZToolButton::ZToolButton(QWidget* parent) : QToolButton(parent)
{
    ClickHidesKeyboardFocus::Install();
}

void ZToolButton::SetAlpha(double alpha)
{
    mOpacity = alpha;
    update();
}

void ZToolButton::SetOrientation(Qt::Orientation orientation)
{
    mOrientation = orientation;
    // sizeHint swaps width and height with the orientation, so the layout must ask again.
    updateGeometry();
    update();
}

void ZToolButton::SetSmoothPixmaps(bool smooth)
{
    mSmoothPixmaps = smooth;
    update();
}

void ZToolButton::SetTextElideMode(Qt::TextElideMode mode)
{
    mElideMode = mode;
    update();
}

int ZToolButton::TextChrome() const
{
    QStyleOptionToolButton option;
    // Takes the option straight from the toolkit. GetStytleOption would call GetShownText, which
    // calls this method, and the two would never end.
    initStyleOption(&option);
    option.features = (option.features & ~mRemovedFeatures) | mAddedFeatures;
    option.text.clear();
    // A space on either side, as the toolkit's size hint keeps: a text that fills its room touches the frame.
    const int spaces = 2 * fontMetrics().horizontalAdvance(QLatin1Char(' '));
    // If a space is 4 wide and the style adds 8 around its contents, this gives 2 * 4 + 8 = 16.
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(spaces, 0), this).width();
}

QString ZToolButton::GetShownText() const
{
    if (mElideMode == Qt::ElideNone || toolButtonStyle() != Qt::ToolButtonTextOnly)
        return text();
    // A vertical button's text runs along its height: 100 high with a chrome of 16 leaves a room
    // of 84.
    const int room = (mOrientation == Qt::Vertical ? height() : width()) - TextChrome();
    return ZElidedText::Shown(text(), QFontMetricsF(font()), room, mElideMode);
}

int ZToolButton::WidthForText(const QString& text) const
{
    // Rounded up, because a text 40.3 wide in a room of 40 would be cut. This is the counterpart
    // of the subtraction in GetShownText; on a vertical button the result is the height needed.
    return TextChrome() + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
}

QString ZToolButton::GetShownToolTip() const
{
    return ZElidedText::ToolTip(text(), GetShownText(), toolTip());
}

QSize ZToolButton::sizeHint() const
{
    const QSize size = QToolButton::sizeHint();
    return mOrientation == Qt::Vertical ? size.transposed() : size;
}

QSize ZToolButton::minimumSizeHint() const
{
    return QToolButton::minimumSizeHint();
}

QStyleOptionToolButton ZToolButton::GetStytleOption() const
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.features = (option.features & ~mRemovedFeatures) | mAddedFeatures;

    const QMenu* buttonMenu = menu();
    if (buttonMenu != nullptr && buttonMenu->isVisible())
    {
        // Replaces the whole state while the menu is open, so only the flags added back below
        // survive. Focus isn't among them, hence paintEvent draws no focus frame during that time.
        option.state = QStyle::State_Active | QStyle::State_Sunken;
        if (isEnabled())
            option.state |= QStyle::State_Enabled;
        if (autoRaise())
            option.state |= QStyle::State_AutoRaise;
        if (isChecked())
            option.state |= QStyle::State_On;
        if (popupMode() == QToolButton::MenuButtonPopup)
        {
            option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
            option.activeSubControls = QStyle::SC_ToolButtonMenu;
        }
        else
        {
            option.subControls = QStyle::SC_ToolButton;
            option.activeSubControls = QStyle::SC_ToolButton;
        }
    }
    // Painting happens in a turned coordinate system, so a button 24 wide and 80 high is laid out
    // as 80 by 24.
    if (mOrientation == Qt::Vertical)
        option.rect.setSize(option.rect.size().transposed());
    option.text = GetShownText();
    option.icon = icon();
    option.iconSize = iconSize();
    return option;
}

void ZToolButton::mousePressEvent(QMouseEvent* event)
{
    const QStyleOptionToolButton option = GetStytleOption();
    const bool menuPopup =
        popupMode() == QToolButton::MenuButtonPopup || popupMode() == QToolButton::InstantPopup;
    if (event->button() == Qt::LeftButton && menuPopup && menu() != nullptr)
    {
        const QRect menuRect =
            style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
        ZViewSceneTransformer* transformer = ZViewSceneTransformer::Instance();
        if (transformer != nullptr && menuRect.isValid() && menuRect.contains(event->pos()))
        {
            // Blocks until the menu closes. It returns false when the button isn't embedded in the
            // scene, and the press then goes to the toolkit below. The point is the button's last
            // row of pixels; GetGlobalPosition adds one more, which puts the menu just under the
            // button.
            if (transformer->DisplayMenu(this, menu(), QPoint(0, height() - 1)))
            {
                update();
                event->accept();
                return;
            }
        }
    }
    QToolButton::mousePressEvent(event);
}

void ZToolButton::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    if (mSmoothPixmaps)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QStyleOptionToolButton option = GetStytleOption();
    if (mOrientation == Qt::Vertical)
    {
        // Together these two map a drawing point (x, y) to (y, height - x): the origin lands in
        // the bottom left corner and the text reads upwards. Swapping the two calls would move the
        // drawing out of the button.
        painter.rotate(-90);
        painter.translate(-height(), 0);
    }
    painter.setOpacity(mOpacity);
    // As the desktop's styles do, the frame shows only while the keyboard moves the focus, not after a
    // click.
    const bool keyboardFocus = option.state.testFlag(QStyle::State_HasFocus) &&
                               option.state.testFlag(QStyle::State_KeyboardFocusChange);
    QStyleOptionToolButton drawn = option;
    // Only the copy loses the flag, so that the style doesn't add a focus rectangle to the frame
    // drawn below.
    drawn.state &= ~QStyle::State_HasFocus;
    painter.drawComplexControl(QStyle::CC_ToolButton, drawn);
    if (!keyboardFocus)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusFrameWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path: 2 / 2 + 1 = 2 places a stroke of width 2 between 1 and 3
    // pixels inside the edge.
    const qreal inset = kFocusFrameWidth / 2 + 1;
    painter.drawRoundedRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset), 5, 5);
}

void ZToolButton::keyPressEvent(QKeyEvent* event)
{
    if (!PressesLikeSpace(event))
    {
        QToolButton::keyPressEvent(event);
        return;
    }
    QKeyEvent space = AsSpace(event);
    QToolButton::keyPressEvent(&space);
    // The base class accepted or ignored the copy. Its answer must go back to the real event, or
    // an ignored key wouldn't reach the parent.
    event->setAccepted(space.isAccepted());
}

// Has to translate the same keys as keyPressEvent: the base class clicks when Space is released,
// so an untranslated release would leave the button down.
void ZToolButton::keyReleaseEvent(QKeyEvent* event)
{
    if (!PressesLikeSpace(event))
    {
        QToolButton::keyReleaseEvent(event);
        return;
    }
    QKeyEvent space = AsSpace(event);
    QToolButton::keyReleaseEvent(&space);
    event->setAccepted(space.isAccepted());
}

bool ZToolButton::event(QEvent* event)
{
    // Only a cut text needs this tool tip; otherwise the base class shows the ordinary one.
    if (event->type() == QEvent::ToolTip && GetShownText() != text())
    {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), GetShownToolTip(), this);
        return true;
    }
    const bool handled = QToolButton::event(event);
    // Runs after the base class has handled the event.
    if (event->type() == QEvent::ToolTipChange || event->type() == QEvent::ActionChanged)
        UpdateAccessibleName();
    return handled;
}

void ZToolButton::UpdateAccessibleName()
{
    const QString current = accessibleName();
    // Tells its own name from a foreign one. If the tool tip "Save" gave the name and becomes
    // "Save as", the name follows; a name set elsewhere differs from mNameFromToolTip and stays.
    if (!current.isEmpty() && current != mNameFromToolTip)
        return;
    // A button with text is named by it already.
    mNameFromToolTip = text().isEmpty() ? toolTip() : QString();
    setAccessibleName(mNameFromToolTip);
}
