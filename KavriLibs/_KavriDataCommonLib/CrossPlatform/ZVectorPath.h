#pragma once
// The one choice of vector path: every loop with hand-written vector code asks InEffect which path to take,
// and the processor is asked once. A path of width w needs the instructions named beside it below; its
// functions are compiled for exactly those (gnu::target), so that a narrower path never runs wider code.
#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVRI_VECTOR_PATHS
#endif

class ZVectorPath
{
public:
    enum Width : int
    {
        Plain = 0,
        // AVX2.
        Avx2 = 1,
        // AVX-512 F and DQ, with AVX2, BMI2 and POPCNT.
        Avx512 = 2
    };

    // The widest path this processor runs.
    static Width Supported()
    {
        static const Width supported = AskProcessor();
        return supported;
    }

    // The widest path the loops take: the processor's, or narrower while a Limit holds.
    static Width InEffect()
    {
        const int effective = Effective().load(std::memory_order_relaxed);
        return effective >= 0 ? Width(effective) : Supported();
    }

    // Holds every loop to at most `widest` while it lives, so that tests and benchmarks run each path
    // through the program's own entries. Limits nest; the innermost holds.
    class Limit
    {
    public:
        explicit Limit(Width widest)
            : mPrevious(Effective().exchange(widest < Supported() ? widest : Supported())), mWidest(widest)
        {
        }
        ~Limit() { Effective().store(mPrevious); }
        Limit(const Limit&) = delete;
        Limit& operator=(const Limit&) = delete;

        // Whether the loops take the path asked for, which a processor without its instructions cannot.
        bool Holds() const { return InEffect() == mWidest; }

    private:
        const int mPrevious;
        const Width mWidest;
    };

    static const char* Name(Width width)
    {
        switch (width)
        {
        case Avx2:
            return "AVX2";
        case Avx512:
            return "AVX-512";
        default:
            return "plain";
        }
    }

private:
    // The width in effect; -1 until a Limit sets one, which leaves the processor's.
    static std::atomic<int>& Effective()
    {
        static std::atomic<int> effective{-1};
        return effective;
    }

    static Width AskProcessor()
    {
#ifdef KAVRI_VECTOR_PATHS
        if (!__builtin_cpu_supports("avx2"))
            return Plain;
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"))
            return Avx512;
        return Avx2;
#else
        return Plain;
#endif
    }
};
