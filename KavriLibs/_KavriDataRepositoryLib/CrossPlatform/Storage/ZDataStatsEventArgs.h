#pragma once
#include "ZEventArgs.h"
#include "ZStatisticsInfo.h"

namespace ZData
{
// Raised when a statistics calculation over a column finished; the record carries its results.
class ZDataStatsEventArgs : public ZEventArgs
{
public:
    ZStatisticsInfo info;
};
} // namespace ZData
