/*
 * Runs ZArchiveReader over archives that the zip program or the MakeHostileArchives generator has
 * put on disk, or over bytes held in memory, and checks what reaches a folder or what the
 * FileException says. The usual path is to fill "in", pack it, open the archive and extract it
 * into staging. The ExtractAll helpers reduce the outcome to an error code, while tests that need
 * the refusal or the room figures catch the exception themselves. Free space is given to the
 * reader's constructor where exact byte counts matter, and is real in the test that mounts a small
 * volume.
 */
#include "ArchiveTestSupport.h"
#include "FileException.h"
#include "ZArchiveReader.h"
#include "ZDocumentLimits.h"

#include <optional>

namespace
{
using KavriTest::ReadBytes;
using KavriTest::TreeOf;
using KavriTest::WriteBytes;

// Staging lies inside "box", so an entry "../x" that got out of it would land at "box/x", where a
// listing of "box" shows it.
class ZArchiveReaderTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the next line already builds a path with PathOf.
        TempFolderFixture::SetUp();
        QDir().mkpath(PathOf("box/staging"));
    }

    QString Staging() const { return PathOf("box/staging"); }

    // Extracts everything; the code of the FileException raised, 0 when none was.
    int ExtractAll(const QString& archive) { return ExtractAll(archive, Staging()); }
    // Opens and extracts in one go, so a refusal at either stage comes back as a code. An
    // exception of another type passes through to the caller.
    static int ExtractAll(const QString& archive, const QString& folder)
    {
        try
        {
            ZArchiveReader reader;
            reader.Open(archive);
            reader.ExtractAll(folder);
        }
        catch (const FileException& failure)
        {
            return failure.GetErrorCode();
        }
        return 0;
    }
};

using Rule = ZDocumentLimits::Rule;

// One row of the table below: the archive to generate and the refusal it must meet. The entry is
// compared as a prefix, and the rule's text is looked for in the log.
struct HostileCase
{
    const char* name;
    const char* entry;
    const char* rule;
    // Refused when the archive is opened, before any entry is written.
    bool refusedAtOpen;
    // What the refusal carries to the message: the rule, and the figures it compares (0: none).
    Rule broken;
    quint64 size;
    quint64 limit;
};

class HostileArchiveTest : public ZArchiveReaderTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileArchiveTest, IsRefusedNamingEntryAndRuleWithNothingWrittenOutsideStaging)
{
    const HostileCase& hostile = GetParam();
    ASSERT_TRUE(KavriTest::MakeHostileArchives(PathOf("archives"), {hostile.name}));
    // The capture is in place before the reader exists, so that it covers the opening as well as
    // the extraction.
    KavriTest::ArchiveLogCapture log;
    // The exception is gone once its handler ends, so the refusal is copied out and checked
    // afterwards, together with the log.
    std::optional<FileException::Refusal> refusal;
    try
    {
        ZArchiveReader reader;
        reader.Open(PathOf("archives/") + hostile.name + ".kj");
        reader.ExtractAll(Staging());
        ADD_FAILURE() << "not refused";
    }
    catch (const FileException& failure)
    {
        EXPECT_EQ(failure.GetErrorCode(), FileException::kInappropriateFileType);
        if (failure.GetRefusal() != nullptr)
            refusal = *failure.GetRefusal();
    }
    // The pattern has an opening quote but no closing one, so "data/bomb_" matches an entry that
    // merely begins so. With an empty entry just the quote has to be found.
    EXPECT_TRUE(log.Contains(QStringLiteral("\"%1").arg(hostile.entry)) && log.Contains(hostile.rule))
        << log.lines.join('\n').toStdString();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(int(refusal->rule), int(hostile.broken));
    // Every string starts with the empty one, so an empty expectation is tested apart: such a
    // refusal must name no entry at all.
    EXPECT_TRUE(*hostile.entry == '\0' ? refusal->entry.isEmpty() : refusal->entry.startsWith(hostile.entry))
        << refusal->entry.toStdString();
    if (hostile.size != 0)
    {
        EXPECT_EQ(refusal->size, hostile.size);
    }
    if (hostile.limit != 0)
    {
        EXPECT_EQ(refusal->limit, hostile.limit);
    }
    // The paths are relative to "box", so a file beside the staging folder fails here.
    for (const QString& path : TreeOf(PathOf("box")))
        EXPECT_TRUE(path.startsWith("staging")) << path.toStdString();
    // This is one level above "box", where an entry that climbs a folder further would land.
    EXPECT_FALSE(QFile::exists(PathOf("x")));
    // An understated size shows only while the entry is being inflated, so part of it may already
    // lie in staging. The other rows must leave the folder empty.
    if (hostile.refusedAtOpen)
    {
        EXPECT_TRUE(TreeOf(Staging()).isEmpty());
    }
}

// The shifts are done in 64 bits because the figures need it: 16 GiB is the 17179869184 that the
// expected log text spells out.
constexpr quint64 kMiB = Q_UINT64_C(1) << 20;
constexpr quint64 kGiB = Q_UINT64_C(1) << 30;

// The figures agree with the texts beside them: 2000 MiB + 22 is 2097152022, and 16 MiB + 100 *
// 8192 is 17596416, which the 17825792 bytes of 17 MiB exceed. For the two inflation rules the
// limit is the ratio 1000, not a byte count. The lambda at the end makes the row's name the test's
// name, so names must be unique and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Generated, HostileArchiveTest,
    ::testing::Values(
        HostileCase{"parent_folder", "../x", "parent folder component", true, Rule::Name, 0, 0},
        HostileCase{"parent_inside_path", "data/../../x", "parent folder component", true, Rule::Name, 0, 0},
        HostileCase{"absolute_path", "/abs", "absolute path", true, Rule::Name, 0, 0},
        HostileCase{"backslash", "a\\b", "backslash in name", true, Rule::Name, 0, 0},
        HostileCase{"link_entry", "data/link", "link entry", true, Rule::SpecialFile, 0, 0},
        HostileCase{"special_file", "data/pipe", "special file entry", true, Rule::SpecialFile, 0, 0},
        HostileCase{"unknown_method", "data/Z_00000001_1.tmp", "unsupported compression method 98", true,
                    Rule::Unreadable, 0, 0},
        HostileCase{"declared_huge", "data/huge.tmp", "declares 107374182400 bytes", true, Rule::EntrySize,
                    100 * kGiB, 16 * kGiB},
        HostileCase{"total_too_large", "data/Z_00000001_1.tmp", "more than 17179869184 bytes together", true,
                    Rule::TotalSize, 17 * kGiB + 22, 16 * kGiB},
        HostileCase{"overlap_bomb", "data/bomb_", "overlaps the stored bytes", true, Rule::Overlap, 0, 0},
        HostileCase{"too_many_entries", "", "65537 entries", true, Rule::EntryCount, 65537, 65536},
        HostileCase{"understated_size", "data/a.tmp", "inflates past its declared 10 bytes", false,
                    Rule::Damaged, 0, 0},
        HostileCase{"three_entry_bomb", "data/Z_00000000_1.tmp", "more than 1000 to 1", true, Rule::Inflation,
                    3204 * kMiB, 1000},
        HostileCase{"ratio_bomb", "data/Z_00000001_1.tmp", "more than 1000 to 1", true, Rule::Inflation,
                    200 * kMiB, 1000},
        HostileCase{"many_small_bombs", "", "the entries declare 2097152022 bytes", true,
                    Rule::TotalInflation, 2000 * kMiB + 22, 1000},
        HostileCase{"oversized_main", "main.xml", "declares 20971520 bytes, more than the 16777216", true,
                    Rule::MainFileSize, 20 * kMiB, 16 * kMiB},
        // 100 data files let "main.xml" 8 KiB more each: 17.6 MB, short of its 17.8.
        HostileCase{"main_scaled_over", "main.xml", "declares 17825792 bytes, more than the 17596416", true,
                    Rule::MainFileSize, 17 * kMiB, 16 * kMiB + 100 * 8192}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(ZArchiveReaderTest, AMainFilePastTheBaseCapOpensWhenItsDataFilesAllowIt)
{
    ASSERT_TRUE(KavriTest::MakeHostileArchives(PathOf("archives"), {"main_scaled_fits"}));
    // With a tebibyte reported as free, the outcome does not hang on the disk of the machine that
    // runs the test.
    ZArchiveReader reader(KavriTest::FreeSpace(Q_UINT64_C(1) << 40));
    reader.Open(PathOf("archives/main_scaled_fits.kj"));
    ASSERT_EQ(reader.GetEntryCount(), 201);
    // Shows that the base cap really is passed. At 8 KiB for a data file, the extra 1 MiB takes
    // 128 of them, and the archive has 201 entries.
    EXPECT_GT(reader.GetEntrySize(reader.FindEntry("main.xml")), ZDocumentLimits::kMainFileBaseSize);
    reader.ExtractAll(Staging());
    EXPECT_EQ(quint64(QFileInfo(Staging() + "/main.xml").size()), 17 * kMiB);
}

TEST_F(ZArchiveReaderTest, ExtractsWhatZipPackedWithFoldersAndContent)
{
    ASSERT_TRUE(WriteBytes(PathOf("in/main.xml"), "<KinejumpExperiment/>"));
    ASSERT_TRUE(WriteBytes(PathOf("in/data/Z_08122f10_1.tmp"), QByteArray(70000, 'q')));
    ASSERT_TRUE(WriteBytes(PathOf("in/images/deep/b.png"), "png"));
    // Packing "." recursively also stores entries for the folders themselves, which the reader has
    // to accept next to the files.
    ASSERT_EQ(KavriTest::RunProgram("zip", {"-q", "-6", "-r", PathOf("doc.kj"), "."}, nullptr, PathOf("in")),
              0);

    EXPECT_EQ(ExtractAll(PathOf("doc.kj")), 0);
    EXPECT_EQ(TreeOf(Staging()), TreeOf(PathOf("in")));
    for (const char* file : {"main.xml", "data/Z_08122f10_1.tmp", "images/deep/b.png"})
        EXPECT_EQ(ReadBytes(Staging() + "/" + file), ReadBytes(PathOf("in/") + file)) << file;
}

// A document unpacks when it leaves a tenth of what it unpacks free, and no less than 4 MiB; one that would
// not is refused before anything is written, its cause naming the folder and the room it needs.
TEST_F(ZArchiveReaderTest, AnArchiveLeavesATenthOfItsSizeAndAtLeast4MiBFree)
{
    ASSERT_TRUE(WriteBytes(PathOf("in/main.xml"), "<KinejumpExperiment/>"));
    ASSERT_TRUE(WriteBytes(PathOf("in/data/Z_00000001_1.tmp"), QByteArray(77693, 'r')));
    ASSERT_EQ(KavriTest::RunProgram("zip", {"-q", "-r", PathOf("doc.kj"), "main.xml", "data"}, nullptr,
                                    PathOf("in")),
              0);
    // The bytes of both files unpacked, 77714; the entry for the folder "data" adds none.
    const quint64 size = 77693 + 21;
    const quint64 margin = ZArchiveReader::kMinimumFreeSpaceMargin;
    struct Row
    {
        const char* name;
        quint64 available;
        bool fits;
    };
    const Row rows[] = {{"41.8 MB free", 41800000, true},
                        {"the margin to the byte", size + margin, true},
                        {"a byte less", size + margin - 1, false},
                        {"nothing free", 0, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A row that fits leaves files behind, which would spoil the check for an empty folder in
        // the next one.
        QDir(Staging()).removeRecursively();
        QDir().mkpath(Staging());
        try
        {
            ZArchiveReader reader(KavriTest::FreeSpace(row.available));
            reader.Open(PathOf("doc.kj"));
            reader.ExtractAll(Staging());
            EXPECT_TRUE(row.fits);
            // The three are "main.xml", the folder "data" and the file in it.
            EXPECT_EQ(TreeOf(Staging()).size(), 3);
        }
        catch (const FileException& refused)
        {
            EXPECT_FALSE(row.fits);
            EXPECT_EQ(refused.GetErrorCode(), ENOSPC);
            ASSERT_NE(refused.GetRoom(), nullptr);
            EXPECT_EQ(refused.GetRoom()->folder, QDir::toNativeSeparators(Staging()));
            // The need is rounded up and the free room down, so the message never shows enough
            // room for a refused document. A byte less than 4272018 gives 5 MB needed and 4 MB
            // free.
            EXPECT_EQ(refused.GetRoom()->neededMegabytes, (size + margin + 999999) / 1000000);
            EXPECT_EQ(refused.GetRoom()->freeMegabytes, row.available / 1000000);
            EXPECT_TRUE(TreeOf(Staging()).isEmpty());
        }
    }
    // Beyond 40 MiB the tenth is the larger.
    EXPECT_EQ(ZArchiveReader::FreeSpaceMargin(40 << 20), margin);
    // A tenth in whole bytes: 1073741824 / 10 is 107374182, far above the 4 MiB minimum.
    EXPECT_EQ(ZArchiveReader::FreeSpaceMargin(Q_UINT64_C(1) << 30), (Q_UINT64_C(1) << 30) / 10);

    // Room asked for without a margin is the entries' own size.
    ZArchiveReader fits(KavriTest::FreeSpace(size));
    fits.Open(PathOf("doc.kj"));
    EXPECT_NO_THROW(fits.RequireRoom(Staging(), 0));
    ZArchiveReader reader(KavriTest::FreeSpace(size - 1));
    reader.Open(PathOf("doc.kj"));
    EXPECT_THROW(reader.RequireRoom(Staging(), 0), FileException);
    // The folder is named as it is, whatever it holds.
    const QString odd = PathOf("50%2 of %1");
    // "%1" and "%2" are place markers to QString::arg, which would replace them if the path were
    // put into a text before other arguments. The reader is still one byte short, so it refuses
    // this folder too.
    try
    {
        reader.RequireRoom(odd, 0);
        ADD_FAILURE() << "not refused";
    }
    catch (const FileException& refused)
    {
        ASSERT_NE(refused.GetRoom(), nullptr);
        EXPECT_EQ(refused.GetRoom()->folder, QDir::toNativeSeparators(odd));
    }
}

TEST_F(ZArchiveReaderTest, OnASmallVolumeWhatWouldNotFitIsRefusedBeforeAnyIsWrittenAndASmallDocumentFits)
{
    // 24 MiB that deflate some 80 to 1, for a volume of 16 MiB.
    QByteArray block;
    for (int i = 0; i < 16384; ++i)
        block.append(char('a' + (i * 7919 + i / 13) % 26));
    ASSERT_TRUE(WriteBytes(PathOf("in/main.xml"), "<KinejumpExperiment/>"));
    // 1536 blocks of 16 KiB make the 24 MiB.
    ASSERT_TRUE(WriteBytes(PathOf("in/data/Z_00000001_1.tmp"), block.repeated(24 * 64)));
    ASSERT_EQ(KavriTest::RunProgram("zip", {"-q", "-r", PathOf("doc.kj"), "main.xml", "data"}, nullptr,
                                    PathOf("in")),
              0);
    ASSERT_EQ(KavriTest::RunProgram("zip", {"-q", PathOf("small.kj"), "main.xml"}, nullptr, PathOf("in")), 0);
    const QString small = PathOf("small");
    // The verdict comes back from the child as a number, so each way to fail has its own.
    const int result = KavriTest::RunInChild(
        [&]
        {
            if (!KavriTest::MountSmallFileSystem(small, 16 << 20))
                return KavriTest::kNoSmallFileSystem;
            if (ExtractAll(PathOf("doc.kj"), small) != ENOSPC || !TreeOf(small).isEmpty())
                return 1;
            // The same volume must then take the 21 bytes of "main.xml", for which 4 MiB of margin
            // are enough.
            return ExtractAll(PathOf("small.kj"), small) == 0 && TreeOf(small) == QStringList{"main.xml"} ? 0
                                                                                                          : 2;
        });
    if (result == KavriTest::kNoSmallFileSystem)
        GTEST_SKIP() << "this system lets no test mount a file system of its own";
    EXPECT_EQ(result, 0) << "1: not refused with ENOSPC, or something written; 2: the small document refused";
}

TEST_F(ZArchiveReaderTest, ALinkAlreadyInStagingIsNotFollowed)
{
    QDir().mkpath(PathOf("box/outside"));
    // If the link were followed, the entry "data/x.tmp" would be written to "box/outside/x.tmp".
    ASSERT_TRUE(QFile::link(PathOf("box/outside"), Staging() + "/data"));
    ASSERT_TRUE(WriteBytes(PathOf("in/data/x.tmp"), "payload"));
    ASSERT_EQ(KavriTest::RunProgram("zip", {"-q", "-r", PathOf("doc.kj"), "data"}, nullptr, PathOf("in")), 0);

    EXPECT_NE(ExtractAll(PathOf("doc.kj")), 0);
    EXPECT_TRUE(TreeOf(PathOf("box/outside")).isEmpty());
}

TEST_F(ZArchiveReaderTest, DamagedOrForeignFilesAreRefused)
{
    QByteArray content;
    for (int i = 0; i < 20000; ++i)
        content.append(char(i * 7919 % 251));
    ASSERT_TRUE(WriteBytes(PathOf("in/main.xml"), content));
    ASSERT_EQ(KavriTest::RunProgram("zip", {"-q", PathOf("good.kj"), "main.xml"}, nullptr, PathOf("in")), 0);
    const QByteArray good = ReadBytes(PathOf("good.kj"));
    QByteArray flipped = good;
    // XOR with a value other than zero changes the byte whatever it was.
    flipped[good.size() / 3] = char(flipped[good.size() / 3] ^ 0x55);

    // The cut at half the length takes away the ZIP directory, which stands at the end of an
    // archive.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"text", "just some text, not an archive"},
                 {"empty", QByteArray()},
                 {"truncated", good.left(good.size() / 2)},
                 {"damaged data", flipped}};
    for (const auto& damaged : cases)
    {
        ASSERT_TRUE(WriteBytes(PathOf("bad.kj"), damaged.bytes));
        EXPECT_NE(ExtractAll(PathOf("bad.kj")), 0) << damaged.name;
    }
    // A missing file keeps the system's own code, so it can be told from a damaged one.
    EXPECT_EQ(ExtractAll(PathOf("missing.kj")), ENOENT);
}
} // namespace

namespace
{
TEST_F(ZArchiveReaderTest, AnArchiveInMemoryIsReadEntryByEntryWithinABound)
{
    ASSERT_TRUE(WriteBytes(PathOf("in/main.xml"), "<SubSystems/>"));
    ASSERT_TRUE(WriteBytes(PathOf("in/data/Z_0000000a_1.tmp"), QByteArray(4096, 't')));
    ASSERT_EQ(KavriTest::RunProgram("zip", {"-q", "-r", PathOf("template.zip"), "main.xml", "data"}, nullptr,
                                    PathOf("in")),
              0);
    ZArchiveReader reader;
    reader.OpenData(ReadBytes(PathOf("template.zip")));
    // Entries are looked up by name, because the zip program also stores one for the folder and
    // the positions are not assumed.
    const int main = reader.FindEntry("main.xml");
    ASSERT_GE(main, 0);
    EXPECT_EQ(reader.ReadEntry(main), QByteArray("<SubSystems/>"));
    EXPECT_EQ(reader.FindEntry("missing"), -1);
    const int data = reader.FindEntry("data/Z_0000000a_1.tmp");
    ASSERT_GE(data, 0);
    EXPECT_EQ(reader.GetEntrySize(data), 4096u);
    // The bound is inclusive: 4096 bytes do not pass 4095 but do pass 4096. The refused read
    // leaves the reader usable for the next one.
    EXPECT_THROW(reader.ReadEntry(data, 4095), FileException);
    EXPECT_EQ(reader.ReadEntry(data, 4096), QByteArray(4096, 't'));
}
} // namespace
