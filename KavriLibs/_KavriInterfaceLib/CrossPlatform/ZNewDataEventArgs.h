#pragma once
#include "ZEventArgs.h"
#include "ZPointEx.h"

namespace Vorlan
{
// One block of calibrated (time, value) points of a hardware measurement. The points belong to the
// raiser and are valid only while the event runs; a subscriber that keeps them copies them.
class ZNewDataEventArgs : public ZEventArgs
{
public:
    ZNewDataEventArgs(ZPointEx<double>* points, int count) : mPoints(points), mCount(count) {}

    ZPointEx<double>* GetPoints() const { return mPoints; }
    int GetCount() const { return mCount; }

private:
    ZPointEx<double>* mPoints;
    int mCount;
};
} // namespace Vorlan
