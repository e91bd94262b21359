/*
 * Shows a warning by loading a markup dialog and filling its panel by property name through
 * KJMessageBox::SetPanelProperty. Title and message pass through unchanged, while both button
 * labels come from the string resources.
 */
#include "KJWarningBox.h"

#include "KJMessageBox.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

const QString KJWarningBox::kSource = QStringLiteral("qrc:/Resources/QML/KJWarningDialog.qml");

KJWarningBox::KJWarningBox(const QString& title, const QString& message, QQmlEngine* engine, QWidget* parent,
                           bool cancelVisible)
    : ZAppDialog(kSource, engine, parent)
{
    const ZResourceManager& strings = ZResourceManager::sInstance;
    KJMessageBox::SetPanelProperty(*this, "title", title);
    KJMessageBox::SetPanelProperty(*this, "message", message);
    KJMessageBox::SetPanelProperty(*this, "okButtonText", strings.LoadStringResource(KJStrings::OK));
    KJMessageBox::SetPanelProperty(*this, "cancelButtonText", strings.LoadStringResource(KJStrings::Cancel));
    // The cancel label above is set even when this is false, so visibility alone decides.
    KJMessageBox::SetPanelProperty(*this, "cancelButtonVisible", cancelVisible);
}
