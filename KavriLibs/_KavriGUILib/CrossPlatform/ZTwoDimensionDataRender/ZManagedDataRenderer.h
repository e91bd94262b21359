#pragma once
#include "ZEventHandlerHost.h"
#include "ZPointEx.h"
#include "ZStatisticsInfo.h"

class ZTwoDimensionDataRender;
class ZTwoDimensionDataRenderAggregator;
namespace ZData
{
class IDataBundle;
class IDataBundle2D;
class ZDataStatsEventArgs;
} // namespace ZData

// A renderer pool's entry for one renderer: the statistics of the renderer's two inputs, read from its
// bundle at once when they are ready, else taken from the bundle's statistics event.
class ZManagedDataRenderer : public ZEventHandlerHost
{
public:
    ZManagedDataRenderer(ZTwoDimensionDataRenderAggregator* pool, ZTwoDimensionDataRender* renderer,
                         ZData::IDataBundle2D* bundle);
    ~ZManagedDataRenderer() override;
    ZManagedDataRenderer(const ZManagedDataRenderer&) = delete;
    ZManagedDataRenderer& operator=(const ZManagedDataRenderer&) = delete;

    ZTwoDimensionDataRender* GetRenderer() const { return mRenderer; }
    ZData::IDataBundle2D* GetBundle() const { return mBundle; }
    ZStatisticsInfo& GetIndependentStatistics() { return mIndependentStatistics; }
    ZStatisticsInfo& GetDependentStatistics() { return mDependentStatistics; }
    bool HasCompleteStatistics() const
    {
        return mIndependentStatistics.complete && mDependentStatistics.complete;
    }
    // True while the entry waits for its bundle's statistics event.
    bool IsWaitingForStatistics() const { return mWaiting; }

    // On: true when both inputs' statistics are ready now; otherwise they arrive through the bundle's
    // event. Off ends any wait and answers false.
    bool SetIsCalculatingStatistics(bool on);
    void OnStatsDataChanged(ZData::IDataBundle& bundle, ZData::ZDataStatsEventArgs& args);

    void UpdateRangesForUncertainties();
    void UpdateRangesForInfiniteOrNan();
    // Widens the independent lists by the x coordinates and the dependent ones by the y coordinates.
    void UpdateRanges(ZPointEx<double> minimum, ZPointEx<double> maximum);

private:
    void StopWaiting();

    ZTwoDimensionDataRenderAggregator* mPool;
    ZTwoDimensionDataRender* mRenderer;
    ZData::IDataBundle2D* mBundle;
    ZStatisticsInfo mIndependentStatistics;
    ZStatisticsInfo mDependentStatistics;
    bool mWaiting = false;
};
