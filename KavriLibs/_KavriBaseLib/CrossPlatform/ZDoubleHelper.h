#pragma once
#include <cmath>
#include <limits>

// Classification and tolerance comparison of doubles.
class ZDoubleHelper
{
public:
    // 2^-52, the gap between 1 and the next double.
    static constexpr double MachineEpsilon = std::numeric_limits<double>::epsilon();
    static constexpr double Infinity = std::numeric_limits<double>::infinity();
    static constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

    static bool IsNan(double x);
    // True for NaN as well; false only for finite values.
    static bool IsInfinite(double x);
    // Finite and not +-DBL_MAX (which stands for "no value" in stored data).
    static bool IsValid(double x);
    static bool IsInteger(double x, double tolerance);
    // 0 when |b - a| < tolerance, -1 when b > a, otherwise 1 (also when either is NaN). Inline: searches
    // and sample intake compare in their inner loops.
    static int Compare(double a, double b, double tolerance)
    {
        if (std::fabs(b - a) < tolerance)
            return 0;
        return b > a ? -1 : 1;
    }
    // Decimal places needed to write |x| with at most 15 significant digits, trailing zeros dropped.
    static int GetNumberOfSignificantDigits(double x);
};
