/*
 * Forwards each clock call to the system utilities, Qt's local date and time or the
 * high-resolution timer, keeping no state.
 */
#include "SystemHardwareClock.h"
#include "ZSystemUtility.h"

uint64_t SystemHardwareClock::TickCountMs()
{
    return ZSystemUtility::GetTickCountMilliseconds();
}

QDateTime SystemHardwareClock::Now()
{
    return QDateTime::currentDateTime();
}

double SystemHardwareClock::HighResolutionMs()
{
    return ZHighResolutionTimer::GetCurrentTimeInMs();
}

void SystemHardwareClock::DelayMs(unsigned int ms)
{
    ZSystemUtility::SleepMilliseconds(ms);
}
