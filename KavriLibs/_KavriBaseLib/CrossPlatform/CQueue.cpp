/*
 * Keeps bytes in a ring: adding advances mWrite, removing advances mRead, and both return to
 * mStart on reaching mEnd. The two pointers are equal when the ring is empty and also when it is
 * full, so mCount alone tells these states apart and must change with every transfer.
 */
#include "CQueue.h"
#include <algorithm>
#include <cstring>

CQueue::CQueue(long capacity)
    : mStart(nullptr), mWrite(nullptr), mRead(nullptr), mEnd(nullptr), mCapacity(std::max(capacity, 0L)),
      mCount(0)
{
    // A capacity of 0 still allocates a byte, but mEnd then equals mStart and both Add methods
    // store nothing.
    mStart = new unsigned char[static_cast<size_t>(mCapacity > 0 ? mCapacity : 1)];
    mEnd = mStart + mCapacity;
    mWrite = mStart;
    mRead = mStart;
}

CQueue::~CQueue()
{
    delete[] mStart;
}

void CQueue::Clear()
{
    mWrite = mStart;
    mRead = mStart;
    mCount = 0;
}

bool CQueue::Add(unsigned char byte)
{
    if (mCount >= mCapacity)
        return false;
    *mWrite++ = byte;
    if (mWrite == mEnd)
        mWrite = mStart;
    ++mCount;
    return true;
}

bool CQueue::Add(const void* data, long n, long* added)
{
    const long wanted = (data != nullptr && n > 0) ? n : 0;
    const long toAdd = std::min(wanted, mCapacity - mCount);
    const unsigned char* src = static_cast<const unsigned char*>(data);
    long done = 0;
    // At most two runs: up to the buffer end, then from the start.
    while (done < toAdd)
    {
        // With capacity 8, five bytes held and mWrite at offset 6, adding 5 stores 3: two at the
        // end, one at the start. Then *added is 3 and the result is false.
        const long run = std::min(toAdd - done, static_cast<long>(mEnd - mWrite));
        std::memcpy(mWrite, src + done, static_cast<size_t>(run));
        mWrite += run;
        if (mWrite == mEnd)
            mWrite = mStart;
        done += run;
    }
    mCount += done;
    if (added != nullptr)
        *added = done;
    return done == wanted;
}

bool CQueue::Remove(unsigned char* out)
{
    if (out == nullptr || mCount == 0)
        return false;
    *out = *mRead++;
    if (mRead == mEnd)
        mRead = mStart;
    --mCount;
    return true;
}

bool CQueue::Remove(void* dest, long n, long* removed, int unit)
{
    const long unitSize = unit > 0 ? unit : 1;
    long toTake = (dest != nullptr && n > 0) ? std::min(n, mCount) : 0;
    // With 7 bytes held, a request for 10 in units of 4 takes 4 and leaves 3 queued, so a partly
    // arrived unit is never split.
    toTake -= toTake % unitSize;
    unsigned char* out = static_cast<unsigned char*>(dest);
    long done = 0;
    while (done < toTake)
    {
        const long run = std::min(toTake - done, static_cast<long>(mEnd - mRead));
        std::memcpy(out + done, mRead, static_cast<size_t>(run));
        mRead += run;
        if (mRead == mEnd)
            mRead = mStart;
        done += run;
    }
    mCount -= done;
    if (removed != nullptr)
        *removed = done;
    // True even when nothing was taken; callers learn the amount from *removed.
    return true;
}
