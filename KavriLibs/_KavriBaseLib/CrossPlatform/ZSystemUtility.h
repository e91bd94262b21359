#pragma once
#include <cstdint>

// A millisecond tick count and a sleep, for device drivers and pollers.
class ZSystemUtility
{
public:
    // Wall-clock milliseconds since the epoch; callers only compare differences.
    static uint64_t GetTickCountMilliseconds();
    static void SleepMilliseconds(unsigned int ms);
};
