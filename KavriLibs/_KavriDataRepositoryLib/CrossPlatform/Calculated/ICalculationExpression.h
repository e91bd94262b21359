#pragma once
#include "ZDataValue.h"

namespace ZCalculationSupport
{
// A calculator expression as the data side evaluates it; the calculator supplies the implementation.
class ICalculationExpression
{
public:
    virtual ~ICalculationExpression() = default;

    // True when the expression is an equation rather than a constant value.
    virtual bool IsClassifiedAsAnEquation() = 0;
    // Evaluates the expression at x into result; zero means failure.
    virtual int OnEvaluate(ZDataValue x, ZDataValue& result) = 0;
};
} // namespace ZCalculationSupport
