/*
 * Carries one formatter change to its listeners: which input, the formatter before and after, and
 * whether the default applies. Both formatters are held as members, not references, so handlers
 * don't depend on the constructor's arguments.
 */
#pragma once
#include "ZEventArgs.h"
#include "ZNumberFormatter.h"

namespace ZData
{
// A data input's number formatter changed.
class ZInputNumberFormatterChangedEventArgs : public ZEventArgs
{
public:
    ZInputNumberFormatterChangedEventArgs(unsigned int inputIndex, const ZNumberFormatter& previous,
                                          const ZNumberFormatter& current, bool usesDefault)
        : InputIndex(inputIndex), PreviousFormatter(previous), NewFormatter(current), UsesDefault(usesDefault)
    {
    }
    unsigned int InputIndex = 0xFFFFFFFFu;
    ZNumberFormatter PreviousFormatter;
    ZNumberFormatter NewFormatter;
    bool UsesDefault = true;
};
} // namespace ZData
