/*
 * Tests three adapters that limit or replace the preview rows following the recorded rows of a
 * column: one keeps only the newest preview rows, one puts a fixed value in their place, and one
 * cuts the column to a fixed length and shifts its values. Every column is filled so that row k
 * holds the value k, which lets a value that was read reveal the upstream row it came from.
 */
#include "AdapterTestSupport.h"
#include "VectorColumnTestSupport.h"
#include "ZPreviewDataFixedValueAdapter.h"
#include "ZPreviewDataSlidingWindowAdapter.h"
#include "ZPreviewFixedLengthAdapter.h"

#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
// recorded rows then preview rows; row k holds the value k, flagged as preview from `recorded` on.
void FillPreviewColumn(VectorColumn& column, unsigned int recorded, unsigned int preview)
{
    // Start 0 and step 1 make time, value and row number equal.
    column.Fill(recorded + preview, 0.0, 1.0, [](double x) { return x; });
    for (unsigned int k = recorded; k < recorded + preview; ++k)
        column.ys[int(k)].SetFlag(ZDataValue::PreviewFlag);
    column.previewCount = preview;
}
} // namespace

TEST(PreviewAdapterTest, SlidingWindowShowsTheNewestPreviewRows)
{
    VectorColumn column;
    FillPreviewColumn(column, 0, 100);
    ZPreviewDataSlidingWindowAdapter window(0, 25);
    window.AddUpstreamAdapter(&column);
    window.SetAdapterParameter2(25);
    EXPECT_EQ(window.GetDataSize(), 25u);
    ZDataValue v;
    ASSERT_EQ(window.GetDataAtIndex(0, v), 0u);
    // With no recorded rows kept and 25 of 100 preview rows shown, window row 0 is upstream row
    // 100 - 25 = 75.
    EXPECT_DOUBLE_EQ(v.GetValue(), 75.0);

    unsigned int index = 0;
    // Time 10 belongs to a hidden preview row, so the lookup fails and the index is set to
    // 0xFFFFFFFF. Time 80 is found at 80 - 75 = 5.
    EXPECT_EQ(window.GetDataByIndependentVar(ZDataValue(10.0), index, v), 5u);
    EXPECT_EQ(index, 0xFFFFFFFFu);
    ASSERT_EQ(window.GetDataByIndependentVar(ZDataValue(80.0), index, v), 0u);
    EXPECT_EQ(index, 5u);
    window.RemoveAdapter();
}

TEST(PreviewAdapterTest, SlidingWindowKeepsRecordedRows)
{
    VectorColumn column;
    FillPreviewColumn(column, 100, 50);
    // Flags a row inside the recorded part as preview; it keeps its place there but must read as
    // empty.
    column.ys[3].SetFlag(ZDataValue::PreviewFlag);
    ZPreviewDataSlidingWindowAdapter window(100, 25);
    window.AddUpstreamAdapter(&column);
    EXPECT_EQ(window.GetDataSize(), 125u);
    ZDataValue v;
    ASSERT_EQ(window.GetDataAtIndex(99, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 99.0);
    ASSERT_EQ(window.GetDataAtIndex(100, v), 0u);
    // Rows 0 to 99 map to themselves. Row 100 is the first of the newest 25 preview rows, upstream
    // row 150 - 25 = 125.
    EXPECT_DOUBLE_EQ(v.GetValue(), 125.0);
    ASSERT_EQ(window.GetDataAtIndex(3, v), 0u);
    EXPECT_TRUE(v.IsEmpty());

    QVector<ZDataValue> values;
    // The request is trimmed to 125 - 98 = 27 rows and crosses the gap: 98, 99, then 125 onwards.
    unsigned int count = 200;
    ASSERT_EQ(window.GetDataRangeAtIndex(98, count, values), 0u);
    ASSERT_EQ(count, 27u);
    EXPECT_DOUBLE_EQ(values[1].GetValue(), 99.0);
    EXPECT_DOUBLE_EQ(values[2].GetValue(), 125.0);
    window.RemoveAdapter();
}

TEST(PreviewAdapterTest, FixedValueFollowsTheKeptRows)
{
    VectorColumn column;
    FillPreviewColumn(column, 10, 40);
    ZPreviewDataFixedValueAdapter fixed(10, 5, ZDataValue(2.5));
    TestTerminal terminal;
    terminal.AddUpstreamAdapter(&fixed);
    fixed.AddUpstreamAdapter(&column);
    // Ten kept rows plus five fixed ones; the 40 upstream preview rows do not count.
    EXPECT_EQ(fixed.GetDataSize(), 15u);
    ZDataValue v;
    for (unsigned int row = 10; row < 15; ++row)
    {
        ASSERT_EQ(fixed.GetDataAtIndex(row, v), 0u);
        EXPECT_DOUBLE_EQ(v.GetValue(), 2.5);
        EXPECT_TRUE(v.HasFlag(ZDataValue::PreviewFlag));
    }
    EXPECT_EQ(fixed.GetDataAtIndex(15, v), 2u);

    const struct
    {
        unsigned int first;
        // Rows expected from upstream before the five fixed ones: none when starting at row 10,
        // five (5 to 9) when starting at row 5.
        int upstreamRows;
    } cases[] = {{10, 0}, {5, 5}};
    for (const auto& c : cases)
    {
        QVector<ZDataValue> values;
        unsigned int count = 100;
        ASSERT_EQ(fixed.GetDataRangeAtIndex(c.first, count, values), 0u);
        ASSERT_EQ(values.size(), c.upstreamRows + 5);
        for (int k = 0; k < c.upstreamRows; ++k)
            EXPECT_DOUBLE_EQ(values[k].GetValue(), double(c.first + unsigned(k)));
        EXPECT_DOUBLE_EQ(values.last().GetValue(), 2.5);
    }

    // Rows 20 to 30 are replaced by the fixed value, so their change is not passed on. The range 8
    // to 30 touches the kept rows 8 and 9 and is.
    column.Announce(20, 30);
    EXPECT_TRUE(terminal.copies.empty());
    column.Announce(8, 30);
    EXPECT_EQ(terminal.copies.size(), 1u);

    // An empty fixed value removes the fixed rows altogether, leaving the ten kept ones.
    fixed.SetFixedDataValue(ZDataValue());
    EXPECT_EQ(fixed.GetDataSize(), 10u);
    fixed.RemoveAdapter();
}

TEST(PreviewAdapterTest, FixedLengthTextShowsTheShiftOnce)
{
    VectorColumn column;
    FillPreviewColumn(column, 10, 0);
    ZPreviewFixedLengthAdapter length(4, 0.5);
    length.AddUpstreamAdapter(&column);
    EXPECT_EQ(length.GetDataSize(), 4u);
    ZDataValue number;
    ZStringValue text;
    ASSERT_EQ(length.GetDataAtIndex(2, number), 0u);
    ASSERT_EQ(length.GetDataAtIndex(2, text), 0u);
    // Upstream row 2 holds 2.0 and the shift adds 0.5. A shift applied twice on the text path
    // would give 3.0.
    EXPECT_DOUBLE_EQ(number.GetValue(), 2.5);
    EXPECT_EQ(text.GetString(), ZStringValue(ZDataValue(2.5)).GetString());
    EXPECT_EQ(length.GetDataAtIndex(4, number), 2u);
    length.RemoveAdapter();
}
