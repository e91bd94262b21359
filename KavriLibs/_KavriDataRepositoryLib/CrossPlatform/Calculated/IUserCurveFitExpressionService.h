#pragma once

namespace ZCalculationSupport
{
class IUserCurveFitExpression;

// Where a curve fit gets user models from; the calculator owns what it hands out.
class IUserCurveFitExpressionService
{
public:
    virtual ~IUserCurveFitExpressionService() = default;

    virtual IUserCurveFitExpression* CreateUserCurveFitExpression() = 0;
    // Destroys an expression this service handed out; anything else is ignored.
    virtual void ReleaseUserCurveFitExpression(IUserCurveFitExpression* expression) = 0;
};
} // namespace ZCalculationSupport
