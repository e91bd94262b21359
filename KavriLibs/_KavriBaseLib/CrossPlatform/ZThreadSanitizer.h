#pragma once

// A hand-off whose ordering lives where ThreadSanitizer cannot see it (a lock inside libQt5Core, which
// is not instrumented) is announced by hand: the giving thread releases an address after its last
// write, the taking thread acquires the same address before its first read. Outside a ThreadSanitizer
// build both do nothing.
#if defined(__SANITIZE_THREAD__)
#define KAVRI_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAVRI_THREAD_SANITIZER 1
#endif
#endif

#ifdef KAVRI_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

class ZThreadSanitizer
{
public:
    static void Release(const void* address)
    {
#ifdef KAVRI_THREAD_SANITIZER
        __tsan_release(const_cast<void*>(address));
#else
        (void)address;
#endif
    }

    static void Acquire(const void* address)
    {
#ifdef KAVRI_THREAD_SANITIZER
        __tsan_acquire(const_cast<void*>(address));
#else
        (void)address;
#endif
    }
};
