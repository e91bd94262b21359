#include "ZCalcManager.h"
#include "ICalculationExpression.h"
#include "ICalculationExpressionAccess.h"
#include "ICommonCalculationSource.h"
#include "IDataSource.h"
#include "IImportRepository.h"
#include "IRepository.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcFunctionAlias.h"
#include "ZCalcParser.h"
#include "ZLocaleSettings.h"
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
    FreeResources();
}

void ZCalcManager::Reset()
{
    FreeResources();
    Initialize();
}

void ZCalcManager::Initialize()
{
    mParser = std::make_unique<ZCalcParser>(&mFunctionInfo);
    mParser->SetUsesDecimalComma(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationDecimalPoint() ==
                                 QLatin1String(","));
    mParser->SetUsesDegrees(false);
    if (Instance() == this)
    {
        mParser->AddStandardFunctions();
        mParser->SetFunctionDisabled(FuncNeg, true);
    }
    mParser->SetCurrentScope(DocumentScope);
}

void ZCalcManager::FreeResources()
{
    mParser.reset();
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
