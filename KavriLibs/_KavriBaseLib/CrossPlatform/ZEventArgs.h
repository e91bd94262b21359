#pragma once

// Base of every event-argument class.
class ZEventArgs
{
public:
    ZEventArgs() = default;
    ZEventArgs(const ZEventArgs&) = default;
    ZEventArgs& operator=(const ZEventArgs&) = default;
    virtual ~ZEventArgs();

    // Passed by events that carry no data.
    static const ZEventArgs Empty;
};
