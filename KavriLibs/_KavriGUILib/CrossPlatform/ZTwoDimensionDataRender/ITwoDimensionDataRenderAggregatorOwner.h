#pragma once

class ZTwoDimensionDataRenderAggregator;

// Where a render set's renderer pool registers itself: the plot area's render-set aggregator.
class ITwoDimensionDataRenderAggregatorOwner
{
public:
    virtual ~ITwoDimensionDataRenderAggregatorOwner() = default;

    virtual void AddDataRendererAggregator(ZTwoDimensionDataRenderAggregator* aggregator) = 0;
    virtual void RemoveDataRendererAggregator(ZTwoDimensionDataRenderAggregator* aggregator) = 0;
};
