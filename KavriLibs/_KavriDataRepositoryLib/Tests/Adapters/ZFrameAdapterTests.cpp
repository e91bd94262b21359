/*
 * Exercises an adapter that cuts a time window around a trigger out of a column and renumbers its
 * rows from 0. SetFrameSize gives the time before and after the trigger, Activate sets the trigger
 * time, and rows appended later extend the frame until its end is reached. Changes announced by
 * the column pass through the frame to a terminal, which records what arrives. Before activation
 * the frame shows no rows.
 */
#include "AdapterTestSupport.h"
#include "VectorColumnTestSupport.h"
#include "ZFrameAdapter.h"

#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
// A time column (value = time) read through a frame adapter into a terminal.
struct FrameChain
{
    // Links the terminal below the frame and the column above it, so reads go up to the column and
    // events come down to the terminal.
    explicit FrameChain(bool relative) : frame(new ZFrameAdapter(relative, false))
    {
        terminal.AddUpstreamAdapter(frame);
        frame->AddUpstreamAdapter(&column);
    }
    // Unlinks the frame before deleting it; the column and the terminal are members and are
    // destroyed only after this body has run.
    ~FrameChain()
    {
        frame->RemoveAdapter();
        delete frame;
    }
    VectorColumn column;
    TestTerminal terminal;
    ZFrameAdapter* frame;
};
} // namespace

TEST(FrameAdapterTest, BeforeActivationTheColumnIsEmpty)
{
    FrameChain chain(false);
    chain.column.Fill(100, 0.0, 0.5, [](double t) { return t; });
    chain.frame->SetFrameSize(0.5, 2.0);
    ZDataValue v;
    unsigned int index = 0;
    EXPECT_EQ(chain.frame->GetDataSize(), 0u);
    EXPECT_EQ(chain.frame->GetDataAtIndex(0, v), 2u);
    EXPECT_EQ(chain.frame->GetCurrentDataValue(v), 2u);
    // The column does have a row at time 10.0 (row 20), but lookups by time also find nothing
    // until the frame is activated.
    EXPECT_EQ(chain.frame->GetDataByIndependentVar(ZDataValue(10.0), index, v), 12u);
    chain.column.Announce(0, 99);
    EXPECT_TRUE(chain.terminal.copies.empty());
}

TEST(FrameAdapterTest, AFrameAroundATriggerFillsAndEndsOnce)
{
    FrameChain chain(true);
    chain.column.Fill(23, 0.0, 0.5, [](double t) { return t; });
    chain.frame->SetFrameSize(0.5, 2.0);
    // The window runs from 9.5 to 12.0. The column ends at 11.0 (row 22), so rows 19 to 22 are in
    // the frame so far.
    chain.frame->Activate(10.0);
    EXPECT_EQ(chain.terminal.frameBegins, 1);

    // Data up to 11 s so far: the frame shows 9.5 s to 11 s and keeps collecting.
    EXPECT_EQ(chain.frame->GetDataSize(), 4u);
    ZDataValue v;
    ASSERT_EQ(chain.frame->GetDataAtIndex(0, v), 0u);
    // A relative frame subtracts the trigger from the value, 9.5 - 10 = -0.5, while the
    // independent value below stays at 9.5.
    EXPECT_DOUBLE_EQ(v.GetValue(), -0.5);
    ASSERT_EQ(chain.frame->GetIndependentValueAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 9.5);

    // Appends times 11.5 to 14.5, running past the window's end at 12.0 (row 24), so the later
    // rows must neither enter the frame nor end it again.
    for (int k = 23; k < 30; ++k)
    {
        chain.column.Append(k * 0.5, k * 0.5);
        chain.column.Announce(unsigned(k), unsigned(k));
    }
    chain.frame->Update();
    unsigned int first = 0;
    unsigned int last = 0;
    chain.frame->GetFrameIndexes(first, last);
    EXPECT_EQ(first, 19u);
    EXPECT_EQ(last, 24u);
    EXPECT_EQ(chain.terminal.frameEnds, 1);
    EXPECT_FALSE(chain.frame->IsCollecting());
    EXPECT_EQ(chain.frame->GetDataSize(), 6u);
    ASSERT_EQ(chain.frame->GetDataAtIndex(5, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 2.0);
    unsigned int index = 0;
    // Time 13.0 is now in the column but outside the window, so the lookup fails.
    EXPECT_EQ(chain.frame->GetDataByIndependentVar(ZDataValue(13.0), index, v), 12u);
}

// A window that begins before the first row starts at row 0 instead of wrapping its sizes.
TEST(FrameAdapterTest, AWindowBeforeTheFirstRowStartsAtRowZero)
{
    FrameChain chain(false);
    chain.column.Fill(10, 1.0, 0.5, [](double t) { return t; });
    chain.frame->SetFrameSize(2.0, 1.0);
    // The window is -0.5 to 2.5 and the rows start at 1.0, so rows 0 to 3 (1.0, 1.5, 2.0, 2.5)
    // fall inside.
    chain.frame->Activate(1.5);
    // Starting from 7 shows that both indexes are really written, since 0 is an expected answer.
    unsigned int first = 7;
    unsigned int last = 7;
    chain.frame->GetFrameIndexes(first, last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 3u);
    EXPECT_EQ(chain.frame->GetDataSize(), 4u);
    ZDataValue v;
    ASSERT_EQ(chain.frame->GetDataAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 1.0);
}

// Edits of rows outside the frame neither pass nor complete it.
TEST(FrameAdapterTest, ChangesOutsideTheFrameAreNotPassedOn)
{
    FrameChain chain(false);
    chain.column.Fill(23, 0.0, 0.5, [](double t) { return t; });
    chain.frame->SetFrameSize(0.5, 2.0);
    chain.frame->Activate(10.0);
    // Drops whatever activation delivered, so only the edits below are counted.
    chain.terminal.copies.clear();
    chain.column.Announce(2, 5, ZData::DataValueChangeAction::Modified);
    chain.column.Announce(30, 31, ZData::DataValueChangeAction::Modified);
    EXPECT_TRUE(chain.terminal.copies.empty());
    EXPECT_TRUE(chain.frame->IsCollecting());
    // The frame starts at column row 19, so 18 to 20 is trimmed to 19 to 20 and arrives as frame
    // rows 0 to 1.
    chain.column.Announce(18, 20, ZData::DataValueChangeAction::Modified);
    ASSERT_EQ(chain.terminal.copies.size(), 1u);
    EXPECT_EQ(chain.terminal.copies[0].FirstIndex, 0u);
    EXPECT_EQ(chain.terminal.copies[0].LastIndex, 1u);
}
