/*
 * Defines the callbacks that hand a nearest-point result or combined data ranges to a plot area's
 * owner. The range callback also carries the reason for the request, so the receiver can tell
 * auto-scaling from new data.
 */
#pragma once
#include <QList>

class ZPhysicalQuantity;
class ZRenderSetAggregator;
class ZTwoDimensionDataRender;
namespace ZData
{
class ZFindNearestPointEventArgs;
}

// Receives the combined answers of a plot area's renderer pools.
class IRenderSetAggregatorOwner
{
public:
    // Why data minima and maxima were asked for.
    enum RequestDataRangeRationale : int
    {
        // Numbering starts at 1, so a zero matches neither reason.
        AutoScaleRequest = 1,
        NewDataArrived = 2
    };

    virtual ~IRenderSetAggregatorOwner() = default;

    virtual void ZRenderSetAggregatorFindNearestPointCompleted(ZRenderSetAggregator* aggregator,
                                                               ZTwoDimensionDataRender* renderer,
                                                               ZData::ZFindNearestPointEventArgs args, int rank) = 0;
    // The ranges are passed as modifiable references, so changes made by the receiver reach the
    // caller's lists.
    virtual void ZRenderSetAggregatorStatisticsCompleted(ZRenderSetAggregator* aggregator,
                                                         QList<ZPhysicalQuantity>& independentRange,
                                                         QList<ZPhysicalQuantity>& dependentRange, bool complete,
                                                         RequestDataRangeRationale rationale) = 0;
};
