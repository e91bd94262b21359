/*
 * Sets the contract between code that supplies expression text and the scope containers that keep
 * parsed expressions. A parse leaves its outcome staged in the parser, where the staged calls
 * inspect or adjust it before a save or insert stores it. Because that outcome belongs to the
 * parser and not to the caller, the order of calls matters: read and store it before parsing the
 * next text.
 */
#pragma once
#include "ExperimentUID.h"
#include "ExpressionResultInfo.h"
#include "ZCalcParserLib.h"
#include <QString>
#include <QStringList>
#include <cstdint>

// Declared outside the namespace on purpose of lookup: inside it, the same name would be a
// different type.
struct symbol;

namespace ZCalcParserLib
{
// Only pointers to these cross the interface, so the full definitions are needed just where they
// are used.
class ICalculationScopeContainer;
class ICalculationTransactionInfo;

// Text into expression trees and the staged result of the last parse into the scopes. Index results are
// the slot in the scope's container, or -1.
class ICalculationParser
{
public:
    // Virtual so that an implementation can be deleted through this interface.
    virtual ~ICalculationParser() = default;

    virtual bool AddFunction(const char* name, FuncType type, uint32_t argumentCount,
                             uint16_t languageID) = 0;
    virtual bool AddDataMeasurement(const QString& name, const ExperimentUID& source) = 0;
    virtual symbol* FindDataMeasurement(const QString& name) = 0;
    virtual void ClearParseState(bool freeTokenList) = 0;
    // Always 0; the outcome is staged.
    virtual int ParseFromString(const char* text, bool workingCopy) = 0;
    // The return value says nothing about success here either; ask GetParseValidity. A string
    // literal selects the const char* overload, as it needs no conversion to QString.
    virtual int ParseFromString(const QString& text, bool workingCopy) = 0;
    // All three parameters are non-const references, so text itself may be rewritten; pass a copy
    // if the original is still needed.
    virtual bool PreprocessExpressionString(QString& text, QString& lhs, DelimiterUse& use) = 0;
    virtual void ReconcileAssignmentSymbol(bool apply) = 0;
    virtual bool StageUndefinedVariableExpression(const QString& name, bool recommendMeasurement) = 0;
    virtual bool GetUndefinedSymbols(QStringList& names, ScopeType scope) const = 0;
    virtual bool HasUndefinedSymbol(const symbol* sym) const = 0;
    virtual int SplitCurrentExpressionByFunction(FuncType function, const QString& newName, QString& first,
                                                 QString& second) = 0;
    virtual bool ReplaceNegationFunction() = 0;
    virtual ScopeType GetCurrentScope() const = 0;
    virtual void SetCurrentScope(ScopeType scope) = 0;
    virtual ICalculationScopeContainer* GetCalculationContainer(ScopeType scope) const = 0;
    virtual bool SetCalculationContainer(ScopeType scope, ICalculationScopeContainer* container) = 0;
    // Names no scope, unlike the overload below; a caller that depends on a particular scope
    // should pass it there.
    virtual int SaveExpressionToContainer(int index, bool allowDuplicate, const ExperimentUID& source,
                                          ICalculationTransactionInfo* transaction) = 0;
    virtual int SaveExpressionToContainer(ScopeType scope, int index, bool allowDuplicate,
                                          const ExperimentUID& source,
                                          ICalculationTransactionInfo* transaction) = 0;
    // Has the same parameters as the save above, so confusing the two still compiles.
    virtual int InsertExpressionInContainer(ScopeType scope, int index, bool allowDuplicate,
                                            const ExperimentUID& source,
                                            ICalculationTransactionInfo* transaction) = 0;
    virtual int MoveExpressionIntoContainer(ScopeType scope) = 0;
    virtual int SaveParsedExpressionString(const QString& text, ScopeType scope, int index,
                                           bool allowDuplicate, const ExperimentUID& source,
                                           ICalculationTransactionInfo* transaction) = 0;
    // Here source comes before scope, the reverse of the saves above.
    virtual int SaveAssignmentExpression(const ExperimentUID& source, ScopeType scope,
                                         bool linkScopedSymbol) = 0;
    virtual NodeType GetStagedExpressionType() const = 0;
    // Returned by value, so the caller's record is not replaced by the next parse.
    virtual ExpressionResultInfo GetStagedExpressionResultInfo() const = 0;
    virtual symbol* GetStagedExpressionAssignmentSymbol(bool resolveWorkingCopy) const = 0;
    virtual bool GetStagedExpressionReferenceData(ExperimentUID& source, bool& defined) const = 0;
    // Alters the staged expression, so it belongs between the parse and the save.
    virtual bool SetStagedExpressionAssignmentSymbolName(const QString& name, ScopeType scope) = 0;
    virtual void RecommendStagedExpressionIsMeasurement() = 0;
    virtual int GenerateStagedExpressionInfixString(QString& text) = 0;
    virtual ExpressionValidity GetParseValidity() const = 0;
    virtual ResultType GetParseResultType() const = 0;
    virtual ExpressionResultInfo GetParseResultInfo() const = 0;
};
} // namespace ZCalcParserLib
