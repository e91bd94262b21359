#pragma once
#include "ICallback.h"
#include "ICallbackWithOutput.h"
#include "ZCallback.h"
#include "ZCallbackWithOutput1.h"
#include "ZThreadMessenger.h"
#include "_ThreadWithMessageQueueQT.h"

#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>

// Hands a worker's result to the owner's thread, built on the owner's thread. With `synchronous` set,
// Invoke returns only after the owner's handler has run there, or as soon as this callback is destroyed
// (then the result is dropped and the worker is woken). A result that arrives after destruction never
// reaches the handler.
//
// With A a reference (ZThreadCompletionCallback<ZThreadCompletionArgs&>) the worker's record itself is
// handed over, not a copy: it must stay alive until the handler has run.
template <typename A> class ZThreadCompletionCallback : public ICallbackWithOutput<A>
{
public:
    // Takes ownership of both.
    ZThreadCompletionCallback(ICallbackWithOutput<A>* handler, ZThreadMessenger* messenger, bool synchronous)
        : mState(std::make_shared<State>(handler)), mMessenger(messenger), mSynchronous(synchronous)
    {
    }

    // The usual form: the owner's member function, posted to the calling thread's message queue.
    template <typename T, typename U>
    ZThreadCompletionCallback(T* owner, void (U::*handler)(A), bool synchronous)
        : ZThreadCompletionCallback(new ZCallbackWithOutput1<T, U, A>(owner, handler),
                                    ZThreadMessenger::CreateForCurrentThread(), synchronous)
    {
    }

    ZThreadCompletionCallback(const ZThreadCompletionCallback&) = delete;
    ZThreadCompletionCallback& operator=(const ZThreadCompletionCallback&) = delete;

    ~ZThreadCompletionCallback() override
    {
        {
            std::lock_guard<std::recursive_mutex> lock(mState->mutex);
            mState->closing = true;
            // A handler that destroys its own completion callback is still on the stack: it is deleted
            // when it returns.
            if (mState->handlerDepth == 0)
                delete mState->handler;
            else
                mState->deleteHandlerAfterRun = true;
            mState->handler = nullptr;
        }
        mState->condition.notify_all();
        if (mMessenger != nullptr)
            mMessenger->CancelWork();
    }

    // Worker thread.
    void Invoke(A a) override
    {
        _ThreadWithMessageQueueQT* thread = mMessenger != nullptr ? mMessenger->GetThread() : nullptr;
        if (thread == nullptr)
        {
            // The owner's thread has no message queue: the handler runs here, at once.
            Deliver(mState, a);
            return;
        }
        if (!mSynchronous)
        {
            ZCallback posted(new PostedResult(mState, a));
            mMessenger->PostWork(posted);
            return;
        }
        // Waiting on the owner's own thread would never end: run the handler here instead.
        if (QThread::currentThread() == thread->GetThread())
        {
            Deliver(mState, a);
            return;
        }
        std::shared_ptr<State> state = mState;
        auto slot = std::make_shared<WaitSlot>();
        std::unique_lock<std::recursive_mutex> lock(state->mutex);
        if (state->closing)
            return;
        {
            // Locked before posting, so that the owner cannot finish before we wait.
            ZCallback posted(new PostedResult(state, a, std::make_shared<Relay>(state, slot)));
            mMessenger->PostWork(posted);
        }
        // Woken when the handler has run, when the posted result is dropped on the way (its last copy
        // goes), or when this callback is destroyed.
        state->condition.wait(lock, [&state, &slot] { return slot->done || state->closing; });
    }

    // Owner thread.
    void ReturnThreadCallback(A a) { Deliver(mState, a); }

    // A new callback with a copy of the handler and a fresh messenger to the same thread.
    ICallbackWithOutput<A>* Clone() const override
    {
        ICallbackWithOutput<A>* handler = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(mState->mutex);
            if (mState->handler != nullptr)
                handler = mState->handler->Clone();
        }
        ZThreadMessenger* messenger =
            mMessenger != nullptr ? new ZThreadMessenger(mMessenger->GetThread()) : nullptr;
        return new ZThreadCompletionCallback(handler, messenger, mSynchronous);
    }

    bool IsSynchronous() const { return mSynchronous; }
    ZThreadMessenger* GetMessenger() const { return mMessenger; }

private:
    // Shared with the posted calls, so that a call arriving after destruction finds the callback closed.
    struct State
    {
        explicit State(ICallbackWithOutput<A>* h) : handler(h) {}
        ~State() { delete handler; }

        std::recursive_mutex mutex;
        std::condition_variable_any condition;
        ICallbackWithOutput<A>* handler;
        bool closing = false;
        int handlerDepth = 0;
        bool deleteHandlerAfterRun = false;
    };

    typedef std::conditional_t<std::is_reference<A>::value, std::remove_reference_t<A>*, std::decay_t<A>>
        Stored;

    static Stored Store(A a)
    {
        if constexpr (std::is_reference<A>::value)
            return &a;
        else
            return a;
    }

    static void Deliver(const std::shared_ptr<State>& state, A a)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(state->mutex);
            ICallbackWithOutput<A>* handler = state->handler;
            if (!state->closing && handler != nullptr)
            {
                ++state->handlerDepth;
                struct Reset
                {
                    State* s;
                    ICallbackWithOutput<A>* h;
                    ~Reset()
                    {
                        if (--s->handlerDepth == 0 && s->deleteHandlerAfterRun)
                        {
                            s->deleteHandlerAfterRun = false;
                            delete h;
                        }
                    }
                } reset{state.get(), handler};
                handler->Invoke(static_cast<A>(a));
            }
        }
        state->condition.notify_all();
    }

    struct WaitSlot
    {
        bool done = false; // guarded by the state's mutex
    };

    // Shared by the copies of one posted result of a waiting worker; the last copy to go releases it.
    class Relay
    {
    public:
        Relay(const std::shared_ptr<State>& state, const std::shared_ptr<WaitSlot>& slot)
            : mState(state), mSlot(slot)
        {
        }
        Relay(const Relay&) = delete;
        Relay& operator=(const Relay&) = delete;
        ~Relay() { Release(); }

        void Release()
        {
            {
                std::lock_guard<std::recursive_mutex> lock(mState->mutex);
                if (mSlot->done)
                    return;
                mSlot->done = true;
            }
            mState->condition.notify_all();
        }

    private:
        std::shared_ptr<State> mState;
        std::shared_ptr<WaitSlot> mSlot;
    };

    // The call posted to the owner's thread: the shared state and the result (or a pointer to it).
    class PostedResult : public ICallback
    {
    public:
        PostedResult(const std::shared_ptr<State>& state, A a, std::shared_ptr<Relay> relay = nullptr)
            : mState(state), mValue(Store(a)), mRelay(std::move(relay))
        {
        }

        void Invoke() override
        {
            if constexpr (std::is_reference<A>::value)
                Deliver(mState, *mValue);
            else
            {
                Stored copy(mValue);
                Deliver(mState, copy);
            }
            if (mRelay)
                mRelay->Release();
        }
        ICallback* Clone() const override { return new PostedResult(*this); }
        bool IsEqual(const ICallback* other) const override
        {
            return other != nullptr && other->IsEqualTo(mState.get(), ZDelegateIdentity());
        }
        bool IsEqualTo(const void* target, const ZDelegateIdentity& function) const override
        {
            return target == mState.get() && function == ZDelegateIdentity();
        }

    private:
        std::shared_ptr<State> mState;
        Stored mValue;
        std::shared_ptr<Relay> mRelay;
    };

    std::shared_ptr<State> mState;
    ZThreadMessenger* mMessenger;
    bool mSynchronous;
};
