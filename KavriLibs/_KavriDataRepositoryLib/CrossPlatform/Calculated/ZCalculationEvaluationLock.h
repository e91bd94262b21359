#pragma once
#include <condition_variable>
#include <mutex>

// The lock under which the calculation threads of one expression evaluate it, a block of rows at a time.
// Threads take it in the order they asked for it, so a holder that leaves between two blocks and asks
// again queues behind a thread already waiting; a plain mutex would mostly let the holder win again.
class ZCalculationEvaluationLock
{
public:
    void lock()
    {
        std::unique_lock<std::mutex> state(mState);
        const unsigned long long ticket = mNextTicket++;
        mTurn.wait(state, [&] { return mServing == ticket; });
    }

    void unlock()
    {
        {
            std::lock_guard<std::mutex> state(mState);
            ++mServing;
        }
        mTurn.notify_all();
    }

    // Whether a thread other than the holder waits for its turn.
    bool HasWaiting()
    {
        std::lock_guard<std::mutex> state(mState);
        return mNextTicket > mServing + 1;
    }

    // Between two blocks of the holder: lets the threads that wait take their turn first.
    void LetWaitingIn()
    {
        if (!HasWaiting())
            return;
        unlock();
        lock();
    }

private:
    // Guards the two counters; taken only for the few instructions that read or change them, by every
    // thread that takes or leaves the evaluation lock.
    std::mutex mState;
    std::condition_variable mTurn;
    unsigned long long mNextTicket = 0;
    unsigned long long mServing = 0;
};
