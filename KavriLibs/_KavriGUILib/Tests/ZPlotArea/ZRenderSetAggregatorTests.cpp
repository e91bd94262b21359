/*
 * Checks how a render set aggregator gathers the answers of its pools: combining ranges, picking
 * the nearest point and passing new-data answers back to a render set. Each pool registers a
 * record with the aggregator when constructed, and that record is the pool's user. The tests play
 * the part of finished calculations by calling the user directly, either through Answer or with
 * nearest-point results. What the aggregator then reports lands as text in
 * RecordingAggregatorOwner, but only after SetReportTarget has been called. The last test skips
 * the pools and calls the plot area's own statistics callback.
 */
#include "ZPlotArea/PlotAreaTestSupport.h"
#include "ZRenderSetAggregator.h"
#include "ZTwoDimensionDataRenderAggregator.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace PlotAreaTest;

namespace
{
// Writes down the reports the aggregator makes.
class RecordingAggregatorOwner : public IRenderSetAggregatorOwner
{
public:
    void ZRenderSetAggregatorFindNearestPointCompleted(ZRenderSetAggregator*,
                                                       ZTwoDimensionDataRender* renderer,
                                                       ZData::ZFindNearestPointEventArgs args,
                                                       int rank) override
    {
        reports << QStringLiteral("nearest %1 row %2").arg(rank).arg(args.index);
        lastRenderer = renderer;
    }
    void ZRenderSetAggregatorStatisticsCompleted(ZRenderSetAggregator*, QList<ZPhysicalQuantity>& independent,
                                                 QList<ZPhysicalQuantity>&, bool,
                                                 RequestDataRangeRationale rationale) override
    {
        reports << QStringLiteral("statistics %1 %2..%3")
                       .arg(rationale)
                       .arg(independent.value(0).GetValue())
                       .arg(independent.value(1).GetValue());
    }

    QStringList reports;
    ZTwoDimensionDataRender* lastRenderer = nullptr;
};

// Enters where a finished calculation would, at the pool's user, which is its record in the
// aggregator. The lists are taken by value so that callers can pass temporaries while the callback
// receives named lists.
void Answer(ZTwoDimensionDataRenderAggregator& pool, QList<ZPhysicalQuantity> first,
            QList<ZPhysicalQuantity> second,
            IRenderSetAggregatorOwner::RequestDataRangeRationale rationale =
                IRenderSetAggregatorOwner::AutoScaleRequest)
{
    pool.GetUser()->ZTwoDimensionDataRenderAggregatorStatisticsCompleted(first, second, rationale);
}
} // namespace

TEST(ZRenderSetAggregatorTest, EachPoolHasOneRecordForItsLifeAndOutlivesTheAggregatorSafely)
{
    auto aggregator = std::make_unique<ZRenderSetAggregator>(nullptr);
    {
        // First order of destruction: the pool dies while the aggregator lives, so it has to take
        // its record out, or the aggregator would keep a record pointing to a dead pool.
        ZTwoDimensionDataRenderAggregator pool(aggregator.get(), nullptr);
        ASSERT_EQ(aggregator->GetRecords().size(), 1);
        EXPECT_EQ(pool.GetUser(), aggregator->GetRecords().first());
        EXPECT_EQ(aggregator->GetRecords().first()->GetPool(), &pool);
    }
    EXPECT_TRUE(aggregator->GetRecords().isEmpty());

    // Second order: the aggregator dies first and must clear both of the pool's pointers to it,
    // its user and its owner. Both objects are held by unique_ptr so that the test decides which
    // goes first.
    auto pool = std::make_unique<ZTwoDimensionDataRenderAggregator>(aggregator.get(), nullptr);
    aggregator.reset();
    EXPECT_EQ(pool->GetUser(), nullptr);
    // Its destructor must not reach the aggregator that is gone.
    EXPECT_EQ(pool->GetOwner(), nullptr);
    pool.reset();
}

TEST(ZRenderSetAggregatorTest, AnswersCombineIntoTheLeastMinimumAndGreatestMaximum)
{
    RecordingAggregatorOwner target;
    ZRenderSetAggregator aggregator(nullptr);
    aggregator.SetReportTarget(&target);
    ZTwoDimensionDataRenderAggregator first(&aggregator, nullptr);
    ZTwoDimensionDataRenderAggregator second(&aggregator, nullptr);

    // Entry 0 of a list is a minimum and entry 1 a maximum. The independent answers (2, 9) and (1,
    // 5) combine to 1..9, and the dependent ones (-1, 4) and (0, 7) to -1..7, so the ends of a
    // range may come from different pools.
    Answer(first, PoolList(2.0, 9.0), PoolList(-1.0, 4.0));
    Answer(second, PoolList(1.0, 5.0), PoolList(0.0, 7.0));

    const QList<ZPhysicalQuantity>& x = aggregator.GetIndependentRange();
    ASSERT_EQ(x.size(), 9);
    EXPECT_DOUBLE_EQ(x[0].GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(x[1].GetValue(), 9.0);
    EXPECT_DOUBLE_EQ(aggregator.GetDependentRange()[0].GetValue(), -1.0);
    EXPECT_DOUBLE_EQ(aggregator.GetDependentRange()[1].GetValue(), 7.0);
    // Entry by entry: the maxima of entry 0 and the minima of entry 1.
    EXPECT_DOUBLE_EQ(aggregator.GetIndependentMaximums()[0].GetValue(), 2.0);
    // Entry 1 was 9 in the first answer and 5 in the second, so its minimum is 5, although the
    // combined range keeps 9 there.
    EXPECT_DOUBLE_EQ(aggregator.GetIndependentMinimums()[1].GetValue(), 5.0);
    EXPECT_DOUBLE_EQ(aggregator.GetDependentMinimums()[0].GetValue(), -1.0);
    // Nothing started a collection, so nothing is reported.
    EXPECT_TRUE(target.reports.isEmpty());
}

TEST(ZRenderSetAggregatorTest, AnImaginaryEntryNeitherStaysNorReplacesANumber)
{
    ZRenderSetAggregator aggregator(nullptr);
    ZTwoDimensionDataRenderAggregator pool(&aggregator, nullptr);

    // A NaN is stored when there is nothing better yet. Comparisons with NaN are false, so a plain
    // less-than test would never let a later number take its place.
    Answer(pool, PoolList(Imaginary(), 4.0), {});
    EXPECT_TRUE(std::isnan(aggregator.GetIndependentRange()[0].GetValue()));
    // The 3 replaces the NaN, while the 2 loses to the maximum of 4 already held. The third
    // answer, all NaN, then changes neither.
    Answer(pool, PoolList(3.0, 2.0), {});
    EXPECT_DOUBLE_EQ(aggregator.GetIndependentRange()[0].GetValue(), 3.0);
    Answer(pool, PoolList(Imaginary(), Imaginary()), {});
    EXPECT_DOUBLE_EQ(aggregator.GetIndependentRange()[0].GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(aggregator.GetIndependentRange()[1].GetValue(), 4.0);
    // The empty dependent lists add no entries, so the dependent range stays empty.
    EXPECT_TRUE(aggregator.GetDependentRange().isEmpty());
}

TEST(ZRenderSetAggregatorTest, NewDataAnswersGoStraightBackToTheirRenderSet)
{
    RecordingAggregatorOwner target;
    QStringList journal;
    ZRenderSetAggregator aggregator(nullptr);
    aggregator.SetReportTarget(&target);
    RecordingRenderSet renderSet(nullptr, journal, "rs");
    ZTwoDimensionDataRenderAggregator pool(&aggregator, &renderSet);
    ZTwoDimensionDataRenderAggregator orphan(&aggregator, nullptr);

    // With this rationale the answer goes to the pool's render set and is not merged into the
    // combined range. The journal's 9 9 matches the nine entries of each list.
    Answer(pool, PoolList(1.0, 2.0), PoolList(3.0, 4.0), IRenderSetAggregatorOwner::NewDataArrived);
    // A pool without a render set has nobody to hand the answer to, so it has to be dropped
    // without a journal line, a report or a change to the range.
    Answer(orphan, PoolList(1.0, 2.0), PoolList(3.0, 4.0), IRenderSetAggregatorOwner::NewDataArrived);

    EXPECT_EQ(journal, QStringList({"rs: new statistics 9 9"}));
    EXPECT_TRUE(aggregator.GetIndependentRange().isEmpty());
    EXPECT_TRUE(target.reports.isEmpty());
}

TEST(ZRenderSetAggregatorTest, TheLowestRankIsTheNearestPointAndTheFirstWinsATie)
{
    RecordingAggregatorOwner target;
    ZRenderSetAggregator aggregator(nullptr);
    ZTwoDimensionDataRenderAggregator first(&aggregator, nullptr);
    ZTwoDimensionDataRenderAggregator second(&aggregator, nullptr);
    // Only compared, never reached through.
    auto* renderer = reinterpret_cast<ZTwoDimensionDataRender*>(&target);
    ZData::ZFindNearestPointEventArgs args;

    args.index = 1;
    first.GetUser()->ZTwoDimensionDataRenderAggregatorFindNearestPointCompleted(renderer, args, 7);
    EXPECT_TRUE(target.reports.isEmpty()) << "no report target yet";
    aggregator.SetReportTarget(&target);
    // Marks the second record as still calculating, which holds back the report until that record
    // has answered too.
    static_cast<ZRenderSetAggregator::ZManagedRenderSet*>(second.GetUser())->mWaitingForNearestPoint = true;
    args.index = 2;
    // Rank 3 beats the earlier 7, so row 2 becomes the best point even though it cannot be
    // reported yet.
    first.GetUser()->ZTwoDimensionDataRenderAggregatorFindNearestPointCompleted(renderer, args, 3);
    EXPECT_TRUE(target.reports.isEmpty()) << "a record still waits";
    args.index = 3;
    // The last awaited answer releases the report. It ties at rank 3, and since only a lower rank
    // replaces the best, row 2 is reported and not row 3.
    second.GetUser()->ZTwoDimensionDataRenderAggregatorFindNearestPointCompleted(renderer, args, 3);

    EXPECT_EQ(target.reports, QStringList({"nearest 3 row 2"}));
    EXPECT_EQ(aggregator.GetBestNearestArgs().index, 2u);
}

TEST(ZRenderSetAggregatorTest, ThePlotAreaAsksItsOwnerToAutoscaleOnlyForAnAutoscaleCollection)
{
    RecordingOwner owner;
    TestPlotArea plotArea(nullptr, &owner);
    // Drops whatever building the plot area wrote, so that the journal holds only the effect of
    // the two calls below.
    owner.journal.clear();
    QList<ZPhysicalQuantity> independent = PoolList(2.0, 9.0);
    QList<ZPhysicalQuantity> dependent = PoolList(0.0, 1.0);
    ZRenderSetAggregator* aggregator = plotArea.GetRenderSetAggregator();

    plotArea.ZRenderSetAggregatorStatisticsCompleted(aggregator, independent, dependent, true,
                                                     IRenderSetAggregatorOwner::NewDataArrived);
    EXPECT_TRUE(owner.journal.isEmpty());
    plotArea.ZRenderSetAggregatorStatisticsCompleted(aggregator, independent, dependent, true,
                                                     IRenderSetAggregatorOwner::AutoScaleRequest);
    EXPECT_EQ(owner.journal, QStringList{QStringLiteral("autoscale 1")});
}
