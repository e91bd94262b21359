#pragma once
#include "HistogramNearestDataPointFoundArgs.h"
#include "ZNearestDataPointThread.h"

// The worker of the histogram's finder: searches the bars' middles and, for stacked bars that show a second
// series, their tops as well.
class ZNearestDataPointHistogramThread : public ZNearestDataPointThread
{
public:
    typedef ZThreadCompletionCallback<HistogramNearestDataPointFoundArgs> HistogramCompletionCallback;

    ZNearestDataPointHistogramThread() = default;
    // Ends the search before this part of the worker goes.
    ~ZNearestDataPointHistogramThread() override;

    // Takes ownership; null empties the slot.
    void SetHistogramCompletionCallback(HistogramCompletionCallback* callback);

protected:
    // The neighbour flags are not tracked for bars.
    void Report(bool found, bool hasSmallerX, bool hasLargerX) override;
    void SearchAndReport(const ZData::IDataBundle2D& bundle, unsigned int rows) override;

private:
    void ReportHistogram(bool found, bool unadjustedYWanted);

    QMutex mHistogramResultMutex;
    std::unique_ptr<HistogramCompletionCallback> mHistogramCallback;
    QVector<ZDataValue> mXs;
    QVector<ZDataValue> mYs;
    QVector<ZDataValue> mSecondXs;
    QVector<ZDataValue> mSecondYs;
};
