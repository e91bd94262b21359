/*
 * Carries one show-units flag to event handlers, which can read it or overwrite it through the
 * setter.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class ZMeasurementShowUnitsArgs : public ZEventArgs
{
public:
    ZMeasurementShowUnitsArgs(bool showUnits) : mShowUnits(showUnits) {}
    bool GetShowUnits() const { return mShowUnits; }
    void SetShowUnits(bool value) { mShowUnits = value; }

private:
    bool mShowUnits;
};
} // namespace ZData
