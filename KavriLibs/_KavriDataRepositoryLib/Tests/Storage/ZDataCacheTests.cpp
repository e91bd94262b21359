/*
 * Runs a file-backed column of values through appends, inserts, changes, deletes, searches and
 * flag updates, and compares what is read afterwards. Many tests build a storage with Make, call
 * an operation and read everything back through Values; others write or read the records as raw
 * bytes. Several results hang on state kept next to the values: the known sort order, the epsilon,
 * the value offset and the count of values without a preview flag. Index ranges come in two forms:
 * first and last index for deletes and range questions, start and count for reads, lends,
 * excluding and including.
 */
#include "LentRangeTestSupport.h"
#include "StorageTestFolder.h"
#include "VectorPathTest.h"
#include "ZDataCache.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using ZData::DataError;

namespace
{
// Gives the tests short ways to build and read a storage. Empty values are NaN on the way in and
// -999 on the way out, so neither can serve as an ordinary test value.
class ZDataCacheTest : public KavriTest::StorageTestFolder
{
protected:
    // Values as given; NaN stands for an empty value.
    std::unique_ptr<ZDataCache> Make(const std::vector<double>& values, bool keepTrailingEmpty = false)
    {
        auto storage = std::make_unique<ZDataCache>(keepTrailingEmpty);
        EXPECT_TRUE(storage->Initialize(0));
        for (double d : values)
            storage->AddData(std::isnan(d) ? ZDataValue() : ZDataValue(d));
        return storage;
    }

    static QVector<double> Values(ZDataCache& storage)
    {
        QVector<double> out;
        for (unsigned int i = 0; i < storage.GetDataSize(); ++i)
        {
            ZDataValue v;
            storage.GetDataAtIndex(i, v);
            out.append(v.IsEmpty() ? -999.0 : v.GetValue());
        }
        return out;
    }

    static ZDataValue Preview(double d)
    {
        ZDataValue v(d);
        v.SetFlag(ZDataValue::PreviewFlag);
        return v;
    }
};

const double kBlank = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST_F(ZDataCacheTest, SortStateFollowsTheValues)
{
    // Only strict orders count: a repeated value, or two closer than epsilon, makes the storage
    // Unsorted, and so does an empty value. A single value passes as ascending, while a storage
    // without values stays at SortUnknown.
    const struct
    {
        std::vector<double> values;
        ZDataCache::SortState state;
    } cases[] = {
        {{1, 2, 2}, ZDataCache::Unsorted},
        {{3, 2, 1}, ZDataCache::StrictlyDescending},
        {{1, 2, 3}, ZDataCache::StrictlyAscending},
        {{5}, ZDataCache::StrictlyAscending},
        {{kBlank, 1, 2}, ZDataCache::Unsorted},
        {{1, 3, 2}, ZDataCache::Unsorted},
        {{1, 1 + 1e-12, 2}, ZDataCache::Unsorted}, // equal within epsilon
        {{}, ZDataCache::SortUnknown},
    };
    int row = 0;
    for (const auto& c : cases)
    {
        auto storage = Make(c.values);
        storage->SetEpsilon(1e-9);
        storage->CheckSort();
        EXPECT_EQ(storage->GetSortState(), c.state) << "row " << row;
        EXPECT_EQ(storage->IsSortedAscending(), c.state == ZDataCache::StrictlyAscending) << "row " << row;
        ++row;
    }
    // Any change forgets the state.
    auto storage = Make({1, 2, 3});
    storage->CheckSort();
    storage->AddData(ZDataValue(0.5));
    EXPECT_EQ(storage->GetSortState(), ZDataCache::SortUnknown);
    EXPECT_FALSE(storage->IsSortedAscending());
}

TEST_F(ZDataCacheTest, AKnownOrderSurvivesAppendsAndDeletesThatKeepIt)
{
    // A live time column is searched after every block: appends check only their records and the seam.
    const struct
    {
        const char* name;
        std::vector<double> before;
        std::function<void(ZDataCache&)> change;
        // State expected right after the change, before anything walks the values again.
        // SortUnknown means that the order has to be found anew, not that it is broken: 1, 3
        // without the 2 is ascending.
        ZDataCache::SortState kept;
    } cases[] = {
        {"ascending raw block",
         {1, 2, 3},
         [](ZDataCache& s)
         {
             double block[] = {4, 5};
             s.AddRawDataRange(block, block + 2, 2, 1, 0);
         },
         ZDataCache::StrictlyAscending},
        {"seam equal within epsilon",
         {1, 2, 3},
         [](ZDataCache& s) { s.AddData(ZDataValue(3 + 1e-12)); },
         ZDataCache::SortUnknown},
        {"range going back at the seam",
         {1, 2, 3},
         [](ZDataCache& s)
         {
             QVector<ZDataValue> more = {ZDataValue(2.5), ZDataValue(6.0)};
             s.AddDataRange(more);
         },
         ZDataCache::SortUnknown},
        {"range going back inside",
         {1, 2, 3},
         [](ZDataCache& s)
         {
             QVector<ZDataValue> more = {ZDataValue(6.0), ZDataValue(5.0)};
             s.AddDataRange(more);
         },
         ZDataCache::SortUnknown},
        {"descending continues",
         {3, 2, 1},
         [](ZDataCache& s) { s.AddData(ZDataValue(0.0)); },
         ZDataCache::StrictlyDescending},
        {"empty value", {1, 2, 3}, [](ZDataCache& s) { s.AddData(ZDataValue()); }, ZDataCache::SortUnknown},
        {"delete inside",
         {1, 2, 3, 4},
         [](ZDataCache& s) { s.DeleteDataRange(1, 2); },
         ZDataCache::StrictlyAscending},
        {"one value left", {2, 1}, [](ZDataCache& s) { s.DeleteDataAtIndex(1); }, ZDataCache::SortUnknown},
        {"unsorted loses its odd value",
         {1, 3, 2},
         [](ZDataCache& s) { s.DeleteDataAtIndex(2); },
         ZDataCache::SortUnknown},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto storage = Make(c.before);
        storage->SetEpsilon(1e-9);
        storage->CheckSort();
        c.change(*storage);
        EXPECT_EQ(storage->GetSortState(), c.kept);

        // What is kept agrees with a full walk over the same values.
        const QVector<double> values = Values(*storage);
        // An empty value is read as -999 here, which after 1, 2, 3 makes the copy unsorted just as
        // the empty value does in the storage.
        auto walked = Make(std::vector<double>(values.begin(), values.end()));
        walked->SetEpsilon(1e-9);
        walked->CheckSort();
        // Turns a SortUnknown into a real answer. With {2, 1} cut to {2}, a walk says ascending,
        // which is why a single remaining value does not keep the descending state.
        storage->CheckSort();
        EXPECT_EQ(storage->GetSortState(), walked->GetSortState());
    }
}

TEST_F(ZDataCacheTest, NearestAndInsertionIndexesInAscendingValues)
{
    auto storage = Make({1, 2, 4});
    // For 3, which lies between 2 and 4, roundUp chooses index 2 over index 1. The limit flag
    // matters when rounding up beyond the last value: 5 gives 3, one past the end, without it and
    // NoDataIndex with it. Rounding 0 down finds nothing, and a value that is present gives its
    // own index.
    const struct
    {
        double value;
        bool roundUp;
        bool limit;
        unsigned int expected;
    } cases[] = {
        {3, false, false, 1}, {3, true, false, 2}, {5, true, true, ZData::NoDataIndex},   {5, false, true, 2},
        {5, true, false, 3},  {2, true, true, 1},  {0, false, false, ZData::NoDataIndex}, {0, true, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storage->GetNearestIndexOfAnyData(ZDataValue(c.value), c.roundUp, c.limit), c.expected)
            << c.value << " " << c.roundUp << " " << c.limit;

    bool found = true;
    // The answer is the place where the value would be inserted to keep the order: 3 belongs
    // before 4 at index 2, and 5 goes to 3, the size. found starts as true so that a missing write
    // would show.
    EXPECT_EQ(storage->FindIndexForValue(ZDataValue(3), found), 2u);
    EXPECT_FALSE(found);
    EXPECT_EQ(storage->FindIndexForValue(ZDataValue(4), found), 2u);
    EXPECT_TRUE(found);
    EXPECT_EQ(storage->FindIndexForValue(ZDataValue(5), found), 3u);
    EXPECT_FALSE(found);

    // The offset shifts what the search sees.
    storage->OffsetValues(10);
    EXPECT_EQ(storage->FindIndexForValue(ZDataValue(12), found), 1u);
    EXPECT_TRUE(found);
}

TEST_F(ZDataCacheTest, SearchesOfUnsortedOrEmptyStorages)
{
    auto unsorted = Make({3, 1, 2});
    bool found = true;
    // Without an order there is no insertion place, so NoDataIndex comes back and found says
    // nothing about the value.
    EXPECT_EQ(unsorted->FindIndexForValue(ZDataValue(2), found), ZData::NoDataIndex);
    EXPECT_TRUE(found); // left as it was
    EXPECT_EQ(unsorted->GetNearestIndexOfAnyData(ZDataValue(2), false, false), ZData::NoDataIndex);
    EXPECT_EQ(unsorted->GetIndexOfData(ZDataValue(2)), 2u); // a plain walk needs no order

    auto empty = Make({});
    EXPECT_EQ(empty->FindIndexForValue(ZDataValue(2), found), 0u);
    EXPECT_FALSE(found);
    EXPECT_EQ(empty->GetNearestIndexOfAnyData(ZDataValue(2), true, false), ZData::NoDataIndex);

    auto withBlank = Make({kBlank, 0, 5});
    // The empty value at index 0 must not match 0.0.
    EXPECT_EQ(withBlank->GetIndexOfData(ZDataValue(0.0)), 1u);
    withBlank->SetEpsilon(1e-9);
    EXPECT_EQ(withBlank->GetIndexOfAnyData(ZDataValue(5 + 1e-12)), 2u);
}

TEST_F(ZDataCacheTest, AnAscendingStorageFindsTheFirstMatchLikeTheWalk)
{
    // Two values within twice the epsilon of 2.0: the walk answers the earlier one, so must the search.
    auto ascending = Make({0, 1, 2 - 0.6e-3, 2 + 0.6e-3, 3, 4});
    ascending->SetEpsilon(1e-3);
    struct Case
    {
        double value;
        unsigned int index;
    };
    // With an epsilon of 0.001, 2.0 matches both 1.9994 and 2.0006 and gets the earlier index 2.
    // 2.0015 is 0.0021 away from 1.9994 but only 0.0009 from 2.0006, so it gets 3.
    for (const Case& c :
         {Case{2.0, 2u}, Case{2 + 1.5e-3, 3u}, Case{0.0, 0u}, Case{4.0, 5u}, Case{2.5, ZData::NoDataIndex},
          Case{-1.0, ZData::NoDataIndex}, Case{9.0, ZData::NoDataIndex}})
    {
        EXPECT_EQ(ascending->GetIndexOfData(ZDataValue(c.value)), c.index) << c.value;
        EXPECT_EQ(ascending->GetIndexOfAnyData(ZDataValue(c.value)), c.index) << c.value;
    }
    ascending->OffsetValues(10);
    EXPECT_EQ(ascending->GetIndexOfData(ZDataValue(13.0)), 4u);
    // Appending keeps the known order; an out-of-order value makes the walk answer again.
    ASSERT_EQ(ascending->AddData(ZDataValue(5)), DataError::NoError);
    EXPECT_EQ(ascending->GetIndexOfData(ZDataValue(15.0)), 6u);
    // Now 1 is stored at indexes 1 and 7 and the order is broken; the walk for 11 still returns
    // the earlier one.
    ASSERT_EQ(ascending->AddData(ZDataValue(1)), DataError::NoError);
    EXPECT_EQ(ascending->GetIndexOfData(ZDataValue(11.0)), 1u);
}

TEST_F(ZDataCacheTest, InsertBeyondTheEnd)
{
    auto single = Make({1, 2});
    // A single insert past the end keeps the index it was given and fills 2 to 4 with empty
    // values.
    ASSERT_EQ(single->InsertDataAtIndex(5, ZDataValue(7)), DataError::NoError);
    EXPECT_EQ(Values(*single), QVector<double>({1, 2, -999, -999, -999, 7}));

    auto range = Make({1, 2});
    QVector<ZDataValue> one{ZDataValue(7)};
    // A range insert past the end does not fill the gap: the value goes straight to index 2.
    ASSERT_EQ(range->InsertDataRangeAtIndex(5, one), DataError::NoError);
    EXPECT_EQ(Values(*range), QVector<double>({1, 2, 7}));

    auto middle = Make({1, 4});
    QVector<ZDataValue> two{ZDataValue(2), Preview(3)};
    ASSERT_EQ(middle->InsertDataRangeAtIndex(1, two), DataError::NoError);
    ASSERT_EQ(middle->InsertDataAtIndex(0, ZDataValue(0)), DataError::NoError);
    EXPECT_EQ(Values(*middle), QVector<double>({0, 1, 2, 3, 4}));
    EXPECT_EQ(middle->GetNonPreviewDataSize(), 4u);
}

TEST_F(ZDataCacheTest, RawRangesTakeEveryStrideThValueAsReal)
{
    auto x = Make({});
    auto y = Make({});
    double pairs[] = {0.0, 10.0, 0.1, 11.0, 0.2, 12.0};
    // The state part of the flags is not taken over: the records come out as real, with the
    // preview flag kept.
    const unsigned int flags = ZDataValue::PreviewFlag | ZDataValue::StateImaginary;
    ASSERT_EQ(x->AddRawDataRange(pairs, pairs + 6, 3, 2, 0), DataError::NoError);
    ASSERT_EQ(y->AddRawDataRange(pairs + 1, pairs + 6, 3, 2, flags), DataError::NoError);
    EXPECT_EQ(Values(*x), QVector<double>({0.0, 0.1, 0.2}));
    EXPECT_EQ(Values(*y), QVector<double>({10, 11, 12}));
    ZDataValue v;
    y->GetDataAtIndex(1, v);
    EXPECT_EQ(v.GetAttributes(), ZDataValue::PreviewFlag | ZDataValue::StateReal);
    EXPECT_EQ(x->GetNonPreviewDataSize(), 3u);
    EXPECT_EQ(y->GetNonPreviewDataSize(), 0u);
    // A count that disagrees with the buffer never lets the loop write past the room it asked for.
    std::vector<double> many(3000, 1.0);
    // The count says 1, but the pointers enclose 3000 doubles, and these decide: 3 + 3000 = 3003
    // values.
    ASSERT_EQ(x->AddRawDataRange(many.data(), many.data() + many.size(), 1, 1, 0), DataError::NoError);
    EXPECT_EQ(x->GetDataSize(), 3003u);
}

class ZDataCacheRawPathTest : public KavriTest::OnEachVectorPath<KavriTest::StorageTestFolder>
{
};

// A provider's points as the intake hands them over, times and values in turn: each column's file holds
// the 12-byte records of its doubles, the attribute word (flags and the real state) first, little-endian,
// whatever the number of points and wherever a vector step ends.
TEST_P(ZDataCacheRawPathTest, PointsAreWrittenAsTheRecordsOfTheirTimesAndValues)
{
    for (int n = 0; n <= 21; ++n)
    {
        SCOPED_TRACE(n);
        std::vector<double> points;
        // Never a null array, even with no points: the column's start is an offset into it.
        points.reserve(2 * 22);
        for (int i = 0; i < n; ++i)
        {
            // The records are compared as bytes, so negative zero must keep its sign bit, which a
            // comparison of doubles would not notice.
            points.push_back(i == 5 ? -0.0 : 0.001 * i);
            points.push_back(i == 6 ? std::numeric_limits<double>::infinity() : 100.0 - i);
        }
        const unsigned int flags = ZDataValue::PreviewFlag | ZDataValue::StateImaginary;
        for (int column = 0; column < 2; ++column)
        {
            ZDataCache storage(false);
            ASSERT_TRUE(storage.Initialize(0));
            // One record already there, so that the new ones start off any alignment.
            ASSERT_EQ(storage.AddData(ZDataValue(-1.0)), DataError::NoError);
            // The times start at 0 and the values at 1, with the same end. In the values column
            // the last step of two lands one past that end, and with no points begin itself
            // already lies one past it, so reaching the end cannot be tested by equality.
            double* begin = points.data() + column;
            ASSERT_EQ(storage.AddRawDataRange(begin, points.data() + points.size(), n, 2, flags),
                      DataError::NoError);
            ASSERT_EQ(storage.GetDataSize(), unsigned(n) + 1);
            const QByteArray file = ReadFile(storage.GetCacheTempFileName());
            // The file may be longer than its records, so only the leading part is compared.
            ASSERT_GE(file.size(), 12 * (n + 1));
            QByteArray expected(12 * (n + 1), '\0');
            const unsigned int first = ZDataValue::StateReal;
            std::memcpy(expected.data(), &first, 4);
            const double minusOne = -1.0;
            std::memcpy(expected.data() + 4, &minusOne, 8);
            const unsigned int word = ZDataValue::PreviewFlag | ZDataValue::StateReal;
            for (int i = 0; i < n; ++i)
            {
                std::memcpy(expected.data() + 12 * (i + 1), &word, 4);
                // Record 0 holds -1.0, so point i sits at byte 12 * (i + 1) with its double four
                // bytes in. For i = 2 the record starts at 36 and the double at 40, taken from
                // points[4] or points[5].
                std::memcpy(expected.data() + 12 * (i + 1) + 4, &points[size_t(2 * i + column)], 8);
            }
            EXPECT_EQ(file.left(expected.size()), expected) << (column == 0 ? "times" : "values");
            EXPECT_EQ(storage.GetNonPreviewDataSize(), 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ZDataCacheRawPathTest, KavriTest::VectorPaths(ZVectorPath::Avx2),
                         KavriTest::VectorPathNames);

TEST_F(ZDataCacheTest, ReadsAddTheOffsetAndCutRanges)
{
    auto storage = Make({1.5, 2.5, 3.5});
    storage->OffsetValues(10);
    storage->OffsetValues(20); // replaces, does not add up
    EXPECT_EQ(storage->GetCurrentValueOffset(), 20.0);
    QVector<ZDataValue> values;
    unsigned int count = 5;
    // The count is also an output: five were asked for from index 1, two exist, and it is lowered
    // to 2. The stored 2.5 reads as 22.5 with the offset of 20.
    ASSERT_EQ(storage->GetDataRangeAtIndex(1, count, values), DataError::NoError);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0].GetValue(), 22.5);
    EXPECT_EQ(values[1].GetValue(), 23.5);

    count = 1;
    // A start at the size fails, and clears the vector and the count so that no earlier values
    // remain.
    EXPECT_EQ(storage->GetDataRangeAtIndex(3, count, values), DataError::InvalidIndex);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_EQ(count, 0u);
    ZDataValue v(5.0);
    EXPECT_EQ(storage->GetDataAtIndex(3, v), DataError::InvalidIndex);
    EXPECT_TRUE(v.IsEmpty());
}

TEST_F(ZDataCacheTest, ALentRangeHoldsWhatARangeReadAnswersAndNoRowPastTheEnd)
{
    auto storage = Make({1.5, 2.5, 3.5, 4.5, -0.0});
    storage->OffsetValues(10);
    QVector<IncludeExcludeRecoveryRec> records;
    ASSERT_EQ(storage->ExcludeDataRange(2, 1, records), DataError::NoError);
    QVector<ZDataValue> read;
    unsigned int count = 4;
    ASSERT_EQ(storage->GetDataRangeAtIndex(1, count, read), DataError::NoError);
    QVector<ZDataValue> lent;
    ASSERT_TRUE(KavriTest::LentValues(
        [&](const ZDataValueRunVisitor& visit) { return storage->LendDataRange(1, 4, visit); }, 4, lent));
    KavriTest::ExpectSameValues(lent, read);

    for (const unsigned int first : {0u, 4u, 5u})
    {
        // Each request ends at 6 while the storage has five rows. A range read would cut its
        // count; lending refuses the whole range.
        const unsigned int rows = first == 0 ? 6u : first == 4 ? 2u : 1u;
        EXPECT_FALSE(KavriTest::LentValues([&](const ZDataValueRunVisitor& visit)
                                           { return storage->LendDataRange(first, rows, visit); },
                                           rows, lent))
            << first;
    }
    const auto none = [](unsigned int, const ZDataValueRun&) {};
    EXPECT_FALSE(storage->LendDataRange(0, 0, none));
}

TEST_F(ZDataCacheTest, TrailingEmptyValuesAreDropped)
{
    auto storage = Make({1, kBlank, kBlank, 4});
    ASSERT_EQ(storage->ModifyDataAtIndex(3, ZDataValue()), DataError::NoError);
    EXPECT_EQ(Values(*storage), QVector<double>({1}));

    auto kept = Make({1, kBlank, kBlank, 4}, true);
    kept->ModifyDataAtIndex(3, ZDataValue());
    EXPECT_EQ(kept->GetDataSize(), 4u);

    auto inner = Make({1, 2, 3});
    inner->ModifyDataAtIndex(1, ZDataValue());
    EXPECT_EQ(inner->GetDataSize(), 3u); // only the end is trimmed

    auto deleted = Make({1, kBlank, 3});
    // Removing 3 puts the empty value at the end, where it is dropped as well.
    deleted->DeleteDataAtIndex(2);
    EXPECT_EQ(Values(*deleted), QVector<double>({1}));

    auto ranged = Make({1, 2, 3});
    QVector<ZDataValue> blanks{ZDataValue(9), ZDataValue()};
    ranged->ModifyDataRangeAtIndex(1, blanks);
    EXPECT_EQ(Values(*ranged), QVector<double>({1, 9}));
}

TEST_F(ZDataCacheTest, ModifyRangePastTheEndAppends)
{
    auto storage = Make({1, 2});
    QVector<ZDataValue> values{ZDataValue(5), ZDataValue(6)};
    // Unlike a range insert, this keeps the given index: 2 and 3 are filled with empty values.
    ASSERT_EQ(storage->ModifyDataRangeAtIndex(4, values), DataError::NoError);
    EXPECT_EQ(Values(*storage), QVector<double>({1, 2, -999, -999, 5, 6}));
    QVector<ZDataValue> overlap{ZDataValue(7), Preview(8), ZDataValue(9)};
    // 7 and 8 replace what stands at 4 and 5, and 9 is appended. Of the seven values only 8 is a
    // preview, so six are counted below, the two empty ones included.
    ASSERT_EQ(storage->ModifyDataRangeAtIndex(4, overlap), DataError::NoError);
    EXPECT_EQ(Values(*storage), QVector<double>({1, 2, -999, -999, 7, 8, 9}));
    EXPECT_EQ(storage->GetNonPreviewDataSize(), 6u);
    // A single change does not append: index 7 equals the size and is refused.
    EXPECT_EQ(storage->ModifyDataAtIndex(7, ZDataValue(1)), DataError::InvalidIndex);
}

TEST_F(ZDataCacheTest, DeleteRanges)
{
    auto storage = Make({0, 1, 2, 3, 4});
    storage->ModifyDataAtIndex(4, Preview(4));
    EXPECT_EQ(storage->DeleteDataRange(3, 2), DataError::InvalidIndex);
    EXPECT_EQ(storage->DeleteDataRange(5, 9), DataError::InvalidIndex);
    // Both ends belong to the range, so 1 and 2 go. The preview value 4 remains and is left out of
    // the count of two.
    ASSERT_EQ(storage->DeleteDataRange(1, 2), DataError::NoError);
    EXPECT_EQ(Values(*storage), QVector<double>({0, 3, 4}));
    EXPECT_EQ(storage->GetNonPreviewDataSize(), 2u);
    // A last index past the end is cut back to it, as long as the start is valid.
    ASSERT_EQ(storage->DeleteDataRange(1, 100), DataError::NoError);
    EXPECT_EQ(Values(*storage), QVector<double>({0}));
    EXPECT_EQ(storage->DeleteDataAtIndex(1), DataError::InvalidIndex);
    ASSERT_EQ(storage->AddData(ZDataValue(8)), DataError::NoError);
    EXPECT_EQ(Values(*storage), QVector<double>({0, 8}));
}

TEST_F(ZDataCacheTest, ExclusionReportsEachChangedRun)
{
    auto storage = Make({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    QVector<IncludeExcludeRecoveryRec> records;
    // Three values from index 3, that is 3 to 5; the next exclusion covers all ten and reports
    // just the parts before and after.
    ASSERT_EQ(storage->ExcludeDataRange(3, 3, records), DataError::NoError);
    records.clear();
    ASSERT_EQ(storage->ExcludeDataRange(0, 10, records), DataError::NoError);
    EXPECT_EQ(records, QVector<IncludeExcludeRecoveryRec>({{1, 0, 2}, {1, 6, 9}}));

    records.clear();
    ASSERT_EQ(storage->IncludeDataRange(2, 100, records), DataError::NoError); // count cut at the end
    EXPECT_EQ(records, QVector<IncludeExcludeRecoveryRec>({{2, 2, 9}}));
    EXPECT_TRUE(storage->HasExcludedData());
    // These questions take a first and a last index. Only 0 and 1 are still excluded, so 1 to 5 is
    // true because of 1, and 0 to 2 has a value that is not excluded at 2.
    EXPECT_TRUE(storage->HasExcludedDataInRange(1, 5));
    EXPECT_FALSE(storage->HasExcludedDataInRange(2, 50));
    EXPECT_TRUE(storage->HasNonExcludedDataInRange(0, 2));
    EXPECT_FALSE(storage->HasNonExcludedDataInRange(0, 1));
    EXPECT_FALSE(storage->HasExcludedDataInRange(5, 4));
    EXPECT_FALSE(storage->HasExcludedDataInRange(0, ZData::NoDataIndex));

    records.clear();
    // A count of 0 from a valid start succeeds without a change, while a start at the size is an
    // error.
    EXPECT_EQ(storage->ExcludeDataRange(4, 0, records), DataError::NoError);
    EXPECT_EQ(storage->ExcludeDataRange(10, 1, records), DataError::InvalidIndex);
    EXPECT_TRUE(records.isEmpty());
    // The mark is not a value change: the number reads as before.
    ZDataValue v;
    storage->GetDataAtIndex(0, v);
    EXPECT_EQ(v.GetValue(), 0.0);
    EXPECT_TRUE(v.HasFlag(ZDataValue::ExcludedFlag));
}

TEST_F(ZDataCacheTest, PreviewValuesAreKeptOrDeleted)
{
    auto kept = Make({});
    for (const ZDataValue& v : {Preview(0), Preview(1), ZDataValue(2), Preview(3), ZDataValue(4)})
        kept->AddData(v);
    EXPECT_EQ(kept->GetNonPreviewDataSize(), 2u);
    unsigned int first = 0, last = 0;
    // The outputs span from the first to the last preview value, 0 to 3, although index 2 between
    // them was none.
    ASSERT_EQ(kept->ConvertAllPreviewDataToKeptData(first, last), DataError::NoError);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 3u);
    EXPECT_EQ(kept->GetNonPreviewDataSize(), 5u);
    ZDataValue v;
    kept->GetDataAtIndex(3, v);
    EXPECT_FALSE(v.HasFlag(ZDataValue::PreviewFlag));

    auto dropped = Make({});
    for (const ZDataValue& v : {ZDataValue(0), Preview(1), Preview(2), ZDataValue(3), Preview(4)})
        dropped->AddData(v);
    ASSERT_EQ(dropped->DeleteAllPreviewData(first, last), DataError::NoError);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(last, 2u);
    EXPECT_EQ(Values(*dropped), QVector<double>({0, 3, 4})); // only the first run goes

    auto none = Make({1, 2});
    ASSERT_EQ(none->DeleteAllPreviewData(first, last), DataError::NoError);
    EXPECT_EQ(first, ZData::NoDataIndex);
    EXPECT_EQ(last, ZData::NoDataIndex);
}

TEST_F(ZDataCacheTest, RecordsWrittenInPlaceAreTakenIn)
{
    auto storage = Make({1});
    unsigned char* start = storage->GetMappingStart();
    ASSERT_NE(start, nullptr);
    unsigned char* begin = start + 12;
    for (int i = 0; i < 2; ++i)
        ZDataValue::StoreValueInBuffer(begin + i * 12, 5.0 + i, i == 1 ? ZDataValue::PreviewFlag : 0);
    // Writing through the pointer does not change the size. This call takes in the 24 bytes as two
    // records and updates the count: 1 and 5 are in it, 6 is a preview.
    storage->ReviewNewRawDataBytesAfterWrite(begin, begin + 24);
    EXPECT_EQ(Values(*storage), QVector<double>({1, 5, 6}));
    EXPECT_EQ(storage->GetNonPreviewDataSize(), 2u);
    // The argument is the new total of records, so 2 drops the value 6.
    storage->ReviewExistingRawDataBytesAfterWrite(2);
    EXPECT_EQ(Values(*storage), QVector<double>({1, 5}));
    storage->ReviewExistingRawDataBytesAfterWrite(5000); // more than the file holds
    EXPECT_EQ(storage->GetDataSize(), 1000u);
}
