#pragma once
#include <QSize>
#include <QString>
#include <QStyleOptionToolButton>
#include <QToolButton>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QWidget;

// The toolkit's tool button: drawn at an opacity of its own (Alpha), never with the style's small
// menu-arrow indicator, looking pressed while its menu is open, and opening that menu under itself on the
// screen when it is shown inside the graphics scene. An icon-only button is named by its tool tip for
// assistive tools. A text-only button can cut a text that is too wide with an ellipsis; its tool tip then
// shows the text whole. Focused from the keyboard, it draws a frame in its palette's highlight colour in
// place of the style's focus rectangle, which style sheets leave out; Return and Enter press it as Space
// does.
class ZToolButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(double Alpha READ GetAlpha WRITE SetAlpha)
public:
    explicit ZToolButton(QWidget* parent = nullptr);

    double GetAlpha() const { return mOpacity; }
    void SetAlpha(double alpha);

    Qt::Orientation GetOrientation() const { return mOrientation; }
    void SetOrientation(Qt::Orientation orientation);
    bool GetSmoothPixmaps() const { return mSmoothPixmaps; }
    void SetSmoothPixmaps(bool smooth);
    // Where a text wider than the room the style leaves for it is cut; Qt::ElideNone (the default)
    // leaves it to the style, which clips it.
    void SetTextElideMode(Qt::TextElideMode mode);
    // The text as drawn, and what the tool tip shows with it.
    QString GetShownText() const;
    // The width that shows `text` whole in this button's font and style.
    int WidthForText(const QString& text) const;
    QString GetShownToolTip() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The style option painting and the press handling share.
    QStyleOptionToolButton GetStytleOption() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateAccessibleName();

    const QStyleOptionToolButton::ToolButtonFeatures mRemovedFeatures = QStyleOptionToolButton::HasMenu;
    const QStyleOptionToolButton::ToolButtonFeatures mAddedFeatures = QStyleOptionToolButton::None;
    // The width the style and a margin take around the text.
    int TextChrome() const;

    double mOpacity = 1.0;
    Qt::TextElideMode mElideMode = Qt::ElideNone;
    Qt::Orientation mOrientation = Qt::Horizontal;
    bool mSmoothPixmaps = false;
    // The accessible name this button took from its tool tip; a name set by others is left alone.
    QString mNameFromToolTip;
};
