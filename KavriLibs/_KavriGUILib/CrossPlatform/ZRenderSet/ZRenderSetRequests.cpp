/*
 * Turns what the user asks of the axes and active renderers into undo records on the shared stack.
 * The methods gather names, current values and the text to show, and leave the change itself to
 * the record they push. Adding data, removing data and changing the adapter are wrapped in a macro
 * with its own title; the other requests push their records bare. Requests about renderer
 * properties push a record per active renderer, while curve fit requests push a single one for the
 * whole set.
 */
#include "ZRenderSet.h"

#include "IDataBundle.h"
#include "ZHWResourceInfo.h"
#include "ZLinearAxis.h"
#include "IRenderSetPlotArea.h"
#include "ZRedoUndoBasicPropertyChange.h"
#include "ZRedoUndoRenderSetAdapterChange.h"
#include "ZRedoUndoRenderSetAddData.h"
#include "ZRedoUndoRenderSetAddRemoveCurveFit.h"
#include "ZRedoUndoRenderSetCurveFitVisibility.h"
#include "ZRedoUndoRenderSetDependentMeasurementChange.h"
#include "ZRedoUndoRenderSetIndependentMeasurementChange.h"
#include "ZRedoUndoRenderSetRemoveData.h"
#include "ZRedoUndoRenderSetUnitOfMeasureChange.h"
#include "ZRenderSetRecordSupport.h"
#include "ZTwoDimensionDataRender.h"
#include "ZUndoStack.h"

#include <memory>

using Property = ZDataRenderBasicProperties::AvailableProperties;

void ZRenderSet::UserRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, ZDataToken& requested,
                                                           ZDataToken& current)
{
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoRenderSetDependentMeasurementChange>(
        *this, requested, current, GetMeasurementNameFromToken(requested), false));
}

// Differs from the user's own request only in the last argument, which tells the record that the
// change comes from replacing a measurement.
void ZRenderSet::ReplaceMeasurementRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, ZDataToken& requested,
                                                                         ZDataToken& current)
{
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoRenderSetDependentMeasurementChange>(
        *this, requested, current, GetMeasurementNameFromToken(requested), true));
}

void ZRenderSet::UserRequestedAddDisplayedMeasurement(ZLinearAxis&, ZDataToken& token)
{
    UserRequestedAddDependentAxisData(token);
}

namespace
{
// Begin and end are kept together here, so a caller cannot leave a macro open on the shared stack.
void PushInMacro(const QString& title, std::unique_ptr<QUndoCommand> record)
{
    ZUndoStack* stack = ZUndoStack::Instance();
    stack->BeginMacro(title);
    stack->Push(std::move(record));
    stack->EndMacro();
}
} // namespace

// The name is looked up once and given to both the macro title and the record, so the two agree.
void ZRenderSet::UserRequestedAddDependentAxisData(ZDataToken token)
{
    const QString name = GetMeasurementNameFromToken(token);
    PushInMacro(ZRenderSetRecordSupport::DescribeData(GetAddingDataSetOnlyText(), GetAddingDataSetsText(),
                                                      GetAddingText(), token, name, false),
                std::make_unique<ZRedoUndoRenderSetAddData>(*this, token, name));
}

// Unlike adding, removing uses the qualified long name and names a single data set by its
// identifier instead of its name.
void ZRenderSet::UserRequestedRemoveDisplayedMeasurement(ZLinearAxis&, ZDataToken& token)
{
    const QString name = GetQualifiedLongName(token);
    PushInMacro(ZRenderSetRecordSupport::DescribeData(GetRemovingDataSetOnlyText(), GetRemovingDataSetsText(),
                                                      GetRemovingText(), token, name, true),
                std::make_unique<ZRedoUndoRenderSetRemoveData>(*this, token, name));
}

void ZRenderSet::ReplaceMeasurementRequestedChangeOfSimilarMeasurement(ZLinearAxis& axis,
                                                                       ZDataToken& requested,
                                                                       ZDataToken& current, bool)
{
    // Adding comes before removing, and each step has its own check: a requested token that is
    // already present is not added twice, and a current token that is absent is not removed. Each
    // step that runs pushes its own macro.
    if (!IsInPrimaryDataSourceTokens(requested))
        UserRequestedAddDisplayedMeasurement(axis, requested);
    if (IsInPrimaryDataSourceTokens(current))
        UserRequestedRemoveDisplayedMeasurement(axis, current);
}

void ZRenderSet::UserRequestedChangeOfUnitOfMeasure(ZLinearAxis&, ZData::UnitType::Enum unit)
{
    ZHWResourceInfo* catalogue = ZHWResourceInfo::Instance();
    // Without a catalogue the record gets an empty unit name; the unit is still changed through
    // it.
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoRenderSetUnitOfMeasureChange>(
        *this, unit, catalogue != nullptr ? catalogue->GetLocalizedUnitName(unit) : QString()));
}

void ZRenderSet::UserRequestedAdapterChange(ZLinearAxis& axis, const ZAdapterToken& adapter)
{
    ZAdapterToken current;
    // The bundle is tested first, so the query is not made on a missing one. The token in current
    // is read further down only if the query succeeded; otherwise the title starts from the
    // primary measurement's name.
    const bool hasQuickCalc =
        axis.GetDataBundle() != nullptr &&
        axis.GetDataBundle()->QueryAdapterToken(1, ZData::DataAdapterType::QuickCalculation, current);
    const QString from = hasQuickCalc ? GetQuickCalcMeasurementName(current)
                                      : GetMeasurementNameFromToken(GetPrimaryDataSourceToken());
    PushInMacro(GetChangeDependentQuickCalcText().arg(from, GetQuickCalcMeasurementName(adapter)),
                std::make_unique<ZRedoUndoRenderSetAdapterChange>(*this, adapter));
}

void ZRenderSet::UserRequestedChangeOfIndependentMeasurement(ZDataToken& requested, ZDataToken& current)
{
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoRenderSetIndependentMeasurementChange>(
        *this, requested, current, GetMeasurementNameFromToken(requested)));
}

namespace
{
template <typename Value> void PushForActiveRenderers(ZRenderSet& renderSet, Property property, Value value)
{
    // The active renderers are gathered into a list of their own before the first push, so a
    // record that changes what is active cannot disturb the loop. With no active renderer nothing
    // is pushed.
    QList<ZTwoDimensionDataRender*> active;
    renderSet.GetActiveDataRenderers(active);
    for (ZTwoDimensionDataRender* renderer : active)
        ZUndoStack::Instance()->Push(
            std::make_unique<ZRedoUndoBasicPropertyChange>(*renderer, property, value));
}

// One minor division of the axis, as far as its scale values tell.
double MinorDivision(const ZLinearAxis& axis)
{
    const ZLinearScaleValuesStateControls& state = axis.GetScaleValues().State();
    // With a major division of 10 and 5 minor ones the result is 2. With no minor divisions the
    // whole major division is used, which also avoids dividing by zero.
    return state.NumberOfMinorDivisions > 0.0 ? state.MajorDivisionSize / state.NumberOfMinorDivisions
                                              : state.MajorDivisionSize;
}

// For SetOffset the value is the new offset itself, but for increasing and decreasing it is a
// number of minor divisions. With a current offset of 3, a value of 2 and a minor division of 0.5,
// increasing gives 4 and decreasing gives 2.
double NewOffset(IPlotAreaUndoableControls::RendererOffSetChange change, double current, double value,
                 const ZLinearAxis& axis)
{
    switch (change)
    {
    case IPlotAreaUndoableControls::RemoveOffset:
        return 0.0;
    case IPlotAreaUndoableControls::SetOffset:
        return value;
    case IPlotAreaUndoableControls::IncreaseOffset:
        return current + value * MinorDivision(axis);
    case IPlotAreaUndoableControls::DecreaseOffset:
        return current - value * MinorDivision(axis);
    }
    // A change that matches no case leaves the offset as it is.
    return current;
}
} // namespace

void ZRenderSet::UserRequestedChangeOfSmoothingToActiveRenderers(int points)
{
    PushForActiveRenderers(*this, Property::DataSmoothingSpan, points);
}

void ZRenderSet::UserRequestedChangeOfShowAreaUnderCurve(bool show)
{
    PushForActiveRenderers(*this, Property::ShowAreaUnderCurve, show);
}

void ZRenderSet::UserRequestedChangeOfOffsetToActiveRenderers(
    IPlotAreaBehaviorControl::AffectedAxisChoice choice,
    IPlotAreaUndoableControls::RendererOffSetChange change, double value)
{
    ZLinearAxis* dependent = mDependentAxis.data();
    ZLinearAxis* independent = GetIndependentAxis();
    // Both axes must exist, even when the choice concerns only one of them.
    if (dependent == nullptr || independent == nullptr)
        return;
    QList<ZTwoDimensionDataRender*> active;
    GetActiveDataRenderers(active);
    ZUndoStack* stack = ZUndoStack::Instance();
    for (ZTwoDimensionDataRender* renderer : active)
    {
        // Each new offset starts from the renderer's own current one, so stepping keeps the
        // distances between renderers that were offset differently. For all axes a renderer gets
        // two records, the dependent one first.
        if (choice == IPlotAreaBehaviorControl::AllAxes || choice == IPlotAreaBehaviorControl::DependentAxes)
            stack->Push(std::make_unique<ZRedoUndoBasicPropertyChange>(
                *renderer, Property::DependentOffset,
                NewOffset(change, renderer->GetDependentOffset(), value, *dependent)));
        if (choice == IPlotAreaBehaviorControl::AllAxes ||
            choice == IPlotAreaBehaviorControl::IndependentAxis)
            stack->Push(std::make_unique<ZRedoUndoBasicPropertyChange>(
                *renderer, Property::IndependentOffset,
                NewOffset(change, renderer->GetIndependentOffset(), value, *independent)));
    }
}

void ZRenderSet::UserRequestedChangeOfCurveFitToActiveRenderers(ZPlotAreaSupportedCurveFits fit, bool add,
                                                                bool flag)
{
    // The record is given the render set and not a list of renderers, so finding the ones
    // concerned is up to the record.
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoRenderSetAddRemoveCurveFit>(
        *this, fit, add, flag, QStringLiteral("Internal:Z-Change Curve Fit")));
}

void ZRenderSet::UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(bool show)
{
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoRenderSetCurveFitVisibility>(
        *this, show, QStringLiteral("UserRequestedChangeOfCurveFitVisibilityToActiveRenderers")));
}
