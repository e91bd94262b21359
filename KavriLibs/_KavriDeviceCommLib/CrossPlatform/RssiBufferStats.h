#pragma once

// Count, truncated mean, minimum and maximum of the RSSI values a device's ring holds.
struct RssiBufferStats
{
    int count = 0;
    int average = 0;
    int minimum = 0;
    int maximum = 0;
};
