/*
 * Gathers the statistics of a renderer's two inputs and turns them into ranges an axis can use.
 * SetIsCalculatingStatistics reads both from the bundle; if either is unfinished, the entry
 * listens to the bundle's event until both are complete and then tells the pool. On either route
 * the ranges are first widened for uncertainties and then repaired. A result ready at once is
 * reported only by the return value, not through the pool.
 */
#include "ZManagedDataRenderer.h"

#include "IDataBundle2D.h"
#include "ZDataStatsEventArgs.h"
#include "ZDoubleHelper.h"
#include "ZEvent.h"
#include "ZTwoDimensionDataRender.h"
#include "ZTwoDimensionDataRenderAggregator.h"

#include <cmath>

namespace
{
// Built from a value and not marked invalid, whatever the number: an infinite or NaN statistic counts.
bool IsQuantity(const ZPhysicalQuantity& quantity)
{
    // Zero replaces the number in a copy, so the value itself cannot sway the answer.
    ZPhysicalQuantity probe(quantity);
    probe.SetValue(0.0);
    return probe.IsValid();
}

void EnsureRangeEntries(QList<ZPhysicalQuantity>& statistics)
{
    // Maximum serves as an index, so the list must be longer than it. Checking this one index
    // covers Minimum too only as long as Minimum is not the larger of the two.
    while (statistics.size() <= ZStatisticsInfo::Maximum)
        statistics.append(ZPhysicalQuantity());
}

void Widen(QList<ZPhysicalQuantity>& statistics, double minimum, double maximum)
{
    EnsureRangeEntries(statistics);
    // Taken only after the list has grown, since appending may move its entries.
    ZPhysicalQuantity& least = statistics[ZStatisticsInfo::Minimum];
    ZPhysicalQuantity& most = statistics[ZStatisticsInfo::Maximum];
    // Ranges only grow: 2 to 8 widened by 1 and 7 becomes 1 to 8. An entry that is not valid yet
    // takes the bound as it is, and the unit is kept.
    if (ZDoubleHelper::IsValid(minimum) && (!least.IsValid() || least.GetValue() > minimum))
        least = ZPhysicalQuantity(minimum, least.GetUnit());
    if (ZDoubleHelper::IsValid(maximum) && (!most.IsValid() || most.GetValue() < maximum))
        most = ZPhysicalQuantity(maximum, most.GetUnit());
}

// An axis needs a finite range of some width: an unbounded minimum falls back to a fixed value and a
// maximum that is unbounded or not above the minimum lies a fixed span above it.
void RepairRange(QList<ZPhysicalQuantity>& statistics, double fallbackMinimum)
{
    if (statistics.size() <= ZStatisticsInfo::Maximum)
        return;
    constexpr double fallbackSpan = 10.0;
    ZPhysicalQuantity& least = statistics[ZStatisticsInfo::Minimum];
    ZPhysicalQuantity& most = statistics[ZStatisticsInfo::Maximum];
    // The minimum comes first because the maximum is measured from it. With a fallback of -1, a
    // range from minus infinity to 5 becomes -1 to 5, but one up to -4 becomes -1 to 9. A single
    // value of 3 gives 3 to 13.
    if (IsQuantity(least) && !std::isfinite(least.GetValue()))
        least = ZPhysicalQuantity(fallbackMinimum, least.GetUnit());
    if (!IsQuantity(most) || !IsQuantity(least))
        return;
    if (!std::isfinite(most.GetValue()) || !(most.GetValue() > least.GetValue()))
        most = ZPhysicalQuantity(least.GetValue() + fallbackSpan, most.GetUnit());
}

// A bundle that cannot answer leaves the record ready and empty, so that it cannot hold a request up.
void ReadStatistics(const ZData::IDataBundle2D& bundle, unsigned int input, ZStatisticsInfo& record)
{
    record = ZStatisticsInfo();
    record.inputIndex = int(input);
    // Set before the bundle is asked, so a bundle that is still computing must clear it for the
    // entry to wait.
    record.complete = true;
    bundle.GetStatistics(input, record);
}
} // namespace

ZManagedDataRenderer::ZManagedDataRenderer(ZTwoDimensionDataRenderAggregator* pool,
                                           ZTwoDimensionDataRender* renderer, ZData::IDataBundle2D* bundle)
    : mPool(pool), mRenderer(renderer), mBundle(bundle)
{
    // Input 0 is the independent data and input 1 the dependent; reads and events are matched by
    // these numbers.
    mIndependentStatistics.inputIndex = 0;
    mDependentStatistics.inputIndex = 1;
}

ZManagedDataRenderer::~ZManagedDataRenderer() = default;

bool ZManagedDataRenderer::SetIsCalculatingStatistics(bool on)
{
    mIndependentStatistics.complete = on;
    mDependentStatistics.complete = on;
    if (!on || mBundle == nullptr)
    {
        StopWaiting();
        return false;
    }
    ReadStatistics(*mBundle, 0, mIndependentStatistics);
    ReadStatistics(*mBundle, 1, mDependentStatistics);
    if (HasCompleteStatistics())
    {
        StopWaiting();
        // Widening must precede the repair. A lone value of 3 with uncertainties from 2 to 4 gives
        // 2 to 4; repaired first, it would become 3 to 13 and then 2 to 13.
        UpdateRangesForUncertainties();
        UpdateRangesForInfiniteOrNan();
        return true;
    }
    mWaiting = true;
    mBundle->StatisticsChanged.AddDelegate(MakeDelegate(this, &ZManagedDataRenderer::OnStatsDataChanged));
    return false;
}

void ZManagedDataRenderer::OnStatsDataChanged(ZData::IDataBundle&, ZData::ZDataStatsEventArgs& args)
{
    // Outside a wait an event changes nothing, so ranges already widened and repaired are not
    // overwritten by raw ones.
    if (!mWaiting)
        return;
    if (args.info.inputIndex == 0)
        mIndependentStatistics = args.info;
    else if (args.info.inputIndex == 1)
        mDependentStatistics = args.info;
    else
        return;
    // Each event fills one input, in either order; an input that was ready when first read already
    // counts.
    if (!HasCompleteStatistics())
        return;
    UpdateRangesForUncertainties();
    UpdateRangesForInfiniteOrNan();
    // The wait ends before the pool is told, so the entry is off the event by the time the pool's
    // user acts.
    StopWaiting();
    // The pool's user may delete this entry's renderer, and with it this entry: nothing follows.
    mPool->ZManagedDataRendererStatisticsCompleted(mIndependentStatistics.statistics,
                                                   mDependentStatistics.statistics);
}

void ZManagedDataRenderer::UpdateRangesForUncertainties()
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    // The two points are used only if the renderer says it filled them in.
    if (mRenderer != nullptr && mRenderer->GetDataUncertaintyUnitMinimumAndMaximum(minimum, maximum))
        UpdateRanges(minimum, maximum);
}

void ZManagedDataRenderer::UpdateRangesForInfiniteOrNan()
{
    RepairRange(mIndependentStatistics.statistics, -1.0);
    RepairRange(mDependentStatistics.statistics, -10.0);
}

void ZManagedDataRenderer::UpdateRanges(ZPointEx<double> minimum, ZPointEx<double> maximum)
{
    Widen(mIndependentStatistics.statistics, minimum.x, maximum.x);
    Widen(mDependentStatistics.statistics, minimum.y, maximum.y);
}

void ZManagedDataRenderer::StopWaiting()
{
    // The flag is set just where the delegate is added, so without it there is nothing to remove.
    if (!mWaiting)
        return;
    mWaiting = false;
    if (mBundle != nullptr)
        mBundle->StatisticsChanged.RemoveDelegate(
            MakeDelegate(this, &ZManagedDataRenderer::OnStatsDataChanged));
}
