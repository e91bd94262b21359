#pragma once

class ZDerivativeOrder
{
public:
    enum Enum
    {
        FirstDerivative = 0,
        // Needs at least five points left when finalizing.
        SecondDerivative = 2
    };
};
