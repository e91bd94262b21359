#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include "ZCalcTreeRevision.h"
#include <cstdint>

struct ASTNode;
struct symlist;

// One named entity of the calculator: variable, constant, function or data column.
struct symbol
{
    ZCalcParserLib::SymbolType type = ZCalcParserLib::UndefinedSymbol;
    ZCalcParserLib::ScopeType scope = ZCalcParserLib::NoScope;
    ZCalcParserLib::DelimiterUse delimiterUse = ZCalcParserLib::NoDelimiter;
    // Zero-ended UTF-8, owned (new[]).
    char* name = nullptr;
    // The language of a function name (a Windows language identifier); 0 otherwise.
    uint16_t languageID = 0;
    // Set on the symbols of the data-source binding.
    uint8_t repositoryFlag = 0;
    symbol* linked = nullptr;
    // A curve-fit parameter keeps its index here.
    double value = 0.0;
    // Built-in functions: their type; everything else: the defining tree in definition.
    ZCalcParserLib::FuncType functionType = ZCalcParserLib::FuncAdd;
    ASTNode* definition = nullptr;
    // Built-in functions: their argument count; everything else: the dependency list in dependencies.
    uint32_t argumentCount = 0;
    symlist* dependencies = nullptr;
    ExperimentUID dataSourceID;

    // Curve-fit parameters keep their index in the value.
    int32_t GetParameterIndex() const { return static_cast<int32_t>(value); }
    // A bound symbol changes kind only here: the trees that read it are then built anew.
    void Retype(ZCalcParserLib::SymbolType to)
    {
        type = to;
        ZCalcTreeRevision::Advance();
    }
};
