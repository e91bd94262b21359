#include "KJProfilePicker.h"

#include "KJMessageBox.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <QQmlContext>
#include <QQmlEngine>

const QString KJProfilePicker::kSource = QStringLiteral("qrc:/Resources/QML/KJProfileDialog.qml");
const char* const KJProfilePicker::kContextName = "KJProfilePickerData";

KJProfilePicker::KJProfilePicker(const QList<KJProfilePickerData::Entry>& entries,
                                 const ExperimentUID& currentProfileId, QQmlEngine* engine, QWidget* parent)
    : ZAppDialog(engine, parent), mData(new KJProfilePickerData(entries, currentProfileId, this))
{
    // Before the markup loads, so that its buttons are bound to the profiles from the start.
    engine->rootContext()->setContextProperty(QString::fromLatin1(kContextName), mData);
    SetDialogSource(kSource);
    KJMessageBox::SetPanelProperty(
        *this, "title", ZResourceManager::sInstance.LoadStringResource(KJStrings::SelectProfilePrompt));
    ScaleFontSizesToAppearance();
    ConnectDoneSignalSlot();
}

KJProfilePicker::~KJProfilePicker()
{
    // Later dialog files share the engine's root context; they must not reach the deleted data object.
    engine()->rootContext()->setContextProperty(QString::fromLatin1(kContextName), nullptr);
}

ExperimentUID KJProfilePicker::GetSelectedProfileId() const
{
    return mData != nullptr ? mData->GetCurrentProfileId() : ExperimentUID();
}
