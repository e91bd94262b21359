/*
 * Checks that a one-input bundle passes statistics requests on to its input, both straight into a
 * list and through the StatisticsChanged event. The log subscribes to that event, counts the
 * reports and keeps the last one.
 */
#include "ColumnInputTestSupport.h"
#include "IDataBundle.h"
#include "ZDataBundle1D.h"
#include "ZDataStatsEventArgs.h"

#include <gtest/gtest.h>

using namespace KavriTest;

namespace
{
class BundleStatisticsTest : public ColumnInputFixture
{
};

struct BundleStatisticsLog : ZEventHandlerHost
{
    explicit BundleStatisticsLog(ZData::IDataBundle& bundle)
    {
        bundle.StatisticsChanged.AddDelegate(MakeDelegate(this, &BundleStatisticsLog::OnStatistics));
    }
    void OnStatistics(ZData::IDataBundle&, ZData::ZDataStatsEventArgs& args)
    {
        ++events;
        last = args.info;
    }
    int events = 0;
    ZStatisticsInfo last;
};
} // namespace

TEST_F(BundleStatisticsTest, TheBundleAnswersStatisticsThroughItsInputs)
{
    // The excluded 9.0 must not count: 2.0 and 6.0 leave a minimum of 2, a maximum of 6, a count
    // of 2 and a mean of (2 + 6) / 2 = 4.
    ZDataInput* column = AddFlaggedColumn({ZDataValue(2.0), Excluded(9.0), ZDataValue(6.0)});
    ZDataBundle1D concrete(nullptr, nullptr);
    ZData::IDataBundle& bundle = concrete;
    BundleStatisticsLog log(bundle);
    concrete.GetInput(0)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(),
                                        false);

    QList<ZPhysicalQuantity> immediate;
    bundle.GetImmediateStats(0, immediate);
    ASSERT_EQ(immediate.size(), int(ZStatisticsInfo::StatisticCount));
    EXPECT_EQ(immediate[ZStatisticsInfo::Minimum].GetValue(), 2.0);
    EXPECT_EQ(immediate[ZStatisticsInfo::Maximum].GetValue(), 6.0);
    EXPECT_TRUE(immediate[ZStatisticsInfo::Maximum].IsValid());

    // The event is raised within the call, so the log can be read without running the event loop.
    bundle.RecalculateStats(0);
    ASSERT_EQ(log.events, 1);
    EXPECT_TRUE(log.last.complete);
    EXPECT_EQ(log.last.statistics[ZStatisticsInfo::Count].GetValue(), 2.0);
    EXPECT_EQ(log.last.statistics[ZStatisticsInfo::Mean].GetValue(), 4.0);
    bundle.RequestStatisticsEvent(0);
    EXPECT_EQ(log.events, 2);
    EXPECT_EQ(log.last.statistics[ZStatisticsInfo::Count].GetValue(), 2.0);

    // A bad index changes nothing.
    QList<ZPhysicalQuantity> none;
    // The bundle has input 0 alone, which makes 1 the first number out of range.
    bundle.GetImmediateStats(1, none);
    EXPECT_TRUE(none.isEmpty());
    bundle.RecalculateStats(1);
    bundle.RequestStatisticsEvent(1);
    EXPECT_EQ(log.events, 2);
}
