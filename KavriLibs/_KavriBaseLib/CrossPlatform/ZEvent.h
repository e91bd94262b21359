#pragma once
#include "ZEventArgs.h"
#include "ZEventHandlerHost.h"
#include "ZNullTypelist.h"
#include "ZOneArgEventBase.h"
#include "ZTwoArgEventBase.h"

// The event that owners declare as a public member: raised with (sender, args), or with one argument
// when the second type argument is ZNullTypelist.
template <typename A1, typename A2 = ZNullTypelist> class ZEvent : public ZTwoArgEventBase<A1, A2>
{
};

template <typename A1> class ZEvent<A1, ZNullTypelist> : public ZOneArgEventBase<A1>
{
};

// Builds the delegate for `event.AddDelegate(MakeDelegate(this, &Subscriber::OnSomething))`.
template <typename T, typename U, typename A1, typename A2>
ZTwoArgDelegate<T, U, A1, A2> MakeDelegate(T* subscriber, void (U::*handler)(A1, A2))
{
    return ZTwoArgDelegate<T, U, A1, A2>(subscriber, handler);
}

template <typename T, typename U, typename A>
ZOneArgDelegate<T, U, A> MakeDelegate(T* subscriber, void (U::*handler)(A))
{
    return ZOneArgDelegate<T, U, A>(subscriber, handler);
}
