/*
 * Carries one flag with an event; through the setter, a handler given a non-const reference can
 * change what the raiser reads back.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class ZShowMeasurementSymbolArgs : public ZEventArgs
{
public:
    ZShowMeasurementSymbolArgs(bool showMeasurementSymbol) : mShowMeasurementSymbol(showMeasurementSymbol) {}
    bool GetShowMeasurementSymbol() const { return mShowMeasurementSymbol; }
    void SetShowMeasurementSymbol(bool value) { mShowMeasurementSymbol = value; }

private:
    bool mShowMeasurementSymbol;
};
} // namespace ZData
