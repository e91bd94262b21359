/*
 * Ties the Bluetooth search to the dialog's lifetime: the constructor loads the markup and starts
 * discovery, the destructor stops it. The list and the connecting belong to a KJSkyhopDialogData
 * object inside the markup, which the getters look up on each call.
 */
#include "KJSkyhopDialog.h"

#include "IVorlan.h"
#include "KJMessageBox.h"
#include "KJSkyhopDialogData.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <QQmlEngine>
#include <QQuickItem>

const QString KJSkyhopDialog::kSource = QStringLiteral("qrc:/Resources/QML/KJSkyhopDialog.qml");

KJSkyhopDialog::KJSkyhopDialog(QQmlEngine* engine, QWidget* parent) : ZAppDialog(engine, parent)
{
    // The static makes the registration happen once per process, and it comes before
    // SetDialogSource so that the markup can use the type as it loads.
    static const int registered =
        qmlRegisterType<KJSkyhopDialogData>("com.Kinejump.SkyhopDialogData", 1, 0, "SkyhopDialogData");
    Q_UNUSED(registered);
    SetDialogSource(kSource);
    const ZResourceManager& strings = ZResourceManager::sInstance;
    KJMessageBox::SetPanelProperty(*this, "title",
                                   strings.LoadStringResource(KJStrings::SelectWirelessInterface));
    KJMessageBox::SetPanelProperty(*this, "connecting", strings.LoadStringResource(KJStrings::Connecting));
    ScaleFontSizesToAppearance();
    ConnectDoneSignalSlot();
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->StartBluetoothDiscovery();
    // The list first filled while the file loaded, before the search began, and would say it found nothing.
    if (QObject* panel = FindPanel())
        QMetaObject::invokeMethod(panel, "refresh");
}

KJSkyhopDialog::~KJSkyhopDialog()
{
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->StopBluetoothDiscovery();
}

KJSkyhopDialogData* KJSkyhopDialog::Data() const
{
    // Found by its object name, so "skyhopData" must match the markup; otherwise this is null and
    // the getters fall back to an empty name and type 0.
    return rootObject() != nullptr
               ? rootObject()->findChild<KJSkyhopDialogData*>(QStringLiteral("skyhopData"))
               : nullptr;
}

QString KJSkyhopDialog::GetSelectedPortName() const
{
    const KJSkyhopDialogData* data = Data();
    return data != nullptr ? data->GetSelectedPortName() : QString();
}

int KJSkyhopDialog::GetSelectedInterfaceType() const
{
    const KJSkyhopDialogData* data = Data();
    return data != nullptr ? data->GetSelectedInterfaceType() : 0;
}
