#pragma once
#include "ExperimentUID.h"
#include "IUserCurveFitExpressionService.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcParserLib.h"
#include "ZEvent.h"
#include "ZExpressionRestoredEventArgs.h"
#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class ZCalcParser;
class ZCalcScopeContainer;
class ZUserCurveFitExpression;
struct symbol;

namespace ZCalculationSupport
{
class ICalculationExpression;
class IUserCurveFitExpression;
} // namespace ZCalculationSupport

namespace ZCalcParserLib
{
class ICalculationExpressionAccess;
class IImportRepository;
class IUserCurveFitExpressionAccess;
} // namespace ZCalcParserLib

// The process-wide calculator object: it owns the parser and the function information. Started after
// the repository, reset right after the start (which loads the function table), stopped before it.
class ZCalcManager : public ZCalculationSupport::IUserCurveFitExpressionService
{
public:
    // Constructs the singleton when there is none.
    static void Start();
    static void Stop();
    // None before the start and after the stop.
    static ZCalcManager* Instance() { return sInstance.load(std::memory_order_acquire); }

    ~ZCalcManager() override;
    ZCalcManager(const ZCalcManager&) = delete;
    ZCalcManager& operator=(const ZCalcManager&) = delete;

    void Reset();
    ZCalcParser* GetCalcParserObject() const { return mParser.get(); }
    ZCalcFunctionInfo* GetCalcFunctionInfo() { return &mFunctionInfo; }
    void AddStandardFunctionsToParser();
    void SpecifyFunctionDisabled(ZCalcParserLib::FuncType type, bool disable);

    // The scopes this manager made at start-up; none while resetting.
    ZCalcScopeContainer* GetConstantContainer() const { return mConstantContainer; }
    ZCalcScopeContainer* GetDocumentContainer() const { return mDocumentContainer; }
    // The expression bound to a calculated source of the repository; none for any other source.
    ZCalcParserLib::ICalculationExpressionAccess* GetCalcExpression(const ExperimentUID& source) const;
    static ZCalcParserLib::ICalculationExpressionAccess*
    GetCalculationExpressionAccess(ZCalculationSupport::ICalculationExpression* expression);

    // The decimal comma and the comma between arguments of the application language.
    static bool GetSeparatorPreferences(bool& decimalComma, bool& commaArgumentSeparator);
    // The function symbol of that type in the application language; the current one when it already is, or
    // when the language has no name of its own for the type.
    symbol* GetPreferredFunctionSymbol(ZCalcParserLib::FuncType type, symbol* current);
    // Raised only when someone listens.
    void NotifyExpressionRestored(ZCalcParserLib::ICalculationExpressionAccess* expression,
                                  ZCalcParserLib::ScopeType scope);
    ZEvent<ZCalcManager&, ZExpressionRestoredEventArgs&> ExpressionRestored;

    void SetResourceString(ZCalcParserLib::CalcStringResourceID id, const QString& text);
    // Empty when none was set.
    QString GetResourceString(ZCalcParserLib::CalcStringResourceID id) const;

    // Listed once each, in registration order; their function aliases join the parser's table.
    void RegisterImportRepository(ZCalcParserLib::IImportRepository* repository);
    void UnregisterImportRepository(ZCalcParserLib::IImportRepository* repository);
    const QList<ZCalcParserLib::IImportRepository*>& GetImportRepositories() const
    {
        return mImportRepositories;
    }

    // User curve-fit models, owned here until released or until the manager stops.
    ZCalculationSupport::IUserCurveFitExpression* CreateUserCurveFitExpression() override;
    void ReleaseUserCurveFitExpression(ZCalculationSupport::IUserCurveFitExpression* expression) override;
    static ZCalcParserLib::IUserCurveFitExpressionAccess*
    GetUserCurveFitExpressionAccess(ZCalculationSupport::IUserCurveFitExpression* expression);

    // Numbers the hidden columns of internal expressions: never the same twice while the manager lives.
    unsigned long long NextInternalExpressionNumber() { return ++mInternalExpressionCount; }

private:
    ZCalcManager();
    void Initialize();
    void FreeResources();
    void PrepareScopes();
    void FreeScopes(bool removeDataSources);
    void AddSpecialSymbols(ZCalcParserLib::ScopeType scope);

    static std::atomic<ZCalcManager*> sInstance;

    std::unique_ptr<ZCalcParser> mParser;
    ZCalcScopeContainer* mConstantContainer = nullptr;
    ZCalcScopeContainer* mDocumentContainer = nullptr;
    QMap<int, QString> mResourceStrings;
    QList<ZCalcParserLib::IImportRepository*> mImportRepositories;
    unsigned long long mInternalExpressionCount = 0;
    std::vector<std::unique_ptr<ZUserCurveFitExpression>> mUserCurveFitExpressions;
    ZCalcFunctionInfo mFunctionInfo;
};

namespace ZCalcParserLib
{
void StartCalculationManager();
void StopCalculationManager();
} // namespace ZCalcParserLib
