#pragma once
#include "ZDelegateBase.h"

// A stored call that takes no argument at call time.
class ICallback
{
public:
    virtual ~ICallback() = default;
    virtual void Invoke() = 0;
    virtual ICallback* Clone() const = 0;
    // True when `other` calls the same function on the same target.
    virtual bool IsEqual(const ICallback* other) const = 0;
    virtual bool IsEqualTo(const void* target, const ZDelegateIdentity& function) const = 0;
};
