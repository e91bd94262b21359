#pragma once
#include <QPointer>
#include <QQuickView>
#include <QString>
#include <QTimer>

class QEvent;
class QEventLoop;
class QFocusEvent;
class QHideEvent;
class QKeyEvent;
class QMouseEvent;
class QQmlEngine;
class QResizeEvent;
class QWidget;
class ZAppDialogBackdrop;

// The base of the application's dialogs: a frameless, application-modal window laid over its parent
// widget, showing markup whose overlay dims the window and whose panel (object name "zAppDialog") is the
// dialog. exec() runs until the panel reports its result. The window is opaque: it draws a picture of its
// parent under the overlay, since a translucent window turns black on an X server without compositing.
// The panel frames the item the keyboard is on while the keyboard moves the focus, as the toolkit's widgets
// do: Tab, Backtab and the arrows show the frame, a click hides it.
class ZAppDialog : public QQuickView
{
    Q_OBJECT
public:
    // Loads `source` (a "qrc:" URL; any other is refused), scales the panel's font sizes and connects it.
    ZAppDialog(const QString& source, QQmlEngine* engine, QWidget* parent);
    // For a subclass that sets its context properties first; it then calls SetDialogSource (or loads its
    // source itself), ScaleFontSizesToAppearance and ConnectDoneSignalSlot.
    ZAppDialog(QQmlEngine* engine, QWidget* parent);
    ~ZAppDialog() override;

    // Shows the dialog and runs until the panel reports its result; -1 when the markup has no panel or a
    // dialog of this object already runs.
    virtual int exec();

    // Loads markup from the program's resources: "qrc:" URLs and ":/" paths only. False when refused.
    bool SetDialogSource(const QString& source);

    void ConnectDoneSignalSlot();
    // The picture of the parent widget under the overlay, taken when the dialog shows and again after the
    // parent has repainted or changed size.
    const ZAppDialogBackdrop* GetBackdrop() const { return mBackdrop; }

    // Multiplies the panel's "titleFontSize" and "bodyFontSize" by the appearance's font scale; nothing
    // without a registered appearance.
    void ScaleFontSizesToAppearance();
    // The same for the named integer property of every object of that name below the root.
    void ScaleFontSizePropertiesToAppearance(const char* objectName, const char* propertyName);

    bool IsInitialized() const { return mInitialized; }
    // The panel, or null when the markup has none.
    QObject* FindPanel() const;

    // "qrc:" URLs and ":/" paths as a "qrc:" URL; an invalid URL for anything else.
    static QUrl ResourceUrl(const QString& source);

signals:
    void ForceClose(int result);
    void ForceClose();

public slots:
    void done(int result);
    // Takes the picture of the parent widget that the overlay dims.
    void DrawBackground();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Shows the window over the parent with the panel made visible, which opens it.
    void ShowOverParent();

private:
    void SetUpWindow();
    void ScheduleBackdrop();
    void ShowKeyboardFocus(bool shown);
    // Before each frame: the panel's marks follow their items through the animations.
    void PlaceMarks();
    QList<QObject*> FindObjects(const QString& objectName) const;
    static void ScaleProperty(QObject* object, const char* propertyName, double factor);

    bool mInitialized = false;
    // Found once, by ConnectDoneSignalSlot; its marks are placed before every frame.
    QPointer<QObject> mPanel;
    // The window has the keyboard: set and cleared by its focus events, since a close forgets the focus
    // before the window hides.
    bool mHasKeyboard = false;
    QEventLoop* mEventLoop = nullptr;
    QPointer<QWidget> mParentWidget;
    // The parent's top-level window, which hears of every repaint below it.
    QPointer<QWidget> mParentWindow;
    ZAppDialogBackdrop* mBackdrop = nullptr;
    QTimer mBackdropTimer;
};
