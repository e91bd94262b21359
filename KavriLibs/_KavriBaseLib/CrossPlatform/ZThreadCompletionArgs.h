#pragma once

// Base of the result records that workers hand back to their owner's thread.
class ZThreadCompletionArgs
{
public:
    ZThreadCompletionArgs() = default;
    ZThreadCompletionArgs(const ZThreadCompletionArgs&) = default;
    ZThreadCompletionArgs& operator=(const ZThreadCompletionArgs&) = default;
    virtual ~ZThreadCompletionArgs() = default;
};
