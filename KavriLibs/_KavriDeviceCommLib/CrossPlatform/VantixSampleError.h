#pragma once

// Why a digital-sensor interface's sample stream stopped; the owner reads it after a failed read.
struct VantixSampleError
{
    enum Enum : long
    {
        None = 0,
        StreamRead = 1,
        // The read failed with the port reporting status 2, or the device marked its FIFO overflowed.
        DeviceOverflow = 2,
        QueueFull = 3,
        MalformedStream = 4
    };
};
