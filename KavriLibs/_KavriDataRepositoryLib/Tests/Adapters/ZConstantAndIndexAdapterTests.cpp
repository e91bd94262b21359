/*
 * Exercises two adapters that present something other than a stored data set as a column: a
 * constant, seen as one row at position zero, and the index column. The constant's adapter is
 * checked for reads, for edits that depend on whether the constant is user-defined, and for life
 * after its constant is destroyed. The index column hands out an adapter for one set ID and
 * refuses appends. Plain numbers in the checks are result codes, with 0 for success.
 */
#include "AdapterTestSupport.h"
#include "DataSetTestSupport.h"
#include "DataSourceTestSupport.h"
#include "ZConstantDataAdapter.h"
#include "ZDataIdentifiers.h"
#include "ZDataSet.h"
#include "ZExperimentalConstant.h"
#include "ZIndexDataSetAdapter.h"
#include "ZIndexMeasurement.h"

#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;

namespace
{
// A constant's adapter above a terminal.
struct ConstantChain
{
    explicit ConstantChain(bool userDefined)
        : constant(nullptr, ExperimentUID(QUuid::createUuid()), userDefined)
    {
        constant.SetDataValue(ZDataValue(4.0));
        // The caller owns the returned adapter, which is why the destructor deletes it.
        adapter = constant.GetDataConstantAdapter();
        terminal.AddUpstreamAdapter(adapter);
    }
    ~ConstantChain()
    {
        // Runs before the members are destroyed, so the adapter leaves the chain while the
        // terminal and the constant still exist.
        adapter->RemoveAdapter();
        delete adapter;
    }
    ZExperimentalConstant constant;
    TestTerminal terminal;
    ZConstantDataAdapter* adapter = nullptr;
};
} // namespace

TEST(ConstantAdapterTest, AConstantIsAColumnOfOneRowAtZero)
{
    ConstantChain chain(true);
    ZDataAdapter& column = *chain.adapter;
    EXPECT_EQ(column.GetDataSize(), 1u);
    ZDataValue v;
    ASSERT_EQ(column.GetIndependentValueAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 0.0);
    // Row 0 is the whole column, so asking for row 1 fails with code 2.
    EXPECT_EQ(column.GetDataAtIndex(1, v), 2u);
    // Starting at 7 shows that the lookup really writes the index.
    unsigned int index = 7;
    ASSERT_EQ(column.GetDataByIndependentVar(ZDataValue(0.0), index, v), 0u);
    EXPECT_EQ(index, 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 4.0);
    // The independent value must match the single row at 0; 1.0 finds nothing.
    EXPECT_EQ(column.GetDataByIndependentVar(ZDataValue(1.0), index, v), 2u);
}

TEST(ConstantAdapterTest, EditsReachOnlyAUserConstant)
{
    ConstantChain system(false);
    EXPECT_EQ(system.adapter->ModifyDataAtIndex(0, ZDataValue(0.0), ZDataValue(5.0)), 2u);
    // A row outside the column gets its own code, 3, even on a constant that refuses edits to row
    // 0 with 2.
    EXPECT_EQ(system.adapter->ModifyDataAtIndex(1, ZDataValue(0.0), ZDataValue(5.0)), 3u);
    ZDataValue v;
    system.constant.GetDataValue(v);
    EXPECT_DOUBLE_EQ(v.GetValue(), 4.0);

    ConstantChain user(true);
    EXPECT_EQ(user.adapter->ModifyDataAtIndex(0, ZDataValue(0.0), ZStringValue(QStringLiteral("abc"))), 12u);
    // A text that is no number is refused, and a refused edit must not announce a change.
    EXPECT_TRUE(user.terminal.copies.empty());
    EXPECT_EQ(user.adapter->SetDataAtIndex(0, ZDataValue(0.0), ZDataValue(6.0)), 0u);
    // One accepted edit gives one notice covering just row 0, so a reader below knows to fetch the
    // value again.
    ASSERT_EQ(user.terminal.copies.size(), 1u);
    EXPECT_EQ(user.terminal.copies[0].FirstIndex, 0u);
    EXPECT_EQ(user.terminal.copies[0].LastIndex, 0u);
    EXPECT_EQ(user.terminal.copies[0].ChangeAction, ZData::DataValueChangeAction::Modified);
    user.constant.GetDataValue(v);
    EXPECT_DOUBLE_EQ(v.GetValue(), 6.0);
    // Even a user's constant cannot grow past one row.
    EXPECT_EQ(user.adapter->AppendDataValue(ZDataValue(0.0), ZDataValue(1.0)), 10u);
}

TEST(ConstantAdapterTest, AfterItsSourceIsGoneTheAdapterAnswersNoConnection)
{
    // Held by pointers, so that the constant can be destroyed before its adapter.
    auto constant =
        std::make_unique<ZExperimentalConstant>(nullptr, ExperimentUID(QUuid::createUuid()), true);
    std::unique_ptr<ZConstantDataAdapter> adapter(constant->GetDataConstantAdapter());
    constant.reset();
    ZDataValue v;
    EXPECT_EQ(adapter->GetDataAtIndex(0, v), 8u);
    EXPECT_EQ(adapter->ModifyDataAtIndex(0, ZDataValue(0.0), ZDataValue(1.0)), 8u);
    // The adapter must drop its pointer when the constant goes; reading through the old one would
    // touch freed memory.
    EXPECT_EQ(adapter->GetSource(), nullptr);
}

TEST(IndexAdapterTest, TheIndexColumnOffersAnAdapterForItsOwnSetOnly)
{
    ZIndexMeasurement index{nullptr, ExperimentUID(QUuid::createUuid())};
    std::unique_ptr<ZDataAdapter> adapter(index.GetDataSetAdapter(ZData::IndexSetID));
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->GetAdapterType(), ZData::DataAdapterType::DataSet);
    // Asking for any set other than the index set gives null, so callers have to check the result.
    EXPECT_EQ(index.GetDataSetAdapter(ExperimentUID(QUuid::createUuid())), nullptr);
    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    // The single and the range append are refused with different codes, 10 and 8; do not merge the
    // two checks.
    EXPECT_EQ(adapter->AppendDataValue(ZDataValue(0.0), ZDataValue(1.0)), 10u);
    EXPECT_EQ(adapter->AppendDataRange(xs, ys), 8u);
    EXPECT_EQ(adapter->GetDataSize(), index.GetDataSize());
}
