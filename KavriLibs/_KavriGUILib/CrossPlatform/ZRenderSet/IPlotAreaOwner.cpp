/*
 * Supplies the neutral behaviour of a plot area's owner, so that a derived owner overrides only
 * what concerns it. Notices do nothing, yes/no questions answer false, and the other queries
 * return a fixed value such as NoCurveFit, -1 or 0. Output arguments stay as the caller set them,
 * except the list of data sets, which is emptied.
 */
#include "IPlotAreaOwner.h"

#include "ZAvailableDataSetListItem.h"
#include "ZDataToken.h"
#include "ZPlotAreaSupportedCurveFits.h"

void IPlotAreaOwner::PlotAreaBeingDestroyed(ZPlotArea*) {}
// Gives a default-constructed identifier, so an owner with a selection scope of its own has to
// override this.
ExperimentUID IPlotAreaOwner::GetSelectionScope()
{
    return ExperimentUID();
}
void IPlotAreaOwner::PlotAreaRequestedHorizontalSizeChange(ZPlotArea*) {}
void IPlotAreaOwner::PlotAreaRequestedVerticalSizeChange(ZPlotArea*) {}
void IPlotAreaOwner::PlotAreaLayoutChanged(ZPlotArea*) {}
// Leaves both widths untouched, so the caller must initialise them before the call or it reads
// indeterminate values.
void IPlotAreaOwner::GetDependentAxesReservedSpace(double&, double&) {}
// Declines each data set, so an owner that wants new ones added has to override this.
bool IPlotAreaOwner::ShouldAddNewDataSet(ZPlotArea*, const ZDataToken&)
{
    return false;
}
void IPlotAreaOwner::AutoScaleRequested(bool) {}
bool IPlotAreaOwner::IsPlotAreaFocused()
{
    return false;
}
void IPlotAreaOwner::PlotAreaFocusChanged(ZPlotArea*, bool) {}
void IPlotAreaOwner::PlotAreaPrimaryDataSourceAdded(ZPlotArea*, ZDataToken) {}
void IPlotAreaOwner::PlotAreaPrimaryDataSourceRemoved(ZPlotArea*, ZDataToken) {}
void IPlotAreaOwner::PlotAreaDependentAxisRemoved(ZPlotArea*, ZAxisUsage) {}
void IPlotAreaOwner::PlotAreaRenderSetRemoved(ZPlotArea*) {}
void IPlotAreaOwner::PlotAreaRenderSetRestored(ZPlotArea*) {}
void IPlotAreaOwner::PlotAreaDependentAxisAdded(ZPlotArea*, ZAxisUsage) {}
void IPlotAreaOwner::PlotAreaRendererBeingCreated(ZPlotArea*, ZTwoDimensionDataRender*) {}
void IPlotAreaOwner::PlotAreaMeasurementDataUndeleted(ZPlotArea*, const ZDataToken&) {}
void IPlotAreaOwner::PlotAreaRendererVisibilityChanged(ZPlotArea*, const ZDataToken&, bool) {}
void IPlotAreaOwner::PlotAreaRendererActivationChanged(ZPlotArea*, const ZDataToken&, bool) {}
void IPlotAreaOwner::PlotAreaRendererDataAttributesChanged(ZPlotArea*, ZTwoDimensionDataRender*) {}
void IPlotAreaOwner::PlotAreaRendererDataSetDeleted(ZPlotArea*, ZTwoDimensionDataRender*, bool) {}
void IPlotAreaOwner::PlotAreaMeasurementDataDeleted(ZPlotArea*, const ZDataToken&, bool) {}
void IPlotAreaOwner::PlotAreaMeasurementDataSetAdded(ZPlotArea*, ZData::ZDataSetAddedEventArgs&) {}
void IPlotAreaOwner::PlotAreaRendererNameChanged(ZPlotArea*, ZTwoDimensionDataRender*) {}
void IPlotAreaOwner::PlotAreaRendererAppearanceChanged(ZPlotArea*, ZTwoDimensionDataRender*) {}
void IPlotAreaOwner::PlotAreaHasDataSetAdded(ZDataToken) {}
void IPlotAreaOwner::PlotAreaRendererCreatedForNewDataSet(ZPlotArea*, const ZDataToken&, bool) {}
// Ignores the index: menu index 3, for example, gives NoCurveFit just as 0 does.
int IPlotAreaOwner::GetCurveFitTypeFromMenuIndex(int)
{
    return NoCurveFit;
}
// Gives -1 for any saved index, which is no valid position in a zero-based menu, so callers must
// test the result before indexing with it.
int IPlotAreaOwner::GetCurveFitMenuIndexFromSavedIndex(int)
{
    return -1;
}
// Does not reverse the default type lookup: an index turned into NoCurveFit comes back here as -1.
int IPlotAreaOwner::GetCurveFitMenuIndexFromType(int)
{
    return -1;
}
bool IPlotAreaOwner::ShouldResetHorizontalAxisOnMeasurementChange()
{
    return false;
}
int IPlotAreaOwner::GetAxisRearrangementMode()
{
    return 0;
}
bool IPlotAreaOwner::GetShowHoverHighlight()
{
    return false;
}
// Differs from the next notice by one letter in its name and by its second argument, a render set
// here and an axis there. Overriding one does not catch the other.
void IPlotAreaOwner::PlotAreaRenderSetHasChangeDependentAxisMeasurement(ZPlotArea*, ZRenderSet&, ZDataToken)
{
}
void IPlotAreaOwner::PlotAreaRenderSetHasChangedDependentAxisMeasurement(ZPlotArea*, const ZLinearAxis&,
                                                                         ZDataToken)
{
}
void IPlotAreaOwner::PlotAreaIndependentAxisMeasurementChanged(ZPlotArea*, ZDataToken) {}
void IPlotAreaOwner::PlotAreaUnitOfMeasureChanged(ZPlotArea*, ZData::UnitType::Enum) {}
// Returns false without touching the list, so entries the caller put in it survive.
bool IPlotAreaOwner::GetCurveFitsForNewRenderer(ZCheckListWithStateType&)
{
    return false;
}

bool IPlotAreaOwner::GetAvailableDataSetSelection(QVector<ZAvailableDataSetListItem>& items)
{
    // A vector reused from an earlier query would otherwise keep its old entries beside the false
    // result.
    items.clear();
    return false;
}

void IPlotAreaOwner::InitializeCurveFitCheckList(ZCheckListWithStateType&) {}
// With false, a fitted range of 5 to 20 keeps its lower end; true would have it start at 0.
bool IPlotAreaOwner::GetAutoScaleFromZero(bool, bool)
{
    return false;
}
qint64 IPlotAreaOwner::GetDateTimeAxisStartValue()
{
    return 0;
}
