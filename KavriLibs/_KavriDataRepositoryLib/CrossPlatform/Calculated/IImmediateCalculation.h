#pragma once
#include "ISingleValueDataSource.h"

namespace ZCalculationSupport
{
class ICalculationExpression;
}

namespace ZData
{
// A calculation evaluated at once into one value (a constant expression) or kept as an equation.
class IImmediateCalculation : public ISingleValueDataSource
{
public:
    ~IImmediateCalculation() override = default;

    virtual ZCalculationSupport::ICalculationExpression* GetCalculationExpression() const = 0;
};
} // namespace ZData
