/*
 * Asks for a user name, either a new one or one to be edited. The data object with the existing
 * names is put into the engine's root context before the markup loads, and the panel texts follow
 * once the panel exists. After exec() the dialog holds the entered text.
 */
#include "KJNameInput.h"

#include "KJMessageBox.h"
#include "KJNameInputData.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <QQmlContext>
#include <QQmlEngine>

const QString KJNameInput::kSource = QStringLiteral("qrc:/Resources/QML/KJNameInputDialog.qml");
const char* const KJNameInput::kContextName = "KJInputNameData";

KJNameInput::KJNameInput(const QString& initialText, const QStringList& existingNames, QQmlEngine* engine,
                         QWidget* parent)
    : ZAppDialog(engine, parent), mData(new KJNameInputData(existingNames, this))
{
    const ZResourceManager& strings = ZResourceManager::sInstance;
    // Before the markup loads, so that its bindings reach the data from the start.
    engine->rootContext()->setContextProperty(QString::fromLatin1(kContextName), mData);
    SetDialogSource(kSource);
    // An empty initial text means a new user; a filled one means that an existing name is being
    // edited.
    const unsigned int title = initialText.isEmpty() ? KJStrings::EnterNewUserName : KJStrings::EditUserName;
    KJMessageBox::SetPanelProperty(*this, "title", strings.LoadStringResource(title));
    KJMessageBox::SetPanelProperty(*this, "userNameExistsText",
                                   strings.LoadStringResource(KJStrings::UserNameExists));
    KJMessageBox::SetPanelProperty(*this, "okButtonText", strings.LoadStringResource(KJStrings::OK));
    KJMessageBox::SetPanelProperty(*this, "cancelButtonText", strings.LoadStringResource(KJStrings::Cancel));
    KJMessageBox::SetPanelProperty(*this, "initialText", initialText);
    KJMessageBox::SetPanelProperty(*this, "promptText", strings.LoadStringResource(KJStrings::NamePrompt));
    ScaleFontSizesToAppearance();
    ConnectDoneSignalSlot();
}

KJNameInput::~KJNameInput()
{
    // Later dialog files share the engine's root context; they must not reach the deleted data object.
    engine()->rootContext()->setContextProperty(QString::fromLatin1(kContextName), nullptr);
}

// The text is copied whatever the result, so it is there after Cancel too and the caller must
// check the result. Without a panel the former value stays.
int KJNameInput::exec()
{
    const int result = ZAppDialog::exec();
    if (QObject* panel = FindPanel())
        mEnteredName = panel->property("text").toString();
    return result;
}
