#pragma once
#include "ZCalcParserLib.h"
#include <QString>
#include <cstdint>

// Another name of a built-in function, as an import repository offers it.
struct ZCalcFunctionAlias
{
    QString name;
    ZCalcParserLib::FuncType type = ZCalcParserLib::FuncAdd;
    uint16_t languageID = 0;
};
