/*
 * Checks an adapter at the data end of a chain, which reads a data set through a separate access
 * object per mode: live rows, the last completed frame, or the whole replay. Each test builds its
 * own set, wraps it and compares the adapter's answers with what the set holds. Numeric reads
 * follow the selected mode, while text reads and edits go to the set itself. Events travel from
 * the set through the adapter to a terminal. Expected values rest on Fill storing ten times the
 * time, so time 4.0 reads as 40.0.
 */
#include "AdapterTestSupport.h"
#include "DataSetTestSupport.h"
#include "ZDataError.h"
#include "ZDataSetAdapter.h"
#include "ZDataValueRun.h"
#include "ZDataValueRunVisitor.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using ZData::DataError;
using Mode = ZDataSetAdapterAccessMode;

namespace
{
// Adds nothing to DataSetFixture; deriving from it gives these tests a suite name of their own.
class ZDataSetAdapterTest : public DataSetFixture
{
};
} // namespace

// Compares pointers, so building a fresh access object on every mode switch would fail here even
// if the data read were the same.
TEST_F(ZDataSetAdapterTest, ModesReuseTheirAccessObjects)
{
    auto set = MakeTimeSet();
    ZDataSetAdapter adapter(set.get());
    EXPECT_EQ(adapter.GetDataAccessMode(), Mode::Normal);
    ZDataSetReadAccess* first = adapter.GetCurrentAccess();
    ASSERT_NE(first, nullptr);

    adapter.SetDataAccessMode(Mode::Normal);
    EXPECT_EQ(adapter.GetCurrentAccess(), first);
    adapter.SetDataAccessMode(Mode::CompletedBuffer);
    ZDataSetReadAccess* completed = adapter.GetCurrentAccess();
    EXPECT_EQ(completed->GetAccessMode(), Mode::CompletedBuffer);
    adapter.SetDataAccessMode(Mode::Normal);
    EXPECT_EQ(adapter.GetCurrentAccess(), first);
    adapter.SetDataAccessMode(Mode::CompletedBuffer);
    EXPECT_EQ(adapter.GetCurrentAccess(), completed);

    // An unknown mode leaves no access: reads give the missing-data answers until a valid mode is set.
    Fill(*set, {0.0, 0.5});
    adapter.SetDataAccessMode(static_cast<Mode::Enum>(7));
    EXPECT_EQ(adapter.GetCurrentAccess(), nullptr);
    // The set holds two rows at this point, so a size of 0 can only come from the missing access
    // object.
    EXPECT_EQ(adapter.GetDataSize(), 0u);
    ZDataValue v;
    EXPECT_EQ(adapter.GetDataAtIndex(0, v), unsigned(DataError::NoDataConnection));
    EXPECT_EQ(adapter.GetIndexOfNearestIndependentValue(ZDataValue(0.0), false, true), 0xFFFFFFFFu);
    adapter.SetDataAccessMode(Mode::Normal);
    EXPECT_EQ(adapter.GetCurrentAccess(), first);
    EXPECT_EQ(adapter.GetDataSize(), 2u);
}

TEST_F(ZDataSetAdapterTest, CompletedBufferModeReadsTheLastFrame)
{
    auto set = MakeTimeSet();
    ZDataSetAdapter adapter(set.get());
    // The first frame is closed with three rows and the second stays open with one, so a read from
    // the wrong buffer shows up in the size.
    set->StartDataFrame();
    Fill(*set, {0.0, 0.1, 0.2});
    set->EndDataFrame();
    set->StartDataFrame();
    Fill(*set, {1.0});
    ASSERT_EQ(set->GetDataSizeCompletedBuffer(), 3u);
    ASSERT_EQ(set->GetDataSize(), 1u);

    adapter.SetDataAccessMode(Mode::CompletedBuffer);
    EXPECT_EQ(adapter.GetDataSize(), 3u);
    ZDataValue v;
    // Row 2 has time 0.2 and so value 2.0. It is also the newest completed row, which is why the
    // current value below is the same number.
    ASSERT_EQ(adapter.GetDataAtIndex(2, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 2.0);
    ASSERT_EQ(adapter.GetCurrentDataValue(v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 2.0);
    QVector<ZDataValue> xs;
    // The count goes in as the number of rows wanted and comes back as the number delivered: 5
    // asked for, 3 available.
    unsigned int count = 5;
    ASSERT_EQ(adapter.GetIndependentDataRangeAtIndex(0, count, xs), 0u);
    EXPECT_EQ(count, 3u);

    // Text reads still see the data set itself.
    ZStringValue text;
    EXPECT_EQ(adapter.GetDataAtIndex(0, text), 0u);
    // Index 2 exists in the completed frame but not in the live set, which has one row.
    EXPECT_EQ(adapter.GetDataAtIndex(2, text), unsigned(DataError::InvalidIndex));
}

TEST_F(ZDataSetAdapterTest, FullReplayModeReadsPastTheReplayTime)
{
    auto set = MakeTimeSet();
    Fill(*set, {0.0, 1.0, 2.0, 3.0, 4.0});
    ZDataSetAdapter adapter(set.get());
    FakeReplayControl control;
    set->StartDataReplay(&control);
    // At replay time 1.5 only the rows at 0.0 and 1.0 have been reached, so the visible size is 2
    // of 5.
    control.MoveTo(1.5);
    ASSERT_EQ(set->GetDataSize(), 2u);

    EXPECT_EQ(adapter.GetDataSize(), 2u);
    adapter.SetDataAccessMode(Mode::FullReplay);
    EXPECT_EQ(adapter.GetDataSize(), 5u);
    ZDataValue v;
    ASSERT_EQ(adapter.GetCurrentDataValue(v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 40.0);
    ASSERT_EQ(adapter.GetDataAtIndex(4, v), 0u);
    EXPECT_EQ(adapter.GetIndexOfNearestIndependentValue(ZDataValue(3.0), false, true), 3u);
    // Text does not follow the FullReplay mode: row 4 is still past the replay time for it,
    // although the numeric read of the same row succeeded.
    ZStringValue text;
    EXPECT_EQ(adapter.GetDataAtIndex(4, text), unsigned(DataError::InvalidIndex));

    // Rows lent in place are those the reads answer, in either mode.
    QVector<ZDataValue> lent;
    // Copies the values out during the call and appends them, so a range delivered in several runs
    // still ends up as one list.
    const auto take = [&lent](unsigned int, const ZDataValueRun& run)
    {
        for (unsigned int k = 0; k < run.count; ++k)
            lent.append(run.At(k));
    };
    ASSERT_TRUE(adapter.LendDataRange(1, 4, ZDataValueRunVisitor(take)));
    QVector<ZDataValue> read;
    unsigned int count = 4;
    ASSERT_EQ(adapter.GetDataRangeAtIndex(1, count, read), 0u);
    ASSERT_EQ(lent.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lent[i].GetValue(), read[i].GetValue()) << i;
    // And both columns of those rows together.
    QVector<ZDataValue> lentValues;
    QVector<ZDataValue> lentTimes;
    // The value and the time of a row share the index k within their runs, so one loop bound
    // serves both.
    const auto takeRows = [&](unsigned int, const ZDataValueRun& values, const ZDataValueRun& times)
    {
        for (unsigned int k = 0; k < values.count; ++k)
        {
            lentValues.append(values.At(k));
            lentTimes.append(times.At(k));
        }
    };
    ASSERT_TRUE(adapter.LendRowRange(1, 4, ZDataRowRunVisitor(takeRows)));
    QVector<ZDataValue> readTimes;
    count = 4;
    ASSERT_EQ(adapter.GetIndependentDataRangeAtIndex(1, count, readTimes), 0u);
    ASSERT_EQ(lentValues.size(), 4);
    ASSERT_EQ(readTimes.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(lentValues[i].GetValue(), read[i].GetValue()) << i;
        EXPECT_EQ(lentTimes[i].GetValue(), readTimes[i].GetValue()) << i;
    }
    // Only rows 0 and 1 are visible again. Lending values alone refuses a range that is not fully
    // visible, while lending rows trims it and hands over row 1.
    adapter.SetDataAccessMode(Mode::Normal);
    EXPECT_FALSE(adapter.LendDataRange(1, 4, ZDataValueRunVisitor(take))) << "past the replay time";
    // The times are not cleared and keep the four earlier entries, so only the values can be
    // counted below.
    lentValues.clear();
    ASSERT_TRUE(adapter.LendRowRange(1, 4, ZDataRowRunVisitor(takeRows)));
    EXPECT_EQ(lentValues.size(), 1) << "only the row before the replay time";
    set->StopDataReplay();
}

TEST_F(ZDataSetAdapterTest, EventsOfTheDataSetReachTheChain)
{
    auto set = MakeTimeSet();
    ZDataSetAdapter adapter(set.get());
    TestTerminal input;
    input.AddUpstreamAdapter(&adapter);

    // Each appended row raises its own event, so the second one starts at row 1.
    Fill(*set, {0.0, 0.5});
    ASSERT_EQ(input.copies.size(), 2u);
    // The adapter, not the data set, appears as the sender. The cast yields the interface pointer
    // to compare with the recorded one.
    EXPECT_EQ(input.changeSenders[0], static_cast<ZData::IDataRead*>(&adapter));
    EXPECT_EQ(input.copies[1].FirstIndex, 1u);

    set->StartDataFrame();
    set->EndDataFrame();
    EXPECT_EQ(input.frameBegins, 1);
    EXPECT_EQ(input.frameEnds, 1);

    // The data set's own change event object travels unchanged.
    ZData::ZDataChangedEventArgs args(0, 1, ZData::DataValueChangeAction::Modified);
    // The terminal's list of changes is compared by address, so the arguments must still be alive
    // when the check runs.
    set->DataValuesChanged.Raise(*set, args);
    EXPECT_EQ(input.changes.back(), &args);

    // Clearing arrives as a change carrying the clearing's arguments; statistics are not relayed.
    ZData::ZDataChangedEventArgs cleared(0, 1, ZData::DataValueChangeAction::Deleted);
    set->DataSetCleared.Raise(*set, cleared);
    EXPECT_EQ(input.changes.back(), &cleared);
    ZData::ZDataStatsEventArgs stats;
    static_cast<ZData::IDataRead&>(*set).StatsCalculationComplete.Raise(*set, stats);
    EXPECT_EQ(input.stats, 0);
}

TEST_F(ZDataSetAdapterTest, EditsGoToTheDataSetWhateverTheMode)
{
    auto set = MakeTimeSet();
    ZDataSetAdapter adapter(set.get());
    // Completed-buffer reads are selected, yet the new row lands in the live set, so the checks
    // below read the set directly.
    adapter.SetDataAccessMode(Mode::CompletedBuffer);
    EXPECT_EQ(adapter.AppendDataValue(ZDataValue(0.0), ZDataValue(5.0)), 0u);
    ASSERT_EQ(set->GetDataSize(), 1u);
    ZDataValue v;
    ASSERT_EQ(set->GetDataAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 5.0);
    EXPECT_EQ(adapter.GetDataInfo(), static_cast<ZData::IDataInfo*>(set.get()));

    // The data set's own codes pass through.
    EXPECT_EQ(adapter.ModifyDataAtIndex(9, ZDataValue(1.0), ZDataValue(1.0)),
              unsigned(DataError::InvalidIndex));
}

TEST_F(ZDataSetAdapterTest, DeletedDataSetGivesTheMissingAnswersInEveryMode)
{
    auto set = MakeTimeSet();
    Fill(*set, {0.0, 0.5});
    ZDataSetAdapter adapter(set.get());
    // FullReplay and Normal are selected while the set is alive, CompletedBuffer only after its
    // deletion, so the loop covers both orders.
    adapter.SetDataAccessMode(Mode::FullReplay);
    adapter.SetDataAccessMode(Mode::Normal);
    // The adapter does not own the set; after this it must answer null instead of keeping a
    // dangling pointer.
    set.reset();

    EXPECT_EQ(adapter.GetDataSet(), nullptr);
    EXPECT_EQ(adapter.GetDataInfo(), nullptr);
    ZDataValue v;
    for (Mode::Enum mode : {Mode::Normal, Mode::FullReplay, Mode::CompletedBuffer})
    {
        adapter.SetDataAccessMode(mode);
        EXPECT_EQ(adapter.GetDataSize(), 0u) << mode;
        EXPECT_EQ(adapter.GetDataAtIndex(0, v), unsigned(DataError::NoDataConnection)) << mode;
    }
    EXPECT_EQ(adapter.AppendDataValue(ZDataValue(1.0), ZDataValue(1.0)),
              unsigned(DataError::NoDataConnection));
    EXPECT_EQ(adapter.ClearAllData(), unsigned(DataError::NoDataConnection));
}

TEST_F(ZDataSetAdapterTest, NothingGoesAboveAndRemovingKeepsTheDataSet)
{
    auto set = MakeTimeSet();
    Fill(*set, {0.0});
    ZDataSetAdapter adapter(set.get());
    TestLink above(0);
    // A data set adapter accepts nothing above it, and the refused call must not leave a link on
    // either side.
    adapter.AddUpstreamAdapter(&above);
    EXPECT_EQ(adapter.GetUpstreamAdapter(), nullptr);
    EXPECT_EQ(above.GetDownstreamAdapter(), nullptr);

    TestTerminal input;
    input.AddUpstreamAdapter(&adapter);
    // Removal clears the link at both ends but keeps the tie to the data set, so its one row can
    // still be read.
    adapter.RemoveAdapter();
    EXPECT_EQ(input.GetUpstreamAdapter(), nullptr);
    EXPECT_EQ(adapter.GetDownstreamAdapter(), nullptr);
    EXPECT_EQ(adapter.GetDataSize(), 1u);
    // This adapter offers no copy, so code that copies adapters has to cope with null.
    EXPECT_EQ(adapter.CopyAdapter(), nullptr);
    const ZAdapterToken token = adapter.GetAdapterToken();
    EXPECT_EQ(token.GetAdapterType(), ZData::DataAdapterType::DataSet);
    EXPECT_EQ(token.GetAction(), 0);
    EXPECT_EQ(token.GetCode(), 0);
}
