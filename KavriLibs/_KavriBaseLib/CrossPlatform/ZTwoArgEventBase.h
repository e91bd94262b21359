#pragma once
#include "ZEventBase.h"
#include "ZTwoArgDelegate.h"

template <typename A1, typename A2> class ZTwoArgEventBase : public ZEventBase
{
public:
    // A second subscription of the same host and handler is ignored.
    void AddDelegate(const ZTwoArgDelegateBase<A1, A2>& delegate) { AddClone(delegate.Clone()); }
    void RemoveDelegate(const ZTwoArgDelegateBase<A1, A2>& delegate) { RemoveEqual(delegate); }

    // A delegate whose handler ignores every raise for another key than `key` (see ZEventBase).
    void AddKeyedDelegate(const ZTwoArgDelegateBase<A1, A2>& delegate, const QUuid& key)
    {
        AddClone(delegate.Clone(), &key);
    }
    void RekeyDelegate(const ZTwoArgDelegateBase<A1, A2>& delegate, const QUuid& key)
    {
        RekeyEqual(delegate, key);
    }

    void Raise(A1 sender, A2 args)
    {
        if (!HasDelegates())
            return;
        RaiseScope scope(*this);
        Call(scope, sender, args);
    }

    // A raise about the one thing `key` names: keyed delegates of other keys are not called.
    void RaiseFor(const QUuid& key, A1 sender, A2 args)
    {
        if (!HasDelegates())
            return;
        RaiseScope scope(*this, key);
        Call(scope, sender, args);
    }

private:
    void Call(RaiseScope& scope, A1 sender, A2 args)
    {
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
            static_cast<ZTwoArgDelegateBase<A1, A2>*>(delegate)->Invoke(static_cast<A1>(sender),
                                                                        static_cast<A2>(args));
        }
    }
};
