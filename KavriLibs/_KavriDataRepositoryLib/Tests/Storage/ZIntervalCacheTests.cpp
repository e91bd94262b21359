/*
 * Checks the two storages whose values follow from the row number: ZIntervalCache, where row i is
 * start + i * interval plus a user offset, and ZIndexCache, where row i is i. As the values lie on
 * a grid, writes mostly change the size, the start or the flags, and a value written behind the
 * first row is not kept. The interval tests work on a column opened from a document element or on
 * one filled by appends, and follow it through lookups, deletion, exclusion, preview rows, saving,
 * cloning and conversion to a stored ZDataCache.
 */
#include "LentRangeTestSupport.h"
#include "StorageTestFolder.h"
#include "ZIndexCache.h"
#include "ZIntervalCache.h"

#include <QDomDocument>

#include <memory>

using ZData::DataError;

namespace
{

class ZIntervalCacheTest : public KavriTest::StorageTestFolder
{
protected:
    // The base fixture is set up first, then the environment of ZDataValue, before a test body
    // creates its storages.
    void SetUp() override
    {
        StorageTestFolder::SetUp();
        ZDataValue::InitializeEnvironment();
    }

    // Start 0, interval 0.05 and 201 values, as a document holds them.
    QDomElement TimeColumn()
    {
        QDomElement element = mDoc.createElement(QStringLiteral("IndependentStorageElement"));
        element.setAttribute(QStringLiteral("CacheDataCount"), QStringLiteral("201"));
        element.setAttribute(QStringLiteral("IntervalCacheStartValue"), QStringLiteral("0"));
        element.setAttribute(QStringLiteral("IntervalCacheInterval"), QStringLiteral("0.05"));
        element.setAttribute(QStringLiteral("CacheNumSigDigits"), QStringLiteral("2"));
        element.setAttribute(QStringLiteral("CacheEpsilon"), QStringLiteral("1e-09"));
        return element;
    }

    // Opens the storage from an element instead of filling it, so the tests that use it also
    // depend on Open reading the attributes of TimeColumn.
    std::unique_ptr<ZIntervalCache> OpenTimeColumn()
    {
        auto storage = std::make_unique<ZIntervalCache>();
        QDomElement element = TimeColumn();
        storage->Open(element);
        return storage;
    }

    // A failed read is reported with its row but does not stop the test; the value returned then
    // comes from whatever the read left in v.
    static double ValueAt(IDataStorage& storage, unsigned int index)
    {
        ZDataValue v;
        EXPECT_EQ(storage.GetDataAtIndex(index, v), DataError::NoError) << index;
        return v.GetValue();
    }

    QDomDocument mDoc;
};
} // namespace

TEST_F(ZIntervalCacheTest, ValuesAndIndexesOfARegularTimeColumn)
{
    auto storage = OpenTimeColumn();
    ASSERT_EQ(storage->GetDataSize(), 201u);
    EXPECT_DOUBLE_EQ(ValueAt(*storage, 200), 10.0);
    ZDataValue v;
    // The first row past the end fails and leaves the output empty, not holding an earlier value.
    EXPECT_EQ(storage->GetDataAtIndex(201, v), DataError::InvalidIndex);
    EXPECT_TRUE(v.IsEmpty());

    struct Case
    {
        double value;
        unsigned int ofData, ofAnyData;
    };
    // Dividing by the interval gives the row: 0.1 / 0.05 = 2, and 0.1 - 5e-10 still counts as row
    // 2 because it is within the epsilon of 1e-9. 0.125 falls at 2.5, between two rows, and -0.05
    // lies before the start. 20.0 would be row 400, which GetIndexOfAnyData reports although the
    // column ends at row 200, while GetIndexOfData does not.
    const Case cases[] = {
        {0.1, 2, 2},         {0.125, ZData::NoDataIndex, ZData::NoDataIndex}, {20.0, ZData::NoDataIndex, 400},
        {0.1 - 5e-10, 2, 2}, {-0.05, ZData::NoDataIndex, ZData::NoDataIndex},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(storage->GetIndexOfData(ZDataValue(c.value)), c.ofData) << c.value;
        EXPECT_EQ(storage->GetIndexOfAnyData(ZDataValue(c.value)), c.ofAnyData) << c.value;
    }
    // 0.125 is not on the grid, yet the nearest lookup settles on row 2. Unlike GetIndexOfAnyData,
    // it gives no row for 20.0, which lies past the end.
    EXPECT_EQ(storage->GetNearestIndexOfAnyData(ZDataValue(0.125), true, true), 2u);
    EXPECT_EQ(storage->GetNearestIndexOfAnyData(ZDataValue(20.0), false, true), ZData::NoDataIndex);

    struct FindCase
    {
        double value;
        unsigned int index;
        bool found;
    };
    // A value one step outside the column is not found, but the index tells where it would go:
    // 10.05 gives 201, just behind the last row, and -0.05 gives 0, in front of the first.
    const FindCase finds[] = {{0.1, 2, true}, {10.0, 200, true}, {10.05, 201, false}, {-0.05, 0, false}};
    for (const FindCase& c : finds)
    {
        // Starts as the opposite of the expected answer, so a call that leaves the flag unset
        // fails the check.
        bool found = !c.found;
        EXPECT_EQ(storage->FindIndexForValue(ZDataValue(c.value), found), c.index) << c.value;
        EXPECT_EQ(found, c.found) << c.value;
    }
    // For a value between two rows there is no place on the grid; the call returns NoDataIndex and
    // does not write the flag.
    bool untouched = true;
    EXPECT_EQ(storage->FindIndexForValue(ZDataValue(0.125), untouched), ZData::NoDataIndex);
    EXPECT_TRUE(untouched);

    // Saving writes the same attributes back.
    QDomElement saved = mDoc.createElement(QStringLiteral("IndependentStorageElement"));
    storage->Save(saved);
    const QDomElement original = TimeColumn();
    // The attributes are compared as text, so number formatting counts too: the epsilon has to
    // come out as 1e-09 again.
    for (const char* name : {"CacheDataCount", "IntervalCacheStartValue", "IntervalCacheInterval",
                             "CacheNumSigDigits", "CacheEpsilon"})
        EXPECT_EQ(saved.attribute(QString::fromLatin1(name)), original.attribute(QString::fromLatin1(name)))
            << name;
    // Without excluded rows no child element is written.
    EXPECT_TRUE(saved.firstChildElement().isNull());
}

TEST_F(ZIntervalCacheTest, EndValueSetsTheSizeAndMarksPreview)
{
    ZIntervalCache storage(0.05);
    EXPECT_EQ(storage.GetNumberOfSignificantDigits(), 2);
    EXPECT_EQ(storage.GetEpsilon(), 1e-9);
    // The end value belongs to the column: 1.0 / 0.05 = 20 steps, plus the start row, makes 21
    // rows. An end before the start is refused and leaves the size alone.
    ASSERT_EQ(storage.SetIntervalEndValue(ZDataValue(1.0), false), DataError::NoError);
    EXPECT_EQ(storage.GetDataSize(), 21u);
    EXPECT_EQ(storage.SetIntervalEndValue(ZDataValue(-0.5), false), DataError::InvalidValue);
    EXPECT_EQ(storage.GetDataSize(), 21u);

    // The size grows to 1.5 / 0.05 + 1 = 31. Only the ten new rows, 21 to 30, become preview rows;
    // the 21 that were there stay kept.
    ASSERT_EQ(storage.SetIntervalEndValue(ZDataValue(1.5), true), DataError::NoError);
    EXPECT_EQ(storage.GetDataSize(), 31u);
    EXPECT_EQ(storage.GetNonPreviewDataSize(), 21u);
    ZDataValue v;
    storage.GetDataAtIndex(21, v);
    EXPECT_TRUE(v.HasFlag(ZDataValue::PreviewFlag));

    unsigned int first = 0, last = 0;
    // Converting changes flags and not the size; first and last report the converted rows, both
    // inclusive.
    ASSERT_EQ(storage.ConvertAllPreviewDataToKeptData(first, last), DataError::NoError);
    EXPECT_EQ(first, 21u);
    EXPECT_EQ(last, 30u);
    EXPECT_EQ(storage.GetNonPreviewDataSize(), 31u);

    // Rows 31 to 40 are added as preview up to 2.0, and deleting them brings the size back to 31.
    // With no preview rows left, a second delete reports InvalidIndex.
    storage.SetIntervalEndValue(ZDataValue(2.0), true);
    ASSERT_EQ(storage.DeleteAllPreviewData(first, last), DataError::NoError);
    EXPECT_EQ(first, 31u);
    EXPECT_EQ(last, 40u);
    EXPECT_EQ(storage.GetDataSize(), 31u);
    EXPECT_EQ(storage.DeleteAllPreviewData(first, last), DataError::InvalidIndex);
}

TEST_F(ZIntervalCacheTest, DeletingKeepsTheGridAndOnlyWorksAtTheEnds)
{
    auto storage = OpenTimeColumn();
    // Both bounds are inclusive, so five rows go and 196 remain. The start moves to 5 * 0.05 =
    // 0.25, which leaves the remaining rows at their old values and does not count as a user
    // offset.
    ASSERT_EQ(storage->DeleteDataRange(0, 4), DataError::NoError);
    EXPECT_EQ(storage->GetDataSize(), 196u);
    EXPECT_DOUBLE_EQ(storage->GetStartValue().GetValue(), 0.25);
    EXPECT_DOUBLE_EQ(storage->GetCurrentValueOffset(), 0.0);
    // A gap in the middle cannot be expressed by one start and one interval, so the call is
    // refused. A last row before the first is an index error instead.
    EXPECT_EQ(storage->DeleteDataRange(5, 9), DataError::InvalidOperation);
    EXPECT_EQ(storage->DeleteDataRange(4, 3), DataError::InvalidIndex);
    // The last row is clipped to 195, so six rows go from the end and the start stays.
    ASSERT_EQ(storage->DeleteDataRange(190, 500), DataError::NoError);
    EXPECT_EQ(storage->GetDataSize(), 190u);

    ASSERT_EQ(storage->DeleteDataAtIndex(0), DataError::NoError);
    EXPECT_DOUBLE_EQ(ValueAt(*storage, 0), 0.3);
    // 189 rows are left at this point, so 0 to 188 removes them all, and an empty column has no
    // start value.
    ASSERT_EQ(storage->DeleteDataRange(0, 188), DataError::NoError);
    EXPECT_EQ(storage->GetDataSize(), 0u);
    EXPECT_TRUE(storage->GetStartValue().IsEmpty());
}

TEST_F(ZIntervalCacheTest, ExclusionsFollowTheValues)
{
    auto storage = OpenTimeColumn();
    QVector<IncludeExcludeRecoveryRec> records;
    // The second argument is a count, while the record holds the first and the last row: three
    // rows from 3 on give 3 and 5. The leading number is 1 for an exclusion and 2 for the
    // inclusion at the end of this test.
    ASSERT_EQ(storage->ExcludeDataRange(3, 3, records), DataError::NoError);
    EXPECT_EQ(records, (QVector<IncludeExcludeRecoveryRec>{{1, 3, 5}}));
    EXPECT_FALSE(storage->HasNonExcludedDataInRange(3, 5));
    EXPECT_TRUE(storage->HasNonExcludedDataInRange(2, 5));
    EXPECT_TRUE(storage->HasExcludedData());
    // Row 201 is just past the end, and a count of zero covers no row; both are index errors.
    EXPECT_EQ(storage->ExcludeDataRange(201, 1, records), DataError::InvalidIndex);
    EXPECT_EQ(storage->ExcludeDataRange(0, 0, records), DataError::InvalidIndex);

    QVector<ZDataValue> values;
    unsigned int count = 4;
    // The read starts at row 2, so values[1] to values[3] are the excluded rows 3 to 5. The flag
    // leaves the state of a value real.
    ASSERT_EQ(storage->GetDataRangeAtIndex(2, count, values), DataError::NoError);
    EXPECT_FALSE(values[0].HasFlag(ZDataValue::ExcludedFlag));
    EXPECT_TRUE(values[1].HasFlag(ZDataValue::ExcludedFlag));
    EXPECT_TRUE(values[3].HasFlag(ZDataValue::ExcludedFlag));
    EXPECT_TRUE(values[3].IsReal());

    // An insertion shifts the marks but not the grid values behind it.
    ASSERT_EQ(storage->InsertDataAtIndex(1, ZDataValue(99.0)), DataError::NoError);
    EXPECT_EQ(storage->GetDataSize(), 202u);
    EXPECT_FALSE(storage->HasExcludedDataInRange(3, 3));
    EXPECT_FALSE(storage->HasNonExcludedDataInRange(4, 6));
    EXPECT_DOUBLE_EQ(ValueAt(*storage, 1), 0.05);

    // Marks travel through the document and through a clone.
    QDomElement saved = mDoc.createElement(QStringLiteral("IndependentStorageElement"));
    storage->Save(saved);
    // The list holds one child for each of the three excluded rows, not one for the whole run.
    EXPECT_EQ(saved.firstChildElement(QStringLiteral("AttributeExceptionList")).childNodes().count(), 3);
    ZIntervalCache reopened;
    reopened.Open(saved);
    EXPECT_FALSE(reopened.HasNonExcludedDataInRange(4, 6));
    std::unique_ptr<IDataStorage> copy(storage->Clone());
    EXPECT_FALSE(copy->HasNonExcludedDataInRange(4, 6));
    EXPECT_EQ(copy->GetDataSize(), 202u);

    records.clear();
    // The count of 300 runs past the end of the column and is accepted. The record names only rows
    // 4 to 6, those whose mark changed.
    ASSERT_EQ(storage->IncludeDataRange(0, 300, records), DataError::NoError);
    EXPECT_EQ(records, (QVector<IncludeExcludeRecoveryRec>{{2, 4, 6}}));
    EXPECT_FALSE(storage->HasExcludedData());
}

TEST_F(ZIntervalCacheTest, ALentRangeIsComputedAsAReadComputesItAndAMarkedOneIsNotLent)
{
    auto storage = OpenTimeColumn();
    // With a user offset set, a lent run must include it as well to match what a read returns.
    storage->SetValueOffset(0.3);
    QVector<IncludeExcludeRecoveryRec> records;
    ASSERT_EQ(storage->ExcludeDataRange(100, 2, records), DataError::NoError);
    // Collects the lent values through the visitor and returns false when the storage declines to
    // lend the range.
    const auto lend = [&](unsigned int first, unsigned int count, QVector<ZDataValue>& values)
    {
        return KavriTest::LentValues([&](const ZDataValueRunVisitor& visit)
                                     { return storage->LendDataRange(first, count, visit); },
                                     count, values);
    };
    // Rows 100 and 101 are excluded, so these ranges lie on either side of them: 0 to 98, and 102
    // to 200, which ends exactly at the last row.
    for (const unsigned int first : {0u, 102u})
    {
        SCOPED_TRACE(first);
        QVector<ZDataValue> read;
        unsigned int count = 99;
        ASSERT_EQ(storage->GetDataRangeAtIndex(first, count, read), DataError::NoError);
        QVector<ZDataValue> lent;
        ASSERT_TRUE(lend(first, 99, lent));
        KavriTest::ExpectSameValues(lent, read);
    }
    QVector<ZDataValue> lent;
    EXPECT_FALSE(lend(50, 51, lent)) << "row 100 is excluded";
    // Starts on the second excluded row; one marked row anywhere in the range is enough to refuse
    // it.
    EXPECT_FALSE(lend(101, 10, lent));
    EXPECT_FALSE(lend(150, 52, lent)) << "past the end";
}

TEST_F(ZIntervalCacheTest, AppendsSetTheStartAndKeepFlags)
{
    ZIntervalCache storage(0.5);
    // The first append to an empty column becomes its start. The next adds only a row with its
    // flags: 99.0 is ignored and the row reads 2.0 + 0.5.
    ASSERT_EQ(storage.AddData(ZDataValue(2.0)), DataError::NoError);
    ASSERT_EQ(storage.AddData(ZDataValue(ZDataValue::PreviewFlag, 99.0)), DataError::NoError);
    EXPECT_DOUBLE_EQ(ValueAt(storage, 1), 2.5);
    EXPECT_EQ(storage.GetNonPreviewDataSize(), 1u);

    // Interleaved samples with a stride of 2: the column takes 7.0 and 8.0 and skips the zeros
    // between them.
    double raw[] = {7.0, 0.0, 8.0, 0.0};
    ASSERT_EQ(storage.AddRawDataRange(raw, raw + 4, 2, 2, ZDataValue::ExcludedFlag), DataError::NoError);
    EXPECT_EQ(storage.GetDataSize(), 4u);
    EXPECT_TRUE(storage.HasExcludedDataInRange(2, 3));
    EXPECT_FALSE(storage.HasExcludedDataInRange(0, 1));

    ZIntervalCache fresh(0.5);
    // The column was empty, so 7.0 becomes the start. Row 1 is 7.5 by the interval, not the 8.0 of
    // the buffer.
    ASSERT_EQ(fresh.AddRawDataRange(raw, raw + 4, 2, 2, 0), DataError::NoError);
    EXPECT_DOUBLE_EQ(ValueAt(fresh, 1), 7.5);
    ASSERT_EQ(fresh.OffsetValues(1.0), DataError::NoError);
    EXPECT_DOUBLE_EQ(ValueAt(fresh, 1), 8.5);
    // OffsetValues moves the start; it is no user offset.
    EXPECT_DOUBLE_EQ(fresh.GetCurrentValueOffset(), 0.0);

    // Writing row 0 moves the start and with it the whole grid. Row 2 would be one past the end,
    // which a single write does not accept.
    ASSERT_EQ(fresh.ModifyDataAtIndex(0, ZDataValue(1.0)), DataError::NoError);
    EXPECT_DOUBLE_EQ(ValueAt(fresh, 1), 1.5);
    EXPECT_EQ(fresh.ModifyDataAtIndex(2, ZDataValue(1.0)), DataError::InvalidIndex);
    // Writing a range may extend the column: two values from row 1 on make three rows, and each
    // row takes the flags of its value.
    QVector<ZDataValue> range = {ZDataValue(ZDataValue::ExcludedFlag, 0.0), ZDataValue(0.0)};
    ASSERT_EQ(fresh.ModifyDataRangeAtIndex(1, range), DataError::NoError);
    EXPECT_EQ(fresh.GetDataSize(), 3u);
    EXPECT_TRUE(fresh.HasExcludedDataInRange(1, 1));

    // A new interval empties the column and drops its exclusions.
    fresh.SetInterval(0.25);
    EXPECT_EQ(fresh.GetDataSize(), 0u);
    EXPECT_FALSE(fresh.HasExcludedData());
    EXPECT_EQ(fresh.GetRegularInterval(), 0.25);
}

TEST_F(ZIntervalCacheTest, UserOffsetStaysApartFromTheStart)
{
    ZIntervalCache storage(0.5);
    for (double x : {7.0, 7.5, 8.0})
        ASSERT_EQ(storage.AddData(ZDataValue(x)), DataError::NoError);
    // The second offset replaces the first instead of adding to it, so row 1 reads 7.5 + 1.0.
    // Lookups work on the offset values too.
    storage.SetValueOffset(2.0);
    storage.SetValueOffset(1.0);
    EXPECT_DOUBLE_EQ(storage.GetCurrentValueOffset(), 1.0);
    EXPECT_DOUBLE_EQ(ValueAt(storage, 1), 8.5);
    EXPECT_EQ(storage.GetIndexOfData(ZDataValue(8.5)), 1u);
    // The start moves on to 7.5 while the offset remains, so the new first row reads 8.5.
    ASSERT_EQ(storage.DeleteDataAtIndex(0), DataError::NoError);
    EXPECT_DOUBLE_EQ(ValueAt(storage, 0), 8.5);

    std::unique_ptr<IDataStorage> copy(storage.Clone());
    EXPECT_DOUBLE_EQ(copy->GetCurrentValueOffset(), 1.0);
    // The stored column keeps the offset separate as well; its row 1 is 8.0 + 1.0.
    std::unique_ptr<ZDataCache> stored(storage.ToDataCache());
    ASSERT_NE(stored, nullptr);
    EXPECT_DOUBLE_EQ(stored->GetCurrentValueOffset(), 1.0);
    EXPECT_DOUBLE_EQ(ValueAt(*stored, 1), 9.0);

    // The document keeps one start, with the offset in it.
    QDomElement saved = mDoc.createElement(QStringLiteral("IndependentStorageElement"));
    storage.Save(saved);
    ZIntervalCache reopened;
    reopened.Open(saved);
    EXPECT_DOUBLE_EQ(ValueAt(reopened, 0), 8.5);
    EXPECT_DOUBLE_EQ(reopened.GetCurrentValueOffset(), 0.0);
}

TEST_F(ZIntervalCacheTest, ToDataCacheStoresTheGridWithItsFlags)
{
    auto storage = OpenTimeColumn();
    QVector<IncludeExcludeRecoveryRec> records;
    storage->ExcludeDataRange(10, 1, records);
    // 10.1 / 0.05 = 202 steps give 203 rows, of which the last two are preview rows.
    storage->SetIntervalEndValue(ZDataValue(10.1), true);
    ASSERT_EQ(storage->GetDataSize(), 203u);

    std::unique_ptr<ZDataCache> cache(storage->ToDataCache());
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->GetDataSize(), 203u);
    EXPECT_EQ(cache->GetEpsilon(), 1e-9);
    EXPECT_EQ(cache->GetNonPreviewDataSize(), 201u);
    // Row 10 is excluded, row 202 is a preview row and the other two carry neither flag. The
    // values are compared exactly, so the conversion must compute them just as a read does.
    for (unsigned int i : {0u, 10u, 150u, 202u})
    {
        ZDataValue a, b;
        storage->GetDataAtIndex(i, a);
        cache->GetDataAtIndex(i, b);
        EXPECT_EQ(a.GetValue(), b.GetValue()) << i;
        EXPECT_EQ(a.GetAttributes(), b.GetAttributes()) << i;
    }
}

TEST(ZIndexCacheTest, TheValueIsTheIndex)
{
    ZIndexCache storage;
    storage.SetDataCount(5);
    ZDataValue v;
    ASSERT_EQ(storage.GetDataAtIndex(4, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 4.0);
    EXPECT_EQ(storage.GetDataAtIndex(5, v), DataError::InvalidIndex);

    struct Case
    {
        ZDataValue value;
        unsigned int ofData, ofAnyData, nearestUp, nearestDown;
    };
    // With five rows the valid values are 0 to 4. 5.0 is whole but past the end, so only
    // GetIndexOfAnyData names it. 2.5 rounds up to 3 or down to 2, while 4.5 can only go down, to
    // 4. An empty value matches no row, yet the other lookups give row 0.
    const Case cases[] = {
        {ZDataValue(2.0), 2, 2, 2, 2},
        {ZDataValue(2.5), ZData::NoDataIndex, ZData::NoDataIndex, 3, 2},
        {ZDataValue(5.0), ZData::NoDataIndex, 5, ZData::NoDataIndex, ZData::NoDataIndex},
        {ZDataValue(4.5), ZData::NoDataIndex, ZData::NoDataIndex, ZData::NoDataIndex, 4},
        {ZDataValue(-1.0), ZData::NoDataIndex, ZData::NoDataIndex, ZData::NoDataIndex, ZData::NoDataIndex},
        {ZDataValue(), ZData::NoDataIndex, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(storage.GetIndexOfData(c.value), c.ofData) << c.value.GetValue();
        EXPECT_EQ(storage.GetIndexOfAnyData(c.value), c.ofAnyData) << c.value.GetValue();
        EXPECT_EQ(storage.GetNearestIndexOfAnyData(c.value, true, true), c.nearestUp) << c.value.GetValue();
        EXPECT_EQ(storage.GetNearestIndexOfAnyData(c.value, false, true), c.nearestDown)
            << c.value.GetValue();
    }
}

TEST(ZIndexCacheTest, WritesChangeOnlyTheSize)
{
    ZIndexCache storage;
    storage.SetDataCount(5);
    // A value that is not a whole number cannot be an index, so it is refused and the size stays.
    EXPECT_EQ(storage.InsertDataAtIndex(1, ZDataValue(1.5)), DataError::InvalidValue);
    EXPECT_EQ(storage.ModifyDataAtIndex(1, ZDataValue(1.5)), DataError::InvalidValue);
    EXPECT_EQ(storage.ModifyDataAtIndex(5, ZDataValue(1.0)), DataError::InvalidIndex);
    EXPECT_EQ(storage.SetIntervalEndValue(ZDataValue(2.5), false), DataError::InvalidValue);
    EXPECT_EQ(storage.GetDataSize(), 5u);

    // Inserting past the end extends the column through that index: 8 gives nine rows. An end
    // value of 2.0 then cuts it to rows 0 to 2.
    ASSERT_EQ(storage.InsertDataAtIndex(8, ZDataValue(8.0)), DataError::NoError);
    EXPECT_EQ(storage.GetDataSize(), 9u);
    ASSERT_EQ(storage.SetIntervalEndValue(ZDataValue(2.0), false), DataError::NoError);
    EXPECT_EQ(storage.GetDataSize(), 3u);
    // The range is clipped to the end, but its first row must exist: once row 0 alone is left,
    // starting at 1 fails.
    ASSERT_EQ(storage.DeleteDataRange(1, 100), DataError::NoError);
    EXPECT_EQ(storage.GetDataSize(), 1u);
    EXPECT_EQ(storage.DeleteDataRange(1, 1), DataError::InvalidIndex);
    // Three values from row 2 on reach row 4 and make five rows, although row 2 itself is past the
    // end.
    QVector<ZDataValue> values(3);
    ASSERT_EQ(storage.ModifyDataRangeAtIndex(2, values), DataError::NoError);
    EXPECT_EQ(storage.GetDataSize(), 5u);

    // Interleaved (x, y) samples add one row per sample, as a stored column would.
    double raw[] = {0.0, 1.0, 0.1, 2.0, 0.2, 3.0};
    ASSERT_EQ(storage.AddRawDataRange(raw, raw + 6, 3, 2, 0), DataError::NoError);
    EXPECT_EQ(storage.GetDataSize(), 8u);
}

TEST(ZIndexCacheTest, OpenTakesEitherCountAttribute)
{
    QDomDocument doc;
    struct Case
    {
        const char* attribute;
        const char* value;
        unsigned int size;
    };
    // Either attribute name gives the count. An element with neither opens as an empty column,
    // which replaces the 42 rows set beforehand.
    const Case cases[] = {{"DataCacheDataSize", "7", 7}, {"CacheDataCount", "3", 3}, {"Other", "9", 0}};
    for (const Case& c : cases)
    {
        QDomElement element = doc.createElement(QStringLiteral("IndependentStorageElement"));
        element.setAttribute(QString::fromLatin1(c.attribute), QString::fromLatin1(c.value));
        ZIndexCache storage;
        storage.SetDataCount(42);
        storage.Open(element);
        EXPECT_EQ(storage.GetDataSize(), c.size) << c.attribute;
    }
    ZIndexCache storage;
    storage.SetDataCount(4);
    QDomElement saved = doc.createElement(QStringLiteral("IndependentStorageElement"));
    storage.Save(saved);
    EXPECT_EQ(saved.attribute(QStringLiteral("CacheDataCount")), QStringLiteral("4"));
}

TEST_F(ZIntervalCacheTest, RawAppendsCountTheBufferNotTheCallersCount)
{
    ZIntervalCache storage(0.5);
    // Four doubles with a stride of 2 hold two samples, so two rows are added whatever count is
    // passed. A stride of zero would never get through the buffer and is refused.
    double raw[] = {7.0, 0.0, 8.0, 0.0};
    ASSERT_EQ(storage.AddRawDataRange(raw, raw + 4, 500000000, 2, ZDataValue::ExcludedFlag),
              DataError::NoError);
    EXPECT_EQ(storage.GetDataSize(), 2u);
    EXPECT_EQ(storage.AddRawDataRange(raw, raw + 4, 2, 0, 0), DataError::InvalidValue);
}

TEST_F(ZIntervalCacheTest, ExcludingMillionsOfRowsKeepsOneRun)
{
    ZIntervalCache storage(0.5);
    // With half a billion rows, work or memory spent on each row would show in this test. The
    // exclusion comes back as a single record, and reads deep inside the range still see the mark.
    ASSERT_EQ(storage.SetDataCount(500000000), DataError::NoError);
    QVector<IncludeExcludeRecoveryRec> records;
    ASSERT_EQ(storage.ExcludeDataRange(0, 500000000, records), DataError::NoError);
    EXPECT_EQ(records, (QVector<IncludeExcludeRecoveryRec>{{1, 0, 499999999}}));
    EXPECT_TRUE(storage.HasExcludedDataInRange(123456789, 123456790));
    EXPECT_FALSE(storage.HasNonExcludedDataInRange(0, 499999999));
    ZDataValue value;
    ASSERT_EQ(storage.GetDataAtIndex(499999999, value), DataError::NoError);
    EXPECT_TRUE(value.HasFlag(ZDataValue::ExcludedFlag));
}
