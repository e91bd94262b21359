#pragma once
#include "ZEvent.h"
#include "ZEventHandlerHost.h"

namespace ZData
{
class IDataBundle;
class IDataBundle2D;
class ZFindNearestPointEventArgs;
} // namespace ZData

// Finds the row of a 2-D bundle nearest to a position and raises NearestPointFound with it. This finder
// keeps its bundle and requests but searches nothing, so it never raises the event.
class ZNearestDataPoint : public ZEventHandlerHost
{
public:
    ZEvent<ZData::IDataBundle&, ZData::ZFindNearestPointEventArgs&> NearestPointFound;

    ZNearestDataPoint() = default;
    ~ZNearestDataPoint() override = default;
    ZNearestDataPoint(const ZNearestDataPoint&) = delete;
    ZNearestDataPoint& operator=(const ZNearestDataPoint&) = delete;

    virtual void SetBundle(ZData::IDataBundle2D* bundle) { mBundle = bundle; }
    ZData::IDataBundle2D* GetBundle() const { return mBundle; }
    virtual void StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight, bool flag);
    virtual void StopFindNearestDatapoint() { mSearching = false; }
    bool IsSearching() const { return mSearching; }

private:
    ZData::IDataBundle2D* mBundle = nullptr;
    bool mSearching = false;
};
