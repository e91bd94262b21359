/*
 * Holds one mutex around each call on the wrapped queue, so appending and taking threads don't
 * interleave inside it.
 */
#include "LockedByteQueue.h"

#include <QMutexLocker>

void LockedByteQueue::Clear()
{
    QMutexLocker lock(&mMutex);
    mQueue.Clear();
}

long LockedByteQueue::Count() const
{
    QMutexLocker lock(&mMutex);
    return mQueue.GetCount();
}

bool LockedByteQueue::AppendBelow(const void* data, long length, long limit)
{
    QMutexLocker lock(&mMutex);
    // The sum must stay below the limit: with 90 queued and a limit of 100, 9 bytes go in and 10
    // are refused.
    if (length < 0 || mQueue.GetCount() + length >= limit)
        return false;
    long added = 0;
    return mQueue.Add(data, length, &added);
}

void LockedByteQueue::Append(const void* data, long length)
{
    QMutexLocker lock(&mMutex);
    long added = 0;
    mQueue.Add(data, length, &added);
}

long LockedByteQueue::Take(void* buffer, long length)
{
    QMutexLocker lock(&mMutex);
    long taken = 0;
    mQueue.Remove(buffer, length, &taken, 1);
    return taken;
}
