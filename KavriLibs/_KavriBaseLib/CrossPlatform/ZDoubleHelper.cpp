#include "ZDoubleHelper.h"
#include <cfloat>
#include <cmath>
#include <cstdint>

bool ZDoubleHelper::IsNan(double x)
{
    return std::isnan(x);
}

bool ZDoubleHelper::IsInfinite(double x)
{
    return !std::isfinite(x);
}

bool ZDoubleHelper::IsValid(double x)
{
    return std::isfinite(x) && x != DBL_MAX && x != -DBL_MAX;
}

bool ZDoubleHelper::IsInteger(double x, double tolerance)
{
    // Floor and ceiling stay doubles so that values beyond the 32-bit range do not overflow.
    return std::fabs(x - std::floor(x)) < tolerance || std::fabs(x - std::ceil(x)) < tolerance;
}

int ZDoubleHelper::GetNumberOfSignificantDigits(double x)
{
    const double ax = std::fabs(x);
    // Sixteen or more integer digits leave no room for decimals (and keep the cast below in range).
    if (!std::isfinite(ax) || ax >= 1e15)
        return 0;

    const int64_t i = static_cast<int64_t>(ax);
    int p = 15;
    if (i != 0)
    {
        int digits = 0;
        for (int64_t v = i; v != 0; v /= 10)
            ++digits;
        p = 15 - digits;
    }
    if (p < 0)
        return 0;

    int64_t f = static_cast<int64_t>(std::floor((ax - static_cast<double>(i)) * std::pow(10.0, p) + 0.5));
    while (p >= 0 && f % 10 == 0)
    {
        f /= 10;
        --p;
    }
    return p < 0 ? 0 : p;
}
