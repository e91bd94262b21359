/*
 * Sets up the journal's markup, while the snapshot work itself is done by the KJSnapshotDialogData
 * type it registers for that markup. After loading come the texts, the font scaling and the
 * forwarding of the panel's signal.
 */
#include "KJSnapshotDialog.h"

#include "KJMessageBox.h"
#include "KJRuntimeSignal.h"
#include "KJSnapshotDialogData.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <QQmlEngine>
#include <QQuickItem>

const QString KJSnapshotDialog::kSource = QStringLiteral("qrc:/Resources/QML/KJSnapshotDialog.qml");

KJSnapshotDialog::KJSnapshotDialog(QQmlEngine* engine, QWidget* parent) : ZAppDialog(engine, parent)
{
    // Registered once per process, ahead of SetDialogSource, since the markup can only create
    // types already known to the engine.
    static const int registered =
        qmlRegisterType<KJSnapshotDialogData>("com.Kinejump.SnapshotData", 1, 0, "SnapshotData");
    Q_UNUSED(registered);
    SetDialogSource(kSource);

    const ZResourceManager& strings = ZResourceManager::sInstance;
    // Pairs each panel property with its string number; the names must match the properties in the
    // markup.
    const QList<QPair<const char*, unsigned int>> texts{
        {"saveSnapshotTooltip", KJStrings::SaveSnapshotToFile},
        {"printSnapshotTooltip", KJStrings::PrintSnapshot},
        {"copySnapshotTooltip", KJStrings::CopyToClipboard},
        {"deleteSnapshotTooltip", KJStrings::DeleteSnapshot},
        {"previousSnapshotTooltip", KJStrings::PreviousSnapshot},
        {"nextSnapshotTooltip", KJStrings::NextSnapshot},
        {"title", KJStrings::JournalSnapshots},
        {"emptyJournal", KJStrings::NoSnapshots}};
    for (const auto& [property, number] : texts)
        KJMessageBox::SetPanelProperty(*this, property, strings.LoadStringResource(number));
    ScaleFontSizesToAppearance();
    // Signal to signal: each updateSnapshotCount() of the panel is emitted again as this dialog's
    // own, so listeners need not know the markup.
    if (QObject* panel = FindPanel())
        connect(panel, KJRuntimeSignal::Of(panel, "updateSnapshotCount()"), this,
                QMetaMethod::fromSignal(&KJSnapshotDialog::UpdateSnapshotCount));

    if (rootObject() != nullptr)
    {
        // The delete prompt is a separate object found by name, so its texts are set on it
        // directly. If it is not found, only these two texts are skipped.
        if (QObject* prompt = rootObject()->findChild<QObject*>(QStringLiteral("confirmDeletePrompt")))
        {
            prompt->setProperty("confirmText", strings.LoadStringResource(KJStrings::DeleteSnapshot));
            prompt->setProperty("cancelText", strings.LoadStringResource(KJStrings::Cancel));
        }
    }
    // The prompt's font size is a property named separately here, in addition to the general
    // scaling above.
    ScaleFontSizePropertiesToAppearance("confirmDeletePrompt", "menuItemFontSize");
    ConnectDoneSignalSlot();
}
