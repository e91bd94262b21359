#pragma once
#include "ICommonCalculationSource.h"
#include "ISingleValueDataSource.h"

namespace ZData
{
// A calculation evaluated at once into one value (a constant expression) or kept as an equation.
class IImmediateCalculation : public ISingleValueDataSource, public ICommonCalculationSource
{
public:
    ~IImmediateCalculation() override = default;
};
} // namespace ZData
