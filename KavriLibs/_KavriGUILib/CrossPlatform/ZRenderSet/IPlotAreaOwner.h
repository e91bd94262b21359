/*
 * Declares the channel from a plot area up to whatever hosts it. Some calls are notices, which
 * pass the renderer, axis usage or data token concerned; others are questions, whose answers steer
 * layout, curve-fit choices and scaling. No operation is pure virtual, so an owner overrides just
 * the ones it needs. Most notices name the plot area, which lets one owner serve several, but
 * AutoScaleRequested and PlotAreaHasDataSetAdded do not, so their arguments cannot tell such an
 * owner which plot area called.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZAxisUsage.h"
#include "ZUnitType.h"

#include <QVector>
#include <QtGlobal>

// Forward declarations are enough here, even for the tokens passed by value, because the functions
// are only declared. A source file that defines or calls those functions needs the full token
// type.
class ZAvailableDataSetListItem;
class ZCheckListWithStateType;
class ZDataToken;
class ZLinearAxis;
class ZPlotArea;
class ZRenderSet;
class ZTwoDimensionDataRender;
namespace ZData
{
class ZDataSetAddedEventArgs;
}

// How a plot area asks and informs its owner. Every operation has a default, which is also the answer
// the plot area takes when it has no owner.
class IPlotAreaOwner
{
public:
    // Virtual, so that an owner can be deleted through a pointer to this interface.
    virtual ~IPlotAreaOwner() = default;

    // An owner that keeps the raw pointer has to drop it here, since it dangles once the plot area
    // is gone.
    virtual void PlotAreaBeingDestroyed(ZPlotArea* plotArea);
    virtual ExperimentUID GetSelectionScope();
    virtual void PlotAreaRequestedHorizontalSizeChange(ZPlotArea* plotArea);
    virtual void PlotAreaRequestedVerticalSizeChange(ZPlotArea* plotArea);
    // The plot area changed its axes while it leaves its layout to the owner.
    virtual void PlotAreaLayoutChanged(ZPlotArea* plotArea);
    // An owner that lays the plot area out sets both widths.
    virtual void GetDependentAxesReservedSpace(double& left, double& right);
    virtual bool ShouldAddNewDataSet(ZPlotArea* plotArea, const ZDataToken& token);
    virtual void AutoScaleRequested(bool requested);
    virtual bool IsPlotAreaFocused();
    virtual void PlotAreaFocusChanged(ZPlotArea* plotArea, bool focused);
    virtual void PlotAreaPrimaryDataSourceAdded(ZPlotArea* plotArea, ZDataToken token);
    virtual void PlotAreaPrimaryDataSourceRemoved(ZPlotArea* plotArea, ZDataToken token);
    // The usage arrives as a copy, so its side and index can still be read after the axis itself
    // has gone.
    virtual void PlotAreaDependentAxisRemoved(ZPlotArea* plotArea, ZAxisUsage usage);
    // UndoRenderSetDeletion sends this after the render set has left the plot area and its GUI
    // elements are hidden. Only the plot area is passed, so the owner cannot tell from the call
    // which render set went.
    virtual void PlotAreaRenderSetRemoved(ZPlotArea* plotArea);
    // The counterpart sent when that deletion is undone, after the render set is back on the plot
    // area and its GUI elements are shown.
    virtual void PlotAreaRenderSetRestored(ZPlotArea* plotArea);
    virtual void PlotAreaDependentAxisAdded(ZPlotArea* plotArea, ZAxisUsage usage);
    virtual void PlotAreaRendererBeingCreated(ZPlotArea* plotArea, ZTwoDimensionDataRender* renderer);
    virtual void PlotAreaMeasurementDataUndeleted(ZPlotArea* plotArea, const ZDataToken& token);
    virtual void PlotAreaRendererVisibilityChanged(ZPlotArea* plotArea, const ZDataToken& token, bool visible);
    virtual void PlotAreaRendererActivationChanged(ZPlotArea* plotArea, const ZDataToken& token, bool active);
    virtual void PlotAreaRendererDataAttributesChanged(ZPlotArea* plotArea, ZTwoDimensionDataRender* renderer);
    virtual void PlotAreaRendererDataSetDeleted(ZPlotArea* plotArea, ZTwoDimensionDataRender* renderer,
                                                bool deleted);
    virtual void PlotAreaMeasurementDataDeleted(ZPlotArea* plotArea, const ZDataToken& token, bool deleted);
    // The arguments come by non-const reference, so whatever an owner changes in them is visible
    // to the caller afterwards.
    virtual void PlotAreaMeasurementDataSetAdded(ZPlotArea* plotArea, ZData::ZDataSetAddedEventArgs& args);
    virtual void PlotAreaRendererNameChanged(ZPlotArea* plotArea, ZTwoDimensionDataRender* renderer);
    virtual void PlotAreaRendererAppearanceChanged(ZPlotArea* plotArea, ZTwoDimensionDataRender* renderer);
    virtual void PlotAreaHasDataSetAdded(ZDataToken token);
    virtual void PlotAreaRendererCreatedForNewDataSet(ZPlotArea* plotArea, const ZDataToken& token, bool flag);
    // This and the next two lookups translate between menu positions, saved indexes and fit types.
    // An owner that overrides one should keep the others in step, so that a type turned into a
    // menu index and back gives the same type.
    virtual int GetCurveFitTypeFromMenuIndex(int menuIndex);
    virtual int GetCurveFitMenuIndexFromSavedIndex(int savedIndex);
    virtual int GetCurveFitMenuIndexFromType(int type);
    virtual bool ShouldResetHorizontalAxisOnMeasurementChange();
    // 0: the axes are not being rearranged.
    virtual int GetAxisRearrangementMode();
    virtual bool GetShowHoverHighlight();
    virtual void PlotAreaRenderSetHasChangeDependentAxisMeasurement(ZPlotArea* plotArea, ZRenderSet& renderSet,
                                                                    ZDataToken token);
    // The axis is const here: an owner can read it but not change it through this reference.
    virtual void PlotAreaRenderSetHasChangedDependentAxisMeasurement(ZPlotArea* plotArea, const ZLinearAxis& axis,
                                                                     ZDataToken token);
    virtual void PlotAreaIndependentAxisMeasurementChanged(ZPlotArea* plotArea, ZDataToken token);
    virtual void PlotAreaUnitOfMeasureChanged(ZPlotArea* plotArea, ZData::UnitType::Enum unit);
    // The list is both input and output, and the default leaves it alone, so a caller has to check
    // the result before treating the entries as the owner's answer.
    virtual bool GetCurveFitsForNewRenderer(ZCheckListWithStateType& curveFits);
    virtual bool GetAvailableDataSetSelection(QVector<ZAvailableDataSetListItem>& items);
    virtual void InitializeCurveFitCheckList(ZCheckListWithStateType& curveFits);
    // True pins the range end nearest zero to 0 when fitting.
    virtual bool GetAutoScaleFromZero(bool vertical, bool horizontal);
    virtual qint64 GetDateTimeAxisStartValue();
};
