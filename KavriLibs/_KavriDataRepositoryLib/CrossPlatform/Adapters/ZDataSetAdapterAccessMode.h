#pragma once

// Which view of a data set a data-set adapter reads.
struct ZDataSetAdapterAccessMode
{
    enum Enum : int
    {
        Normal = 0,
        // The last complete frame of double-buffered collection.
        CompletedBuffer = 1,
        // All the data, ignoring the replay limit.
        FullReplay = 2
    };
};
