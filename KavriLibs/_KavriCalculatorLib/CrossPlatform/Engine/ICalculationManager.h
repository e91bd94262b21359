#pragma once
#include "ExperimentUID.h"
#include "ICalculationTransactionInfo.h"
#include "ISavable.h"
#include "ZCalcParserLib.h"
#include <QList>
#include <QMap>
#include <QString>

struct symbol;
class ZCalcFunctionInfo;
class ZDataToken;

namespace ZCalculationSupport
{
class ICalculationExpression;
class ICalculationServices;
class IUserCurveFitExpression;
} // namespace ZCalculationSupport

namespace ZCalcParserLib
{
class ICalculationExpressionAccess;
class ICalculationParser;
class ICalculationParserConfiguration;
class ICalculationParserTester;
class ICalculationScopeContainer;
class IImportRepository;
class IUserCurveFitExpressionAccess;

// The calculator as the application, the documents and the data side reach it. Whatever an operation
// lacks (no parser, no container, nothing found, a sandbox that is or is not open) gives none, false or 0.
class ICalculationManager : public ISavable
{
public:
    ~ICalculationManager() override = default;

    // Writes and reads the "Container" children of the "CalculationManager" element.
    void Save(QDomElement& element) override = 0;
    void Open(QDomElement& element) override = 0;

    // Drops every expression, symbol, sandbox and smoothed expression and starts afresh with the function
    // table loaded.
    virtual void Reset() = 0;
    virtual ICalculationParserConfiguration* GetCalcParserConfiguration() = 0;
    virtual ICalculationParser* GetCalcParser() = 0;
    virtual ICalculationScopeContainer* GetCalcContainer(ScopeType scope) = 0;
    // The expression behind a calculated source of the repository.
    virtual ICalculationExpressionAccess* GetCalcExpression(const ExperimentUID& source) = 0;
    // The expression that assigns the symbol, in the symbol's own scope.
    virtual ICalculationExpressionAccess* GetCalcExpression(symbol* sym) = 0;
    virtual ICalculationParserTester* GetCalcParserTester() = 0;

    // While a sandbox is open, whatever is parsed and saved goes into it; one at a time.
    virtual bool EditContainerExpressionsViaSandboxScope(ScopeType scope, bool copy,
                                                         bool createsDataSources) = 0;
    virtual bool ApplySandboxModifications(const QList<ExperimentUID>& ids,
                                           QMap<int, ExperimentUID>& created) = 0;
    virtual bool CancelSandboxModifications() = 0;

    virtual bool RemoveCalcExpression(ICalculationExpressionAccess* expression, bool flag) = 0;
    // The caller owns and deletes the record.
    virtual ICalculationTransactionInfo* CreateTransaction(PreferredSourceBehavior behavior) = 0;
    // 1 a measurement (source set), 4 a function (type set), 0 otherwise.
    virtual int ClassifyExpressionToken(const QString& name, ExperimentUID& source, FuncType& type) = 0;
    virtual bool GetSeparatorPreferences(bool& decimalComma, bool& commaArgumentSeparator) = 0;
    virtual symbol* GetPreferredFunctionSymbol(FuncType type, symbol* current) = 0;

    // A smoothing of one column, kept apart from the document's calculations and never saved.
    virtual ICalculationExpressionAccess*
    CreateSmoothedMeasurementExpression(int span, const ZDataToken& token, const ExperimentUID& output) = 0;
    virtual void SetSmoothedMeasurementExpressionSpan(ICalculationExpressionAccess* expression, int span) = 0;
    virtual void ReleaseSmoothedMeasurementExpression(ICalculationExpressionAccess* expression) = 0;

    virtual void SetResourceString(CalcStringResourceID id, const QString& text) = 0;
    virtual QString GetResourceString(CalcStringResourceID id) const = 0;

    // Not owned; listed once each, in registration order.
    virtual void RegisterImportRepository(IImportRepository* repository) = 0;
    virtual void UnregisterImportRepository(IImportRepository* repository) = 0;
    virtual const QList<IImportRepository*>& GetImportRepositories() const = 0;

    virtual ZCalcFunctionInfo* GetCalcFunctionInfo() = 0;
    virtual void AddStandardFunctionsToParser() = 0;
    virtual void SetAllowForeignFunctionsInParser(bool allow, bool legacyTokens) = 0;
    virtual void SpecifyFunctionDisabled(FuncType type, bool disable) = 0;
    virtual ZCalculationSupport::ICalculationServices* GetCalculationServices() = 0;
    virtual ICalculationExpressionAccess*
    GetCalculationExpressionAccess(ZCalculationSupport::ICalculationExpression* expression) = 0;
    virtual IUserCurveFitExpressionAccess*
    GetUserCurveFitExpressionAccess(ZCalculationSupport::IUserCurveFitExpression* expression) = 0;
    virtual void NotifyExpressionRestored(ICalculationExpressionAccess* expression, ScopeType scope) = 0;
};

// The running calculation manager; none before the start and after the stop.
ICalculationManager* CalculationManager();
} // namespace ZCalcParserLib
