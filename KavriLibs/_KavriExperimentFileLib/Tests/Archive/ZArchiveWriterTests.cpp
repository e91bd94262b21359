/*
 * Saves documents through ZArchiveWriter and checks that the target holds either its old bytes or
 * the complete new archive, whatever interrupts the save. Entries are first queued with AddFile or
 * AddData, and Commit then writes them; sources that are missing, linked or unreadable fail at
 * AddFile, document limits and write errors at Commit. Saves that are to be killed or starved of
 * room run in child processes, so that the test itself survives to look at what they left. The
 * target has the folder "out" to itself, which makes a forgotten temporary file visible in a plain
 * listing. The last tests tie the writer to ZArchiveReader: what is saved under the document
 * limits must open again.
 */
#include "ArchiveTestSupport.h"
#include "FileException.h"
#include "HonourFilePermissions.h"
#include "ProgressCancelException.h"
#include "ZArchiveReader.h"
#include "ZArchiveWriter.h"
#include "ZDocumentLimits.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using KavriTest::ReadBytes;
using KavriTest::TreeOf;
using KavriTest::WriteBytes;

// Keeps sources in "src" and the target in "out". Reference and timing archives go beside these
// folders, so they do not disturb the listings of "out".
class ZArchiveWriterTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        QDir().mkpath(PathOf("out"));
    }

    QString Source(const QString& relative) const { return PathOf("src/" + relative); }
    QString Target() const { return PathOf("out/doc.kj"); }

    // Pseudo-random bytes that hardly deflate; the same seed gives the same bytes. The size must
    // be a multiple of 4, because whole 32-bit numbers are filled in and a remainder would stay
    // uninitialized.
    static QByteArray Noise(int size, quint32 seed)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(seed);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return bytes;
    }

    // A document of "main.xml" and a large data file, all read from files, so that its bytes are the same
    // on every save.
    void StageLargeDocument()
    {
        ASSERT_TRUE(WriteBytes(Source("main.xml"), "<KinejumpExperiment/>\n"));
        // The 6 MiB of noise keep the archive large, so that a save lasts long enough to be hit by
        // a kill and outgrows the file size limit set below.
        ASSERT_TRUE(WriteBytes(Source("data/big.tmp"), Noise(6 << 20, 7)));
        ASSERT_TRUE(WriteBytes(Source("data/small.tmp"), QByteArray(100000, 'a')));
    }

    // Queues and commits the three staged files in a fixed order. What the writer throws passes to
    // the caller, and the hook, empty by default, is told the steps of the save.
    void SaveLargeDocument(const QString& target, const ZSaveFile::StepHook& hook = ZSaveFile::StepHook())
    {
        ZArchiveWriter writer(target, hook);
        writer.AddFile(Source("main.xml"), "main.xml");
        writer.AddFile(Source("data/big.tmp"), "data/big.tmp");
        writer.AddFile(Source("data/small.tmp"), "data/small.tmp");
        writer.Commit();
    }
};

TEST_F(ZArchiveWriterTest, EntriesKeepTheirOrderAndRepeatsAndOnlyTinyFilesAreStored)
{
    ASSERT_TRUE(WriteBytes(Source("main.xml"),
                           "<KinejumpExperiment><a FileName=\"data/a.tmp\"/></KinejumpExperiment>"));
    ASSERT_TRUE(WriteBytes(Source("data/a.tmp"), QByteArray(5000, 'x')));
    ASSERT_TRUE(WriteBytes(Source("images/b.png"), "PNG"));
    ZArchiveWriter writer(Target());
    writer.AddFile(Source("main.xml"), "main.xml");
    writer.AddFile(Source("data/a.tmp"), "data/a.tmp");
    // The same file under the same name once more: the writer must keep both entries rather than
    // merge them.
    writer.AddFile(Source("data/a.tmp"), "data/a.tmp");
    writer.AddFile(Source("images/b.png"), "images/b.png");
    writer.Commit();

    const QVector<KavriTest::OracleEntry> entries = KavriTest::ReadWithZipfile(Target());
    ASSERT_EQ(entries.size(), 4);
    const QStringList names = {"main.xml", "data/a.tmp", "data/a.tmp", "images/b.png"};
    // In the ZIP format 8 is deflate and 0 is stored. The 3 bytes of "b.png" are stored while the
    // 67 of "main.xml" are already deflated, so the border lies between the two.
    const int methods[] = {8, 8, 8, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].method, methods[i]) << i;
        EXPECT_EQ(entries[i].content, ReadBytes(Source(names[i]))) << i;
    }
    QByteArray output;
    // With -t unzip unpacks the entries without writing them and compares their checksums, a
    // second opinion on the archive.
    EXPECT_EQ(KavriTest::RunProgram("unzip", {"-t", Target()}, &output), 0) << output.constData();
    EXPECT_EQ(TreeOf(PathOf("out")), QStringList{"doc.kj"});
}

TEST_F(ZArchiveWriterTest, MissingOrLinkedSourcesAreRefusedBeforeAnythingIsWritten)
{
    ASSERT_TRUE(WriteBytes(PathOf("secret"), "secret"));
    QDir().mkpath(Source("data"));
    // The link points to a file that exists and can be read, so it is the link itself that gets
    // refused.
    ASSERT_TRUE(QFile::link(PathOf("secret"), Source("data/link.tmp")));
    ZArchiveWriter writer(Target());
    EXPECT_THROW(writer.AddFile(Source("data/missing.tmp"), "data/missing.tmp"), FileException);
    EXPECT_THROW(writer.AddFile(Source("data/link.tmp"), "data/link.tmp"), FileException);
    // Neither the target nor a temporary file may appear, as Commit was never called.
    EXPECT_TRUE(TreeOf(PathOf("out")).isEmpty());
}

TEST_F(ZArchiveWriterTest, ACancelledSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    StageLargeDocument();
    ASSERT_TRUE(WriteBytes(Target(), "old"));
    ZArchiveWriter writer(Target());
    writer.AddFile(Source("main.xml"), "main.xml");
    writer.AddFile(Source("data/big.tmp"), "data/big.tmp");
    writer.AddFile(Source("data/small.tmp"), "data/small.tmp");
    // The callback stops the save when the count reaches 2 of the 3 entries, with work done and
    // work left. The exception must come out of Commit as the type it was thrown as.
    EXPECT_THROW(writer.Commit(
                     [](int written, int)
                     {
                         if (written == 2)
                             throw ProgressCancelException();
                     }),
                 ProgressCancelException);
    EXPECT_EQ(ReadBytes(Target()), QByteArray("old"));
    EXPECT_EQ(TreeOf(PathOf("out")), QStringList{"doc.kj"});
}

TEST_F(ZArchiveWriterTest, AFullDiskFailsTheSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    StageLargeDocument();
    const QByteArray old = Noise(4096, 1);
    ASSERT_TRUE(WriteBytes(Target(), old));
    // The limit is set in a child process, where it cannot hamper the files that the test itself
    // writes.
    const int result = KavriTest::RunInChild(
        [this]()
        {
            KavriTest::FileSizeLimit limit(256 * 1024);
            try
            {
                SaveLargeDocument(Target());
            }
            catch (const FileException& failure)
            {
                // Growing a file past the size limit of its process gives EFBIG, not the ENOSPC of
                // a disk that is really full. The archive needs about 6 MiB and may have 256 KiB.
                return failure.GetErrorCode() == EFBIG ? 0 : 3;
            }
            catch (...)
            {
                return 2;
            }
            return 1;
        });
    EXPECT_EQ(result, 0) << "0: FileException(EFBIG), 1: reported success, 2: other failure, 3: other code";
    EXPECT_EQ(ReadBytes(Target()), old);
    EXPECT_EQ(TreeOf(PathOf("out")), QStringList{"doc.kj"});
}

TEST_F(ZArchiveWriterTest, ASaveKilledAtAnyPointLeavesTheOldFileOrTheCompleteNewOne)
{
    StageLargeDocument();
    SaveLargeDocument(PathOf("reference.kj"));
    // Equal sources give equal archives, so one undisturbed save supplies the bytes by which a
    // complete new file is recognized.
    const QByteArray expected = ReadBytes(PathOf("reference.kj"));
    const QByteArray old = Noise(8192, 2);

    // The span of a whole save in a child, fork included, over which the kills are spread.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(KavriTest::RunInChild(
                  [this]()
                  {
                      SaveLargeDocument(PathOf("timing.kj"));
                      return 0;
                  }),
              0);
    // Nanoseconds to microseconds, with a floor of one millisecond so that the kills still have a
    // span to spread over.
    const qint64 saveMicroseconds = qMax<qint64>(clock.nsecsElapsed() / 1000, 1000);

    // Fifty saves are killed at points across that span, and the content found in the target is
    // sorted into old, new or broken. The callback turns an exception into false, so a save that
    // fails by itself is not taken for a finished one.
    const KavriTest::KilledSaves killed = KavriTest::KillSavesMidway(
        [this]()
        {
            try
            {
                SaveLargeDocument(Target());
            }
            catch (...)
            {
                return false;
            }
            return true;
        },
        Target(), old, [&expected](const QByteArray& found) { return found == expected; }, saveMicroseconds,
        50);
    EXPECT_EQ(killed.broken, QStringList());
    // Both outcomes must occur. If all kills came too early or too late, an empty list of broken
    // files would prove nothing.
    EXPECT_GT(killed.keptOld, 0);
    EXPECT_GT(killed.foundNew, 0);
}

TEST_F(ZArchiveWriterTest, ASaveKilledAtEachStepLeavesTheOldFileOrTheWholeNewOneAndTheNextSaveNoTemporary)
{
    StageLargeDocument();
    SaveLargeDocument(PathOf("reference.kj"));
    const QByteArray expected = ReadBytes(PathOf("reference.kj"));
    const QByteArray old = Noise(8192, 3);
    // The rename is the turning point: until it the target has its old content, and after it the
    // new one.
    const struct
    {
        const char* name;
        ZSaveFile::Step step;
        bool keepsOld;
    } rows[] = {
        {"before the sync", ZSaveFile::Step::BeforeSync, true},
        {"before the rename", ZSaveFile::Step::BeforeRename, true},
        {"after the rename", ZSaveFile::Step::AfterRename, false},
    };
    for (const auto& row : rows)
    {
        // The row before ended with a finished save, so the old content has to be put back.
        ASSERT_TRUE(WriteBytes(Target(), old));
        const ZSaveFile::Step step = row.step;
        const int ended = KavriTest::RunInChild(
            [this, step]()
            {
                SaveLargeDocument(Target(),
                                  [step](ZSaveFile::Step at)
                                  {
                                      // SIGKILL cannot be caught, so no destructor or handler gets
                                      // to tidy up, just as when the process is ended from
                                      // outside.
                                      if (at == step)
                                          ::raise(SIGKILL);
                                  });
                return 0;
            });
        // A child ended by a signal reports 128 plus its number, here 137. A return of 0 would
        // mean that the step was never reached.
        ASSERT_EQ(ended, 128 + SIGKILL) << row.name;
        EXPECT_EQ(ReadBytes(Target()), row.keepsOld ? old : expected) << row.name;
        if (row.keepsOld)
        {
            // The old file and the temporary beside it. Without this check the clearing tested
            // next could pass with nothing to clear.
            ASSERT_EQ(TreeOf(PathOf("out")).size(), 2) << row.name << ": no temporary left to clear";
        }

        SaveLargeDocument(Target());
        EXPECT_EQ(ReadBytes(Target()), expected) << row.name;
        EXPECT_EQ(TreeOf(PathOf("out")), QStringList{"doc.kj"}) << row.name;
    }
}

TEST_F(ZArchiveWriterTest, TheNextSaveRemovesTheTemporariesOfKilledSavesAndOnlyThose)
{
    StageLargeDocument();
    SaveLargeDocument(PathOf("reference.kj"));
    const QByteArray expected = ReadBytes(PathOf("reference.kj"));
    QElapsedTimer clock;
    clock.start();
    SaveLargeDocument(PathOf("timing.kj"));
    // The save is timed in this process, so the cost of a fork is not part of the span.
    const qint64 saveMicroseconds = qMax<qint64>(clock.nsecsElapsed() / 1000, 1000);
    const auto save = [this]()
    {
        try
        {
            SaveLargeDocument(Target());
        }
        catch (...)
        {
            return false;
        }
        return true;
    };
    const auto isNew = [&expected](const QByteArray& found) { return found == expected; };
    KavriTest::KillSavesMidway(save, Target(), "old", isNew, saveMicroseconds, 50);
    // Every commit clears the temporaries before it, so a sweep that ends with a finished save leaves
    // none: kill later and later until one is left behind.
    QStringList left = TreeOf(PathOf("out"));
    // One name in the folder is the target alone. The loop begins with a kill at 19/20 of the
    // save's time and works back to 1/20, stopping as soon as a temporary stays behind.
    for (int twentieth = 19; left.size() <= 1 && twentieth > 0; --twentieth)
    {
        // Of two points the second kill comes at half the span.
        KavriTest::KillSavesMidway(save, Target(), "old", isNew, 2 * saveMicroseconds * twentieth / 20, 2);
        left = TreeOf(PathOf("out"));
    }
    ASSERT_GT(left.size(), 1) << "no kill left a temporary: the test shows nothing";

    // A writer that still runs, another target's temporary, and a file of the user's own stay.
    const QString running = QStringLiteral(".doc.kj.%1-1f.tmp").arg(::getppid());
    // At least two names are left at this point, so the number is 1000001 or more.
    const QString otherTarget = QStringLiteral(".other.kj.%1-2e.tmp").arg(left.size() + 999999);
    for (const QString& kept : {running, otherTarget, QStringLiteral(".doc.kj.notes.tmp")})
        ASSERT_TRUE(WriteBytes(PathOf("out/") + kept, "kept"));
    SaveLargeDocument(Target());
    EXPECT_EQ(ReadBytes(Target()), expected);
    QStringList want = {"doc.kj", running, otherTarget, ".doc.kj.notes.tmp"};
    // Lists are compared position by position, so the expected names are brought into sorted order
    // first.
    want.sort();
    EXPECT_EQ(TreeOf(PathOf("out")), want) << "left by the kills: " << left.join(' ').toStdString();
}

TEST_F(ZArchiveWriterTest, AnEntryThatCannotBeWrittenFailsTheCommitAndKeepsTheOldFile)
{
    ASSERT_TRUE(WriteBytes(Target(), "old"));
    // A one-letter name leaves room for 36 entries of it; the others cannot be told apart.
    ZArchiveWriter writer(Target());
    for (int i = 0; i < 40; ++i)
        writer.AddData("content", "x");
    // The forty entries are accepted while they are queued; the failure comes when they are
    // written, with the old file already in place to be lost.
    EXPECT_THROW(writer.Commit(), FileException);
    EXPECT_EQ(ReadBytes(Target()), QByteArray("old"));
    EXPECT_EQ(TreeOf(PathOf("out")), QStringList{"doc.kj"});
}

TEST_F(ZArchiveWriterTest, AnUnreadableSourceIsRefusedNamingItsEntry)
{
    ASSERT_TRUE(WriteBytes(Source("data/Z_00000001_1.tmp"), "data"));
    ASSERT_TRUE(QFile::setPermissions(Source("data/Z_00000001_1.tmp"), QFileDevice::Permissions()));
    // Permission bits do not hold back root, so this has to be in force before the file is opened.
    KavriTest::HonourFilePermissions honour;
    ZArchiveWriter writer(Target());
    try
    {
        writer.AddFile(Source("data/Z_00000001_1.tmp"), "data/Z_00000001_1.tmp");
        ADD_FAILURE() << "an unreadable file was taken";
    }
    catch (const FileException& failure)
    {
        EXPECT_EQ(failure.GetErrorCode(), EACCES);
        // The cause gives the name inside the archive, not the path of the source on disk.
        EXPECT_EQ(failure.GetCause(), "data/Z_00000001_1.tmp: " + FileException::SystemText(EACCES));
    }
}

TEST_F(ZArchiveWriterTest, RepeatedNamesReadBackThroughTheCheckedReader)
{
    ASSERT_TRUE(WriteBytes(Source("data/ü.tmp"), "umlaut content"));
    ZArchiveWriter writer(Target());
    writer.AddData("<KinejumpExperiment/>", "main.xml");
    writer.AddFile(Source("data/ü.tmp"), "data/ü.tmp");
    // The repeat has a name beyond ASCII, whose length in UTF-8 bytes differs from its length in
    // characters. Both entries must still read back with the very same name.
    writer.AddFile(Source("data/ü.tmp"), "data/ü.tmp");
    writer.Commit();

    ZArchiveReader reader;
    reader.Open(Target());
    ASSERT_EQ(reader.GetEntryCount(), 3);
    EXPECT_EQ(reader.GetEntryName(1), QString("data/ü.tmp"));
    EXPECT_EQ(reader.GetEntryName(2), QString("data/ü.tmp"));
    // Reads the second of the two, so the repeat must carry content of its own.
    EXPECT_EQ(reader.ReadEntry(2), QByteArray("umlaut content"));
}

// A sparse file of that size: the limits are checked on what a file declares, before any of it is read.
bool MakeSparse(const QString& path, quint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Resizing sets the length without writing content, and the result is false when the file
    // cannot be opened or grown.
    return file.open(QIODevice::WriteOnly) && file.resize(qint64(size));
}

TEST_F(ZArchiveWriterTest, ADocumentBeyondALimitIsRefusedNamingItBeforeTheOldFileIsTouched)
{
    using Rule = ZDocumentLimits::Rule;
    constexpr quint64 kGiB = Q_UINT64_C(1) << 30;
    const QByteArray main("<KinejumpExperiment/>");
    // A single byte past the cap of one file.
    ASSERT_TRUE(MakeSparse(Source("data/huge.tmp"), 16 * kGiB + 1));
    // One file of 9 GiB is added under two names below, which makes 18 GiB without a second file.
    ASSERT_TRUE(MakeSparse(Source("data/half.tmp"), 9 * kGiB));
    struct Row
    {
        const char* name;
        // Queues the entries that break the rule. It captures the test's locals by reference, so
        // the rows must not outlive the test.
        std::function<void(ZArchiveWriter&)> add;
        Rule rule;
        const char* entry;
        quint64 size;
        quint64 limit;
    };
    // The figures sit just past each cap where that is cheap: "main.xml" and 65536 more make 65537
    // entries, and two data files raise the cap to 16793600 bytes, which the description passes by
    // one. For the total, the first 9 GiB still fit, so the second file is the one named, with 18
    // GiB plus the 21 bytes of "main.xml".
    const Row rows[] = {
        {"more entries than a document holds",
         [&](ZArchiveWriter& writer)
         {
             writer.AddData(main, "main.xml");
             for (int i = 0; i < 65536; ++i)
                 writer.AddData("x", QStringLiteral("data/e%1").arg(i));
         },
         Rule::EntryCount, "", 65537, 65536},
        {"a description past the cap of a document without data files",
         [&](ZArchiveWriter& writer) { writer.AddData(QByteArray((16 << 20) + 1, ' '), "main.xml"); },
         Rule::MainFileSize, "main.xml", (16 << 20) + 1, 16 << 20},
        {"a description past the cap its data files allow",
         [&](ZArchiveWriter& writer)
         {
             writer.AddData(QByteArray((16 << 20) + 2 * 8192 + 1, ' '), "main.xml");
             writer.AddData("x", "data/a");
             writer.AddData("x", "data/b");
         },
         Rule::MainFileSize, "main.xml", (16 << 20) + 2 * 8192 + 1, (16 << 20) + 2 * 8192},
        {"a file past the cap of one file",
         [&](ZArchiveWriter& writer)
         {
             writer.AddData(main, "main.xml");
             writer.AddFile(Source("data/huge.tmp"), "data/huge.tmp");
         },
         Rule::EntrySize, "data/huge.tmp", 16 * kGiB + 1, 16 * kGiB},
        {"files past the cap of a document together",
         [&](ZArchiveWriter& writer)
         {
             writer.AddData(main, "main.xml");
             writer.AddFile(Source("data/half.tmp"), "data/first.tmp");
             writer.AddFile(Source("data/half.tmp"), "data/second.tmp");
         },
         Rule::TotalSize, "data/second.tmp", 18 * kGiB + main.size(), 16 * kGiB},
        {"a name that leaves the folder",
         [&](ZArchiveWriter& writer)
         {
             writer.AddData(main, "main.xml");
             writer.AddData("x", "data/../../x");
         },
         Rule::Name, "data/../../x", 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteBytes(Target(), "old"));
        ZArchiveWriter writer(Target());
        writer.KeepDocumentLimits();
        // This stands outside the try block: queuing must succeed, and the refusal has to come
        // from Commit.
        row.add(writer);
        try
        {
            writer.Commit();
            ADD_FAILURE() << "written";
        }
        catch (const FileException& refused)
        {
            EXPECT_EQ(refused.GetErrorCode(), FileException::kInappropriateFileType);
            // Stops the test here when no refusal is attached, as the lines below read through the
            // pointer.
            ASSERT_NE(refused.GetRefusal(), nullptr);
            EXPECT_EQ(int(refused.GetRefusal()->rule), int(row.rule));
            EXPECT_EQ(refused.GetRefusal()->entry, QString(row.entry));
            EXPECT_EQ(refused.GetRefusal()->size, row.size);
            EXPECT_EQ(refused.GetRefusal()->limit, row.limit);
        }
        EXPECT_EQ(ReadBytes(Target()), QByteArray("old"));
        EXPECT_EQ(TreeOf(PathOf("out")), QStringList{"doc.kj"});
    }
    // An archive that is no document, such as a sibling export, keeps to no document limit.
    ZArchiveWriter writer(Target());
    // The size that the second row has refused, this time without KeepDocumentLimits.
    writer.AddData(QByteArray((16 << 20) + 1, ' '), "main.xml");
    EXPECT_NO_THROW(writer.Commit());
}

TEST_F(ZArchiveWriterTest, WhatDeflatesPastTheReadersRatioIsStoredSoThatTheDocumentReopens)
{
    // 64 MiB of zeros deflate 1029 to 1, past the 1000 a file beyond its first megabyte may; a hundred
    // files of one megabyte each may, but not all together.
    ASSERT_TRUE(MakeSparse(Source("data/zeros.tmp"), Q_UINT64_C(64) << 20));
    const QByteArray megabyte(1 << 20, '\0');
    struct Row
    {
        const char* name;
        std::function<void(ZArchiveWriter&)> add;
    };
    const Row rows[] = {
        {"one file",
         [&](ZArchiveWriter& writer) { writer.AddFile(Source("data/zeros.tmp"), "data/zeros.tmp"); }},
        {"many files",
         [&](ZArchiveWriter& writer)
         {
             for (int i = 0; i < 100; ++i)
                 writer.AddData(megabyte, QStringLiteral("data/m%1").arg(i));
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The pass without limits is the counterproof: the reader must refuse that archive, or the
        // pass with limits would show nothing.
        for (const bool keepLimits : {false, true})
        {
            ZArchiveWriter writer(Target());
            if (keepLimits)
                writer.KeepDocumentLimits();
            writer.AddData("<KinejumpExperiment/>", "main.xml");
            row.add(writer);
            // The commit comes before the try block, so a refusal caught below is the reader's and
            // not the writer's.
            writer.Commit();
            try
            {
                ZArchiveReader reader;
                reader.Open(Target());
                EXPECT_TRUE(keepLimits) << "the reader opens what deflate alone wrote";
                // Entry 0 is "main.xml"; the rest are zeros, compared at the size the reader
                // reports for them.
                for (int i = 1; i < reader.GetEntryCount(); ++i)
                    EXPECT_EQ(reader.ReadEntry(i), QByteArray(int(reader.GetEntrySize(i)), '\0')) << i;
            }
            catch (const FileException& refused)
            {
                EXPECT_FALSE(keepLimits) << "refused what the writer kept within the limits";
                // A refusal must be attached, which tells a broken rule from a plain failure to
                // read the file.
                EXPECT_NE(refused.GetRefusal(), nullptr);
            }
        }
    }
}
} // namespace
