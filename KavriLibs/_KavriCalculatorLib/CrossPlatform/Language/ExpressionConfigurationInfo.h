#pragma once
#include <cstdint>

// The settings an expression was written under, saved with it.
struct ExpressionConfigurationInfo
{
    uint8_t usesDegrees = 0;
    // "," separates decimals and ";" arguments.
    uint8_t usesDecimalComma = 0;
    // Evaluated row by row without an independent column.
    uint8_t usesTimerMode = 0;
};
