/*
 * Shows a bar that is driven by its caller: construction displays it, and each progress call sets
 * the markup's value and then pumps the event queue.
 */
#include "KJProgressDialog.h"

#include "KJMessageBox.h"

#include <QCoreApplication>

const QString KJProgressDialog::kSource = QStringLiteral("qrc:/Resources/QML/KJProgressDialog.qml");

KJProgressDialog::KJProgressDialog(const QString& title, const QString& message, QQmlEngine* engine,
                                   QWidget* parent)
    : ZAppDialog(kSource, engine, parent)
{
    KJMessageBox::SetPanelProperty(*this, "title", title);
    KJMessageBox::SetPanelProperty(*this, "message", message);
    // Inside a constructor this resolves to the exec() below, which returns instead of blocking.
    exec();
}

int KJProgressDialog::exec()
{
    ShowOverParent();
    QCoreApplication::processEvents();
    return 1;
}

void KJProgressDialog::SetProgressValue(float value)
{
    KJMessageBox::SetPanelProperty(*this, "progressValue", double(value));
    // Handlers of pending events run inside this call, so the caller's own state must be
    // consistent before it.
    QCoreApplication::processEvents();
}
