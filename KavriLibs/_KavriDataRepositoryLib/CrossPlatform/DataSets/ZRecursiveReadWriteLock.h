#pragma once
#include <QReadWriteLock>
#include <atomic>

// A read-write lock that a thread may take again while it holds it, as the repository's reads and writes
// call one another: a thread that reads may read again, one that writes may write or read again, and each
// take is undone by one Unlock. A thread that reads must not ask to write, which would wait for itself.
// Qt's recursive mode keeps its readers in a hash under a mutex and allocates on each first take; here
// every thread lists the locks it reads itself, so that a take costs one atomic step when nobody writes.
class ZRecursiveReadWriteLock
{
public:
    ZRecursiveReadWriteLock() = default;
    ZRecursiveReadWriteLock(const ZRecursiveReadWriteLock&) = delete;
    ZRecursiveReadWriteLock& operator=(const ZRecursiveReadWriteLock&) = delete;

    void LockForRead();
    void LockForWrite();
    void Unlock();

private:
    QReadWriteLock mLock;
    // The thread that writes, by the address of its list of reads, and how often it has taken the lock.
    std::atomic<const void*> mWriter{nullptr};
    int mWriteDepth = 0;
};

// Holds a lock, for writing or for reading, from its construction until Unlock or its end; holds nothing
// for no lock.
template <bool ForWriting> class ZRecursiveLocker
{
public:
    explicit ZRecursiveLocker(ZRecursiveReadWriteLock* lock) : mLock(lock) { Relock(); }
    ~ZRecursiveLocker() { Unlock(); }
    ZRecursiveLocker(const ZRecursiveLocker&) = delete;
    ZRecursiveLocker& operator=(const ZRecursiveLocker&) = delete;

    void Unlock()
    {
        if (mLocked)
            mLock->Unlock();
        mLocked = false;
    }
    void Relock()
    {
        if (mLock == nullptr || mLocked)
            return;
        if (ForWriting)
            mLock->LockForWrite();
        else
            mLock->LockForRead();
        mLocked = true;
    }

private:
    ZRecursiveReadWriteLock* mLock;
    bool mLocked = false;
};

using ZReadLocker = ZRecursiveLocker<false>;
using ZWriteLocker = ZRecursiveLocker<true>;
