#pragma once
#include "IDataCurveFitFunction.h"
#include <memory>

// The built-in model of one curve-fit kind. Parameter indexes of the kinds (p0, p1, ...):
//   POWER                p0·x^p1
//   INVERSE              p0/x
//   INVERSE_SQUARE       p0/x²
//   INVERSE_NTH          p0/x^p1
//   EXPONENTIAL          p0·e^(−p1·x) + p2
//   EXPONENTIAL_BASE_10  p0·10^(p1·x)
//   EXPONENTIAL_NATURAL  p0·e^(p1·x)
//   INVERSE_EXPONENTIAL  p0 + p1·e^(−p2·x)
//   LOG                  p0·ln(p1·x)
//   LOG_BASE_10          p0 + p1·log10(x)
//   LOG_NATURAL          p0 + p1·ln(x)
//   SINE                 p0 + p1·sin(p2·x + p3)
//   GAUSSIAN             p0·e^(−(x − p1)²/(2·p2²)) + p3
//   GAUSSIAN_NORMALIZED  p1/(|p2|·√(2π))·e^(−(x − p0)²/(2·p2²))
//   SINE_DAMPED          p0·e^(−p1·x)·sin(p2·x + p3) + p4
//   COSINE_SQUARED       p0 + p1·cos²(p2·x + p3)
// The polynomial is PolynomialFunc; the USER kind is ZUserCurveFitFunction, over the calculator.
class ZCurveFitFunction : public ZData::IDataCurveFitFunction
{
public:
    // Null for the kinds without a built-in model (USER) and for an unknown kind.
    static std::unique_ptr<ZCurveFitFunction> Create(ZData::CurveFit::Enum kind);
    // The parameter count of a kind's built-in model; 0 when it has none (the polynomial's varies).
    static int ParameterCountOf(ZData::CurveFit::Enum kind);

    ZData::CurveFit::Enum GetFunctionType() const override { return mKind; }
    double Evaluate(double x, const QVector<ZData::CurveFit::Params>& parameters) const override;
    // out[i] = y[i] − f(x[i]) for count points, as Evaluate gives f; the kind is chosen once for the block.
    void Residuals(const double* x, const double* y, int count,
                   const QVector<ZData::CurveFit::Params>& parameters, double* out) const;
    int GetNumberOfParameters() const override { return mParameterCount; }
    bool UsesErrorWeighting() const override { return mErrorWeighting; }
    void SetUsesErrorWeighting(bool weighting) { mErrorWeighting = weighting; }

protected:
    ZCurveFitFunction(ZData::CurveFit::Enum kind, int parameterCount)
        : mKind(kind), mParameterCount(parameterCount)
    {
    }

private:
    ZData::CurveFit::Enum mKind;
    int mParameterCount;
    bool mErrorWeighting = false;
};
