/*
 * Describes one input's adapter change for event handlers: which input, which adapter type, and
 * the tokens before the change and asked for. Nothing in it can be changed after construction.
 */
#pragma once
#include "ZAdapterToken.h"
#include "ZEventArgs.h"

namespace ZData
{
class ZInputAdapterChangedEventArgs : public ZEventArgs
{
public:
    ZInputAdapterChangedEventArgs(unsigned int input, unsigned int adapterType, const ZAdapterToken& before,
                                  const ZAdapterToken& requested)
        : mInput(input), mAdapterType(adapterType), mBefore(before), mRequested(requested)
    {
    }
    unsigned int GetInputIndex() const { return mInput; }
    unsigned int GetAdapterType() const { return mAdapterType; }
    const ZAdapterToken& GetPriorToken() const { return mBefore; }
    const ZAdapterToken& GetRequestedToken() const { return mRequested; }

private:
    unsigned int mInput;
    unsigned int mAdapterType;
    // Both tokens are copies, so references from the getters are valid only while this object
    // lives.
    ZAdapterToken mBefore;
    ZAdapterToken mRequested;
};
} // namespace ZData
