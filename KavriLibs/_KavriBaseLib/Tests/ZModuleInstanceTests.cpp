/*
 * Checks how the staging folder of ZModuleInstance is named, created and emptied, and how ZFile
 * reads, writes and seeks on real files. The fixture creates a staging folder under a temporary
 * folder and registers it as process-wide state before each test, so the static ZModuleInstance
 * calls resolve against it. The clearing tests fill that folder with nested, hidden and linked
 * entries, call QDirHelper::ClearDirectory and then list what is left.
 */
#include "QDirHelper.h"
#include "TempFolderFixture.h"
#include "ZFile.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>

namespace
{
class ZModuleInstanceTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first here and its tear-down last below, so the temporary folder
        // exists for as long as the staging path names it.
        TempFolderFixture::SetUp();
        mStaging = PathOf("staging");
        QDir().mkpath(mStaging);
        ZModuleInstance::SetExperimentStagingPath(QDir(mStaging));
    }
    void TearDown() override
    {
        // The path is static and outlives the fixture; without this reset later tests in the same
        // process would still see this test's folder.
        ZModuleInstance::SetExperimentStagingPath(QDir());
        TempFolderFixture::TearDown();
    }

    static void WriteFile(const QString& path, const QByteArray& content = "x")
    {
        QFile file(path);
        // A failed ASSERT leaves only this helper, so the calling test carries on. On success the
        // QFile destructor closes the file, so the content is on disk when the helper returns.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
    }

    QString mStaging;
};
} // namespace

TEST_F(ZModuleInstanceTest, NamesStagingFoldersAndRelativePaths)
{
    struct Case
    {
        int which;
        const char* folder;
        const char* relative;
    };
    // Rows 0 and 7 give the same result: a number without a folder of its own falls back to the
    // staging root, whose relative paths begin with the separator.
    const Case cases[] = {
        {0, "", "/Z_0A1B2C3D_1.tmp"},         {1, "images", "images/Z_0A1B2C3D_1.tmp"},
        {2, "data", "data/Z_0A1B2C3D_1.tmp"}, {3, "videos", "videos/Z_0A1B2C3D_1.tmp"},
        {7, "", "/Z_0A1B2C3D_1.tmp"},
    };
    for (const Case& c : cases)
    {
        const auto which = static_cast<ZModuleInstance::StagingDirectory>(c.which);
        EXPECT_EQ(ZModuleInstance::GetStagingSubDirectoryName(which), QString(c.folder)) << c.which;
        // For an empty folder name the joined path ends in a slash; cleanPath drops it, so the
        // root rows compare equal to the bare staging path.
        EXPECT_EQ(ZModuleInstance::GetExperimentStagingPath(which).absolutePath(),
                  QDir::cleanPath(mStaging + QLatin1Char('/') + c.folder))
            << c.which;
        EXPECT_EQ(ZModuleInstance::GetRelativeStagingFilePath(which, "Z_0A1B2C3D_1.tmp"), QString(c.relative))
            << c.which;
    }
}

TEST_F(ZModuleInstanceTest, AbsoluteStagingPathsStayInsideTheStagingFolder)
{
    EXPECT_EQ(ZModuleInstance::GetAbsoluteStagingFilePath("data/Z_1.tmp"), mStaging + "/data/Z_1.tmp");
    // The form written for the staging folder itself begins with the separator.
    EXPECT_EQ(ZModuleInstance::GetAbsoluteStagingFilePath(
                  ZModuleInstance::GetRelativeStagingFilePath(ZModuleInstance::kStagingRoot, "a.xml")),
              mStaging + "/a.xml");
    // A leading separator does not restart at the file system root; the path is still appended to
    // the staging folder.
    EXPECT_EQ(ZModuleInstance::GetAbsoluteStagingFilePath("/etc/passwd"), mStaging + "/etc/passwd");
    // The second path enters one folder and climbs two, ending one level above staging. An empty
    // string is the sign of refusal.
    for (const char* escaping : {"../outside", "data/../../outside", "/../outside"})
        EXPECT_TRUE(ZModuleInstance::GetAbsoluteStagingFilePath(escaping).isEmpty()) << escaping;
}

TEST_F(ZModuleInstanceTest, CreatesTheStagingSubFolders)
{
    ZModuleInstance::CreateStagingSubDirectories();
    // The second call meets folders that already exist and must leave the same three.
    ZModuleInstance::CreateStagingSubDirectories();
    QStringList entries = QDir(mStaging).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    entries.sort();
    EXPECT_EQ(entries, QStringList({"data", "images", "videos"}));
}

TEST_F(ZModuleInstanceTest, ClearDirectoryEmptiesTheTreeAndKeepsTheFolder)
{
    ZModuleInstance::CreateStagingSubDirectories();
    WriteFile(mStaging + "/document.xml");
    WriteFile(mStaging + "/data/Z_1.tmp");
    QDir().mkpath(mStaging + "/images/deep/deeper");
    WriteFile(mStaging + "/images/deep/deeper/a.png");
    WriteFile(mStaging + "/.hidden");
    QDir().mkpath(mStaging + "/.cache");
    WriteFile(mStaging + "/.cache/entry");

    EXPECT_TRUE(QDirHelper::ClearDirectory(mStaging));
    EXPECT_TRUE(QDir(mStaging).exists());
    // Without QDir::Hidden the listing would omit dot files on Unix, and a leftover would go
    // unnoticed.
    EXPECT_TRUE(QDir(mStaging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ZModuleInstanceTest, ClearDirectoryRemovesLinksButNeverWhatTheyPointTo)
{
    const QString outside = PathOf("outside");
    QDir().mkpath(outside + "/sub");
    WriteFile(outside + "/keep.txt");
    WriteFile(outside + "/sub/keep.txt");
    QDir().mkpath(mStaging + "/data");
    ASSERT_TRUE(QFile::link(outside, mStaging + "/linkToFolder"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", mStaging + "/data/linkToFile"));
    // The target is never created. QFile::exists follows links and reports false here, so a
    // clearing routine relying on it would leave the link behind.
    ASSERT_TRUE(QFile::link(PathOf("missing"), mStaging + "/data/brokenLink"));

    EXPECT_TRUE(QDirHelper::ClearDirectory(mStaging));
    // QDir::System is needed because entryList otherwise leaves out broken links.
    EXPECT_TRUE(QDir(mStaging).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
    EXPECT_TRUE(QFile::exists(outside + "/sub/keep.txt"));
}

TEST_F(ZModuleInstanceTest, ClearDirectoryRemovesHiddenEntriesToo)
{
    // Left behind, they would travel into the next document packed from the same staging folder.
    WriteFile(mStaging + "/.hidden");
    WriteFile(mStaging + "/visible");
    // A listing without hidden entries shows this folder as empty, yet removing it fails until the
    // file inside is gone.
    QDir().mkpath(mStaging + "/onlyHidden");
    WriteFile(mStaging + "/onlyHidden/.secret");

    EXPECT_TRUE(QDirHelper::ClearDirectory(mStaging));
    EXPECT_TRUE(QDir(mStaging).exists());
    EXPECT_TRUE(QDir(mStaging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ZModuleInstanceTest, ZFileReadsWritesAndSeeks)
{
    const QString first = PathOf("first.bin");
    const QString second = PathOf("zw\u00F6lf \u65E5.bin");
    WriteFile(first, QByteArray(100, 'a'));

    ZFile file;
    EXPECT_TRUE(file.IsClosed());
    ASSERT_TRUE(file.Open(QFile::encodeName(first).constData(), QIODevice::ReadOnly, true));
    EXPECT_EQ(file.GetLength(), 100u);
    // The second argument picks the origin: 2 is the end (100 - 10 = 90), 1 the current position
    // (90 + 5 = 95) and 0 the beginning. Five bytes then remain, so the 16-byte read returns 5.
    EXPECT_EQ(file.Seek(-10, 2), 90);
    EXPECT_EQ(file.Seek(5, 1), 95);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
    EXPECT_EQ(file.Seek(-1, 0), -1);

    // Opening again closes the first file; the path is the file system's bytes, not Latin-1.
    const QByteArray secondPath = QFile::encodeName(second);
    ASSERT_TRUE(file.Open(secondPath.constData(), QIODevice::ReadWrite, true));
    EXPECT_EQ(file.GetFilePath(), secondPath);
    EXPECT_TRUE(file.Write("hello", 5));
    file.SetLength(3);
    // Five bytes were written and the file was cut to three, so reading must restart at the
    // beginning to find "hel".
    file.SeekToBegin();
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray("hel"));
    file.Close();
    EXPECT_TRUE(file.IsClosed());
    EXPECT_TRUE(QFile::exists(second));

    EXPECT_FALSE(file.Open(QFile::encodeName(PathOf("missing")).constData(), QIODevice::ReadOnly, true));
}
