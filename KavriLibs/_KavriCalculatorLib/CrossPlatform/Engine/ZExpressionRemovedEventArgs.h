/*
 * Holds by value the data source ID and scope of the removed expression, plus the sender's keep
 * flag, so no expression object is needed.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include "ZEventArgs.h"

// An expression was taken out of its scope.
class ZExpressionRemovedEventArgs : public ZEventArgs
{
public:
    ZExpressionRemovedEventArgs(const ExperimentUID& source, ZCalcParserLib::ScopeType scope, bool keep)
        : DataSourceID(source), ScopeType(scope), KeepDataSource(keep)
    {
    }

    ExperimentUID DataSourceID;
    ZCalcParserLib::ScopeType ScopeType;
    bool KeepDataSource;
};
