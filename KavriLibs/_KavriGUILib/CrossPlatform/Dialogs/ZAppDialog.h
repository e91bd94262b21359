#pragma once
#include <QPointer>
#include <QQuickView>
#include <QString>

class QEvent;
class QEventLoop;
class QQmlEngine;
class QResizeEvent;
class QWidget;

// The base of the application's dialogs: a frameless, transparent, application-modal window laid over its
// parent widget, showing markup whose overlay dims the window and whose panel (object name "zAppDialog")
// is the dialog. exec() runs until the panel reports its result.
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
    void DrawBackground();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetUpWindow();
    QList<QObject*> FindObjects(const QString& objectName) const;
    static void ScaleProperty(QObject* object, const char* propertyName, double factor);

    bool mInitialized = false;
    QEventLoop* mEventLoop = nullptr;
    QPointer<QWidget> mParentWidget;
};
