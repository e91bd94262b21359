#pragma once
#include "IDataCurveFitFunction.h"

namespace ZCalculationSupport
{
class IUserCurveFitExpression;
class IUserCurveFitExpressionService;
} // namespace ZCalculationSupport

namespace ZCalcParserLib
{
class IUserCurveFitExpressionAccess;
}

// The model of a USER curve fit: the user's expression, which the calculator parses and evaluates. The
// fit's parameters are the expression's variables other than the independent one, in the order they
// appear; the calculator numbers them with the independent one among them, so its slot is added here.
// The expression comes from the calculator's services and goes back to them with this object, which
// must go before the calculator stops. Evaluated by one thread at a time.
class ZUserCurveFitFunction : public ZData::IDataCurveFitFunction
{
public:
    ZUserCurveFitFunction(ZCalculationSupport::IUserCurveFitExpressionService* service,
                          ZCalculationSupport::IUserCurveFitExpression* expression);
    ~ZUserCurveFitFunction() override;
    ZUserCurveFitFunction(const ZUserCurveFitFunction&) = delete;
    ZUserCurveFitFunction& operator=(const ZUserCurveFitFunction&) = delete;

    // Parses the model and makes the named variable the independent one; false when the text does not
    // give a valid model with that variable.
    bool SetModel(const QString& text, const QString& independent);
    // For the model's texts and variable names; the model itself changes through SetModel.
    ZCalcParserLib::IUserCurveFitExpressionAccess* GetExpressionAccess() const;
    ZCalculationSupport::IUserCurveFitExpression* GetExpression() const { return mExpression; }

    ZData::CurveFit::Enum GetFunctionType() const override { return ZData::CurveFit::USER; }
    // NaN where the model has no usable value.
    double Evaluate(double x, const QVector<ZData::CurveFit::Params>& parameters) const override;
    int GetNumberOfParameters() const override;
    bool UsesErrorWeighting() const override { return false; }

private:
    ZCalculationSupport::IUserCurveFitExpressionService* mService;
    ZCalculationSupport::IUserCurveFitExpression* mExpression;
    // The independent variable's place in the calculator's numbering; -1 without one.
    int mIndependentIndex = -1;
    // The fit's parameters with the independent variable's slot, reused from one row to the next.
    mutable QVector<ZData::CurveFit::Params> mNumbered;
};
