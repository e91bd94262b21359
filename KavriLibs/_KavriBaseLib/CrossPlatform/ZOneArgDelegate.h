/*
 * Binds a one-argument member function to its subscriber, behind a base class that lets an event
 * copy and call it without knowing the subscriber's type.
 */
#pragma once
#include "ZDelegateBase.h"
#include "ZEventHandlerHost.h"

template <typename A> class ZOneArgDelegateBase : public ZDelegateBase
{
public:
    ZOneArgDelegateBase(ZEventHandlerHost* host, const ZDelegateIdentity& identity)
        : ZDelegateBase(host, identity, DefaultName())
    {
    }
    virtual ZOneArgDelegateBase* Clone() const = 0;
    virtual void Invoke(A a) = 0;
};

// Calls `void (U::*)(A)` on a subscriber of class T (T derives from ZEventHandlerHost and from U).
template <typename T, typename U, typename A> class ZOneArgDelegate : public ZOneArgDelegateBase<A>
{
public:
    typedef void (U::*Handler)(A);

    ZOneArgDelegate(T* subscriber, Handler handler)
        : ZOneArgDelegateBase<A>(static_cast<ZEventHandlerHost*>(subscriber), ZDelegateIdentity::Of(handler)),
          mHandler(handler)
    {
    }

    ZOneArgDelegateBase<A>* Clone() const override { return new ZOneArgDelegate(*this); }

    void Invoke(A a) override
    {
        // A null host stays null through the cast and the call is skipped. A non-null host must
        // really be a T, since static_cast does not check.
        T* target = static_cast<T*>(this->GetHost());
        if (target != nullptr)
            (static_cast<U*>(target)->*mHandler)(static_cast<A>(a));
    }

private:
    Handler mHandler;
};
