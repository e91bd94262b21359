#pragma once
#include "CQueue.h"

#include <QMutex>

// A driver's sample queue: its sample thread appends, the owner's thread takes.
class LockedByteQueue
{
public:
    explicit LockedByteQueue(long capacity) : mQueue(capacity) {}

    void Clear();
    long Count() const;
    // Appends all `length` bytes when the queue then holds fewer than `limit`; false, appending
    // nothing, otherwise.
    bool AppendBelow(const void* data, long length, long limit);
    // Appends as many of the bytes as fit.
    void Append(const void* data, long length);
    // Takes up to `length` bytes and answers how many it took.
    long Take(void* buffer, long length);

private:
    mutable QMutex mMutex;
    CQueue mQueue;
};
