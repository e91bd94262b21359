#include "ZRecursiveReadWriteLock.h"

#include <QtGlobal>
#include <vector>

namespace
{
struct HeldRead
{
    const ZRecursiveReadWriteLock* lock;
    int takes;
};

// The locks this thread reads, the latest taken last; a thread holds a few at a time.
thread_local std::vector<HeldRead> tHeldReads;

const void* ThisThread()
{
    return &tHeldReads;
}

HeldRead* FindHeldRead(const ZRecursiveReadWriteLock* lock)
{
    for (auto held = tHeldReads.rbegin(); held != tHeldReads.rend(); ++held)
    {
        if (held->lock == lock)
            return &*held;
    }
    return nullptr;
}
} // namespace

// Only this thread stores its own address in mWriter, so a relaxed load tells whether it writes.
void ZRecursiveReadWriteLock::LockForRead()
{
    if (mWriter.load(std::memory_order_relaxed) == ThisThread())
    {
        ++mWriteDepth;
        return;
    }
    if (HeldRead* held = FindHeldRead(this))
    {
        ++held->takes;
        return;
    }
    // Listed before it is taken, so that a failed allocation leaves nothing held.
    tHeldReads.push_back({this, 1});
    mLock.lockForRead();
}

void ZRecursiveReadWriteLock::LockForWrite()
{
    if (mWriter.load(std::memory_order_relaxed) == ThisThread())
    {
        ++mWriteDepth;
        return;
    }
    Q_ASSERT_X(FindHeldRead(this) == nullptr, "ZRecursiveReadWriteLock", "a reader asks to write");
    mLock.lockForWrite();
    mWriter.store(ThisThread(), std::memory_order_relaxed);
    mWriteDepth = 1;
}

void ZRecursiveReadWriteLock::Unlock()
{
    if (mWriter.load(std::memory_order_relaxed) == ThisThread())
    {
        if (--mWriteDepth > 0)
            return;
        mWriter.store(nullptr, std::memory_order_relaxed);
        mLock.unlock();
        return;
    }
    HeldRead* held = FindHeldRead(this);
    Q_ASSERT_X(held != nullptr, "ZRecursiveReadWriteLock", "unlocked by a thread that holds no take");
    if (held == nullptr || --held->takes > 0)
        return;
    tHeldReads.erase(tHeldReads.begin() + (held - tHeldReads.data()));
    mLock.unlock();
}
