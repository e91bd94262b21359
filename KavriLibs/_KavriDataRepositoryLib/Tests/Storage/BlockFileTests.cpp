/*
 * Checks number, string and reference storages that keep their records in memory-mapped block
 * files under a staging data folder. A storage gets its file from Initialize or with its first
 * value, grows it as records arrive, describes it in an XML element through Save, and a later
 * storage takes the file up again through Open. The tests compare what the storage reports with
 * the bytes, sizes and names on disk, also after refused names, replaced files and full disks. The
 * counter in the names, the list of open files, the descriptors and the mapping budget are shared
 * by the process, so several checks measure against a starting figure.
 */
#include "DescriptorLimit.h"
#include "DomUtils.h"
#include "StorageTestFolder.h"
#include "ZBlockFileOpenReport.h"
#include "ZDataCache.h"
#include "ZDataStorageFactory.h"
#include "ZReferenceCache.h"
#include "ZStringCache.h"

#include <QDomDocument>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using KavriTest::FileSizeLimit;
using ZData::DataError;

namespace
{
class BlockFileTest : public KavriTest::StorageTestFolder
{
protected:
    // The tests pass false to the constructor where Initialize makes a new file and use the
    // default constructor ahead of Open. The check is an EXPECT because gtest's ASSERT cannot be
    // used in a function that returns a value.
    std::unique_ptr<ZDataCache> MakeStorage(unsigned int initialCount = 0)
    {
        auto storage = std::make_unique<ZDataCache>(false);
        EXPECT_TRUE(storage->Initialize(initialCount));
        return storage;
    }

    QDomElement SaveElement(ZStorageCacheBase& storage)
    {
        QDomElement element = mDoc.createElement(QStringLiteral("DependentStorageElement"));
        storage.Save(element);
        return element;
    }

    // The count is text, so a test can also give one that is no valid number, such as "abc" or
    // "-5".
    QDomElement Element(const QString& fileName, const QString& count)
    {
        QDomElement element = mDoc.createElement(QStringLiteral("DependentStorageElement"));
        element.setAttribute(QStringLiteral("FileName"), fileName);
        element.setAttribute(QStringLiteral("DataCacheDataSize"), count);
        return element;
    }

    // Writes a block file of the given values straight to disk, as an unpacked document would.
    void WriteBlockFile(const QString& relative, const QVector<double>& values)
    {
        QFile f(StagingFile(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (double v : values)
        {
            // A record is 4 bytes of attributes and then 8 of value. They are written one after
            // the other because a struct of the two could be padded to 16 bytes.
            const unsigned int attributes = ZDataValue::StateReal;
            f.write(reinterpret_cast<const char*>(&attributes), 4);
            f.write(reinterpret_cast<const char*>(&v), 8);
        }
    }

    QDomDocument mDoc;
};

// One record in two forms: the attributes and value that go in, and the 12 bytes expected in the
// file. The value is kept as its 64 bits, so patterns no decimal literal can spell stay exact.
struct RecordCase
{
    unsigned int attributes;
    unsigned long long bits;
    unsigned char bytes[12];
};

const RecordCase kRecordCases[] = {
#include "storage_record_table.inc"
};
} // namespace

TEST_F(BlockFileTest, NamesCarryTheAddressAndAProcessWideCounter)
{
    auto a = MakeStorage();
    auto b = MakeStorage();
    const QRegularExpression pattern(QStringLiteral("^Z_([0-9a-f]{8,})_([0-9]+)\\.tmp$"));
    const auto ma = pattern.match(a->GetFileName());
    const auto mb = pattern.match(b->GetFileName());
    ASSERT_TRUE(ma.hasMatch()) << a->GetFileName().toStdString();
    ASSERT_TRUE(mb.hasMatch()) << b->GetFileName().toStdString();
    // The name carries the address of the ZStorageCacheBase part. The cast matters because a base
    // class part may lie at another address than the whole object.
    EXPECT_EQ(ma.captured(1).toULongLong(nullptr, 16), quintptr(static_cast<ZStorageCacheBase*>(a.get())));
    // Nothing makes a storage between a and b, so b's number is exactly the next one.
    EXPECT_EQ(mb.captured(2).toUInt(), ma.captured(2).toUInt() + 1);
    EXPECT_EQ(a->GetRelativePath(), "data/" + a->GetFileName());
    QStringList made = {a->GetFileName(), b->GetFileName()};
    // The names begin with an address, so their sorted order need not be the order in which the
    // storages were made.
    made.sort();
    EXPECT_EQ(BlockFiles(), made);
    EXPECT_EQ(a->GetCacheTempFileName(), StagingFile(a->GetRelativePath()));
}

TEST_F(BlockFileTest, InitializeSizesTheFileBetweenTheMinimumAndTheCap)
{
    const struct
    {
        unsigned int count;
        // A record takes 12 bytes. Anything up to 1000 records gets the minimum of 12000 bytes,
        // 5000 records get 60000, and 60 million would need 720000000 but stop at the cap of
        // 600000000.
        qint64 bytes;
    } cases[] = {{0, 12000}, {999, 12000}, {1000, 12000}, {5000, 60000}, {60000000, 600000000}};
    for (const auto& c : cases)
    {
        auto storage = MakeStorage(c.count);
        EXPECT_EQ(QFileInfo(storage->GetCacheTempFileName()).size(), c.bytes) << c.count;
        EXPECT_EQ(storage->GetMappedBytes(), quint64(c.bytes));
        // Room is not content: however large the file is, the storage counts no records yet.
        EXPECT_EQ(storage->GetDataSize(), 0u);
    }
}

TEST_F(BlockFileTest, RecordsAreTwelveLittleEndianBytesAsPythonStructPacksThem)
{
    auto storage = MakeStorage();
    for (const RecordCase& c : kRecordCases)
    {
        double value;
        // Copies the bit pattern without converting it, so special values reach the storage
        // unchanged.
        std::memcpy(&value, &c.bits, 8);
        ASSERT_EQ(storage->AddData(ZDataValue::MakeRaw(c.attributes, value)), DataError::NoError);
    }
    const QByteArray bytes = ReadFile(storage->GetCacheTempFileName());
    // The file has its full initial room of 1000 records, not just the ones added, so only the
    // start of it is compared below.
    ASSERT_EQ(bytes.size(), 12000);
    int i = 0;
    for (const RecordCase& c : kRecordCases)
    {
        EXPECT_EQ(std::memcmp(bytes.constData() + i * 12, c.bytes, 12), 0) << "record " << i;
        ++i;
    }
}

TEST_F(BlockFileTest, GrowthDoublesAndKeepsTheValues)
{
    auto storage = MakeStorage();
    // Indices 0 to 999 fill the initial room exactly; the value at index 1000 is the first that
    // needs more, and 2000 records * 12 = 24000 bytes.
    for (int i = 0; i < 1001; ++i)
        ASSERT_EQ(storage->AddData(ZDataValue(double(i))), DataError::NoError);
    // Room asked for index 1000 doubles the records up to it.
    EXPECT_EQ(QFileInfo(storage->GetCacheTempFileName()).size(), 24000);
    ZDataValue v;
    ASSERT_EQ(storage->GetDataAtIndex(999, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 999.0);
    ASSERT_EQ(storage->GetDataAtIndex(1000, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 1000.0);

    // None of these requests goes beyond what is there: index 1999 ends at byte 2000 * 12 = 24000.
    // They have to succeed and leave the mapping as it is.
    EXPECT_TRUE(storage->IncreaseStorageBytes(0, 0));
    EXPECT_TRUE(storage->IncreaseStorageBytes(24000, 24000));
    EXPECT_TRUE(storage->EnsureStorageForIndex(1999));
    EXPECT_EQ(storage->GetMappedBytes(), 24000u);
}

TEST_F(BlockFileTest, ByteSizesDoNotWrapPastFourGigabytes)
{
    auto storage = MakeStorage();
    // The offset itself still fits in 32 bits; it is the doubled size, 200000001 * 2 * 12 =
    // 4800000024 bytes, that does not.
    EXPECT_EQ(storage->GetByteOffsetOfIndex(200000000u), 2400000000ull);
    // 32-bit arithmetic would have asked for about 505 MB here and then "fitted" index 200,000,000.
    ASSERT_TRUE(storage->EnsureStorageForIndex(200000000u));
    // Only a lower bound is checked, the bytes up to the end of index 200000000, because the
    // growth rule may reserve more.
    EXPECT_GE(storage->GetMappedBytes(), 200000001ull * 12);
    EXPECT_TRUE(storage->EnsureStorageForIndex(200000000u));
    EXPECT_EQ(storage->AddData(ZDataValue(1.0)), DataError::NoError);
}

TEST_F(BlockFileTest, GrowthPastTheLimitIsRefusedWithoutTouchingTheFile)
{
    auto storage = MakeStorage();
    ASSERT_EQ(storage->AddData(ZDataValue(7.0)), DataError::NoError);
    // That many records would take over 51 billion bytes. The refusal has to come before the file
    // is resized, which the unchanged 12000 bytes and the readable value show.
    EXPECT_FALSE(storage->IncreaseStorage(0xFFFFFFF0u));
    EXPECT_EQ(QFileInfo(storage->GetCacheTempFileName()).size(), 12000);
    ZDataValue v;
    ASSERT_EQ(storage->GetDataAtIndex(0, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 7.0);
}

TEST_F(BlockFileTest, FailedGrowthKeepsTheValuesAndRefusesFurtherGrowth)
{
    auto storage = MakeStorage();
    // Fills the initial room to the last record, so the next value cannot be stored without
    // growth.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(storage->AddData(ZDataValue(double(i))), DataError::NoError);
    const QString path = storage->GetCacheTempFileName();
    {
        // The limit equals the present file size, so any growth fails. It ends with this block,
        // which lets the check after it tell the flag from the limit.
        FileSizeLimit limit(12000);
        EXPECT_EQ(storage->AddData(ZDataValue(1000.0)), DataError::FileSystemError);
        EXPECT_TRUE(storage->HasGrowthFailed());
        EXPECT_EQ(storage->GetDataSize(), 1000u);
        EXPECT_EQ(QFileInfo(path).size(), 12000);
        QVector<ZDataValue> more(5, ZDataValue(1.0));
        EXPECT_EQ(storage->AddDataRange(more), DataError::FileSystemError);
    }
    // Refused at once while the flag is set, even without the limit.
    EXPECT_EQ(storage->AddData(ZDataValue(1000.0)), DataError::FileSystemError);
    EXPECT_EQ(QFileInfo(path).size(), 12000);
    ZDataValue v;
    // The old mapping is still in use after the failed growth, so the last value stored before it
    // has to be readable.
    ASSERT_EQ(storage->GetDataAtIndex(999, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 999.0);

    // Clearing the storage is what resets the flag; the end of the limit alone did not.
    storage->ClearCache();
    EXPECT_FALSE(storage->HasGrowthFailed());
}

TEST_F(BlockFileTest, InitializeForNRecordsHoldsNRecordsWithoutRemapping)
{
    constexpr unsigned int n = 5000;
    QVector<ZDataValue> values;
    std::vector<double> raw;
    for (unsigned int i = 0; i < n; ++i)
    {
        values.append(ZDataValue(double(i)));
        raw.push_back(double(i));
    }
    // The return type is spelled out as the base pointer so that number and reference storages fit
    // the same table.
    const auto numbers = [] { return std::unique_ptr<ZStorageCacheBase>(new ZDataCache(false)); };
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<ZStorageCacheBase>()> make;
        // Each entry is another way of writing, and each may work out the room it needs on its
        // own. A way that asked for index 5000, one past the last, would grow the file.
        std::function<IDataStorage::Result(ZStorageCacheBase&)> fill;
    } cases[] = {
        {"one at a time", numbers,
         [&](ZStorageCacheBase& s)
         {
             for (const ZDataValue& v : values)
                 if (s.AddData(v) != DataError::NoError)
                     return DataError::FileSystemError;
             return DataError::NoError;
         }},
        {"one range", numbers, [&](ZStorageCacheBase& s) { return s.AddDataRange(values); }},
        {"raw block", numbers,
         [&](ZStorageCacheBase& s) { return s.AddRawDataRange(raw.data(), raw.data() + n, int(n), 1, 0); }},
        {"modify past the end", numbers,
         [&](ZStorageCacheBase& s) { return s.ModifyDataRangeAtIndex(0, values); }},
        {"references", [] { return std::unique_ptr<ZStorageCacheBase>(new ZReferenceCache(nullptr)); },
         [&](ZStorageCacheBase& s) { return s.AddDataRange(values); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZStorageCacheBase> storage = c.make();
        ASSERT_TRUE(storage->Initialize(n));
        // 5000 records * 12 = 60000 bytes, for references as well as for numbers. The same figure
        // has to stand after the fill.
        const quint64 bytes = storage->GetMappedBytes();
        ASSERT_EQ(bytes, quint64(n) * 12);
        ASSERT_EQ(c.fill(*storage), DataError::NoError);
        EXPECT_EQ(storage->GetDataSize(), n);
        EXPECT_EQ(storage->GetMappedBytes(), bytes);
        EXPECT_EQ(QFileInfo(storage->GetCacheTempFileName()).size(), qint64(bytes));
    }
}

TEST_F(BlockFileTest, AFullDiskRefusesGrowthInsteadOfFaultingInTheMapping)
{
    const struct
    {
        const char* name;
        bool smallFileSystem;
    } cases[] = {{"file-size limit", false}, {"small file system", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Writing to a mapped page that the disk cannot back ends the process with SIGBUS, so the
        // attempt runs in a child whose exit code tells which step failed.
        const int code = KavriTest::RunInChild(
            [&]
            {
                // Held by pointer because only one case sets a limit; it then lasts until the
                // child's function returns.
                std::unique_ptr<FileSizeLimit> limit;
                if (c.smallFileSystem && !StageOnSmallFileSystem(64 * 1024))
                    return KavriTest::kNoSmallFileSystem;
                if (!c.smallFileSystem)
                    limit = std::make_unique<FileSizeLimit>(64 * 1024);
                // Made only after the limit or the small file system is in place, so its file is
                // subject to it from the first byte.
                ZDataCache storage(false);
                if (!storage.Initialize(0))
                    return 2;
                // Growth doubles: the disk runs out long before a million values.
                unsigned int added = 0;
                IDataStorage::Result result = DataError::NoError;
                while (added < 1000000 &&
                       (result = storage.AddData(ZDataValue(double(added)))) == DataError::NoError)
                    ++added;
                // The loop has to end through a refused write, not by reaching a million, and not
                // before the initial 1000 records are full.
                if (result != DataError::FileSystemError || added < 1000)
                    return 3;
                ZDataValue last;
                // The last value accepted has to be in the file: value number added - 1 was stored
                // as the number added - 1.
                if (storage.GetDataAtIndex(added - 1, last) != DataError::NoError ||
                    last.GetValue() != added - 1)
                    return 4;
                return storage.GetDataSize() == added ? 0 : 5;
            });
        if (code == KavriTest::kNoSmallFileSystem)
        {
            GTEST_SKIP() << "this system lets no test mount a file system of its own";
        }
        EXPECT_EQ(code, 0) << "128 + 7 is SIGBUS";
    }
}

TEST_F(BlockFileTest, GrowthThatSettlesShortOfTheLastIndexIsAFailure)
{
    auto storage = MakeStorage();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(storage->AddData(ZDataValue(1.0)), DataError::NoError);
    // Retries halve the increase: with the limit at 18,000 bytes the last try would map 17,994 bytes,
    // one record short of index 1499 that this insert writes.
    FileSizeLimit limit(18000);
    // The 500 values would take indices 1000 to 1499 and need 1500 * 12 = 18000 bytes. The 17994
    // bytes of the last try hold only 1499 whole records.
    QVector<ZDataValue> more(500, ZDataValue(2.0));
    EXPECT_EQ(storage->InsertDataRangeAtIndex(1000, more), DataError::FileSystemError);
    // The insert is all or nothing: the values that would have fitted are not kept either.
    EXPECT_EQ(storage->GetDataSize(), 1000u);
    EXPECT_LE(QFileInfo(storage->GetCacheTempFileName()).size(), 18000);
}

TEST_F(BlockFileTest, SaveWritesTheAttributesAndOpenRestoresTheValues)
{
    auto storage = MakeStorage();
    storage->SetEpsilon(1e-9);
    storage->OffsetValues(10);
    for (double d : {1.5, 2.5, 3.5})
        storage->AddData(ZDataValue(d));
    // Keeps the file when the storage is destroyed below, so that it can be opened again.
    storage->SetReleaseStorageOnDestroy(false);
    QDomElement element = SaveElement(*storage);
    EXPECT_EQ(element.attribute("FileName"), storage->GetRelativePath());
    EXPECT_EQ(element.attribute("DataCacheDataSize"), "3");
    EXPECT_EQ(element.attribute("CacheEpsilon"), "1e-09");
    EXPECT_EQ(element.attribute("DataOffsetValue"), "10");
    // The offset lives in the document, never in the file.
    double stored;
    // Skips the 4 attribute bytes to reach the first value. It is 1.5 and not 11.5, since the
    // offset of 10 is not written into the records.
    std::memcpy(&stored, ReadFile(storage->GetCacheTempFileName()).constData() + 4, 8);
    EXPECT_EQ(stored, 1.5);
    const QString relative = storage->GetRelativePath();
    storage.reset();
    ASSERT_TRUE(QFileInfo::exists(StagingFile(relative)));

    // Saved with backslashes by another platform: the same file.
    element.setAttribute("FileName", QString(relative).replace('/', '\\'));
    // A new storage starts at machine epsilon, so the 1e-9 found after Open is the value Open uses
    // for an element without this attribute.
    element.removeAttribute("CacheEpsilon");
    ZDataCache opened;
    opened.Open(element);
    EXPECT_EQ(opened.GetRelativePath(), relative);
    EXPECT_EQ(opened.GetEpsilon(), 1e-9);
    EXPECT_EQ(opened.GetDataSize(), 3u);
    EXPECT_EQ(opened.GetNonPreviewDataSize(), 3u);
    ZDataValue v;
    ASSERT_EQ(opened.GetDataAtIndex(2, v), DataError::NoError);
    // 3.5 from the file plus the offset of 10 from the element.
    EXPECT_EQ(v.GetValue(), 13.5);
}

TEST_F(BlockFileTest, SaveWritesTheAttributesInTheDocumentedOrder)
{
    auto storage = MakeStorage();
    // Saved untouched, with no epsilon or offset set, and still all four attributes have to be
    // written.
    const QDomElement element = SaveElement(*storage);
    EXPECT_EQ(DomUtils::AttributeOrder(element),
              QStringList({"FileName", "DataCacheDataSize", "CacheEpsilon", "DataOffsetValue"}));
}

TEST_F(BlockFileTest, NewStorageHasMachineEpsilon)
{
    ZDataCache storage;
    // This is 2^-52, the gap between 1.0 and the next double.
    EXPECT_EQ(storage.GetEpsilon(), 2.220446049250313e-16);
}

TEST_F(BlockFileTest, OpenTrustsTheFileNotTheCount)
{
    // Three records make 36 bytes, which is what the counts below are measured against.
    WriteBlockFile("data/Z_0742a010_2.tmp", {1.0, 2.0, 3.0});
    const struct
    {
        const char* count;
        unsigned int size;
    } cases[] = {{"2", 2}, {"3", 3}, {"1000000", 3}, {"4294967295", 3}, {"abc", 0}, {"-5", 0}, {"", 0}};
    for (const auto& c : cases)
    {
        ZDataCache storage;
        // Without this the first storage would take the file with it, and the remaining cases
        // would open nothing.
        storage.SetReleaseStorageOnDestroy(false);
        QDomElement element = Element("data/Z_0742a010_2.tmp", c.count);
        storage.Open(element);
        EXPECT_EQ(storage.GetDataSize(), c.size) << c.count;
        ZDataValue v;
        if (c.size == 3)
        {
            EXPECT_EQ(storage.GetDataAtIndex(2, v), DataError::NoError);
            EXPECT_EQ(v.GetValue(), 3.0);
            // Index 3 is the first beyond the file, so even a count of 4294967295 gives no access
            // past its end.
            EXPECT_EQ(storage.GetDataAtIndex(3, v), DataError::InvalidIndex);
        }
    }
}

TEST_F(BlockFileTest, OpenRefusesNamesOutsideTheDataFolderAndLinks)
{
    const QByteArray secret = "keep me";
    QDir().mkpath(PathOf("outside"));
    // The file name has the form of a real block file, so a refusal has to rest on where the file
    // lies and not on its name.
    const QString outsideFile = PathOf("outside/Z_0000abcd_7.tmp");
    {
        QFile f(outsideFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(secret);
    }
    // The link has a valid name in the right folder; only its being a link can lead to the
    // refusal.
    ASSERT_TRUE(QFile::link(outsideFile, StagingFile("data/Z_0000abcd_8.tmp")));
    QDir().mkpath(StagingFile("data/sub"));
    WriteBlockFile("data/sub/Z_0000abcd_9.tmp", {1.0});
    WriteBlockFile("images/Z_0000abcd_9.tmp", {1.0});
    WriteBlockFile("data/Z_0000abcd_10.tmp\n", {1.0});

    const QStringList names = {
        outsideFile,
        "../outside/Z_0000abcd_7.tmp",
        "data/../../outside/Z_0000abcd_7.tmp",
        "data\\..\\..\\outside\\Z_0000abcd_7.tmp",
        "data/sub/Z_0000abcd_9.tmp",
        "images/Z_0000abcd_9.tmp",
        "data/Z_0000abcd_8.tmp", // a link
        "data/notes.txt",
        "data/Z_0000abcd_9.tmp/..",
        "data/Z_0000abcd_10.tmp\n", // "$" alone would match before the newline
        "",
    };
    for (const QString& name : names)
    {
        {
            ZDataCache storage;
            QDomElement element = Element(name, "1");
            storage.Open(element);
            EXPECT_FALSE(storage.IsMapped()) << name.toStdString();
            EXPECT_EQ(storage.GetDataSize(), 0u) << name.toStdString();
            EXPECT_TRUE(storage.GetRelativePath().isEmpty()) << name.toStdString();
            // A refused Open leaves the storage usable: the first value goes into a new file of
            // its own, and the checks below show that the named one is not touched.
            EXPECT_EQ(storage.AddData(ZDataValue(1.0)), DataError::NoError);
        }
        // Checked after the storage is gone, so they also cover what its destructor deletes.
        EXPECT_EQ(ReadFile(outsideFile), secret) << name.toStdString();
        EXPECT_TRUE(QFileInfo(StagingFile("data/Z_0000abcd_8.tmp")).isSymLink());
        EXPECT_TRUE(QFileInfo::exists(StagingFile("data/sub/Z_0000abcd_9.tmp")));
        EXPECT_TRUE(QFileInfo::exists(StagingFile("images/Z_0000abcd_9.tmp")));
    }
}

TEST_F(BlockFileTest, ADataFolderThatIsALinkIsRefusedOnOpenAndWhenAFileIsMade)
{
    QDir().mkpath(PathOf("elsewhere"));
    // The real folder has to go first, since a link cannot be made under a name that is taken.
    ASSERT_TRUE(QDir(DataFolder()).removeRecursively());
    ASSERT_TRUE(QFile::link(PathOf("elsewhere"), DataFolder()));
    QFile f(PathOf("elsewhere/Z_0742a010_2.tmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Twelve bytes are one whole record, so the file would open with a count of 1 if its folder
    // were a real one.
    f.write(QByteArray(12, '\0'));
    f.close();

    {
        ZDataCache opened;
        QDomElement element = Element("data/Z_0742a010_2.tmp", "1");
        opened.Open(element);
        EXPECT_FALSE(opened.IsMapped());
        EXPECT_EQ(opened.GetDataSize(), 0u);
        // The first write must not make a file through the link instead.
        EXPECT_NE(opened.AddData(ZDataValue(1.0)), DataError::NoError);

        // Covers the other way to a file: a storage that never opened anything may not create one
        // through the linked folder either.
        ZDataCache fresh(false);
        EXPECT_FALSE(fresh.Initialize(0));
        EXPECT_NE(fresh.AddData(ZDataValue(1.0)), DataError::NoError);
    }
    // Compares the whole list, hidden files included, so both an added and a deleted file would
    // show.
    EXPECT_EQ(QDir(PathOf("elsewhere")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Z_0742a010_2.tmp"});
    EXPECT_EQ(ReadFile(PathOf("elsewhere/Z_0742a010_2.tmp")), QByteArray(12, '\0'));
}

TEST_F(BlockFileTest, ADataFolderOfAnotherUserIsRefused)
{
    // Changing the owner takes root. Root can write to the folder whoever owns it, so the refusal
    // must come from a check of the owner and not from missing permission.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the right to give the folder away";
    ASSERT_EQ(::chown(QFile::encodeName(DataFolder()).constData(), 1, 1), 0);
    ZDataCache storage(false);
    EXPECT_FALSE(storage.Initialize(0));
    EXPECT_TRUE(BlockFiles().isEmpty());
}

TEST_F(BlockFileTest, ABlockFileWithASecondHardLinkIsRefused)
{
    QDir().mkpath(PathOf("outside"));
    const QString outsideFile = PathOf("outside/kept.bin");
    WriteBlockFile("data/Z_0000abcd_11.tmp", {1.0, 2.0});
    // A hard link makes both names the same file, so a write through the block file would change
    // the one outside the folder as well.
    ASSERT_EQ(::link(QFile::encodeName(StagingFile("data/Z_0000abcd_11.tmp")).constData(),
                     QFile::encodeName(outsideFile).constData()),
              0);
    const QByteArray before = ReadFile(outsideFile);
    {
        ZDataCache storage;
        QDomElement element = Element("data/Z_0000abcd_11.tmp", "2");
        storage.Open(element);
        EXPECT_FALSE(storage.IsMapped());
        EXPECT_EQ(storage.GetDataSize(), 0u);
    }
    EXPECT_EQ(ReadFile(outsideFile), before);
    // Both names are still there after the refused storage was destroyed; it did not hold the file
    // and so may not delete it.
    EXPECT_TRUE(QFileInfo::exists(StagingFile("data/Z_0000abcd_11.tmp")));
}

TEST_F(BlockFileTest, OfTwoStoragesNamingOneFileTheSecondIsRefusedAndDeletesNothing)
{
    WriteBlockFile("data/Z_0000abcd_12.tmp", {1.0, 2.0});
    auto first = std::make_unique<ZDataCache>();
    QDomElement element = Element("data/Z_0000abcd_12.tmp", "2");
    first->Open(element);
    ASSERT_TRUE(first->IsMapped());
    // The first keeps the file by its mapping alone: growing it lets no other storage in either.
    ASSERT_TRUE(first->IncreaseStorage(5000));
    {
        ZDataCache second;
        second.Open(element);
        EXPECT_FALSE(second.IsMapped());
        EXPECT_EQ(second.GetDataSize(), 0u);
        EXPECT_TRUE(second.WasOpenRefused());
    }
    // Checked after the second storage has been destroyed and while the first still reads through
    // its mapping.
    ASSERT_TRUE(QFileInfo::exists(StagingFile("data/Z_0000abcd_12.tmp")));
    ZDataValue value;
    EXPECT_EQ(first->GetDataAtIndex(1, value), DataError::NoError);
    EXPECT_EQ(value.GetRealOrNaN(), 2.0);

    // Once the first has let go, the file can be opened again.
    first.reset();
    // Written again so that the reopening does not depend on whether the first storage left its
    // file behind.
    WriteBlockFile("data/Z_0000abcd_12.tmp", {3.0});
    ZDataCache third;
    third.Open(element);
    EXPECT_TRUE(third.IsMapped());
}

TEST_F(BlockFileTest, ANewBlockFileNeverTakesOverAFileAlreadyThere)
{
    const QByteArray planted = "planted";
    {
        ZDataCache storage(false);
        // The name is fixed at construction, before Initialize makes the file, which lets the test
        // put another file in its place.
        const QString path = storage.GetCacheTempFileName();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(planted);
        f.close();
        EXPECT_FALSE(storage.Initialize(0));
        EXPECT_EQ(ReadFile(path), planted);
    }
    // The storage is gone by now and has not deleted the file either, though it carries the name
    // the storage had chosen.
    ASSERT_EQ(BlockFiles().size(), 1);
    EXPECT_EQ(ReadFile(StagingFile("data/" + BlockFiles().first())), planted);
}

TEST_F(BlockFileTest, MissingOrEmptyFileOpensEmptyAndForgetsTheName)
{
    // The temporary QFile creates the file and closes it again at the end of the statement.
    QFile(StagingFile("data/Z_00000001_3.tmp")).open(QIODevice::WriteOnly); // zero bytes: cannot be mapped
    for (const char* name : {"data/Z_00000001_2.tmp", "data/Z_00000001_3.tmp"})
    {
        ZDataCache storage;
        QDomElement element = Element(name, "5");
        storage.Open(element);
        EXPECT_FALSE(storage.IsMapped()) << name;
        EXPECT_EQ(storage.GetDataSize(), 0u);
        EXPECT_TRUE(storage.GetRelativePath().isEmpty());
    }
    // Opening a missing file must not create it.
    EXPECT_FALSE(QFileInfo::exists(StagingFile("data/Z_00000001_2.tmp")));
}

TEST_F(BlockFileTest, DestructionDeletesTheFileOnlyWhenAskedTo)
{
    const struct
    {
        bool release;
        bool deleteFile;
        // Either switch alone is enough to delete the file; it remains only when both are off.
        bool remains;
    } cases[] = {{true, false, false}, {false, true, false}, {true, true, false}, {false, false, true}};
    for (const auto& c : cases)
    {
        QString path;
        {
            auto storage = MakeStorage();
            storage->AddData(ZDataValue(1.0));
            storage->SetReleaseStorageOnDestroy(c.release);
            storage->SetDeleteFileOnDestroy(c.deleteFile);
            // The path is kept outside the inner block because the file is looked for after the
            // storage has been destroyed.
            path = storage->GetCacheTempFileName();
            ASSERT_TRUE(QFileInfo::exists(path));
        }
        EXPECT_EQ(QFileInfo::exists(path), c.remains) << c.release << c.deleteFile;
    }
}

TEST_F(BlockFileTest, CloneCopiesTheRecordsIntoItsOwnFile)
{
    auto storage = MakeStorage();
    storage->AddData(ZDataValue(1.0));
    ZDataValue preview(2.0);
    // A preview record is copied like any other but left out of the non-preview count, hence 2 and
    // 1 below.
    preview.SetFlag(ZDataValue::PreviewFlag);
    storage->AddData(preview);
    storage->OffsetValues(5);
    std::unique_ptr<IDataStorage> copy(storage->Clone());
    ASSERT_TRUE(copy);
    auto* cache = dynamic_cast<ZDataCache*>(copy.get());
    ASSERT_TRUE(cache);
    EXPECT_NE(cache->GetFileName(), storage->GetFileName());
    EXPECT_EQ(copy->GetDataSize(), 2u);
    EXPECT_EQ(copy->GetNonPreviewDataSize(), 1u);
    // The copy takes the stored values without the offset, so its first value reads 1.0 and not
    // 6.0.
    EXPECT_EQ(copy->GetCurrentValueOffset(), 0.0);
    // Changing the original after copying shows that the two do not share a file.
    storage->ModifyDataAtIndex(0, ZDataValue(9.0));
    ZDataValue v;
    copy->GetDataAtIndex(0, v);
    EXPECT_EQ(v.GetValue(), 1.0);
}

// The file grows ahead of its records; a document packs only the bytes that hold the records its element
// counts, as the storage's last Save wrote that element.
TEST_F(BlockFileTest, ASaveTellsWhichBytesOfTheFileHoldTheRecordsItCounts)
{
    auto numbers = MakeStorage();
    // 53 records take 636 bytes, while the file already has its initial 12000.
    for (int i = 0; i < 53; ++i)
        ASSERT_EQ(numbers->AddData(ZDataValue(double(i))), DataError::NoError);
    const QString path = numbers->GetCacheTempFileName();
    const QDomElement saved = SaveElement(*numbers);
    quint64 bytes = 0;
    ASSERT_TRUE(ZStorageCacheBase::GetSavedBytes(path, saved, bytes));
    EXPECT_EQ(bytes, 53u * ZStorageCacheBase::kNumberEntrySize);
    EXPECT_GT(quint64(QFileInfo(path).size()), bytes);

    // Records that come after the save are not that element's; another count is no saved one.
    ASSERT_EQ(numbers->AddData(ZDataValue(99.0)), DataError::NoError);
    ASSERT_TRUE(ZStorageCacheBase::GetSavedBytes(path, saved, bytes));
    EXPECT_EQ(bytes, 53u * ZStorageCacheBase::kNumberEntrySize);
    // The storage does hold 54 records by now, but no Save has written that count, so the question
    // is refused and not answered from the live size.
    EXPECT_FALSE(ZStorageCacheBase::GetSavedBytes(path, Element(numbers->GetRelativePath(), "54"), bytes));

    // An empty storage keeps one record's room: a reader takes an empty block file for none.
    auto empty = MakeStorage();
    ASSERT_TRUE(ZStorageCacheBase::GetSavedBytes(empty->GetCacheTempFileName(), SaveElement(*empty), bytes));
    EXPECT_EQ(bytes, quint64(ZStorageCacheBase::kNumberEntrySize));

    // A file no storage holds open is not known.
    numbers.reset();
    WriteBlockFile(QStringLiteral("data/Z_0000abcd_1.tmp"), {1.0, 2.0});
    EXPECT_FALSE(ZStorageCacheBase::GetSavedBytes(StagingFile(QStringLiteral("data/Z_0000abcd_1.tmp")),
                                                  Element(QStringLiteral("data/Z_0000abcd_1.tmp"), "2"),
                                                  bytes));
}

// A document is saved and packed on the window's thread while a recording thread opens and closes block
// files: both reach the list of open files under its lock.
TEST_F(BlockFileTest, SavesAndPackingReadTheOpenFilesWhileAnotherThreadOpensAndClosesThem)
{
    auto numbers = MakeStorage();
    ASSERT_EQ(numbers->AddData(ZDataValue(1.0)), DataError::NoError);
    const QString path = numbers->GetCacheTempFileName();
    std::atomic<bool> done{false};
    std::thread recorder(
        [&]
        {
            while (!done)
            {
                auto other = std::make_unique<ZDataCache>(false);
                // Deletes each file with its storage, so the loop does not fill the folder while
                // it runs.
                other->SetDeleteFileOnDestroy(true);
                other->Initialize(0);
            }
        });
    quint64 bytes = 0;
    for (int i = 0; i < 200; ++i)
    {
        const QDomElement saved = SaveElement(*numbers);
        // An EXPECT on purpose: an ASSERT would leave the test with the thread still running, and
        // destroying a joinable std::thread ends the process.
        EXPECT_TRUE(ZStorageCacheBase::GetSavedBytes(path, saved, bytes));
    }
    // The flag and then the join have to come before the end of the test, because the thread uses
    // the local flag by reference.
    done = true;
    recorder.join();
    EXPECT_EQ(bytes, quint64(ZStorageCacheBase::kNumberEntrySize));
}

// A storage keeps no descriptor: a document of thousands of columns must not run the process out of them.
TEST_F(BlockFileTest, StoragesHoldNoDescriptorWhileTheyAreMadeGrownSavedAndOpened)
{
    constexpr int kStorages = 1500;
    // Room for the records above the initial 1000: every storage grows at least once.
    QVector<ZDataValue> values(1500, ZDataValue(2.5));
    QVector<ZStringValue> texts(600, ZStringValue(QStringLiteral("text")));
    const int before = KavriTest::OpenDescriptorCount();
    ASSERT_GT(before, 0);
    // Counts against the start of the test, since the process already has some descriptors open.
    // The checks below allow four more, far fewer than one per storage.
    const auto flat = [before] { return KavriTest::OpenDescriptorCount() - before; };

    std::vector<std::unique_ptr<ZStorageCacheBase>> made;
    std::vector<QDomElement> saved;
    for (int i = 0; i < kStorages; ++i)
    {
        std::unique_ptr<ZStorageCacheBase> storage;
        // Every tenth storage holds strings, so index 0 is a string storage and index 1 a number
        // storage, which the checks at the end rely on.
        if (i % 10 == 0)
            storage = std::make_unique<ZStringCache>(false);
        else
            storage = std::make_unique<ZDataCache>(false);
        ASSERT_TRUE(storage->Initialize(0));
        const auto result = i % 10 == 0 ? storage->AddDataRange(texts) : storage->AddDataRange(values);
        ASSERT_EQ(result, DataError::NoError) << i;
        storage->SetReleaseStorageOnDestroy(false);
        saved.push_back(SaveElement(*storage));
        made.push_back(std::move(storage));
        // Looks at storages 1, 251, 501 and so on, so a leak is reported near its start and before
        // the process runs out.
        if (i % 250 == 0)
        {
            ASSERT_LE(flat(), 4) << "after " << i + 1 << " storages";
        }
    }
    EXPECT_LE(flat(), 4);
    std::unique_ptr<IDataStorage> copy(made[1]->Clone());
    ASSERT_TRUE(copy);
    EXPECT_LE(flat(), 4);

    // Let go of, not deleted: a document's files to open again.
    made.clear();
    std::vector<std::unique_ptr<ZStorageCacheBase>> opened;
    for (int i = 0; i < kStorages; ++i)
    {
        std::unique_ptr<ZStorageCacheBase> storage;
        if (i % 10 == 0)
            storage = std::make_unique<ZStringCache>();
        else
            storage = std::make_unique<ZDataCache>();
        storage->Open(saved[size_t(i)]);
        ASSERT_TRUE(storage->IsMapped()) << i;
        ASSERT_EQ(storage->GetDataSize(), i % 10 == 0 ? 600u : 1500u) << i;
        // Writing to an opened storage is part of the check: it must not keep a descriptor either.
        // In a number storage this value lands at index 1500.
        ASSERT_EQ(storage->AddData(ZDataValue(1.0)), DataError::NoError) << i;
        opened.push_back(std::move(storage));
    }
    EXPECT_LE(flat(), 4);
    ZStringValue text;
    ASSERT_EQ(opened[0]->GetDataAtIndex(599, text), DataError::NoError);
    EXPECT_EQ(text.GetString(), "text");
    ZDataValue value;
    ASSERT_EQ(opened[1]->GetDataAtIndex(1500, value), DataError::NoError);
    EXPECT_EQ(value.GetRealOrNaN(), 1.0);
}

TEST_F(BlockFileTest, StoragesFarBeyondTheDescriptorLimitOpenGrowAndCopy)
{
    constexpr int kStorages = 600;
    // The limit is set 40 above what is open now, whereas 600 storages follow.
    const KavriTest::DescriptorLimit limit(rlim_t(KavriTest::OpenDescriptorCount() + 40));
    ASSERT_TRUE(limit.IsSet());
    // The limit binds: a process that kept one descriptor per storage would run out after forty.
    {
        std::vector<int> held;
        int fd = -1;
        // Stops at the first refused open; the bound of 100 ends the loop should the limit have no
        // effect.
        while (held.size() < 100 && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0)
            held.push_back(fd);
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, EMFILE);
        // The probe's descriptors have to be given back, or the storages below would have none to
        // work with.
        for (int open : held)
            ::close(open);
    }

    // 1200 values exceed the initial 1000 records, so each storage has to reopen its file once to
    // grow it.
    QVector<ZDataValue> values(1200, ZDataValue(3.0));
    std::vector<std::unique_ptr<ZDataCache>> storages;
    std::vector<QDomElement> saved;
    for (int i = 0; i < kStorages; ++i)
    {
        auto storage = std::make_unique<ZDataCache>(false);
        ASSERT_TRUE(storage->Initialize(0)) << i;
        ASSERT_EQ(storage->AddDataRange(values), DataError::NoError) << i;
        storages.push_back(std::move(storage));
    }
    // Copying records between files goes through the kernel, on descriptors of the moment.
    ASSERT_EQ(storages[0]->AppendRawRecordsOf(*storages[1], 0, 1200), DataError::NoError);
    ASSERT_EQ(storages[2]->InsertRawRecordsOf(0, *storages[3], 0, 1200), DataError::NoError);
    // 1200 records of its own and 1200 copied, once added at the end and once inserted at the
    // front.
    EXPECT_EQ(storages[0]->GetDataSize(), 2400u);
    EXPECT_EQ(storages[2]->GetDataSize(), 2400u);
    for (auto& storage : storages)
    {
        storage->SetReleaseStorageOnDestroy(false);
        saved.push_back(SaveElement(*storage));
    }

    storages.clear();
    for (int i = 0; i < kStorages; ++i)
    {
        auto storage = std::make_unique<ZDataCache>();
        storage->Open(saved[size_t(i)]);
        ASSERT_TRUE(storage->IsMapped()) << i;
        EXPECT_FALSE(storage->WasOpenRefused()) << i;
        // Index 10000 needs 10001 * 12 = 120012 bytes, more than any of these files has, so every
        // opened one has to grow under the limit.
        ASSERT_TRUE(storage->EnsureStorageForIndex(10000)) << i;
        storages.push_back(std::move(storage));
    }
    ZDataValue value;
    ASSERT_EQ(storages[0]->GetDataAtIndex(2399, value), DataError::NoError);
    EXPECT_EQ(value.GetRealOrNaN(), 3.0);
}

// Between growths the storage holds only its mapping; what it finds under its name when it reopens the
// file to grow it or write through it must be that same file.
TEST_F(BlockFileTest, AGrowthOrWriteReopensOnlyTheFileTheStorageHolds)
{
    QDir().mkpath(PathOf("outside"));
    const QString outsideFile = PathOf("outside/kept.bin");
    const QByteArray kept = "kept";
    const struct
    {
        const char* name;
        // Run once the storage holds its file. Each variant changes what is found under the name,
        // while the storage's mapping still shows the original file.
        std::function<void(const QString& path)> replace;
    } cases[] = {
        {"another file renamed over it",
         [&](const QString& path)
         {
             // The file is written beside the target and then renamed over it, so the name leads
             // to a different file without ever being missing.
             QFile f(path + ".new");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(kept);
             f.close();
             ASSERT_EQ(
                 ::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()),
                 0);
         }},
        {"a link in its place",
         [&](const QString& path)
         {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::link(outsideFile, path));
         }},
        {"a second link made to it",
         [&](const QString& path)
         {
             // The outside name has to be free before a hard link can be made under it. From then
             // on it shows the block file's own bytes.
             ASSERT_TRUE(QFile::remove(outsideFile));
             ASSERT_EQ(
                 ::link(QFile::encodeName(path).constData(), QFile::encodeName(outsideFile).constData()), 0);
         }},
        {"gone", [&](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            // Written anew for each case, because the hard link case replaces it.
            QFile f(outsideFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(kept);
        }
        auto storage = MakeStorage();
        auto source = MakeStorage();
        // One record's room left: a raw copy writes through the file, two more records grow it.
        for (int i = 0; i < 999; ++i)
            ASSERT_EQ(storage->AddData(ZDataValue(double(i))), DataError::NoError);
        ASSERT_EQ(source->AddData(ZDataValue(-1.0)), DataError::NoError);
        const QString path = storage->GetCacheTempFileName();
        c.replace(path);
        // Read after the replacement, since that may itself change what the outside name shows.
        const QByteArray outsideBefore = ReadFile(outsideFile);
        const QByteArray atNameBefore = ReadFile(path);

        // The initial room is 1000 records and 999 are used, so this copy needs no growth and
        // fails on reopening the file to write.
        EXPECT_EQ(storage->AppendRawRecordsOf(*source, 0, 1), DataError::FileSystemError);
        QVector<ZDataValue> two(2, ZDataValue(1.0));
        EXPECT_EQ(storage->AddDataRange(two), DataError::FileSystemError);
        EXPECT_EQ(storage->GetDataSize(), 999u);
        ZDataValue value;
        // Reading needs only the mapping, so the last value is there even where the name now leads
        // elsewhere or nowhere.
        ASSERT_EQ(storage->GetDataAtIndex(998, value), DataError::NoError);
        EXPECT_EQ(value.GetRealOrNaN(), 998.0);
        EXPECT_EQ(ReadFile(outsideFile), outsideBefore);
        EXPECT_EQ(ReadFile(path), atNameBefore);
        storage.reset();
        EXPECT_EQ(ReadFile(outsideFile), outsideBefore) << "a storage deletes no file but its own";
        // Clears away what the case put under the name; the storage has left it alone.
        QFile::remove(path);
    }
}

TEST_F(BlockFileTest, AnOpenThatCannotTakeUpItsFileIsReportedByName)
{
    WriteBlockFile("data/Z_0000abcd_20.tmp", {1.0});
    WriteBlockFile("data/Z_0000abcd_21.tmp", {1.0});
    QFile(StagingFile("data/Z_0000abcd_22.tmp")).open(QIODevice::WriteOnly);
    QFile(StagingFile("data/Z_0000abcd_25.tmp")).open(QIODevice::WriteOnly);
    WriteBlockFile("data/Z_0000abcd_23.tmp", {1.0});
    QDir().mkpath(PathOf("outside"));
    ASSERT_EQ(::link(QFile::encodeName(StagingFile("data/Z_0000abcd_23.tmp")).constData(),
                     QFile::encodeName(PathOf("outside/Z_0000abcd_23.tmp")).constData()),
              0);
    // Holds the first file throughout and is opened before the report exists, so the report starts
    // empty.
    ZDataCache holder;
    QDomElement held = Element("data/Z_0000abcd_20.tmp", "1");
    holder.Open(held);
    ASSERT_TRUE(holder.IsMapped());

    const struct
    {
        const char* name;
        const char* count;
        // Refused means that records may be lost. An element without a file name, or one that
        // counts no records for an empty file, loses nothing and is not reported.
        bool refused;
    } cases[] = {
        {"data/Z_0000abcd_20.tmp", "1", true},  // named twice
        {"data/Z_0000abcd_21.tmp", "1", false}, // a whole file
        {"data/Z_0000abcd_22.tmp", "1", true},  // empty: nothing to map
        {"data/Z_0000abcd_23.tmp", "1", true},  // a second link
        {"data/Z_0000abcd_24.tmp", "1", true},  // missing
        {"../outside/Z_0000abcd_23.tmp", "1", true}, {"", "1", false},
        {"data/Z_0000abcd_25.tmp", "0", false}, // empty, and no records counted: nothing lost
    };
    ZBlockFileOpenReport report;
    QStringList expected;
    std::vector<std::unique_ptr<ZDataCache>> storages;
    for (const auto& c : cases)
    {
        auto storage = std::make_unique<ZDataCache>();
        QDomElement element = Element(QString::fromLatin1(c.name), QString::fromLatin1(c.count));
        storage->Open(element);
        EXPECT_EQ(storage->WasOpenRefused(), c.refused) << c.name;
        // A refused storage and one without a name are empty; the others hold as many records as
        // their element counts.
        EXPECT_EQ(storage->GetDataSize(),
                  c.refused || QString(c.name).isEmpty() ? 0u : QString(c.count).toUInt())
            << c.name;
        if (c.refused)
            expected << QString::fromLatin1(c.name);
        storages.push_back(std::move(storage));
    }
    {
        // An inner report takes what is refused while it lives; the outer one keeps its own.
        ZBlockFileOpenReport inner;
        ZDataCache again;
        again.Open(held);
        EXPECT_EQ(inner.GetRefusedFiles(), QStringList{"data/Z_0000abcd_20.tmp"});
    }
    // The names come in the order of opening. The first file appears once although it was refused
    // twice, because the second refusal went to the inner report.
    EXPECT_EQ(report.GetRefusedFiles(), expected);
}

// The system bounds the mappings of a process, and the heap needs some of them: past the budget a block
// file fails as on a full disk (a new storage holds nothing, an opened one is named as left out), and a
// mapping given back is there for the next storage.
TEST_F(BlockFileTest, StoragesPastTheMappingBudgetFailAsOnAFullDiskAndAFreedMappingServesTheNext)
{
    WriteBlockFile("data/Z_0000abcd_30.tmp", {1.0, 2.0});
    // The count belongs to the process, so the budget is set relative to what is already held:
    // room for exactly two more.
    const int held = ZStorageCacheBase::HeldMappings();
    struct Budget
    {
        int old;
        // Puts the former budget back on every way out, a failed ASSERT included, so that later
        // tests are not left with two places.
        ~Budget() { ZStorageCacheBase::SetMappingBudget(old); }
    } budget{ZStorageCacheBase::SetMappingBudget(held + 2)};
    EXPECT_GT(budget.old, 8192);

    std::unique_ptr<ZDataCache> first = MakeStorage();
    std::unique_ptr<ZDataCache> second = MakeStorage();
    EXPECT_EQ(ZStorageCacheBase::HeldMappings(), held + 2);
    auto third = std::make_unique<ZDataCache>(false);
    EXPECT_FALSE(third->Initialize(0));
    EXPECT_FALSE(third->IsMapped());
    // The value makes the storage try once more for a file, and it fails the same way while both
    // places are taken.
    EXPECT_EQ(third->AddData(ZDataValue(1.0)), DataError::FileSystemError);
    EXPECT_EQ(third->GetDataSize(), 0u);
    {
        ZBlockFileOpenReport report;
        ZDataCache opened;
        QDomElement element = Element("data/Z_0000abcd_30.tmp", "2");
        opened.Open(element);
        EXPECT_TRUE(opened.WasOpenRefused());
        EXPECT_EQ(report.GetRefusedFiles(), QStringList{"data/Z_0000abcd_30.tmp"});
    }
    // Growing keeps the storage's place in the budget, though every place is taken: the larger mapping
    // replaces the old.
    QVector<ZDataValue> values(5000, ZDataValue(2.0));
    // 5000 records need 60000 bytes against the initial 12000, so this is a real growth with no
    // place free.
    ASSERT_EQ(first->AddDataRange(values), DataError::NoError);

    second.reset();
    // The same storage that failed above now gets its file with this value; a failure for want of
    // a place is not final.
    EXPECT_EQ(third->AddData(ZDataValue(1.0)), DataError::NoError);
    EXPECT_EQ(ZStorageCacheBase::HeldMappings(), held + 2);
    third.reset();
    first.reset();
    EXPECT_EQ(ZStorageCacheBase::HeldMappings(), held);
}

// A set that may never hold a value gets a number storage without a file; its first value brings the
// file, with the room a new storage has.
TEST_F(BlockFileTest, AnUnfiledStorageTakesItsFileWithItsFirstValue)
{
    const int held = ZStorageCacheBase::HeldMappings();
    // Files are counted as well as mappings, so a file made but not mapped would be noticed too.
    const int files = QDir(StagingFile("data")).entryList(QDir::Files).size();
    std::unique_ptr<IDataStorage> storage(ZDataStorageFactory::CreateUnfiledNumberStorage(1e-10, true));
    auto* cache = dynamic_cast<ZDataCache*>(storage.get());
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(cache->IsMapped());
    EXPECT_EQ(cache->GetEpsilon(), 1e-10);
    EXPECT_EQ(ZStorageCacheBase::HeldMappings(), held);
    EXPECT_EQ(QDir(StagingFile("data")).entryList(QDir::Files).size(), files);
    ZDataValue value;
    // Reading before there is a file gives the ordinary error for an index out of range.
    EXPECT_EQ(cache->GetDataAtIndex(0, value), DataError::InvalidIndex);

    ASSERT_EQ(cache->AddData(ZDataValue(4.0)), DataError::NoError);
    // The first value brings the full minimum of 1000 records, 12000 bytes, not room for one.
    EXPECT_EQ(QFileInfo(cache->GetCacheTempFileName()).size(), 12000);
    ASSERT_EQ(cache->GetDataAtIndex(0, value), DataError::NoError);
    EXPECT_EQ(value.GetRealOrNaN(), 4.0);
    storage.reset();
    // The file that came with the first value goes with the storage, so the folder is back at its
    // starting count.
    EXPECT_EQ(QDir(StagingFile("data")).entryList(QDir::Files).size(), files);
}
