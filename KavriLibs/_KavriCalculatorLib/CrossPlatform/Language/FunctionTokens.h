#pragma once
#include "ZCalcParserLib.h"
#include <cstdint>

// One row of the built-in function table.
struct FunctionToken
{
    ZCalcParserLib::FuncType type;
    ZCalcParserLib::ProcessingType processing;
    uint32_t argumentCount;
    ZCalcParserLib::ArgType arguments[3];
    ZCalcParserLib::ArgType furtherArguments;
    ZCalcParserLib::ArgType returnKind;
    // What the user types, and the display name unless a localized one was set.
    const char* name;
    // Written in MathML in place of the name when not empty.
    const char* mathML;
};

constexpr uint32_t FunctionTokenCount = 64;
extern const FunctionToken FunctionTokens[FunctionTokenCount];
