#include "KJAboutDialog.h"

#include "KJMessageBox.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <QCoreApplication>

const QString KJAboutDialog::kSource = QStringLiteral("qrc:/Resources/QML/KJAboutDialog.qml");

namespace
{
const QString kCopyrightYear = QStringLiteral("2018");
}

KJAboutDialog::KJAboutDialog(QQmlEngine* engine, QWidget* parent) : ZAppDialog(kSource, engine, parent)
{
    const ZResourceManager& strings = ZResourceManager::sInstance;
    const QString name = strings.LoadStringResource(KJStrings::ApplicationName);
    // With no application object the version text is formatted with an empty string.
    const QString version =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationVersion() : QString();
    KJMessageBox::SetPanelProperty(*this, "title",
                                   strings.LoadStringResource(KJStrings::AboutFormat).arg(name));
    KJMessageBox::SetPanelProperty(*this, "applicationName", name);
    KJMessageBox::SetPanelProperty(*this, "versionText",
                                   strings.LoadStringResource(KJStrings::VersionFormat).arg(version));
    KJMessageBox::SetPanelProperty(
        *this, "copyrightText", strings.LoadStringResource(KJStrings::CopyrightFormat).arg(kCopyrightYear));
}
