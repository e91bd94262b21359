#include "EventPump.h"
#include "ZRecursiveReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Long enough for another thread to have reached a lock it waits on.
constexpr auto Settle = 50ms;

// Waits for `done`; a thread that never gets there is stuck on a lock, which ends the run rather than the
// test hanging.
void Await(const std::atomic<bool>& done)
{
    if (!KavriTest::PumpUntil([&] { return done.load(); }, 10000))
    {
        ADD_FAILURE() << "a thread still waits on a lock";
        std::abort();
    }
}

void WaitFor(const std::atomic<bool>& done, std::thread& thread)
{
    Await(done);
    thread.join();
}

// A thread that reads `lock` and then sets `in`.
std::thread Reader(ZRecursiveReadWriteLock& lock, std::atomic<bool>& in)
{
    return std::thread(
        [&]
        {
            ZReadLocker read(&lock);
            in = true;
        });
}

// A writer waiting keeps new readers out; a thread that already reads must still get its next take.
TEST(RecursiveReadWriteLockTest, AReaderTakesItAgainWhileAWriterWaitsAndTheWriterGetsInAfterItsLastTake)
{
    ZRecursiveReadWriteLock lock;
    std::atomic<bool> outerHeld{false};
    std::atomic<bool> writerStarted{false};
    std::atomic<bool> innerTaken{false};
    std::atomic<bool> writerIn{false};
    std::atomic<bool> release{false};
    std::atomic<bool> released{false};
    std::thread reader(
        [&]
        {
            ZReadLocker outer(&lock);
            outerHeld = true;
            while (!writerStarted)
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(Settle);
            {
                ZReadLocker inner(&lock);
                ZReadLocker innermost(&lock);
            }
            innerTaken = true;
            while (!release)
                std::this_thread::sleep_for(1ms);
            outer.Unlock();
            released = true;
        });
    Await(outerHeld);
    std::thread writer(
        [&]
        {
            writerStarted = true;
            ZWriteLocker write(&lock);
            writerIn = true;
        });
    Await(innerTaken);
    std::this_thread::sleep_for(Settle);
    EXPECT_FALSE(writerIn) << "the writer got in while the first take was held";
    release = true;
    WaitFor(released, reader);
    WaitFor(writerIn, writer);
}

TEST(RecursiveReadWriteLockTest, AWriterTakesItAgainToWriteAndToReadAndKeepsReadersOutUntilItsLastTake)
{
    ZRecursiveReadWriteLock lock;
    std::atomic<bool> readerIn{false};
    ZWriteLocker outer(&lock);
    ZWriteLocker again(&lock);
    ZReadLocker reading(&lock);
    std::thread reader = Reader(lock, readerIn);
    std::this_thread::sleep_for(Settle);
    EXPECT_FALSE(readerIn);
    reading.Unlock();
    again.Unlock();
    std::this_thread::sleep_for(Settle);
    EXPECT_FALSE(readerIn) << "the reader got in while the first take was held";
    outer.Unlock();
    WaitFor(readerIn, reader);
    // Taken again after its release, the lock holds as before.
    outer.Relock();
    readerIn = false;
    std::thread second = Reader(lock, readerIn);
    std::this_thread::sleep_for(Settle);
    EXPECT_FALSE(readerIn);
    outer.Unlock();
    WaitFor(readerIn, second);
}

TEST(RecursiveReadWriteLockTest, ReadersOfTwoThreadsHoldItAtOnceAndANullLockHoldsNothing)
{
    ZRecursiveReadWriteLock lock;
    ZReadLocker mine(&lock);
    std::atomic<bool> theirsIn{false};
    std::thread other(
        [&]
        {
            ZReadLocker theirs(&lock);
            ZReadLocker again(&lock);
            theirsIn = true;
        });
    WaitFor(theirsIn, other);
    ZReadLocker nothing(nullptr);
    ZWriteLocker nothingToWrite(nullptr);
    nothing.Unlock();
    nothingToWrite.Relock();
}

// Each thread lists the locks it reads; undone out of the order taken, every one ends free.
TEST(RecursiveReadWriteLockTest, ManyLocksReadAtOnceAreEachFreeAfterTheirLastTakeInAnyOrder)
{
    constexpr int Count = 40;
    std::vector<std::unique_ptr<ZRecursiveReadWriteLock>> locks;
    for (int i = 0; i < Count; ++i)
        locks.push_back(std::make_unique<ZRecursiveReadWriteLock>());
    // One take of each, and more of the first seven.
    for (int i = 0; i < Count; ++i)
        locks[size_t(i)]->LockForRead();
    for (int i = 0; i < Count; ++i)
        locks[size_t(i % 7)]->LockForRead();
    for (int i = Count - 1; i >= 0; i -= 2)
        locks[size_t(i)]->Unlock();
    for (int i = 0; i < Count; i += 2)
        locks[size_t(i)]->Unlock();
    for (int i = 0; i < Count; ++i)
        locks[size_t(i % 7)]->Unlock();
    std::atomic<bool> written{false};
    std::thread writer(
        [&]
        {
            for (auto& lock : locks)
                ZWriteLocker write(lock.get());
            written = true;
        });
    WaitFor(written, writer);
}
} // namespace
