/*
 * Reads the system clock and pauses the calling thread, both in milliseconds.
 */
#include "ZSystemUtility.h"

#include <QThread>
#include <sys/time.h>

uint64_t ZSystemUtility::GetTickCountMilliseconds()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    // 2 s and 345678 µs give 2345.
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_usec) / 1000u;
}

void ZSystemUtility::SleepMilliseconds(unsigned int ms)
{
    QThread::usleep(static_cast<unsigned long>(ms) * 1000ul);
}
