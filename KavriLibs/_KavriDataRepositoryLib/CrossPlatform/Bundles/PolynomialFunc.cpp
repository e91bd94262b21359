/*
 * Evaluates the polynomial by Horner's scheme, so 1 + 2x at 3 gives 7.
 */
#include "PolynomialFunc.h"

double PolynomialFunc::Evaluate(double x, const QVector<ZData::CurveFit::Params>& parameters) const
{
    double y = 0.0;
    for (int i = qMin(GetNumberOfParameters(), parameters.size()) - 1; i >= 0; --i)
        y = y * x + parameters[i].value;
    return y;
}
