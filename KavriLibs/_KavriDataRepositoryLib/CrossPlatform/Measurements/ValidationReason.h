#pragma once

namespace ZCalculationSupport
{
// Why an expression is validated again; the expressions do not interpret it.
struct ValidationReason
{
    enum Enum : int
    {
        Unspecified = 0,
        DependencyChanged = 2
    };
};
} // namespace ZCalculationSupport
