#include "FuzzTarget.h"

#include "DeviceSettingsSandbox.h"
#include "DomUtils.h"
#include "FakeUsbBus.h"
#include "FileException.h"
#include "FuzzCatalogue.h"
#include "IExperimentControl.h"
#include "IRepository.h"
#include "IWorkspace.h"
#include "KJController.h"
#include "KJDocument.h"
#include "KJWorkspaceElement.h"
#include "KavriHardware.h"
#include "QDirHelper.h"
#include "UsbBackendFactory.h"
#include "ZAppDocumentManager.h"
#include "ZAppDocumentModel.h"
#include "ZDataValue.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sys/stat.h>

// Document archive bytes unpacked as an open unpacks them, into the staging folder; nothing may land
// beside it, and nothing in it may be a link. What unpacks is then opened as an activity, so that every
// subsystem reads its element of "main.xml", the game controller its "Controller" in the workspace.
namespace
{
class FuzzStore : public ZAppDocumentManager
{
public:
    FuzzStore() : ZAppDocumentManager(false, false, nullptr) {}
    ZAppDocument* CreateDocumentObject(const QString&) override { return nullptr; }
};

// The main window's part of a document: the workspace element with the game controller's "Controller".
class FuzzWorkspace : public IWorkspace
{
public:
    void Save(QDomElement& element) override { KJWorkspaceElement::Save(element, controller); }
    void Open(QDomElement& element) override { KJWorkspaceElement::Open(element, controller); }
    KJController* controller = nullptr;
    void TaskStarted(ZProgressTask*) override {}
    void TaskCompleted(ZProgressTask*) override {}
    void TaskUpdated(ZProgressTask*) override {}
};

void QuietDocumentMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// The subsystems a document reaches, as the program starts them, on an empty simulated bus; made once.
void StartSubsystems()
{
    static KavriTest::DeviceSettingsSandbox settings;
    static KavriTest::FakeUsbBus bus;
    static FuzzWorkspace workspace;
    static const bool started = []
    {
        UsbBackendFactory::Install([] { return bus.CreateBackend(); });
        KavriFuzz::LoadShippedCatalogue();
        ZDataValue::InitializeEnvironment();
        KavriHardware::Start(true);
        ZData::StartRepository();
        ExperimentControls::ExperimentControl()->Startup();
        ZAppDocumentModel::SetResetSubsystems(ExperimentControls::ExperimentControl(), nullptr);
        IWorkspace::sInstance = &workspace;
        // A controller without a game screen, as the program's over its view.
        workspace.controller = new KJController(nullptr);
        workspace.controller->StartNewActivity();
        // The manager's threads stop before the bus and the settings they use go away.
        std::atexit(
            []
            {
                delete workspace.controller;
                workspace.controller = nullptr;
                IWorkspace::sInstance = nullptr;
                ExperimentControls::ExperimentControl()->Shutdown();
                ZData::StopRepository();
                KavriHardware::Stop();
                UsbBackendFactory::Install(nullptr);
            });
        return true;
    }();
    (void)started;
}

void CheckConfined(const QString& root, const QString& staging)
{
    const QStringList beside =
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (beside !=
        QStringList({QStringLiteral("input.kj"), QStringLiteral("outside"), QStringLiteral("staging")}))
        KavriFuzz::Fail("an entry landed beside the staging folder");
    if (!QDir(KavriFuzz::OutsideFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        KavriFuzz::Fail("an entry landed outside the staging folder");
    QDirIterator it(staging, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        struct stat info;
        if (::lstat(QFile::encodeName(it.next()).constData(), &info) != 0 ||
            !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
            KavriFuzz::Fail("the staging folder holds something other than files and folders");
    }
}
} // namespace

QCoreApplication* KavriFuzz::CreateApplication(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
}

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    const QString staging = KavriFuzz::StagingFolder();
    const QString root = QFileInfo(staging).absolutePath();
    static FuzzStore* store = new FuzzStore();
    StartSubsystems();
    QDirHelper::ClearDirectory(staging);
    const QString input = root + QStringLiteral("/input.kj");
    if (!KavriFuzz::WriteFile(input, QByteArray(reinterpret_cast<const char*>(data), int(size))))
        KavriFuzz::Fail("cannot write the input");
    bool unpacked = false;
    try
    {
        store->UnArchiveDocument(input, QStringLiteral(".kj"));
        unpacked = true;
    }
    catch (const FileException&)
    {
    }
    CheckConfined(root, staging);
    if (unpacked)
    {
        // The document's text as its open reads it: measured first, then built within the limits.
        QFile main(staging + QStringLiteral("/main.xml"));
        if (main.open(QIODevice::ReadOnly))
        {
            const QByteArray text = main.readAll();
            QDomDocument tree;
            DomUtils::SetContent(tree, text);
            KavriFuzz::CheckXmlMeasure(text, tree);
        }

        const QtMessageHandler previous = qInstallMessageHandler(QuietDocumentMessages);
        ZAppDocumentModel::ResetSubSystems();
        KJDocument document(QStringLiteral("fuzz"));
        QDomDocument doc;
        if (document.Open(doc))
        {
            // An opened activity saves again.
            QDomDocument saved;
            if (!document.Save(saved))
                KavriFuzz::Fail("an opened activity does not save");
        }
        ZAppDocumentModel::ResetSubSystems();
        qInstallMessageHandler(previous);
        CheckConfined(root, staging);
    }
    return 0;
}
