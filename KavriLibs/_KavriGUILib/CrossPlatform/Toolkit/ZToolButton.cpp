#include "ZToolButton.h"

#include "ZElidedText.h"
#include "ZViewSceneTransformer.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStylePainter>
#include <QToolTip>

ZToolButton::ZToolButton(QWidget* parent) : QToolButton(parent) {}

void ZToolButton::SetAlpha(double alpha)
{
    mOpacity = alpha;
    update();
}

void ZToolButton::SetOrientation(Qt::Orientation orientation)
{
    mOrientation = orientation;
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
    initStyleOption(&option);
    option.features = (option.features & ~mRemovedFeatures) | mAddedFeatures;
    option.text.clear();
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(0, 0), this).width();
}

QString ZToolButton::GetShownText() const
{
    if (mElideMode == Qt::ElideNone || toolButtonStyle() != Qt::ToolButtonTextOnly)
        return text();
    const int room = (mOrientation == Qt::Vertical ? height() : width()) - TextChrome();
    return ZElidedText::Shown(text(), QFontMetricsF(font()), room, mElideMode);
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
        painter.rotate(-90);
        painter.translate(-height(), 0);
    }
    painter.setOpacity(mOpacity);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

bool ZToolButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && GetShownText() != text())
    {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), GetShownToolTip(), this);
        return true;
    }
    const bool handled = QToolButton::event(event);
    if (event->type() == QEvent::ToolTipChange || event->type() == QEvent::ActionChanged)
        UpdateAccessibleName();
    return handled;
}

void ZToolButton::UpdateAccessibleName()
{
    const QString current = accessibleName();
    if (!current.isEmpty() && current != mNameFromToolTip)
        return;
    // A button with text is named by it already.
    mNameFromToolTip = text().isEmpty() ? toolTip() : QString();
    setAccessibleName(mNameFromToolTip);
}
