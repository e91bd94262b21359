#pragma once
#include <cstdint>

namespace Vorlan
{
class IInterfaceChannel;
}

// One digital event of a timer channel.
struct DigitalEventRecord
{
    enum Kind : uint8_t
    {
        Blocked = 1,
        Unblocked = 2,
        ValueEvent = 3
    };

    double time = 0.0; // seconds
    int32_t value = 0; // the counted value of a value event
    Vorlan::IInterfaceChannel* channel = nullptr;
    uint8_t kind = 0;
};
