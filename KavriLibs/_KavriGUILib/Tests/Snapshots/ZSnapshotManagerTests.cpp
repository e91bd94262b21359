/*
 * Exercises the snapshot journal from adding pictures to saving and reopening them. Adding a
 * snapshot writes a numbered PNG into the images folder of the staging area; saving writes the
 * texts, the next number and a relative image name as XML; opening resolves that name against the
 * staging area again. The manager is one instance shared by all tests, so the fixture empties it
 * around each test and gives it a fresh staging folder. The tests also pin down the refusals:
 * names that lead out of the images folder, missing files and images that cannot be written.
 */
#include "FileSizeLimit.h"
#include "GuiTestPrinting.h"
#include "TempFolderFixture.h"
#include "ZModuleInstance.h"
#include "ZSnapshot.h"
#include "ZSnapshotManager.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace
{
// One solid colour, so a single pixel is enough to tell which picture a file or snapshot holds.
QPixmap Filled(const QColor& colour, int width = 40, int height = 20)
{
    QPixmap pixmap(width, height);
    pixmap.fill(colour);
    return pixmap;
}

// The journal of a document whose staging folder is a fresh temporary folder.
class ZSnapshotManagerTest : public KavriTest::TempFolderFixture
{
protected:
    // The order matters: the base makes the temporary folder, the staging path is set inside it,
    // and only then can the subfolders be created there. Clearing also puts the next index back to
    // 0, so file names start from JournalSnapshot0.png in each test.
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        QDir().mkpath(PathOf(QStringLiteral("staging")));
        ZModuleInstance::SetExperimentStagingPath(QDir(PathOf(QStringLiteral("staging"))));
        ZModuleInstance::CreateStagingSubDirectories();
        manager->ClearSnapshots();
    }
    // The shared manager lets go of its snapshots before the base ends the temporary folder they
    // point into.
    void TearDown() override
    {
        manager->ClearSnapshots();
        TempFolderFixture::TearDown();
    }

    QString ImagesFolder() const { return PathOf(QStringLiteral("staging/images")); }
    // Hidden files are listed as well, so a leftover with a dotted name would not go unnoticed.
    // The sorting by name makes the list comparable as a whole.
    QStringList StagedFiles() const
    {
        return QDir(ImagesFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The caller supplies the document and must keep it alive while it reads the returned element.
    QDomElement Saved(QDomDocument& document)
    {
        QDomElement element = document.createElement(QStringLiteral("SnapshotManager"));
        document.appendChild(element);
        manager->Save(element);
        return element;
    }

    ZSnapshotManager* manager = ZSnapshotManager::Instance();
};

} // namespace

TEST_F(ZSnapshotManagerTest, AddedSnapshotsAreStagedInTurnAndSavedWithTheirRelativeNames)
{
    EXPECT_EQ(manager, SnapshotManager());
    const QDateTime taken = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    EXPECT_TRUE(manager->AddSnapshot(Filled(Qt::red), QStringLiteral("First"), taken));
    EXPECT_TRUE(manager->AddSnapshot(Filled(Qt::green), QStringLiteral("Second"), taken.addSecs(60)));
    EXPECT_TRUE(manager->AddSnapshot(Filled(Qt::blue), QStringLiteral("Third"), taken.addSecs(120)));
    manager->GetSnapShot(0)->SetAnnotation(QStringLiteral("walked too fast"));

    EXPECT_EQ(StagedFiles(),
              QStringList({"JournalSnapshot0.png", "JournalSnapshot1.png", "JournalSnapshot2.png"}));
    // The index is the next number to try and not a count of snapshots: 0, 1 and 2 are taken here,
    // so 3 follows.
    EXPECT_EQ(manager->GetNextSnapshotIndex(), 3u);
    EXPECT_EQ(QImage(ImagesFolder() + "/JournalSnapshot1.png").pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(manager->GetSnapShot(2)->GetFileName(), ImagesFolder() + "/JournalSnapshot2.png");

    QDomDocument document;
    const QDomElement element = Saved(document);
    EXPECT_EQ(element.attribute(QStringLiteral("NextSnapshotIndex")), QStringLiteral("3"));
    const QDomElement first = element.firstChildElement(QStringLiteral("Snapshot"));
    EXPECT_EQ(first.attribute(QStringLiteral("SnapshotTitle")), QStringLiteral("First"));
    // Times are saved as whole seconds since the epoch, which does not depend on a time zone or a
    // date format.
    EXPECT_EQ(first.attribute(QStringLiteral("SnapshotDateTime")), QStringLiteral("1700000000"));
    EXPECT_EQ(first.attribute(QStringLiteral("SnapshotAnnotation")), QStringLiteral("walked too fast"));
    // The saved name is relative to the staging folder, whereas GetFileName gives the full path.
    // This lets a journal be opened under another staging folder.
    EXPECT_EQ(first.firstChildElement(QStringLiteral("SnapshotImage")).attribute(QStringLiteral("FileName")),
              QStringLiteral("images/JournalSnapshot0.png"));
    EXPECT_EQ(element.elementsByTagName(QStringLiteral("Snapshot")).count(), 3);
}

TEST_F(ZSnapshotManagerTest, StagingSkipsNamesInUse)
{
    QFile existing(ImagesFolder() + "/JournalSnapshot0.png");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    // Number 0 is taken by a file the manager did not write, so the picture goes to 1 and the next
    // index becomes 2. The read at the end proves that the foreign file was not overwritten.
    ASSERT_TRUE(manager->AddSnapshot(Filled(Qt::red), QStringLiteral("Next"), QDateTime::currentDateTime()));
    EXPECT_EQ(manager->GetSnapShot(0)->GetFileName(), ImagesFolder() + "/JournalSnapshot1.png");
    EXPECT_EQ(manager->GetNextSnapshotIndex(), 2u);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("kept"));
}

TEST_F(ZSnapshotManagerTest, SavedJournalOpensWithItsPicturesAndIndex)
{
    const QDateTime taken = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    ASSERT_TRUE(manager->AddSnapshot(Filled(Qt::red), QStringLiteral("Run 1"), taken));
    ASSERT_TRUE(manager->AddSnapshot(Filled(Qt::blue), QStringLiteral("Run 2"), taken));
    // Leaves one snapshot that uses file number 1 while the next index is 2, so the saved index
    // cannot be confused with the number of records.
    manager->RemoveSnapshot(0);
    QDomDocument document;
    QDomElement element = Saved(document);
    // A document written elsewhere may name its images with backslashes.
    element.firstChildElement(QStringLiteral("Snapshot"))
        .firstChildElement(QStringLiteral("SnapshotImage"))
        .setAttribute(QStringLiteral("FileName"), QStringLiteral("images\\JournalSnapshot1.png"));

    // Empties the records and resets the index but leaves the staged files, which is why the
    // picture can be read back after Open.
    manager->ClearSnapshots();
    EXPECT_EQ(manager->GetNextSnapshotIndex(), 0u);
    manager->Open(element);
    EXPECT_EQ(manager->GetNextSnapshotIndex(), 2u);
    ASSERT_EQ(manager->GetSnapshotCount(), 1);
    const ZSnapshot* opened = manager->GetSnapShot(0);
    EXPECT_EQ(opened->GetTitle(), QStringLiteral("Run 2"));
    EXPECT_EQ(opened->GetDateTime().toSecsSinceEpoch(), 1600000000);
    EXPECT_EQ(opened->GetFileName(), ImagesFolder() + "/JournalSnapshot1.png");
    EXPECT_EQ(opened->GetPixmap().toImage().pixelColor(3, 3), QColor(Qt::blue));

    // Snapshots held already stay; the document's are appended.
    manager->Open(element);
    EXPECT_EQ(manager->GetSnapshotCount(), 2);
}

TEST_F(ZSnapshotManagerTest, SnapshotWithoutImageOrWithAnImageNameFromOutsideTheImagesFolderHasNoPicture)
{
    // Puts a real JournalSnapshot0.png into the images folder. The names below that point at it in
    // the wrong form are thus refused for their form and not because the file is missing.
    ASSERT_TRUE(manager->AddSnapshot(Filled(Qt::red), QStringLiteral("Real"), QDateTime::currentDateTime()));
    ASSERT_TRUE(Filled(Qt::red).save(PathOf(QStringLiteral("outside.png"))));
    // This one lies inside the staging area but in another subfolder, so being under staging is
    // not enough.
    ASSERT_TRUE(Filled(Qt::red).save(PathOf(QStringLiteral("staging/data/other.png"))));
    // The link itself sits in the images folder, but its target does not; a check of the path text
    // alone would accept it.
    ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("outside.png")), ImagesFolder() + "/link.png"));

    QDomDocument document;
    QDomElement bare = document.createElement(QStringLiteral("Snapshot"));
    ZSnapshot withoutImage;
    withoutImage.Open(bare);
    EXPECT_TRUE(withoutImage.GetPixmap().isNull());
    EXPECT_TRUE(withoutImage.GetFileName().isEmpty());
    // A record without a time gets the epoch itself, a valid date with 0 seconds, and not a null
    // date.
    EXPECT_FALSE(withoutImage.GetDateTime().isNull());
    EXPECT_EQ(withoutImage.GetDateTime().toSecsSinceEpoch(), 0);

    for (const QString& name :
         {PathOf(QStringLiteral("outside.png")), QStringLiteral("../outside.png"),
          QStringLiteral("images/../../outside.png"), QStringLiteral("images\\..\\..\\outside.png"),
          QStringLiteral("data/other.png"), QStringLiteral("images/"), QStringLiteral("images/.."),
          QStringLiteral("images/sub/JournalSnapshot0.png"), QStringLiteral("images/link.png"),
          QStringLiteral("/images/JournalSnapshot0.png"), QStringLiteral("JournalSnapshot0.png")})
    {
        QDomElement element = document.createElement(QStringLiteral("Snapshot"));
        QDomElement image = document.createElement(QStringLiteral("SnapshotImage"));
        image.setAttribute(QStringLiteral("FileName"), name);
        element.appendChild(image);
        ZSnapshot snapshot;
        snapshot.Open(element);
        // A refused name leaves both the picture and the file name empty, so the name cannot find
        // its way into a later save.
        EXPECT_TRUE(snapshot.GetPixmap().isNull()) << qPrintable(name);
        EXPECT_TRUE(snapshot.GetFileName().isEmpty()) << qPrintable(name);
    }
}

TEST_F(ZSnapshotManagerTest, ARecordWhoseImageIsMissingKeepsItsTextAndIsSavedWithoutIt)
{
    const QDateTime taken = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    ASSERT_TRUE(manager->AddSnapshot(Filled(Qt::red), QStringLiteral("Kept"), taken));
    ASSERT_TRUE(manager->AddSnapshot(Filled(Qt::blue), QStringLiteral("Lost"), taken));
    QDomDocument document;
    QDomElement element = Saved(document);
    // The file goes only after the journal was saved, so the saved record still names an image
    // that no longer exists.
    ASSERT_TRUE(QFile::remove(ImagesFolder() + "/JournalSnapshot1.png"));
    // A name from outside the images folder is as good as missing.
    QDomElement outside = document.createElement(QStringLiteral("Snapshot"));
    outside.setAttribute(QStringLiteral("SnapshotTitle"), QStringLiteral("Outside"));
    QDomElement image = document.createElement(QStringLiteral("SnapshotImage"));
    image.setAttribute(QStringLiteral("FileName"), QStringLiteral("../outside.png"));
    outside.appendChild(image);
    element.appendChild(outside);

    manager->ClearSnapshots();
    manager->Open(element);
    // Records are kept even when their image cannot be loaded: one whole, one with its file
    // removed and one with a name from outside.
    ASSERT_EQ(manager->GetSnapshotCount(), 3);
    QDomDocument again;
    const QDomElement saved = Saved(again);
    const QDomNodeList records = saved.elementsByTagName(QStringLiteral("Snapshot"));
    ASSERT_EQ(records.count(), 3);
    EXPECT_EQ(
        records.at(0).toElement().firstChildElement(QStringLiteral("SnapshotImage")).attribute("FileName"),
        QStringLiteral("images/JournalSnapshot0.png"));
    // Records 1 and 2 are the ones without a usable image: they keep their titles but lose the
    // image element, so the next save holds no dead name.
    for (int i = 1; i < 3; ++i)
    {
        const QDomElement record = records.at(i).toElement();
        EXPECT_FALSE(record.attribute(QStringLiteral("SnapshotTitle")).isEmpty());
        EXPECT_TRUE(record.firstChildElement(QStringLiteral("SnapshotImage")).isNull())
            << qPrintable(record.attribute(QStringLiteral("SnapshotTitle")));
    }
}

TEST_F(ZSnapshotManagerTest, ImageThatCannotBeWrittenKeepsNoRecord)
{
    // Noise does not compress, so its PNG outgrows the limit.
    QImage noise(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    // Starts as true, so only the result of the call can make the check below pass.
    bool added = true;
    {
        // The limit holds until the end of this block. The noise is 200 x 200 pixels of 3 random
        // bytes, about 120000 bytes, far beyond 4096, so the write fails partway; the later small
        // snapshot is saved without the limit.
        KavriTest::FileSizeLimit limit(4096);
        added = manager->AddSnapshot(QPixmap::fromImage(noise), QStringLiteral("Too big"),
                                     QDateTime::currentDateTime());
    }
    EXPECT_FALSE(added);
    EXPECT_EQ(manager->GetSnapshotCount(), 0);
    EXPECT_TRUE(StagedFiles().isEmpty()) << "no partial image is left";

    // A failed add must not leave the manager unable to take the next picture.
    EXPECT_TRUE(manager->AddSnapshot(Filled(Qt::red), QStringLiteral("Small"), QDateTime::currentDateTime()));
    EXPECT_EQ(manager->GetSnapshotCount(), 1);
}

TEST_F(ZSnapshotManagerTest, PicturesAreHandedOutScaledOrWhole)
{
    ASSERT_TRUE(
        manager->AddSnapshot(Filled(Qt::red, 40, 20), QStringLiteral("Wide"), QDateTime::currentDateTime()));
    QPixmap pixmap;
    // An empty size asks for the picture as it is, here 40 x 20.
    EXPECT_TRUE(manager->GetSnapshotPixmap(0, QSize(0, 0), pixmap));
    EXPECT_EQ(pixmap.size(), QSize(40, 20));
    // Scaling keeps the proportions: the width sets the factor 10 / 40, so the height becomes 20 /
    // 4 = 5 and not 10.
    EXPECT_TRUE(manager->GetSnapshotPixmap(0, QSize(10, 10), pixmap));
    EXPECT_EQ(pixmap.size(), QSize(10, 5));
    // With one snapshot, index 1 is just past the end and -1 just before the start; both are
    // answered by a failure value.
    EXPECT_FALSE(manager->GetSnapshotPixmap(1, QSize(10, 10), pixmap));
    EXPECT_EQ(manager->GetSnapShot(-1), nullptr);
    EXPECT_FALSE(manager->RemoveSnapshot(1));

    EXPECT_TRUE(manager->RemoveSnapshot(0));
    EXPECT_EQ(manager->GetSnapshotCount(), 0);
    EXPECT_EQ(StagedFiles(), QStringList{"JournalSnapshot0.png"}) << "the staged image stays";
}
