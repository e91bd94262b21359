#pragma once

// A stored call that receives its argument at call time.
template <typename A> class ICallbackWithOutput
{
public:
    virtual ~ICallbackWithOutput() = default;
    virtual void Invoke(A a) = 0;
    virtual ICallbackWithOutput* Clone() const = 0;
};
