#pragma once
#include "ExperimentUID.h"
#include "ICalculationLanguageTexts.h"
#include "ICalculationManager.h"
#include "ICalculationServices.h"
#include "IUserCurveFitExpressionService.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcParserLib.h"
#include "ZEvent.h"
#include "ZExpressionRestoredEventArgs.h"
#include "ZUnitType.h"
#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class ZCalcExpression;
class ZCalcParser;
class ZCalcScopeContainer;
class ZUserCurveFitExpression;
struct symbol;

namespace ZCalculationSupport
{
class ICalculationExpression;
class IUserCurveFitExpression;
} // namespace ZCalculationSupport

namespace ZData
{
class IRepository;
}

namespace ZCalcParserLib
{
class ICalculationExpressionAccess;
class IImportRepository;
class IUserCurveFitExpressionAccess;
} // namespace ZCalcParserLib

// The process-wide calculator object: it owns the parser and the function information. Started after
// the repository it is handed, reset right after the start (which loads the function table), stopped
// before it; it registers its services with that repository while it lives and hands it to its data-source
// binding, its printers and its validators.
class ZCalcManager : public ZCalcParserLib::ICalculationManager,
                     public ZCalcParserLib::ICalculationLanguageTexts,
                     public ZCalculationSupport::ICalculationServices,
                     public ZCalculationSupport::IUserCurveFitExpressionService
{
public:
    // Constructs the singleton over the repository when there is none; without a repository the calculator
    // binds no data sources.
    static void Start(ZData::IRepository* repository);
    static void Stop();
    // None before the start and after the stop.
    static ZCalcManager* Instance() { return sInstance.load(std::memory_order_acquire); }

    ~ZCalcManager() override;
    ZCalcManager(const ZCalcManager&) = delete;
    ZCalcManager& operator=(const ZCalcManager&) = delete;

    // --- ZCalcParserLib::ICalculationManager ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    void Reset() override;
    ZCalcParserLib::ICalculationParserConfiguration* GetCalcParserConfiguration() override;
    ZCalcParserLib::ICalculationParser* GetCalcParser() override;
    ZCalcParserLib::ICalculationScopeContainer* GetCalcContainer(ZCalcParserLib::ScopeType scope) override;
    ZCalcParserLib::ICalculationExpressionAccess* GetCalcExpression(const ExperimentUID& source) override;
    ZCalcParserLib::ICalculationExpressionAccess* GetCalcExpression(symbol* sym) override;
    ZCalcParserLib::ICalculationParserTester* GetCalcParserTester() override;
    bool EditContainerExpressionsViaSandboxScope(ZCalcParserLib::ScopeType scope, bool copy,
                                                 bool createsDataSources) override;
    bool ApplySandboxModifications(const QList<ExperimentUID>& ids,
                                   QMap<int, ExperimentUID>& created) override;
    bool CancelSandboxModifications() override;
    bool RemoveCalcExpression(ZCalcParserLib::ICalculationExpressionAccess* expression, bool flag) override;
    ZCalcParserLib::ICalculationTransactionInfo*
    CreateTransaction(ZCalcParserLib::PreferredSourceBehavior behavior) override;
    int ClassifyExpressionToken(const QString& name, ExperimentUID& source,
                                ZCalcParserLib::FuncType& type) override;
    bool GetSeparatorPreferences(bool& decimalComma, bool& commaArgumentSeparator) override;
    // The function symbol of that type in the application language; the current one when it already is, or
    // when the language has no name of its own for the type.
    symbol* GetPreferredFunctionSymbol(ZCalcParserLib::FuncType type, symbol* current) override;
    ZCalcParserLib::ICalculationExpressionAccess*
    CreateSmoothedMeasurementExpression(int span, const ZDataToken& token,
                                        const ExperimentUID& output) override;
    void SetSmoothedMeasurementExpressionSpan(ZCalcParserLib::ICalculationExpressionAccess* expression,
                                              int span) override;
    void
    ReleaseSmoothedMeasurementExpression(ZCalcParserLib::ICalculationExpressionAccess* expression) override;
    void SetResourceString(ZCalcParserLib::CalcStringResourceID id, const QString& text) override;
    // Empty when none was set.
    QString GetResourceString(ZCalcParserLib::CalcStringResourceID id) const override;
    void RegisterImportRepository(ZCalcParserLib::IImportRepository* repository) override;
    void UnregisterImportRepository(ZCalcParserLib::IImportRepository* repository) override;
    const QList<ZCalcParserLib::IImportRepository*>& GetImportRepositories() const override
    {
        return mImportRepositories;
    }
    ZCalcFunctionInfo* GetCalcFunctionInfo() override { return &mFunctionInfo; }
    QString GetFunctionNameOfType(ZCalcParserLib::FuncType type) const override
    {
        return mFunctionInfo.GetFunctionNameOfType(type);
    }
    void AddStandardFunctionsToParser() override;
    void SetAllowForeignFunctionsInParser(bool allow, bool legacyTokens) override;
    void SpecifyFunctionDisabled(ZCalcParserLib::FuncType type, bool disable) override;
    ZCalculationSupport::ICalculationServices* GetCalculationServices() override { return this; }
    ZCalcParserLib::ICalculationExpressionAccess*
    GetCalculationExpressionAccess(ZCalculationSupport::ICalculationExpression* expression) override
    {
        return ExpressionAccessOf(expression);
    }
    ZCalcParserLib::IUserCurveFitExpressionAccess*
    GetUserCurveFitExpressionAccess(ZCalculationSupport::IUserCurveFitExpression* expression) override
    {
        return CurveFitAccessOf(expression);
    }
    // Raised only when someone listens.
    void NotifyExpressionRestored(ZCalcParserLib::ICalculationExpressionAccess* expression,
                                  ZCalcParserLib::ScopeType scope) override;
    ZEvent<ZCalcParserLib::ICalculationManager&, ZExpressionRestoredEventArgs&> ExpressionRestored;

    // --- ZCalculationSupport::ICalculationServices ---
    ZCalculationSupport::IUserCurveFitExpressionService* GetUserCurveFitExpressionService() override
    {
        return this;
    }
    // Asked of the import repositories in registration order.
    bool GetImportRepositoryDataSourceInfo(const ExperimentUID& source, ZData::DataSourceType::Enum& type,
                                           int& dataSetCount, bool& tracksRuns) override;
    bool GetDelayComputation(const ExperimentUID& source) override;

    // --- ZCalculationSupport::IUserCurveFitExpressionService ---
    // User curve-fit models, owned here until released or until the manager stops.
    ZCalculationSupport::IUserCurveFitExpression* CreateUserCurveFitExpression() override;
    void ReleaseUserCurveFitExpression(ZCalculationSupport::IUserCurveFitExpression* expression) override;

    // --- Inside the calculator ---
    // The repository the calculator was handed, for its parts that hold no pointer of their own: from the
    // start of the manager's construction to the end of its destruction; null outside them.
    static ZData::IRepository* StartedRepository();
    ZCalcParser* GetCalcParserObject() const { return mParser.get(); }
    // The scopes this manager made at start-up; none while resetting.
    ZCalcScopeContainer* GetConstantContainer() const { return mConstantContainer; }
    ZCalcScopeContainer* GetDocumentContainer() const { return mDocumentContainer; }
    // The open sandbox, none when there is none.
    ZCalcScopeContainer* GetSandboxContainer() const { return mSandbox; }
    // The private scope of smoothed-measurement expressions; none before the first.
    ZCalcScopeContainer* GetSmoothedExpressionContainer() const { return mSmoothed.get(); }
    static ZCalcParserLib::ICalculationExpressionAccess*
    ExpressionAccessOf(ZCalculationSupport::ICalculationExpression* expression);
    static ZCalcParserLib::IUserCurveFitExpressionAccess*
    CurveFitAccessOf(ZCalculationSupport::IUserCurveFitExpression* expression);
    // The decimal comma and the comma between arguments of the application language.
    static bool ApplicationSeparators(bool& decimalComma, bool& commaArgumentSeparator);

    // Numbers the hidden columns of internal expressions: never the same twice while the manager lives.
    unsigned long long NextInternalExpressionNumber() { return ++mInternalExpressionCount; }

private:
    explicit ZCalcManager(ZData::IRepository* repository);
    void Initialize();
    void FreeResources();
    void PrepareScopes();
    void FreeScopes(bool removeDataSources);
    void AddSpecialSymbols(ZCalcParserLib::ScopeType scope);
    // The function names of the other languages of the calculator-token resources.
    void ChangeFunctionSymbolsForOtherLocales(bool add, bool legacyTokens);
    void CloseSandbox();
    // The tree smooth(span, [source (unit), data set]) for a smoothed-measurement expression.
    ZCalcExpression* ConstructSmoothExpression(int span, const ExperimentUID& source,
                                               ZData::UnitType::Enum unit, const ExperimentUID& dataSet);
    ZCalcScopeContainer* SmoothedContainer();

    static std::atomic<ZCalcManager*> sInstance;

    // Not owned: the repository outlives the calculator.
    ZData::IRepository* const mRepository;

    std::unique_ptr<ZCalcParser> mParser;
    ZCalcScopeContainer* mConstantContainer = nullptr;
    ZCalcScopeContainer* mDocumentContainer = nullptr;
    // Its symbols and trees name the parser's functions: freed before the parser.
    std::unique_ptr<ZCalcScopeContainer> mSmoothed;
    ZCalcScopeContainer* mSandbox = nullptr;
    ZCalcParserLib::ScopeType mSandboxSourceScope = ZCalcParserLib::NoScope;
    ZCalcParserLib::ScopeType mSavedScope = ZCalcParserLib::DocumentScope;
    QMap<int, QString> mResourceStrings;
    bool mForeignFunctionsAdded = false;
    QList<ZCalcParserLib::IImportRepository*> mImportRepositories;
    unsigned long long mInternalExpressionCount = 0;
    std::vector<std::unique_ptr<ZUserCurveFitExpression>> mUserCurveFitExpressions;
    ZCalcFunctionInfo mFunctionInfo;
};

namespace ZCalcParserLib
{
void StartCalculationManager(ZData::IRepository* repository);
void StopCalculationManager();
} // namespace ZCalcParserLib
