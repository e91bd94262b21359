#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

// Counts every C++ allocation of the program, so that a test or benchmark can show that a loop allocates
// nothing. The replacements are definitions: one file of a program includes this header.
namespace KavriTest
{
inline std::atomic<long long> gAllocationCount{0};
inline std::atomic<long long> gAllocatedBytes{0};

inline long long AllocationCount()
{
    return gAllocationCount.load(std::memory_order_relaxed);
}

// The bytes asked for, never less for what was freed: work that copies what it holds shows here.
inline long long AllocatedBytes()
{
    return gAllocatedBytes.load(std::memory_order_relaxed);
}
} // namespace KavriTest

// ThreadSanitizer's runtime defines these itself: there nothing is counted.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAVRI_ALLOCATION_COUNT_OFF 1
#endif
#endif

namespace KavriTest
{
inline bool AllocationCountingActive()
{
#ifdef KAVRI_ALLOCATION_COUNT_OFF
    return false;
#else
    return true;
#endif
}
} // namespace KavriTest

#ifndef KAVRI_ALLOCATION_COUNT_OFF
void* operator new(std::size_t size)
{
    KavriTest::gAllocationCount.fetch_add(1, std::memory_order_relaxed);
    KavriTest::gAllocatedBytes.fetch_add((long long)size, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The no-throw form too (the standard library's temporary buffers ask for it): otherwise the sanitizer's
// own would allocate what the replaced delete frees.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    KavriTest::gAllocationCount.fetch_add(1, std::memory_order_relaxed);
    KavriTest::gAllocatedBytes.fetch_add((long long)size, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif
