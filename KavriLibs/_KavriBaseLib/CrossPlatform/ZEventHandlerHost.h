#pragma once
#include <map>

class ZEventBase;

// Base of every subscriber: its subscriptions end when it is destroyed.
//
// Threads: subscribing, unsubscribing, raising and destroying hosts or events may happen on different
// threads; the bookkeeping is guarded by one process-wide mutex that is never held while a handler runs.
// When a host's destructor returns, none of its handlers runs any more and none will start: a call already
// running on another thread is waited for (so such a handler must not block on the destroying thread).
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
