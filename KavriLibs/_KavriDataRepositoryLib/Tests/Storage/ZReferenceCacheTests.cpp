/*
 * Checks a cache whose records are either plain values or references to rows of a source data set,
 * where reading a reference must give the value of the row it names. The fixture fills a small
 * source and builds a cache over it from a list of records; the tests then read single values,
 * ranges or lent ranges and compare them with the numbers in those rows. Many tests write, clear
 * and write again, because the cache may answer a run of references without looking at its records
 * and may leave equal records unstored. Such shortcuts must never show in what is read.
 */
#include "AddressSanitizerBuild.h"
#include "DataSetTestSupport.h"
#include "LentRangeTestSupport.h"
#include "ZReferenceCache.h"
#include "ZThreadSanitizer.h"

#include <QDomDocument>
#include <cmath>
#include <functional>
#include <sys/resource.h>

using namespace KavriTest;
using ZData::DataError;
using ZData::NoDataIndex;

namespace
{
// The row travels as the numeric value and the flag alone makes it a reference: Reference(2) holds
// 2.0 but reads as source row 2, while ZDataValue(2.0) reads as 2.0.
ZDataValue Reference(unsigned int row)
{
    ZDataValue v{double(row)};
    v.SetFlag(ZDataValue::ReferenceFlag);
    return v;
}

// Caches built here get a bare pointer to the source. They are locals of the test body, so they
// are gone before the fixture releases the source.
class ReferenceCacheTest : public DataSetFixture
{
protected:
    void SetUp() override
    {
        DataSetFixture::SetUp();
        source = MakeTimeSet(false);
        // The expected numbers below follow from these four rows: row r reads as (r + 1) * 10, so
        // row 0 gives 10.0 and row 3 gives 40.0. Row 4 is the first one past the end.
        Fill(*source, {1.0, 2.0, 3.0, 4.0});
    }

    // Builds a cache that holds exactly the given records. The source may be null, which one test
    // uses to see what still reads without it.
    std::unique_ptr<ZReferenceCache> Make(ZData::IDataRead* from, const QVector<ZDataValue>& records)
    {
        auto cache = std::make_unique<ZReferenceCache>(from);
        cache->Initialize(0);
        QVector<ZDataValue> copy = records;
        // EXPECT rather than ASSERT, because a GoogleTest ASSERT returns without a value and so
        // cannot stand in a function that returns one. A failed add still hands back the cache.
        EXPECT_EQ(cache->AddDataRange(copy), DataError::NoError);
        return cache;
    }

    std::unique_ptr<ZDataSet> source;
};
} // namespace

// Single and range reads must agree on the same mixed records: 5.0 is returned as it is, and the
// references to rows 2 and 3 give 30.0 and 40.0.
TEST_F(ReferenceCacheTest, ReadsResolveReferencesThroughTheSource)
{
    auto cache = Make(source.get(), {ZDataValue(5.0), Reference(2), Reference(3)});
    ZDataValue v;
    ASSERT_EQ(cache->GetDataAtIndex(1, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 30.0);
    QVector<ZDataValue> values;
    // The count goes in as the number of records wanted and comes back as the number read, so it
    // has to be set before each range read.
    unsigned int count = 3;
    ASSERT_EQ(cache->GetDataRangeAtIndex(0, count, values), DataError::NoError);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(values[0].GetValue(), 5.0);
    EXPECT_EQ(values[1].GetValue(), 30.0);
    EXPECT_EQ(values[2].GetValue(), 40.0);
    // The three records have indexes 0 to 2, so index 3 is the first one refused, even though the
    // source does have a row 3.
    EXPECT_EQ(cache->GetDataAtIndex(3, v), DataError::InvalidIndex);
}

TEST_F(ReferenceCacheTest, WithoutASourceOnlyPlainValuesRead)
{
    ZDataValue v;
    auto orphan = Make(nullptr, {ZDataValue(5.0), Reference(2)});
    // The record exists, but there is nothing to resolve it through, so the error is about the
    // storage and not about the index. The plain record beside it must still read afterwards.
    EXPECT_EQ(orphan->GetDataAtIndex(1, v), DataError::UnitializedStorage);
    ASSERT_EQ(orphan->GetDataAtIndex(0, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 5.0);
}

// Rows 5 and 6 do not exist in the four-row source. The read still succeeds, but both the count
// and the vector shrink from 4 to 2, so a caller has to use the returned count and not the one it
// asked for.
TEST_F(ReferenceCacheTest, RangeEndingInReferencesPastTheSourceComesBackShorter)
{
    auto cache = Make(source.get(), {Reference(1), ZDataValue(7.0), Reference(5), Reference(6)});
    QVector<ZDataValue> values;
    unsigned int count = 4;
    ASSERT_EQ(cache->GetDataRangeAtIndex(0, count, values), DataError::NoError);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].GetValue(), 20.0);
    EXPECT_EQ(values[1].GetValue(), 7.0);
}

TEST_F(ReferenceCacheTest, RangesOfReferencesReadTheSourceRowsTheyName)
{
    struct Case
    {
        QVector<ZDataValue> records;
        unsigned int first;
        unsigned int count;
        std::vector<double> expected;
    };
    // The cases cover a whole run, a run entered in the middle, a run leaving the source, and
    // three lists that are not one run: out of order, repeated and ending in a plain value.
    // Treating {1, 3, 2} as a run from its first row would give 20, 30, 40 instead of 20, 40, 30.
    const std::vector<Case> cases = {
        {{Reference(0), Reference(1), Reference(2), Reference(3)}, 0, 4, {10.0, 20.0, 30.0, 40.0}},
        {{Reference(0), Reference(1), Reference(2), Reference(3)}, 1, 2, {20.0, 30.0}},
        // Rows past the source's end come back shorter.
        {{Reference(2), Reference(3), Reference(4), Reference(5)}, 0, 4, {30.0, 40.0}},
        {{Reference(1), Reference(3), Reference(2)}, 0, 3, {20.0, 40.0, 30.0}},
        {{Reference(1), Reference(1), Reference(2)}, 0, 3, {20.0, 20.0, 30.0}},
        {{Reference(1), Reference(2), ZDataValue(7.0)}, 0, 3, {20.0, 30.0, 7.0}},
    };
    for (const Case& c : cases)
    {
        auto cache = Make(source.get(), c.records);
        QVector<ZDataValue> values;
        unsigned int count = c.count;
        ASSERT_EQ(cache->GetDataRangeAtIndex(c.first, count, values), DataError::NoError);
        std::vector<double> read;
        for (const ZDataValue& v : values)
            read.push_back(v.GetValue());
        EXPECT_EQ(read, c.expected);
        EXPECT_EQ(count, unsigned(c.expected.size()));
    }
}

// A run of references written at once is read without looking at its records; whatever is written or
// deleted after it, reads still give what the records say.
TEST_F(ReferenceCacheTest, RunsOfReferencesReadTheirRowsAfterEveryChangeOfTheRecords)
{
    // Starts without records, so that the first run comes from AddReferencesToRows and not from
    // the helper.
    auto cache = Make(source.get(), {});
    const QVector<ZDataValue> plain(4);
    // Reads a range and returns its numbers. An empty value becomes -1.0, which no expectation
    // contains, so a record that lost its value cannot pass for a number.
    const auto read = [&](unsigned int first, unsigned int count)
    {
        QVector<ZDataValue> values;
        EXPECT_EQ(cache->GetDataRangeAtIndex(first, count, values), DataError::NoError);
        std::vector<double> numbers;
        for (const ZDataValue& v : values)
            numbers.push_back(v.IsEmpty() ? -1.0 : v.GetValue());
        return numbers;
    };
    // The arguments are the first row, the values and their number: this appends four records that
    // refer to rows 0 to 3.
    ASSERT_EQ(cache->AddReferencesToRows(0, plain.constData(), 4), DataError::NoError);
    EXPECT_EQ(read(0, 4), (std::vector<double>{10.0, 20.0, 30.0, 40.0}));
    EXPECT_EQ(read(1, 2), (std::vector<double>{20.0, 30.0}));

    cache->ClearCache();
    // What was known about the run must go with the clear. If it survived, these two records would
    // read as rows 0 and 1, 10.0 and 20.0, instead of 7.0 and 8.0.
    QVector<ZDataValue> numbers{ZDataValue(7.0), ZDataValue(8.0)};
    ASSERT_EQ(cache->AddDataRange(numbers), DataError::NoError);
    EXPECT_EQ(read(0, 2), (std::vector<double>{7.0, 8.0}));

    cache->ClearCache();
    ASSERT_EQ(cache->AddReferencesToRows(1, plain.constData(), 2), DataError::NoError);
    // Row 3 follows on from rows 1 and 2, so the two calls together form one run over three
    // records.
    ASSERT_EQ(cache->AddReferencesToRows(3, plain.constData(), 1), DataError::NoError);
    EXPECT_EQ(read(0, 3), (std::vector<double>{20.0, 30.0, 40.0}));
    // Row 0 does not follow row 3 and ends the run. Record 3 must read as 10.0; continuing the run
    // would lead to row 4, which the source does not have.
    ASSERT_EQ(cache->AddReferencesToRows(0, plain.constData(), 1), DataError::NoError);
    EXPECT_EQ(read(0, 4), (std::vector<double>{20.0, 30.0, 40.0, 10.0}));

    // Both bounds are inclusive, so this removes one record. The references left name rows 2, 3
    // and 0, and record 0 must now read as row 2, not as the row where the run used to begin.
    ASSERT_EQ(cache->DeleteDataRange(0, 0), DataError::NoError);
    EXPECT_EQ(read(0, 3), (std::vector<double>{30.0, 40.0, 10.0}));
    EXPECT_EQ(read(0, 2), (std::vector<double>{30.0, 40.0}));
    ASSERT_EQ(cache->AddData(ZDataValue(5.0)), DataError::NoError);
    EXPECT_EQ(read(0, 4), (std::vector<double>{30.0, 40.0, 10.0, 5.0}));

    // References written one by one or as values make runs too, as far as they continue them.
    cache->ClearCache();
    QVector<ZDataValue> references{Reference(0), Reference(1)};
    ASSERT_EQ(cache->AddDataRange(references), DataError::NoError);
    ASSERT_EQ(cache->AddData(Reference(2)), DataError::NoError);
    ASSERT_EQ(cache->AddData(ZDataValue(9.0)), DataError::NoError);
    EXPECT_EQ(read(0, 3), (std::vector<double>{10.0, 20.0, 30.0}));
    EXPECT_EQ(read(0, 4), (std::vector<double>{10.0, 20.0, 30.0, 9.0}));
    cache->ClearCache();
    // Row 1 comes twice, so the records name rows 1, 1, 2 and 3. Counting on from the first record
    // would make record 1 read as row 2; only from record 1 on do the rows follow each other,
    // which is why the range starting there is read as well.
    QVector<ZDataValue> repeated{Reference(1), Reference(1), Reference(2)};
    ASSERT_EQ(cache->AddDataRange(repeated), DataError::NoError);
    ASSERT_EQ(cache->AddReferencesToRows(3, plain.constData(), 1), DataError::NoError);
    EXPECT_EQ(read(0, 4), (std::vector<double>{20.0, 20.0, 30.0, 40.0}));
    EXPECT_EQ(read(1, 3), (std::vector<double>{20.0, 30.0, 40.0}));
}

// Records written again over the ones a clear left behind are stored only where they differ: any bit of
// difference, in the row, the attribute word or the sign of a zero, must still reach the storage. Single
// reads look at the records themselves.
TEST_F(ReferenceCacheTest, RecordsWrittenAgainAfterAClearReadAsTheNewOnes)
{
    auto cache = Make(source.get(), {});
    // Reads one record on its own, so a run remembered by the cache cannot hide a record that was
    // not stored.
    const auto at = [&](unsigned int index)
    {
        ZDataValue v;
        EXPECT_EQ(cache->GetDataAtIndex(index, v), DataError::NoError);
        return v.GetValue();
    };
    const QVector<ZDataValue> plain(3);
    ASSERT_EQ(cache->AddReferencesToRows(0, plain.constData(), 3), DataError::NoError);
    cache->ClearCache();
    // Each record changes by one row, from 0, 1, 2 to 1, 2, 3. A record wrongly taken as unchanged
    // would read 10.0 at index 0 or 30.0 at index 2.
    ASSERT_EQ(cache->AddReferencesToRows(1, plain.constData(), 3), DataError::NoError);
    EXPECT_EQ(at(0), 20.0);
    EXPECT_EQ(at(2), 40.0);

    cache->ClearCache();
    // Record 0 was a reference to row 1 before. If the number were stored but the old reference
    // flag stayed, 2.0 would be taken for row 2 and read as 30.0.
    QVector<ZDataValue> number{ZDataValue(2.0)};
    ASSERT_EQ(cache->AddDataRange(number), DataError::NoError);
    EXPECT_EQ(at(0), 2.0);

    cache->ClearCache();
    // 0.0 and -0.0 compare equal as doubles, so a comparison by value would skip both stores when
    // they are swapped. Only the sign bit shows whether the new records arrived.
    QVector<ZDataValue> zeros{ZDataValue(0.0), ZDataValue(-0.0)};
    ASSERT_EQ(cache->AddDataRange(zeros), DataError::NoError);
    cache->ClearCache();
    QVector<ZDataValue> swapped{ZDataValue(-0.0), ZDataValue(0.0)};
    ASSERT_EQ(cache->AddDataRange(swapped), DataError::NoError);
    EXPECT_TRUE(std::signbit(at(0)));
    EXPECT_FALSE(std::signbit(at(1)));
}

// References to the rows the file already holds in place are not written again after a clear. Whatever
// else was written over part of them in between, every record must read as written last.
TEST_F(ReferenceCacheTest, ReferencesWrittenAgainOverOtherRecordsReadAsTheNewOnes)
{
    const QVector<ZDataValue> plain(4);
    // These values carry the preview flag, so references made with them name the same rows as the
    // plain ones but differ in their attributes.
    QVector<ZDataValue> preview(2);
    for (ZDataValue& v : preview)
        v.SetFlag(ZDataValue::PreviewFlag);
    // What happens between the two equal writes, with a name for the failure trace.
    struct Case
    {
        const char* between;
        std::function<void(ZReferenceCache&)> write;
    };
    // Each case disturbs a different part of what the first write left: one record, two records,
    // every row number, only the third record, only the flags, or the positions after a delete.
    const std::vector<Case> cases = {
        {"a value over the first", [](ZReferenceCache& c) { c.AddData(ZDataValue(7.0)); }},
        {"values over the first two",
         [](ZReferenceCache& c)
         {
             QVector<ZDataValue> numbers{ZDataValue(7.0), ZDataValue(8.0)};
             c.AddDataRange(numbers);
         }},
        {"references to other rows from the start",
         [&](ZReferenceCache& c) { c.AddReferencesToRows(1, plain.constData(), 3); }},
        {"the same references, then one to another row",
         [&](ZReferenceCache& c)
         {
             // The records become rows 0, 1 and 3, so the first two match the earlier write and
             // only record 2 differs.
             c.AddReferencesToRows(0, plain.constData(), 2);
             c.AddReferencesToRows(3, plain.constData(), 1);
         }},
        {"previews of the same rows",
         [&](ZReferenceCache& c) { c.AddReferencesToRows(0, preview.constData(), 2); }},
        {"the same references with the first deleted",
         [&](ZReferenceCache& c)
         {
             // Deleting the first record moves the others down, so records 0 to 2 now name rows 1
             // to 3. The rows written in place before no longer are in place.
             c.AddReferencesToRows(0, plain.constData(), 4);
             c.DeleteDataRange(0, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.between);
        auto cache = Make(source.get(), {});
        ASSERT_EQ(cache->AddReferencesToRows(0, plain.constData(), 4), DataError::NoError);
        cache->ClearCache();
        c.write(*cache);
        cache->ClearCache();
        // The same call as the first one. Whatever the cache remembers of that first write, it may
        // leave out only the records that the write in between did not touch.
        ASSERT_EQ(cache->AddReferencesToRows(0, plain.constData(), 4), DataError::NoError);
        std::vector<double> read;
        // Records are read singly because a range read could be answered from the run without
        // showing a stale record.
        for (unsigned int i = 0; i < 4; ++i)
        {
            ZDataValue v;
            EXPECT_EQ(cache->GetDataAtIndex(i, v), DataError::NoError);
            read.push_back(v.GetValue());
        }
        EXPECT_EQ(read, (std::vector<double>{10.0, 20.0, 30.0, 40.0}));
        EXPECT_EQ(cache->GetReferenceIndexAtIndex(0, true), 0u);
        EXPECT_EQ(cache->GetReferenceIndexAtIndex(3, false), 3u);
    }
}

#if !defined(KAVRI_ADDRESS_SANITIZER) && !defined(KAVRI_THREAD_SANITIZER)
// The storage is a mapped file. Fresh room is written without being read first, which would fault its
// pages in for the read and again for the write; room written before and written again with the same
// records is not stored to at all.
// Shadow memory of the sanitizers faults pages of its own, so they do not count here.
TEST_F(ReferenceCacheTest, FreshRoomFaultsEachPageInOnceAndTheSameRecordsAgainNone)
{
    constexpr unsigned int kRecords = 200000;
    // Counts the minor page faults of the calling thread only, so other threads of the test
    // program do not disturb the numbers.
    const auto faults = []
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    ZReferenceCache cache(source.get());
    // Room for all records is made before the counting starts, so growth of the file is not part
    // of what is measured.
    ASSERT_TRUE(cache.Initialize(kRecords));
    // Also built before the first count, so the faults of its own memory are left out.
    const QVector<ZDataValue> plain(static_cast<int>(kRecords));
    // At 12 bytes a record, 200000 records take 2400000 bytes, which is 585 whole pages of 4096
    // bytes and a part of another: 586.
    const long pages = long(kRecords) * 12 / 4096 + 1;

    long before = faults();
    // The source has only four rows; writing references does not check that their rows exist.
    ASSERT_EQ(cache.AddReferencesToRows(0, plain.constData(), kRecords), DataError::NoError);
    // One fault per page stays within 594, while two per page would come to about 1172. The 8
    // leaves room for faults outside the records.
    EXPECT_LE(faults() - before, pages + 8);

    cache.ClearCache();
    before = faults();
    ASSERT_EQ(cache.AddReferencesToRows(0, plain.constData(), kRecords), DataError::NoError);
    EXPECT_LE(faults() - before, 8);
    // Few faults alone would also be seen if records had been lost, so the last one is checked to
    // name its own row.
    EXPECT_EQ(cache.GetReferenceIndexAtIndex(kRecords - 1, false), kRecords - 1);
}
#endif

// Lending hands out values in place, so it can work only if the whole range lies in one piece,
// either in the source or in the cache. Otherwise it must refuse, unlike a range read, which
// copies the values together or returns fewer.
TEST_F(ReferenceCacheTest, ARunOfReferencesLendsTheSourceRowsAndPlainRecordsLendThemselves)
{
    const struct
    {
        const char* name;
        QVector<ZDataValue> records;
        unsigned int first;
        unsigned int count;
        // Whether the range can be lent. The refusals include rows 2, 3 and 4, of which the source
        // lacks the last, and a range of two starting at the last record.
        bool lent;
    } cases[] = {
        {"references to consecutive rows",
         {ZDataValue(5.0), Reference(1), Reference(2), Reference(3)},
         1,
         3,
         true},
        {"plain records", {ZDataValue(5.0), ZDataValue(6.0), Reference(0)}, 0, 2, true},
        {"references and plain records", {ZDataValue(5.0), Reference(1), Reference(2)}, 0, 3, false},
        {"references out of order", {Reference(2), Reference(1)}, 0, 2, false},
        {"references past the source", {Reference(2), Reference(3), Reference(4)}, 0, 3, false},
        {"rows past the records", {Reference(0), Reference(1)}, 1, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto cache = Make(source.get(), c.records);
        QVector<ZDataValue> lent;
        const bool lends = KavriTest::LentValues([&](const ZDataValueRunVisitor& visit)
                                                 { return cache->LendDataRange(c.first, c.count, visit); },
                                                 c.count, lent);
        ASSERT_EQ(lends, c.lent);
        // A refused range has no lent values to compare; the other cases must match an ordinary
        // range read.
        if (!lends)
            continue;
        QVector<ZDataValue> read;
        unsigned int count = c.count;
        ASSERT_EQ(cache->GetDataRangeAtIndex(c.first, count, read), DataError::NoError);
        KavriTest::ExpectSameValues(lent, read);
    }
}

// The flag gives the direction: true looks towards later records, false towards earlier ones, and
// the result is the row the reference names, not where it was found.
TEST_F(ReferenceCacheTest, ReferenceLookupsFindTheNearestReferenceAndTheLastOneToARow)
{
    auto cache = Make(source.get(), {ZDataValue(1.0), ZDataValue(2.0), Reference(7)});
    EXPECT_EQ(cache->GetReferenceIndexAtIndex(0, true), 7u);
    EXPECT_EQ(cache->GetReferenceIndexAtIndex(1, false), NoDataIndex);
    // A start past the end is accepted. Looking back from 9 finds record 2, looking forward finds
    // nothing.
    EXPECT_EQ(cache->GetReferenceIndexAtIndex(9, false), 7u);
    EXPECT_EQ(cache->GetReferenceIndexAtIndex(9, true), NoDataIndex);
    // The opposite lookup: from a row to the index of the record that refers to it. Row 7 is named
    // by record 2.
    EXPECT_EQ(cache->GetIndexOfValidReference(ZDataValue(7.0)), 2u);
    EXPECT_EQ(cache->GetIndexOfValidReference(ZDataValue(6.0)), NoDataIndex);
}

// Callers have to allow for a null clone here. Save leaves the element without attributes, so
// nothing in it could lead back to this cache.
TEST_F(ReferenceCacheTest, IsNeitherClonedNorSavedNorReadAsText)
{
    auto cache = Make(source.get(), {ZDataValue(1.0), ZDataValue(2.0), Reference(7)});
    EXPECT_EQ(cache->GetStorageType(), IDataStorage::StorageType::Reference);
    EXPECT_EQ(cache->Clone(), nullptr);
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("DependentStorageElement"));
    cache->Save(element);
    EXPECT_TRUE(element.attributes().isEmpty());
    ZStringValue text;
    EXPECT_EQ(cache->GetDataAtIndex(0, text), DataError::InvalidOperation);
}

TEST_F(ReferenceCacheTest, DeletingMovesTheLaterRecordsDownAndRefusesAStartPastTheEnd)
{
    auto cache = Make(source.get(), {ZDataValue(1.0), ZDataValue(2.0), Reference(7)});
    ASSERT_EQ(cache->DeleteDataRange(0, 0), DataError::NoError);
    EXPECT_EQ(cache->GetDataSize(), 2u);
    EXPECT_EQ(cache->GetIndexOfValidReference(ZDataValue(7.0)), 1u);
    // Two records are left, so index 2 equals the size and is already too far.
    EXPECT_EQ(cache->DeleteDataRange(2, 3), DataError::InvalidIndex);
}
