#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>

// The lock under which the calculation threads of one expression evaluate it, a block of rows at a time.
// Threads take it in the order they asked for it, so a holder that leaves between two blocks and asks
// again queues behind a thread already waiting; a plain mutex would mostly let the holder win again. A
// release wakes the next in line only: a calculation has a thread for each of its runs, thousands of which
// may wait here at once.
class ZCalculationEvaluationLock
{
public:
    void lock()
    {
        std::unique_lock<std::mutex> state(mState);
        const unsigned long long ticket = mNextTicket++;
        if (mServing == ticket)
            return;
        Waiter waiter;
        mWaiting.push_back(&waiter);
        waiter.turn.wait(state, [&] { return mServing == ticket; });
        // Every earlier ticket has been served and has left the line.
        mWaiting.pop_front();
    }

    void unlock()
    {
        std::lock_guard<std::mutex> state(mState);
        ++mServing;
        // Told under the lock, the waiter is still there to hear it.
        if (!mWaiting.empty())
            mWaiting.front()->turn.notify_one();
    }

    // How many threads other than the holder wait for their turn.
    unsigned long long Waiting()
    {
        std::lock_guard<std::mutex> state(mState);
        return mNextTicket > mServing + 1 ? mNextTicket - mServing - 1 : 0;
    }
    bool HasWaiting() { return Waiting() > 0; }

    // Between two blocks of the holder: lets the threads that wait take their turn first.
    void LetWaitingIn()
    {
        if (!HasWaiting())
            return;
        unlock();
        lock();
    }

private:
    struct Waiter
    {
        std::condition_variable turn;
    };

    // Guards the two counters and the line; taken only for the few instructions that read or change
    // them, by every thread that takes or leaves the evaluation lock.
    std::mutex mState;
    unsigned long long mNextTicket = 0;
    unsigned long long mServing = 0;
    // The threads waiting for their turn, in the order of their tickets.
    std::deque<Waiter*> mWaiting;
};
