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

    // Nothing to recompute: the calculator pushes each new result.
    virtual void NotifyDepenciesChanged() = 0;

    // Raised after ICommonCalculationSource's event of the same name, with this side as sender.
    ZEvent<IImmediateCalculation&> CalculationExpressionSet;
};
} // namespace ZData
