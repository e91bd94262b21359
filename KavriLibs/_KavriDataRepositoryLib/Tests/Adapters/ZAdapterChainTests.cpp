/*
 * Runs real adapters together over a real data set, to check that their effects combine in rank
 * order. Reads travel from the set through unit conversion, negation and offset to the terminal;
 * edits take the same path upwards with each step undone. Changes in the set come down as notices.
 * The fixture shares one chain layout and the static unit manager among the tests, so its set-up
 * and teardown orders matter.
 */
#include "AdapterTestSupport.h"
#include "DataSetTestSupport.h"
#include "ZAdapterOffset.h"
#include "ZDataSetAdapter.h"
#include "ZQuickCalcAdapter.h"
#include "ZUnitConverterAdapter.h"
#include "ZUnitManager.h"

#include <QDomDocument>
#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{

// A measured column in degrees Celsius, shown in Fahrenheit, negated and moved up by 12.
class ZAdapterChainTest : public DataSetFixture
{
protected:
    void SetUp() override
    {
        DataSetFixture::SetUp();
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QStringLiteral(
            "<Catalog><Units><UnitGroup ID=\"16\"><Unit ID=\"0\" Tag=\"degC\" Scale=\"1\" Offset=\"0\"/>"
            "<Unit ID=\"1\" Tag=\"degF\" Scale=\"1.8\" Offset=\"32\"/></UnitGroup></Units></Catalog>")));
        // The unit manager is reached through static calls, so it is reset before loading this
        // catalogue and again in TearDown to keep units from leaking between tests.
        ZUnitManager::Reset();
        ZUnitManager::Initialize(doc.documentElement());

        set = MakeTimeSet();
        Fill(*set, {0.0, 1.0}, 100.0); // 0 and 100 degrees Celsius
        source = std::make_unique<ZDataSetAdapter>(set.get());
        unit.SetInUnit(Celsius);
        unit.SetOutUnit(Fahrenheit);
        // Added out of order: the ranks decide the places.
        input.AddUpstreamAdapter(&offset);
        input.AddUpstreamAdapter(source.get());
        input.AddUpstreamAdapter(&quick);
        input.AddUpstreamAdapter(&unit);
    }
    void TearDown() override
    {
        // Links leave the chain before anything is destroyed, then the source goes before the set
        // it reads. The other links and the terminal are fixture members and live on past
        // TearDown.
        for (ZDataAdapter* link :
             {static_cast<ZDataAdapter*>(&offset), static_cast<ZDataAdapter*>(&quick),
              static_cast<ZDataAdapter*>(&unit), static_cast<ZDataAdapter*>(source.get())})
            link->RemoveAdapter();
        source.reset();
        set.reset();
        ZUnitManager::Reset();
        DataSetFixture::TearDown();
    }

    std::unique_ptr<ZDataSet> set;
    std::unique_ptr<ZDataSetAdapter> source;
    ZUnitConverterAdapter unit;
    // Rank 75 places it between the unit converter at 50 and the offset at 300. Type 6 turns 212
    // into -212 in these tests.
    ZQuickCalcAdapter quick{75, static_cast<ZData::QuickCalcType::Enum>(6)};
    ZAdapterOffset offset{ZData::DataAdapterType::Offset, 12.0};
    TestTerminal input;
};
} // namespace

TEST_F(ZAdapterChainTest, ReadsComeOutTransformedLinkByLink)
{
    EXPECT_EQ(RanksUpstreamFrom(&input), (std::vector<unsigned int>{0, 50, 75, 300, 2147483647u}));
    EXPECT_EQ(input.GetLastAdapter(true), source.get());
    EXPECT_EQ(input.FindDataAdapter(ZData::DataAdapterType::UnitConverter, true), &unit);

    EXPECT_EQ(input.GetDataSize(), 2u);
    ZDataValue v;
    ASSERT_EQ(input.GetDataAtIndex(1, v), 0u);
    // Row 1 holds 100 degC: times 1.8 plus 32 is 212, negated -212, plus 12 is -200.
    EXPECT_DOUBLE_EQ(v.GetValue(), -212.0 + 12.0);
    QVector<ZDataValue> values;
    unsigned int count = 2;
    ASSERT_EQ(input.GetDataRangeAtIndex(0, count, values), 0u);
    // Row 0 holds 0 degC, which becomes 32, then -32, then -20.
    EXPECT_DOUBLE_EQ(values[0].GetValue(), -32.0 + 12.0);
    ASSERT_EQ(input.GetIndependentValueAtIndex(1, v), 0u);
    // The time passes through unchanged, as the links transform only the measured column here.
    EXPECT_DOUBLE_EQ(v.GetValue(), 1.0);
}

TEST_F(ZAdapterChainTest, EditsGoUpstreamWithEachInverse)
{
    ASSERT_EQ(input.ModifyDataAtIndex(1, ZDataValue(1.0), ZDataValue(-190.0)), 0u);
    ASSERT_EQ(input.AppendDataValue(ZDataValue(2.0), ZDataValue(-20.0)), 0u);
    // Stored: -190 - 12 = -202, negated 202 degF = 94.44 degC; -20 gives 32 degF = 0 degC.
    const std::vector<double> stored = Dependents(*set);
    ASSERT_EQ(stored.size(), 3u);
    // Undone from the bottom up: 170 / 1.8 has no exact binary form, hence the tolerance.
    EXPECT_NEAR(stored[1], (202.0 - 32.0) / 1.8, 1e-9);
    EXPECT_NEAR(stored[2], 0.0, 1e-9);
    EXPECT_EQ(Independents(*set)[2], 2.0);

    ZDataValue v;
    ASSERT_EQ(input.GetDataAtIndex(1, v), 0u);
    EXPECT_NEAR(v.GetValue(), -190.0, 1e-9);
}

TEST_F(ZAdapterChainTest, DataSetChangesReachTheInput)
{
    Fill(*set, {2.0});
    // One Fill call must arrive as one notice. SetUp already stored rows 0 and 1, so the appended
    // row has index 2.
    ASSERT_EQ(input.changes.size(), 1u);
    // Each link relays under its own name, so the terminal sees its direct neighbour as sender,
    // not the data set.
    EXPECT_EQ(input.changeSenders[0], static_cast<ZData::IDataRead*>(&offset));
    EXPECT_EQ(input.copies[0].FirstIndex, 2u);
    EXPECT_EQ(input.copies[0].ChangeAction, ZData::DataValueChangeAction::Appended);

    // A deleted data set leaves the chain readable, with the missing-data answers.
    set.reset();
    ZDataValue v;
    // The source adapter outlives its set here. TearDown later resets the already empty set
    // pointer, which does nothing.
    EXPECT_EQ(input.GetDataSize(), 0u);
    EXPECT_EQ(input.GetDataAtIndex(0, v), unsigned(ZData::DataError::NoDataConnection));
}
