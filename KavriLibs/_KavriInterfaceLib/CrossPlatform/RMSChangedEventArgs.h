/*
 * Carries an RMS value in a public field, zero until assigned.
 */
#pragma once
#include "ZEventArgs.h"

namespace Vorlan
{
class RMSChangedEventArgs : public ZEventArgs
{
public:
    ~RMSChangedEventArgs() override = default;
    double rms = 0.0;
};
} // namespace Vorlan
