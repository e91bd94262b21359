/*
 * Manages the staging folders in which documents live while they are worked on, and moves
 * documents between those folders and archive files. It runs in two modes: as a library, where
 * each document keeps its own folder and a timer saves the current one, or with a single document
 * whose folder carries the process number and is emptied for reuse. The staging path in
 * ZModuleInstance and the model's current name must change together, because saving writes the
 * live subsystems into whatever folder that path names. Opening therefore saves first, then
 * switches, resets the subsystems and loads. Failed archive saves and loads leave as exceptions
 * after the progress dialog is gone.
 */
#include "ZAppDocumentManager.h"

#include "DomUtils.h"
#include "FileException.h"
#include "IVorlan.h"
#include "IWorkspace.h"
#include "ProgressCancelException.h"
#include "QDirHelper.h"
#include "ZAppDocument.h"
#include "ZAppDocumentModel.h"
#include "ZArchivePath.h"
#include "ZArchiveReader.h"
#include "ZArchiveWriter.h"
#include "ZFileDescriptor.h"
#include "ZModuleInstance.h"
#include "ZProgressTask.h"
#include "ZStorageCacheBase.h"
#include "ZSettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QImage>
#include <QTimerEvent>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

QString ZAppDocumentManager::sNewDocumentNameFormat = QStringLiteral("%1 %2");
QString ZAppDocumentManager::sCopyDocumentNameFormat = QStringLiteral("%1 - %2");
QString ZAppDocumentManager::sUntitledDocumentText = QStringLiteral("Untitled");
QString ZAppDocumentManager::sThumbnailFileName = QStringLiteral("thumbnail.png");
QString ZAppDocumentManager::sCopyDocumentText = QStringLiteral("Copy");
QString ZAppDocumentManager::sCreateDocumentText;
QString ZAppDocumentManager::sCreateDocumentImageSource;
int ZAppDocumentManager::sThumbNailWidth = 0;
int ZAppDocumentManager::sThumbNailHeight = 0;
QString ZAppDocumentManager::sDamagedDocumentText = QStringLiteral("The file is damaged or unsafe to open.");
QString ZAppDocumentManager::sOutsideReferenceText =
    QStringLiteral("The document refers to a file outside its folder.");

namespace
{
const QString kIsOpeningDocumentKey = QStringLiteral("isOpeningDocument");

// Synced at once so that the flag is on disk before the loading starts: if the process dies during
// an open, the next Initialize of a library finds it still true.
void WriteOpeningSetting(bool opening)
{
    ZSettings settings;
    settings.setValue(kIsOpeningDocumentKey, opening);
    settings.sync();
}

void AskForProgressDialog(bool opening)
{
    if (IWorkspace::sInstance == nullptr)
        return;
    QString title;
    QString cancelText;
    IWorkspace::sInstance->GetProgressDialog(opening, title, cancelText);
}

void RemoveProgressDialog()
{
    if (IWorkspace::sInstance != nullptr)
        IWorkspace::sInstance->RemoveProgressDialog();
}

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// 0 when `path` is a folder now, else the system error number of making it.
int MakeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return 0;
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return 0;
    // The error number is saved before QFileInfo makes further system calls. EEXIST counts as
    // success if another process made the folder in between, but stays an error if a plain file
    // has the name.
    const int code = errno;
    return code == EEXIST && QFileInfo(path).isDir() ? 0 : code;
}

QString WithSystemText(const QString& path, int code)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), FileException::SystemText(code));
}

// Clears the opening flag and its mirror in the settings, once.
void EndOpening(bool& opening)
{
    // EndOpen and the scope's destructor both come here on a normal open; the second call finds
    // the flag down and writes no setting.
    if (!opening)
        return;
    opening = false;
    WriteOpeningSetting(false);
}

// Sets the opening flag and its mirror in the settings; an open that has not ended them before, on
// whichever way it leaves, ends them as the scope ends.
class OpeningScope
{
public:
    // Holds a reference to the manager's own flag, so ending the open through EndOpen is seen here
    // too.
    explicit OpeningScope(bool& opening) : mOpening(opening)
    {
        mOpening = true;
        WriteOpeningSetting(true);
    }
    ~OpeningScope() { EndOpening(mOpening); }
    OpeningScope(const OpeningScope&) = delete;
    OpeningScope& operator=(const OpeningScope&) = delete;

private:
    bool& mOpening;
};
} // namespace

ZAppDocumentManager::ZAppDocumentManager(bool createThumbnails, bool documentLibrary, QObject* parentWidget,
                                         QObject* parent)
    : QObject(parent), mParentWidget(parentWidget), mCreateThumbnails(createThumbnails),
      mDocumentLibrary(documentLibrary)
{
    mModel = new ZAppDocumentModel(this);
    connect(mModel, &ZAppDocumentModel::DocumentCreated, this, &ZAppDocumentManager::DocumentCreated);
    // The timer runs only in library mode; a single document is written to its archive when the
    // user's path is given to SaveDocument.
    if (mDocumentLibrary)
        mTimerId = startTimer(kPeriodicSaveMilliseconds, Qt::CoarseTimer);
}

// A library's folders are its storage and stay. Otherwise the process's folder is emptied and
// removed, and then the folder above the staging area is tried as well; rmdir fails on a folder
// with content, so those still used by other processes survive.
ZAppDocumentManager::~ZAppDocumentManager()
{
    if (mDocumentLibrary)
        return;
    ClearStagingDirectory(false);
    const QDir staging = ZModuleInstance::GetExperimentStagingPath();
    const QDir base = GetStagingBaseDirectory();
    // Only the process's own folder inside the staging area is taken away, and only when empty.
    if (staging.exists() && QFileInfo(staging.absolutePath()).absolutePath() == base.absolutePath())
        base.rmdir(staging.dirName());
    QDir parent(base.absolutePath());
    if (parent.cdUp())
        parent.rmdir(base.dirName());
}

QObject* ZAppDocumentManager::GetModelObject() const
{
    return mModel;
}

QDir ZAppDocumentManager::GetStagingBaseDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                         QLatin1Char('/') + ZModuleInstance::GetModuleName();
    QDirHelper::MakePrivatePath(path);
    return QDir(path);
}

void ZAppDocumentManager::ConvertToNewStagingDirectory()
{
    // Staging folders never lived in the shared temporary folder here; taking one from there would take
    // in whatever another user left under that name.
}

int ZAppDocumentManager::RemoveStaleStagingFolders()
{
    // The pattern matches the names GenerateUniqueName builds for single documents: the module
    // name, an underscore and the process number, such as "_4711" at the end. The module name is
    // escaped so that its characters are taken literally.
    const QDir base = GetStagingBaseDirectory();
    const QRegularExpression pattern(QStringLiteral("^") +
                                     QRegularExpression::escape(ZModuleInstance::GetModuleName()) +
                                     QStringLiteral("_(\\d+)$"));
    int removed = 0;
    for (const QString& name :
         base.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Unsorted))
    {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        // A number too large for 64 bits converts to 0 and is skipped. Signal 0 sends nothing and
        // merely asks whether the process exists; a refusal for lack of permission means that it
        // does, so ESRCH alone lets the folder go.
        const qint64 pid = match.captured(1).toLongLong();
        // A living process of that number may be another copy of the program: its folder stays.
        if (pid <= 0 || pid == qint64(::getpid()) || pid > qint64(std::numeric_limits<pid_t>::max()) ||
            ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (QDir(base.absoluteFilePath(name)).removeRecursively())
        {
            qDebug().noquote() << "Removed the staging folder of an ended process:" << name;
            ++removed;
        }
    }
    return removed;
}

// Makes the parent, the folder and its three subfolders, stopping at the first failure. `failed`
// is set before each attempt, so it names the path that `code` belongs to. Both are kept in
// members, for callers that go on without a folder and for RequireStagingFolder, which throws
// them. Folders that exist already count as made, so it can be repeated.
bool ZAppDocumentManager::PrepareStagingFolder(const QString& folder)
{
    const QString parent = QFileInfo(folder).absolutePath();
    QString failed = parent;
    // Zeroed so that an old error number is not reported for this call; EIO stands in when the
    // call fails without setting one.
    errno = 0;
    int code = QDirHelper::MakePrivatePath(parent) ? 0 : (errno != 0 ? errno : EIO);
    if (code == 0)
    {
        failed = folder;
        code = MakeFolder(folder);
    }
    for (const auto which :
         {ZModuleInstance::kStagingData, ZModuleInstance::kStagingImages, ZModuleInstance::kStagingVideos})
    {
        if (code != 0)
            break;
        failed = folder + QLatin1Char('/') + ZModuleInstance::GetStagingSubDirectoryName(which);
        code = MakeFolder(failed);
    }
    mStagingError = code;
    mStagingErrorPath = code != 0 ? failed : QString();
    if (code != 0)
        qDebug().noquote()
            << QStringLiteral("The staging folder cannot be made: %1").arg(WithSystemText(failed, code));
    return code == 0;
}

void ZAppDocumentManager::RequireStagingFolder()
{
    if (!PrepareStagingFolder(ZModuleInstance::GetExperimentStagingPath().absolutePath()))
        throw FileException(mStagingError, WithSystemText(mStagingErrorPath, mStagingError));
}

QString ZAppDocumentManager::GenerateUniqueName() const
{
    if (!mDocumentLibrary)
        return ZModuleInstance::GetModuleName() + QLatin1Char('_') +
               QString::number(QCoreApplication::applicationPid());
    const QDir base = GetStagingBaseDirectory();
    // Passing "%1" as the second argument leaves a placeholder for the number: "Untitled %1"
    // becomes "Untitled 1", "Untitled 2" and so on.
    const QString pattern =
        sNewDocumentNameFormat.arg(QFileInfo(sUntitledDocumentText).completeBaseName(), QStringLiteral("%1"));
    // Takes the lowest free number, so a gap is filled: with "Untitled 1" and "Untitled 3" present
    // the answer is "Untitled 2".
    for (int n = 1;; ++n)
    {
        const QString name = pattern.arg(n);
        if (!base.exists(name))
            return name;
    }
}

// Lengthens the name until no such entry exists: "Lab" becomes "Lab - Copy", then "Lab - Copy -
// Copy". With `formatEachTime` the replaceable format is used, otherwise a fixed " - ". The name
// is not reserved, so the caller has to make the folder.
QString ZAppDocumentManager::NameNotInStagingBase(const QString& name, bool formatEachTime) const
{
    const QDir base = GetStagingBaseDirectory();
    QString free = name;
    while (base.exists(free))
        free = formatEachTime ? sCopyDocumentNameFormat.arg(free, sCopyDocumentText)
                              : free + QStringLiteral(" - ") + sCopyDocumentText;
    return free;
}

// mInitialized is set last on each path, since NewDocument and OpenDocument save the current
// document or reset the subsystems once it is true, and at start-up there is nothing yet to save.
void ZAppDocumentManager::Initialize()
{
    ConvertToNewStagingDirectory();
    if (!mDocumentLibrary)
    {
        RemoveStaleStagingFolders();
        NewDocument();
        mInitialized = true;
        return;
    }
    mModel->AddDocument(std::unique_ptr<ZAppDocument>(CreateDocumentObject(sCreateDocumentText)));
    const QStringList folders = GetStagingBaseDirectory().entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    if (folders.isEmpty())
    {
        NewDocument();
        mInitialized = true;
        return;
    }
    for (const QString& folder : folders)
        mModel->AddDocument(std::unique_ptr<ZAppDocument>(CreateDocumentObject(folder)));
    mModel->sort(0);

    ZSettings settings;
    // Still true when an open in the last run did not end. The library then starts with a new
    // document instead of loading the same one again, and the flag is cleared so that this holds
    // for one start.
    const bool wasOpening = settings.ReadBool(kIsOpeningDocumentKey, false);
    settings.setValue(kIsOpeningDocumentKey, false);
    const QString current = mModel->GetCurrentDocumentName();
    if (!wasOpening && ZArchivePath::IsDocumentName(current) && GetStagingBaseDirectory().exists(current))
        OpenDocument(current);
    else
        NewDocument();
    mInitialized = true;
}

void ZAppDocumentManager::NewDocument()
{
    if (mDocumentLibrary)
    {
        if (mInitialized)
        {
            // Saving comes before the reset, because it writes the live content of the subsystems,
            // which the reset discards.
            SaveDocument();
            ZAppDocumentModel::ResetSubSystems();
        }
        CreateDocument();
    }
    else
    {
        if (mInitialized)
            ZAppDocumentModel::ResetSubSystems();
        // Outside a library there is one document object for the whole run. From the second call
        // on its folder is emptied and the object kept, so the name and the staging path stay the
        // same.
        if (mModel->rowCount() > 0)
        {
            ClearStagingDirectory(true);
            mIsOpeningDocument = false;
        }
        else
        {
            CreateDocument();
        }
    }
    if (IWorkspace::sInstance != nullptr)
        IWorkspace::sInstance->InitializeNewDocument();
    if (mDocumentLibrary && mModel->rowCount() > 0)
    {
        // Save writes into the current staging folder whichever document it is called on, so the
        // last row will do even if sorting has put the new document elsewhere.
        QDomDocument xml;
        mModel->GetDocument(mModel->rowCount() - 1)->Save(xml);
    }
}

void ZAppDocumentManager::CreateDocument()
{
    CreateDocument(GenerateUniqueName());
}

void ZAppDocumentManager::CreateDocument(const QString& name)
{
    if (!ZArchivePath::IsDocumentName(name))
    {
        qDebug().noquote() << QStringLiteral("CreateDocument: \"%1\" is no document name").arg(name);
        return;
    }
    const QString folder = GetStagingBaseDirectory().absoluteFilePath(name);
    // The folder and the staging path come before the thumbnail, which is written to wherever that
    // path points.
    PrepareStagingFolder(folder);
    ZModuleInstance::SetExperimentStagingPath(QDir(folder));
    if (mCreateThumbnails && mParentWidget)
        CreateThumbnail();
    // The model takes ownership in AddDocument. The plain pointer is taken beforehand, because
    // `created` is empty after the move and the signal still needs the document.
    std::unique_ptr<ZAppDocument> created(CreateDocumentObject(name));
    ZAppDocument* document = created.get();
    mModel->AddDocument(std::move(created));
    mModel->SetCurrentDocumentName(name);
    if (document != nullptr)
        emit DocumentCreated(mModel->GetImageSource(document), name, document->GetCreated());
    mModel->sort(0);
}

// The quiet save, used by the timer and before switching documents: it reports failure by its
// result and shows no dialog. A failed thumbnail makes the result false, though the document
// itself is still saved.
bool ZAppDocumentManager::SaveDocument()
{
    ZAppDocument* document = mModel->GetCurrentDocument();
    if (document == nullptr)
        return false;
    if (mCreateThumbnails)
        CreateThumbnail();
    QDomDocument xml;
    const bool saved = document->Save(xml);
    return saved && !(mCreateThumbnails && mParentWidget && mThumbnailError != 0);
}

// The save that the user asks for: false means that there is no current document, and other
// failures are thrown with a system error number and the file concerned. In a library the folder
// is the document, so no archive is written and the path goes unused.
bool ZAppDocumentManager::SaveDocument(const QString& fileSavePath)
{
    ZAppDocument* document = mModel->GetCurrentDocument();
    if (document == nullptr)
        return false;
    if (mShowProgress)
        AskForProgressDialog(false);
    try
    {
        RequireStagingFolder();
        if (mCreateThumbnails && mParentWidget)
        {
            CreateThumbnail();
            if (mThumbnailError != 0)
                throw FileException(mThumbnailError, WithSystemText(sThumbnailFileName, mThumbnailError));
        }
        QDomDocument xml;
        // An archive without its "main.xml" would open as an empty activity.
        if (!document->Save(xml))
        {
            // Save can fail without a failed write, which leaves the number at 0; EIO then keeps
            // the exception from carrying "no error".
            const int code = document->GetLastFileError() != 0 ? document->GetLastFileError() : EIO;
            throw FileException(code, WithSystemText(ZAppDocument::sMainFileName, code));
        }
        if (!mDocumentLibrary)
            ArchiveDocument(document, xml, fileSavePath);
    }
    catch (...)
    {
        // The dialog is taken down before the exception goes on, whatever its type, just as on
        // success.
        RemoveProgressDialog();
        throw;
    }
    RemoveProgressDialog();
    return true;
}

void ZAppDocumentManager::EndOpen()
{
    RemoveProgressDialog();
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->ClearOpenSaveFileConfiguration();
    EndOpening(mIsOpeningDocument);
}

// The open must be ended first, as NewDocument then starts from a clear flag. For a single
// document NewDocument also empties the folder of what was extracted so far; a library keeps its
// folder and current document.
void ZAppDocumentManager::RecoverFromFailedOpen()
{
    EndOpen();
    if (!mDocumentLibrary)
        NewDocument();
}

// Loads the current document from its staging folder, filling that folder from an archive first if
// a path is given. A null path, and not merely an empty one, means that the files are already in
// place. The callers have checked that there is a current document and have set the opening flag.
void ZAppDocumentManager::LoadCurrentDocument(const QString& archivePath)
{
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->SetOpenFileConfiguration(true, false);
    try
    {
        if (!archivePath.isNull())
        {
            RequireStagingFolder();
            UnArchiveDocument(archivePath, mDocumentExtension);
        }
        QDomDocument xml;
        // A document whose "main.xml" is missing or unreadable is no activity.
        ZAppDocument* document = mModel->GetCurrentDocument();
        if (!document->Open(xml))
        {
            // A refusal carries the broken rule and its limit, so it is passed on as it is;
            // without one the general text about a damaged file is thrown.
            if (const FileException::Refusal* refusal = document->GetOpenRefusal())
                throw FileException(*refusal);
            throw FileException(FileException::kInappropriateFileType, sDamagedDocumentText);
        }
    }
    catch (const ProgressCancelException&)
    {
        qDebug() << "Open experiment cancelled!";
        // Recovery is done before rethrowing, so whoever catches the exception finds the dialog
        // gone and the open ended.
        RecoverFromFailedOpen();
        throw;
    }
    catch (const FileException& failure)
    {
        qDebug().noquote() << QStringLiteral("Open experiment file exception! System Error code =  %1")
                                  .arg(failure.GetErrorCode());
        RecoverFromFailedOpen();
        throw;
    }
    EndOpen();
}

bool ZAppDocumentManager::RefuseOpenWithinOpen(const QString& documentToOpen) const
{
    if (!mIsOpeningDocument)
        return false;
    // The open under way has reset the subsystems and is filling them: a second one would pull its
    // files and elements from under it.
    qDebug().noquote()
        << QStringLiteral("OpenDocument: \"%1\" is not opened while another open runs").arg(documentToOpen);
    return true;
}

bool ZAppDocumentManager::OpenDocument(const QString& documentToOpen)
{
    if (RefuseOpenWithinOpen(documentToOpen))
        return false;
    // Begins before the early returns below, so they too clear the flag and its setting.
    const OpeningScope opening(mIsOpeningDocument);
    if (mDocumentLibrary)
    {
        // Opening the current document again succeeds without loading. During Initialize the same
        // name has to pass, since nothing has been loaded yet.
        if (documentToOpen == mModel->GetCurrentDocumentName() && mInitialized)
            return true;
        // A name the library does not hold leaves the current document and its folder as they are.
        if (mModel->GetDocument(documentToOpen) == nullptr || !ZArchivePath::IsDocumentName(documentToOpen))
            return false;
        // Must precede the change of name and staging path: afterwards the content of the old
        // document would be written into the folder of the new one.
        if (mInitialized)
            SaveDocument();
        mModel->SetCurrentDocumentName(documentToOpen);
        ZModuleInstance::SetExperimentStagingPath(
            QDir(GetStagingBaseDirectory().absoluteFilePath(documentToOpen)));
    }
    if (mModel->GetCurrentDocument() == nullptr)
        return false;
    if (mInitialized)
        ZAppDocumentModel::ResetSubSystems();
    if (mShowProgress)
        AskForProgressDialog(true);
    if (!mDocumentLibrary)
        ClearStagingDirectory(true);
    // A library document gives a null path, as its files already lie in the folder; a single
    // document gives the archive to extract.
    LoadCurrentDocument(mDocumentLibrary ? QString() : documentToOpen);
    return true;
}

// Opens an archive file from outside. A library takes it in as a new document with a free name, so
// opening "Lab" twice gives "Lab" and "Lab - Copy"; otherwise it replaces the content of the
// single folder.
bool ZAppDocumentManager::OpenDocument(const QUrl& documentToOpen)
{
    if (!documentToOpen.isLocalFile() || RefuseOpenWithinOpen(documentToOpen.toString()))
        return false;
    const QString path = documentToOpen.toLocalFile();
    if (mDocumentLibrary)
    {
        // Only the last suffix is cut, so dots within the name survive: "Lab.v2.abc" gives
        // "Lab.v2".
        const QString name = QFileInfo(path).completeBaseName();
        if (!ZArchivePath::IsDocumentName(name))
            return false;
        // The current document is saved while the staging path still names its folder;
        // CreateDocument moves the path to the new one.
        if (mInitialized)
            SaveDocument();
        CreateDocument(NameNotInStagingBase(name, true));
    }
    else
    {
        ClearStagingDirectory(true);
    }
    if (mModel->GetCurrentDocument() == nullptr)
        return false;
    if (mInitialized)
        ZAppDocumentModel::ResetSubSystems();
    const OpeningScope opening(mIsOpeningDocument);
    if (mShowProgress)
        AskForProgressDialog(true);
    LoadCurrentDocument(path);
    return true;
}

void ZAppDocumentManager::timerEvent(QTimerEvent* event)
{
    // Ticks before Initialize has finished are ignored, as the subsystems do not yet hold a
    // document's content.
    if (event->timerId() == mTimerId && mDocumentLibrary && mInitialized)
        SaveDocument();
}

void ZAppDocumentManager::ClearStagingDirectory(bool makeSubDirectories)
{
    const QDir staging = ZModuleInstance::GetExperimentStagingPath();
    if (!staging.exists())
        return;
    // An unset staging path names the working folder: that, or a folder holding it, is never ours.
    const QString working = QDir::currentPath() + QLatin1Char('/');
    // The added slashes make whole folder names match: for the working folder "/home/ann", staging
    // at "/home" or "/home/ann" is left alone, but "/home/an" is not held back. The root is
    // compared separately, because with the slash added it would read "//" and match nothing.
    if (working.startsWith(staging.absolutePath() + QLatin1Char('/')) ||
        staging.absolutePath() == QDir::rootPath())
        return;
    QDirHelper::ClearDirectory(staging.absolutePath());
    if (makeSubDirectories)
        ZModuleInstance::CreateStagingSubDirectories();
}

void ZAppDocumentManager::DeleteSelectedDocuments()
{
    mModel->DeleteSelectedItems();
}

void ZAppDocumentManager::CopySelectedDocuments()
{
    mModel->CopySelectedItems();
}

void ZAppDocumentManager::ClearSelectedDocuments()
{
    mModel->ClearSelectedItems();
}

bool ZAppDocumentManager::RenameDocument(int index, const QString& oldName, const QString& newName)
{
    return mModel->RenameDocument(index, oldName, newName);
}

QString ZAppDocumentManager::GetCurrentDocumentName() const
{
    return mModel->GetCurrentDocumentName();
}

QStringList ZAppDocumentManager::GetImportDocumentNames() const
{
    return QDir(DocumentsFolder())
        .entryList({QStringLiteral("*") + mDocumentExtension}, QDir::Files, QDir::Unsorted);
}

// Takes an archive from the documents folder into the library without opening it. The staging path
// points at the new folder only for the extraction and the thumbnail, and returns to the former
// one on success and on failure, so the current document is unaffected.
void ZAppDocumentManager::ImportDomument(const QString& fileName)
{
    const QDir documents(DocumentsFolder());
    if (!ZArchivePath::IsDocumentName(fileName) || !documents.exists(fileName))
        return;
    const QFileInfo file(documents.absoluteFilePath(fileName));
    const QString name = NameNotInStagingBase(file.completeBaseName(), false);
    if (!ZArchivePath::IsDocumentName(name))
        return;
    QDir base = GetStagingBaseDirectory();
    // mkdir fails if the folder has appeared since the name was chosen, so the removal after a
    // failed import cannot hit somebody else's folder.
    if (!base.mkdir(name))
        return;
    const QDir previous = ZModuleInstance::GetExperimentStagingPath();
    const QString folder = base.absoluteFilePath(name);
    ZModuleInstance::SetExperimentStagingPath(QDir(folder));
    ZModuleInstance::CreateStagingSubDirectories();
    try
    {
        UnArchiveDocument(file.absoluteFilePath(), mDocumentExtension);
    }
    catch (...)
    {
        // A failed import leaves neither a half-filled folder nor the staging folder pointing at it.
        QDir(folder).removeRecursively();
        ZModuleInstance::SetExperimentStagingPath(previous);
        throw;
    }
    std::unique_ptr<ZAppDocument> document(CreateDocumentObject(name));
    // Has to run before the staging path is put back, or the picture would go into the current
    // document's folder.
    if (mCreateThumbnails && mParentWidget)
        CreateThumbnail();
    mModel->AddDocument(std::move(document));
    mModel->sort(0);
    ZModuleInstance::SetExperimentStagingPath(previous);
}

// Supplies the XML of the one document to work on. With nothing or the current document selected,
// the live content is saved and returned; another document is read from its own folder without
// being opened. Several selected documents give null. A file that does not parse still gives the
// document, with `xml` left empty, so callers have to look at both.
ZAppDocument* ZAppDocumentManager::PrepareDocumentForStaging(QDomDocument& xml)
{
    const QList<ZAppDocument*> selected = mModel->GetSelectedDocuments();
    ZAppDocument* current = mModel->GetCurrentDocument();
    if (selected.size() > 1)
        return nullptr;
    if (selected.isEmpty() || selected.first() == current)
    {
        if (current == nullptr)
            return nullptr;
        current->Save(xml);
        return current;
    }
    ZAppDocument* document = selected.first();
    QFile main(GetStagingBaseDirectory().absoluteFilePath(document->GetName()) + QLatin1Char('/') +
               ZAppDocument::sMainFileName);
    if (!ZArchivePath::IsDocumentName(document->GetName()) || !main.open(QIODevice::ReadOnly))
    {
        qDebug() << "Error opening main.xml";
        return nullptr;
    }
    if (!DomUtils::SetContent(xml, &main))
        xml.clear();
    return document;
}

bool ZAppDocumentManager::FindAllFileReferences(const QDomElement& element, QStringList& fileNames)
{
    // Names come in document order, repeats included; ArchiveDocument drops the repeats itself.
    ForEachFileReference(element,
                         [&fileNames](const QDomElement&, const QString& name) { fileNames << name; });
    return true;
}

// Calls `visit` for the elements below `element` that have a non-empty "FileName", parents before
// children; `element` itself is not visited. An exception from `visit` ends the walk, which
// ArchiveDocument uses to stop at a bad reference.
void ZAppDocumentManager::ForEachFileReference(
    const QDomElement& element, const std::function<void(const QDomElement&, const QString&)>& visit)
{
    static const QString attribute = QStringLiteral("FileName");
    // Without recursion: a document's nesting depth is not ours to choose.
    QDomElement at = element.firstChildElement();
    while (!at.isNull())
    {
        const QString value = at.attribute(attribute);
        if (!value.isEmpty())
            visit(at, value);
        // Down to the first child if there is one, else up until an element has a next sibling.
        // With a holding b, followed by c, the order is a, b, c; after c the climb reaches
        // `element` and the loop ends.
        QDomElement next = at.firstChildElement();
        if (next.isNull())
        {
            QDomElement up = at;
            while (!up.isNull() && up != element && up.nextSiblingElement().isNull())
                up = up.parentNode().toElement();
            next = (up.isNull() || up == element) ? QDomElement() : up.nextSiblingElement();
        }
        at = next;
    }
}

// Collects "main.xml" and the files the document names, then writes them in Commit. References are
// checked while collecting, so a bad one throws before Commit is reached.
void ZAppDocumentManager::ArchiveDocument(ZAppDocument* document, QDomDocument& xml,
                                          const QString& targetPath)
{
    if (document == nullptr)
        return;
    const QString source =
        GetStagingBaseDirectory().absolutePath() + QLatin1Char('/') + document->GetName() + QLatin1Char('/');
    ZArchiveWriter writer(targetPath);
    writer.KeepDocumentLimits();
    writer.AddFile(source + ZAppDocument::sMainFileName, ZAppDocument::sMainFileName);
    // A file several elements name, as the snapshots the workspace lists again, goes in once: readers
    // take every element's file from the one entry.
    QSet<QString> added;
    ForEachFileReference(
        xml.documentElement(),
        [&](const QDomElement& element, const QString& reference)
        {
            // Whatever a document names, only files of its own folders go into the archive.
            const QString problem = ZArchivePath::FileReferenceProblem(reference);
            if (!problem.isEmpty())
            {
                qDebug().noquote()
                    << QStringLiteral("ArchiveDocument: refused file \"%1\": %2").arg(reference, problem);
                throw FileException(EINVAL, QStringLiteral("%1 (%2)").arg(sOutsideReferenceText, reference));
            }
            if (added.contains(reference))
                return;
            added.insert(reference);
            // A block file grows ahead of its records; only those the document counts are saved.
            quint64 bytes = 0;
            if (ZStorageCacheBase::IsValidRelativeBlockFilePath(reference) &&
                ZStorageCacheBase::GetSavedBytes(source + reference, element, bytes))
                writer.AddFile(source + reference, reference, false, bytes);
            else
                writer.AddFile(source + reference, reference);
        });
    // Has to follow the last AddFile, because the limits depend on the final number of entries,
    // and to precede Commit, so that a document the next open would refuse is not written out.
    RequireMainFileReadable(source + ZAppDocument::sMainFileName, quint64(writer.GetEntryCount()));
    // Three referenced files give four steps. The callback passes over the count 1, the counts 2
    // to 4 make three updates, and the one after Commit makes the fourth.
    ZProgressTask task(added.size() + 1);
    task.StartTask();
    writer.Commit(
        [&task](int written, int)
        {
            if (written > 1)
                task.UpdateTask();
        });
    task.UpdateTask();
    task.CompleteTask();
}

void ZAppDocumentManager::RequireMainFileReadable(const QString& path, quint64 entryCount)
{
    QFile main(path);
    // QFile can fail without a system call having set errno, so it is zeroed first and EIO used if
    // it is still 0.
    errno = 0;
    if (!main.open(QIODevice::ReadOnly))
    {
        const int code = errno != 0 ? errno : EIO;
        throw FileException(code, WithSystemText(ZAppDocument::sMainFileName, code));
    }
    // What the writer checks, ReadMainFile checks on the next open: the size, the tree.
    if (quint64(main.size()) > ZDocumentLimits::MainFileCap(entryCount))
        return;
    // Decoded and checked with the same functions and limits as in ReadMainFile, given the
    // writer's entry count. If the two places differed, a document could be saved that cannot be
    // opened again.
    const ZXmlShape::Refusal shape =
        ZXmlShape::Check(ZXmlShape::Decode(main.readAll()), ZDocumentLimits::MainFileShape(entryCount));
    if (shape.problem.isNull())
        return;
    qDebug().noquote() << QStringLiteral("ArchiveDocument: the next open would refuse main.xml: %1 (line %2)")
                              .arg(shape.problem)
                              .arg(shape.line);
    FileException::Refusal refusal;
    refusal.entry = ZAppDocument::sMainFileName;
    // The node limit is reported with its rule and number; for other shape problems the refusal
    // names just the entry, and the details go to the log.
    if (shape.exceeded == ZXmlShape::Exceeded::Nodes)
    {
        refusal.rule = ZDocumentLimits::Rule::MainFileNodes;
        refusal.limit = ZDocumentLimits::MainFileNodeCap(entryCount);
    }
    throw FileException(refusal);
}

// Extracts an archive into the current staging folder, which the callers have emptied or newly
// made. The three steps of the outer task are the checked extension, the opened archive and the
// finished extraction; an inner task counts the entries.
void ZAppDocumentManager::UnArchiveDocument(const QString& documentPath, const QString& extension)
{
    ZProgressTask task(3);
    task.StartTask();
    // Letter case is ignored. This test stands before the inner try block, so its exception leaves
    // without the text for damaged files.
    if (!documentPath.endsWith(extension, Qt::CaseInsensitive))
        throw FileException(FileException::kInappropriateFileType);
    task.UpdateTask();
    try
    {
        ZArchiveReader archive(mFreeSpace);
        archive.Open(documentPath);
        task.UpdateTask();
        ZProgressTask entries(archive.GetEntryCount());
        entries.StartTask();
        archive.ExtractAll(ZModuleInstance::GetExperimentStagingPath().absolutePath(),
                           [&entries]() { entries.UpdateTask(); });
        entries.CompleteTask();
    }
    catch (const FileException& failure)
    {
        // A document file the reader cannot even take as a file (a pipe named like one, say) is told as
        // one it refused without a rule.
        if (failure.GetErrorCode() == FileException::kInappropriateFileType && failure.GetCause().isEmpty() &&
            failure.GetRefusal() == nullptr)
            throw FileException(failure.GetErrorCode(), sDamagedDocumentText);
        throw;
    }
    task.UpdateTask();
    task.CompleteTask();
}

// Pictures the parent widget, scales it and writes it into the current staging folder. The scaled
// image is returned even if writing failed, so callers learn of a failure from mThumbnailError.
// Having no widget, workspace or picture gives a null image and no error.
QImage ZAppDocumentManager::CreateThumbnail()
{
    mThumbnailError = 0;
    QImage picture;
    if (!mParentWidget || IWorkspace::sInstance == nullptr ||
        !IWorkspace::sInstance->PictureWindow(mParentWidget, picture) || picture.isNull())
        return QImage();
    const QImage scaled =
        picture.scaled(sThumbNailWidth, sThumbNailHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString path =
        ZModuleInstance::GetExperimentStagingPath().absolutePath() + QLatin1Char('/') + sThumbnailFileName;
    // The old picture goes first, so a failed write does not leave an outdated one that looks
    // current.
    QFile::remove(path);
    // A picture of no size is not written, and that is no failure.
    if (scaled.isNull())
        return scaled;
    // Encoded in memory, so the file can be opened with O_NOFOLLOW and a failed write gives a
    // system error number. The encoder itself gives none, which is why its failure is recorded as
    // EINVAL.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format follows the replaceable file name: "thumbnail.png" gives "png". Without a suffix
    // a null format is passed, which leaves the choice to Qt.
    const QByteArray format = QFileInfo(sThumbnailFileName).suffix().toLatin1();
    mThumbnailError = scaled.save(&buffer, format.isEmpty() ? nullptr : format.constData()) ? 0 : EINVAL;
    if (mThumbnailError == 0)
    {
        // Release hands the descriptor to close, so that the result of closing can be checked and
        // the destructor does not close the same number again. If an earlier test fails, the
        // destructor does the closing.
        ZFileDescriptor file(::open(QFile::encodeName(path).constData(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.IsOpen() || !ZFileDescriptor::WriteAll(file.Get(), png.constData(), png.size()) ||
            ::close(file.Release()) != 0)
            mThumbnailError = errno != 0 ? errno : EIO;
    }
    if (mThumbnailError != 0)
        qDebug().noquote()
            << QStringLiteral("The thumbnail is not written: %1").arg(WithSystemText(path, mThumbnailError));
    return scaled;
}
