/*
 * Checks that saving through a temporary file either replaces the target completely or leaves it
 * as it was. A save goes through Open, Write and Commit in that order; the data is written to a
 * temporary in the target's folder, and Commit puts it in the target's place. The tests compare
 * contents, permissions and the full folder listing after success, failure and abandonment, and
 * check which leftovers of earlier saves get removed.
 */
#include "ChildProcess.h"
#include "FileSizeLimit.h"
#include "TempFolderFixture.h"
#include "ZSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class ZSaveFileTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        // The base class has to set up the temporary folder before PathOf can be used for the
        // subfolder.
        TempFolderFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(PathOf("out")));
    }

    QString Target() const { return PathOf("out/table.csv"); }

    // Everything in the target's folder, hidden files included.
    QStringList Folder() const
    {
        // The temporaries start with a dot, so without the Hidden filter a leftover would go
        // unnoticed.
        return QDir(PathOf("out"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    static bool WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        // The marker keeps a file that cannot be opened apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    static bool Save(const QString& path, const QByteArray& bytes)
    {
        ZSaveFile file(path);
        return file.Open() && file.Write(bytes) && file.Commit();
    }

    // Uses lstat, so a link is reported itself and not what it leads to. The mask drops the file
    // type bits and keeps the permissions; a missing file gives 0.
    static mode_t ModeOf(const QString& path)
    {
        struct stat info;
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
};

// Sets the process's umask while it lives.
class Umask
{
public:
    explicit Umask(mode_t mask) : mOld(::umask(mask)) {}
    ~Umask() { ::umask(mOld); }
    // A copy would set the old mask back a second time, possibly too early.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t mOld;
};
} // namespace

TEST_F(ZSaveFileTest, AFileSavedOverKeepsItsPermissionsAndANewOneGetsTheModeTheUmaskLeaves)
{
    const struct
    {
        const char* name;
        mode_t oldMode; // 0: no file there before
        mode_t umask;
        // A file already there keeps its mode whatever the umask is. A new one gets 0666 without
        // the umask's bits: 022 leaves 0644, and 077 leaves 0600.
        mode_t expected;
    } rows[] = {
        {"private file", 0600, 022, 0600},     {"group-readable file", 0640, 077, 0640},
        {"read-only file", 0444, 022, 0444},   {"new file, umask 022", 0, 022, 0644},
        {"new file, umask 077", 0, 077, 0600},
    };
    for (const auto& row : rows)
    {
        // The file of the row before would turn a "new file" row into a save over an existing one.
        QFile::remove(Target());
        if (row.oldMode != 0)
        {
            ASSERT_TRUE(WriteFile(Target(), "old"));
            // Set with chmod, because the mode of a freshly created file also depends on the umask
            // in force.
            ASSERT_EQ(::chmod(QFile::encodeName(Target()).constData(), row.oldMode), 0);
        }
        const Umask mask(row.umask);
        ASSERT_TRUE(Save(Target(), "new")) << row.name;
        EXPECT_EQ(ReadFile(Target()), QByteArray("new")) << row.name;
        EXPECT_EQ(ModeOf(Target()), row.expected) << row.name;
        EXPECT_EQ(Folder(), QStringList{"table.csv"}) << row.name;
    }
}

TEST_F(ZSaveFileTest, ALinkAtTheTargetIsReplacedAndWhatItLeadsToStaysAsItWas)
{
    ASSERT_TRUE(WriteFile(PathOf("elsewhere.csv"), "elsewhere"));
    ASSERT_TRUE(QFile::link(PathOf("elsewhere.csv"), Target()));
    ASSERT_TRUE(Save(Target(), "new"));
    // Commit puts the new file in place of the link itself, so nothing is written through it.
    EXPECT_FALSE(QFileInfo(Target()).isSymLink());
    EXPECT_EQ(ReadFile(Target()), QByteArray("new"));
    EXPECT_EQ(ReadFile(PathOf("elsewhere.csv")), QByteArray("elsewhere"));
}

TEST_F(ZSaveFileTest, TheTemporaryGoesWhenTheSaveFailsOrIsDropped)
{
    ASSERT_TRUE(WriteFile(Target(), "old"));
    {
        ZSaveFile dropped(Target());
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write("new"));
        // The old target and the temporary next to it; without Commit, the end of the scope
        // removes the temporary.
        EXPECT_EQ(Folder().size(), 2);
    }
    EXPECT_EQ(Folder(), QStringList{"table.csv"});
    EXPECT_EQ(ReadFile(Target()), QByteArray("old"));

    // A folder that took the target's place while the file was written cannot be renamed over.
    ZSaveFile failing(Target());
    ASSERT_TRUE(failing.Open());
    ASSERT_TRUE(failing.Write("new"));
    // The target becomes a folder only after Open has succeeded, so it is Commit that fails here.
    // Opening on a folder is refused at once, as shown below.
    ASSERT_TRUE(QFile::remove(Target()));
    ASSERT_TRUE(QDir().mkpath(Target() + "/inside"));
    EXPECT_FALSE(failing.Commit());
    EXPECT_NE(failing.GetErrorCode(), 0);
    EXPECT_FALSE(failing.GetErrorString().isEmpty());
    // A failed Commit ends the save, so later writes are refused.
    EXPECT_FALSE(failing.Write("more"));
    EXPECT_EQ(Folder(), QStringList{"table.csv"});
    EXPECT_TRUE(QFileInfo(Target() + "/inside").isDir());

    ZSaveFile onAFolder(Target());
    EXPECT_FALSE(onAFolder.Open());
    EXPECT_EQ(onAFolder.GetErrorCode(), EISDIR);
    EXPECT_EQ(Folder(), QStringList{"table.csv"});
}

TEST_F(ZSaveFileTest, AFullDiskFailsTheSaveKeepsTheOldFileAndLeavesNoTemporary)
{
    ASSERT_TRUE(WriteFile(Target(), "old"));
    // Runs in a child process, so the limit on file size does not reach the other tests.
    const int result = KavriTest::RunInChild(
        [this]()
        {
            KavriTest::FileSizeLimit limit(16 * 1024);
            ZSaveFile file(Target());
            if (!file.Open())
                return 2;
            // 64 KiB goes past the limit of 16 KiB. The error may appear in Write or, if data is
            // buffered, not before Commit, so either may fail.
            if (file.Write(QByteArray(64 * 1024, 'x')) && file.Commit())
                return 1;
            return file.GetErrorCode() == EFBIG ? 0 : 3;
        });
    EXPECT_EQ(result, 0) << "0: failed with EFBIG, 1: reported success, 2: not opened, 3: another error";
    EXPECT_EQ(ReadFile(Target()), QByteArray("old"));
    EXPECT_EQ(Folder(), QStringList{"table.csv"});
}

TEST_F(ZSaveFileTest, ASaveRemovesOnlyTheTemporariesThatEndedSavesOfItsTargetLeft)
{
    // A process that has ended, and one that still runs.
    const pid_t ended = fork();
    // The child leaves through _Exit, which runs no destructors or exit handlers of the copied
    // test process.
    if (ended == 0)
        std::_Exit(0);
    ASSERT_GT(ended, 0);
    // Until it is waited for, an ended child still occupies its process number and could pass for
    // a running one.
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const QString gone = QString::number(ended);
    // The parent of the test process serves as a process that is still running.
    const QString running = QString::number(::getppid());

    // The names consist of a dot, the target's name, the process number, a hexadecimal part and
    // ".tmp", with or without a further suffix.
    const QStringList stale = {".table.csv." + gone + "-1f.tmp", ".table.csv." + gone + "-2e.tmp.Ab12Cd"};
    // Each name misses one condition: the process still runs, the target is another one, there is
    // no process number, or the leading dot is absent.
    const QStringList kept = {".table.csv." + running + "-3d.tmp", ".other.csv." + gone + "-4c.tmp",
                              ".table.csv.notes.tmp", "table.csv." + gone + "-5b.tmp"};
    for (const QString& name : stale + kept)
        ASSERT_TRUE(WriteFile(PathOf("out/") + name, "left"));
    // A folder stays even though its name fits the pattern.
    ASSERT_TRUE(QDir().mkpath(PathOf("out/.table.csv.") + gone + "-6a.tmp"));

    ASSERT_TRUE(Save(Target(), "new"));
    QStringList expected = kept;
    expected << "table.csv"
             << ".table.csv." + gone + "-6a.tmp";
    expected.sort();
    EXPECT_EQ(Folder(), expected);
}
