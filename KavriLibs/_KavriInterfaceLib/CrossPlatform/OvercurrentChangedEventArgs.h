/*
 * Carries an overcurrent flag in a public field, false until assigned.
 */
#pragma once
#include "ZEventArgs.h"

namespace Vorlan
{
class OvercurrentChangedEventArgs : public ZEventArgs
{
public:
    ~OvercurrentChangedEventArgs() override = default;
    bool overcurrent = false;
};
} // namespace Vorlan
