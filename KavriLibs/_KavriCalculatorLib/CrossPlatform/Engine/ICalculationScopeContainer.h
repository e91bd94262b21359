#pragma once
#include "ExperimentUID.h"
#include "ExpressionConfigurationInfo.h"
#include "ZCalcParserLib.h"

struct symbol;

namespace ZCalculationSupport
{
class ICalculationExpression;
}

namespace ZCalcParserLib
{
class ICalculationExpressionAccess;
class ICalculationTransactionInfo;

// One scope of calculations as the parser, the calculation manager and the application reach it: an
// ordered list of slots, some empty, and the scope's symbols. Indexes outside the list answer none, -1 or
// false.
class ICalculationScopeContainer
{
public:
    virtual ~ICalculationScopeContainer() = default;

    virtual ScopeType GetScopeType() const = 0;
    // Never creates.
    virtual symbol* LookupSymbol(const char* name) const = 0;
    virtual ZCalculationSupport::ICalculationExpression* GetExpression(int index) const = 0;
    virtual ICalculationExpressionAccess* GetExpressionAccess(int index) const = 0;
    virtual int NumSymbols() const = 0;
    virtual int NumExpressions() const = 0;
    // True outside the list and for a slot without tree.
    virtual bool IsExpressionEmpty(int index) const = 0;
    virtual int GetEmptyExpressionIndex() const = 0;
    // 0 done, 1 index beyond the list.
    virtual int InsertEmptyExpression(int index) = 0;
    // The slot's new index, or -1.
    virtual int MoveExpression(int from, int to) = 0;
    virtual bool RemoveExpression(int index, bool flag, ICalculationTransactionInfo* transaction) = 0;
    virtual int GetDataSourceExpressionIndex(const ExperimentUID& source) const = 0;
    virtual int GetAssignmentExpressionIndex(const symbol* sym, bool includeBad, bool& bound) const = 0;
    virtual bool SetExpressionConfiguration(int index, const ExpressionConfigurationInfo& info,
                                            bool flag) = 0;
    virtual int NumModifiedExpressions() const = 0;
    // -1 past the end of the modified list.
    virtual int GetModifiedExpressionIndex(int i) const = 0;
    virtual void FreeScopedResources(bool removeDataSources) = 0;
};
} // namespace ZCalcParserLib
