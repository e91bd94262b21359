#pragma once
#include "ZCalcParserLib.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>

// Reads the function and Greek-letter tables, with the display names localized by the application.
// Rows are indexes into FunctionTokens.
class ZCalcFunctionInfo
{
public:
    ZCalcFunctionInfo();
    ~ZCalcFunctionInfo();

    uint16_t GetLanguageID() const { return mLanguageID; }
    void SetLanguageID(uint16_t id) { mLanguageID = id; }
    uint32_t GetNumFunctions() const { return mFunctionCount; }
    uint32_t GetNumGreekSymbols() const { return mGreekCount; }

    // The row count when the type has no row.
    static int GetFunctionIndex(ZCalcParserLib::FuncType type);
    static ZCalcParserLib::FuncType GetFunctionType(int row);
    static ZCalcParserLib::ProcessingType GetProcessingType(int row);
    static bool RequiresTransform(int row);
    // Null text out of range.
    QString GetFunctionName(int row) const;
    QString GetFunctionNameOfType(ZCalcParserLib::FuncType type) const;
    // The localized name as UTF-8, valid until the next call; none when no name was set.
    const char* GetLocalizedFunctionName(ZCalcParserLib::FuncType type);
    static uint32_t GetFunctionArgCount(int row);
    static uint32_t GetFunctionArgCountOfType(ZCalcParserLib::FuncType type);
    static ZCalcParserLib::ArgType GetFunctionArgType(int row, int index);
    static ZCalcParserLib::ArgType GetFunctionReturnType(int row);
    static const char* GetFunctionMML(ZCalcParserLib::FuncType type);
    void LocalizeFunctionName(ZCalcParserLib::FuncType type, const QString& name);
    // Exact name: the lower-case letter; name in another case: the upper-case letter; else none.
    static const char* GetGreekSymbolAsUTF8(const char* name);

private:
    uint16_t mLanguageID = 0;
    uint32_t mFunctionCount;
    uint32_t mGreekCount;
    QByteArray mNameBuffer;
    QHash<int, QString> mLocalizedNames;
};
