#pragma once
#include "ZUnitType.h"

class ZDataToken;
class ZLinearAxis;

// A listener of one or more axes: the data area, the renderers, the plot area and synchronised axes.
// Every notification but the axis' destruction may be left alone.
class ZLinearAxisCustomer
{
public:
    virtual ~ZLinearAxisCustomer() = default;

    // Axes and plot areas hear a vertical axis only when it notifies every customer.
    virtual bool IsAxisOrPlotArea() const { return false; }

    virtual void AxisDivisionSettingsHaveChanged(const ZLinearAxis&) {}
    virtual void AxisScalingHasChanged(const ZLinearAxis&) {}
    virtual void AxisScalingHasChangedForAutoScale(const ZLinearAxis&) {}
    virtual void AxisTranslationHasChanged(const ZLinearAxis&) {}
    virtual void AxisRemovedFromPlotArea(const ZLinearAxis&) {}
    virtual void AxisAddedToPlotArea(const ZLinearAxis&) {}
    // The axis is in its destructor: forget it.
    virtual void AxisBeingDestroyed(const ZLinearAxis& axis) = 0;
    virtual void AxisChangingOwners(const ZLinearAxis&) {}
    virtual void AxisBeginningChangeMeasurement(const ZLinearAxis&, const ZDataToken&) {}
    virtual void AxisEndingChangeMeasurement(const ZLinearAxis&, const ZDataToken&) {}
    virtual void AxisChangingUnitOfMeasure(const ZLinearAxis&, ZData::UnitType::Enum, ZData::UnitType::Enum)
    {
    }
    virtual void AxisChangingFocus(const ZLinearAxis&, bool) {}
    virtual void AxisHoverChange(const ZLinearAxis&, bool) {}
    // The range this customer wants the axis to show; false when it has no wish.
    virtual bool GetDesiredUnitRange(const ZLinearAxis&, double&, double&) { return false; }
};
