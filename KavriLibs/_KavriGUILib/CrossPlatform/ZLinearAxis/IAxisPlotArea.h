#pragma once
#include "IInterdependentSizeObjectContainer.h"

class ZLinearAxis;

// The plot area as its axes see it: it lays them out, keeps one lock over all their scales and hears
// when a drag rescales one of them.
class IAxisPlotArea : public IInterdependentSizeObjectContainer
{
public:
    ~IAxisPlotArea() override = default;

    virtual bool GetLockAllAxisScales() const = 0;
    virtual void SetLockAllAxisScales(bool lock) = 0;
    virtual bool AnyAxisHasScalingLocked() const = 0;
    virtual void AxisScalingHasChangedForAutoScale(const ZLinearAxis& axis) = 0;
};
