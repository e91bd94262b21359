/*
 * Binds an object and an argument-free method into a callback that can be cloned and compared. The
 * target is not owned and must outlive the callback and its clones.
 */
#pragma once
#include "ICallback.h"

// Calls `void (U::*)()` on a target of class T.
template <typename T, typename U> class ZCallback0 : public ICallback
{
public:
    typedef void (U::*Function)();

    ZCallback0(T* target, Function function) : mTarget(target), mFunction(function) {}

    void Invoke() override { (static_cast<U*>(mTarget)->*mFunction)(); }
    ICallback* Clone() const override { return new ZCallback0(*this); }
    // The other callback does the comparison, so its concrete type need not be known here.
    bool IsEqual(const ICallback* other) const override
    {
        return other != nullptr && other->IsEqualTo(mTarget, ZDelegateIdentity::Of(mFunction));
    }
    bool IsEqualTo(const void* target, const ZDelegateIdentity& function) const override
    {
        return target == static_cast<const void*>(mTarget) && function == ZDelegateIdentity::Of(mFunction);
    }

private:
    T* mTarget;
    Function mFunction;
};
