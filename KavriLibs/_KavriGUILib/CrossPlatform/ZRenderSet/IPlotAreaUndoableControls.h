/*
 * Declares the entry points for user edits of a plot that must be undoable. Two change plot-wide
 * behaviour, and the rest act on renderers. All operations are pure virtual and no state is kept
 * here, so creating the undo commands is up to the implementer.
 */
#pragma once
#include "IPlotAreaBehaviorControl.h"
#include "ZAvailableDataSetListItem.h"

class ZCheckListWithStateType;
// The fixed int type lets the enum be passed by value without its enumerators; the full definition
// must name the same underlying type.
enum ZPlotAreaSupportedCurveFits : int;

// The user's changes of a plot's renderers, each one step of the undo stack.
class IPlotAreaUndoableControls
{
public:
    enum RendererOffSetChange : int
    {
        RemoveOffset = 0,
        SetOffset = 1,
        IncreaseOffset = 2,
        DecreaseOffset = 3
    };

    virtual ~IPlotAreaUndoableControls() = default;

    virtual void UndoableSetAutoScalingBehaviorWhenDataPointChanges(
        IPlotAreaBehaviorControl::AutoScalingBehaviors behaviour) = 0;
    virtual void UndoableSetBehaviorWhenNewDataSetAdded(
        IPlotAreaBehaviorControl::RendererActionWhenDataSetAdded action) = 0;
    // The item is a copy, so a command can keep it after the caller's list has changed.
    virtual void UserRequestedChangeVisibilityOfMatchingRenderers(ZAvailableDataSetListItem item,
                                                                  bool show) = 0;
    virtual void UserRequestedChangeOfCurveFitToActiveRenderers(ZPlotAreaSupportedCurveFits fit, bool add,
                                                                ZCheckListWithStateType list) = 0;
    virtual void
    UserRequestedChangeOfOffsetToActiveRenderers(IPlotAreaBehaviorControl::AffectedAxisChoice choice,
                                                 RendererOffSetChange change, double value) = 0;
    virtual void UserRequestedChangeOfSmoothingToActiveRenderers(int points) = 0;
    virtual void UserRequestedChangeOfShowAreaUnderCurve(bool show) = 0;
};
