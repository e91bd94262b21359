/*
 * Declares a clock without state that answers the hardware clock interface from the running
 * system.
 */
#pragma once
#include "IHardwareClock.h"
#include "ZHighResolutionTimer.h"

// The real clocks.
class SystemHardwareClock : public IHardwareClock
{
public:
    uint64_t TickCountMs() override;
    QDateTime Now() override;
    double HighResolutionMs() override;
    void DelayMs(unsigned int ms) override;
};
