/*
 * Binds an object, a method and its own copy of the argument, so the caller's value may change or
 * vanish after construction. The target is not owned.
 */
#pragma once
#include "ICallback.h"
#include <type_traits>

// Calls `void (U::*)(A)` on a target with a copy of an argument held by value.
template <typename T, typename U, typename A> class ZCallback1V : public ICallback
{
public:
    typedef void (U::*Function)(A);
    // Strips reference and const, so a parameter of type const X& is stored as an X.
    typedef std::decay_t<A> Value;

    ZCallback1V(T* target, Function function, const Value& argument)
        : mTarget(target), mFunction(function), mArgument(argument)
    {
    }

    void Invoke() override
    {
        // A fresh copy for each call keeps the stored value intact if the method changes its
        // parameter.
        Value copy(mArgument);
        (static_cast<U*>(mTarget)->*mFunction)(copy);
    }
    ICallback* Clone() const override { return new ZCallback1V(*this); }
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
    Value mArgument;
};
