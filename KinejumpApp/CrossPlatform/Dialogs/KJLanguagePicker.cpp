/*
 * Builds the language dialog in a fixed order: the data object is published to the engine's root
 * context, the markup is loaded, and then the panel texts are set, since setting them needs a
 * loaded panel. The choice lives in the data object, and the caller reads it through the dialog.
 */
#include "KJLanguagePicker.h"

#include "KJLanguagePickerData.h"
#include "KJMessageBox.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <QQmlContext>
#include <QQmlEngine>

const QString KJLanguagePicker::kSource = QStringLiteral("qrc:/Resources/QML/KJLanguagePickerDialog.qml");
const char* const KJLanguagePicker::kContextName = "KJLanguagePickerData";

KJLanguagePicker::KJLanguagePicker(QQmlEngine* engine, QWidget* parent)
    : ZAppDialog(engine, parent), mData(new KJLanguagePickerData(this))
{
    const ZResourceManager& strings = ZResourceManager::sInstance;
    // Before the markup loads, so that its bindings reach the data from the start.
    engine->rootContext()->setContextProperty(QString::fromLatin1(kContextName), mData);
    SetDialogSource(kSource);
    KJMessageBox::SetPanelProperty(*this, "title", strings.LoadStringResource(KJStrings::SelectLanguage));
    KJMessageBox::SetPanelProperty(*this, "noteText",
                                   strings.LoadStringResource(KJStrings::RestartForLanguageNote)
                                       .arg(strings.LoadStringResource(KJStrings::ApplicationName)));
    KJMessageBox::SetPanelProperty(*this, "okButtonText", strings.LoadStringResource(KJStrings::OK));
    KJMessageBox::SetPanelProperty(*this, "cancelButtonText", strings.LoadStringResource(KJStrings::Cancel));
    ScaleFontSizesToAppearance();
    ConnectDoneSignalSlot();
}

// This body runs before the base class deletes its child objects, so the context lets go of the
// data while it still exists.
KJLanguagePicker::~KJLanguagePicker()
{
    // Later dialog files share the engine's root context; they must not reach the deleted data object.
    engine()->rootContext()->setContextProperty(QString::fromLatin1(kContextName), nullptr);
}

// Answers the last chosen index even after Cancel, so callers check the result of exec() first.
int KJLanguagePicker::GetSelectedLanguageIndex() const
{
    return mData != nullptr ? mData->GetCurrentLanguageIndex() : -1;
}
