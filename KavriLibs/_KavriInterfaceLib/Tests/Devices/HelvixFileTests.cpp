/*
 * Tests file transfer between a simulated handheld logger and a local temporary folder. The
 * fixture attaches the simulated device's USB driver to a HelvixInterface, so a transfer runs
 * through that driver into FakeVantixStorage, and the tests compare the bytes at both ends. The
 * simulated device also records its commands, which lets a test check piece sizes or prove that a
 * bad name was refused before any file request went out. Open handles are counted after several
 * operations because a handle must be closed on failure as well as on success.
 */
#include "HelvixInterface.h"
#include "SimulatedLogger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using KavriTest::FakeVantixDevice;
using KavriTest::FakeVantixStorage;

namespace
{
constexpr int kHandheldProduct = 6;
// Unescaped this is \\__ram\experiments: two backslashes, the storage name, then the folder. With
// an empty storage name the same pattern gives \\\experiments, which SetUp adds as a folder too.
const QString kRamFolder = QStringLiteral("\\\\__ram\\experiments");

QByteArray HandheldBytes(int size)
{
    // The pattern repeats after 251 bytes, which doesn't divide the 1024-byte transfer piece: the
    // second piece starts with value 20 (1024 - 4 * 251), so swapped or repeated pieces show up in
    // a comparison. It also contains zero bytes and line ends, so content cut at either is
    // noticed.
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(i % 251));
    return bytes;
}

QByteArray ReadLocal(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened distinct from an empty one, which would also
    // read as no bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteLocal(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class HelvixFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storage.AddFolder("\\\\");
        storage.AddFolder(kRamFolder);
        storage.AddFolder("\\\\__flash\\experiments");
        storage.AddFolder("\\\\\\experiments");
        ASSERT_TRUE(mLogger.Plug(kHandheldProduct, 8));
        handheld = std::make_unique<HelvixInterface>(nullptr);
        // The driver belongs to mLogger, which is declared before the interface and is therefore
        // destroyed after it.
        ASSERT_TRUE(handheld->SetUsbDriver(mLogger.Usb()));
        ASSERT_TRUE(local.isValid());
    }

    QString LocalPath(const QString& name) const { return local.path() + '/' + name; }

    // Lengths of the file-system requests of one operation.
    std::vector<int> Lengths(int operation) const
    {
        std::vector<int> lengths;
        for (const FakeVantixDevice::Command& c : mLogger.device->Commands())
            if (c.request == VantixDriver::kFileSystemRequest && c.value == operation)
                lengths.push_back(c.length);
        return lengths;
    }
    int FileSystemRequests() const { return mLogger.device->Count(VantixDriver::kFileSystemRequest); }

private:
    KavriLoggerTest::SimulatedLogger mLogger;

protected:
    // This reference is bound to a member of mLogger, so mLogger has to stay declared above it.
    FakeVantixStorage& storage = mLogger.storage;
    std::unique_ptr<HelvixInterface> handheld;
    QTemporaryDir local;
};
} // namespace

TEST_F(HelvixFileTest, UploadStoresTheFileWithoutItsExtensionInTheStoragesExperimentFolder)
{
    // The text line in front and the binary bytes behind it make 3009 bytes, and both must arrive
    // unchanged even though the upload is cut into pieces of at most kUploadLineSize. The
    // upper-case extension shows that its case doesn't matter.
    const QByteArray content = QByteArray("line one\n") + HandheldBytes(3000);
    ASSERT_TRUE(WriteLocal(LocalPath("Run1.HELVIX"), content));

    EXPECT_TRUE(handheld->UploadHelvixFile("__ram", local.path(), "Run1.HELVIX"));
    EXPECT_EQ(storage.File(kRamFolder + "\\Run1"), content);
    EXPECT_EQ(storage.OpenHandles(), 0);
    for (int length : Lengths(VantixDriver::kFSWrite))
        EXPECT_LE(length, HelvixInterface::kUploadLineSize);
}

TEST_F(HelvixFileTest, UploadRefusesOtherExtensionsAndNamesThatLeaveTheFolder)
{
    // Covers a wrong, overlong and absent extension, both kinds of separator, a parent folder and
    // a control character. The escape \x01 ends before the n because n is not a hexadecimal digit.
    for (const char* name : {"Run1.txt", "Run1.helvixx", "Run1", "../Run1.helvix", "a\\..\\Run1.helvix",
                             "sub/Run1.helvix", "Ru\x01n.helvix"})
    {
        EXPECT_FALSE(handheld->UploadHelvixFile("__ram", local.path(), name)) << name;
    }
    // No request at all means the name is judged before the logger is touched, not rejected by the
    // logger.
    EXPECT_EQ(FileSystemRequests(), 0);
}

TEST_F(HelvixFileTest, UploadOfAnEmptyOrMissingSourceLeavesTheLoggersFileAlone)
{
    storage.SetFile(kRamFolder + "\\Run1", "kept");
    ASSERT_TRUE(WriteLocal(LocalPath("Run1.helvix"), QByteArray()));
    // An empty source counts as a failure. It has to be noticed before the logger's file is opened
    // for writing, or the kept content would already be gone.
    EXPECT_FALSE(handheld->UploadHelvixFile("__ram", local.path(), "Run1.helvix"));
    ASSERT_TRUE(QFile::remove(LocalPath("Run1.helvix")));
    EXPECT_FALSE(handheld->UploadHelvixFile("__ram", local.path(), "Run1.helvix"));
    EXPECT_EQ(storage.File(kRamFolder + "\\Run1"), QByteArray("kept"));
    EXPECT_EQ(FileSystemRequests(), 0);
}

TEST_F(HelvixFileTest, UploadReplacesTheLoggersFileAndReadsASourceItMayNotWrite)
{
    const QString readOnlySource = "/sys/kernel/address_bits";
    if (!QFile::exists(readOnlySource))
        GTEST_SKIP() << "no read-only kernel file to link to";
    // The old text has 24 characters, more than the few the kernel file holds, so a tail left over
    // from it would break the comparison.
    storage.SetFile(kRamFolder + "\\Bits", "an older and longer file");
    // The link gives the kernel file the required extension. An upload that opened its source for
    // writing as well as reading would fail here.
    ASSERT_TRUE(QFile::link(readOnlySource, LocalPath("Bits.helvix")));

    EXPECT_TRUE(handheld->UploadHelvixFile("__ram", local.path(), "Bits.helvix"));
    EXPECT_EQ(storage.File(kRamFolder + "\\Bits"), ReadLocal(readOnlySource));
}

TEST_F(HelvixFileTest, DownloadCopiesInPiecesOfAtMost1024Bytes)
{
    const QByteArray content = HandheldBytes(2500);
    storage.SetFile(kRamFolder + "\\Run1", content);

    EXPECT_TRUE(handheld->DownloadHelvixFile("__ram", "Run1", local.path(), true));
    EXPECT_EQ(ReadLocal(LocalPath("Run1.helvix")), content);
    // 2500 bytes are 1024 + 1024 + 452. The exact list also shows that no extra empty read follows
    // the short last piece.
    EXPECT_EQ(Lengths(VantixDriver::kFSRead), (std::vector<int>{1024, 1024, 452}));
    EXPECT_EQ(storage.OpenHandles(), 0);
}

TEST_F(HelvixFileTest, DownloadReplacesALongerFileWhole)
{
    storage.SetFile(kRamFolder + "\\Run1", "short");
    // The local file is 4000 bytes and the new content 5, so writing over its start without
    // cutting it would leave 3995 old bytes.
    ASSERT_TRUE(WriteLocal(LocalPath("Run1.helvix"), HandheldBytes(4000)));

    EXPECT_TRUE(handheld->DownloadHelvixFile("__ram", "Run1", local.path(), true));
    EXPECT_EQ(ReadLocal(LocalPath("Run1.helvix")), QByteArray("short"));
}

TEST_F(HelvixFileTest, DownloadThatCannotWriteEverythingFailsAndKeepsTheOldFile)
{
    storage.SetFile(kRamFolder + "\\Run1", HandheldBytes(50000));
    const QString target = LocalPath("Run1.helvix");
    ASSERT_TRUE(WriteLocal(target, "old"));

    // A full disk: writes past 20000 bytes fail instead of raising the signal.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Just the soft limit is lowered. The hard limit is copied unchanged, because a process
    // without privileges couldn't raise it again.
    rlimit small = previous;
    small.rlim_cur = 20000;
    // The signal's default action ends the process, so it is ignored before the limit takes
    // effect.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = handheld->DownloadHelvixFile("__ram", "Run1", local.path(), true);
    // The limit holds for the whole process, test output included, so it is lifted before any
    // expectation can print. The handler comes back after it.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadLocal(target), QByteArray("old"));
    // The old file has to be the sole entry: a partial copy under another name would be listed
    // here.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList{"Run1.helvix"})
        << "no temporary file is left";
    EXPECT_EQ(storage.OpenHandles(), 0);
}

TEST_F(HelvixFileTest, DownloadRefusesLoggerNamesThatAreNotPlainFileNames)
{
    // This file sits one level above the experiments folder, so a name such as ..\Run1 would find
    // something to copy if it got through.
    storage.SetFile("\\\\__ram\\Run1", "outside the experiments");
    for (const char* name : {"..", "../Run1", "..\\Run1", "sub/Run1", "a\\b", "Run\n1", "", "."})
        EXPECT_FALSE(handheld->DownloadHelvixFile("__ram", name, local.path(), true)) << name;
    EXPECT_EQ(FileSystemRequests(), 0);
    // Hidden entries are listed too, because an empty logger name with the extension added would
    // give .helvix, a hidden file.
    EXPECT_TRUE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(local.path() + "/..").entryList({"*.helvix"}).isEmpty());
}

TEST_F(HelvixFileTest, DownloadOfAMissingFileOpensNothingLocally)
{
    EXPECT_FALSE(handheld->DownloadHelvixFile("__ram", "Nothing", local.path(), true));
    EXPECT_FALSE(QFile::exists(LocalPath("Nothing.helvix")));
}

TEST_F(HelvixFileTest, PathsJoinFolderAndPlainNames)
{
    EXPECT_EQ(handheld->GetFullFilePathForHelvix("__ram", "Run1.Helvix"), kRamFolder + "\\Run1");
    // A refused name gives an empty path, while an empty storage name is valid and gives the path
    // with three backslashes.
    EXPECT_EQ(handheld->GetFullFilePathForHelvix("", "Run1.helvix"), QString("\\\\\\experiments\\Run1"));
    EXPECT_EQ(handheld->GetFullFilePathForHelvix("__ram", "Run1.txt"), QString());
    EXPECT_EQ(handheld->GetFullFilePathForHelvix("__ram", "..\\x.helvix"), QString());
    // Towards the computer the extension is added instead of removed, and backslashes in the
    // folder become slashes.
    EXPECT_EQ(handheld->GetFullFilePathForComputer("C:\\data", "Run1"), QString("C:/data/Run1.helvix"));
    EXPECT_EQ(handheld->GetFullFilePathForComputer("/data", "..\\Run1"), QString());
    EXPECT_EQ(HelvixInterface::ExperimentFolder(""), QString("\\\\\\experiments"));
}

TEST_F(HelvixFileTest, FileListsAreInDirectoryOrderAndAtMostTwoHundred)
{
    // The number is padded to three digits, giving R000 to R204, five more than the limit allows.
    for (int i = 0; i < 205; ++i)
        storage.SetFile(QString("%1\\R%2").arg(kRamFolder).arg(i, 3, 10, QChar('0')), "x");
    storage.SetFile("\\\\\\experiments\\Top", "y");

    QList<QString> names;
    handheld->GetFileList("__ram", names);
    // Fatal on purpose, since first() below needs a list that isn't empty.
    ASSERT_EQ(names.size(), HelvixInterface::kMaxFolderEntries);
    EXPECT_EQ(names.first(), QString("R000"));
    QList<QString> top;
    handheld->GetFileList("", top);
    EXPECT_EQ(top, QList<QString>{"Top"});
    // The first listing stopped with entries still unread, and its search handle must be closed
    // all the same.
    EXPECT_EQ(storage.OpenHandles(), 0);
}

TEST_F(HelvixFileTest, DeleteAndExistenceNameLoggerFiles)
{
    storage.SetFile(kRamFolder + "\\Run1", "x");
    EXPECT_TRUE(handheld->CheckFileExistsOnHelvix(kRamFolder + "\\Run1"));
    EXPECT_FALSE(handheld->CheckFileExistsOnHelvix(kRamFolder + "\\Run2"));
    EXPECT_FALSE(handheld->CheckFileExistsOnHelvix(""));
    // This path leads back to the existing file, yet it is refused for its form. The successful
    // delete below proves that the file was still there.
    EXPECT_FALSE(handheld->DeleteHelvixFile("__ram", "..\\experiments\\Run1"));
    EXPECT_TRUE(handheld->DeleteHelvixFile("__ram", "Run1"));
    EXPECT_FALSE(storage.HasFile(kRamFolder + "\\Run1"));
    EXPECT_EQ(storage.OpenHandles(), 0);
}

TEST(HelvixWithoutDriver, EveryOperationAnswersItsFailure)
{
    // No driver is attached here, which is why the fixture isn't used. The names are valid ones,
    // so the missing driver alone causes the failures, including the empty paths from the two
    // helpers that merely build text.
    HelvixInterface handheld{nullptr};
    QList<QString> names;
    handheld.GetFileList("__ram", names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(handheld.DownloadHelvixFile("__ram", "Run1", "/tmp", true));
    EXPECT_FALSE(handheld.UploadHelvixFile("__ram", "/tmp", "Run1.helvix"));
    EXPECT_FALSE(handheld.DeleteHelvixFile("__ram", "Run1"));
    EXPECT_TRUE(handheld.GetFullFilePathForHelvix("__ram", "Run1.helvix").isEmpty());
    EXPECT_TRUE(handheld.GetFullFilePathForComputer("/tmp", "Run1").isEmpty());
    EXPECT_FALSE(handheld.CheckFileExistsOnHelvix("\\\\__ram\\experiments\\Run1"));
}
