#include "ZCalcManager.h"
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ICalculationExpression.h"
#include "ICalculationExpressionAccess.h"
#include "ICommonCalculationSource.h"
#include "IDataSource.h"
#include "IImportRepository.h"
#include "IRepository.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcFunctionAlias.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZLocaleSettings.h"
#include "ZUserCurveFitExpression.h"
#include "symbol.h"

using namespace ZCalcParserLib;

std::atomic<ZCalcManager*> ZCalcManager::sInstance{nullptr};

void ZCalcManager::Start()
{
    if (Instance())
        return;
    // Stored only once built: the first Initialize sees no singleton and leaves the table to Reset.
    sInstance.store(new ZCalcManager(), std::memory_order_release);
}

void ZCalcManager::Stop()
{
    delete sInstance.exchange(nullptr, std::memory_order_acq_rel);
}

ZCalcManager::ZCalcManager()
{
    Initialize();
}

ZCalcManager::~ZCalcManager()
{
    mUserCurveFitExpressions.clear();
    FreeResources();
}

void ZCalcManager::Reset()
{
    for (const auto& expression : mUserCurveFitExpressions)
        expression->ReleaseModelForReset();
    FreeResources();
    Initialize();
    for (const auto& expression : mUserCurveFitExpressions)
        expression->RestoreModelAfterReset();
}

void ZCalcManager::Initialize()
{
    mParser = std::make_unique<ZCalcParser>(&mFunctionInfo);
    mParser->PrepareContainerManager();
    mParser->SetUsesDecimalComma(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationDecimalPoint() ==
                                 QLatin1String(","));
    mParser->SetUsesDegrees(false);
    if (Instance() == this)
    {
        mParser->AddStandardFunctions();
        mParser->SetFunctionDisabled(FuncNeg, true);
    }
    PrepareScopes();
    mParser->SetCurrentScope(DocumentScope);
}

void ZCalcManager::FreeResources()
{
    // The staged expression names symbols of the scopes: it goes first.
    if (mParser)
        mParser->ClearParseState(true);
    FreeScopes(true);
    mParser.reset();
}

// --- Scopes ---

void ZCalcManager::PrepareScopes()
{
    ZCalcContainerManager* containers = mParser->GetContainerManager();
    if (!containers)
        return;
    mConstantContainer = containers->CreateCalculationContainer(ConstantScope, true);
    mDocumentContainer = containers->CreateCalculationContainer(DocumentScope, true);
    AddSpecialSymbols(ConstantScope);
}

void ZCalcManager::FreeScopes(bool removeDataSources)
{
    ZCalcContainerManager* containers = mParser ? mParser->GetContainerManager() : nullptr;
    if (containers)
    {
        if (removeDataSources)
            containers->GetDataSourceManager()->RemoveAllDataSources();
        containers->FreeCalculationContainer(DocumentScope);
        containers->FreeCalculationContainer(ConstantScope);
    }
    mConstantContainer = nullptr;
    mDocumentContainer = nullptr;
}

void ZCalcManager::AddSpecialSymbols(ScopeType scope)
{
    if (scope != ConstantScope || !mConstantContainer)
        return;
    static const struct
    {
        const char* name;
        double value;
    } kConstants[] = {{"\xCF\x80", 3.141592653589793}, {"e", 2.718281828459045}};
    for (const auto& constant : kConstants)
    {
        if (symbol* sym = mConstantContainer->AddNewSymbol(constant.name))
        {
            sym->type = FixedValueSymbol;
            sym->value = constant.value;
        }
    }
}

void ZCalcManager::AddStandardFunctionsToParser()
{
    if (mParser)
        mParser->AddStandardFunctions();
}

void ZCalcManager::SpecifyFunctionDisabled(FuncType type, bool disable)
{
    if (mParser)
        mParser->SetFunctionDisabled(type, disable);
}

ZCalcParserLib::ICalculationExpressionAccess*
ZCalcManager::GetCalcExpression(const ExperimentUID& source) const
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::ICommonCalculationSource* calculation = ZCalcExpressionHelper::GetCalculationInterface(
        repository ? repository->GetDataSource(source) : nullptr);
    return calculation ? GetCalculationExpressionAccess(calculation->GetCalculationExpression()) : nullptr;
}

ZCalcParserLib::ICalculationExpressionAccess*
ZCalcManager::GetCalculationExpressionAccess(ZCalculationSupport::ICalculationExpression* expression)
{
    return dynamic_cast<ZCalcParserLib::ICalculationExpressionAccess*>(expression);
}

bool ZCalcManager::GetSeparatorPreferences(bool& decimalComma, bool& commaArgumentSeparator)
{
    const ZLocaleSettings& settings = ZLocaleSettings::sLocaleSettingsInstance;
    decimalComma = settings.GetApplicationDecimalPoint() == QLatin1String(",");
    commaArgumentSeparator = settings.GetApplicationArgumentSeparator() == QLatin1String(",");
    return true;
}

symbol* ZCalcManager::GetPreferredFunctionSymbol(FuncType type, symbol* current)
{
    const uint16_t language = ZLocaleSettings::sLocaleSettingsInstance.GetApplicationLanguageID();
    if (current && current->languageID == language)
        return current;
    const QString name = mFunctionInfo.GetFunctionNameOfType(type);
    if (name.isEmpty() || !mParser)
        return current;
    symbol* found = mParser->LookupFunction(name.toUtf8().constData());
    if (!found)
        return current;
    if (found->languageID == language)
        return found;
    return current ? current : found;
}

void ZCalcManager::NotifyExpressionRestored(ICalculationExpressionAccess* expression, ScopeType scope)
{
    if (!expression || !ExpressionRestored.HasDelegates())
        return;
    ZExpressionRestoredEventArgs args(expression, expression->GetExpressionDataSourceID(), scope);
    ExpressionRestored.Raise(*this, args);
}

void ZCalcManager::SetResourceString(CalcStringResourceID id, const QString& text)
{
    mResourceStrings.insert(id, text);
}

QString ZCalcManager::GetResourceString(CalcStringResourceID id) const
{
    return mResourceStrings.value(id);
}

void ZCalcManager::RegisterImportRepository(IImportRepository* repository)
{
    if (!repository || mImportRepositories.contains(repository))
        return;
    mImportRepositories.append(repository);
    QList<ZCalcFunctionAlias> aliases;
    if (!mParser || !repository->GetFunctionAliases(aliases))
        return;
    for (const ZCalcFunctionAlias& alias : qAsConst(aliases))
    {
        const QByteArray name = alias.name.toUtf8();
        // A known name stays what it is.
        if (mParser->LookupFunction(name.constData()))
            continue;
        mParser->AddFunction(name.constData(), alias.type,
                             ZCalcFunctionInfo::GetFunctionArgCountOfType(alias.type), alias.languageID);
    }
}

void ZCalcManager::UnregisterImportRepository(IImportRepository* repository)
{
    if (!mImportRepositories.removeOne(repository))
        return;
    QList<ZCalcFunctionAlias> aliases;
    if (!mParser || !repository->GetFunctionAliases(aliases))
        return;
    for (const ZCalcFunctionAlias& alias : qAsConst(aliases))
        mParser->RemoveFunction(alias.name.toUtf8().constData(), alias.type);
}

// --- User curve fits ---

ZCalculationSupport::IUserCurveFitExpression* ZCalcManager::CreateUserCurveFitExpression()
{
    mUserCurveFitExpressions.push_back(std::make_unique<ZUserCurveFitExpression>());
    return mUserCurveFitExpressions.back().get();
}

void ZCalcManager::ReleaseUserCurveFitExpression(ZCalculationSupport::IUserCurveFitExpression* expression)
{
    for (auto it = mUserCurveFitExpressions.begin(); it != mUserCurveFitExpressions.end(); ++it)
    {
        if (static_cast<ZCalculationSupport::IUserCurveFitExpression*>(it->get()) == expression)
        {
            mUserCurveFitExpressions.erase(it);
            return;
        }
    }
}

ZCalcParserLib::IUserCurveFitExpressionAccess*
ZCalcManager::GetUserCurveFitExpressionAccess(ZCalculationSupport::IUserCurveFitExpression* expression)
{
    return dynamic_cast<ZCalcParserLib::IUserCurveFitExpressionAccess*>(expression);
}

namespace ZCalcParserLib
{
void StartCalculationManager()
{
    ZCalcManager::Start();
}

void StopCalculationManager()
{
    ZCalcManager::Stop();
}
} // namespace ZCalcParserLib
