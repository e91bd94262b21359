/*
 * Fills the list with one invalid, unitless quantity for each Statistic position, so that the enum
 * can index it from the start.
 */
#include "ZStatisticsInfo.h"
#include "ZDataIdentifiers.h"

#include <limits>

ZStatisticsInfo::ZStatisticsInfo() : dataSetID(ZData::NullSetID)
{
    constexpr double largest = std::numeric_limits<double>::max();
    statistics.reserve(StatisticCount);
    for (int i = 0; i < StatisticCount; ++i)
    {
        const double initial = i == Minimum ? largest : i == Maximum ? -largest : 0.0;
        ZPhysicalQuantity quantity(initial, ZData::UnitType::Unitless);
        quantity.SetValid(false);
        statistics.append(quantity);
    }
}
