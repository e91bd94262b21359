#pragma once
#include "HistogramNearestDataPointFoundArgs.h"
#include "ZNearestDataPoint.h"
#include "ZNearestDataPointHistogramThread.h"

#include <memory>

// Finds the bar of a histogram bundle nearest to a position; it is handed the histogram's interface
// through SetBundle and reads the bars through the histogram's own range reads.
class ZNearestDataPointHistogram : public ZNearestDataPoint
{
public:
    ZNearestDataPointHistogram() = default;
    ~ZNearestDataPointHistogram() override;

    ZNearestDataPointThread* GetWorker() const override { return mHistogramWorker.get(); }
    void OnHistogramNearestDataPointFound(HistogramNearestDataPointFoundArgs args);

protected:
    void StartThread() override;
    void DoHistogramNearestDataPointFound(const HistogramNearestDataPointFoundArgs& result);

private:
    std::unique_ptr<ZNearestDataPointHistogramThread> mHistogramWorker;
};
