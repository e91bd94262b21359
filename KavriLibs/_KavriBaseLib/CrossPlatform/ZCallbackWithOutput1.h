#pragma once
#include "ICallbackWithOutput.h"

// Calls `void (U::*)(A)` on a target of class T with the argument given at call time.
template <typename T, typename U, typename A> class ZCallbackWithOutput1 : public ICallbackWithOutput<A>
{
public:
    typedef void (U::*Function)(A);

    ZCallbackWithOutput1(T* target, Function function) : mTarget(target), mFunction(function) {}

    void Invoke(A a) override { (static_cast<U*>(mTarget)->*mFunction)(static_cast<A>(a)); }
    ICallbackWithOutput<A>* Clone() const override { return new ZCallbackWithOutput1(*this); }

private:
    T* mTarget;
    Function mFunction;
};
