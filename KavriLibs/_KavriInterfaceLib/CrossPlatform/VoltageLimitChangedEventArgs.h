/*
 * Event payload carrying a voltage limit, 0.0 until it is set.
 */
#pragma once
#include "ZEventArgs.h"

namespace Vorlan
{
class VoltageLimitChangedEventArgs : public ZEventArgs
{
public:
    ~VoltageLimitChangedEventArgs() override = default;
    double limit = 0.0;
};
} // namespace Vorlan
