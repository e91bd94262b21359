/*
 * Gives the nearest-point finder a worker that searches histogram bars, and turns its results into
 * the shared event. The base class still handles requests, bundle changes and stopping, reaching
 * this worker through GetWorker.
 */
#include "ZNearestDataPointHistogram.h"
#include "IDataBundleHistogram.h"
#include "ZFindNearestPointEventArgs.h"

ZNearestDataPointHistogram::~ZNearestDataPointHistogram()
{
    if (!mHistogramWorker)
        return;
    // ReleaseWorker clears just the base callback, so this one has to be emptied separately,
    // before the thread is stopped.
    mHistogramWorker->SetHistogramCompletionCallback(nullptr);
    ReleaseWorker(*mHistogramWorker);
    mHistogramWorker.reset();
}

void ZNearestDataPointHistogram::StartThread()
{
    mHistogramWorker = std::make_unique<ZNearestDataPointHistogramThread>();
    mHistogramWorker->SetHistogramCompletionCallback(
        new ZNearestDataPointHistogramThread::HistogramCompletionCallback(
            this, &ZNearestDataPointHistogram::OnHistogramNearestDataPointFound, false));
    StartWorker(*mHistogramWorker);
}

void ZNearestDataPointHistogram::OnHistogramNearestDataPointFound(HistogramNearestDataPointFoundArgs args)
{
    DoHistogramNearestDataPointFound(args);
}

void ZNearestDataPointHistogram::DoHistogramNearestDataPointFound(
    const HistogramNearestDataPointFoundArgs& result)
{
    ZData::ZFindNearestPointEventArgs args = MakeFoundArgs(result);
    args.hasSmallerX = false;
    args.hasLargerX = false;
    const auto* histogram = dynamic_cast<const ZData::IDataBundleHistogram*>(GetBundle());
    // Only y is replaced by the bar's unadjusted value; foundY keeps the y that the search
    // compared.
    if (result.unadjustedYWanted && histogram != nullptr)
    {
        ZDataValue x;
        ZDataValue y;
        histogram->GetNonAdjustedDataPoint(unsigned(result.index), x, y);
        args.y = y.GetRealOrNaN();
    }
    RaiseNearestPointFound(args);
}
