#pragma once
#include "ExperimentUID.h"
#include "ExpressionConfigurationInfo.h"
#include "ZCalcParserLib.h"
#include <QString>
#include <cstdint>

struct symbol;

namespace ZCalcParserLib
{
// The parser's settings and the names it knows, as the application and the documents set them.
class ICalculationParserConfiguration
{
public:
    virtual ~ICalculationParserConfiguration() = default;

    virtual bool GetUsesDecimalComma() const = 0;
    virtual void SetUsesDecimalComma(bool uses) = 0;
    virtual bool GetUsesDegrees() const = 0;
    virtual void SetUsesDegrees(bool uses) = 0;
    virtual bool GetUsesTimerMode() const = 0;
    virtual void SetUsesTimerMode(bool uses) = 0;
    virtual ExpressionConfigurationInfo GetConfigurationInfo() const = 0;
    // Without data columns a reference to one is an error of the expression.
    virtual void SetAllowDataColumns(bool allow) = 0;
    virtual bool GetAllowDataColumns() const = 0;
    virtual bool AddFunction(const char* name, FuncType type, uint32_t argumentCount,
                             uint16_t languageID) = 0;
    virtual bool AddDataMeasurement(const QString& name, const ExperimentUID& source) = 0;
    // The measurement's symbol by its bracketed name, or none.
    virtual symbol* FindDataMeasurement(const QString& name) = 0;
    virtual ScopeType GetCurrentScope() const = 0;
    virtual void SetCurrentScope(ScopeType scope) = 0;
};
} // namespace ZCalcParserLib
