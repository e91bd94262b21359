#pragma once

// A subsystem the application starts, resets (new or opened document) and stops explicitly.
class IMajorSubsystem
{
public:
    virtual void Startup() = 0;
    virtual void Reset() = 0;
    virtual void Shutdown() = 0;
    virtual ~IMajorSubsystem() = default;
};
