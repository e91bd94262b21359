#pragma once

class ZDerivativeOrder
{
public:
    enum Enum : int
    {
        FirstDerivative = 0,
        // Needs at least five points left when finalizing.
        SecondDerivative = 2
    };
};
