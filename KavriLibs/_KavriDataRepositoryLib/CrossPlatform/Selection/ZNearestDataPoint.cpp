/*
 * Starting a search just records whether a bundle is set.
 */
#include "ZNearestDataPoint.h"

void ZNearestDataPoint::StartFindNearestDataPoint(double, double, double, double, bool)
{
    mSearching = mBundle != nullptr;
}
