/*
 * Fills the save question's markup with the caller's title and message and with the three button
 * labels from the string resources; the answer itself is not produced here.
 */
#include "KJSaveWarningBox.h"

#include "KJMessageBox.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

const QString KJSaveWarningBox::kSource = QStringLiteral("qrc:/Resources/QML/KJSaveWarningDialog.qml");

KJSaveWarningBox::KJSaveWarningBox(const QString& title, const QString& message, QQmlEngine* engine,
                                   QWidget* parent)
    : ZAppDialog(kSource, engine, parent)
{
    const ZResourceManager& strings = ZResourceManager::sInstance;
    // The base constructor has already been given kSource, so these properties are set after it,
    // not before.
    KJMessageBox::SetPanelProperty(*this, "title", title);
    KJMessageBox::SetPanelProperty(*this, "message", message);
    KJMessageBox::SetPanelProperty(*this, "cancelText", strings.LoadStringResource(KJStrings::Cancel));
    KJMessageBox::SetPanelProperty(*this, "discardText", strings.LoadStringResource(KJStrings::Discard));
    KJMessageBox::SetPanelProperty(*this, "saveText", strings.LoadStringResource(KJStrings::Save));
}
