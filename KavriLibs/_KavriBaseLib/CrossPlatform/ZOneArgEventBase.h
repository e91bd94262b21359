/*
 * Keeps clones of the delegates it is given, so callers may pass temporaries, and calls them in
 * index order; an empty slot is skipped unless the scope has stopped.
 */
#pragma once
#include "ZEventBase.h"
#include "ZOneArgDelegate.h"

template <typename A> class ZOneArgEventBase : public ZEventBase
{
public:
    // A second subscription of the same host and handler is ignored.
    void AddDelegate(const ZOneArgDelegateBase<A>& delegate) { AddClone(delegate.Clone()); }
    void RemoveDelegate(const ZOneArgDelegateBase<A>& delegate) { RemoveEqual(delegate); }

    void Raise(A a)
    {
        if (!HasDelegates())
            return;
        RaiseScope scope(*this);
        for (int i = 0; i < scope.Count(); ++i)
        {
            ZDelegateBase* delegate = scope.Take(i);
            if (delegate == nullptr)
            {
                if (scope.Stopped())
                    break;
                continue;
            }
            PinGuard pin(delegate);
            // The cast lets an rvalue-reference A bind again, since the named parameter is an
            // lvalue.
            static_cast<ZOneArgDelegateBase<A>*>(delegate)->Invoke(static_cast<A>(a));
        }
    }
};
