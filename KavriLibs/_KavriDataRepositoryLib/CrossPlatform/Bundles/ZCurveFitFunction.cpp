/*
 * Computes the built-in curve models and the residuals a fit minimises. A table gives each kind
 * its parameter count, from which Create builds the object, while the polynomial gets a class of
 * its own. Single values and blocks both go through one formula switch, but a block picks a loop
 * compiled for its kind once instead of choosing again at each point. A new kind needs an entry in
 * the table, in the formula switch and, for the fast loop, in ResidualsFor, and may not take more
 * than kMaxKindParameters parameters.
 */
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

// A kind left out here has a count of 0, which Create takes as having no built-in model. The order
// of the entries does not matter.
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
    // Has to come before the table lookup, where the polynomial is absent and would end as null.
    if (kind == ZData::CurveFit::POLYNOMIAL)
        return std::make_unique<PolynomialFunc>();
    const int count = ParameterCountOf(kind);
    if (count == 0)
        return nullptr;
    // The constructor is protected, so std::make_unique could not reach it.
    return std::unique_ptr<ZCurveFitFunction>(new ZCurveFitFunction(kind, count));
}

namespace
{
using Kind = ZData::CurveFit::Enum;
// The most parameters a built-in kind other than the polynomial takes.
constexpr int kMaxKindParameters = 5;

// The value of a built-in kind at x; inlined with a constant kind, the switch folds away.
inline double ModelValue(Kind kind, double x, const double* p)
{
    // No argument is checked against the domain of its formula: x = 0 in an inverse kind divides
    // by zero, and the logarithm of a negative number is NaN. Such values pass on into the
    // residuals.
    switch (kind)
    {
    case ZData::CurveFit::POWER:
        return p[0] * std::pow(x, p[1]);
    case ZData::CurveFit::INVERSE:
        return p[0] / x;
    case ZData::CurveFit::INVERSE_SQUARE:
        return p[0] / (x * x);
    case ZData::CurveFit::INVERSE_NTH:
        return p[0] / std::pow(x, p[1]);
    case ZData::CurveFit::EXPONENTIAL:
        // The exponent is negated here but not in EXPONENTIAL_NATURAL, so a positive p1 means
        // decay: p = (2, 0.5, 1) at x = 2 gives 2/e + 1, about 1.74.
        return p[0] * std::exp(-p[1] * x) + p[2];
    case ZData::CurveFit::EXPONENTIAL_BASE_10:
        return p[0] * std::pow(10.0, p[1] * x);
    case ZData::CurveFit::EXPONENTIAL_NATURAL:
        return p[0] * std::exp(p[1] * x);
    case ZData::CurveFit::INVERSE_EXPONENTIAL:
        return p[0] + p[1] * std::exp(-p[2] * x);
    case ZData::CurveFit::LOG:
        return p[0] * std::log(p[1] * x);
    case ZData::CurveFit::LOG_BASE_10:
        return p[0] + p[1] * std::log10(x);
    case ZData::CurveFit::LOG_NATURAL:
        return p[0] + p[1] * std::log(x);
    case ZData::CurveFit::SINE:
        return p[0] + p[1] * std::sin(p[2] * x + p[3]);
    case ZData::CurveFit::GAUSSIAN:
    {
        // A width p2 of 0 makes the exponent 0/0, a NaN, at the centre, while the exponential
        // vanishes elsewhere and leaves p3.
        const double d = x - p[1];
        return p[0] * std::exp(-d * d / (2.0 * p[2] * p[2])) + p[3];
    }
    case ZData::CurveFit::GAUSSIAN_NORMALIZED:
    {
        const double d = x - p[0];
        const double sigma = p[2];
        // The exponent sees only the square of sigma, so the absolute value in the factor makes a
        // width and its negative give the same curve; the minimiser may step to either sign.
        return p[1] / (std::fabs(sigma) * std::sqrt(2.0 * M_PI)) * std::exp(-d * d / (2.0 * sigma * sigma));
    }
    case ZData::CurveFit::SINE_DAMPED:
        return p[0] * std::exp(-p[1] * x) * std::sin(p[2] * x + p[3]) + p[4];
    case ZData::CurveFit::COSINE_SQUARED:
    {
        const double c = std::cos(p[2] * x + p[3]);
        return p[0] + p[1] * c * c;
    }
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

template <Kind K>
void KindResiduals(const double* x, const double* y, int count, const double* p, double* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = y[i] - ModelValue(K, x[i], p);
}

using ResidualsOfKind = void (*)(const double*, const double*, int, const double*, double*);

// The block loop of a built-in kind; null for the polynomial and unknown kinds.
ResidualsOfKind ResidualsFor(Kind kind)
{
    // A kind that has a formula but no case here still works: Residuals falls back to Evaluate,
    // with the same values at the cost of a switch per point.
    switch (kind)
    {
    case ZData::CurveFit::POWER:
        return &KindResiduals<ZData::CurveFit::POWER>;
    case ZData::CurveFit::INVERSE:
        return &KindResiduals<ZData::CurveFit::INVERSE>;
    case ZData::CurveFit::INVERSE_SQUARE:
        return &KindResiduals<ZData::CurveFit::INVERSE_SQUARE>;
    case ZData::CurveFit::INVERSE_NTH:
        return &KindResiduals<ZData::CurveFit::INVERSE_NTH>;
    case ZData::CurveFit::EXPONENTIAL:
        return &KindResiduals<ZData::CurveFit::EXPONENTIAL>;
    case ZData::CurveFit::EXPONENTIAL_BASE_10:
        return &KindResiduals<ZData::CurveFit::EXPONENTIAL_BASE_10>;
    case ZData::CurveFit::EXPONENTIAL_NATURAL:
        return &KindResiduals<ZData::CurveFit::EXPONENTIAL_NATURAL>;
    case ZData::CurveFit::INVERSE_EXPONENTIAL:
        return &KindResiduals<ZData::CurveFit::INVERSE_EXPONENTIAL>;
    case ZData::CurveFit::LOG:
        return &KindResiduals<ZData::CurveFit::LOG>;
    case ZData::CurveFit::LOG_BASE_10:
        return &KindResiduals<ZData::CurveFit::LOG_BASE_10>;
    case ZData::CurveFit::LOG_NATURAL:
        return &KindResiduals<ZData::CurveFit::LOG_NATURAL>;
    case ZData::CurveFit::SINE:
        return &KindResiduals<ZData::CurveFit::SINE>;
    case ZData::CurveFit::GAUSSIAN:
        return &KindResiduals<ZData::CurveFit::GAUSSIAN>;
    case ZData::CurveFit::GAUSSIAN_NORMALIZED:
        return &KindResiduals<ZData::CurveFit::GAUSSIAN_NORMALIZED>;
    case ZData::CurveFit::SINE_DAMPED:
        return &KindResiduals<ZData::CurveFit::SINE_DAMPED>;
    case ZData::CurveFit::COSINE_SQUARED:
        return &KindResiduals<ZData::CurveFit::COSINE_SQUARED>;
    default:
        return nullptr;
    }
}

// The parameter values of a built-in kind; false when too few are given.
bool KindParameters(const QVector<ZData::CurveFit::Params>& parameters, int count,
                    double (&p)[kMaxKindParameters])
{
    // The second test protects the fixed array p. Surplus parameters are ignored: a sine given
    // five reads the first four.
    if (parameters.size() < count || count > kMaxKindParameters)
        return false;
    for (int i = 0; i < count; ++i)
        p[i] = parameters[i].value;
    return true;
}
} // namespace

double ZCurveFitFunction::Evaluate(double x, const QVector<ZData::CurveFit::Params>& parameters) const
{
    double p[kMaxKindParameters] = {};
    // Too few parameters give NaN rather than a read past the end of the vector.
    if (!KindParameters(parameters, mParameterCount, p))
        return std::numeric_limits<double>::quiet_NaN();
    return ModelValue(mKind, x, p);
}

void ZCurveFitFunction::Residuals(const double* x, const double* y, int count,
                                  const QVector<ZData::CurveFit::Params>& parameters, double* out) const
{
    double p[kMaxKindParameters] = {};
    const ResidualsOfKind kindResiduals = ResidualsFor(mKind);
    // With too few parameters a built-in kind also drops to the loop below, where Evaluate fills
    // the residuals with NaN. That loop calls the virtual Evaluate, so a derived class that
    // overrides it is served by its own formula.
    if (kindResiduals != nullptr && KindParameters(parameters, mParameterCount, p))
    {
        kindResiduals(x, y, count, p, out);
        return;
    }
    // The polynomial, and any kind without a built-in model, point by point.
    for (int i = 0; i < count; ++i)
        out[i] = y[i] - Evaluate(x[i], parameters);
}
