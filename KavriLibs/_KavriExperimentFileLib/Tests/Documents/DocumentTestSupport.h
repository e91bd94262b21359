/*
 * Lets tests drive a real document manager against throwaway folders. The fixture points the
 * settings and documents folders below a temporary folder, installs a recording workspace as the
 * global one, and through StartStore builds a manager whose documents write out one shared text. A
 * test sets that text, saves or opens through the manager, then looks at the staging folder, the
 * open count and the workspace's counters. SetUp has to run before StartStore, since the module
 * name, paths and workspace are set there.
 */
#pragma once
#include "ArchiveTestSupport.h"
#include "IWorkspace.h"
#include "ProgressCancelException.h"
#include "ZAppDocument.h"
#include "ZAppDocumentManager.h"
#include "ZAppDocumentModel.h"
#include "ZModuleInstance.h"
#include "ZSettings.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QWidget>

#include <memory>

namespace KavriTest
{
// A document whose content is a fixed XML text; Open reads "main.xml" back as the application's does.
class TextDocument : public ZAppDocument
{
public:
    using ZAppDocument::ZAppDocument;

    // Static because the manager creates its documents itself, through CreateDocumentObject, which
    // leaves a test no object to hand the text to. SetUp resets it between tests.
    static QString& Content()
    {
        static QString content;
        return content;
    }
    static int& OpenCount()
    {
        static int count = 0;
        return count;
    }

    bool Save(QDomDocument& xml) override
    {
        xml.setContent(Content());
        return WriteDocumentToMainFile(xml);
    }
    // Whatever text the test wrote opens, unless it is missing or beyond the document limits.
    bool Open(QDomDocument& xml) override
    {
        QString problem;
        int line = 0;
        int column = 0;
        if (!ReadMainFile(xml, problem, line, column) &&
            (GetOpenRefusal() != nullptr ||
             !QFile::exists(ZModuleInstance::GetAbsoluteStagingFilePath(sMainFileName))))
            return false;
        ++OpenCount();
        return true;
    }
    void WriteHeader(QDomElement&) override {}
    void ReadHeader(QDomElement&) override {}
};

class TextDocumentManager : public ZAppDocumentManager
{
public:
    explicit TextDocumentManager(bool library, QWidget* pictured = nullptr)
        : ZAppDocumentManager(pictured != nullptr, library, pictured)
    {
        SetDocumentExtension(QStringLiteral(".kj"));
    }
    ZAppDocument* CreateDocumentObject(const QString& name) override { return new TextDocument(name); }
};

// Records the store's calls; a progress update after `cancelAfterUpdates` of them cancels.
class RecordingWorkspace : public IWorkspace
{
public:
    void TaskStarted(ZProgressTask*) override {}
    void TaskCompleted(ZProgressTask*) override {}
    void TaskUpdated(ZProgressTask*) override
    {
        // The count is compared before it is raised: with cancelAfterUpdates at 3, the updates
        // that find 0, 1 and 2 pass and the fourth throws. A negative value cancels nothing and
        // leaves `updates` uncounted.
        if (cancelAfterUpdates >= 0 && updates++ >= cancelAfterUpdates)
            throw ProgressCancelException();
    }
    QProgressDialog* GetProgressDialog(bool, QString&, QString&) override
    {
        // A balance, not a total: RemoveProgressDialog takes one off again, so 0 after an
        // operation means that its dialogs were removed, on failure paths too.
        ++dialogs;
        return nullptr;
    }
    void RemoveProgressDialog() override { --dialogs; }
    void InitializeNewDocument() override { ++newDocuments; }
    bool PictureWindow(QObject* window, QImage& picture) override
    {
        auto* widget = qobject_cast<QWidget*>(window);
        if (widget == nullptr)
            return false;
        QPixmap drawn(widget->size());
        if (drawn.isNull())
            return false;
        widget->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        picture = drawn.toImage();
        return true;
    }

    int cancelAfterUpdates = -1;
    int updates = 0;
    int dialogs = 0;
    int newDocuments = 0;
};

// Settings, data and documents folders inside the test's temporary folder, module "Kinejump" and a
// recording workspace.
class DocumentStoreFixture : public TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        // Must come before a QSettings object is built, because existing ones keep the path they
        // started with.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, PathOf("config"));
        mOldModule = ZModuleInstance::GetModuleName();
        mOldOrganisation = QCoreApplication::organizationName();
        QCoreApplication::setOrganizationName("KAVRI");
        ZModuleInstance::SetModuleName("Kinejump");
        mOldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", PathOf("xdg-config").toLocal8Bit());
        QDir().mkpath(PathOf("docs"));
        // On Linux QStandardPaths reads the documents folder from this file below XDG_CONFIG_HOME,
        // so both the variable and the file are needed.
        WriteBytes(PathOf("xdg-config/user-dirs.dirs"),
                   "XDG_DOCUMENTS_DIR=\"" + PathOf("docs").toLocal8Bit() + "\"\n");
        TextDocument::Content() = QStringLiteral("<KinejumpExperiment/>");
        TextDocument::OpenCount() = 0;
        IWorkspace::sInstance = &workspace;
    }
    void TearDown() override
    {
        // The manager ends first, while its module name, folders and workspace are still in place:
        // its destructor removes the staging folder of a single-document store.
        manager.reset();
        IWorkspace::sInstance = nullptr;
        ZAppDocumentManager::sCreateDocumentText.clear();
        ZAppDocumentManager::sThumbNailWidth = 0;
        ZAppDocumentManager::sThumbNailHeight = 0;
        // qgetenv answers an empty array for a variable that was not set, so empty is put back as
        // unset.
        if (mOldConfigHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", mOldConfigHome);
        ZModuleInstance::SetModuleName(mOldModule);
        QCoreApplication::setOrganizationName(mOldOrganisation);
        TempFolderFixture::TearDown();
    }

    void StartStore(bool library)
    {
        // Assigning over a live manager would build the new one before the old one ends, so tests
        // that restart the store reset `manager` first.
        manager = std::make_unique<TextDocumentManager>(library);
        manager->Initialize();
    }

    static QString Base()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
               QStringLiteral("/Kinejump");
    }
    static QString Staging() { return ZModuleInstance::GetExperimentStagingPath().absolutePath(); }
    static bool OpeningSetting() { return ZSettings().value("isOpeningDocument", false).toBool(); }

    RecordingWorkspace workspace;
    std::unique_ptr<TextDocumentManager> manager;

private:
    QString mOldModule;
    QString mOldOrganisation;
    QByteArray mOldConfigHome;
};
} // namespace KavriTest
