#pragma once
#include <QDateTime>
#include <cstdint>

// The time sources of the hardware manager, injectable so that tests move time by hand.
class IHardwareClock
{
public:
    virtual ~IHardwareClock() = default;
    // Milliseconds of the tick count, compared with stored deadlines.
    virtual uint64_t TickCountMs() = 0;
    virtual QDateTime Now() = 0;
    // Milliseconds of a monotonic clock (the start-point capture of wireless interfaces).
    virtual double HighResolutionMs() = 0;
    virtual void DelayMs(unsigned int ms) = 0;
};
