/*
 * Callbacks that report a curve-fit item's activation, visibility, enabled state and coming
 * destruction, each passing the item itself so that one owner can tell several apart.
 */
#pragma once

class ZCurveFitDisplayItem;

// Hears of the curve-fit items a trace renderer shows.
class ICurveFitDisplayItemOwner
{
public:
    virtual ~ICurveFitDisplayItemOwner() = default;

    virtual void CurveFitDisplayItemActivationChanged(ZCurveFitDisplayItem& item, bool active) = 0;
    virtual void CurveFitDisplayItemVisibilityChanged(ZCurveFitDisplayItem& item, bool shown) = 0;
    virtual void CurveFitDisplayItemEnabledChange(ZCurveFitDisplayItem& item, bool enabled) = 0;
    virtual void CurveFitDisplayItemBeingDestroyed(ZCurveFitDisplayItem& item) = 0;
};
