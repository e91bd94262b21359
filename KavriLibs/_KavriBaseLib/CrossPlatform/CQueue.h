#pragma once
#include <memory>

// Fixed-capacity FIFO ring of bytes. Not locked: the owner guards a queue shared between threads.
class CQueue
{
public:
    explicit CQueue(long capacity);
    ~CQueue();
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;

    void Clear();
    long GetCount() const { return mCount; }
    long GetCapacity() const { return mCapacity; }

    bool Add(unsigned char byte);
    // Appends as many bytes as fit; true only when all n did. The appended count goes to *added.
    bool Add(const void* data, long n, long* added);

    bool Remove(unsigned char* out);
    // Takes min(n, count) rounded down to whole units of unit bytes; the taken count goes to *removed.
    bool Remove(void* dest, long n, long* removed, int unit);

private:
    unsigned char* mStart;
    unsigned char* mWrite;
    unsigned char* mRead;
    unsigned char* mEnd;
    long mCapacity;
    long mCount;
};
