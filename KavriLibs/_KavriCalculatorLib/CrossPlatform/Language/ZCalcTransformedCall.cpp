/*
 * Answers type, name and language of the called function from its symbol; without a symbol these
 * are FuncNoSymbol, an empty name and 0.
 */
#include "ZCalcTransformedCall.h"
#include "symbol.h"

using namespace ZCalcParserLib;

FuncType ZCalcTransformedCall::GetFunctionType() const
{
    return mFunction ? mFunction->functionType : FuncNoSymbol;
}

QString ZCalcTransformedCall::GetFunctionName() const
{
    return mFunction && mFunction->name ? QString::fromUtf8(mFunction->name) : QString(QLatin1String(""));
}

uint16_t ZCalcTransformedCall::GetFunctionLanguageID() const
{
    return mFunction ? mFunction->languageID : 0;
}
