#pragma once
#include "ZDataEnums.h"
#include <QVector>

namespace ZData
{
// A model that a curve fit adjusts to data rows: y as a function of x and a parameter vector.
class IDataCurveFitFunction
{
public:
    virtual ~IDataCurveFitFunction() = default;

    virtual CurveFit::Enum GetFunctionType() const = 0;
    // The model value at x; the vector holds at least GetNumberOfParameters() entries.
    virtual double Evaluate(double x, const QVector<CurveFit::Params>& parameters) const = 0;
    virtual int GetNumberOfParameters() const = 0;
    // A straight-line fit then weights each row by its y error.
    virtual bool UsesErrorWeighting() const = 0;
};
} // namespace ZData
