#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZLocaleSettings.h"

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
