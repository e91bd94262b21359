#pragma once
#include <QString>

// Writes trees back as text.
class ZCalcStringGenerator
{
public:
    // The superscript form of a number text; allDigits tells whether every character was a digit (a
    // leading "-" counts as one).
    static QString ConvertNumberStringToSuperscript(const char* text, bool& allDigits);
};
