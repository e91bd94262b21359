/*
 * Answers questions about the built-in functions from a constant table, by row or by type, and
 * lays localized names over the table's own. GetFunctionIndex turns a type into a row; a type
 * without one gives FunctionTokenCount, which the row methods catch with InRange and answer with a
 * neutral value. The localized names and the name buffer belong to each object.
 */
#include "ZCalcFunctionInfo.h"
#include "FunctionTokens.h"
#include "GreekSymbols.h"
#include <QtGlobal>
#include <cstring>

using namespace ZCalcParserLib;

namespace
{
bool InRange(int row)
{
    return row >= 0 && row < int(FunctionTokenCount);
}

// Row of each function type, the row count for a type without one; the evaluator asks per node.
struct RowsByType
{
    int rows[FuncNoRow + 1];

    RowsByType()
    {
        for (int& row : rows)
            row = int(FunctionTokenCount);
        // Runs backwards so that the first row of a type wins: if rows 5 and 9 had the same type,
        // 5 would remain.
        for (int row = int(FunctionTokenCount) - 1; row >= 0; --row)
            rows[FunctionTokens[row].type] = row;
    }
};

const RowsByType& Rows()
{
    // Built at the first call and shared by all objects; C++ makes this initialization
    // thread-safe.
    static const RowsByType rows;
    return rows;
}
} // namespace

ZCalcFunctionInfo::ZCalcFunctionInfo() : mFunctionCount(FunctionTokenCount), mGreekCount(GreekSymbolCount) {}

ZCalcFunctionInfo::~ZCalcFunctionInfo() = default;

int ZCalcFunctionInfo::GetFunctionIndex(FuncType type)
{
    if (type < 0 || type > FuncNoRow)
        return int(FunctionTokenCount);
    return Rows().rows[type];
}

FuncType ZCalcFunctionInfo::GetFunctionType(int row)
{
    return InRange(row) ? FunctionTokens[row].type : FuncNoRow;
}

ProcessingType ZCalcFunctionInfo::GetProcessingType(int row)
{
    return InRange(row) ? FunctionTokens[row].processing : NotEvaluatedProcessing;
}

bool ZCalcFunctionInfo::RequiresTransform(int row)
{
    const ProcessingType processing = GetProcessingType(row);
    // A range test, so the processing types that need a transform must stay together between these
    // two in the enumeration.
    return processing >= RowTransformProcessing && processing <= SmoothProcessing;
}

QString ZCalcFunctionInfo::GetFunctionName(int row) const
{
    if (!InRange(row))
        return QString();
    const auto localized = mLocalizedNames.constFind(FunctionTokens[row].type);
    if (localized != mLocalizedNames.constEnd())
        return *localized;
    return QString::fromUtf8(FunctionTokens[row].name);
}

QString ZCalcFunctionInfo::GetFunctionNameOfType(FuncType type) const
{
    return GetFunctionName(GetFunctionIndex(type));
}

const char* ZCalcFunctionInfo::GetLocalizedFunctionName(FuncType type)
{
    const auto localized = mLocalizedNames.constFind(type);
    if (localized == mLocalizedNames.constEnd())
        return nullptr;
    // The returned pointer leads into mNameBuffer and holds only until the next call that finds a
    // name, or until the object goes.
    mNameBuffer = localized->toUtf8();
    return mNameBuffer.constData();
}

uint32_t ZCalcFunctionInfo::GetFunctionArgCount(int row)
{
    return InRange(row) ? FunctionTokens[row].argumentCount : 0;
}

uint32_t ZCalcFunctionInfo::GetFunctionArgCountOfType(FuncType type)
{
    return GetFunctionArgCount(GetFunctionIndex(type));
}

ArgType ZCalcFunctionInfo::GetFunctionArgType(int row, int index)
{
    if (!InRange(row) || index < 0 || uint32_t(index) >= FunctionTokens[row].argumentCount)
        return NoArgument;
    // Arguments 0 to 2 have kinds of their own; from index 3 on they share furtherArguments.
    return index < 3 ? FunctionTokens[row].arguments[index] : FunctionTokens[row].furtherArguments;
}

ArgType ZCalcFunctionInfo::GetFunctionReturnType(int row)
{
    return InRange(row) ? FunctionTokens[row].returnKind : NoArgument;
}

const char* ZCalcFunctionInfo::GetFunctionMML(FuncType type)
{
    const int row = GetFunctionIndex(type);
    if (!InRange(row))
        return nullptr;
    return *FunctionTokens[row].mathML ? FunctionTokens[row].mathML : FunctionTokens[row].name;
}

void ZCalcFunctionInfo::LocalizeFunctionName(FuncType type, const QString& name)
{
    mLocalizedNames.insert(type, name);
}

const char* ZCalcFunctionInfo::GetGreekSymbolAsUTF8(const char* name)
{
    if (!name)
        return nullptr;
    // The exact match must come first: "alpha" gives the small letter, while "Alpha" or "ALPHA"
    // falls through to the second loop and gives the capital.
    for (const GreekSymbol& letter : GreekSymbols)
    {
        if (std::strcmp(letter.name, name) == 0)
            return letter.lowercase;
    }
    for (const GreekSymbol& letter : GreekSymbols)
    {
        if (qstricmp(letter.name, name) == 0)
            return letter.uppercase;
    }
    return nullptr;
}
