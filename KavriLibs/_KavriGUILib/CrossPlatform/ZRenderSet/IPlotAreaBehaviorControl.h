/*
 * Declares the settings interface of a plot area and stores the plot-wide part of it: layout,
 * automatic scaling choices, the action for new data sets and the response to data changes. The
 * per-axis settings are pure virtual and take an axis choice, so the implementer decides how one
 * value spreads over several axes and how several axes give one answer. Only the action for new
 * data sets pairs a storing setter with a hook; the automatic scaling hooks have no such setter
 * here.
 */
#pragma once
#include "IAxisBehaviorControl.h"
#include "ZLinearAxisEnums.h"

class ZLinearAxis;

// The plot area's behaviour settings. Most live in the axes: the plot area hands each to the chosen
// axes and reads it back from them.
class IPlotAreaBehaviorControl
{
public:
    enum AffectedAxisChoice : int
    {
        AllAxes = 0,
        DependentAxes = 1,
        IndependentAxis = 2
    };

    // 0 to 5 are handed to the axes as their automatic scaling mechanism.
    enum AutoScalingBehaviors : int
    {
        // The numbers double as axis mechanisms, so renumbering one of these changes what the axes
        // are told to do.
        NoAutoScaling = 0,
        AutoScaleWidenBySeventh = 1,
        AutoScaleWidenByPixels = 2,
        AutoScaleWidenToData = 3,
        AutoScalePage = 4,
        AutoScaleSlide = 5,
        // Lies past the range that is handed straight to the axes, so code that turns a behaviour
        // into an axis mechanism has to treat 6 separately.
        AutoScaleWidenDependentSlideIndependent = 6
    };

    enum RendererActionWhenDataSetAdded : int
    {
        DoNotAddNewDataSetsAutomatically = 0,
        ShowLatestDataSetOnly = 1,
        ShowAllDataSets = 2
    };

    virtual ~IPlotAreaBehaviorControl() = default;

    virtual void OnAutoScalingBehaviorWhenDataPointChangesModified(AutoScalingBehaviors behaviour) = 0;
    virtual void OnAutoScalingBehaviorWhenNewDataSetAddedModified(AutoScalingBehaviors behaviour) = 0;
    // Stores the action before calling the hook, so a hook that reads
    // GetBehaviorWhenNewDataSetAdded already sees the new value. The hook also runs when the
    // action equals the current one.
    virtual void SetBehaviorWhenNewDataSetAdded(RendererActionWhenDataSetAdded action)
    {
        mRendererActionWhenDataSetAdded = action;
        OnBehaviorWhenNewDataSetAddedModified(action);
    }
    virtual void OnBehaviorWhenNewDataSetAddedModified(RendererActionWhenDataSetAdded action) = 0;
    virtual void SetAxisAutoScalingBehaviorWhenDataPointChanges(
        AffectedAxisChoice choice, IAxisBehaviorControl::AutomaticScalingMechanism mechanism) = 0;
    virtual bool GetAxisAutoScalingBehaviorWhenDataPointChanges(
        AffectedAxisChoice choice, IAxisBehaviorControl::AutomaticScalingMechanism& mechanism) = 0;
    // Only stores the flag and calls no hook, so an override has to start any new layout itself.
    virtual void SetSelfLayout(bool selfLayout) { mSelfLayout = selfLayout; }
    virtual bool GetSelfLayout() const { return mSelfLayout; }
    virtual void SetTranslationLocked(AffectedAxisChoice choice, bool locked) = 0;
    virtual bool GetTranslationLocked(AffectedAxisChoice choice) = 0;
    virtual void SetScalingLocked(AffectedAxisChoice choice, bool locked) = 0;
    virtual bool GetScalingLocked(AffectedAxisChoice choice) = 0;
    virtual void SetDependentAxesSynchronizationMode(ZLinearAxisEnums::SynchronizationMode mode) = 0;
    virtual void SetMasterSynchronizedIndependentAxis(ZLinearAxis* master,
                                                      ZLinearAxisEnums::SynchronizationMode mode) = 0;
    virtual void SetEnforceMinimumAllowableUnitValue(AffectedAxisChoice choice, bool enforce) = 0;
    virtual bool GetEnforceMinimumAllowableUnitValue(AffectedAxisChoice choice) = 0;
    virtual void SetMinimumAllowableUnitValue(AffectedAxisChoice choice, double value) = 0;
    virtual double GetMinimumAllowableUnitValue(AffectedAxisChoice choice) = 0;
    virtual void SetEnforceMaximumAllowableUnitValue(AffectedAxisChoice choice, bool enforce) = 0;
    virtual bool GetEnforceMaximumAllowableUnitValue(AffectedAxisChoice choice) = 0;
    virtual void SetMaximumAllowableUnitValue(AffectedAxisChoice choice, double value) = 0;
    virtual double GetMaximumAllowableUnitValue(AffectedAxisChoice choice) = 0;

    // This getter and the inline ones after it are const, so they work through the const reference
    // that IRenderSetPlotArea::GetBehaviorControl returns. The per-axis getters above are not
    // const and cannot be called through it.
    AutoScalingBehaviors GetAutoScalingBehaviorWhenDataPointChanges() const
    {
        return mAutoScalingBehaviorWhenDataPointChanges;
    }
    // Returns a plain int, unlike the getter for data point changes, so a caller needs a cast to
    // use it as AutoScalingBehaviors.
    int GetAutoScalingBehaviorWhenNewDataSetAdded() const { return mAutoScalingBehaviorWhenNewDataSetAdded; }
    RendererActionWhenDataSetAdded GetBehaviorWhenNewDataSetAdded() const { return mRendererActionWhenDataSetAdded; }
    bool GetRespondToDataChanges() const { return mRespondToDataChanges; }

protected:
    bool mSelfLayout = true;
    AutoScalingBehaviors mAutoScalingBehaviorWhenDataPointChanges = AutoScaleWidenToData;
    // Being an int, this accepts numbers outside AutoScalingBehaviors without a compile error. It
    // starts at 1, while the behaviour for data point changes starts at 3.
    int mAutoScalingBehaviorWhenNewDataSetAdded = AutoScaleWidenBySeventh;
    RendererActionWhenDataSetAdded mRendererActionWhenDataSetAdded = DoNotAddNewDataSetsAutomatically;
    // Has a getter but no setter in this class, so a derived class changes it directly.
    bool mRespondToDataChanges = true;
};
