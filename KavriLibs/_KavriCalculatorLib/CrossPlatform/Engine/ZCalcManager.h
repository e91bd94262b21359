#pragma once
#include "ZCalcFunctionInfo.h"
#include "ZCalcParserLib.h"
#include <atomic>
#include <memory>

class ZCalcParser;
class ZCalcScopeContainer;

// The process-wide calculator object: it owns the parser and the function information. Started after
// the repository, reset right after the start (which loads the function table), stopped before it.
class ZCalcManager
{
public:
    // Constructs the singleton when there is none.
    static void Start();
    static void Stop();
    // None before the start and after the stop.
    static ZCalcManager* Instance() { return sInstance.load(std::memory_order_acquire); }

    ~ZCalcManager();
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
    ZCalcFunctionInfo mFunctionInfo;
};

namespace ZCalcParserLib
{
void StartCalculationManager();
void StopCalculationManager();
} // namespace ZCalcParserLib
