#pragma once
#include "ZCalcParserLib.h"
#include <QString>

namespace ZCalcParserLib
{
// The texts of the user's language that the printers write: the names of functions and operators and
// the calculator's own words. The calculation manager implements it and hands it to a printer.
class ICalculationLanguageTexts
{
public:
    virtual ~ICalculationLanguageTexts() = default;
    virtual QString GetResourceString(CalcStringResourceID id) const = 0;
    virtual QString GetFunctionNameOfType(FuncType type) const = 0;
};
} // namespace ZCalcParserLib
