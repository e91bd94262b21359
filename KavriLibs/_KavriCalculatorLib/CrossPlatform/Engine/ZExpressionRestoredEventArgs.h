/*
 * Carries the restored expression as a plain pointer beside its data source ID and scope. The
 * event neither checks nor deletes the pointer, so the expression must outlive every use of it.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include "ZEventArgs.h"

namespace ZCalcParserLib
{
class ICalculationExpressionAccess;
}

// An expression was put back into its scope by a reversal.
class ZExpressionRestoredEventArgs : public ZEventArgs
{
public:
    ZExpressionRestoredEventArgs(ZCalcParserLib::ICalculationExpressionAccess* expression,
                                 const ExperimentUID& source, ZCalcParserLib::ScopeType scope)
        : Expression(expression), DataSourceID(source), ScopeType(scope)
    {
    }

    ZCalcParserLib::ICalculationExpressionAccess* Expression;
    ExperimentUID DataSourceID;
    ZCalcParserLib::ScopeType ScopeType;
};
