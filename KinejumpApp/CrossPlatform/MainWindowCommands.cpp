/*
 * Carries out the window's commands on documents, exports, the journal and the players. Commands
 * that would replace or leave the activity go through MaybeSaveChanges first and stop when it
 * answers false. That answer can itself come from SlotSaveExperiment, which turns into
 * SlotSaveAsExperiment while no file belongs to the activity, so each save step reports whether
 * the work was really kept. The journal commands share one counter label, and bringing it up to
 * date is also what marks the activity as modified.
 */
#include "MainWindow.h"

#include "Dialogs/KJAboutDialog.h"
#include "Dialogs/KJNameInput.h"
#include "Dialogs/KJSaveWarningBox.h"
#include "Dialogs/KJSnapshotDialog.h"
#include "IKJSystemDialogs.h"
#include "KJController.h"
#include "KJDocumentEndings.h"
#include "KJDocumentManager.h"
#include "KJFileDialogFolder.h"
#include "KJStrings.h"
#include "KinejumpApp.h"
#include "KinejumpView.h"
#include "ZSnapshotManager.h"
#include "ZToolButton.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsScene>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

using KJStrings::Text;

namespace
{
const QString kCsvEnding = QStringLiteral(".csv");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");
// The counter takes this share of the journal button's size hint in each direction, cut to whole
// pixels: a hint of 100 by 50 gives a label of 35 by 17.
constexpr double kCounterShare = 0.35;
constexpr int kCounterOffset = 2;

// The document dialogs share one remembered folder, with the documents folder before the first.
QString StartFolder()
{
    return KJFileDialogFolder::StartFolder(KJFileDialogFolder::kDocumentsSetting,
                                           QStandardPaths::DocumentsLocation);
}

void RememberFolderOf(const QString& file)
{
    KJFileDialogFolder::Remember(KJFileDialogFolder::kDocumentsSetting, file);
}

QString WithEnding(const QString& name, const QString& ending)
{
    return KJFileDialogFolder::WithEnding(name, ending);
}

// Null both without an application object and when its manager is of another type, so callers need
// only one check.
KJDocumentManager* DocumentManager()
{
    KinejumpApp* app = KinejumpApp::Instance();
    return app != nullptr ? qobject_cast<KJDocumentManager*>(app->GetDocumentManager()) : nullptr;
}
} // namespace

// Answers whether the calling command may go on. Without a controller or without changes there is
// nothing to ask. The flag only selects the texts of the question, not what the answers do.
bool MainWindow::MaybeSaveChanges(bool newActivity)
{
    KJController* controller = GetController();
    if (controller == nullptr || !controller->IsModified())
        return true;
    KJSaveWarningBox box(Text(newActivity ? KJStrings::NewActivity : KJStrings::ExperimentWarning),
                         Text(newActivity ? KJStrings::NewActivityQuestion : KJStrings::SaveChangesQuestion),
                         mEngine, this);
    const int result = box.exec();
    // The user took the command back, so the caller must leave everything as it is.
    if (result == -1)
        return false;
    // A save that fails, or whose file dialog is cancelled, gives false here and stops the caller
    // too; the unsaved activity stays open.
    if (result == 1)
        return SlotSaveExperiment();
    // Any other answer goes on without saving.
    return true;
}

// --- document menu ---

void MainWindow::NewExperiment()
{
    if (!MaybeSaveChanges(true))
        return;
    if (KinejumpApp* app = KinejumpApp::Instance())
        app->NewDocument();
    setWindowFilePath(Text(KJStrings::UntitledDocument));
    // A timer that already runs is left alone, so that its current interval does not begin again.
    if (!IsCheckTimerRunning())
        StartCheckTimer(kCheckIntervalMs);
}

void MainWindow::OpenExperiment()
{
    if (!MaybeSaveChanges(false))
        return;
    const QString file = IKJSystemDialogs::Current().GetOpenFileName(
        this, Text(KJStrings::OpenExperimentTitle), StartFolder(), Text(KJStrings::OpenFilter));
    // A cancelled dialog gives an empty name.
    if (file.isEmpty())
        return;
    // Remembered before the document is read, so the next dialog starts in this folder even when
    // the file does not open.
    RememberFolderOf(file);
    DoOpenExperimentFile(file);
}

void MainWindow::DoOpenExperimentFile(const QString& fileName)
{
    KinejumpApp* app = KinejumpApp::Instance();
    // A document that does not open changes neither the title nor the remembered folder from here.
    if (app == nullptr || !app->OpenExperiment(fileName))
        return;
    // Also for the document named at start: the next dialog starts beside it.
    RememberFolderOf(fileName);
    setWindowFilePath(QFileInfo(fileName).absoluteFilePath());
}

bool MainWindow::SlotSaveExperiment()
{
    // Without a manager or an opened file the path stays empty, and the user is asked for a name
    // instead.
    KJDocumentManager* manager = DocumentManager();
    const QString opened = manager != nullptr ? manager->GetOpenedDocumentPath() : QString();
    if (opened.isEmpty())
        return SlotSaveAsExperiment();
    const QString path = WithEnding(opened, KJDocumentEndings::kActivity);
    RememberFolderOf(path);
    // The title and the folder are set before the save is tried; only the returned value tells
    // whether the file was written.
    setWindowFilePath(QFileInfo(path).absoluteFilePath());
    // The instance needs no check here: a path that is not empty came from a manager, and
    // DocumentManager gives one only when the application exists.
    return KinejumpApp::Instance()->SaveExperiment(path);
}

// False stands for a cancelled dialog, a missing application or manager, and a failed write alike,
// because MaybeSaveChanges needs to know only whether the activity was kept.
bool MainWindow::SlotSaveAsExperiment()
{
    KinejumpApp* app = KinejumpApp::Instance();
    KJDocumentManager* manager = DocumentManager();
    if (app == nullptr || manager == nullptr)
        return false;
    const QString file = IKJSystemDialogs::Current().GetSaveFileName(
        this, Text(KJStrings::SaveExperimentAsTitle), StartFolder(), Text(KJStrings::SaveAsFilters));
    if (file.isEmpty())
        return false;
    RememberFolderOf(file);

    // A sibling format is a copy: the activity keeps its own file and the window its title. What the
    // copy or the save gives is the answer, so that a save question never discards an unsaved activity.
    const bool glintora = file.endsWith(KJDocumentEndings::kGlintora, Qt::CaseInsensitive);
    if (glintora || file.endsWith(KJDocumentEndings::kSummitor, Qt::CaseInsensitive))
    {
        // The export below fills this through a reference. That holds because ExportWithProgress
        // runs the function before it returns and does not keep it.
        QString error;
        const bool exported = ExportWithProgress(
            [&]
            {
                return glintora
                           ? manager->ExportGlintoraFile(file, Text(KJStrings::GlintoraPageTitle), &error)
                           : manager->ExportSummitorFile(file, &error);
            });
        if (!exported)
            QMessageBox::critical(this, Text(KJStrings::KinejumpError),
                                  KJDocumentManager::FileFailureMessage(file, error), QMessageBox::Ok);
        return exported;
    }

    // Whatever is neither of the two sibling formats is saved as an activity, and from here on the
    // window's title follows the new file.
    const QString path = WithEnding(file, KJDocumentEndings::kActivity);
    setWindowFilePath(QFileInfo(path).absoluteFilePath());
    return app->SaveExperiment(path);
}

bool MainWindow::ExportWithProgress(const std::function<bool()>& exportFile)
{
    QString title = Text(KJStrings::ProgressSaving);
    QString cancelText;
    GetProgressDialog(false, title, cancelText);
    // The export runs to its end inside this call. Its result is held back so that the dialog can
    // be taken down before the caller shows a failure message.
    const bool written = exportFile();
    // A failed export leaves its progress task open, and with it the dialog.
    if (mProgress.GetCurrentDialog() != nullptr)
        RemoveProgressDialog();
    return written;
}

void MainWindow::QuitExperiment()
{
    // The flag is up while SlotShareKinejumpAsGlint hands the document over; that command has
    // already asked, and the user should not get the same question twice.
    if (!mQuitWithoutAsking && !MaybeSaveChanges(false))
        return;
    QCoreApplication::quit();
}

// --- share menu ---

void MainWindow::SlotExportData()
{
    QString file = IKJSystemDialogs::Current().GetSaveFileName(this, Text(KJStrings::ExportDataToTextFile),
                                                               StartFolder(), kCsvFilter);
    if (file.isEmpty())
        return;
    file = WithEnding(file, kCsvEnding);
    RememberFolderOf(file);
    // When the export fails without giving a reason, the system's text for a general input/output
    // error takes its place in the message.
    QString error;
    KJController* controller = GetController();
    // Without a word the user would take a file that was never written for an export.
    if (controller != nullptr && !controller->ExportDataToCSV(file, &error))
        QMessageBox::critical(this, Text(KJStrings::KinejumpError),
                              KJDocumentManager::FileFailureMessage(
                                  file, error.isEmpty() ? QString::fromLocal8Bit(std::strerror(EIO)) : error),
                              QMessageBox::Ok);
}

void MainWindow::SlotShareKinejumpAsGlint()
{
    KinejumpApp* app = KinejumpApp::Instance();
    ZAppDocumentManager* manager = app != nullptr ? app->GetDocumentManager() : nullptr;
    if (manager == nullptr || mShareButton == nullptr)
        return;
    // Taken before the save question, and in the coordinates of the button's parent, as geometry()
    // gives them.
    const QRectF pointOfInterest(mShareButton->geometry());
    if (!MaybeSaveChanges(false))
        return;

    // The hand-over quits through QuitExperiment only once the sibling runs; when it does not, later
    // quits must still ask.
    bool started = false;
    QMetaObject::Connection watch;
    // With a manager of another type nothing is connected, the local stays false and the flag is
    // taken back below. The base type is enough for the hand-over itself.
    if (auto* ours = qobject_cast<KJDocumentManager*>(manager))
        watch = connect(ours, &KJDocumentManager::QuitExperiment, this, [&started] { started = true; });
    // Set before the call, because the quit can be asked for while the call still runs.
    mQuitWithoutAsking = true;
    manager->OpenSelectedDocumentInGlint(pointOfInterest);
    // The connection writes to a local variable through a reference, so it must be gone before
    // this method returns.
    disconnect(watch);
    if (!started)
        mQuitWithoutAsking = false;
}

void MainWindow::SlotShareKinejumpAsSummitor()
{
    KinejumpApp* app = KinejumpApp::Instance();
    if (ZAppDocumentManager* manager = app != nullptr ? app->GetDocumentManager() : nullptr)
        manager->OpenSelectedDocumentInSummitor();
}

// --- journal ---

void MainWindow::TakeSnapShot()
{
    KJController* controller = GetController();
    KinejumpView* view = GetGameView();
    if (mSnapshotCount == nullptr || controller == nullptr || view == nullptr || view->GetScene() == nullptr)
        return;

    // The flag is up only while the picture is rendered and must come down on the way out. That is
    // why the checks that can leave early stand before it.
    mRenderingSnapshot = true;
    // The unknown user stands for no named player, and the picture then gets an empty caption.
    const QString player = controller->GetPlayers().CurrentName();
    const QPixmap pixmap = view->RenderSnapshot(QSize(kSnapshotWidth, kSnapshotHeight),
                                                player != Text(KJStrings::UnknownUser)
                                                    ? Text(KJStrings::SnapshotNameCaption).arg(player)
                                                    : QString());
    mRenderingSnapshot = false;

    // The picture must be in the store before the count is read, and UpdateSnapshotCount also
    // marks the activity as modified. The journal opens last and so already holds the new picture.
    ZSnapshotManager::Instance()->AddSnapshot(pixmap, QString(), QDateTime::currentDateTime());
    UpdateSnapshotCount();
    ShowJournalDialog();
}

// Called after a snapshot is taken and whenever the journal dialog reports a change. It places the
// label, shows the current count, hides the label at zero and marks the activity as modified
// unless a document is just being opened.
void MainWindow::UpdateSnapshotCount()
{
    if (mSnapshotCount == nullptr)
        return;
    if (mSnapshotButton != nullptr)
    {
        const QSize hint = mSnapshotButton->sizeHint();
        mSnapshotCount->setGeometry(kCounterOffset, kCounterOffset, int(kCounterShare * hint.width()),
                                    int(kCounterShare * hint.height()));
    }
    const int count = ZSnapshotManager::Instance()->GetSnapshotCount();
    mSnapshotCount->setText(QString::number(count));
    mSnapshotCount->setVisible(count > 0);
    // The journal is part of the activity: the save question covers it, but reading a document does
    // not change it.
    if (!IsOpeningDocument())
    {
        if (KJController* controller = GetController())
            controller->SetModified(true);
    }
}

void MainWindow::ShowJournalDialog()
{
    KJSnapshotDialog dialog(mEngine, this);
    // The dialog runs its own event loop, so a change made inside it reaches the counter while the
    // dialog is still on screen.
    connect(&dialog, &KJSnapshotDialog::UpdateSnapshotCount, this, &MainWindow::UpdateSnapshotCount);
    ExecClosable(dialog);
}

void MainWindow::SlotClearJournal()
{
    ZSnapshotManager::Instance()->ClearSnapshots();
    // The label is hidden directly and not through UpdateSnapshotCount, which would mark the
    // activity as modified.
    if (mSnapshotCount != nullptr)
        mSnapshotCount->hide();
}

// --- players and info ---

void MainWindow::ShowGetNameDialog()
{
    KJController* controller = GetController();
    if (controller == nullptr)
        return;
    KJNameInput dialog(QString(), controller->GetPlayers().Names(), mEngine, this);
    // Both the confirming result and a name are needed; an empty name adds no player.
    if (ExecClosable(dialog) == 1 && !dialog.GetEnteredName().isEmpty())
        controller->AddUser(dialog.GetEnteredName());
}

void MainWindow::ShowRenameDialog()
{
    KJController* controller = GetController();
    if (controller == nullptr)
        return;
    const QString current = controller->GetPlayers().CurrentName();
    if (current == Text(KJStrings::UnknownUser))
        return;
    KJNameInput dialog(current, controller->GetPlayers().Names(), mEngine, this);
    // Any result but the confirming one becomes an empty name, so the check below covers a
    // cancelled dialog, an empty entry and an unchanged name together.
    const QString name = ExecClosable(dialog) == 1 ? dialog.GetEnteredName() : QString();
    if (!name.isEmpty() && name != current)
        controller->RenameCurrentUser(name);
}

void MainWindow::SlotShowAbout()
{
    KJAboutDialog dialog(mEngine, this);
    ExecClosable(dialog);
}
