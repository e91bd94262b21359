/*
 * Holds the old and new number formatter by value, so later changes to the formatters passed in do
 * not show here.
 */
#pragma once
#include "ZEventArgs.h"
#include "ZNumberFormatter.h"

namespace ZData
{
class ZNumberFormatterChangedEventArgs : public ZEventArgs
{
public:
    // The old formatter comes first, the reverse of ZNamingConventionEventArgs.
    ZNumberFormatterChangedEventArgs(const ZNumberFormatter& oldFormatter,
                                     const ZNumberFormatter& newFormatter)
        : mOldFormatter(oldFormatter), mNewFormatter(newFormatter)
    {
    }
    const ZNumberFormatter& GetOldFormatter() const { return mOldFormatter; }
    const ZNumberFormatter& GetNewFormatter() const { return mNewFormatter; }
    void SetOldFormatter(const ZNumberFormatter& value) { mOldFormatter = value; }
    void SetNewFormatter(const ZNumberFormatter& value) { mNewFormatter = value; }

private:
    ZNumberFormatter mOldFormatter;
    ZNumberFormatter mNewFormatter;
};
} // namespace ZData
