#include "KJDocumentManager.h"

#include "FileException.h"
#include "GlintExperimentFile.h"
#include "IKJGameDocument.h"
#include "IVorlan.h"
#include "KJDocument.h"
#include "KJSiblingLauncher.h"
#include "KJStrings.h"
#include "ProgressCancelException.h"
#include "SummitorExperimentFile.h"
#include "ZArchivePath.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <cstring>

using KJStrings::Text;

namespace
{
const QString kDocumentExtension = QStringLiteral(".kj");
const QString kGlintoraExtension = QStringLiteral(".gnt2");
const QString kSummitorExtension = QStringLiteral(".smt");

QString SystemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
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
    SetDocumentExtension(kDocumentExtension);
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

bool KJDocumentManager::ExportGlintoraFile(const QString& path, const QString& pageTitle)
{
    IKJGameDocument* controller = GetController();
    if (controller == nullptr)
    {
        qDebug() << "ExportGlintoraFile: no game controller, nothing written";
        return false;
    }
    GlintExperimentFile file(path);
    file.AddPageWithDisplay(pageTitle, GlintExperimentFile::DisplayType::Graph,
                            controller->GetCurrentMeasurementId());
    return file.CreateFile();
}

bool KJDocumentManager::ExportSummitorFile(const QString& path)
{
    SummitorExperimentFile file(path);
    return file.CreateFile();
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
    const QString path = ExportPath(kGlintoraExtension);
    const bool exported = !path.isEmpty() && QDir().mkpath(ExportFolder()) &&
                          ExportGlintoraFile(path, Text(KJStrings::GlintoraPageTitle));
    HandOver(program, path, exported);
}

void KJDocumentManager::OpenSelectedDocumentInSummitor()
{
    QString program;
    if (!FindSummitorApplication(program))
        return;
    const QString path = ExportPath(kSummitorExtension);
    const bool exported = !path.isEmpty() && QDir().mkpath(ExportFolder()) && ExportSummitorFile(path);
    HandOver(program, path, exported);
}

void KJDocumentManager::HandOver(const QString& program, const QString& path, bool exported)
{
    // Starting the sibling on a file that was not written, or quitting when it did not start, would
    // leave the user with neither program holding the activity.
    if (!exported)
    {
        ShowHandOverError(SystemErrorText(EIO));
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
