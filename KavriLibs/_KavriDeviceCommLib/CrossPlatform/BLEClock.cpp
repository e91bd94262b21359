/*
 * Supplies the BLE layer's time from Qt's timers and ZHighResolutionTimer, through one replaceable
 * instance that a mutex guards.
 */
#include "BLEClock.h"

#include "ZHighResolutionTimer.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <cmath>

namespace
{
QMutex sClockMutex;

std::shared_ptr<BLEClock>& Installed()
{
    static std::shared_ptr<BLEClock> clock = std::make_shared<BLEClock>();
    return clock;
}

const QElapsedTimer& Monotonic()
{
    // Starts at the first call, so only differences between ticks mean anything.
    static const QElapsedTimer timer = []
    {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer;
}
} // namespace

uint64_t BLEClock::NowMs()
{
    return uint64_t(Monotonic().elapsed());
}

int64_t BLEClock::WallTimeMs()
{
    return std::llround(ZHighResolutionTimer::GetCurrentTimeInMs());
}

void BLEClock::SleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void BLEClock::WaitUntil(QWaitCondition& condition, QMutex& mutex, uint64_t deadlineMs)
{
    const uint64_t now = NowMs();
    // Guards the unsigned subtraction: at 1000 with a deadline of 1250 it waits 250 ms, while a
    // passed deadline returns at once.
    if (now < deadlineMs)
        condition.wait(&mutex, static_cast<unsigned long>(deadlineMs - now));
}

std::shared_ptr<BLEClock> BLEClock::Instance()
{
    QMutexLocker lock(&sClockMutex);
    return Installed();
}

void BLEClock::Install(std::shared_ptr<BLEClock> clock)
{
    // Callers that already hold the previous clock keep it alive and go on using it.
    QMutexLocker lock(&sClockMutex);
    Installed() = clock ? std::move(clock) : std::make_shared<BLEClock>();
}
