/*
 * Checks the document manager in its two modes: a single-document store, whose staging folder
 * belongs to the running process, and a library, whose staging folder is that of the current
 * document. The single-document tests put files into staging, save an archive, open archives and
 * compare files, error codes and refusals. Their failure cases look at what is left behind: the
 * old target file after a save, a fresh document after an open, no dialog and no opening flag. The
 * library tests cover names, restarts, imports, exports and thumbnails. The single-document
 * fixture starts its store in SetUp, while library tests start theirs themselves, so they can
 * prepare the surroundings first.
 */
#include "DocumentTestSupport.h"
#include "FileException.h"
#include "HonourFilePermissions.h"

#include <QDomElement>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QUrl>

#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace
{
using KavriTest::ArchiveLogCapture;
using KavriTest::ReadBytes;
using KavriTest::TextDocument;
using KavriTest::TreeOf;
using KavriTest::WriteBytes;

// What staging holds for a fresh document: three empty folders and no main.xml. Comparing with it
// shows that nothing of an earlier or failed document stayed. The names are in sorted order
// because TreeOf sorts.
const QStringList kFreshStaging = {"data", "images", "videos"};

// The store already runs when a test body begins, so a test about the start itself resets
// `manager`, prepares the folders and calls StartStore again.
class SingleDocumentStoreTest : public KavriTest::DocumentStoreFixture
{
protected:
    void SetUp() override
    {
        DocumentStoreFixture::SetUp();
        StartStore(false);
    }

    // A document naming one data file twice and an image, with a thumbnail that no element names.
    void StageDocument()
    {
        TextDocument::Content() = QStringLiteral(
            "<KinejumpExperiment><DataRepository><DataSet FileName=\"data/a.tmp\"/>"
            "<DataSet FileName=\"data/a.tmp\"/></DataRepository>"
            "<SnapshotManager><Snapshot FileName=\"images/b.png\"/></SnapshotManager></KinejumpExperiment>");
        // The files go straight into staging, where a save picks up what the description names, so
        // the store has to be running by now.
        ASSERT_TRUE(WriteBytes(Staging() + "/data/a.tmp", QByteArray(3000, 'a')));
        ASSERT_TRUE(WriteBytes(Staging() + "/images/b.png", "png"));
        ASSERT_TRUE(WriteBytes(Staging() + "/thumbnail.png", "thumb"));
    }

    // Opens and answers the code of the FileException raised, 0 when it succeeded; `cause` gets its cause
    // and `refusal` its refusal, if it has one.
    int Open(const QString& path, QString* cause = nullptr,
             std::optional<FileException::Refusal>* refusal = nullptr)
    {
        try
        {
            // -1 keeps an open that answered false without raising apart from a success. A
            // ProgressCancelException is not caught here and reaches the test.
            return manager->OpenDocument(path) ? 0 : -1;
        }
        catch (const FileException& failure)
        {
            // Both outputs stay untouched unless something was raised, so a test can preset
            // `cause` to "unset" and then tell an empty cause from none at all.
            if (cause != nullptr)
                *cause = failure.GetCause();
            if (refusal != nullptr && failure.GetRefusal() != nullptr)
                *refusal = *failure.GetRefusal();
            return failure.GetErrorCode();
        }
    }

    // Saves and answers the FileException raised; code 0 when it succeeded.
    FileException Save(const QString& path)
    {
        try
        {
            manager->SaveDocument(path);
        }
        catch (const FileException& failure)
        {
            return failure;
        }
        return FileException(0);
    }
};

TEST_F(SingleDocumentStoreTest, TheProcessFolderIsMadeAtStartAndRemovedAtTheEnd)
{
    // The process id in the folder name keeps programs running at the same time apart, and lets a
    // later start tell whose folder was left over.
    const QString folder = Base() + "/Kinejump_" + QString::number(QCoreApplication::applicationPid());
    EXPECT_EQ(Staging(), folder);
    EXPECT_EQ(TreeOf(folder), kFreshStaging);
    EXPECT_EQ(workspace.newDocuments, 1);
    EXPECT_EQ(manager->GetModel()->rowCount(), 1);

    manager.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The parent folder goes too, as no other process has a folder in it here.
    EXPECT_FALSE(QFileInfo::exists(Base()));
}

TEST_F(SingleDocumentStoreTest, AStoreThatNeverMadeItsFolderLeavesTheWorkingFolderAlone)
{
    // Without a folder of its own the staging path is the unset one, which names the working folder.
    manager.reset();
    QTemporaryDir work;
    ASSERT_TRUE(WriteBytes(work.filePath("keep.txt"), "mine"));
    const QString oldWorking = QDir::currentPath();
    const QDir oldStaging = ZModuleInstance::GetExperimentStagingPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    ZModuleInstance::SetExperimentStagingPath(QDir());
    // Built and destroyed without Initialize, so it made no folder. Its destructor must not take
    // the current staging path, here the working folder, for its own and empty it.
    std::make_unique<KavriTest::TextDocumentManager>(false).reset();
    ZModuleInstance::SetExperimentStagingPath(oldStaging);
    QDir::setCurrent(oldWorking);
    EXPECT_EQ(ReadBytes(work.filePath("keep.txt")), "mine");
}

TEST_F(SingleDocumentStoreTest, ASavedDocumentOpensWithEveryNamedFile)
{
    StageDocument();
    ASSERT_TRUE(manager->SaveDocument(PathOf("saved.kj")));
    // Python's zipfile reads the archive, so the names and their order do not rest on the
    // project's own reader.
    const QVector<KavriTest::OracleEntry> entries = KavriTest::ReadWithZipfile(PathOf("saved.kj"));
    QStringList names;
    for (const auto& entry : entries)
        names << entry.name;
    // A file named twice is packed once.
    EXPECT_EQ(names, QStringList({"main.xml", "data/a.tmp", "images/b.png"}));
    EXPECT_EQ(workspace.dialogs, 0);

    // Empties staging, so the files found after the open can only have come out of the archive.
    manager->NewDocument();
    ASSERT_EQ(TreeOf(Staging()), kFreshStaging);
    EXPECT_EQ(Open(PathOf("saved.kj")), 0);
    // main.xml is now there because it was unpacked, and thumbnail.png is not, because no element
    // named it and so it was not packed.
    EXPECT_EQ(TreeOf(Staging()),
              QStringList({"data", "data/a.tmp", "images", "images/b.png", "main.xml", "videos"}));
    EXPECT_EQ(ReadBytes(Staging() + "/data/a.tmp"), QByteArray(3000, 'a'));
    EXPECT_EQ(TextDocument::OpenCount(), 1);
    EXPECT_FALSE(manager->IsOpeningDocument());
    EXPECT_FALSE(OpeningSetting());
    EXPECT_EQ(workspace.dialogs, 0);
}

TEST_F(SingleDocumentStoreTest, AFileHandedOverAsALocalUrlOpens)
{
    StageDocument();
    ASSERT_TRUE(manager->SaveDocument(PathOf("saved.kj")));
    manager->NewDocument();
    EXPECT_TRUE(manager->OpenDocument(QUrl::fromLocalFile(PathOf("saved.kj"))));
    EXPECT_EQ(ReadBytes(Staging() + "/images/b.png"), QByteArray("png"));
    EXPECT_FALSE(manager->IsOpeningDocument());
    EXPECT_FALSE(OpeningSetting());
}

TEST_F(SingleDocumentStoreTest, AnExtensionDifferingOnlyInCaseIsAccepted)
{
    StageDocument();
    ASSERT_TRUE(manager->SaveDocument(PathOf("saved.KJ")));
    EXPECT_EQ(Open(PathOf("saved.KJ")), 0);
}

TEST_F(SingleDocumentStoreTest, AFileWithoutTheExtensionRaises79AfterAFreshDocument)
{
    ASSERT_TRUE(WriteBytes(PathOf("x.txt"), "text"));
    // Stands for the document that was open before; the fresh tree expected below shows that even
    // an open refused by its file name clears it away.
    ASSERT_TRUE(WriteBytes(Staging() + "/data/old.tmp", "old"));
    ArchiveLogCapture log;
    EXPECT_EQ(Open(PathOf("x.txt")), 79);
    // `lines.contains` compares whole lines, so the text has to match exactly, down to the two
    // spaces before the code.
    EXPECT_TRUE(log.lines.contains("Open experiment file exception! System Error code =  79"))
        << log.lines.join('\n').toStdString();
    // One fresh document was made by the start in SetUp, the second by the failed open.
    EXPECT_EQ(workspace.newDocuments, 2);
    EXPECT_EQ(TreeOf(Staging()), kFreshStaging);
    EXPECT_FALSE(manager->IsOpeningDocument());
    EXPECT_FALSE(OpeningSetting());
    EXPECT_EQ(workspace.dialogs, 0);
}

TEST_F(SingleDocumentStoreTest, RefusedOrIncompleteArchivesFailTheOpenAndLeaveAFreshDocument)
{
    ASSERT_TRUE(KavriTest::MakeHostileArchives(PathOf("archives"), {"parent_folder", "link_entry"}));
    ASSERT_TRUE(WriteBytes(PathOf("in/data/x.tmp"), "no main.xml beside me"));
    // zip runs inside "in" so that the entries are named "data/..." as in a real document;
    // main.xml is the one thing lacking.
    ASSERT_EQ(KavriTest::RunProgram("zip", {"-q", "-r", PathOf("archives/no_main.kj"), "data"}, nullptr,
                                    PathOf("in")),
              0);
    for (const char* name : {"parent_folder", "link_entry", "no_main"})
    {
        EXPECT_EQ(Open(PathOf("archives/") + name + ".kj"), 79) << name;
        EXPECT_EQ(TreeOf(Staging()), kFreshStaging) << name;
        EXPECT_FALSE(OpeningSetting()) << name;
    }
    // This path lies beside the staging folder, one level up, where no entry may have been
    // unpacked.
    EXPECT_FALSE(QFileInfo::exists(Base() + "/x"));
    // For "no_main" TextDocument::Open does run, but it answers false before counting because
    // main.xml does not exist.
    EXPECT_EQ(TextDocument::OpenCount(), 0);
}

TEST_F(SingleDocumentStoreTest, ARefusedDocumentCarriesTheRuleTheEntryAndTheLimitToTheCaller)
{
    using Rule = ZDocumentLimits::Rule;
    ASSERT_TRUE(KavriTest::MakeHostileArchives(PathOf("archives"), {"ratio_bomb", "too_many_nodes"}));
    struct Row
    {
        const char* name;
        Rule rule;
        const char* entry;
        quint64 limit;
    };
    // The ratio is the archive's to refuse, the nodes the document's open, after the archive unpacked.
    const Row rows[] = {{"ratio_bomb", Rule::Inflation, "data/Z_00000001_1.tmp", 1000},
                        {"too_many_nodes", Rule::MainFileNodes, "main.xml", 1000000}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Preset so that the empty cause expected below is known to have come from the exception.
        // A refusal carries its rule, entry and limit in place of a text.
        QString cause = "unset";
        std::optional<FileException::Refusal> refusal;
        EXPECT_EQ(Open(PathOf("archives/") + row.name + ".kj", &cause, &refusal), 79);
        EXPECT_TRUE(cause.isEmpty());
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(int(refusal->rule), int(row.rule));
        EXPECT_EQ(refusal->entry, QString(row.entry));
        EXPECT_EQ(refusal->limit, row.limit);
        EXPECT_EQ(TreeOf(Staging()), kFreshStaging);
    }
    // The document with too many nodes got as far as TextDocument::Open, which found an open
    // refusal and returned before it counted.
    EXPECT_EQ(TextDocument::OpenCount(), 0);
    // A file that is no archive at all is damaged, none of its entries named; a document whose own open
    // fails is damaged or unsafe; one that is no document by its name keeps the plain text of its code.
    ASSERT_TRUE(WriteBytes(PathOf("text.kj"), "just text"));
    std::optional<FileException::Refusal> damaged;
    EXPECT_EQ(Open(PathOf("text.kj"), nullptr, &damaged), 79);
    ASSERT_TRUE(damaged.has_value());
    EXPECT_EQ(int(damaged->rule), int(Rule::Damaged));
    EXPECT_TRUE(damaged->entry.isEmpty());
    ASSERT_TRUE(WriteBytes(PathOf("in/data/x.tmp"), "no main.xml beside me"));
    ASSERT_EQ(KavriTest::RunProgram("zip", {"-q", "-r", PathOf("no_main.kj"), "data"}, nullptr, PathOf("in")),
              0);
    // Here the archive itself unpacks, but the document's open answers false for want of main.xml,
    // and the caller gets a general text as the cause.
    QString cause;
    EXPECT_EQ(Open(PathOf("no_main.kj"), &cause), 79);
    EXPECT_EQ(cause, ZAppDocumentManager::sDamagedDocumentText);
    ASSERT_TRUE(WriteBytes(PathOf("notes.txt"), "text"));
    cause = "unset";
    EXPECT_EQ(Open(PathOf("notes.txt"), &cause), 79);
    EXPECT_TRUE(cause.isEmpty());
}

// A description of `bytes` bytes or more naming the data files.
QString DescriptionNaming(const QStringList& files, int bytes)
{
    QString text = QStringLiteral("<KinejumpExperiment>");
    for (const QString& file : files)
        text += QStringLiteral("<DataSet FileName=\"%1\"/>").arg(file);
    // The padding brings the text up to `bytes`, then the Notes tags and the closing root tag add
    // 36 characters. All of it is ASCII, so characters and UTF-8 bytes count the same.
    const int padding = qMax(0, bytes - text.size());
    return text + QStringLiteral("<Notes>") + QString(padding, QLatin1Char('n')) +
           QStringLiteral("</Notes></KinejumpExperiment>");
}

TEST_F(SingleDocumentStoreTest, ASaveTheNextOpenWouldRefuseIsRefusedNamingTheLimitAndKeepsTheOldFile)
{
    using Rule = ZDocumentLimits::Rule;
    ASSERT_TRUE(WriteBytes(Staging() + "/data/a.tmp", "a"));
    QString manyNodes = QStringLiteral("<KinejumpExperiment>");
    // A million elements of four characters come to about 4 MB, well below the size cap, so it is
    // the node limit that refuses this one.
    manyNodes += QStringLiteral("<a/>").repeated(1000000) + QStringLiteral("</KinejumpExperiment>");
    struct Row
    {
        const char* name;
        QString content;
        Rule rule;
        quint64 limit;
    };
    // The first limit is 16777216 + 8192 = 16785408 bytes, and its description is made 36
    // characters longer than that.
    const Row rows[] = {
        // One data file lets the description 8 KiB past its 16 MiB.
        {"a description larger than its data files allow",
         DescriptionNaming({"data/a.tmp"}, (16 << 20) + 8192), Rule::MainFileSize, (16 << 20) + 8192},
        // The root and a million elements, one more than the tree of a document without data files.
        {"a description of more nodes than its tree may hold", manyNodes, Rule::MainFileNodes, 1000000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Written anew for each row, so that the comparison below shows this row's save left the
        // old file alone.
        ASSERT_TRUE(WriteBytes(PathOf("out/saved.kj"), "old"));
        TextDocument::Content() = row.content;
        const FileException refused = Save(PathOf("out/saved.kj"));
        EXPECT_EQ(refused.GetErrorCode(), 79);
        ASSERT_NE(refused.GetRefusal(), nullptr);
        EXPECT_EQ(int(refused.GetRefusal()->rule), int(row.rule));
        EXPECT_EQ(refused.GetRefusal()->entry, QString("main.xml"));
        EXPECT_EQ(refused.GetRefusal()->limit, row.limit);
        EXPECT_EQ(ReadBytes(PathOf("out/saved.kj")), QByteArray("old"));
        // Nothing may stay beside the target either, such as a half-written temporary file.
        EXPECT_EQ(TreeOf(PathOf("out")), QStringList{"saved.kj"});
        EXPECT_EQ(workspace.dialogs, 0);
    }
}

TEST_F(SingleDocumentStoreTest, ADescriptionPastTheBaseCapSavesAndReopensWhenItsDataFilesAllowIt)
{
    QStringList files;
    for (int i = 0; i < 200; ++i)
    {
        // The number is hexadecimal, padded to eight digits: i = 199 gives
        // "data/Z_000000c7_1.tmp", whose content is the decimal text "199".
        files << QStringLiteral("data/Z_%1_1.tmp").arg(i, 8, 16, QLatin1Char('0'));
        ASSERT_TRUE(WriteBytes(Staging() + "/" + files.last(), QByteArray::number(i)));
    }
    // 17 MiB, within the 16 MiB and 8 KiB a data file that these 200 files allow.
    TextDocument::Content() = DescriptionNaming(files, 17 << 20);
    ASSERT_EQ(Save(PathOf("saved.kj")).GetErrorCode(), 0);
    const QByteArray saved = ReadBytes(Staging() + "/main.xml");
    // Guards the test itself: were main.xml no larger than the base cap, reopening it would prove
    // nothing about the allowance for data files.
    ASSERT_GT(quint64(saved.size()), ZDocumentLimits::kMainFileBaseSize);

    EXPECT_EQ(Open(PathOf("saved.kj")), 0);
    EXPECT_EQ(ReadBytes(Staging() + "/main.xml"), saved);
    EXPECT_EQ(ReadBytes(Staging() + "/" + files.last()), QByteArray("199"));
    EXPECT_EQ(TextDocument::OpenCount(), 1);
}

TEST_F(SingleDocumentStoreTest, SaveFailuresCarryTheFileAndTheCause)
{
    StageDocument();
    const FileException outside = [this]
    {
        TextDocument::Content() =
            "<KinejumpExperiment><DataSet FileName=\"../secret\"/></KinejumpExperiment>";
        return Save(PathOf("saved.kj"));
    }();
    EXPECT_EQ(outside.GetCause(), ZAppDocumentManager::sOutsideReferenceText + " (../secret)");

    // Brings back the description that the lambda above replaced, so that the missing image is the
    // one thing wrong with the next save.
    StageDocument();
    QFile::remove(Staging() + "/images/b.png");
    const FileException missing = Save(PathOf("saved.kj"));
    EXPECT_EQ(missing.GetErrorCode(), ENOENT);
    // A cause tied to a file reads "name: system text", with the name as the description gives it
    // rather than the absolute path.
    EXPECT_EQ(missing.GetCause(), "images/b.png: " + FileException::SystemText(ENOENT));
    EXPECT_FALSE(QFileInfo::exists(PathOf("saved.kj")));
}

TEST_F(SingleDocumentStoreTest, StagingFoldersOfEndedProcessesAreRemovedAtStartAndNoOthers)
{
    manager.reset();
    const pid_t ended = fork();
    // The child leaves through _exit, which skips the exit handlers and stream buffers it
    // inherited from the test process.
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    // Collecting the child matters: until then it stays a zombie whose id still counts as a
    // process.
    waitpid(ended, nullptr, 0);
    const QString stale = Base() + QStringLiteral("/Kinejump_%1").arg(ended);
    // The parent of the test process serves as a process that is still running, so its folder must
    // survive the start.
    const QString running = Base() + QStringLiteral("/Kinejump_%1").arg(::getppid());
    // The same ended id under another module's name: the id alone must not be enough for removal.
    const QString foreign = Base() + QStringLiteral("/Other_%1").arg(ended);
    for (const QString& folder : {stale, running, foreign})
        ASSERT_TRUE(WriteBytes(folder + "/data/Z_00000001_1.tmp", "run"));
    ASSERT_TRUE(WriteBytes(PathOf("elsewhere/keep"), "keep"));
    // A link whose name fits the pattern but which leads elsewhere. The check below is on the file
    // behind it, which a removal that followed the link would delete.
    ASSERT_TRUE(QFile::link(PathOf("elsewhere"), Base() + QStringLiteral("/Kinejump_%1").arg(ended + 1)));

    StartStore(false);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(running + "/data/Z_00000001_1.tmp"));
    EXPECT_TRUE(QFileInfo::exists(foreign + "/data/Z_00000001_1.tmp"));
    EXPECT_TRUE(QFileInfo::exists(PathOf("elsewhere/keep")));
    EXPECT_EQ(TreeOf(Staging()), kFreshStaging);
}

TEST_F(SingleDocumentStoreTest, AStagingFolderThatCannotBeMadeIsReportedAndFailsSavesWithItsCause)
{
    manager.reset();
    const QString dataHome = QFileInfo(Base()).absolutePath();
    // Base() was removed along with the manager, so the next start has to create it again in this
    // folder, which no longer allows writing.
    ASSERT_TRUE(QFile::setPermissions(dataHome, QFile::ReadOwner | QFile::ExeOwner));
    {
        KavriTest::HonourFilePermissions honour;
        StartStore(false);
        EXPECT_EQ(manager->GetStagingError(), EACCES);
        EXPECT_TRUE(manager->GetStagingErrorPath().startsWith(dataHome + "/"))
            << manager->GetStagingErrorPath().toStdString();
        // The save is tried although the start failed, and has to repeat the path and error kept
        // from that start, not raise some later error of its own.
        const FileException failure = Save(PathOf("saved.kj"));
        EXPECT_EQ(failure.GetErrorCode(), EACCES);
        EXPECT_EQ(failure.GetCause(),
                  manager->GetStagingErrorPath() + ": " + FileException::SystemText(EACCES));
        EXPECT_FALSE(QFileInfo::exists(PathOf("saved.kj")));
        manager.reset();
    }
    // Write access returns before TearDown, as an ordinary user cannot delete entries from a
    // read-only folder.
    QFile::setPermissions(dataHome, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SingleDocumentStoreTest, ACancelledOpenLeavesFlagsClearNoDialogAndAFreshDocument)
{
    StageDocument();
    ASSERT_TRUE(manager->SaveDocument(PathOf("saved.kj")));
    // Set after the save, so that the save runs through; updates are not counted while the value
    // is negative, so the open is cancelled at its fourth.
    workspace.cancelAfterUpdates = 3;
    ArchiveLogCapture log;
    EXPECT_THROW(manager->OpenDocument(PathOf("saved.kj")), ProgressCancelException);
    EXPECT_TRUE(log.lines.contains("Open experiment cancelled!"));
    EXPECT_FALSE(manager->IsOpeningDocument());
    EXPECT_FALSE(OpeningSetting());
    EXPECT_EQ(workspace.dialogs, 0);
    EXPECT_EQ(TreeOf(Staging()), kFreshStaging);
}

namespace
{
// A workspace whose first progress step asks for one more open, as a timer that fires inside an open does.
class NestingWorkspace : public KavriTest::RecordingWorkspace
{
public:
    void TaskUpdated(ZProgressTask* task) override
    {
        // The base goes first, so recording and cancelling work as usual; if it throws, `nested`
        // is kept and not run.
        RecordingWorkspace::TaskUpdated(task);
        // `nested` is emptied before it is called. Progress steps reported from within the call
        // then find nothing to run, which keeps it from calling itself without end.
        if (std::function<void()> once = std::exchange(nested, nullptr))
            once();
    }
    std::function<void()> nested;
};
} // namespace

TEST_F(SingleDocumentStoreTest, AnOpenAskedForWhileOneRunsIsRefusedAndTheRunningOneEndsWhole)
{
    StageDocument();
    ASSERT_TRUE(manager->SaveDocument(PathOf("saved.kj")));
    manager->NewDocument();
    NestingWorkspace nesting;
    // The workspace is a local object, so the global pointer has to go back to the fixture's own
    // before this test returns.
    IWorkspace::sInstance = &nesting;
    QList<bool> nestedOpens;
    nesting.nested = [&]
    {
        nestedOpens << manager->OpenDocument(PathOf("saved.kj"))
                    << manager->OpenDocument(QUrl::fromLocalFile(PathOf("saved.kj")));
        // The refused opens must not clear the flags, which still belong to the open that is
        // running around them.
        EXPECT_TRUE(manager->IsOpeningDocument());
        EXPECT_TRUE(OpeningSetting());
    };
    EXPECT_EQ(Open(PathOf("saved.kj")), 0);
    IWorkspace::sInstance = &workspace;
    EXPECT_EQ(nestedOpens, QList<bool>({false, false}));
    // One count for three requests: neither refused open reached the document.
    EXPECT_EQ(TextDocument::OpenCount(), 1);
    EXPECT_EQ(ReadBytes(Staging() + "/data/a.tmp"), QByteArray(3000, 'a'));
    EXPECT_FALSE(manager->IsOpeningDocument());
    EXPECT_FALSE(OpeningSetting());
}

TEST_F(SingleDocumentStoreTest, AFailedSaveRaisesAndKeepsTheOldFile)
{
    StageDocument();
    ASSERT_TRUE(WriteBytes(PathOf("out/saved.kj"), "old"));

    // "main.xml" cannot be written: a folder holds its place.
    QDir().mkpath(Staging() + "/main.xml");
    EXPECT_THROW(manager->SaveDocument(PathOf("out/saved.kj")), FileException);
    // With the folder out of the way the next save can write main.xml, and fails later, at the
    // missing image.
    QDir(Staging() + "/main.xml").removeRecursively();

    // A named file is missing.
    QFile::remove(Staging() + "/images/b.png");
    EXPECT_THROW(manager->SaveDocument(PathOf("out/saved.kj")), FileException);

    EXPECT_EQ(ReadBytes(PathOf("out/saved.kj")), QByteArray("old"));
    EXPECT_EQ(workspace.dialogs, 0);
    EXPECT_EQ(TreeOf(PathOf("out")), QStringList{"saved.kj"});
}

TEST_F(SingleDocumentStoreTest, AFileNameOutsideTheDocumentFoldersIsNeverPacked)
{
    // The file really exists where "../secret" and "data/../../secret" lead from staging, so those
    // saves cannot fail merely because nothing is there.
    ASSERT_TRUE(WriteBytes(Base() + "/secret", "secret"));
    for (const char* reference : {"../secret", "data/../../secret", "/etc/passwd", "secret", "main.xml"})
    {
        TextDocument::Content() =
            QStringLiteral("<KinejumpExperiment><DataSet FileName=\"%1\"/></KinejumpExperiment>")
                .arg(QString::fromUtf8(reference));
        ArchiveLogCapture log;
        EXPECT_THROW(manager->SaveDocument(PathOf("saved.kj")), FileException) << reference;
        // The log has to name the offending reference in quotes, exactly as the description
        // spelled it.
        EXPECT_TRUE(log.Contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(reference)))) << reference;
        EXPECT_FALSE(QFileInfo::exists(PathOf("saved.kj"))) << reference;
    }
}

TEST(ZAppDocumentManagerStaticTest, FileReferencesAreFoundBelowTheRootInDocumentOrder)
{
    QDomDocument xml;
    // Covers what is skipped and what is kept: the root's own FileName and the empty one are left
    // out, while "data/1" is listed twice, as dropping repeats is left to the packing. Each
    // element comes before its children, and these before its next sibling.
    xml.setContent(
        QStringLiteral("<Root FileName=\"root.tmp\"><A FileName=\"data/1\"><B><C FileName=\"data/2\"/></B>"
                       "<D FileName=\"\"/></A><E FileName=\"data/3\"/><F FileName=\"data/1\"/></Root>"));
    // Holds an entry beforehand to show that the search appends to the list and does not clear it.
    QStringList found{"kept"};
    EXPECT_TRUE(ZAppDocumentManager::FindAllFileReferences(xml.documentElement(), found));
    EXPECT_EQ(found, QStringList({"kept", "data/1", "data/2", "data/3", "data/1"}));
}

// SetUp leaves the store unstarted, so each test can first arrange folders, settings or a window.
// The text of the create entry is set here because the start puts that entry into the model.
class LibraryStoreTest : public KavriTest::DocumentStoreFixture
{
protected:
    void SetUp() override
    {
        DocumentStoreFixture::SetUp();
        ZAppDocumentManager::sCreateDocumentText = "Create";
    }
    QStringList Names() const
    {
        QStringList names;
        // Row 0 is the create entry, so the names include it and real documents begin at row 1.
        for (int row = 0; row < manager->GetModel()->rowCount(); ++row)
            names << manager->GetModel()->GetDocument(row)->GetName();
        return names;
    }
};

TEST_F(LibraryStoreTest, AFirstStartMakesTheCreateEntryAndUntitled1WithItsMainXml)
{
    StartStore(true);
    EXPECT_EQ(Names(), QStringList({"Create", "Untitled 1"}));
    EXPECT_EQ(manager->GetCurrentDocumentName(), "Untitled 1");
    EXPECT_EQ(Staging(), Base() + "/Untitled 1");
    EXPECT_TRUE(QFileInfo::exists(Base() + "/Untitled 1/main.xml"));
    // A library saves into the document's own folder, so the call succeeds while the path handed
    // to it gets no file.
    EXPECT_TRUE(manager->SaveDocument(PathOf("nowhere.kj")));
    EXPECT_FALSE(QFileInfo::exists(PathOf("nowhere.kj")));
}

TEST_F(LibraryStoreTest, AStartAfterAnInterruptedOpenMakesANewDocument)
{
    StartStore(true);
    manager.reset();
    // Imitates a program that ended in the middle of an open: the flag lives in the settings and
    // so outlasts the process.
    ZSettings().setValue("isOpeningDocument", true);
    StartStore(true);
    EXPECT_EQ(manager->GetCurrentDocumentName(), "Untitled 2");
    EXPECT_FALSE(OpeningSetting());
    manager.reset();

    // The start before cleared the flag, so this one goes back to the current document and adds
    // none. The three names are the create entry, "Untitled 1" and "Untitled 2".
    StartStore(true);
    EXPECT_EQ(manager->GetCurrentDocumentName(), "Untitled 2");
    EXPECT_EQ(Names().size(), 3);
}

TEST_F(LibraryStoreTest, AFolderOfTheModuleInTheSharedTemporaryFolderIsNotTakenIn)
{
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // On Unix Qt takes the temporary folder from TMPDIR, so the planted document lies in a module
    // folder there while the store starts. The variable is put back before the checks.
    qputenv("TMPDIR", PathOf("tmp").toLocal8Bit());
    ASSERT_TRUE(WriteBytes(PathOf("tmp/Kinejump/Planted/main.xml"), "<KinejumpExperiment/>"));
    StartStore(true);
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
    EXPECT_EQ(Names(), QStringList({"Create", "Untitled 1"}));
    EXPECT_TRUE(QFileInfo::exists(PathOf("tmp/Kinejump/Planted/main.xml")));
}

TEST_F(LibraryStoreTest, OpeningANameTheLibraryLacksChangesNothing)
{
    StartStore(true);
    const QString staging = Staging();
    // An unknown name, one with a path in it and an empty one: each has to be turned down before
    // the current document, staging path or flags change.
    for (const char* name : {"Missing", "../Untitled 1", ""})
    {
        EXPECT_FALSE(manager->OpenDocument(QString::fromUtf8(name))) << name;
        EXPECT_EQ(manager->GetCurrentDocumentName(), "Untitled 1") << name;
        EXPECT_EQ(Staging(), staging) << name;
        EXPECT_FALSE(OpeningSetting()) << name;
        EXPECT_FALSE(manager->IsOpeningDocument()) << name;
    }
    EXPECT_TRUE(manager->OpenDocument(QStringLiteral("Untitled 1")));
    // The URL names no local file, so there is nothing the store could open.
    EXPECT_FALSE(manager->OpenDocument(QUrl("https://example.invalid/a.kj")));
}

TEST_F(LibraryStoreTest, ImportsTakeAFreeNameAndAFailedOneLeavesNoFolder)
{
    StartStore(true);
    ASSERT_TRUE(WriteBytes(Staging() + "/data/a.tmp", "abc"));
    TextDocument::Content() = "<KinejumpExperiment><DataSet FileName=\"data/a.tmp\"/></KinejumpExperiment>";
    // Takes the first free name, both on disk and in the model, so importing "Untitled 1" has to
    // go one step further, to "Untitled 1 - Copy - Copy".
    QDir().mkpath(Base() + "/Untitled 1 - Copy");
    manager->GetModel()->AddDocument(std::make_unique<TextDocument>("Untitled 1 - Copy"));
    {
        QDomDocument xml;
        // Save fills `xml` and writes main.xml; ArchiveDocument then packs from that same
        // description into the documents folder, from which imports are offered.
        manager->GetModel()->GetCurrentDocument()->Save(xml);
        manager->ArchiveDocument(manager->GetModel()->GetCurrentDocument(), xml,
                                 PathOf("docs/Untitled 1.kj"));
    }
    ASSERT_TRUE(KavriTest::MakeHostileArchives(PathOf("docs"), {"parent_folder"}));
    // The archive just made and "parent_folder.kj": an archive is listed by its extension, before
    // its content is judged.
    EXPECT_EQ(manager->GetImportDocumentNames().size(), 2);

    const QString staging = Staging();
    manager->ImportDomument("Untitled 1.kj");
    EXPECT_TRUE(Names().contains("Untitled 1 - Copy - Copy"));
    EXPECT_EQ(ReadBytes(Base() + "/Untitled 1 - Copy - Copy/data/a.tmp"), QByteArray("abc"));
    // An import adds a document without switching to it, so the staging path has to be the earlier
    // one again, after a failed import as well.
    EXPECT_EQ(manager->GetCurrentDocumentName(), "Untitled 1");
    EXPECT_EQ(Staging(), staging);

    const QStringList before = TreeOf(Base());
    EXPECT_THROW(manager->ImportDomument("parent_folder.kj"), FileException);
    EXPECT_EQ(TreeOf(Base()), before);
    EXPECT_EQ(Staging(), staging);
    // The path leads to the very archive imported above, yet nothing is added: a name with folders
    // in it is not accepted.
    manager->ImportDomument("../docs/Untitled 1.kj");
    EXPECT_EQ(TreeOf(Base()), before);
}
} // namespace

namespace
{
TEST_F(LibraryStoreTest, TheDocumentForAnExportIsTheCurrentOrTheOneSelected)
{
    StartStore(true);
    ZAppDocumentModel* model = manager->GetModel();
    TextDocument::Content() = "<KinejumpExperiment><Current/></KinejumpExperiment>";
    QDomDocument xml;
    // With nothing selected the current document is taken, and `xml` is filled from Content().
    EXPECT_EQ(manager->PrepareDocumentForStaging(xml), model->GetCurrentDocument());
    EXPECT_FALSE(xml.documentElement().firstChildElement("Current").isNull());

    // This document's description exists on disk alone. Finding <Other/> further down shows it was
    // read from its main.xml and not from Content(), which still says <Current/>.
    ASSERT_TRUE(WriteBytes(Base() + "/Other/main.xml", "<KinejumpExperiment><Other/></KinejumpExperiment>"));
    model->AddDocument(std::make_unique<TextDocument>("Other"));
    const int other = model->rowCount() - 1;
    ASSERT_TRUE(model->setData(model->index(other), true, ZAppDocumentModel::IsItemSelectedRole));
    QDomDocument selected;
    EXPECT_EQ(manager->PrepareDocumentForStaging(selected), model->GetDocument(other));
    EXPECT_FALSE(selected.documentElement().firstChildElement("Other").isNull());

    // Row 1 is "Untitled 1". It is now selected along with "Other", and with two selected there is
    // no single document to answer, hence null.
    ASSERT_TRUE(model->setData(model->index(1), true, ZAppDocumentModel::IsItemSelectedRole));
    QDomDocument two;
    EXPECT_EQ(manager->PrepareDocumentForStaging(two), nullptr);
}

TEST_F(LibraryStoreTest, ASavePicturesTheWindowAsTheThumbnail)
{
    QWidget window;
    window.resize(400, 300);
    // 208 by 156 has the same 4:3 shape as the 400 by 300 window, so the whole size can be reached
    // without distortion.
    ZAppDocumentManager::sThumbNailWidth = 208;
    ZAppDocumentManager::sThumbNailHeight = 156;
    // Built here and not through StartStore, which passes no window and so leaves picturing off.
    manager = std::make_unique<KavriTest::TextDocumentManager>(true, &window);
    manager->Initialize();
    ASSERT_TRUE(manager->SaveDocument());
    const QImage thumbnail(Staging() + "/thumbnail.png");
    EXPECT_EQ(thumbnail.size(), QSize(208, 156));

    // A window too small to picture gives no thumbnail and no failure.
    QFile::remove(Staging() + "/thumbnail.png");
    // A pixmap of size zero is null, so PictureWindow answers false. The earlier thumbnail was
    // removed first, so it cannot be mistaken for a new one.
    window.resize(0, 0);
    EXPECT_TRUE(manager->SaveDocument());
    EXPECT_FALSE(QFileInfo::exists(Staging() + "/thumbnail.png"));
}
} // namespace
