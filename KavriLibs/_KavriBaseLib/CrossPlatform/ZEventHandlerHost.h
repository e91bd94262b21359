#pragma once
#include <map>

class ZEventBase;

// Base of every subscriber: its subscriptions end when it is destroyed.
//
// Threads: subscribing, unsubscribing, raising and destroying hosts may happen on different threads; no
// lock is held while a handler runs. When a host's destructor returns, none of its handlers runs any more
// and none will start:
// - a call running on the destroying thread itself (a handler that destroys its own host) is not waited
//   for; it finishes after the destructor returns and must not touch the host any more;
// - a call running on another thread is waited for. Meanwhile the destroying thread runs the work posted
//   to its own message queue, so a handler that hands something to the destroying thread and waits for it
//   (a synchronous ZThreadCompletionCallback, a posted call) completes instead of deadlocking. A handler
//   must not wait for anything else the destroying thread would do, such as a lock it holds.
// A derived class whose events are raised on other threads should call DisconnectAllEvents() first in its
// own destructor, because by the time this base destructor runs, the derived part is already gone.
class ZEventHandlerHost
{
public:
    ZEventHandlerHost() = default;
    // Subscriptions belong to the object, not to its value: copies start without any.
    ZEventHandlerHost(const ZEventHandlerHost&) {}
    ZEventHandlerHost& operator=(const ZEventHandlerHost&) { return *this; }
    virtual ~ZEventHandlerHost();

protected:
    // Ends every subscription of this host now (see the class comment).
    void DisconnectAllEvents();

private:
    friend class ZEventBase;
    std::map<ZEventBase*, ZEventBase*> mEvents;
};
