#pragma once
#include "ExperimentUID.h"
#include "ZEvent.h"

namespace ZCalculationSupport
{
class ICalculationExpression;
}

namespace ZData
{
// A data source whose content a calculator expression defines; the calculator binds the expression.
class ICommonCalculationSource
{
public:
    virtual ~ICommonCalculationSource() = default;

    // The expression stays the calculator's.
    virtual void SetCalculationExpression(ZCalculationSupport::ICalculationExpression* expression, bool first,
                                          bool second) = 0;
    virtual ZCalculationSupport::ICalculationExpression* GetCalculationExpression() const = 0;
    virtual void NotifyCalculationMorphing(const ExperimentUID& sourceID, bool flag) = 0;
    virtual void NotifyExpressionTextChanged() = 0;
    virtual void SetCalculationFlag(bool flag) = 0;
    virtual bool GetCalculationFlag() const = 0;

    ZEvent<ICommonCalculationSource&> CalculationExpressionSet;
    ZEvent<ICommonCalculationSource&> ExpressionTextChanged;
};
} // namespace ZData
