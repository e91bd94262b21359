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
    : ZAppDialog(kSource, engine, parent), mData(new KJLanguagePickerData(this))
{
    const ZResourceManager& strings = ZResourceManager::sInstance;
    engine->rootContext()->setContextProperty(QString::fromLatin1(kContextName), mData);
    KJMessageBox::SetPanelProperty(*this, "title", strings.LoadStringResource(KJStrings::SelectLanguage));
    KJMessageBox::SetPanelProperty(*this, "noteText",
                                   strings.LoadStringResource(KJStrings::RestartForLanguageNote)
                                       .arg(strings.LoadStringResource(KJStrings::ApplicationName)));
    KJMessageBox::SetPanelProperty(*this, "okButtonText", strings.LoadStringResource(KJStrings::OK));
    KJMessageBox::SetPanelProperty(*this, "cancelButtonText", strings.LoadStringResource(KJStrings::Cancel));
}

KJLanguagePicker::~KJLanguagePicker()
{
    // Later dialog files share the engine's root context; they must not reach the deleted data object.
    engine()->rootContext()->setContextProperty(QString::fromLatin1(kContextName), nullptr);
}

int KJLanguagePicker::GetSelectedLanguageIndex() const
{
    return mData != nullptr ? mData->GetCurrentLanguageIndex() : -1;
}
