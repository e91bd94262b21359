/*
 * Tests the application object, its main window and its document store inside one process.
 * Documents are opened and saved through the application, which turns the store's exceptions into
 * message boxes, log lines and a result of true or false; catchers for boxes and log lines make
 * these visible to the tests. Managers that throw on demand stand for failing disks and cancelled
 * dialogs, while the real store reads documents written to temporary folders. The application, the
 * snapshot journal, the staging path and the settings outlive a single test, so tests put back or
 * clear what they change.
 */
#include "AppTestSupport.h"
#include "ArchiveTestSupport.h"
#include "Documents/DocumentFiles.h"
#include "EventPump.h"
#include "KJController.h"
#include "KJDocumentManager.h"
#include "KJSiblingLauncher.h"
#include "KJStrings.h"
#include "KJVersion.h"
#include "LanguageFixture.h"
#include "MainWindow.h"
#include "MessageLogCapture.h"
#include "ZAppDocumentManager.h"
#include "ZModuleInstance.h"
#include "ZSettings.h"
#include "ZSnapshotManager.h"
#include "ZToolButton.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QMenu>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QFrame>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <cerrno>
#include <cstring>
#include <memory>

using KJTest::App;

namespace
{
class KinejumpAppTest : public KJTest::LanguageFixture
{
protected:
    void SetUp() override
    {
        LanguageFixture::SetUp();
        UseLanguage(QStringLiteral("enu"));
    }
    // Removes the manager that a test installed, so that the next test starts without one. The
    // test of an application without a manager depends on this.
    void TearDown() override
    {
        App().SetDocumentManager(nullptr);
        LanguageFixture::TearDown();
    }
};

// The application's store with its one document, so that its staging folder is its own.
class KJStore : public KJDocumentManager
{
public:
    KJStore() : KJDocumentManager(false, false, nullptr) { CreateDocument(); }
};

// Records what each progress dialog looked like when the store asked for it.
class RecordingWindow : public MainWindow
{
public:
    RecordingWindow() : MainWindow(QString(), nullptr)
    {
        // The check timer fired below finds no motion device: its warning is answered here.
        SetSensorWarningRunner([](const ExperimentUID&, bool, const QString&, const QString&) { return -1; });
    }

    // Lets the real window build the dialog and then records its state on the spot, because the
    // dialog and overlay are gone by the time the open returns to the test.
    QProgressDialog* GetProgressDialog(bool cancellable, QString& title, QString& cancelText) override
    {
        QProgressDialog* dialog = MainWindow::GetProgressDialog(cancellable, title, cancelText);
        // A dialog that cannot be cancelled has no button, so a null result is recorded as an
        // empty text.
        auto* cancel = dialog->findChild<QPushButton*>();
        labels << dialog->labelText();
        cancelTexts << (cancel != nullptr ? cancel->text() : QString());
        overlayCovered = GetOverlay()->isVisible() && GetOverlay()->geometry() == rect();
        QString otherTitle;
        QString otherCancel;
        // A second request while a dialog is open must return the same one and leave its label
        // alone. Cancellable is inverted on purpose, since this would otherwise switch the label
        // between opening and saving.
        secondCallSame = MainWindow::GetProgressDialog(!cancellable, otherTitle, otherCancel) == dialog &&
                         dialog->labelText() == labels.last();
        if (IsCheckTimerRunning())
        {
            const int timer = GetCheckTimerId();
            // sendEvent delivers synchronously and does not take ownership, so the event can live
            // on the stack and the timer's effect can be checked in the next statement.
            QTimerEvent tick(timer);
            QCoreApplication::sendEvent(this, &tick);
            // The same timer id afterwards means that the tick neither stopped the timer nor
            // replaced it.
            checkPostponed = GetCheckTimerId() == timer;
        }
        return dialog;
    }

    QStringList labels;
    QStringList cancelTexts;
    bool overlayCovered = false;
    bool secondCallSame = false;
    // The check timer fired while the store was opening and kept running.
    bool checkPostponed = false;
};
} // namespace

TEST(KinejumpVersionTest, ReadsUpToFourDecimalComponents)
{
    EXPECT_EQ(KJVersion::Program().ToString(), "2.2.0.2");
    // A component that is not a number counts as zero and the ones after it are still read, so
    // 3.x.7 becomes 3.0.7.0. Missing components are zero too, and a fifth is dropped.
    EXPECT_EQ(KJVersion::Parse(QStringLiteral("3.x.7")).ToString(), "3.0.7.0");
    EXPECT_EQ(KJVersion::Parse(QStringLiteral("1.2.3.4.5")).ToString(), "1.2.3.4");
    EXPECT_EQ(KJVersion::Parse(QString()).ToString(), "0.0.0.0");
}

TEST_F(KinejumpAppTest, NamesTheOrganisationAndProgramAndKeepsItsDataFolderPrivate)
{
    EXPECT_EQ(QCoreApplication::organizationName(), "KAVRI");
    EXPECT_EQ(QCoreApplication::applicationName(), "Kinejump");
    const QString common = ZModuleInstance::GetCommonAppPath().absolutePath();
    EXPECT_EQ(common, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/KAVRI/Kinejump"));
    // The log's folder is the toolkit's data folder of the program, beside its caches.
    EXPECT_EQ(common, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
              QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                  QStringLiteral("/KAVRI/Kinejump"));
    // Masks out the rights of group and others; the result must be zero, so that other users can
    // neither list nor enter the folder.
    EXPECT_EQ(QFileInfo(common).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_EQ(ZModuleInstance::GetResourcePath().path(), ":/Resources");
    // Both sides are normalised because the path contains a parent step that a plain comparison of
    // strings would trip over.
    EXPECT_EQ(QDir::cleanPath(ZModuleInstance::GetCommonResourcePath()),
              QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources")));
}

TEST_F(KinejumpAppTest, FileErrorsNameTheFileAndTheCauseOrTheTextOfTheirCode)
{
    // One of the program's own codes has a fixed text, while an ordinary errno value takes the
    // system's wording, which depends on the locale and is therefore computed here as well.
    EXPECT_EQ(KinejumpApp::FileErrorText(FileException::kInappropriateFileType),
              "Inappropriate file type or format");
    EXPECT_EQ(KinejumpApp::FileErrorText(ENOSPC), QString::fromLocal8Bit(std::strerror(ENOSPC)));

    KJTest::MessageBoxCatcher catcher;
    App().ShowFileError(QStringLiteral("/d/a.kj"), FileException::kInappropriateFileType);
    // A cause passed as the third argument replaces the text of the code, so the box shows
    // "data/x.tmp: full" and not the message for ENOSPC.
    App().ShowFileError(QStringLiteral("/d/b.kj"), ENOSPC, QStringLiteral("data/x.tmp: full"));
    ASSERT_EQ(catcher.boxes.size(), 2);
    EXPECT_EQ(catcher.boxes[0].first, "Kinejump Error");
    EXPECT_EQ(catcher.boxes[0].second, "/d/a.kj\n\nInappropriate file type or format");
    EXPECT_EQ(catcher.boxes[1].second, "/d/b.kj\n\ndata/x.tmp: full");
}

TEST_F(KinejumpAppTest, WithoutDocumentManagerOpenSucceedsAndSaveFails)
{
    // Without a manager there is nothing that could fail to open, so the result is true; a save
    // must report false, since nothing was written.
    EXPECT_TRUE(App().OpenExperiment(QStringLiteral("/nowhere/a.kj")));
    EXPECT_FALSE(App().SaveExperiment(QStringLiteral("/nowhere/a.kj")));
}

TEST_F(KinejumpAppTest, ACancelledOpenOrSaveFailsSilently)
{
    auto* manager = new KJTest::ThrowingManager;
    // The manager runs this function in place of real work, so the exception takes the same way
    // through the application as one from a store.
    manager->fail = [] { throw ProgressCancelException(); };
    App().SetDocumentManager(manager);
    KJTest::MessageBoxCatcher catcher;
    KavriTest::MessageLogCapture log;

    EXPECT_FALSE(App().OpenExperiment(QStringLiteral("/nowhere/a.kj")));
    EXPECT_FALSE(App().SaveExperiment(QStringLiteral("/nowhere/a.kj")));
    EXPECT_TRUE(log.Lines().contains(QStringLiteral("Open experiment cancelled!")));
    // A cancel was the user's own wish, so it is logged but shows no box.
    EXPECT_TRUE(catcher.boxes.isEmpty());
}

TEST_F(KinejumpAppTest, AFailedSaveShowsTheSystemsErrorText)
{
    auto* manager = new KJTest::ThrowingManager;
    manager->fail = [] { throw FileException(ENOSPC); };
    App().SetDocumentManager(manager);
    KJTest::MessageBoxCatcher catcher;

    EXPECT_FALSE(App().SaveExperiment(QStringLiteral("/nowhere/a.kj")));
    ASSERT_EQ(catcher.boxes.size(), 1);
    EXPECT_EQ(catcher.boxes[0].second, "/nowhere/a.kj\n\n" + QString::fromLocal8Bit(std::strerror(ENOSPC)));

    // With the failure taken away the same manager succeeds, which shows that the failed save left
    // no lasting state in the application.
    manager->fail = nullptr;
    EXPECT_TRUE(App().SaveExperiment(QStringLiteral("/nowhere/a.kj")));
    EXPECT_TRUE(App().OpenExperiment(QStringLiteral("/nowhere/a.kj")));
}

TEST_F(KinejumpAppTest, TheStoreKeepsThePathOfTheLastDocumentOpenedOrSavedAndForgetsItOnFailure)
{
    auto* manager = new KJTest::Throwing<KJStore>;
    App().SetDocumentManager(manager);
    KJTest::MessageBoxCatcher catcher;
    const std::function<void()> cancel = [] { throw ProgressCancelException(); };
    const std::function<void()> noSpace = [] { throw FileException(ENOSPC); };
    struct Step
    {
        const char* name;
        bool save;
        std::function<void()> fail;
        const char* path;
        const char* remembered;
    };
    // The steps build on each other: each starts with the path its predecessor left. After
    // "opened" the store remembers b.kj, and the cancelled save to c.kj must clear it and not fall
    // back to b.kj.
    const Step steps[] = {{"saved", true, nullptr, "/d/a.kj", "/d/a.kj"},
                          {"open failed", false, noSpace, "/d/b.kj", ""},
                          {"opened", false, nullptr, "/d/b.kj", "/d/b.kj"},
                          {"save cancelled", true, cancel, "/d/c.kj", ""},
                          {"saved again", true, nullptr, "/d/c.kj", "/d/c.kj"},
                          {"open cancelled", false, cancel, "/d/d.kj", ""}};
    for (const Step& step : steps)
    {
        manager->fail = step.fail;
        const QString path = QString::fromLatin1(step.path);
        const bool done = step.save ? App().SaveExperiment(path) : App().OpenExperiment(path);
        // A step without a failure function must succeed and one with it must fail.
        EXPECT_EQ(done, step.fail == nullptr) << step.name;
        EXPECT_EQ(manager->GetOpenedDocumentPath(), QString::fromLatin1(step.remembered)) << step.name;
    }
    // Three steps fail, but two of them are cancellations and stay silent, so one box remains.
    EXPECT_EQ(catcher.boxes.size(), 1) << "only the failed open shows its error";

    // A store that opened nothing leaves no path for Save to write the current activity over.
    manager->fail = nullptr;
    // The store now answers false without throwing, a third way to fail beside error and cancel.
    manager->answer = false;
    EXPECT_FALSE(App().OpenExperiment(QStringLiteral("/d/e.kj")));
    EXPECT_EQ(manager->GetOpenedDocumentPath(), QString());
}

TEST_F(KinejumpAppTest, OpeningAFileThatIsNoDocumentShowsProgressThenItsError)
{
    QTemporaryDir dir;
    // The file exists but is empty, so opening the file itself works and the failure comes from
    // its content.
    const QString notes = QDir(dir.path()).filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    RecordingWindow window;
    // The window must be shown, because a child such as the overlay counts as visible only when
    // its window is.
    window.show();
    App().SetDocumentManager(new KJTest::StoreManager);
    KJTest::MessageBoxCatcher catcher;
    KavriTest::MessageLogCapture log;

    EXPECT_FALSE(App().OpenExperiment(notes));
    EXPECT_EQ(window.labels, QStringList{"Opening"});
    EXPECT_EQ(window.cancelTexts, QStringList{"Cancel"});
    EXPECT_TRUE(window.overlayCovered);
    EXPECT_TRUE(window.secondCallSame);
    EXPECT_TRUE(window.checkPostponed) << "the sensor check waits for the open";
    // After a failed open the dialog and the overlay must be gone, or the window would stay
    // blocked behind them.
    EXPECT_EQ(window.GetProgressHelper().GetCurrentDialog(), nullptr);
    EXPECT_FALSE(window.GetOverlay()->isVisible());
    // The log keeps the numeric code, while the box shows the user its text.
    EXPECT_TRUE(
        log.Lines().contains(QStringLiteral("Open experiment file exception! System Error code = 79")));
    ASSERT_EQ(catcher.boxes.size(), 1);
    EXPECT_EQ(catcher.boxes[0].second, notes + "\n\nInappropriate file type or format");
}

// Without room for the built-in activity the game would start without a challenge: the user reads why.
TEST_F(KinejumpAppTest, ABuiltInActivityThatDoesNotFitOnTheDiskIsReported)
{
    App().SetDocumentManager(new KJStore);
    RecordingWindow window;
    KJTest::MessageBoxCatcher catcher;
    // The query is replaced so that the disk appears to have no room at all, whatever the test
    // machine has.
    App().GetDocumentManager()->SetFreeSpaceQuery(KavriTest::FreeSpace(0));
    window.InitializeNewDocument();
    // An empty function takes the replacement away. It is done before the assertion, so a failing
    // test does not leave the store without space.
    App().GetDocumentManager()->SetFreeSpaceQuery({});
    ASSERT_EQ(catcher.boxes.size(), 1);
    EXPECT_EQ(catcher.boxes[0].first, "Kinejump Error");
    // The activity's 167 KB count as 1 MB.
    EXPECT_EQ(catcher.boxes[0].second,
              KJStrings::Text(KJStrings::DiskFull)
                  .arg(KavriTest::LeftToRight(ZModuleInstance::GetExperimentStagingPath().absolutePath()),
                       "1", "0"));
    // With room again the same call adds no box: the count stays at the one from before.
    window.InitializeNewDocument();
    EXPECT_EQ(catcher.boxes.size(), 1);
}

TEST_F(KinejumpAppTest, ADocumentNestedTooDeepIsRefusedAsDamaged)
{
    QTemporaryDir dir;
    struct Row
    {
        const char* name;
        int depth;
        bool closed;
    };
    // Two depths with proper end tags and one that just breaks off. The last must be refused for
    // its depth while it is read, without the reader ever reaching an end.
    const Row rows[] = {
        {"20,000 deep", 20000, true}, {"35,000 deep", 35000, true}, {"10^6 deep", 1000000, false}};
    App().SetDocumentManager(new KJStore);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The root element counts as a level too, so a row of 20,000 nests 20,001 elements.
        QByteArray main = "<KinejumpExperiment>" + QByteArray("<a>").repeated(row.depth);
        if (row.closed)
            main += QByteArray("</a>").repeated(row.depth) + "</KinejumpExperiment>";
        const QString path = QDir(dir.path()).filePath(QStringLiteral("deep.kj"));
        KJTest::WriteDocument(path, main);
        KJTest::MessageBoxCatcher catcher;
        KavriTest::MessageLogCapture log;
        EXPECT_FALSE(App().OpenExperiment(path));
        ASSERT_EQ(catcher.boxes.size(), 1);
        EXPECT_EQ(catcher.boxes[0].second, path + "\n\n" + ZAppDocumentManager::sDamagedDocumentText);
        // The box has the same text for each damaged document, so only the log proves that the
        // nesting limit was the reason.
        EXPECT_FALSE(log.Lines().filter(QStringLiteral("nested deeper than")).isEmpty());
    }
}

// Documents of a few hundred kilobytes that once held the program for minutes or took it a gigabyte.
TEST_F(KinejumpAppTest, ADocumentBeyondWhatTheProgramWritesIsRefusedPromptly)
{
    QTemporaryDir dir;
    QByteArray attributes = "<KinejumpExperiment><DataRepository";
    // Each attribute gets its own name, a0 to a199999, because a repeated name would already make
    // the XML invalid and hide the limit under test.
    for (int i = 0; i < 200000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    attributes += "/></KinejumpExperiment>";
    struct Row
    {
        const char* name;
        QByteArray main;
        const char* problem;
        QString cause;
    };
    const Row rows[] = {
        {"200,000 attributes on one element", attributes, "more than 256 attributes",
         ZAppDocumentManager::sDamagedDocumentText},
        // The tree's cap is a document's limit, which the message names.
        {"4,150,000 elements",
         "<KinejumpExperiment>" + QByteArray("<a/>").repeated(4150000) + "</KinejumpExperiment>",
         "more than 1000000 elements",
         QStringLiteral("\u202Amain.xml\u202C: more than the 1,000,000 elements and attributes an activity's "
                        "description may hold.")}};
    App().SetDocumentManager(new KJStore);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("large.kj"));
        KJTest::WriteDocument(path, row.main);
        KJTest::MessageBoxCatcher catcher;
        KavriTest::MessageLogCapture log;
        // Started after the document was written, so that only the open is measured. The limit is
        // scaled for slower test set-ups.
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(App().OpenExperiment(path));
        EXPECT_LT(timer.elapsed(), KavriTest::Scaled(5000));
        ASSERT_EQ(catcher.boxes.size(), 1);
        EXPECT_EQ(catcher.boxes[0].second, path + "\n\n" + row.cause);
        // Names the limit that was hit, so a refusal for another reason does not pass.
        EXPECT_FALSE(log.Lines().filter(QLatin1String(row.problem)).isEmpty())
            << qPrintable(log.Lines().join('\n'));
    }
}

TEST_F(KinejumpAppTest, AReferenceToNoFileOfTheDocumentIsDroppedAtOpenToldOnceAndTheDocumentSavesAgain)
{
    QTemporaryDir dir;
    QByteArray png;
    {
        // The block ends the buffer's life before the bytes are used as a member of the document.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QPixmap picture(4, 4);
        picture.fill(Qt::red);
        picture.save(&buffer, "PNG");
    }
    // Builds one journal record whose image is named by the given reference; title and reference
    // are inserted as they are, so neither may contain XML special characters.
    const auto snapshot = [](const char* title, const QString& image)
    {
        return QStringLiteral("<Snapshot SnapshotTitle=\"%1\" SnapshotDateTime=\"1600000000\" "
                              "SnapshotAnnotation=\"\"><SnapshotImage FileName=\"%2\"/></Snapshot>")
            .arg(QLatin1String(title), image);
    };
    App().SetDocumentManager(new KJStore);
    ZSnapshotManager* snapshots = ZSnapshotManager::Instance();
    // The references cover a step upwards, an absolute path, a step upwards behind a valid folder,
    // a member that is not an image, and a well-formed image name for which the document has no
    // member.
    for (const QString& reference : {QStringLiteral("../outside.png"), QStringLiteral("/etc/passwd"),
                                     QStringLiteral("images/../../outside.png"), QStringLiteral("main.xml"),
                                     QStringLiteral("images/JournalSnapshot7.png")})
    {
        SCOPED_TRACE(qPrintable(reference));
        // The journal is a single shared object that opening a new document store does not
        // replace, so records of the previous round would falsify the counts.
        snapshots->ClearSnapshots();
        const QString path = QDir(dir.path()).filePath(QStringLiteral("hostile.kj"));
        // One record points to an image that is present and the other to the reference under test,
        // so the round shows both that the bad one is dropped and that the good one survives.
        KJTest::WriteDocument(path,
                              ("<KinejumpExperiment><SnapshotManager NextSnapshotIndex=\"8\">" +
                               snapshot("Kept", QStringLiteral("images/JournalSnapshot0.png")) +
                               snapshot("Lost", reference) + "</SnapshotManager></KinejumpExperiment>")
                                  .toUtf8(),
                              {{QStringLiteral("images/JournalSnapshot0.png"), png}});
        KJTest::MessageBoxCatcher catcher;
        KavriTest::MessageLogCapture log;
        // A dropped reference is a repair and not a failure: the open returns true and the box
        // only informs.
        ASSERT_TRUE(App().OpenExperiment(path));
        ASSERT_EQ(catcher.boxes.size(), 1);
        EXPECT_EQ(catcher.boxes[0].first, "Kinejump");
        // The reference left out is named, reading left to right whatever the language.
        EXPECT_EQ(catcher.boxes[0].second, KJDocumentManager::FileFailureMessage(
                                               path, KJStrings::Text(KJStrings::DocumentRepaired) + "\n\n" +
                                                         QChar(0x202A) + reference + QChar(0x202C)));
        EXPECT_EQ(log.Lines().filter(QStringLiteral("dropped the reference")).size(), 1);
        EXPECT_EQ(snapshots->GetSnapshotCount(), 2) << "the record stays, without its image";

        const QString saved = QDir(dir.path()).filePath(QStringLiteral("saved.kj"));
        // The saved file must no longer mention the reference and must carry only the image that
        // was kept; otherwise the notice would return at each open.
        ASSERT_TRUE(App().SaveExperiment(saved));
        EXPECT_EQ(catcher.boxes.size(), 1);
        EXPECT_FALSE(KJTest::MainXmlOf(saved).contains(reference.toUtf8()));
        EXPECT_EQ(KJTest::FilesOf(saved).keys(), QStringList{"images/JournalSnapshot0.png"});
        // Cleared again so that the second open has to read the records from the saved file.
        snapshots->ClearSnapshots();
        ASSERT_TRUE(App().OpenExperiment(saved));
        EXPECT_EQ(catcher.boxes.size(), 1) << "a whole document is not reported repaired";
    }
    snapshots->ClearSnapshots();
}

TEST_F(KinejumpAppTest, ARepairNoticeNamesAFewFilesEachShortAndWithoutControls)
{
    QStringList leftOut;
    // Five more entries than the notice names, so that the cut and its mark are exercised.
    for (int i = 0; i < KJDocumentManager::kRepairsNamed + 5; ++i)
        leftOut << QStringLiteral("data/Z_0000abcd_%1.tmp").arg(i);
    // Holds a character that reverses the reading direction and a line break. Unreplaced, the
    // first would garble the notice and the second would add a line to the count below.
    leftOut[1] = QStringLiteral("images/a\u202Eb\nc.png");
    leftOut[2] = QString(500, QLatin1Char('x'));
    const QString message = KJDocumentManager::RepairedDocumentMessage(QStringLiteral("/tmp/a.kj"), leftOut);
    const QStringList lines = message.split('\n');
    // The file, a blank, the sentence, a blank, the names and the mark that more were left out.
    ASSERT_EQ(lines.size(), 4 + KJDocumentManager::kRepairsNamed + 1);
    EXPECT_EQ(lines[2], KJStrings::Text(KJStrings::DocumentRepaired));
    EXPECT_EQ(lines[4], QChar(0x202A) + leftOut[0] + QChar(0x202C));
    // Each control character becomes one replacement character, and the name is wrapped in a
    // left-to-right embedding and its end mark.
    EXPECT_EQ(lines[5], QChar(0x202A) + QStringLiteral("images/a\uFFFDb\uFFFDc.png") + QChar(0x202C));
    // The name of 500 characters has to be shortened; the bound leaves room for the embedding
    // marks.
    EXPECT_LT(lines[6].size(), 130);
    EXPECT_EQ(lines.last(), QString(QChar(0x2026)));
    // The first entry beyond the limit must not appear, which together with the line count fixes
    // where the list is cut.
    EXPECT_FALSE(message.contains(leftOut[KJDocumentManager::kRepairsNamed]));
}

TEST_F(KinejumpAppTest, ASaveProgressDialogHasNoCancelButton)
{
    RecordingWindow window;
    window.show();
    // The title is an output: the text given here has to be overwritten by the window.
    QString title = QStringLiteral("ignored");
    QString cancel;
    QProgressDialog* dialog = window.GetProgressDialog(false, title, cancel);
    EXPECT_EQ(title, "Saving");
    EXPECT_EQ(cancel, "Cancel");
    EXPECT_EQ(dialog->labelText(), "Saving");
    // The cancel text is filled in regardless, so only the missing button shows that a save cannot
    // be interrupted.
    EXPECT_EQ(dialog->findChild<QPushButton*>(), nullptr);
    EXPECT_TRUE(window.overlayCovered);
    // The dialog was requested directly and not through a save, so the test has to remove it
    // itself for the overlay to go.
    window.RemoveProgressDialog();
    EXPECT_FALSE(window.GetOverlay()->isVisible());
}

TEST_F(KinejumpAppTest, AnOpenFileEventNamesTheDocumentToOpen)
{
    const QString before = App().GetDocumentToOpen();
    // A posted event is owned and deleted by the event queue, so it must come from the heap. It is
    // delivered by the processEvents call that follows.
    QCoreApplication::postEvent(&App(), new QFileOpenEvent(QStringLiteral("/Users/me/a.kj")));
    QCoreApplication::processEvents();
    EXPECT_EQ(App().GetDocumentToOpen(), "/Users/me/a.kj");
    // Reading the command line again replaces the document named by the event, which restores the
    // shared application for the tests that follow.
    App().ReadCommandLine(QCoreApplication::arguments());
    EXPECT_EQ(App().GetDocumentToOpen(), before);
}

TEST_F(KinejumpAppTest, TheJournalIsCountedSavedAndEmptiedWhenTheResetsComplete)
{
    QTemporaryDir staging;
    // The staging path is global to the program, so it is remembered here and put back at the end
    // of the test.
    const QDir oldStaging = ZModuleInstance::GetExperimentStagingPath();
    ZModuleInstance::SetExperimentStagingPath(QDir(staging.path()));
    ZModuleInstance::CreateStagingSubDirectories();
    RecordingWindow window;
    ZSnapshotManager* snapshots = ZSnapshotManager::Instance();
    // The snapshot is added to the shared journal directly, so the window learns of it only
    // through the update call below.
    ASSERT_TRUE(snapshots->AddSnapshot(QPixmap(8, 8), QStringLiteral("Run 1"), QDateTime::currentDateTime()));
    window.UpdateSnapshotCount();
    EXPECT_EQ(window.GetSnapshotCounter()->text(), "1");
    EXPECT_FALSE(window.GetSnapshotCounter()->isHidden());

    QDomDocument document;
    QDomElement workspace = document.createElement(QStringLiteral("Workspace"));
    window.Save(workspace);
    const QDomElement journal = workspace.firstChildElement(QStringLiteral("Journal"));
    // The count is stored beside the records, and both have to agree.
    EXPECT_EQ(journal.attribute(QStringLiteral("SnapshotCount")), "1");
    EXPECT_EQ(journal.elementsByTagName(QStringLiteral("Snapshot")).size(), 1);

    window.ResetWorkspace();
    // Resetting takes two steps: ResetWorkspace leaves the journal in place, and ResetCompleted
    // empties it and hides the counter.
    EXPECT_EQ(snapshots->GetSnapshotCount(), 1) << "the journal goes only once every subsystem was reset";
    window.ResetCompleted();
    EXPECT_EQ(snapshots->GetSnapshotCount(), 0);
    EXPECT_TRUE(window.GetSnapshotCounter()->isHidden());
    ZModuleInstance::SetExperimentStagingPath(oldStaging);
}

TEST_F(KinejumpAppTest, TheGamesAndTheDeviceFeedbacksSignalsReachTheWindowsSlots)
{
    // The window belongs to this test alone, so the connections that are taken apart below are
    // missed by no other test.
    MainWindow window(QString(), nullptr);
    KJController* controller = window.GetController();
    ASSERT_NE(controller, nullptr);
    // Only a connection that exists can be taken away.
    EXPECT_TRUE(QObject::disconnect(controller, &KJController::ChangeStateOfToolBar, &window,
                                    &MainWindow::UpdateToolState));
    EXPECT_TRUE(QObject::disconnect(controller, &KJController::MotionSensorConnected, &window,
                                    &MainWindow::MotionSensorConnected));
    EXPECT_TRUE(QObject::disconnect(controller, &KJController::MotionSensorDisconnected, &window,
                                    &MainWindow::MotionSensorDisconnected));
    EXPECT_TRUE(QObject::disconnect(controller, &KJController::FirmwareUpdateRequest, &window,
                                    &MainWindow::ShowFirmwareUpdateRequest));
    EXPECT_TRUE(QObject::disconnect(controller, &KJController::FirmwareUpdateStatus, &window,
                                    &MainWindow::ShowFirmwareUpdateStatus));
    // Here the window is sender and receiver at once: the signal leads back to a slot of its own.
    EXPECT_TRUE(QObject::disconnect(&window, &MainWindow::ShowLostConnectionDialog, &window,
                                    &MainWindow::SlotShowLostConnectionDialog));
    EXPECT_TRUE(QObject::disconnect(&window, &MainWindow::ReestablishBLEConnectionSignal, &window,
                                    &MainWindow::ReestablishBLEConnectionSlot));
}

TEST_F(KinejumpAppTest, AShareEntryIsUsableOnlyWhenItsSiblingApplicationIsInstalled)
{
    QTemporaryDir folder;
    const QString installed = QDir(folder.path()).filePath(QStringLiteral("sibling.desktop"));
    QFile desktop(installed);
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    // The entry has a command and a version; a path to a file that does not exist stands for a
    // sibling that is not installed.
    desktop.write("[Desktop Entry]\nExec=/bin/true %f\nX-KAVRI-Version=2.1\n");
    desktop.close();
    const QString missing = QDir(folder.path()).filePath(QStringLiteral("none.desktop"));
    using Sibling = KJSiblingLauncher::Sibling;
    struct Case
    {
        const char* name;
        QString glintora;
        QString summitor;
    };
    const Case cases[] = {{"Glintora only", installed, missing},
                          {"Summitor only", missing, installed},
                          {"neither", missing, missing}};
    for (const Case& row : cases)
    {
        // The paths are written before the window is created, and each row gets a new window, so
        // its share menu is built from this row's settings.
        ZSettings().setValue(KJSiblingLauncher::SettingKey(Sibling::Glintora), row.glintora);
        ZSettings().setValue(KJSiblingLauncher::SettingKey(Sibling::Summitor), row.summitor);
        MainWindow window(QString(), nullptr);
        QList<QAction*> share;
        for (ZToolButton* button : window.GetToolBar()->findChildren<ZToolButton*>())
        {
            // The share button is recognised only by a menu of exactly three entries. Another menu
            // of that size, or a fourth share entry, would make this search find the wrong list or
            // none.
            if (button->menu() != nullptr && button->menu()->actions().size() == 3)
                share = button->menu()->actions();
        }
        // Stops the test before the indexed accesses below when no such menu was found.
        ASSERT_EQ(share.size(), 3) << row.name;
        EXPECT_TRUE(share[0]->isEnabled()) << row.name << ": the text export needs no sibling";
        EXPECT_EQ(share[1]->isEnabled(), row.glintora == installed) << row.name;
        EXPECT_EQ(share[2]->isEnabled(), row.summitor == installed) << row.name;
    }
    // The settings outlive the test, so the sibling entries are removed and do not reach the tests
    // that follow.
    ZSettings().remove(QStringLiteral("Siblings"));
}
