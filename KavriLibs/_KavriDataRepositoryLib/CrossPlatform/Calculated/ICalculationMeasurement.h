#pragma once
#include "IDataMeasurement.h"

namespace ZCalculationSupport
{
class ICalculationExpression;
}

namespace ZData
{
// A column computed from an expression over other columns.
class ICalculationMeasurement : public IDataMeasurement
{
public:
    ~ICalculationMeasurement() override = default;

    virtual ZCalculationSupport::ICalculationExpression* GetCalculationExpression() const = 0;
};
} // namespace ZData
