#pragma once
#include "NearestDataPointFoundArgs.h"
#include "ZEvent.h"
#include "ZEventHandlerHost.h"
#include "ZNearestDataPointThread.h"

#include <memory>

namespace ZData
{
class IDataBundle;
class IDataBundle2D;
class ZBundleDataChangedEventArgs;
class ZFindNearestPointEventArgs;
} // namespace ZData

// Finds the row of a 2-D bundle nearest to a position on a worker thread and raises NearestPointFound
// with it on the thread that asked. The worker is made by the first request and lives as long as the finder.
class ZNearestDataPoint : public ZEventHandlerHost
{
public:
    ZEvent<ZData::IDataBundle&, ZData::ZFindNearestPointEventArgs&> NearestPointFound;

    ZNearestDataPoint() = default;
    ~ZNearestDataPoint() override;
    ZNearestDataPoint(const ZNearestDataPoint&) = delete;
    ZNearestDataPoint& operator=(const ZNearestDataPoint&) = delete;

    virtual void SetBundle(ZData::IDataBundle2D* bundle) { mBundle = bundle; }
    ZData::IDataBundle2D* GetBundle() const { return mBundle; }
    // Returns at once; a request during a search replaces it and is searched from the first row. A request
    // after StopFindNearestDatapoint starts the worker again.
    virtual void StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight, bool flag);
    virtual void StopFindNearestDatapoint();
    virtual void OnBundleDataChanged(ZData::IDataBundle& bundle, ZData::ZBundleDataChangedEventArgs& args);
    void OnNearestDataPointFound(NearestDataPointFoundArgs args);

    // The pause after each block of rows, for measurements; null restores the default sleep.
    void SetBlockPause(ZNearestDataPointThread::BlockPause pause);
    // Null until the first request.
    virtual ZNearestDataPointThread* GetWorker() const { return mWorker.get(); }

protected:
    virtual void SendBundleDataToThread();
    virtual void StartThread();
    void StartWorker(ZNearestDataPointThread& worker);
    void ReleaseWorker(ZNearestDataPointThread& worker);
    void DoNearestDataPointFound(int index, double x, double y, double spare1, double spare2, bool found,
                                 bool flag, bool hasSmallerX, bool hasLargerX);
    // The event's fields from a result: the found x and y go in twice.
    static ZData::ZFindNearestPointEventArgs MakeFoundArgs(const NearestDataPointFoundArgs& result);
    // Raises NearestPointFound with the bundle as its sender.
    void RaiseNearestPointFound(ZData::ZFindNearestPointEventArgs& args);

private:
    std::unique_ptr<ZNearestDataPointThread> mWorker;
    ZData::IDataBundle2D* mBundle = nullptr;
    ZNearestDataPointThread::BlockPause mPause;
    // The bundle whose data changes the finder hears.
    ZData::IDataBundle2D* mHeardBundle = nullptr;
};
