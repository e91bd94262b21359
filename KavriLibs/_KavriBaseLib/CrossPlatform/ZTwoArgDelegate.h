/*
 * Binds a subscriber and one of its two-argument member functions into an object that an event can
 * store and call without knowing the subscriber's type.
 */
#pragma once
#include "ZDelegateBase.h"
#include "ZEventHandlerHost.h"

template <typename A1, typename A2> class ZTwoArgDelegateBase : public ZDelegateBase
{
public:
    ZTwoArgDelegateBase(ZEventHandlerHost* host, const ZDelegateIdentity& identity)
        : ZDelegateBase(host, identity, DefaultName())
    {
    }
    // The event stores this copy, so the delegate passed to it may be a temporary.
    virtual ZTwoArgDelegateBase* Clone() const = 0;
    virtual void Invoke(A1 sender, A2 args) = 0;
};

// Calls `void (U::*)(A1, A2)` on a subscriber of class T (T derives from ZEventHandlerHost and from U).
template <typename T, typename U, typename A1, typename A2>
class ZTwoArgDelegate : public ZTwoArgDelegateBase<A1, A2>
{
public:
    typedef void (U::*Handler)(A1, A2);

    ZTwoArgDelegate(T* subscriber, Handler handler)
        : ZTwoArgDelegateBase<A1, A2>(static_cast<ZEventHandlerHost*>(subscriber),
                                      ZDelegateIdentity::Of(handler)),
          mHandler(handler)
    {
    }

    ZTwoArgDelegateBase<A1, A2>* Clone() const override { return new ZTwoArgDelegate(*this); }

    void Invoke(A1 sender, A2 args) override
    {
        // Undoes the constructor's upcast; static_cast adjusts the address if the host is not T's
        // first base and keeps null as null, in which case the call is skipped.
        T* target = static_cast<T*>(this->GetHost());
        if (target != nullptr)
            (static_cast<U*>(target)->*mHandler)(static_cast<A1>(sender), static_cast<A2>(args));
    }

private:
    Handler mHandler;
};
