#pragma once
#include "ZEventArgs.h"

namespace ZData
{
// Raised when a statistics calculation over a column finished; the statistics carry their results.
class ZDataStatsEventArgs : public ZEventArgs
{
};
} // namespace ZData
