/*
 * Binds an object, a method and the address of an argument, so each call sees the argument's
 * current value. Neither target nor argument is owned.
 */
#pragma once
#include "ICallback.h"
#include <type_traits>

// Calls `void (U::*)(A)` on a target with an argument held by reference: the caller's object must
// outlive the callback.
template <typename T, typename U, typename A> class ZCallback1 : public ICallback
{
public:
    typedef void (U::*Function)(A);
    // Drops the reference, as a pointer to a reference is not allowed.
    typedef std::remove_reference_t<A> Value;

    ZCallback1(T* target, Function function, Value& argument)
        : mTarget(target), mFunction(function), mArgument(&argument)
    {
    }

    void Invoke() override { (static_cast<U*>(mTarget)->*mFunction)(*mArgument); }
    // The clone points to the same argument object.
    ICallback* Clone() const override { return new ZCallback1(*this); }
    bool IsEqual(const ICallback* other) const override
    {
        return other != nullptr && other->IsEqualTo(mTarget, ZDelegateIdentity::Of(mFunction));
    }
    // The argument takes no part: same target and method means equal.
    bool IsEqualTo(const void* target, const ZDelegateIdentity& function) const override
    {
        return target == static_cast<const void*>(mTarget) && function == ZDelegateIdentity::Of(mFunction);
    }

private:
    T* mTarget;
    Function mFunction;
    Value* mArgument;
};
