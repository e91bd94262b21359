#include "ColumnInputTestSupport.h"
#include "ZDataBundle.h"
#include "ZDataToken.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using ZData::DataError;

namespace
{
class BundleAccessTest : public ColumnInputFixture
{
};
} // namespace

TEST_F(BundleAccessTest, AnInputIndexIsCheckedBeforeEveryForwardedCall)
{
    ZDataInput* column = AddColumn({3.0, 1.0, 5.0});
    ZDataBundle bundle(nullptr);
    EXPECT_TRUE(bundle.IsDiscreteData());
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
    EXPECT_TRUE(bundle.IsInputEmpty(0));
    bundle.GetInput(0)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);

    ZDataValue v;
    EXPECT_EQ(bundle.GetDataSizeForInput(0), 3u);
    EXPECT_EQ(bundle.GetDataFromInput(0, 2, v), DataError::NoError);
    EXPECT_EQ(v.GetValue(), 5.0);
    EXPECT_TRUE(bundle.IsInputConnectedToData(0));
    EXPECT_FALSE(bundle.IsInputDataSortedAsceding(0));
    ZStringValue text;
    unsigned int row = 0;
    bool more = true;
    EXPECT_EQ(bundle.FindClosestDataValueInInput(0, ZDataValue(3.0), true, v, text, row, more),
              DataError::NoError);
    EXPECT_EQ(row, 2u);

    EXPECT_EQ(bundle.GetDataFromInput(1, 0, v), DataError::InputIndexInvalid);
    EXPECT_EQ(bundle.SetDataAtIndexForInput(1, 0, ZDataValue(0.0), ZDataValue(1.0)),
              DataError::InputIndexInvalid);
    EXPECT_EQ(bundle.DeleteDataRangeAtIndexForInput(1, 0, 0), DataError::InputIndexInvalid);
    EXPECT_EQ(bundle.GetDataSizeForInput(1), 0u);
    EXPECT_TRUE(bundle.IsInputEmpty(1));
    EXPECT_TRUE(bundle.IsInputDiscreteData(1));
    EXPECT_FALSE(bundle.IsInputConnectedToData(1));
    EXPECT_EQ(bundle.FindClosestDataValueInInput(1, ZDataValue(3.0), true, v, text, row, more),
              DataError::InputIndexInvalid);
    EXPECT_EQ(row, 0xFFFFFFFFu);
    EXPECT_TRUE(v.IsEmpty());

    EXPECT_EQ(bundle.DeleteDataRangeAtIndexForInput(0, 0, 0), DataError::NoError);
    EXPECT_EQ(bundle.GetDataSizeForInput(0), 2u);
}

TEST_F(BundleAccessTest, PropertiesOfABadIndexAnswerEmptyAndChangeNothing)
{
    ZDataBundle bundle(nullptr);
    ZDataSymbol symbol;
    QList<ZPhysicalQuantity> stats;
    EXPECT_EQ(bundle.SetUnitForInput(0, ZData::UnitType::Enum(1)), DataError::InputIndexInvalid);
    EXPECT_EQ(bundle.OffsetInputData(0, 1.0), DataError::InputIndexInvalid);
    EXPECT_EQ(bundle.OffsetInputDataByDelta(0, 1.0), DataError::InputIndexInvalid);
    EXPECT_EQ(unsigned(bundle.GetCurrentUnitForInput(0)), 0xFFFFFFFFu);
    EXPECT_EQ(bundle.GetCurrentOffsetValueForInput(0), 0.0);
    EXPECT_EQ(bundle.GetDateTimeToRelativeTimeConversion(0), 0.0);
    EXPECT_EQ(bundle.GetSmoothingValueForInput(0), 0);
    EXPECT_FALSE(bundle.CanOffsetInputData(0));
    EXPECT_FALSE(bundle.GetDataSymbolForInput(0, symbol));
    EXPECT_FALSE(bundle.IsInputUsingDefaultFormatter(0));
    EXPECT_TRUE(bundle.GetDataTokenForInput(0).GetDataSourceID().isNull());
    EXPECT_TRUE(bundle.GetPersistableDataTokenForInput(0).GetDataSourceID().isNull());
    EXPECT_TRUE(bundle.GetGeneralDataTokenForInput(0).GetDataSourceID().isNull());
    bundle.GetImmediateStats(0, stats);
    EXPECT_TRUE(stats.isEmpty());
}
