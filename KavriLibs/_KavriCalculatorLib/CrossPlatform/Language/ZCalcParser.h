#pragma once
#include "ZCalcParserLib.h"
#include "ZCalcSymbolContainer.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

struct symbol;
class ZCalcDataSourceManager;
class ZCalcFunctionInfo;

// The calculator's parser: its settings, its function-name table and the data-source binding it owns.
class ZCalcParser
{
public:
    // The function information is the calculation manager's and outlives the parser.
    explicit ZCalcParser(ZCalcFunctionInfo* functionInfo);
    ~ZCalcParser();
    ZCalcParser(const ZCalcParser&) = delete;
    ZCalcParser& operator=(const ZCalcParser&) = delete;

    bool GetUsesDecimalComma() const { return mUsesDecimalComma; }
    void SetUsesDecimalComma(bool uses) { mUsesDecimalComma = uses; }
    bool GetUsesDegrees() const { return mUsesDegrees; }
    void SetUsesDegrees(bool uses) { mUsesDegrees = uses; }
    ZCalcParserLib::ScopeType GetCurrentScope() const { return mCurrentScope; }
    void SetCurrentScope(ZCalcParserLib::ScopeType scope) { mCurrentScope = scope; }
    ZCalcDataSourceManager* GetDataSourceManager() const { return mDataSources.get(); }
    ZCalcSymbolContainer& GetFunctionTable() { return mFunctions; }

    // Finds or creates the entry of exactly that name and makes it a built-in function entry.
    bool AddFunction(const char* name, ZCalcParserLib::FuncType type, uint32_t argumentCount,
                     uint16_t languageID);
    bool RemoveFunction(const char* name, ZCalcParserLib::FuncType type);
    bool AddStandardFunctions();
    symbol* AddStandardLowerCaseFunction(const char* name, uint16_t languageID);
    bool AddMultiLanguageFunctionTokens(const QString& name, const QList<uint16_t>& languages,
                                        const QStringList& tokens);
    bool AddMultiLanguageFunctionToken(const QString& name, uint16_t language, const QString& token);
    bool RemoveMultiLanguageFunctionTokens(const QString& name, const QList<uint16_t>& languages,
                                           const QStringList& tokens);
    // Always false.
    bool RemoveMultiLanguageFunctionToken(const QString& name, uint16_t language, const QString& token);
    // Exact name, then a case variant; a disabled function is not found.
    symbol* LookupFunction(const char* name);
    // Learns the typed case variant of a known lower-case name as an entry of its own.
    symbol* LookupFunctionHandlingCaseSensitivity(const char* name);
    void SetFunctionDisabled(ZCalcParserLib::FuncType type, bool disable);
    static bool IsUserFunctionSymbol(const symbol* sym);

private:
    symbol* FunctionEntry(const QString& name) const;

    ZCalcFunctionInfo* mFunctionInfo;
    ZCalcSymbolContainer mFunctions;
    QList<ZCalcParserLib::FuncType> mDisabled;
    std::unique_ptr<ZCalcDataSourceManager> mDataSources;
    bool mUsesDecimalComma = false;
    bool mUsesDegrees = false;
    ZCalcParserLib::ScopeType mCurrentScope = ZCalcParserLib::DocumentScope;
};
