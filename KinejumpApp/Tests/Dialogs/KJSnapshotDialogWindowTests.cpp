/*
 * Checks the snapshot journal: browsing, deleting, saving, printing and copying. Snapshots are
 * single-colour pictures held by the global ZSnapshotManager, so one pixel is enough to tell which
 * picture is shown, staged or written. The window tests work the QML dialog by its buttons, while
 * the data tests call KJSnapshotDialogData directly. ScriptedSystemDialogs answers the file and
 * print dialogs and records what they were asked. The manager, the staging path and the image
 * folder setting are shared by the whole process, so the fixture resets them before and after each
 * test.
 */
#include "DialogWindowFixture.h"
#include "KJSnapshotDialog.h"
#include "KJSnapshotDialogData.h"
#include "KJStrings.h"
#include "ScriptedSystemDialogs.h"
#include "ZModuleInstance.h"
#include "ZResourceManager.h"
#include "ZSettings.h"
#include "ZSnapshot.h"
#include "ZSnapshotManager.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace
{
// The journal over a window of the program's size, with the snapshots staged in a folder of its own.
class KJSnapshotDialogWindowTest : public KJTest::DialogWindowFixture
{
protected:
    void SetUp() override
    {
        DialogWindowFixture::SetUp();
        window.setGeometry(40, 40, 1024, 768);
        mOldStaging = ZModuleInstance::GetExperimentStagingPath();
        // The path has to be set before the subdirectories are created and before any snapshot is
        // added, or the files would land in the previous staging folder.
        ZModuleInstance::SetExperimentStagingPath(QDir(staging.path()));
        ZModuleInstance::CreateStagingSubDirectories();
        ZSnapshotManager::Instance()->ClearSnapshots();
        // Without a remembered folder a save starts in the pictures folder, which the save tests
        // take as their starting point.
        ZSettings().remove(KJSnapshotDialogData::kImageFolderSetting);
    }
    void TearDown() override
    {
        // Cleared while the staging path still points to this test's folder; only then does the
        // old path come back.
        ZSnapshotManager::Instance()->ClearSnapshots();
        ZSettings().remove(KJSnapshotDialogData::kImageFolderSetting);
        ZModuleInstance::SetExperimentStagingPath(mOldStaging);
        DialogWindowFixture::TearDown();
    }

    // The assertion leaves only this helper, so a test whose snapshot was not added goes on and
    // fails at its own checks.
    static void AddSnapshot(const QColor& colour)
    {
        QPixmap pixmap(800, 600);
        pixmap.fill(colour);
        ASSERT_TRUE(
            ZSnapshotManager::Instance()->AddSnapshot(pixmap, QString(), QDateTime::currentDateTime()));
    }
    static QColor StagedColour(int index)
    {
        // Reads the staged file, not the screen, at the middle of its 800 by 600 pixels.
        return QImage(ZSnapshotManager::Instance()->GetSnapShot(index)->GetFileName()).pixelColor(400, 300);
    }
    static bool Enabled(ZAppDialog& dialog, const char* name) { return Item(dialog, name)->isEnabled(); }
    static int CurrentIndex(ZAppDialog& dialog)
    {
        return Item(dialog, "snapshotList")->property("currentIndex").toInt();
    }
    // The colour at the middle of the shown image, once the list has come to rest.
    static QColor ShownColour(ZAppDialog& dialog)
    {
        QQuickItem* list = Item(dialog, "snapshotList");
        KavriTest::PumpUntil([list] { return !list->property("moving").toBool(); });
        KavriTest::PumpFor(450);
        // The middle is turned from list coordinates into scene coordinates, because the grabbed
        // picture covers the whole window and not just the list.
        const QPointF middle = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        return dialog.grabWindow().pixelColor(middle.toPoint());
    }
    static KJSnapshotDialogData* Data(ZAppDialog& dialog)
    {
        // The object is created by the markup, so it is found by its type below the root item.
        // Null if there is none.
        return dialog.rootObject()->findChild<KJSnapshotDialogData*>();
    }
    // Deletes the shown snapshot through the confirmation pop-up, or cancels there.
    static void Delete(ZAppDialog& dialog, bool confirm)
    {
        Click(dialog, "deleteButton");
        QQuickItem* prompt = Item(dialog, "confirmDeletePrompt");
        // Waits for the prompt before clicking in it, and below for its disappearance, so that the
        // next click of a test reaches the dialog's buttons and not the prompt.
        ASSERT_TRUE(KavriTest::PumpUntil([prompt] { return prompt->isVisible(); }));
        Click(dialog, confirm ? "confirmEntry" : "cancelEntry");
        ASSERT_TRUE(KavriTest::PumpUntil([prompt] { return !prompt->isVisible(); }));
    }

    // Removed from disk together with the fixture.
    QTemporaryDir staging;

private:
    QDir mOldStaging;
};

// The same journal without its markup, where no real window is needed.
class KJSnapshotDialogDataTest : public KJSnapshotDialogWindowTest
{
};
} // namespace

TEST_F(KJSnapshotDialogWindowTest, AnEmptyJournalSaysSoWithEveryButtonDisabled)
{
    KAVRI_REQUIRE_WINDOW();
    KJSnapshotDialog dialog(&engine, &window);
    WhileRunning(dialog,
                 [&]
                 {
                     QQuickItem* frame = Item(dialog, "emptyJournalFrame");
                     ASSERT_TRUE(KavriTest::PumpUntil([frame] { return frame->isVisible(); }));
                     // Leaves the dialog time to settle before the button states are read.
                     KavriTest::PumpFor(500);
                     EXPECT_EQ(Item(dialog, "emptyJournalText")->property("text").toString(),
                               "Currently no snapshots.");
                     EXPECT_EQ(dialog.FindPanel()->property("title").toString(), "Journal Snapshots");
                     for (const char* button : {"previousButton", "nextButton", "saveButton", "printButton",
                                                "copyButton", "deleteButton", "shareButton"})
                         EXPECT_FALSE(Enabled(dialog, button)) << button;
                     // Sharing is not just disabled in the empty journal: its button is hidden.
                     EXPECT_FALSE(Item(dialog, "shareButton")->isVisible());
                     Keep(dialog, QStringLiteral("KJSnapshotDialogEmpty"));
                     PressKey(dialog, Qt::Key_Escape);
                 });
    EXPECT_EQ(dialog.exec(), -1);
}

TEST_F(KJSnapshotDialogWindowTest, OpensOnTheNewestAndDeletesOnlyWhatTheUserConfirms)
{
    KAVRI_REQUIRE_WINDOW();
    AddSnapshot(Qt::red);
    AddSnapshot(Qt::green);
    AddSnapshot(Qt::blue);
    KJSnapshotDialog dialog(&engine, &window);
    // Counts one signal for each deletion that really happens. Three are confirmed and one is
    // cancelled, so it ends at 3.
    QSignalSpy counts(&dialog, &KJSnapshotDialog::UpdateSnapshotCount);
    WhileRunning(dialog,
                 [&]
                 {
                     // With three snapshots the newest has index 2, so there is a previous one but
                     // no next one.
                     ASSERT_TRUE(KavriTest::PumpUntil([&] { return CurrentIndex(dialog) == 2; }));
                     EXPECT_EQ(ShownColour(dialog), QColor(Qt::blue));
                     Keep(dialog, QStringLiteral("KJSnapshotDialogThree"));
                     EXPECT_FALSE(Enabled(dialog, "nextButton"));
                     EXPECT_TRUE(Enabled(dialog, "previousButton"));

                     Click(dialog, "previousButton");
                     EXPECT_EQ(CurrentIndex(dialog), 1);
                     EXPECT_EQ(ShownColour(dialog), QColor(Qt::green));
                     EXPECT_TRUE(Enabled(dialog, "nextButton"));

                     // Cancelled in the prompt: the manager keeps all three and no signal is sent.
                     Delete(dialog, false);
                     EXPECT_EQ(ZSnapshotManager::Instance()->GetSnapshotCount(), 3);
                     EXPECT_EQ(counts.count(), 0);

                     // Removes green at index 1. Red stays at 0 and blue moves from 2 to 1, which
                     // the staged files confirm.
                     Delete(dialog, true);
                     ASSERT_EQ(ZSnapshotManager::Instance()->GetSnapshotCount(), 2);
                     EXPECT_EQ(counts.count(), 1);
                     EXPECT_EQ(StagedColour(0), QColor(Qt::red));
                     EXPECT_EQ(StagedColour(1), QColor(Qt::blue));

                     // Removes blue, now the last one at index 1. The current index has to step
                     // back to 0, where red is.
                     Delete(dialog, true);
                     EXPECT_EQ(CurrentIndex(dialog), 0);
                     // The picture follows the index a frame later, later still under a sanitizer.
                     EXPECT_TRUE(
                         KavriTest::PumpUntil([&] { return ShownColour(dialog) == QColor(Qt::red); }));
                     Delete(dialog, true);
                     EXPECT_EQ(ZSnapshotManager::Instance()->GetSnapshotCount(), 0);
                     EXPECT_EQ(counts.count(), 3);
                     // Deleting the last snapshot has to lead to the same empty view as opening an
                     // empty journal.
                     QQuickItem* frame = Item(dialog, "emptyJournalFrame");
                     EXPECT_TRUE(KavriTest::PumpUntil([frame] { return frame->isVisible(); }));
                     EXPECT_FALSE(Enabled(dialog, "deleteButton"));
                     PressKey(dialog, Qt::Key_Escape);
                 });
    EXPECT_EQ(dialog.exec(), -1);
}

TEST_F(KJSnapshotDialogWindowTest, SavingWritesThePngAndTheNextSaveStartsInItsFolderWhileItExists)
{
    KAVRI_REQUIRE_WINDOW();
    AddSnapshot(Qt::red);
    AddSnapshot(QColor(0x12, 0x34, 0x56));
    QTemporaryDir pictures;
    const QString folder = QDir(pictures.path()).filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    KJTest::ScriptedSystemDialogs dialogs;
    // One answer for two saves. The click on the save button uses it up, so the direct call
    // further down meets a cancelled dialog.
    dialogs.answers << QDir(folder).filePath(QStringLiteral("journal.png"));

    KJSnapshotDialog dialog(&engine, &window);
    WhileRunning(dialog,
                 [&]
                 {
                     // The click saves the current snapshot, so the list must first have reached
                     // the newest one.
                     ASSERT_TRUE(KavriTest::PumpUntil([&] { return CurrentIndex(dialog) == 1; }));
                     Click(dialog, "saveButton");
                     KJSnapshotDialogData* data = Data(dialog);
                     ASSERT_NE(data, nullptr);
                     EXPECT_EQ(data->GetImagePath(), folder);
                     // A cancelled dialog writes nothing and keeps the folder.
                     data->SaveSnapshot(0);
                     ASSERT_TRUE(QDir(folder).removeRecursively());
                     // The remembered folder is gone, so the path falls back to the pictures
                     // folder, with a separator at its end.
                     EXPECT_EQ(data->GetImagePath(),
                               QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
                                   QDir::separator());
                     PressKey(dialog, Qt::Key_Escape);
                 });
    EXPECT_EQ(dialog.exec(), -1);

    ASSERT_EQ(dialogs.asked.size(), 2);
    EXPECT_EQ(dialogs.asked[0].caption, "Save Snapshot");
    EXPECT_EQ(dialogs.asked[0].filter, "PNG File (*.png)");
    // The first save had no remembered folder and started in the pictures folder; the second
    // started where the first one wrote.
    EXPECT_EQ(dialogs.asked[0].folder,
              QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QDir::separator());
    EXPECT_EQ(dialogs.asked[1].folder, folder);
    // The setting still names the deleted folder. The fallback is worked out when the path is
    // asked for and does not overwrite what was remembered.
    EXPECT_EQ(ZSettings().value(KJSnapshotDialogData::kImageFolderSetting).toString(), folder);
}

TEST_F(KJSnapshotDialogDataTest, SavingPutsTheFullImageInThePngFile)
{
    AddSnapshot(QColor(0x12, 0x34, 0x56));
    QTemporaryDir folder;
    KJTest::ScriptedSystemDialogs dialogs;
    // A name without the ending gets it; one with it, in any letter case, keeps it.
    dialogs.answers << QDir(folder.path()).filePath(QStringLiteral("journal.png"))
                    << QDir(folder.path()).filePath(QStringLiteral("plain"))
                    << QDir(folder.path()).filePath(QStringLiteral("Shot.PNG"));
    KJSnapshotDialogData data;
    for (int save = 0; save < 3; ++save)
        data.SaveSnapshot(0);
    // No snapshot of that index: nothing written.
    dialogs.answers << QDir(folder.path()).filePath(QStringLiteral("none.png"));
    data.SaveSnapshot(5);

    // Sorting by name puts capitals first, hence Shot.PNG at the start. Hidden files are listed
    // too, so that a leftover temporary would show up.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(", ").toStdString(),
              "Shot.PNG, journal.png, plain.png")
        << "no other file and no temporary left";
    for (const char* name : {"journal.png", "plain.png", "Shot.PNG"})
    {
        QImageReader reader(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        // The format is found from the content, so this proves real PNG data in each file and not
        // just the ending of the name.
        EXPECT_EQ(reader.format(), "png") << name;
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), QSize(800, 600)) << name;
        // The last pixel of an 800 by 600 picture: it exists only if the image was saved in full
        // size. PNG is lossless, so the colour must match exactly.
        EXPECT_EQ(image.pixelColor(799, 599), QColor(0x12, 0x34, 0x56)) << name;
    }
}

// Without a pictures folder the dialog starts in a new one, not in the home folder with "Pictures" for a
// file name.
TEST_F(KJSnapshotDialogDataTest, WithoutAPicturesFolderTheSaveStartsInANewOneAndWritesNameDotPng)
{
    AddSnapshot(Qt::red);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The folder has to be really gone, or the test would not reach the case it is about.
    ASSERT_TRUE(QDir(pictures).removeRecursively());
    KJTest::ScriptedSystemDialogs dialogs;
    dialogs.answers << QDir(pictures).filePath(QStringLiteral("snap1"));
    KJSnapshotDialogData data;
    data.SaveSnapshot(0);

    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(QFileInfo(dialogs.asked[0].folder).isDir()) << qPrintable(dialogs.asked[0].folder);
    // Compared as directories and not as text, so a separator at the end of the path makes no
    // difference.
    EXPECT_EQ(QDir(dialogs.asked[0].folder), QDir(pictures));
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files).join(", ").toStdString(), "snap1.png");
    EXPECT_EQ(QImage(QDir(pictures).filePath(QStringLiteral("snap1.png"))).pixelColor(10, 10),
              QColor(Qt::red));
    // The folder is remembered without the separator at the end that the dialog's starting folder
    // may carry.
    EXPECT_EQ(ZSettings().value(KJSnapshotDialogData::kImageFolderSetting).toString(), pictures);
}

TEST_F(KJSnapshotDialogDataTest, AnIndexOutsideTheJournalIsIgnored)
{
    AddSnapshot(Qt::red);
    KJSnapshotDialogData data;
    EXPECT_EQ(data.GetSnapshotCount(), 1);
    EXPECT_EQ(data.GetSnapshot(0),
              QUrl::fromLocalFile(ZSnapshotManager::Instance()->GetSnapShot(0)->GetFileName()).toString());
    // With one snapshot only index 0 is valid, and these are its neighbours on both sides. Reading
    // gives an empty address, while deleting and copying have to do nothing.
    for (int index : {-1, 1})
    {
        EXPECT_TRUE(data.GetSnapshot(index).isEmpty()) << index;
        data.DeleteSnapshot(index);
        data.CopySnapshotToClipboard(index);
    }
    EXPECT_EQ(data.GetSnapshotCount(), 1);
    EXPECT_EQ(data.GetFileDialogTitle(), "Save Snapshot");
}

TEST_F(KJSnapshotDialogDataTest, AnAcceptedPrintFillsThePortraitPageWidthAtFourToThree)
{
    // The printed page is checked by turning it into a picture, which this external program does.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
    AddSnapshot(Qt::red);
    QTemporaryDir folder;
    KJTest::ScriptedSystemDialogs dialogs;
    KJSnapshotDialogData data;
    // No PDF path is set yet, so the print dialog opens and counts as cancelled.
    data.PrintSnapshot(0);
    EXPECT_EQ(dialogs.printDialogs, 1) << "cancelled: nothing printed";

    // With a path set, the scripted dialog accepts and the page goes into this file.
    dialogs.pdf = QDir(folder.path()).filePath(QStringLiteral("page.pdf"));
    data.PrintSnapshot(0);
    ASSERT_TRUE(QFile::exists(dialogs.pdf));
    // 72 dots per inch: the 8.5 by 11 inch page is 612 by 792 dots, its printable part 1 inch inside.
    QProcess render;
    // The sanitizer runs preload the GL driver into the window tests; pdftoppm would load it in vain.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    render.setProcessEnvironment(environment);
    // At 72 dots per inch one point of the page becomes one pixel. With -singlefile the output is
    // page.png, without a page number in its name.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), dialogs.pdf,
                  QDir(folder.path()).filePath(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(KavriTest::Scaled(30000)));
    const QImage page(QDir(folder.path()).filePath(QStringLiteral("page.png")));
    ASSERT_EQ(page.size(), QSize(612, 792));
    // Limits instead of an exact colour, since scaling and rendering can shift the values
    // slightly.
    auto isRed = [&page](int x, int y)
    { return page.pixelColor(x, y).red() > 200 && page.pixelColor(x, y).green() < 60; };
    // 468 dots wide, so 351 high, from (72, 72).
    EXPECT_TRUE(isRed(74, 74));
    EXPECT_TRUE(isRed(72 + 466, 74));
    EXPECT_TRUE(isRed(74, 72 + 349));
    EXPECT_TRUE(isRed(72 + 466, 72 + 349));
    // Just outside the picture: 3 dots below its lower edge, 3 to the right of its right edge, and
    // 2 before its upper left corner in the margin.
    EXPECT_FALSE(isRed(72 + 234, 72 + 351 + 3));
    EXPECT_FALSE(isRed(72 + 468 + 3, 72 + 100));
    EXPECT_FALSE(isRed(70, 70));
}

TEST_F(KJSnapshotDialogWindowTest, PrintWithNoPrinterInstalledSaysSoInTheUsersLanguage)
{
    KAVRI_REQUIRE_WINDOW();
    AddSnapshot(Qt::red);
    KJTest::ScriptedSystemDialogs dialogs;
    dialogs.printerInstalled = false;
    QStringList told;
    for (const char* language : {"enu", "dex", "jpn"})
    {
        // Switched before the dialog is built, and still in force when the expected texts are
        // loaded below.
        strings.UseLanguage(QString::fromLatin1(language));
        QString title;
        QString text;
        // The message box holds up the click on the print button until it is answered, so
        // something that runs from the event loop has to close it.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout,
                         [&]
                         {
                             auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                             // The box may not be up yet, or another modal widget may be active.
                             // The timer keeps running and looks again 20 ms later.
                             if (box == nullptr || !box->isVisible())
                                 return;
                             // Stopped before events are pumped below. Otherwise the timer could
                             // fire again inside this same handler and answer the box twice.
                             answer.stop();
                             title = box->windowTitle();
                             text = box->text();
                             // Gives the box time to be painted before the screen is captured.
                             KavriTest::PumpFor(50);
                             KavriTest::KeepScreenshot(box->screen()->grabWindow(0).toImage(),
                                                       QStringLiteral("KinejumpNoPrinter_%1").arg(language));
                             // Ends the box, which lets the click on the print button return.
                             box->accept();
                         });
        answer.start(20);
        KJSnapshotDialog dialog(&engine, &window);
        WhileRunning(dialog,
                     [&]
                     {
                         Click(dialog, "printButton");
                         // The key goes to the dialog's focus once the box has given the dialog back its
                         // activation, which a loaded machine's window manager takes a while to do.
                         EXPECT_TRUE(KavriTest::PumpUntil([&] { return dialog.isActive(); }, 5000));
                         PressKey(dialog, Qt::Key_Escape);
                     });
        EXPECT_EQ(dialog.exec(), -1) << language;
        EXPECT_EQ(text, ZResourceManager::sInstance.LoadStringResource(KJStrings::NoPrinterInstalled))
            << language;
        EXPECT_EQ(title, ZResourceManager::sInstance.LoadStringResource(KJStrings::PrintSnapshot))
            << language;
        EXPECT_EQ(dialogs.printDialogs, 0) << "no print dialog without a printer";
        told << text;
    }
    // removeDuplicates returns how many entries it took out, so 0 means that the three texts all
    // differ. An untranslated language falling back to another one's text would show here.
    EXPECT_EQ(told.removeDuplicates(), 0) << "each language says it in its own words";
}

TEST_F(KJSnapshotDialogWindowTest, CopyPutsTheFullImageOnTheClipboard)
{
    KAVRI_REQUIRE_WINDOW();
    AddSnapshot(QColor(0x12, 0x34, 0x56));
    // Used without a dialog, so the picture has to come from the snapshot itself and not from a
    // scaled view of it on screen.
    KJSnapshotDialogData data;
    data.CopySnapshotToClipboard(0);
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(800, 600));
    EXPECT_EQ(copied.pixelColor(10, 10), QColor(0x12, 0x34, 0x56));
}
