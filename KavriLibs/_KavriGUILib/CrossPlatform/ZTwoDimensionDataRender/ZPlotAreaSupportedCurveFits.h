/*
 * Numbers the kinds of curve fit; ZCurveFitDisplayItem saves them as integers, so changing a
 * number would change the meaning of stored fits.
 */
#pragma once

// The curve fits a plot offers; 17 names none.
enum ZPlotAreaSupportedCurveFits : int
{
    ProportionalFit = 0,
    LinearFit = 1,
    QuadraticFit = 2,
    PolynomialFit = 3,
    PowerFit = 4,
    InverseFit = 5,
    InverseSquareFit = 6,
    InverseNthFit = 7,
    NaturalExponentialFit = 8,
    NaturalLogarithmicFit = 9,
    Base10ExponentialFit = 10,
    Base10LogarithmicFit = 11,
    InverseExponentialFit = 12,
    SineFit = 13,
    SineSeriesFit = 14,
    GaussianFit = 15,
    UserDefinedFit = 16,
    // Real fits lie on both sides of this value, so compare for equality, not order.
    NoCurveFit = 17,
    CubicFit = 18,
    NormalizedGaussianFit = 19,
    DampedSineFit = 20,
    WeightedLinearFit = 21,
    CosineSquaredFit = 22,
    InverseFitNoXOffset = 23,
    InverseSquareFitNoXOffset = 24
};
