/*
 * Fits the axes to the data, and carries out wheel zooms and changes of the independent
 * measurement, unit and adapter. A fit sets the horizontal axis from the aggregator's range, then
 * picks a route for the dependent axes by synchronization mode: through the first render set,
 * through each set alone, or through a shared starting division found by trial. User requests
 * reach the shared undo stack as records. The Direct methods pass a change on to the render sets
 * and push no record themselves.
 */
#include "ZPlotArea.h"

#include "IDataBundle.h"
#include "IPlotAreaOwner.h"
#include "UndoLinearAxisChange.h"
#include "ZHWResourceInfo.h"
#include "ZLinearAxis.h"
#include "ZRedoUndoIndependentMeasurementChange.h"
#include "ZRedoUndoPlotAreaAdapterChange.h"
#include "ZRedoUndoPlotAreaUnitOfMeasureChange.h"
#include "ZRenderSet.h"
#include "ZRenderSetAggregator.h"
#include "ZUndoPlotAreaMouseWheelZoom.h"
#include "ZUndoStack.h"

#include <QGraphicsSceneWheelEvent>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>

// Fitting the axes to the data.

void ZPlotArea::UICommandToAdjustScalesToFitData(bool vertical, bool horizontal)
{
    const bool fromZero = mOwner != nullptr && mOwner->GetAutoScaleFromZero(vertical, horizontal);
    if (horizontal && mHorizontalAxis != nullptr)
    {
        // The defaults stand in when the aggregator has fewer than two values, so the axis still
        // receives a defined range.
        double minimum = DefaultIndependentFitMinimum;
        double maximum = DefaultIndependentFitMaximum;
        const QList<ZPhysicalQuantity>& range = mRenderSetAggregator->GetIndependentRange();
        if (range.size() >= 2)
        {
            minimum = range[0].GetRealOrNaN();
            maximum = range[1].GetRealOrNaN();
        }
        // The order matters for undo: the record is built while the axis still has its old limits,
        // UpdateRedo runs once the new ones are set, and only then is the record pushed.
        auto record = std::make_unique<UndoLinearAxisChange>(mHorizontalAxis, false, false);
        if (fromZero)
            GetMinAndMaxForAutoScaleFromZero(minimum, maximum);
        mHorizontalAxis->SetUnitMinimumAndMaximumValues(minimum, maximum);
        record->UpdateRedo();
        ZUndoStack::Instance()->Push(std::move(record));
    }
    if (vertical)
        UICommandToAdjustDependentScalesToFitData();
    update();
}

// Chooses how the dependent axes are fitted. SameScale goes through the first render set with the
// combined ranges, modes without a shared zero or shared gridlines let each set fit itself, and
// the two remaining modes first need one sign distribution that describes all sets together.
void ZPlotArea::UICommandToAdjustDependentScalesToFitData()
{
    if (mRenderSets.isEmpty())
        return;
    QList<ZPhysicalQuantity> independent = mRenderSetAggregator->GetIndependentRange();
    QList<ZPhysicalQuantity> dependent = mRenderSetAggregator->GetDependentRange();
    const SynchronizationMode mode = mSynchronizationMode;
    if (mode == ZLinearAxisEnums::SameScale)
    {
        mRenderSets.first()->UICommandToAdjustScalesToFitData(true, false, independent, dependent);
        return;
    }
    if (mode != ZLinearAxisEnums::SameZeroPixel && mode != ZLinearAxisEnums::SharedGridlines)
    {
        for (ZRenderSet* renderSet : mRenderSets)
            renderSet->UICommandToAdjustScalesToFitData(true, false);
        return;
    }

    using Distribution = ZLinearAxisEnums::ScaleValueDistribution;
    Distribution xDistribution = ZLinearAxisEnums::AllPositive;
    Distribution yDistribution = ZLinearAxisEnums::AllPositive;
    double xLow = 0.0, xHigh = 0.0, a = 0.0, b = 0.0;
    mRenderSets.first()->GetScalingRatios(xDistribution, xLow, xHigh, yDistribution, a, b);
    // The first set seeds both ratios and is visited again in the loop, which is harmless because
    // min and max with the same value change nothing.
    double combinedA = a;
    double combinedB = b;
    int positive = 0, negative = 0, mostlyNegative = 0, mostlyPositive = 0;
    for (ZRenderSet* renderSet : mRenderSets)
    {
        Distribution xd, yd;
        double xl, xh, ya, yb;
        renderSet->GetScalingRatios(xd, xl, xh, yd, ya, yb);
        switch (yd)
        {
        case ZLinearAxisEnums::AllPositive:
            ++positive;
            // One-sided sets lower the ratio of their own side to the smallest found, while sets
            // that straddle zero raise both ratios to the largest found. The result can therefore
            // depend on the order of the sets when the kinds are mixed.
            combinedA = std::min(combinedA, ya);
            break;
        case ZLinearAxisEnums::AllNegative:
            ++negative;
            combinedB = std::min(combinedB, yb);
            break;
        default:
            if (yd == ZLinearAxisEnums::MostlyNegative)
                ++mostlyNegative;
            else if (yd == ZLinearAxisEnums::MostlyPositive)
                ++mostlyPositive;
            combinedA = std::max(combinedA, ya);
            combinedB = std::max(combinedB, yb);
            break;
        }
    }
    const int n = mRenderSets.size();
    Distribution combined;
    // The tests run from pure to mixed and the first match wins. One all-positive and one
    // all-negative set make positive + negative equal to n, giving MostlyPositive with both ratios
    // at 1.0.
    if (positive == n)
        combined = ZLinearAxisEnums::AllPositive;
    else if (negative == n)
        combined = ZLinearAxisEnums::AllNegative;
    else if (positive + negative == n)
    {
        combined = ZLinearAxisEnums::MostlyPositive;
        combinedA = combinedB = 1.0;
    }
    else if (mostlyPositive == n || mostlyPositive + positive == n)
        combined = ZLinearAxisEnums::MostlyPositive;
    else if (mostlyNegative == n || mostlyNegative + negative == n)
        combined = ZLinearAxisEnums::MostlyNegative;
    else if (mostlyPositive > 0 && mostlyNegative > 0)
    {
        combined = ZLinearAxisEnums::MostlyPositive;
        combinedA = combinedB = 1.0;
    }
    else if (combinedA > combinedB)
    {
        combined = ZLinearAxisEnums::MostlyPositive;
        combinedA = 1.0;
        if (negative > 0)
            combinedB = 1.0;
    }
    else
    {
        combined = ZLinearAxisEnums::MostlyNegative;
        combinedB = 1.0;
        if (positive > 0)
            combinedA = 1.0;
    }
    // A single set has nothing to align with, so its ratios are applied directly about the centre
    // of the plot area. This is the one place where the combined ratios are handed on; with more
    // sets they merely help to choose the distribution.
    if (n == 1)
    {
        QPointF centre(size().width() / 2.0, size().height() / 2.0);
        mRenderSets.first()->SetScalingRatios(xDistribution, xLow, xHigh, combined, combinedA, combinedB,
                                              centre, false, true);
        return;
    }
    for (ZRenderSet* renderSet : mRenderSets)
        renderSet->SetCommandedScaleValuesToDataRange();
    // Data on both sides of zero goes through the first render set even with shared gridlines.
    // Only SharedGridlines with sets that are all positive or all negative reaches AlignDivisions.
    if (mode == ZLinearAxisEnums::SameZeroPixel || combined == ZLinearAxisEnums::MostlyNegative ||
        combined == ZLinearAxisEnums::MostlyPositive)
    {
        mRenderSets.first()->UICommandToAdjustScalesToFitData(true, false, independent, dependent);
        return;
    }
    AlignDivisions(combined);
}

// Gives the dependent axes one common starting division so that their gridlines coincide. Each set
// is first fitted on its own, the resulting division settings are read back, and candidate starts
// are then tried on the real axes. It expects a one-sided distribution: anything but AllPositive
// is handled as lying below zero.
void ZPlotArea::AlignDivisions(ZLinearAxisEnums::ScaleValueDistribution combined)
{
    const bool aboveZero = combined == ZLinearAxisEnums::AllPositive;
    QList<ZLinearAxis*> axes;
    int minorCount = 0;
    int majorCount = 0;
    int startCount = 2;
    int extremeStart = 0;
    for (ZRenderSet* renderSet : mRenderSets)
    {
        renderSet->DirectCommandToAdjustScalesToFitData(true, false);
        renderSet->SetCommandedScaleValuesToDataRange();
        ZLinearAxis* axis = renderSet->GetDependentAxis();
        if (axis == nullptr)
            continue;
        double first = 0.0;
        double size = 0.0;
        double zeroTolerance = 0.0;
        int precision = 0;
        axis->GetDivisionSettings(&minorCount, &majorCount, &first, &size, &zeroTolerance, &precision);
        // The division index the scale starts at; an axis without a division size counts as starting at
        // zero, and the index stays far enough inside int for the trial loop to step past it.
        const double index = size != 0.0 ? std::trunc(first / size) : 0.0;
        // Converting a double outside the range of int is undefined in C++, so the index is
        // clamped before the cast and infinities and NaN become 0. A scale starting at 20 with
        // divisions of 5 has index 4; one starting at -17 gives -3, since trunc drops the fraction
        // towards zero.
        const int start = std::isfinite(index)
                              ? static_cast<int>(std::clamp(index, double(INT_MIN + 1), double(INT_MAX - 1)))
                              : 0;
        // Keeps the start nearest zero for positive data, together with that axis's major count.
        // Starts of 4 and 2 leave 2 as the extreme, and the trials below then cover 1 and 2.
        if (axes.isEmpty() || (aboveZero ? start < extremeStart : start > extremeStart))
        {
            extremeStart = start;
            startCount = majorCount;
        }
        axes << axis;
    }

    // The starting division nearest the data at which every axis still shows all of its data.
    const int limit = axes.isEmpty() ? (aboveZero ? 5 : -5) : extremeStart;
    const int step = aboveZero ? 1 : -1;
    int multiple = 1;
    if (aboveZero ? limit > 0 : limit < 0)
    {
        // The loop does not stop at the first success or failure, so the passing trial farthest
        // from zero wins: if 1 and 2 both keep the data in view, multiple ends as 2.
        for (int trial = step; aboveZero ? trial <= limit : trial >= limit; trial += step)
        {
            bool allInView = true;
            for (ZLinearAxis* axis : axes)
            {
                axis->SetRequiredDivisionSettings(majorCount, minorCount, trial, combined);
                if (axis->GetCommandedDataViewableStatus() != ZLinearAxisEnums::InView)
                {
                    allInView = false;
                    break;
                }
            }
            if (allInView)
                multiple = trial;
        }
    }
    // Trials change the axes themselves, and a failed one may have reached only some of them. The
    // chosen start must therefore be applied again to every axis.
    for (ZLinearAxis* axis : axes)
        axis->SetRequiredDivisionSettings(startCount, minorCount, multiple, combined);

    // With its own layout the plot area can rearrange itself; otherwise the owner is asked, as the
    // new scales may need a different width.
    if (GetSelfLayout())
        LayoutAxesAndDataArea();
    else if (mOwner != nullptr)
        mOwner->PlotAreaRequestedHorizontalSizeChange(this);
}

// Returns true only if some render set reports dependent data, yet writes both outputs either way.
// A false result can therefore still come with a usable x range.
bool ZPlotArea::GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimums, ZPointEx<double>& maximums)
{
    // Each range starts inverted so that the first real value replaces both ends. The lower bound
    // is -DBL_MAX because DBL_MIN is the smallest positive normal number. If nothing contributes
    // to a range it stays inverted, with minimum above maximum.
    double xMinimum = DBL_MAX, xMaximum = -DBL_MAX, yMinimum = DBL_MAX, yMaximum = -DBL_MAX;
    if (mHorizontalAxis != nullptr)
    {
        double lo = -1.0;
        double hi = 10.0;
        // A range wanted for the horizontal axis is a starting point, not a limit: a wanted range
        // of 0 to 10 and data from 3 to 14 give 0 to 14.
        if (mHorizontalAxis->GetCustomerDesiredUnitRange(lo, hi))
        {
            xMinimum = lo;
            xMaximum = hi;
            minimums.x = lo;
            maximums.x = hi;
        }
    }
    bool found = false;
    ZPointEx<double> setMinimums;
    ZPointEx<double> setMaximums;
    for (ZRenderSet* renderSet : mRenderSets)
    {
        bool hasDependentData = false;
        if (renderSet == nullptr ||
            !renderSet->GetDataUnitMinimumsAndMaximums(setMinimums, setMaximums, hasDependentData))
            continue;
        xMinimum = std::min(xMinimum, setMinimums.x);
        xMaximum = std::max(xMaximum, setMaximums.x);
        yMinimum = std::min(yMinimum, setMinimums.y);
        yMaximum = std::max(yMaximum, setMaximums.y);
        found = found || hasDependentData;
    }
    minimums = ZPointEx<double>(xMinimum, yMinimum);
    maximums = ZPointEx<double>(xMaximum, yMaximum);
    return found;
}

void ZPlotArea::AxisScalingHasChangedForAutoScale(const ZLinearAxis& sender)
{
    // The sender is left out because it already has the new scaling and is the source the others
    // copy from.
    ForEveryOtherDependentAxis(
        sender, [&sender](ZLinearAxis& axis)
        { axis.SynchronizeToAxisForAutoScale(ZLinearAxisEnums::ScalingChanged, sender); });
}

// The wheel.

void ZPlotArea::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    // This is the translated mode, so owner mode 2, which maps to 0, still lets the wheel zoom.
    if (GetAxisRearrangementMode() != 0)
        return;
    const int delta = event->delta();
    if (delta == 0)
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Alt zooms about the middle of the plot area instead of the pointer position.
    const QPointF position = modifiers.testFlag(Qt::AltModifier)
                                 ? QPointF(size().width() / 2.0, size().height() / 2.0)
                                 : event->pos();
    // No axis is touched in this handler; the zoom is left to the record. Shift clears the first
    // flag and Control the second, so a plain wheel turn has both set.
    ZUndoStack::Instance()->Push(std::make_unique<ZUndoPlotAreaMouseWheelZoom>(
        *this, !modifiers.testFlag(Qt::ShiftModifier), !modifiers.testFlag(Qt::ControlModifier),
        ZUndoPlotAreaMouseWheelZoom::FactorForDelta(delta), position));
}

// The independent measurement.

ZDataToken ZPlotArea::GetIndependentAxisMeasurement() const
{
    // Without a horizontal axis or a data bundle the empty token is returned, so callers need no
    // null check of their own.
    if (mHorizontalAxis != nullptr && mHorizontalAxis->GetDataBundle() != nullptr)
        return mHorizontalAxis->GetDataBundle()->GetGeneralDataTokenForInput(0);
    return ZDataToken::EMPTY_TOKEN;
}

void ZPlotArea::GetDisplayedData(QSet<ExperimentUID>& sources) const
{
    // Reports just the source of the independent measurement. A null source is skipped, and the
    // set absorbs one that is already present.
    const ExperimentUID source = GetIndependentAxisMeasurement().GetDataSourceID();
    if (!source.IsNull())
        sources.insert(source);
}

void ZPlotArea::SetIndependentAxisMeasurement(ZDataToken token)
{
    // The stored name later serves as the old name in the undo text, so it has to follow each
    // change. The owner is told last, once the axis has its new measurement.
    mIndependentMeasurementName = ZRenderSet::GetMeasurementNameFromToken(token);
    if (mHorizontalAxis != nullptr)
        mHorizontalAxis->ChangeAxisMeasurement(token);
    if (mOwner != nullptr)
        mOwner->PlotAreaIndependentAxisMeasurementChanged(this, token);
}

void ZPlotArea::UserRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& requested,
                                                          ZDataToken& current)
{
    // Dependent axes are turned away here; this path replaces the independent variable for the
    // whole plot area.
    if (!axis.IsHorizontalAxis())
        return;
    ZUndoStack* stack = ZUndoStack::Instance();
    // Everything pushed before EndMacro becomes one undo step, including anything the render sets
    // push on the way. The two-argument arg fills both places in one pass, so a percent sign in a
    // measurement name is not taken for a placeholder.
    stack->BeginMacro(GetChangeIndependentAxisMacroText().arg(
        mIndependentMeasurementName, ZRenderSet::GetMeasurementNameFromToken(requested)));
    UndoableUpdateRenderSetsToNewIndependentVariable(requested, current, false);
    stack->Push(std::make_unique<ZRedoUndoIndependentMeasurementChange>(*this, requested, current));
    stack->EndMacro();
}

void ZPlotArea::UndoableUpdateRenderSetsToNewIndependentVariable(ZDataToken requested, ZDataToken current,
                                                                 bool)
{
    for (ZRenderSet* renderSet : mRenderSets)
    {
        if (renderSet != nullptr)
            renderSet->UserRequestedChangeOfIndependentMeasurement(requested, current);
    }
}

// A change that arrives from a synchronized axis is applied directly, without a record being
// pushed here; the user request path is the one that records.
void ZPlotArea::SynchronizedAxisRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis,
                                                                      const ZDataToken& token)
{
    if (axis.IsHorizontalAxis())
        DirectUpdateRenderSetsToNewIndependentVariable(token);
}

void ZPlotArea::DirectUpdateRenderSetsToNewIndependentVariable(ZDataToken token)
{
    for (ZRenderSet* renderSet : mRenderSets)
    {
        if (renderSet != nullptr)
            renderSet->SetIndependentAxisMeasurement(token, false);
    }
}

void ZPlotArea::UserRequestedChangeOfUnitOfMeasure(ZLinearAxis&, ZData::UnitType::Enum unit)
{
    ZHWResourceInfo* catalogue = ZHWResourceInfo::Instance();
    // The localized name is looked up only for the record. Without a catalogue it stays empty and
    // the unit change is still pushed.
    const QString name = catalogue != nullptr ? catalogue->GetLocalizedUnitName(unit) : QString();
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoPlotAreaUnitOfMeasureChange>(*this, unit, name));
}

void ZPlotArea::SynchronizedAxisRequestedChangeOfUnitOfMeasure(ZLinearAxis&, ZData::UnitType::Enum unit)
{
    DirectUpdateRenderSetsToNewIndependentUnitOfMeasure(unit);
}

void ZPlotArea::DirectUpdateRenderSetsToNewIndependentUnitOfMeasure(ZData::UnitType::Enum unit)
{
    for (ZRenderSet* renderSet : mRenderSets)
    {
        if (renderSet != nullptr)
            renderSet->SetIndependentAxisUnitOfMeasure(unit);
    }
}

// As with units, the request only creates a record; the render sets are not changed in this
// method.
void ZPlotArea::UserRequestedAdapterChange(ZLinearAxis&, const ZAdapterToken& adapter)
{
    ZUndoStack::Instance()->Push(std::make_unique<ZRedoUndoPlotAreaAdapterChange>(*this, adapter));
}

// Passes the adapter to each render set in turn, skipping null entries, and pushes nothing on the
// undo stack itself.
void ZPlotArea::DirectUpdateRenderSetsToNewIndependentAdapterToken(const ZAdapterToken& adapter)
{
    for (ZRenderSet* renderSet : mRenderSets)
    {
        if (renderSet != nullptr)
            renderSet->SetIndependentAxisAdapterToken(adapter);
    }
}
