#include "KJHighScores.h"

#include "KJHighScoresData.h"
#include "KJMessageBox.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

const QString KJHighScores::kSource = QStringLiteral("qrc:/Resources/QML/KJHighScoresDialog.qml");
const char* const KJHighScores::kContextName = "KJHighScoresData";

KJHighScores::KJHighScores(const QMultiMap<double, QString>& scores, QQmlEngine* engine, QWidget* parent)
    : ZAppDialog(engine, parent), mData(new KJHighScoresData(scores, this))
{
    const ZResourceManager& strings = ZResourceManager::sInstance;
    // Before the markup loads, so that its list is bound to the rows from the start.
    engine->rootContext()->setContextProperty(QString::fromLatin1(kContextName), mData);
    SetDialogSource(kSource);
    KJMessageBox::SetPanelProperty(*this, "resetButtonText",
                                   strings.LoadStringResource(KJStrings::HighScoresReset));
    KJMessageBox::SetPanelProperty(*this, "title", strings.LoadStringResource(KJStrings::HighScoresTitle));
    if (rootObject() != nullptr)
    {
        if (QObject* prompt = rootObject()->findChild<QObject*>(QStringLiteral("confirmResetPrompt")))
        {
            prompt->setProperty("confirmText", strings.LoadStringResource(KJStrings::HighScoresResetConfirm));
            prompt->setProperty("cancelText", strings.LoadStringResource(KJStrings::Cancel));
        }
    }
    ScaleFontSizesToAppearance();
    ConnectDoneSignalSlot();
}

KJHighScores::~KJHighScores()
{
    // Later dialog files share the engine's root context; they must not reach the deleted data object.
    engine()->rootContext()->setContextProperty(QString::fromLatin1(kContextName), nullptr);
}
