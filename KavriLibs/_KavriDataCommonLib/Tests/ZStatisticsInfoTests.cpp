/*
 * Checks the starting state of a statistics record.
 */
#include "ZDataIdentifiers.h"
#include "ZStatisticsInfo.h"

#include <gtest/gtest.h>
#include <limits>

TEST(StatisticsInfoTest, FreshRecordHasNineInvalidEntriesWithExtremeMinimumAndMaximum)
{
    const ZStatisticsInfo info;
    ASSERT_EQ(9, info.statistics.size());
    for (const ZPhysicalQuantity& q : info.statistics)
    {
        EXPECT_FALSE(q.IsValid());
        EXPECT_EQ(ZData::UnitType::Unitless, q.GetUnit());
    }
    EXPECT_EQ(std::numeric_limits<double>::max(), info.statistics[ZStatisticsInfo::Minimum].GetValue());
    // The extremes are reversed so that the first ordinary value replaces both. The lower bound is
    // the negated max, because numeric_limits<double>::min() is the smallest positive normal
    // number.
    EXPECT_EQ(-std::numeric_limits<double>::max(), info.statistics[ZStatisticsInfo::Maximum].GetValue());
    for (int i = ZStatisticsInfo::Mean; i < ZStatisticsInfo::StatisticCount; ++i)
        EXPECT_EQ(0.0, info.statistics[i].GetValue()) << i;
    EXPECT_EQ(0, info.progress);
    EXPECT_FALSE(info.complete);
    EXPECT_EQ(ZData::NullSetID, info.dataSetID);
}
