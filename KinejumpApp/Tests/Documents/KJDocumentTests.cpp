/*
 * Checks how the application's store writes a document to main.xml in the staging folder and reads
 * it back. The subsystems are doubles that note each element handed to them in the shared list
 * behind Calls(), so a test can compare which element reached whom and in what order. Some tests
 * drive the current document directly on main.xml, others go through the store and a packed .kj
 * file. The locale settings, the resource path and the workspace instance are process-wide, so the
 * fixture sets them before the store exists, and a test that looks at notes clears the list first.
 */
#include "DocumentSubsystemDoubles.h"
#include "KJDocumentManager.h"
#include "KJWorkspaceElement.h"
#include "ZSnapshotManager.h"
#include "ZResourceManager.h"

#include <QDomDocument>
#include <QFile>

#include <cerrno>

using namespace KJDocTest;

namespace
{
// The application's store over the noting subsystems, English texts and the noting workspace.
class KJDocumentTest : public KavriTest::DocumentStoreFixture
{
protected:
    void SetUp() override
    {
        DocumentStoreFixture::SetUp();
        mOldResources = ZModuleInstance::GetResourcePath();
        ZModuleInstance::SetResourcePath(QDir(QStringLiteral(":/Resources")));
        Locale().SetPreferredLanguagesSource([] { return QStringList{QStringLiteral("en-US")}; });
        Locale().SetSystemLocale(QLocale::c());
        Locale().Initialize(QStringLiteral("enu"), false);
        // The string table is looked up under the resource path and language set above, so this
        // has to come after them. A failure here skips the test body but not TearDown, which then
        // resets a store that is still null.
        ASSERT_TRUE(ZResourceManager::sInstance.LoadLanguageResources(QStringLiteral("Kinejump")));
        subsystems = std::make_unique<NotingSubsystems>();
        IWorkspace::sInstance = &noting;
        store.reset(KJDocumentManager::Create(nullptr, nullptr));
        // Whatever the doubles noted while the store was being made is dropped, so a test sees
        // only the calls it causes.
        Calls().clear();
    }
    void TearDown() override
    {
        // The store goes before the subsystems it was created over, the reverse of SetUp.
        store.reset();
        subsystems.reset();
        // One test switches this process-wide flag off; the next test must start with it on.
        Locale().SetReadSavedSensorMeasurementNamesFromFile(true);
        ZResourceManager::sInstance.UnloadStringTable();
        Locale().ResetSystemSources();
        ZModuleInstance::SetResourcePath(mOldResources);
        DocumentStoreFixture::TearDown();
    }
    static ZLocaleSettings& Locale() { return ZLocaleSettings::sLocaleSettingsInstance; }
    static QString MainXml() { return Staging() + QStringLiteral("/main.xml"); }
    ZAppDocument* Current() const { return store->GetModel()->GetCurrentDocument(); }

    // Puts the text where the current document looks for its main.xml and opens it from there,
    // without any archive in between. The result is the document's own answer.
    bool OpenText(const QByteArray& text)
    {
        KavriTest::WriteBytes(MainXml(), text);
        QDomDocument doc;
        return Current()->Open(doc);
    }

    // Lists direct children only, in document order; text and comments between them are skipped. A
    // null parent gives an empty list, so a missing element fails a comparison instead of
    // crashing.
    static QStringList ChildNames(const QDomElement& parent)
    {
        QStringList names;
        for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            names << e.tagName();
        return names;
    }

    // Members are destroyed in reverse order, so the workspace double outlives both the subsystems
    // and the store.
    NotingWorkspace noting;
    std::unique_ptr<NotingSubsystems> subsystems;
    std::unique_ptr<KJDocumentManager> store;

private:
    QDir mOldResources;
};
} // namespace

TEST_F(KJDocumentTest, SavedMainXmlHoldsTheHeaderThenEachSubsystemsElementInOrderAndRepeatsItsBytes)
{
    QDomDocument first;
    ASSERT_TRUE(Current()->Save(first));
    // The bytes on disk are what counts: they are parsed afresh below instead of trusting the tree
    // that Save filled.
    const QByteArray bytes = KavriTest::ReadBytes(MainXml());
    QDomDocument saved;
    ASSERT_TRUE(saved.setContent(bytes));
    const QDomElement root = saved.documentElement();
    EXPECT_EQ(root.tagName(), "KinejumpExperiment");
    // The list comparison fixes the order as well as the names, and an additional element would
    // fail it too.
    EXPECT_EQ(ChildNames(root),
              (QStringList{"Header", "NameFactory", "Hardware", "DataRepository", "CalculationManager",
                           "ExperimentControl", "Workspace", "SnapshotManager"}));
    const QDomElement header = root.firstChildElement("Header");
    EXPECT_EQ(header.attribute("Version"), "1.0");
    EXPECT_EQ(header.attribute("Language"), "enu");
    EXPECT_EQ(header.attribute("LanguageID"), "409");
    EXPECT_EQ(header.attribute("DecimalSeparator"), ".");
    // Each subsystem wrote into its own element.
    EXPECT_EQ(ChildNames(root.firstChildElement("Hardware")), QStringList{"HardwareContent"});
    EXPECT_EQ(ChildNames(root.firstChildElement("DataRepository")), QStringList{"RepositoryContent"});
    EXPECT_EQ(ChildNames(root.firstChildElement("CalculationManager")), QStringList{"Calculator"});
    EXPECT_EQ(ChildNames(root.firstChildElement("ExperimentControl")),
              QStringList{"ExperimentControlContent"});
    EXPECT_EQ(ChildNames(root.firstChildElement("Workspace")), QStringList{"WorkspaceContent"});

    // A second save of the unchanged document must match byte for byte, so nothing that varies
    // from save to save, such as a time, may enter the file.
    QDomDocument second;
    ASSERT_TRUE(Current()->Save(second));
    EXPECT_EQ(KavriTest::ReadBytes(MainXml()), bytes);

    IWorkspace::sInstance = nullptr;
    QDomDocument alone;
    ASSERT_TRUE(Current()->Save(alone));
    QDomDocument withoutWorkspace;
    ASSERT_TRUE(withoutWorkspace.setContent(KavriTest::ReadBytes(MainXml())));
    EXPECT_FALSE(ChildNames(withoutWorkspace.documentElement()).contains("Workspace"));
    // The eight elements of the first save less Workspace, which is left out entirely instead of
    // being written empty.
    EXPECT_EQ(ChildNames(withoutWorkspace.documentElement()).size(), 7);
}

TEST_F(KJDocumentTest, OpenHandsTheElementsOnInItsOwnOrderWithStoredNamesOffAndRestoresTheFlag)
{
    // The calculator's element inside the repository's is taken when the root has none.
    ASSERT_TRUE(OpenText("<KinejumpExperiment><Header Version=\"1.0\" Language=\"dex\" LanguageID=\"407\"/>"
                         "<NameFactory/><Hardware/><DataRepository><CalculationManager/></DataRepository>"
                         "<ExperimentControl/><Workspace/></KinejumpExperiment>"));
    // A note holds the subsystem, the path of its element and "-" when stored names were off
    // during the call. ExperimentControl is opened before the repository although the file lists
    // it after.
    EXPECT_EQ(Calls(), (QStringList{"Hardware KinejumpExperiment/Hardware -",
                                    "ExperimentControl KinejumpExperiment/ExperimentControl -",
                                    "Repository KinejumpExperiment/DataRepository -",
                                    "Calculator KinejumpExperiment/DataRepository/CalculationManager -",
                                    "Workspace KinejumpExperiment/Workspace -"}));
    EXPECT_TRUE(Locale().ReadSavedSensorMeasurementNamesFromFile());

    // The root's own element wins; a missing one reaches its subsystem as a null element.
    Calls().clear();
    // Starting from off shows that the open puts back the value it found; one that simply switched
    // the flag on at the end would pass the first half of this test.
    Locale().SetReadSavedSensorMeasurementNamesFromFile(false);
    ASSERT_TRUE(OpenText("<KinejumpExperiment><DataRepository><CalculationManager/></DataRepository>"
                         "<CalculationManager/></KinejumpExperiment>"));
    EXPECT_EQ(Calls(),
              (QStringList{"Hardware null -", "ExperimentControl null -",
                           "Repository KinejumpExperiment/DataRepository -",
                           "Calculator KinejumpExperiment/CalculationManager -", "Workspace null -"}));
    EXPECT_FALSE(Locale().ReadSavedSensorMeasurementNamesFromFile());
}

TEST_F(KJDocumentTest, AnOpenCancelledMidwayGivesTheStoredNamesFlagBack)
{
    KavriTest::WriteBytes(MainXml(), "<KinejumpExperiment><Header/><Hardware/></KinejumpExperiment>");
    // The third step of the open comes after the flag was cleared.
    noting.cancelAfterUpdates = 2;
    QDomDocument doc;
    // The document lets the cancellation pass through to its caller. The store's OpenExperiment
    // instead turns it into a false result, as a later test checks.
    EXPECT_THROW(Current()->Open(doc), ProgressCancelException);
    EXPECT_TRUE(Locale().ReadSavedSensorMeasurementNamesFromFile());
    // The cancellation fell between clearing the flag and handing over the first element, so no
    // subsystem is left half opened.
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(KJDocumentTest, AMissingOrDamagedMainXmlFailsTheOpenBeforeAnySubsystemIsTouched)
{
    const struct
    {
        const char* name;
        // The third text is well-formed and even has a Hardware element, so only the name of its
        // root can get it refused.
        QByteArray text;
    } cases[] = {
        {"cut short", "<KinejumpExperiment><Header Version=\"1.0\"/><Hardware>"},
        {"no XML", "PK\x03\x04 not a document"},
        {"another root", "<SubSystems><Hardware/></SubSystems>"},
        {"empty", ""},
    };
    for (const auto& row : cases)
    {
        // Cleared for each row, so that a call noted in one case is not counted against the next.
        Calls().clear();
        EXPECT_FALSE(OpenText(row.text)) << row.name;
        EXPECT_TRUE(Calls().isEmpty()) << row.name;
        EXPECT_TRUE(Locale().ReadSavedSensorMeasurementNamesFromFile()) << row.name;
    }
    QFile::remove(MainXml());
    QDomDocument doc;
    EXPECT_FALSE(Current()->Open(doc));
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(KJDocumentTest, AMainXmlThatCannotBeWrittenFailsTheSaveAndTheOldFileStays)
{
    const QString target = PathOf("docs/kept.kj");
    ASSERT_TRUE(KavriTest::WriteBytes(target, "old"));
    QFile::remove(MainXml());
    // A folder in the place of main.xml makes opening it for writing fail with EISDIR, whatever
    // permissions the user has.
    ASSERT_TRUE(QDir().mkpath(MainXml()));
    int error = 0;
    EXPECT_FALSE(store->SaveExperiment(target, error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(KavriTest::ReadBytes(target), QByteArray("old"));
    // The path is remembered only after a successful save, so a first save that fails leaves the
    // document without one.
    EXPECT_TRUE(store->GetOpenedDocumentPath().isEmpty());
}

TEST_F(KJDocumentTest, SavedActivitiesOpenAgainAndTheStoreRemembersOnlyWhatSucceeded)
{
    const QString target = PathOf("docs/activity.kj");
    // Starts at -1 so that the 0 expected below must have been written by the save.
    int error = -1;
    ASSERT_TRUE(store->SaveExperiment(target, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(store->GetOpenedDocumentPath(), target);

    store->NewDocument();
    EXPECT_TRUE(store->GetOpenedDocumentPath().isEmpty());

    Calls().clear();
    ASSERT_TRUE(store->OpenExperiment(target, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(store->GetOpenedDocumentPath(), target);
    // Shows that main.xml came out of the packed file and reached the subsystems, here with the
    // calculator's element directly under the root.
    EXPECT_TRUE(Calls().contains("Calculator KinejumpExperiment/CalculationManager -"))
        << Calls().join('\n').toStdString();

    ASSERT_TRUE(KavriTest::WriteBytes(PathOf("docs/x.txt"), "text"));
    EXPECT_FALSE(store->OpenExperiment(PathOf("docs/x.txt"), error));
    EXPECT_EQ(error, 79);
    // The earlier open had set the path to the target; a failed open clears it and does not keep
    // the old one.
    EXPECT_TRUE(store->GetOpenedDocumentPath().isEmpty());

    // With 0 the very first progress update cancels. The store then answers false with error 0,
    // which is how a caller tells a cancelled open from a failed one.
    noting.cancelAfterUpdates = 0;
    EXPECT_FALSE(store->OpenExperiment(target, error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(store->IsOpeningDocument());
    EXPECT_EQ(noting.dialogs, 0);
}

TEST_F(KJDocumentTest, TheApplicationStoreWorksInTheProcessFolderWithItsTextsAndExtension)
{
    // The process id in the name keeps two running programs out of each other's working folder.
    EXPECT_EQ(Staging(), Base() + QStringLiteral("/Kinejump_%1").arg(QCoreApplication::applicationPid()));
    for (const char* folder : {"data", "images", "videos"})
        EXPECT_TRUE(QFileInfo(Staging() + '/' + folder).isDir()) << folder;
    EXPECT_EQ(ZAppDocumentManager::sUntitledDocumentText, "Untitled.kj");
    EXPECT_EQ(ZAppDocumentManager::sCopyDocumentText, "Copy");
    EXPECT_EQ(ZAppDocumentManager::sCreateDocumentText, "Create Document");
    EXPECT_EQ(ZAppDocumentManager::sThumbNailWidth, 208);
    EXPECT_EQ(ZAppDocumentManager::sThumbNailHeight, 156);
    EXPECT_EQ(store->GetDocumentExtension(), ".kj");
    // The path is kept before the store goes, because destroying the store removes the folder.
    // TearDown then resets an empty pointer, which does nothing.
    const QString folder = Staging();
    store.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(KJWorkspaceElementTest, TheWorkspaceHoldsTheControllerThenAJournalAndOpensOnlyTheController)
{
    // This test has no fixture, and the snapshot manager is shared by the process: snapshots left
    // by another test would change the count and index expected below.
    SnapshotManager()->ClearSnapshots();
    Calls().clear();
    NotingSavable controller(QStringLiteral("Controller"));
    QDomDocument doc;
    QDomElement workspace = doc.createElement(QStringLiteral("Workspace"));
    doc.appendChild(workspace);
    KJWorkspaceElement::Save(workspace, &controller);
    QStringList children;
    for (QDomElement e = workspace.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children << e.tagName();
    EXPECT_EQ(children, (QStringList{"Controller", "Journal"}));
    const QDomElement journal = workspace.firstChildElement(QStringLiteral("Journal"));
    EXPECT_EQ(journal.attribute(QStringLiteral("SnapshotCount")), "0");
    EXPECT_EQ(journal.attribute(QStringLiteral("NextSnapshotIndex")), "0");
    EXPECT_TRUE(journal.firstChildElement().isNull());

    KJWorkspaceElement::Open(workspace, &controller);
    // One note only: the journal beside the controller is not handed to it. The last word is
    // "names" because nothing switched the stored names flag off here.
    EXPECT_EQ(Calls(), QStringList{"Controller Workspace names"});
    Calls().clear();

    // Without a controller only the journal is written.
    QDomElement bare = doc.createElement(QStringLiteral("Workspace"));
    KJWorkspaceElement::Save(bare, nullptr);
    EXPECT_EQ(bare.firstChildElement().tagName(), "Journal");
    EXPECT_TRUE(bare.firstChildElement().nextSiblingElement().isNull());
}
