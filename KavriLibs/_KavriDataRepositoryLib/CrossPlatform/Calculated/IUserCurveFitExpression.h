#pragma once
#include "ZDataEnums.h"
#include <QVector>

namespace ZCalculationSupport
{
// A user's curve-fit model as a fit evaluates it. One object is evaluated by one thread at a time.
class IUserCurveFitExpression
{
public:
    virtual ~IUserCurveFitExpression() = default;

    virtual int QueryVariableCount(bool includeIndependent) const = 0;
    // The model at x with the parameters in variable order; false, y untouched, without a usable number.
    virtual bool EvaluateExpression(double x, const QVector<ZData::CurveFit::Params>& parameters,
                                    double& y) = 0;
};
} // namespace ZCalculationSupport
