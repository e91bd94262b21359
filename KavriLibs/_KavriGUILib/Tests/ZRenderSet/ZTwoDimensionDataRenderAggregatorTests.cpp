/*
 * Checks how a pool combines the statistics of its shown renderers into one range per axis and
 * reports it. Each renderer reads a bundle of its own, where input 0 is the independent (x) and
 * input 1 the dependent (y) quantity. A request is answered at once when all visible renderers
 * have complete statistics; otherwise the report waits until the missing inputs raise their events
 * or the renderer leaves the pool. The recording owner turns each report into a short string, so a
 * test can compare both the values and the number of reports.
 */
#include "ITwoDimensionDataRenderAggregatorOwner.h"
#include "ITwoDimensionDataRenderAggregatorUser.h"
#include "ZDataStatsEventArgs.h"
#include "ZManagedDataRenderer.h"
#include "ZRenderSetAggregator.h"
#include "ZTwoDimensionDataRender/TracePlot.h"
#include "ZTwoDimensionDataRenderAggregator.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <limits>
#include <memory>
#include <vector>

namespace RendererPoolTest
{
constexpr double Infinity = std::numeric_limits<double>::infinity();

// A bundle whose statistics stay in calculation until the test says they are ready.
class SlowStatisticsBundle : public TraceTestBundle
{
public:
    // Fills in the real figures even while not ready and only marks them incomplete, so the pool
    // has to go by the flag and not by whether values are present. An input the base class refuses
    // stays refused.
    bool GetStatistics(unsigned int input, ZStatisticsInfo& info) const override
    {
        if (!TraceTestBundle::GetStatistics(input, info))
            return false;
        info.complete = ready;
        return true;
    }

    // The statistics event of one input, as a finished calculation raises it.
    void Finish(unsigned int input)
    {
        // The event carries its own copy of the figures and is marked complete whatever `ready`
        // says. The flag itself is left alone, so asking the bundle again would still give an
        // incomplete answer.
        ZData::ZDataStatsEventArgs args;
        args.info.inputIndex = int(input);
        args.info.statistics = statistics[input];
        args.info.complete = true;
        StatisticsChanged.Raise(*this, args);
    }

    // Covers both inputs at once; to complete them one at a time, raise Finish for each.
    bool ready = true;
};

// Registers the pool and writes down every report it makes.
class RecordingPoolOwner : public ITwoDimensionDataRenderAggregatorOwner,
                           public ITwoDimensionDataRenderAggregatorUser
{
public:
    // One object plays both parts: when the pool registers with its owner, the owner also becomes
    // its user.
    void AddDataRendererAggregator(ZTwoDimensionDataRenderAggregator* pool) override { pool->SetUser(this); }
    void RemoveDataRendererAggregator(ZTwoDimensionDataRenderAggregator*) override {}
    void ZTwoDimensionDataRenderAggregatorFindNearestPointCompleted(ZTwoDimensionDataRender*,
                                                                    ZData::ZFindNearestPointEventArgs,
                                                                    int) override
    {
    }
    // Writes a report as the numeric rationale followed by both ranges, for example "1: x 0..8 y
    // -1..7".
    void ZTwoDimensionDataRenderAggregatorStatisticsCompleted(
        QList<ZPhysicalQuantity>& independent, QList<ZPhysicalQuantity>& dependent,
        IRenderSetAggregatorOwner::RequestDataRangeRationale rationale) override
    {
        reports << QStringLiteral("%1: x %2 y %3").arg(rationale).arg(Range(independent), Range(dependent));
    }

    // Entry 0 is the minimum and entry 1 the maximum. A list too short to hold both gives "none",
    // and an entry that is not valid gives "?", so an empty report and an unknown value can be
    // told apart.
    static QString Range(const QList<ZPhysicalQuantity>& list)
    {
        if (list.size() < 2)
            return QStringLiteral("none");
        auto text = [](const ZPhysicalQuantity& entry)
        { return entry.IsValid() ? QString::number(entry.GetValue()) : QStringLiteral("?"); };
        return text(list[0]) + ".." + text(list[1]);
    }

    QStringList reports;
};

// Holds only the minimum and maximum, so the remaining statistics, such as the mean, are absent
// from the list.
QList<ZPhysicalQuantity> Statistics(double minimum, double maximum)
{
    return {ZPhysicalQuantity(minimum, ZData::UnitType::Unitless),
            ZPhysicalQuantity(maximum, ZData::UnitType::Unitless)};
}

// A plot with its axes and a pool of renderers, each over a bundle of its own whose statistics the test
// sets; the renderers go before their bundles and the pool.
class PoolPlot
{
public:
    explicit PoolPlot(ITwoDimensionDataRenderAggregatorOwner* owner)
        : pool(std::make_unique<ZTwoDimensionDataRenderAggregator>(owner, nullptr))
    {
    }
    ~PoolPlot() { renderers.clear(); }

    // The bundle is filled before the renderer sees it. The returned reference stays valid when
    // more renderers are added, because the vector holds pointers and not the renderers
    // themselves.
    ZTwoDimensionDataRender& Add(QList<ZPhysicalQuantity> x, QList<ZPhysicalQuantity> y, bool ready = true)
    {
        auto bundle = std::make_unique<SlowStatisticsBundle>();
        bundle->statistics[0] = x;
        bundle->statistics[1] = y;
        bundle->ready = ready;
        renderers.push_back(std::make_unique<ZTwoDimensionDataRender>(
            nullptr, bundle.get(), nullptr, nullptr, plot.horizontal, plot.vertical, &plot.plotArea,
            pool.get(), false, true));
        // Moving the owner does not move the bundle, so the raw pointer given to the renderer
        // above remains good.
        bundles.push_back(std::move(bundle));
        return *renderers.back();
    }
    // Counts in the order of Add. Bundles are not dropped with their renderers, so a test can
    // still raise events for a renderer that is gone.
    SlowStatisticsBundle& BundleOf(int index) { return *bundles[size_t(index)]; }

    TraceTest::TracePlot plot;
    std::vector<std::unique_ptr<SlowStatisticsBundle>> bundles;
    std::unique_ptr<ZTwoDimensionDataRenderAggregator> pool;
    std::vector<std::unique_ptr<ZTwoDimensionDataRender>> renderers;
};
} // namespace RendererPoolTest

using namespace RendererPoolTest;

TEST(RendererPoolTest, ShownRenderersCombineIntoOneRangePerAxisAndPerStatistic)
{
    RecordingPoolOwner owner;
    PoolPlot plot(&owner);
    plot.Add(Statistics(0.0, 5.0), Statistics(-1.0, 4.0));
    plot.Add(Statistics(2.0, 8.0), Statistics(0.0, 7.0));

    plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);

    // The lowest minimum and the highest maximum win: x takes 0 from the first renderer and 8 from
    // the second, y takes -1 and 7.
    EXPECT_EQ(owner.reports, QStringList({"1: x 0..8 y -1..7"}));
    // Entry by entry as well: the greatest minimum and the least maximum.
    EXPECT_DOUBLE_EQ(plot.pool->GetIndependentMaximums()[0].GetValue(), 2.0);
    // The method says how renderers are combined and the index says which statistic: this is the
    // least of the maximums 5 and 8, not the lower end of the range.
    EXPECT_DOUBLE_EQ(plot.pool->GetIndependentMinimums()[1].GetValue(), 5.0);
    EXPECT_DOUBLE_EQ(plot.pool->GetDependentMaximums()[0].GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(plot.pool->GetDependentMinimums()[1].GetValue(), 4.0);

    // A second request starts from nothing.
    plot.BundleOf(1).statistics[0] = Statistics(1.0, 3.0);
    // With the second renderer now at 1..3, x must shrink to 0..5; a leftover from the first
    // request would keep the 8.
    plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::NewDataArrived);
    EXPECT_EQ(owner.reports.last(), "2: x 0..5 y -1..7");
}

TEST(RendererPoolTest, StatisticsNotKnownOrImaginaryNeverEnterTheRange)
{
    RecordingPoolOwner owner;
    PoolPlot plot(&owner);
    // A fresh statistics record: every entry invalid at the opposite extreme.
    plot.Add(ZStatisticsInfo().statistics, ZStatisticsInfo().statistics);
    // Entries are judged one by one: the imaginary minimum is dropped while the valid maximum 3
    // beside it still counts and ends up as the upper end of x.
    plot.Add({ZPhysicalQuantity(PlotAreaTest::Imaginary(), ZData::UnitType::Unitless),
              ZPhysicalQuantity(3.0, ZData::UnitType::Unitless)},
             Statistics(1.0, 2.0));
    plot.Add(Statistics(-2.0, 1.0), Statistics(1.5, 6.0));

    plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);

    EXPECT_EQ(owner.reports, QStringList({"1: x -2..3 y 1..6"}));
    // The combined list has its full length although two of the renderers supplied only two
    // entries, so indexing it by statistic works; the mean stays invalid because no renderer gave
    // a valid one.
    ASSERT_EQ(plot.pool->GetIndependentStatistics().size(), ZStatisticsInfo::StatisticCount);
    EXPECT_FALSE(plot.pool->GetIndependentStatistics()[ZStatisticsInfo::Mean].IsValid());
}

TEST(RendererPoolTest, UnusableRangesAreRepairedWithFallbacksThatDifferPerAxis)
{
    struct Row
    {
        const char* name;
        QList<ZPhysicalQuantity> statistics;
        const char* independent;
        const char* dependent;
    };
    // The minimum is repaired first, to -1 on the independent and -10 on the dependent axis. A
    // maximum that is infinite or not above that minimum then becomes the minimum plus 10, so with
    // both ends infinite the ranges are -1..9 and -10..0.
    const Row rows[] = {
        {"infinite minimum", Statistics(-Infinity, 4.0), "-1..4", "-10..4"},
        {"minimum not a number", Statistics(std::numeric_limits<double>::quiet_NaN(), 4.0), "-1..4",
         "-10..4"},
        {"maximum equal to the minimum", Statistics(3.0, 3.0), "3..13", "3..13"},
        {"maximum below the minimum", Statistics(3.0, 1.0), "3..13", "3..13"},
        {"infinite maximum", Statistics(2.0, Infinity), "2..12", "2..12"},
        {"both infinite", Statistics(-Infinity, Infinity), "-1..9", "-10..0"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RecordingPoolOwner owner;
        PoolPlot plot(&owner);
        // Both axes get the same figures, so a difference between the expected ranges comes from
        // the fallback alone.
        plot.Add(row.statistics, row.statistics);
        plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);
        EXPECT_EQ(owner.reports,
                  QStringList({QStringLiteral("1: x %1 y %2").arg(row.independent, row.dependent)}));
    }
}

TEST(RendererPoolTest, ShownUncertaintyBarsWidenTheirRendererRange)
{
    RecordingPoolOwner owner;
    PoolPlot plot(&owner);
    ZTwoDimensionDataRender& renderer = plot.Add(Statistics(0.0, 5.0), Statistics(1.0, 4.0));
    // Index 1 is the dependent input: its range 1..4 grows to 1 - 2 = -1 and 4 + 0.5 = 4.5, while
    // x stays as it was.
    plot.BundleOf(0).above[1] = 0.5;
    plot.BundleOf(0).below[1] = 2.0;
    renderer.SetShowDependentUncertainty(true);

    plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);

    EXPECT_EQ(owner.reports, QStringList({"1: x 0..5 y -1..4.5"}));
}

TEST(RendererPoolTest, AVisibleRendererStillCalculatingHoldsTheReportUntilItsEvent)
{
    RecordingPoolOwner owner;
    PoolPlot plot(&owner);
    plot.Add(Statistics(0.0, 5.0), Statistics(0.0, 1.0));
    // The last argument leaves this renderer's statistics incomplete, which is what holds back the
    // report.
    plot.Add(Statistics(-3.0, 2.0), Statistics(0.0, 9.0), false);

    plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);
    EXPECT_TRUE(owner.reports.isEmpty());
    EXPECT_TRUE(plot.pool->GetActiveEntries()[1]->IsWaitingForStatistics());

    // Both inputs have to arrive. The dependent one comes first here to show that half an answer
    // does not release the report.
    plot.BundleOf(1).Finish(1);
    EXPECT_TRUE(owner.reports.isEmpty()) << "the independent input is still out";
    plot.BundleOf(1).Finish(0);
    EXPECT_EQ(owner.reports, QStringList({"1: x -3..5 y 0..9"}));

    // The entry no longer listens.
    plot.BundleOf(1).Finish(0);
    EXPECT_EQ(owner.reports.size(), 1);
}

TEST(RendererPoolTest, AnInvisibleRendererDoesNotHoldUpTheReport)
{
    RecordingPoolOwner owner;
    PoolPlot plot(&owner);
    plot.Add(Statistics(0.0, 5.0), Statistics(0.0, 1.0));
    // Made invisible through setVisible and not through SetShowRenderer. The request neither waits
    // for it nor uses its figures: the -3 and the 9 are missing from the report.
    plot.Add(Statistics(-3.0, 2.0), Statistics(0.0, 9.0), false).setVisible(false);

    plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);

    EXPECT_EQ(owner.reports, QStringList({"1: x 0..5 y 0..1"}));
}

TEST(RendererPoolTest, HidingMovesTheEntryAsideAndShowingBringsTheSameEntryBack)
{
    RecordingPoolOwner owner;
    PoolPlot plot(&owner);
    plot.Add(Statistics(0.0, 5.0), Statistics(0.0, 1.0));
    ZTwoDimensionDataRender& second = plot.Add(Statistics(2.0, 8.0), Statistics(0.0, 9.0));
    // Kept to prove that the pool brings back this very entry and does not make a new one for the
    // same renderer.
    ZManagedDataRenderer* entry = plot.pool->GetActiveEntries()[1];

    second.SetShowRenderer(false);
    EXPECT_EQ(plot.pool->GetRemovedEntries(), QList<ZManagedDataRenderer*>({entry}));
    plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);
    EXPECT_EQ(owner.reports.last(), "1: x 0..5 y 0..1");

    second.SetShowRenderer(true);
    EXPECT_EQ(plot.pool->GetActiveEntries().last(), entry);
    EXPECT_TRUE(plot.pool->GetRemovedEntries().isEmpty());
    // Adding a renderer the pool already has must not create a second entry.
    plot.pool->AddDataRender(&second);
    EXPECT_EQ(plot.pool->GetActiveEntries().size(), 2);
    plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);
    EXPECT_EQ(owner.reports.last(), "1: x 0..8 y 0..9");
}

TEST(RendererPoolTest, ARendererTakenOffOrDestroyedWhileAwaitedNoLongerHoldsTheReport)
{
    for (const bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        RecordingPoolOwner owner;
        PoolPlot plot(&owner);
        plot.Add(Statistics(0.0, 5.0), Statistics(0.0, 1.0));
        ZTwoDimensionDataRender& slow = plot.Add(Statistics(-3.0, 2.0), Statistics(0.0, 9.0), false);
        plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);
        ASSERT_TRUE(owner.reports.isEmpty());

        // Destroying leaves `slow` dangling, so it is not used after this point; the bundle
        // survives and can still raise its events.
        if (destroy)
            plot.renderers.pop_back();
        else
            slow.SetShowRenderer(false);

        // No new request is made: the departure of the awaited renderer itself completes the
        // pending one.
        EXPECT_EQ(owner.reports, QStringList({"1: x 0..5 y 0..1"}));
        // Its late statistics are not folded into anything.
        plot.BundleOf(1).Finish(0);
        plot.BundleOf(1).Finish(1);
        EXPECT_EQ(owner.reports.size(), 1);
        // Had the late minimum -3 been folded in, this would no longer be 0.
        EXPECT_DOUBLE_EQ(plot.pool->GetIndependentStatistics()[0].GetValue(), 0.0);
    }
}

TEST(RendererPoolTest, AnEmptyPoolAnswersAtOnceAndOnlyToAnOwner)
{
    RecordingPoolOwner owner;
    ZTwoDimensionDataRenderAggregator pool(&owner, nullptr);
    pool.RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);
    // With no renderers there is nothing to wait for, so the report comes during the call, with
    // lists too short to hold a range.
    EXPECT_EQ(owner.reports, QStringList({"1: x none y none"}));

    pool.SetOwner(nullptr);
    pool.RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);
    EXPECT_EQ(owner.reports.size(), 1);
}

TEST(RendererPoolTest, RenderersThatOutliveTheirPoolForgetIt)
{
    PoolPlot plot(nullptr);
    ZTwoDimensionDataRender& shown = plot.Add(Statistics(0.0, 5.0), Statistics(0.0, 1.0));
    ZTwoDimensionDataRender& hidden = plot.Add(Statistics(0.0, 5.0), Statistics(0.0, 1.0));
    // Puts one renderer among the active and one among the removed entries, so the pool has to
    // detach from both lists when it goes.
    hidden.SetShowRenderer(false);

    // Reverses the usual order, in which the renderers go first.
    plot.pool.reset();

    EXPECT_EQ(shown.GetRendererAggregator(), nullptr);
    EXPECT_EQ(hidden.GetRendererAggregator(), nullptr);
    // Showing would normally bring the entry back in the pool; with the pool gone it must work
    // without one.
    hidden.SetShowRenderer(true);
    plot.renderers.clear();
}

TEST(RendererPoolTest, ThePlotAreaAggregatorReceivesThePoolsRange)
{
    // Declared before the plot so that it outlives the pool registered with it.
    ZRenderSetAggregator aggregator(nullptr);
    PoolPlot plot(&aggregator);
    plot.Add(Statistics(0.0, 5.0), Statistics(-1.0, 4.0));
    plot.Add(Statistics(2.0, 8.0), Statistics(0.0, 7.0));

    plot.pool->RequestDataUnitMinimumsAndMaximums(IRenderSetAggregatorOwner::AutoScaleRequest);

    // Guards the indexing below. The expected ends, 0..8 and -1..7, combine the two renderers just
    // as the recorded strings do elsewhere.
    ASSERT_GE(aggregator.GetIndependentRange().size(), 2);
    EXPECT_DOUBLE_EQ(aggregator.GetIndependentRange()[0].GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(aggregator.GetIndependentRange()[1].GetValue(), 8.0);
    EXPECT_DOUBLE_EQ(aggregator.GetDependentRange()[0].GetValue(), -1.0);
    EXPECT_DOUBLE_EQ(aggregator.GetDependentRange()[1].GetValue(), 7.0);
}
