#pragma once
#include <QMutex>
#include <QWaitCondition>

#include <cstdint>
#include <memory>

// Time as the BLE layer sees it: a monotonic millisecond tick for waits, polls and expiry, and the
// wall clock for the sensors' time synchronisation. Tests install a clock of their own.
class BLEClock
{
public:
    virtual ~BLEClock() = default;

    virtual uint64_t NowMs();
    // Milliseconds since 1970, rounded to the nearest.
    virtual int64_t WallTimeMs();
    virtual void SleepMs(int ms);
    // Waits on `condition`, whose `mutex` the caller holds, until it is woken or `deadlineMs` has
    // passed; wake-ups may be spurious, so callers re-check what they wait for.
    virtual void WaitUntil(QWaitCondition& condition, QMutex& mutex, uint64_t deadlineMs);

    static std::shared_ptr<BLEClock> Instance();
    // A null clock restores the system's.
    static void Install(std::shared_ptr<BLEClock> clock);
};
