#include "KJDocumentManager.h"

#include "FileException.h"
#include "GlintExperimentFile.h"
#include "IKJGameDocument.h"
#include "IVorlan.h"
#include "KJDocument.h"
#include "KJDocumentEndings.h"
#include "KJSiblingLauncher.h"
#include "KJStrings.h"
#include "ProgressCancelException.h"
#include "SummitorExperimentFile.h"
#include "ZArchivePath.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using KJStrings::Text;

namespace
{

QString SystemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// 0 when `path` is a folder now, else the system error number of the folder that could not be made.
int MakePath(const QString& path, QString& failed)
{
    if (QFileInfo(path).isDir())
        return 0;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path)
    {
        if (const int code = MakePath(parent, failed))
            return code;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return 0;
    const int code = errno;
    if (code == EEXIST && QFileInfo(path).isDir())
        return 0;
    failed = path;
    return code;
}

void ClearOpeningFlag()
{
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->ClearOpenSaveFileConfiguration();
}
} // namespace

KJDocumentManager::KJDocumentManager(bool createThumbnails, bool documentLibrary, QWidget* parentWidget,
                                     QObject* parent)
    : ZAppDocumentManager(createThumbnails, documentLibrary, parentWidget, parent), mWindow(parentWidget)
{
    sUntitledDocumentText = Text(KJStrings::UntitledDocument);
    sCopyDocumentText = Text(KJStrings::CopyDocument);
    sCreateDocumentText = Text(KJStrings::CreateDocument);
    sCreateDocumentImageSource = QStringLiteral("qrc:/Resources/Images/CreateDocument.png");
    sThumbNailWidth = 208;
    sThumbNailHeight = 156;
    sDamagedDocumentText = Text(KJStrings::FileDamagedOrUnsafe);
    sOutsideReferenceText = Text(KJStrings::FileOutsideFolder);
    SetDocumentExtension(KJDocumentEndings::kActivity);
}

KJDocumentManager::~KJDocumentManager() = default;

KJDocumentManager* KJDocumentManager::Create(QWidget* window, QObject* parent)
{
    auto* manager = new KJDocumentManager(false, false, window, parent);
    manager->Initialize();
    return manager;
}

ZAppDocument* KJDocumentManager::CreateDocumentObject(const QString& name)
{
    return new KJDocument(name);
}

void KJDocumentManager::NewDocument()
{
    mOpenedDocumentPath.clear();
    ZAppDocumentManager::NewDocument();
}

void KJDocumentManager::OpenSelectedDocumentIn(const QRectF& /*pointOfInterest*/)
{
    if (GetModel() == nullptr)
        return;
    QDomDocument scratch;
    PrepareDocumentForStaging(scratch);
}

bool KJDocumentManager::OpenExperiment(const QString& path, int& fileError)
{
    fileError = 0;
    bool opened = false;
    try
    {
        opened = OpenDocument(path);
    }
    catch (const ProgressCancelException&)
    {
        ClearOpeningFlag();
    }
    catch (const FileException& failure)
    {
        ClearOpeningFlag();
        fileError = failure.GetErrorCode();
    }
    SetOpenedDocumentPath(opened ? path : QString());
    return opened;
}

bool KJDocumentManager::SaveExperiment(const QString& path, int& fileError)
{
    fileError = 0;
    bool saved = false;
    try
    {
        saved = SaveDocument(path);
    }
    catch (const ProgressCancelException&)
    {
    }
    catch (const FileException& failure)
    {
        fileError = failure.GetErrorCode();
    }
    SetOpenedDocumentPath(saved ? path : QString());
    return saved;
}

void KJDocumentManager::SetController(QObject* controller)
{
    mController = controller;
}

IKJGameDocument* KJDocumentManager::GetController() const
{
    return dynamic_cast<IKJGameDocument*>(mController.data());
}

bool KJDocumentManager::FindGlintoraApplication(QString& executable) const
{
    return KJSiblingLauncher::Find(KJSiblingLauncher::Sibling::Glintora, executable);
}

bool KJDocumentManager::FindSummitorApplication(QString& executable) const
{
    return KJSiblingLauncher::Find(KJSiblingLauncher::Sibling::Summitor, executable);
}

bool KJDocumentManager::ExportGlintoraFile(const QString& path, const QString& pageTitle, QString* error)
{
    IKJGameDocument* controller = GetController();
    if (controller == nullptr)
    {
        qDebug() << "ExportGlintoraFile: no game controller, nothing written";
        if (error != nullptr)
            *error = SystemErrorText(EIO);
        return false;
    }
    GlintExperimentFile file(path);
    file.AddPageWithDisplay(pageTitle, GlintExperimentFile::DisplayType::Graph,
                            controller->GetCurrentMeasurementId());
    const bool written = file.CreateFile();
    if (!written && error != nullptr)
        *error = file.GetError();
    return written;
}

bool KJDocumentManager::ExportSummitorFile(const QString& path, QString* error)
{
    SummitorExperimentFile file(path);
    const bool written = file.CreateFile();
    if (!written && error != nullptr)
        *error = file.GetError();
    return written;
}

QString KJDocumentManager::FileFailureMessage(const QString& path, const QString& cause)
{
    return QStringLiteral("%1\n\n%2").arg(QDir::toNativeSeparators(path), cause);
}

QString KJDocumentManager::FileFailureCause(const FileException& failure)
{
    const FileException::Room* room = failure.GetRoom();
    if (room == nullptr)
        return failure.GetCause();
    // The folder reads left to right inside a right-to-left sentence too.
    const QString folder = QChar(0x202A) + room->folder + QChar(0x202C);
    return Text(KJStrings::DiskFull)
        .arg(folder, QString::number(room->neededMegabytes), QString::number(room->freeMegabytes));
}

bool KJDocumentManager::MakeExportFolder(QString* error)
{
    QString failed;
    const int code = MakePath(ExportFolder(), failed);
    if (code != 0 && error != nullptr)
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(failed), SystemErrorText(code));
    return code == 0;
}

QString KJDocumentManager::ExportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/KAVRI Scientific");
}

QString KJDocumentManager::ExportPath(const QString& extension) const
{
    const QString name = GetCurrentDocumentName();
    // The name becomes one file in the export folder, nothing beside it.
    if (!ZArchivePath::IsDocumentName(name))
        return QString();
    return ExportFolder() + QLatin1Char('/') + name + extension;
}

void KJDocumentManager::OpenSelectedDocumentInGlint(const QRectF& /*pointOfInterest*/)
{
    if (GetModel() == nullptr)
        return;
    QString program;
    if (!FindGlintoraApplication(program))
        return;
    const QString path = ExportPath(KJDocumentEndings::kGlintora);
    QString error = SystemErrorText(EINVAL);
    const bool exported = !path.isEmpty() && MakeExportFolder(&error) &&
                          ExportGlintoraFile(path, Text(KJStrings::GlintoraPageTitle), &error);
    HandOver(program, path, exported, error);
}

void KJDocumentManager::OpenSelectedDocumentInSummitor()
{
    QString program;
    if (!FindSummitorApplication(program))
        return;
    const QString path = ExportPath(KJDocumentEndings::kSummitor);
    QString error = SystemErrorText(EINVAL);
    const bool exported = !path.isEmpty() && MakeExportFolder(&error) && ExportSummitorFile(path, &error);
    HandOver(program, path, exported, error);
}

void KJDocumentManager::HandOver(const QString& program, const QString& path, bool exported,
                                 const QString& exportError)
{
    // Starting the sibling on a file that was not written, or quitting when it did not start, would
    // leave the user with neither program holding the activity.
    if (!exported)
    {
        ShowHandOverError(FileFailureMessage(path.isEmpty() ? ExportFolder() : path, exportError));
        return;
    }
    QString error;
    if (!KJSiblingLauncher::Start(program, path, &error))
    {
        ShowHandOverError(error);
        return;
    }
    emit QuitExperiment();
}

void KJDocumentManager::ShowHandOverError(const QString& text)
{
    QMessageBox::critical(mWindow, Text(KJStrings::KinejumpError), text, QMessageBox::Ok);
}
