/*
 * Sets up a message dialog by writing texts into the panel of its markup. The two constructors
 * differ in the cancel button: one gives it a text and shows it, the other hides it.
 * SetPanelProperty also serves other dialogs, which pass themselves in.
 */
#include "KJMessageBox.h"

const QString KJMessageBox::kSource = QStringLiteral("qrc:/Resources/QML/KJMessageBox.qml");

KJMessageBox::KJMessageBox(const QString& title, const QString& message, const QString& okText,
                           const QString& cancelText, QQmlEngine* engine, QWidget* parent)
    : ZAppDialog(kSource, engine, parent)
{
    SetPanelProperty(*this, "title", title);
    SetPanelProperty(*this, "message", message);
    SetPanelProperty(*this, "okButtonText", okText);
    SetPanelProperty(*this, "cancelButtonText", cancelText);
    SetPanelProperty(*this, "cancelButtonVisible", true);
}

KJMessageBox::KJMessageBox(const QString& title, const QString& message, const QString& okText,
                           QQmlEngine* engine, QWidget* parent)
    : ZAppDialog(kSource, engine, parent)
{
    SetPanelProperty(*this, "title", title);
    SetPanelProperty(*this, "message", message);
    SetPanelProperty(*this, "okButtonText", okText);
    SetPanelProperty(*this, "cancelButtonVisible", false);
}

void KJMessageBox::SetPanelProperty(ZAppDialog& dialog, const char* name, const QVariant& value)
{
    // The panel is looked up again on each call, so the markup must be loaded by then or the value
    // is dropped.
    if (QObject* panel = dialog.FindPanel())
        panel->setProperty(name, value);
}
