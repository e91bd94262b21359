/*
 * Checks a sparse list that holds excluded and preview flags by value index. The tests set marks
 * through Exclude, Include or StoreAttributes, then compare the runs flattened by Indexes, the
 * reported changes, the preview count and the first and last index. Further cases shift the marks
 * when values are deleted or inserted, and take them through XML and back. Where a range is given
 * by two indexes, both ends belong to it.
 */
#include "ZAttributeExceptionList.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Recs = QVector<IncludeExcludeRecoveryRec>;
constexpr unsigned int kExcluded = ZDataValue::ExcludedFlag;
constexpr unsigned int kPreview = ZDataValue::PreviewFlag;

// Flattens the runs into single indexes, so a test does not depend on how neighbouring records are
// grouped. The counter is 64 bits wide because a run ending at the largest unsigned int would
// otherwise wrap to 0 and never leave the loop.
std::vector<unsigned int> Indexes(const ZAttributeExceptionList& list)
{
    std::vector<unsigned int> out;
    for (const auto& r : list.GetRuns())
        for (quint64 i = r.first; i <= r.last; ++i)
            out.push_back(unsigned(i));
    return out;
}

ZAttributeExceptionList Excluded(unsigned int first, unsigned int last)
{
    ZAttributeExceptionList list;
    Recs ignored;
    list.Exclude(first, last, ignored);
    return list;
}
} // namespace

TEST(ZAttributeExceptionListTest, ExcludeReportsOnlyTheRunsItChanged)
{
    Recs records;
    ZAttributeExceptionList list;
    list.Exclude(10, 12, records);
    EXPECT_EQ(Indexes(list), (std::vector<unsigned int>{10, 11, 12}));
    // A record reads kind, first, last; the kind is 1 after Exclude and 2 after Include.
    EXPECT_EQ(records, (Recs{{1, 10, 12}}));
    EXPECT_EQ(list.GetFirstIndex(), 10u);
    EXPECT_EQ(list.GetLastIndex(), 12u);

    // New records in front of existing ones, and a middle part that was already excluded.
    list = Excluded(3, 5);
    records.clear();
    list.Exclude(0, 9, records);
    // Indexes 3 to 5 were marked already, so 0 to 9 falls into two reported runs around them,
    // while the record count covers all ten marked indexes.
    EXPECT_EQ(records, (Recs{{1, 0, 2}, {1, 6, 9}}));
    EXPECT_EQ(list.GetRecordCount(), 10u);

    records.clear();
    list.Include(0, 9, records);
    EXPECT_EQ(records, (Recs{{2, 0, 9}}));
    EXPECT_FALSE(list.HasRecords());
    EXPECT_EQ(list.GetFirstIndex(), ZData::NoDataIndex);
    EXPECT_EQ(list.GetLastIndex(), ZData::NoDataIndex);

    records.clear();
    // A range running backwards, or one starting at NoDataIndex, changes nothing and reports
    // nothing.
    list.Exclude(5, 4, records);
    list.Exclude(ZData::NoDataIndex, 3, records);
    EXPECT_TRUE(records.isEmpty());
    EXPECT_FALSE(list.HasRecords());
}

TEST(ZAttributeExceptionListTest, IncludeSplitsRunsAtGapsAndKeepsOtherFlags)
{
    ZAttributeExceptionList list = Excluded(2, 3);
    Recs records;
    list.Exclude(5, 5, records);
    list.StoreAttributes(7, 7, kPreview);
    list.StoreAttributes(3, 3, kExcluded | kPreview);

    records.clear();
    list.Include(0, 9, records);
    // Index 4 was not excluded and splits the report; index 7 has only a preview flag, so Include
    // neither reports nor touches it.
    EXPECT_EQ(records, (Recs{{2, 2, 3}, {2, 5, 5}}));
    // Index 3 keeps its preview flag; 2 and 5 lost their only flag.
    EXPECT_EQ(Indexes(list), (std::vector<unsigned int>{3, 7}));
    EXPECT_EQ(list.GetAttributes(3), kPreview);

    records.clear();
    list.Include(8, 20, records);
    EXPECT_TRUE(records.isEmpty());
}

TEST(ZAttributeExceptionListTest, RangeQueries)
{
    const ZAttributeExceptionList some = Excluded(3, 5);
    const ZAttributeExceptionList all = Excluded(0, 9);
    const ZAttributeExceptionList none;
    struct Case
    {
        const ZAttributeExceptionList* list;
        unsigned int first, last;
        bool excluded, nonExcluded;
    };
    // The two answers are independent: each is true as soon as one index in the range fits, and an
    // index without a record counts as not excluded. So 0 to 10 over marks at 0 to 9 gives true
    // twice because of index 10, while an invalid range gives false twice.
    const Case cases[] = {
        {&some, 0, 9, true, true},
        {&some, 3, 5, true, false},
        {&some, 6, 9, false, true},
        {&all, 0, 9, true, false},
        {&all, 0, 10, true, true},
        {&some, 5, 4, false, false},
        {&some, 0, ZData::NoDataIndex, false, false},
        {&none, 0, 9, false, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.list->HasExcludedValue(c.first, c.last), c.excluded) << c.first << ".." << c.last;
        EXPECT_EQ(c.list->HasNonExcludedValue(c.first, c.last), c.nonExcluded) << c.first << ".." << c.last;
    }
}

TEST(ZAttributeExceptionListTest, MarksFollowDeletedAndInsertedValues)
{
    ZAttributeExceptionList list;
    for (unsigned int i : {2u, 5u, 8u})
        list.StoreAttributes(i, i, kExcluded);
    // Marks behind the deleted part move down by its length of two: 5 becomes 3 and 8 becomes 6,
    // while 2 stays.
    list.DeleteDataAttributeRange(3, 4);
    EXPECT_EQ(Indexes(list), (std::vector<unsigned int>{2, 3, 6}));

    list.DeleteDataAttributeRange(3, 3);
    EXPECT_EQ(Indexes(list), (std::vector<unsigned int>{2, 5}));
    EXPECT_EQ(list.GetLastIndex(), 5u);

    ZAttributeExceptionList shifted;
    for (unsigned int i : {4u, 5u, 8u})
        shifted.StoreAttributes(i, i, kExcluded);
    // Two values go in at 5, so a mark at exactly that index moves too: 5 becomes 7, 8 becomes 10
    // and 4 stays.
    shifted.AdjustIndexesForDataCacheInsertion(5, 2);
    EXPECT_EQ(Indexes(shifted), (std::vector<unsigned int>{4, 7, 10}));
    EXPECT_EQ(shifted.GetLastIndex(), 10u);
}

TEST(ZAttributeExceptionListTest, StoreKeepsPreviewCountAndRemovesEmptyRecords)
{
    ZAttributeExceptionList list;
    list.StoreAttributes(3, ZDataValue(1.0));
    EXPECT_FALSE(list.HasRecords());

    list.StoreAttributes(4, 6, kPreview);
    EXPECT_EQ(Indexes(list), (std::vector<unsigned int>{4, 5, 6}));
    EXPECT_EQ(list.GetPreviewCount(), 3u);

    // The state byte is never stored; replacing drops the preview bit, a value without flags removes.
    list.StoreAttributes(5, ZDataValue::MakeRaw(kExcluded | ZDataValue::StateReal, 1.0));
    EXPECT_EQ(list.GetAttributes(5), kExcluded);
    EXPECT_EQ(list.GetPreviewCount(), 2u);
    list.StoreAttributes(6, ZDataValue(1.0));
    EXPECT_EQ(Indexes(list), (std::vector<unsigned int>{4, 5}));
    EXPECT_EQ(list.GetPreviewCount(), 1u);

    QVector<ZDataValue> values = {ZDataValue(1.0), ZDataValue(kPreview, 2.0), ZDataValue(kExcluded, 3.0)};
    // The values land on 4, 5 and 6 in turn. Index 4 loses its preview record, 5 changes from
    // excluded to preview and 6 gains an excluded one, so the preview count stays at 1.
    list.StoreAttributes(4, values);
    EXPECT_EQ(Indexes(list), (std::vector<unsigned int>{5, 6}));
    EXPECT_EQ(list.GetAttributes(5), kPreview);
    EXPECT_EQ(list.GetPreviewCount(), 1u);
    EXPECT_EQ(list.GetFirstIndex(), 5u);
    EXPECT_EQ(list.GetLastIndex(), 6u);

    QVector<ZDataValue> read(4, ZDataValue(0.0));
    // Reading starts at index 3, so read[2] stands for index 5 and read[3] for 6; flags are added
    // to the state the value already has.
    list.ApplyAttributes(3, read);
    EXPECT_EQ(read[2].GetAttributes(), kPreview | ZDataValue::StateReal);
    EXPECT_EQ(read[3].GetAttributes(), kExcluded | ZDataValue::StateReal);
    EXPECT_EQ(read[0].GetAttributes(), ZDataValue::StateReal);
}

TEST(ZAttributeExceptionListTest, RemoveAllPreviewAttributesReportsTheRun)
{
    ZAttributeExceptionList list;
    list.StoreAttributes(4, 6, kPreview);
    list.StoreAttributes(5, 5, kPreview | kExcluded);
    unsigned int first = 0, last = 0;
    // The reported run covers all three indexes that lost a preview flag, including 5, whose
    // record survives through its excluded flag.
    list.RemoveAllPreviewAttributes(first, last);
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(last, 6u);
    EXPECT_EQ(Indexes(list), (std::vector<unsigned int>{5}));
    EXPECT_EQ(list.GetPreviewCount(), 0u);

    list.RemoveAllPreviewAttributes(first, last);
    EXPECT_EQ(first, ZData::NoDataIndex);
    EXPECT_EQ(last, ZData::NoDataIndex);
}

TEST(ZAttributeExceptionListTest, SaveAndOpen)
{
    ZAttributeExceptionList list = Excluded(2, 3);
    list.StoreAttributes(9, 9, kPreview);
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("AttributeExceptionList"));
    list.Save(element);
    const QDomElement firstRecord = element.firstChildElement(QStringLiteral("AttributeExceptionRecord"));
    EXPECT_EQ(firstRecord.attribute(QStringLiteral("AttributeExceptionIndex")), QStringLiteral("2"));
    EXPECT_EQ(firstRecord.attribute(QStringLiteral("AttributeExceptionAttributes")),
              QStringLiteral("131072"));

    ZAttributeExceptionList opened;
    opened.Open(element);
    EXPECT_EQ(Indexes(opened), (std::vector<unsigned int>{2, 3, 9}));
    EXPECT_EQ(opened.GetPreviewCount(), 1u);
    EXPECT_EQ(opened.GetFirstIndex(), 2u);
    EXPECT_EQ(opened.GetLastIndex(), 9u);
}

TEST(ZAttributeExceptionListTest, OpenKeepsOnlyFlagsOfWellFormedRecords)
{
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("AttributeExceptionList"));
    auto add = [&](const QString& index, const QString& attributes)
    {
        QDomElement r = doc.createElement(QStringLiteral("AttributeExceptionRecord"));
        r.setAttribute(QStringLiteral("AttributeExceptionIndex"), index);
        r.setAttribute(QStringLiteral("AttributeExceptionAttributes"), attributes);
        element.appendChild(r);
    };
    add("7", "131073"); // excluded with a state byte
    add("2", "1024");
    add("7", "1024"); // a second record for the same index
    // These three leave no record: an index that is no number, a negative attribute word, and one
    // without flags.
    add("x", "1024");
    add("4", "-5");
    add("5", "0");

    ZAttributeExceptionList list;
    list.Open(element);
    EXPECT_EQ(Indexes(list), (std::vector<unsigned int>{2, 7}));
    // The two records for index 7 are merged, the excluded flag from the first and the preview
    // flag from the second. With index 2 that makes two previews.
    EXPECT_EQ(list.GetAttributes(7), kExcluded | kPreview);
    EXPECT_EQ(list.GetPreviewCount(), 2u);

    // A marked value keeps its own state.
    ZDataValue v(1.0);
    list.ApplyAttributes(7, v);
    EXPECT_TRUE(v.IsReal());
}
