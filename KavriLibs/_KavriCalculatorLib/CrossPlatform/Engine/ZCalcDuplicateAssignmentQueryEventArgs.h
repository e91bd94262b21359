#pragma once
#include "ZEventArgs.h"

// Asked before a second slot takes over a name another slot defines; a listener sets Replace to allow it.
class ZCalcDuplicateAssignmentQueryEventArgs : public ZEventArgs
{
public:
    explicit ZCalcDuplicateAssignmentQueryEventArgs(const char* name) : SymbolName(name) {}

    // Borrowed from the symbol record.
    const char* SymbolName;
    bool Replace = false;
    bool Second = false;
};
