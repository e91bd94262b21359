/*
 * Prepares the process, starts the subsystems in dependency order, runs the event loop and stops
 * everything again. A document named on the command line or by a file-open event travels through
 * mDocumentToOpen into the main window, which opens it later from a timer. OpenExperiment and
 * SaveExperiment stand between the window and the document manager: they turn its cancel and file
 * exceptions into a bool and a message, and pass on the path for the next save. The document
 * manager is built after the window and before it is shown, because each looks for the other at
 * that point.
 */
#include "KinejumpApp.h"

#include "KJController.h"

#include "DatasheetManager.h"
#include "FileException.h"
#include "IExperimentControl.h"
#include "IVorlan.h"
#include "KJCommandLine.h"
#include "KJDescriptorReserve.h"
#include "KJDocumentManager.h"
#include "KJLanguage.h"
#include "KJNameSpaceFactory.h"
#include "KJStrings.h"
#include "KJStyleSheet.h"
#include "KJTermination.h"
#include "KJVersion.h"
#include "KavriFirmwareMgr.h"
#include "KavriFirmwareUpgradeStatusEventArgs.h"
#include "KavriHardware.h"
#include "IRepository.h"
#include "MainWindow.h"
#include "ProgressCancelException.h"
#include "QDirHelper.h"
#include "QStringHelper.h"
#include "ThreadWithMessageQueue.h"
#include "ZAppDocument.h"
#include "ZAppDocumentManager.h"
#include "ZAppDocumentModel.h"
#include "ZCalcManager.h"
#include "ZDataSymbolRenderer.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include "ZNamespaceFactory.h"
#include "ZResourceManager.h"
#include "ZSettings.h"
#include "ZSettingsFile.h"

#include <QDebug>
#include <QDir>
#include <QFileOpenEvent>
#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

const QString KinejumpApp::kModuleName = QStringLiteral("Kinejump");
const QString KinejumpApp::kOrganizationName = QString::fromLatin1(ZModuleInstance::kOrganizationName);
const QString KinejumpApp::kFormerOrganizationName = QStringLiteral("KAVRI Scientific");
const QString KinejumpApp::kOrganizationDomain = QStringLiteral("com.kavri-scientific");
const QString KinejumpApp::kInappropriateFileTypeText = QStringLiteral("Inappropriate file type or format");

namespace
{
constexpr rlim_t kOpenFileLimit = 10240;
const QString kPluginFolder = QStringLiteral("plugins");

void Step(const char* what)
{
    qDebug("KinejumpApp: %s", what);
}
} // namespace

KinejumpApp::KinejumpApp(int& argc, char** argv) : QApplication(argc, argv)
{
    QFont font(QStringLiteral("Arial"), 10);
    font.setKerning(false);
    setFont(font);

    // By now the QApplication constructor has taken out the options Qt handles itself, so the
    // parser sees what is left.
    ReadCommandLine(arguments());

    setOrganizationDomain(kOrganizationDomain);
    setOrganizationName(kOrganizationName);
    setApplicationName(kModuleName);
    ZModuleInstance::SetModuleName(kModuleName);
    // Runs in the constructor's body because applicationDirPath needs the application base object
    // to be complete.
    SetUpPaths();
}

KinejumpApp::~KinejumpApp() = default;

KinejumpApp* KinejumpApp::Instance()
{
    return qobject_cast<KinejumpApp*>(QCoreApplication::instance());
}

void KinejumpApp::PrepareProcess(const QString& executablePath)
{
    // Without this a write past the file-size limit ends the program before the storage can refuse it.
    std::signal(SIGXFSZ, SIG_IGN);

    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
    {
        // Takes the lesser of the hard limit and 10240: a hard limit of 4096 gives 4096, one of
        // 524288 gives 10240. A process may set its soft limit up to the hard one without special
        // rights; should it fail, the program goes on with the old limit.
        limit.rlim_cur = std::min(limit.rlim_max, kOpenFileLimit);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            qDebug("Failed to set the resource limit for file descriptors.");
    }
    KJDescriptorReserve::Take();

    // For /opt/app/bin/program this goes to /opt/app/bin, up to /opt/app and down to
    // /opt/app/plugins. QDir stays where it is when the folder to enter does not exist, so without
    // a plugins folder the path remains /opt/app.
    QDir folder = QFileInfo(executablePath).absoluteDir();
    folder.cdUp();
    folder.cd(kPluginFolder);
    qDebug().noquote() << "Plugin path" << folder.absolutePath();
    // The toolkit's own plug-ins (the window system among them) are installed apart from the program on
    // this system, so its folder stays in the search path after the program's.
    QCoreApplication::setLibraryPaths(
        {folder.absolutePath(), QLibraryInfo::location(QLibraryInfo::PluginsPath)});

    // While no other thread exists: the check reads the file in a child process.
    PrepareSettings();
}

void KinejumpApp::PrepareSettings()
{
    // The move comes before the check, so that a file just brought over from the former name is
    // tested for readability as well.
    ZSettingsFile::MoveFrom(kFormerOrganizationName, kOrganizationName, kModuleName);
    ZSettingsFile::SetAsideIfUnreadable(ZSettingsFile::Path(kOrganizationName, kModuleName));
}

void KinejumpApp::EnableHighDpiScaling()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

QString KinejumpApp::MissingDisplayText(const QStringList& arguments, const QString& executablePath)
{
    // A variable that is set but empty counts like one that is not set, so DISPLAY="" also leads
    // to the message.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QString();
    for (const QString& argument : arguments)
    {
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
            return QString();
    }
    return QStringLiteral("%1 needs a desktop session to show its window, and no display is set (DISPLAY is "
                          "empty): start it from the desktop, or try it on a virtual display with "
                          "xvfb-run -a %2")
        .arg(kModuleName, executablePath);
}

QString KinejumpApp::UnreachableDisplayText(const QString& executablePath)
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // A named platform takes precedence: with QT_QPA_PLATFORM set the text names that platform
    // even when DISPLAY has a value too.
    const QString where = platform.isEmpty()
                              ? QStringLiteral("on the display \"%1\"").arg(qEnvironmentVariable("DISPLAY"))
                              : QStringLiteral("on the platform \"%1\"").arg(platform);
    return QStringLiteral("%1 could not open its window %2: it needs a running desktop session there, or "
                          "a virtual display for a trial: xvfb-run -a %3")
        .arg(kModuleName, where, executablePath);
}

void KinejumpApp::ReadCommandLine(const QStringList& arguments)
{
    const KJCommandLine commandLine = KJCommandLine::Parse(arguments);
    mDocumentToOpen = commandLine.documentToOpen;
    mRefusedDocument = commandLine.refusedDocument;
    // Only the string's id is kept, because this runs in the constructor, before initialize has
    // loaded the language. GetRefusedDocumentCause looks the text up when it is needed.
    switch (commandLine.refused)
    {
    case KJCommandLine::Refused::Folder:
        mRefusedDocumentCause = KJStrings::CommandLineFolder;
        break;
    case KJCommandLine::Refused::Missing:
        mRefusedDocumentCause = KJStrings::CommandLineMissing;
        break;
    case KJCommandLine::Refused::NotUtf8:
        mRefusedDocumentCause = KJStrings::CommandLineNotUtf8;
        break;
    case KJCommandLine::Refused::None:
        // Zero is the mark for no cause. It is written rather than left alone, so that a second
        // call does not keep the cause of the first.
        mRefusedDocumentCause = 0;
        break;
    }
    mLanguage = commandLine.language;
    mShowStringNames = commandLine.showStringNames;
}

QString KinejumpApp::GetRefusedDocumentCause() const
{
    return mRefusedDocumentCause != 0 ? KJStrings::Text(mRefusedDocumentCause) : QString();
}

void KinejumpApp::SetUpPaths()
{
    // The composed form gives an accented letter one spelling in the path: "e" followed by a
    // combining accent becomes the single character.
    QString common = QDirHelper::ModuleDataFolder(kModuleName).normalized(QString::NormalizationForm_C);
    QDirHelper::MakePrivatePath(common);
    ZModuleInstance::SetCommonAppPath(QDir(common));

    ZModuleInstance::SetResourcePath(QDir(QStringLiteral(":/Resources")));
    ZModuleInstance::SetCommonResourcePath(applicationDirPath() + QStringLiteral("/../Resources"));
}

namespace
{
// The document store resets the calculator with the other subsystems; the calculator is started and
// stopped by the application itself, so only its reset goes through here.
class CalculatorReset : public IMajorSubsystem
{
public:
    void Startup() override {}
    void Reset() override
    {
        // This object is static and outlives the calculator, so the instance is looked up at each
        // reset and may be null before the start or after the stop.
        if (ZCalcManager* calculator = ZCalcManager::Instance())
            calculator->Reset();
    }
    void Shutdown() override {}
};
CalculatorReset sCalculatorReset;
} // namespace

int KinejumpApp::initialize()
{
    mMainThread = std::make_unique<ThreadWithMessageQueue>();
    mMainThread->AdoptThread(QThread::currentThread());

    // Qt has to know the type by this name before a queued signal can carry it to another thread.
    // The static makes the registration happen once.
    static const int statusType =
        qRegisterMetaType<KavriFirmwareUpgradeStatusEventArgs>("KavriFirmwareUpgradeStatusEventArgs");
    Q_UNUSED(statusType);
    setApplicationVersion(KJVersion::Program().ToString());
    QStringHelper::mMeasNameWithChannelFormat = QStringLiteral("%1 %2");
    QStringHelper::mMeasSymbolWithChannelFormat = QStringLiteral("%1 %2");

    // A language from the command line wins; the stored setting only fills an empty one. The
    // result stays in mLanguage, which LoadLanguage uses further down.
    if (mLanguage.isEmpty())
        mLanguage = ZSettings().ReadText(KJLanguage::kLanguageSetting);
    ZLocaleSettings::sLocaleSettingsInstance.Initialize(mLanguage, true);
    KJLanguage::ReportUnknownLanguage(mLanguage);
    ZDataSymbolRenderer::Initialize();
    LoadStyleSheet();
    // Before anything asks for the factory, which would make the library's plain one.
    KJNameSpaceFactory::CreateInstance();

    Step("summarizing the sensor catalogue");
    DatasheetManager::instance()->SummarizeSensors();
    // Before the hardware manager, which reports every device it finds to the firmware manager.
    Step("starting the firmware manager");
    KavriFirmwareMgr::Instance();
    Step("starting the hardware manager");
    KavriHardware::Start(true);
    Step("starting the repository");
    ZData::StartRepository();
    Step("starting the calculation manager");
    // Takes the repository as its argument, so the repository must have been started before;
    // shutdown stops the two in the opposite order.
    ZCalcParserLib::StartCalculationManager(ZData::Repository());
    if (ZCalcManager* calculator = ZCalcManager::Instance())
        calculator->Reset();
    // Documents, the template and the exports read and write the calculator's element through this.
    ZAppDocument::SetCalculationManager(ZCalcParserLib::CalculationManager());
    Step("starting experiment control");
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
        control->Startup();
    // A new or opened document starts from reset subsystems.
    ZAppDocumentModel::SetResetSubsystems(ExperimentControls::ExperimentControl(), &sCalculatorReset);

    LoadLanguage(true);
    // After the string table: the run names come from it.
    Namespaces::ZNamespaceFactory::Instance()->Startup();
    // An open-file request that is already queued names the document the window opens.
    processEvents();

    // The window copies the path here. A file-open event handled after this line changes
    // mDocumentToOpen but not the window's pending document, which is why the queue is emptied
    // first.
    mMainWindow = std::make_unique<MainWindow>(mDocumentToOpen, nullptr);
    if (!mRefusedDocument.isEmpty())
    {
        qDebug().noquote() << QStringLiteral("The command line names \"%1\", which is no document to open")
                                  .arg(mRefusedDocument);
        mMainWindow->SetRefusedDocument(mRefusedDocument, GetRefusedDocumentCause());
    }
    // Has its place between building and showing the window: the manager is created with the
    // window, and the window's first showEvent connects to the manager and hands it the
    // controller.
    BuildDocumentManager();
    mMainWindow->ShowOnScreen();
    Step("started");
    return 0;
}

void KinejumpApp::BuildDocumentManager()
{
    // A manager handed in earlier through SetDocumentManager is kept and only initialised;
    // otherwise one is created and becomes the application's own. Either way its working folder is
    // checked afterwards.
    if (mDocumentManager != nullptr)
        mDocumentManager->Initialize();
    else
        SetDocumentManager(KJDocumentManager::Create(mMainWindow.get(), this));
    ReportStagingFailure();
}

bool KinejumpApp::ReportStagingFailure()
{
    // Without a manager there is nothing to report, and the answer is true as for a folder that
    // was prepared.
    const int code = mDocumentManager != nullptr ? mDocumentManager->GetStagingError() : 0;
    if (code == 0)
        return true;
    const QString cause = QStringLiteral("%1: %2").arg(
        QDir::toNativeSeparators(mDocumentManager->GetStagingErrorPath()), FileErrorText(code));
    QMessageBox::critical(
        mMainWindow.get(), ZResourceManager::sInstance.LoadStringResource(KJStrings::KinejumpError),
        ZResourceManager::sInstance.LoadStringResource(KJStrings::WorkingFolderNotPrepared) +
            QStringLiteral("\n\n") + cause,
        QMessageBox::Ok);
    return false;
}

void KinejumpApp::shutdown()
{
    // The window goes first, while the subsystems still run, so that nothing in it or its
    // controller can reach one that has stopped.
    mMainWindow.reset();
    // The document model holds pointers to experiment control and the calculator's reset; they are
    // taken back before those subsystems stop, so that no reset reaches them afterwards.
    ZAppDocumentModel::SetResetSubsystems(nullptr, nullptr);
    Step("stopping experiment control");
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
    {
        control->StopActivity();
        control->Shutdown();
    }
    Step("stopping the hardware manager");
    KavriHardware::Stop();
    Step("releasing the firmware manager");
    // Comes after the hardware manager has stopped, since that one reports the devices it finds to
    // the firmware manager.
    KavriFirmwareMgr::ExitInstance();
    Step("stopping the calculation manager");
    // Documents drop their pointer to the calculation manager before the manager itself is
    // stopped.
    ZAppDocument::SetCalculationManager(nullptr);
    ZCalcParserLib::StopCalculationManager();
    Step("stopping the repository");
    ZData::StopRepository();
}

int KinejumpApp::run()
{
    if (initialize() != 0)
        return 0;
    const int code = exec();
    shutdown();
    return code;
}

void KinejumpApp::SetDocumentManager(ZAppDocumentManager* manager)
{
    // Handing in the current manager again must not delete it. Null deletes the current one and
    // leaves none, so callers of GetDocumentManager have to expect null.
    if (mDocumentManager != manager)
        delete mDocumentManager;
    mDocumentManager = manager;
    if (manager != nullptr)
        manager->setParent(this);
}

void KinejumpApp::ClearOpeningDocumentFlag()
{
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->ClearOpenSaveFileConfiguration();
}

bool KinejumpApp::OpenExperiment(const QString& path)
{
    if (mDocumentManager == nullptr)
        return true;
    if (mOpeningExperiment)
    {
        qDebug().noquote()
            << QStringLiteral("Open experiment: \"%1\" is not opened while another open runs").arg(path);
        return false;
    }
    // Falls back on each way out, also for an exception the handlers below do not catch. It
    // outlasts the error and repair messages, whose event loops let the window's check timer tick;
    // the window asks IsOpeningExperiment and waits.
    const QScopedValueRollback<bool> opening(mOpeningExperiment, true);
    bool result = true;
    try
    {
        // Lives only inside the try block: it is gone before a handler shows its message, so the
        // time a message stands open does not count as reading.
        const KJTermination::ReadingDocument reading;
        result = mDocumentManager->OpenDocument(path);
    }
    catch (const ProgressCancelException&)
    {
        qDebug("Open experiment cancelled!");
        ClearOpeningDocumentFlag();
        result = false;
    }
    catch (const FileException& e)
    {
        qDebug("Open experiment file exception! System Error code = %d", e.GetErrorCode());
        ClearOpeningDocumentFlag();
        ShowFileError(path, e.GetErrorCode(), KJDocumentManager::FileFailureCause(e));
        result = false;
    }
    RememberOpenedDocument(result ? path : QString());
    // Comes last, with the open already successful and its path remembered, so the message about
    // left-out parts tells of a document that is in use.
    if (result)
        ShowRepairedDocument(path);
    return result;
}

bool KinejumpApp::SaveExperiment(const QString& path)
{
    if (mDocumentManager == nullptr)
        return false;
    // Writing the game's element marks it saved; a save that then fails must leave it unsaved.
    KJController* game = GetMainWindow() != nullptr ? GetMainWindow()->GetController() : nullptr;
    // Read before SaveDocument, because afterwards the flag may already say saved.
    const bool gameModified = game != nullptr && game->IsModified();
    bool result = false;
    try
    {
        result = mDocumentManager->SaveDocument(path);
    }
    catch (const ProgressCancelException&)
    {
        // A cancelled save shows no message, since the user asked for it; only a file exception
        // does.
        result = false;
    }
    catch (const FileException& e)
    {
        qDebug("Save experiment file exception! System Error code = %d", e.GetErrorCode());
        ShowFileError(path, e.GetErrorCode(), KJDocumentManager::FileFailureCause(e));
        result = false;
    }
    // Covers a false answer, a cancel and a file exception alike. If the game was modified and
    // writing its element cleared the flag, the flag is set again, so that the changes still count
    // as unsaved.
    if (!result && game != nullptr)
        game->SetModified(gameModified);
    RememberOpenedDocument(result ? path : QString());
    return result;
}

void KinejumpApp::RememberOpenedDocument(const QString& path)
{
    // The cast gives null for no manager and for a manager of another class; the path is then
    // dropped without a message.
    if (auto* manager = qobject_cast<KJDocumentManager*>(mDocumentManager))
        manager->SetOpenedDocumentPath(path);
}

QString KinejumpApp::FileErrorText(int code)
{
    // The code a document store gives a file that is no document means another thing to this system's
    // own error table.
    if (code == FileException::kInappropriateFileType)
        return kInappropriateFileTypeText;
    // strerror answers in the encoding of the C locale, not necessarily in UTF-8, hence the local
    // conversion.
    return QString::fromLocal8Bit(std::strerror(code));
}

void KinejumpApp::ShowRepairedDocument(const QString& path)
{
    // The manager, its model and the current document can each be null, and each step passes null
    // on to the next, so one test below covers all three.
    const ZAppDocumentModel* model = mDocumentManager != nullptr ? mDocumentManager->GetModel() : nullptr;
    const ZAppDocument* document = model != nullptr ? model->GetCurrentDocument() : nullptr;
    if (document == nullptr || document->GetRepairs().isEmpty())
        return;
    QMessageBox::information(
        mMainWindow.get(), ZResourceManager::sInstance.LoadStringResource(KJStrings::ApplicationName),
        KJDocumentManager::RepairedDocumentMessage(path, document->GetRepairs()), QMessageBox::Ok);
}

void KinejumpApp::ShowFileError(const QString& path, int code, const QString& cause)
{
    QMessageBox::critical(
        mMainWindow.get(), ZResourceManager::sInstance.LoadStringResource(KJStrings::KinejumpError),
        KJDocumentManager::FileFailureMessage(path, cause.isEmpty() ? FileErrorText(code) : cause),
        QMessageBox::Ok);
}

void KinejumpApp::NewDocument()
{
    if (mDocumentManager != nullptr)
        mDocumentManager->NewDocument();
}

void KinejumpApp::LoadStyleSheet()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the density counts as 96 dpi, so a style sheet is chosen and loaded
    // in that case too.
    const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
    const int selector = KJStyleSheet::SelectorForScreen(dpi);
    qDebug("Screen: device pixel ratio %g, %g dpi, style sheet %d", devicePixelRatio(), dpi, selector);
    KJStyleSheet::Load(selector);
}

void KinejumpApp::LoadLanguage(bool atStartup)
{
    KJLanguage::LoadLanguage(atStartup, mLanguage, mShowStringNames);
}

bool KinejumpApp::event(QEvent* event)
{
    // The last request wins, also over a document from the command line; the refused document is
    // left as it is. The event still goes to the base class afterwards.
    if (event->type() == QEvent::FileOpen)
        mDocumentToOpen = static_cast<QFileOpenEvent*>(event)->file();
    return QApplication::event(event);
}
