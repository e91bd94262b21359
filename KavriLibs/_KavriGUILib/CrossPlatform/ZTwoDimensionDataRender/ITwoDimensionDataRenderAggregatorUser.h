#pragma once
#include "IRenderSetAggregatorOwner.h"

#include <QList>

class ZPhysicalQuantity;
class ZTwoDimensionDataRender;
namespace ZData
{
class ZFindNearestPointEventArgs;
}

// Receives the answers of one renderer pool.
class ITwoDimensionDataRenderAggregatorUser
{
public:
    virtual ~ITwoDimensionDataRenderAggregatorUser() = default;

    virtual void ZTwoDimensionDataRenderAggregatorFindNearestPointCompleted(
        ZTwoDimensionDataRender* renderer, ZData::ZFindNearestPointEventArgs args, int rank) = 0;
    // The first list describes the independent data, the second the dependent data.
    virtual void ZTwoDimensionDataRenderAggregatorStatisticsCompleted(
        QList<ZPhysicalQuantity>& first, QList<ZPhysicalQuantity>& second,
        IRenderSetAggregatorOwner::RequestDataRangeRationale rationale) = 0;
};
