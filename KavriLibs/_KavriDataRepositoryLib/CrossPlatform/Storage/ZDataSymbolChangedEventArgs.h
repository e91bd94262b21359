/*
 * Carries a data set's symbol to event listeners as its own copy, fixed at construction.
 */
#pragma once
#include "ZDataSymbol.h"
#include "ZEventArgs.h"

namespace ZData
{
class ZDataSymbolChangedEventArgs : public ZEventArgs
{
public:
    explicit ZDataSymbolChangedEventArgs(const ZDataSymbol& symbol) : mSymbol(symbol) {}
    const ZDataSymbol& GetSymbol() const { return mSymbol; }

private:
    ZDataSymbol mSymbol;
};
} // namespace ZData
