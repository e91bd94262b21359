#include "AppTestSupport.h"
#include "DocumentTestSupport.h"
#include "FileException.h"
#include "FileSizeLimit.h"
#include "HonourFilePermissions.h"
#include "KJDocumentManager.h"
#include "KJStrings.h"
#include "LanguageFixture.h"

#include <QRandomGenerator>

using KJTest::App;

namespace
{
// The application's store over documents of a fixed text, so that a test chooses the files they name.
class KJTextStore : public KJDocumentManager
{
public:
    KJTextStore() : KJDocumentManager(false, false, nullptr) {}
    ZAppDocument* CreateDocumentObject(const QString& name) override
    {
        return new KavriTest::TextDocument(name);
    }
};

// Opens and saves through the program, in English; each test reads the one message box the user saw.
class KJFileFailureMessageTest : public KavriTest::DocumentStoreFixture
{
protected:
    void SetUp() override
    {
        DocumentStoreFixture::SetUp();
        texts.SetUp();
        texts.UseLanguage(QStringLiteral("enu"));
    }
    void TearDown() override
    {
        App().SetDocumentManager(nullptr);
        QFile::setPermissions(PathOf("xdg-data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        texts.TearDown();
        DocumentStoreFixture::TearDown();
    }

    void StartStore()
    {
        auto* store = new KJTextStore;
        App().SetDocumentManager(store);
        store->Initialize();
    }

    // A document naming one data file of 1 MB that deflate cannot shrink.
    void StageDocumentWithData()
    {
        StartStore();
        KavriTest::TextDocument::Content() = QStringLiteral(
            "<KinejumpExperiment><DataSet FileName=\"data/Z_00000001_1.tmp\"/></KinejumpExperiment>");
        QByteArray noise(1 << 20, Qt::Uninitialized);
        QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        ASSERT_TRUE(KavriTest::WriteBytes(Staging() + "/data/Z_00000001_1.tmp", noise));
        ASSERT_TRUE(KavriTest::WriteBytes(Target(), "old"));
    }

    QString Target() const { return PathOf("docs/activity.kj"); }

    static QString Shown(const KJTest::MessageBoxCatcher& catcher)
    {
        EXPECT_EQ(catcher.boxes.size(), 1);
        if (catcher.boxes.isEmpty())
            return QString();
        EXPECT_EQ(catcher.boxes[0].first, "Kinejump Error");
        return catcher.boxes[0].second;
    }

    KJTest::LanguageTexts texts;
};
} // namespace

TEST_F(KJFileFailureMessageTest, AFullDiskFailsTheSaveNamingTheFileAndTheSystemsCause)
{
    StageDocumentWithData();
    KJTest::MessageBoxCatcher catcher;
    {
        KavriTest::FileSizeLimit limit(256 * 1024);
        EXPECT_FALSE(App().SaveExperiment(Target()));
    }
    EXPECT_EQ(Shown(catcher),
              KJDocumentManager::FileFailureMessage(Target(), FileException::SystemText(EFBIG)));
    EXPECT_EQ(KavriTest::ReadBytes(Target()), QByteArray("old"));
}

TEST_F(KJFileFailureMessageTest, AnUnreadableDataFileFailsTheSaveNamingIt)
{
    StageDocumentWithData();
    ASSERT_TRUE(QFile::setPermissions(Staging() + "/data/Z_00000001_1.tmp", QFileDevice::Permissions()));
    KJTest::MessageBoxCatcher catcher;
    {
        KavriTest::HonourFilePermissions honour;
        EXPECT_FALSE(App().SaveExperiment(Target()));
    }
    EXPECT_EQ(Shown(catcher), KJDocumentManager::FileFailureMessage(
                                  Target(), "data/Z_00000001_1.tmp: " + FileException::SystemText(EACCES)));
    EXPECT_EQ(KavriTest::ReadBytes(Target()), QByteArray("old"));
}

TEST_F(KJFileFailureMessageTest, ARefusedDocumentIsNamedAsDamagedOrUnsafe)
{
    StartStore();
    ASSERT_TRUE(KavriTest::MakeHostileArchives(PathOf("archives"), {"ratio_bomb"}));
    const QString bomb = PathOf("archives/ratio_bomb.kj");
    KJTest::MessageBoxCatcher catcher;
    EXPECT_FALSE(App().OpenExperiment(bomb));
    EXPECT_EQ(Shown(catcher),
              KJDocumentManager::FileFailureMessage(bomb, KJStrings::Text(KJStrings::FileDamagedOrUnsafe)));
    EXPECT_EQ(KavriTest::TreeOf(Staging()), QStringList({"data", "images", "videos"}));
}

TEST_F(KJFileFailureMessageTest, ADocumentThatWouldFillTheDiskIsRefusedNamingTheWorkingFolderAndTheRoom)
{
    StageDocumentWithData();
    ASSERT_TRUE(App().SaveExperiment(Target()));
    KJTest::MessageBoxCatcher catcher;
    App().GetDocumentManager()->SetFreeSpaceQuery(KavriTest::FreeSpace(3 << 20));
    EXPECT_FALSE(App().OpenExperiment(Target()));
    // 1 MiB of data and 4 MiB left free need 5.2 MB, which counts as 6; 3 MiB are 3 whole MB.
    EXPECT_EQ(
        Shown(catcher),
        KJDocumentManager::FileFailureMessage(
            Target(), KJStrings::Text(KJStrings::DiskFull).arg(KavriTest::LeftToRight(Staging()), "6", "3")));
    EXPECT_EQ(KavriTest::TreeOf(Staging()), QStringList({"data", "images", "videos"}));
}

// The folder stands in the sentence as it is, whatever it holds.
TEST_F(KJFileFailureMessageTest, TheRoomAVolumeLacksNamesItsFolderAsItIs)
{
    const QString odd = QStringLiteral("/tmp/50%2 of %1");
    EXPECT_EQ(KJDocumentManager::FileFailureCause(FileException(FileException::Room{odd, 6, 3})),
              "The disk is full: " + KavriTest::LeftToRight(odd) +
                  " needs 6 MB of free space, and 3 MB are free.");
}

TEST_F(KJFileFailureMessageTest, AWorkingFolderThatCannotBeMadeIsShownAtStartAndNamedBySaves)
{
    ASSERT_TRUE(QFile::setPermissions(PathOf("xdg-data"), QFile::ReadOwner | QFile::ExeOwner));
    KavriTest::HonourFilePermissions honour;
    StartStore();
    const QString folder = App().GetDocumentManager()->GetStagingErrorPath();
    ASSERT_TRUE(folder.startsWith(PathOf("xdg-data/"))) << folder.toStdString();
    const QString cause = folder + ": " + FileException::SystemText(EACCES);
    {
        KJTest::MessageBoxCatcher catcher;
        EXPECT_FALSE(App().ReportStagingFailure());
        EXPECT_EQ(Shown(catcher), KJStrings::Text(KJStrings::WorkingFolderNotPrepared) + "\n\n" + cause);
    }
    KJTest::MessageBoxCatcher catcher;
    EXPECT_FALSE(App().SaveExperiment(Target()));
    EXPECT_EQ(Shown(catcher), KJDocumentManager::FileFailureMessage(Target(), cause));
}
