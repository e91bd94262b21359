#include "ZCurveFitFunction.h"
#include "PolynomialFunc.h"

#include <cmath>
#include <limits>

namespace
{
struct KindModel
{
    ZData::CurveFit::Enum kind;
    int parameterCount;
};

constexpr KindModel kModels[] = {
    {ZData::CurveFit::POWER, 2},
    {ZData::CurveFit::INVERSE, 1},
    {ZData::CurveFit::INVERSE_SQUARE, 1},
    {ZData::CurveFit::INVERSE_NTH, 2},
    {ZData::CurveFit::EXPONENTIAL, 3},
    {ZData::CurveFit::EXPONENTIAL_BASE_10, 2},
    {ZData::CurveFit::EXPONENTIAL_NATURAL, 2},
    {ZData::CurveFit::INVERSE_EXPONENTIAL, 3},
    {ZData::CurveFit::LOG, 2},
    {ZData::CurveFit::LOG_BASE_10, 2},
    {ZData::CurveFit::LOG_NATURAL, 2},
    {ZData::CurveFit::SINE, 4},
    {ZData::CurveFit::GAUSSIAN, 4},
    {ZData::CurveFit::GAUSSIAN_NORMALIZED, 3},
    {ZData::CurveFit::SINE_DAMPED, 5},
    {ZData::CurveFit::COSINE_SQUARED, 4},
};
} // namespace

int ZCurveFitFunction::ParameterCountOf(ZData::CurveFit::Enum kind)
{
    for (const KindModel& model : kModels)
        if (model.kind == kind)
            return model.parameterCount;
    return 0;
}

std::unique_ptr<ZCurveFitFunction> ZCurveFitFunction::Create(ZData::CurveFit::Enum kind)
{
    if (kind == ZData::CurveFit::POLYNOMIAL)
        return std::make_unique<PolynomialFunc>();
    const int count = ParameterCountOf(kind);
    if (count == 0)
        return nullptr;
    return std::unique_ptr<ZCurveFitFunction>(new ZCurveFitFunction(kind, count));
}

double ZCurveFitFunction::Evaluate(double x, const QVector<ZData::CurveFit::Params>& parameters) const
{
    if (parameters.size() < mParameterCount)
        return std::numeric_limits<double>::quiet_NaN();
    auto p = [&parameters](int i) { return parameters[i].value; };
    switch (mKind)
    {
    case ZData::CurveFit::POWER:
        return p(0) * std::pow(x, p(1));
    case ZData::CurveFit::INVERSE:
        return p(0) / x;
    case ZData::CurveFit::INVERSE_SQUARE:
        return p(0) / (x * x);
    case ZData::CurveFit::INVERSE_NTH:
        return p(0) / std::pow(x, p(1));
    case ZData::CurveFit::EXPONENTIAL:
        return p(0) * std::exp(-p(1) * x) + p(2);
    case ZData::CurveFit::EXPONENTIAL_BASE_10:
        return p(0) * std::pow(10.0, p(1) * x);
    case ZData::CurveFit::EXPONENTIAL_NATURAL:
        return p(0) * std::exp(p(1) * x);
    case ZData::CurveFit::INVERSE_EXPONENTIAL:
        return p(0) + p(1) * std::exp(-p(2) * x);
    case ZData::CurveFit::LOG:
        return p(0) * std::log(p(1) * x);
    case ZData::CurveFit::LOG_BASE_10:
        return p(0) + p(1) * std::log10(x);
    case ZData::CurveFit::LOG_NATURAL:
        return p(0) + p(1) * std::log(x);
    case ZData::CurveFit::SINE:
        return p(0) + p(1) * std::sin(p(2) * x + p(3));
    case ZData::CurveFit::GAUSSIAN:
    {
        const double d = x - p(1);
        return p(0) * std::exp(-d * d / (2.0 * p(2) * p(2))) + p(3);
    }
    case ZData::CurveFit::GAUSSIAN_NORMALIZED:
    {
        const double d = x - p(0);
        const double sigma = p(2);
        return p(1) / (std::fabs(sigma) * std::sqrt(2.0 * M_PI)) * std::exp(-d * d / (2.0 * sigma * sigma));
    }
    case ZData::CurveFit::SINE_DAMPED:
        return p(0) * std::exp(-p(1) * x) * std::sin(p(2) * x + p(3)) + p(4);
    case ZData::CurveFit::COSINE_SQUARED:
    {
        const double c = std::cos(p(2) * x + p(3));
        return p(0) + p(1) * c * c;
    }
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}
