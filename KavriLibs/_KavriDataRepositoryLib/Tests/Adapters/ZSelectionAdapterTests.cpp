/*
 * Checks that reads through a selection adapter carry the selected flag for rows inside an active
 * selection, and that a selection set judges values by their own state as well as by range. The
 * fixture initializes the selection manager, creates a scope and hangs an adapter for that scope
 * and token under a 20-row column, then takes these down in reverse. Adapter and selections meet
 * through the shared scope and token. One test parks a reader inside the column to see a second
 * reader give up. The last two tests use a selection set directly, without the manager.
 */
#include "AdapterTestSupport.h"
#include "VectorColumnTestSupport.h"
#include "ZDataIdentifiers.h"
#include "ZSelectionAdapter.h"
#include "ZSelectionManager.h"
#include "ZSelectionSet.h"

#include <QSemaphore>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace KavriTest;

namespace
{
// A column whose reads can be held inside the adapter's lock until released.
class SelectionBlockingColumn : public VectorColumn
{
public:
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override
    {
        // The reader announces itself before it waits, so a test that acquires `entered` knows the
        // read has reached the column and has not finished.
        if (block)
        {
            entered.release();
            leave.acquire();
        }
        return VectorColumn::GetDataAtIndex(index, value);
    }
    using VectorColumn::GetDataAtIndex;
    // Read by the holding thread while the test's thread lets it go.
    std::atomic<bool> block{false};
    // Mutable because the read that signals and waits on them is const.
    mutable QSemaphore entered;
    mutable QSemaphore leave;
};

class SelectionAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager must exist before the scope can be created in it, and the scope is there
        // before the adapter refers to it.
        ZSelectionManager::Initialize(nullptr);
        ZSelectionManager::Instance()->CreateSelectionScope(scope);
        column.Fill(20, 0.0, 1.0, [](double x) { return x * 2; });
        MakeAdapter(ZSelectionAdapter::kLockTimeoutMs);
    }
    void TearDown() override
    {
        DropAdapter();
        ZSelectionManager::Shutdown();
    }
    void MakeAdapter(int lockTimeoutMs)
    {
        adapter = new ZSelectionAdapter(ZScopeAndSetReference(scope, ZSelectionSetKey(token)), lockTimeoutMs);
        adapter->AddUpstreamAdapter(&column);
    }
    void DropAdapter()
    {
        adapter->RemoveAdapter();
        delete adapter;
    }
    // The selection is changed in a local copy, so the range reaches the manager through
    // UpdateSelection. It is returned so that a test can alter it and send it again.
    ZSelection SelectRows(unsigned int first, unsigned int last)
    {
        ZSelectionManager* manager = ZSelectionManager::Instance();
        const ExperimentUID id = manager->CreateSelection(token, scope, false);
        ZSelection selection = manager->GetSelection(id);
        selection.SetIndexRange(first, last);
        ZSelectionResult result;
        manager->UpdateSelection(selection, false, true, result);
        return selection;
    }

    const ExperimentUID scope = ExperimentUID(QUuid::createUuid());
    const ZDataToken token =
        ZDataToken(ExperimentUID(QUuid::createUuid()), ExperimentUID(QUuid::createUuid()),
                   ZData::DataSourceType::SensorMeasurement, ZData::UnitType::Enum(0));
    SelectionBlockingColumn column;
    ZSelectionAdapter* adapter = nullptr;
};
} // namespace

TEST_F(SelectionAdapterTest, RowsInAnActiveSelectionReadSelected)
{
    ZDataValue v;
    ASSERT_EQ(adapter->GetDataAtIndex(5, v), 0u);
    EXPECT_FALSE(v.HasFlag(ZDataValue::SelectedFlag));

    ZSelection selection = SelectRows(4, 6);
    ASSERT_EQ(adapter->GetDataAtIndex(5, v), 0u);
    EXPECT_TRUE(v.HasFlag(ZDataValue::SelectedFlag));
    ASSERT_EQ(adapter->GetDataAtIndex(7, v), 0u);
    EXPECT_FALSE(v.HasFlag(ZDataValue::SelectedFlag));

    QVector<ZDataValue> values;
    unsigned int count = 10;
    ASSERT_EQ(adapter->GetDataRangeAtIndex(0, count, values), 0u);
    // Both ends of the range count as selected: of rows 0 to 9, rows 4, 5 and 6 carry the flag,
    // while 3 and 7 do not.
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i].HasFlag(ZDataValue::SelectedFlag), i >= 4 && i <= 6) << i;

    selection.active = false;
    ZSelectionResult result;
    ZSelectionManager::Instance()->UpdateSelection(selection, false, true, result);
    ASSERT_EQ(adapter->GetDataAtIndex(5, v), 0u);
    EXPECT_FALSE(v.HasFlag(ZDataValue::SelectedFlag));

    // The text overload reports the flag through the value's attributes and must agree with the
    // numeric read.
    ZStringValue text;
    ASSERT_EQ(adapter->GetDataAtIndex(5, text), 0u);
    EXPECT_EQ(text.GetAttributes() & ZDataValue::SelectedFlag, 0u);
}

TEST_F(SelectionAdapterTest, AReadWaitsOnlyABoundedTimeForAnother)
{
    // The adapter is rebuilt because its lock timeout is given at construction; 50 keeps the wait
    // short.
    DropAdapter();
    MakeAdapter(50);
    column.block = true;
    std::thread holder(
        [&]
        {
            ZDataValue held;
            adapter->GetDataAtIndex(1, held);
        });
    // Without this wait the test's own read could enter the column first and stay in
    // `leave.acquire()` with nobody to release it.
    column.entered.acquire();
    ZDataValue v;
    // 11 is the result of a read that could not get its turn within the timeout.
    EXPECT_EQ(adapter->GetDataAtIndex(2, v), 11u);
    // Blocking is switched off before the holder is released, so the final read passes straight
    // through the column.
    column.block = false;
    column.leave.release();
    holder.join();
    EXPECT_EQ(adapter->GetDataAtIndex(2, v), 0u);
}

TEST(SelectionSetTest, ExcludedAndFlaggedValuesAreNeverSelected)
{
    ZSelectionSet set{ZSelectionSetKey(ZDataToken())};
    ZSelection all{ExperimentUID(QUuid::createUuid()), ZDataToken()};
    all.SetInfiniteRange();
    // The range covers everything, so the refusals below come from the value itself: an excluded
    // flag, or a default-constructed value.
    set.AddSelection(all, false);
    ZDataValue plain(3.0);
    ZDataValue excluded(3.0);
    excluded.SetFlag(ZDataValue::ExcludedFlag);
    EXPECT_TRUE(set.IsDataSelected(0, plain));
    EXPECT_FALSE(set.IsDataSelected(0, excluded));
    EXPECT_FALSE(set.IsDataSelected(0, ZDataValue()));
}

TEST(SelectionSetTest, ALoneValueRangeLeavesEveryFlagAsItWas)
{
    ZSelectionSet set{ZSelectionSetKey(ZDataToken())};
    ZSelection range{ExperimentUID(QUuid::createUuid()), ZDataToken()};
    // The limits are given in reverse, 5 then 2, and are stored in order as 2 to 5.
    range.SetDataRange(ZDataValue(5.0), ZDataValue(2.0));
    EXPECT_DOUBLE_EQ(range.minimum.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(range.maximum.GetValue(), 5.0);
    set.AddSelection(range, false);
    ZDataValue marked(3.0);
    marked.SetFlag(ZDataValue::SelectedFlag);
    // Both 3 and 4 lie within 2 to 5, yet the check neither clears the flag on the first nor sets
    // it on the second.
    QVector<ZDataValue> values = {marked, ZDataValue(4.0)};
    set.CheckDataRangeSelected(0, values);
    EXPECT_TRUE(values[0].HasFlag(ZDataValue::SelectedFlag));
    EXPECT_FALSE(values[1].HasFlag(ZDataValue::SelectedFlag));
    EXPECT_FALSE(set.IsDataSelected(0, ZDataValue(3.0)));
}
