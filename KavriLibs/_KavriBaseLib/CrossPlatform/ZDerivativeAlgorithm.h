/*
 * Gives each derivative algorithm a fixed number, by which the calculator picks its span rule and
 * slope formula.
 */
#pragma once

class ZDerivativeAlgorithm
{
public:
    enum Enum : int
    {
        KavriLegacy = 0,
        Averaging = 1,
        SavitskyGolay = 2,
        Kavri = 3,
        KavriCalculatorLegacy = 4
    };
};
