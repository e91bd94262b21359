#pragma once
#include "ZCurveFitFunction.h"

// p0 + p1·x + p2·x² + …; with two parameters a straight line (p0 the intercept, p1 the slope).
class PolynomialFunc : public ZCurveFitFunction
{
public:
    explicit PolynomialFunc(unsigned int degree = 1)
        : ZCurveFitFunction(ZData::CurveFit::POLYNOMIAL, int(degree) + 1)
    {
    }

    double Evaluate(double x, const QVector<ZData::CurveFit::Params>& parameters) const override;
};
