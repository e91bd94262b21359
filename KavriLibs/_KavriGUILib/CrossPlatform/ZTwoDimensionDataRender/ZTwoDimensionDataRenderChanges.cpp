// How the renderer follows changes of its bundle's data, and the extents it reports for autoscaling.
#include "ZTwoDimensionDataRender.h"

#include "IDataBundle2D.h"
#include "IDataInfo.h"
#include "ITwoDimensionDataRendererOwner.h"
#include "ZAutoscaleOnAppend.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDoubleHelper.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSetDeletedEventArgs.h"
#include "ZLinearAxis.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionUpdatedEventArgs.h"
#include "ZTwoDimensionDataRenderAggregator.h"
#include "_Along.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

// Turns the bundle's data, data set and selection events into redraws, axis moves and notices to
// the owner, and works out the value ranges that scaling needs. An append is scanned for its
// minimum and maximum, which ZAutoscaleOnAppend turns into a request to the x axis and then the y
// axis. Margins for symbols and statistics labels are kept in pixels and converted with the axis
// scale. Losing a data set stores the shown and active state before hiding the trace, and recovery
// reads it back. The selection handlers meet in SelectionChanged, which sets the flags that
// OnStatsDataChanged reads.
void ZTwoDimensionDataRender::OnBundleDataChanged(ZData::IDataBundle& bundle,
                                                  ZData::ZBundleDataChangedEventArgs& args)
{
    using Value = ZData::DataValueChangeAction;
    using Bundle = ZData::BundleDataChangeAction;
    // A hidden trace skips the stream of changes during active replay. With GetShowRenderer off
    // the handler stops in any case, even before the owner hears of an exclusion.
    if ((!isVisible() && bundle.IsActivelyReplayingData()) || !GetShowRenderer())
        return;
    const Value::Enum value = args.GetValueAction();
    if (mOwner != nullptr && value == Value::Attribute_Exclusion)
        mOwner->TwoDimensionDataRenderDataAttributesChanged(*this, Value::Attribute_Exclusion);
    const Bundle::Enum change = args.GetBundleAction();
    // These changes can alter the whole trace rather than a few rows, so they end in a redraw and
    // the row indexes in args are not read.
    if (bundle.IsFullRealignment() || change == Bundle::UnitChanged ||
        change == Bundle::InputChangedDataConnection || change == Bundle::AdapterChanged)
    {
        StartRedrawTimer();
        return;
    }
    const bool handled = value == Value::Appended || value == Value::Inserted || value == Value::Modified ||
                         value == Value::Deleted || value == Value::Attribute_Exclusion ||
                         value == Value::FrameComplete;
    if (change != Bundle::MeasurementDataChanged || !handled || !GetShowRenderer())
        return;
    // The axes are moved before UpdateGetNextDataPointEnd is called, so whatever that sets off
    // finds them already in their new position.
    if (args.GetChange() == Value::Appended)
        BringIntoViewOnAppend(args.GetFirstIndex(), args.GetLastIndex());
    switch (value)
    {
    case Value::Appended:
        mBringDependentStatisticsIntoView = true;
        mBringIndependentStatisticsIntoView = true;
        UpdateGetNextDataPointEnd(args.GetLastIndex());
        break;
    case Value::FrameComplete:
        UpdateGetNextDataPointEnd(args.GetLastIndex());
        break;
    default:
        // Inserted, modified, deleted and excluded rows may lie anywhere in the trace, so moving
        // its end on is not enough.
        StartRedrawTimer();
        break;
    }
}

void ZTwoDimensionDataRender::BringIntoViewOnAppend(unsigned int firstRow, unsigned int lastRow)
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    bool foundX = false;
    bool foundY = false;
    // Ends here when the rows hold no valid number on either axis or when autoscaling is off. One
    // axis with a valid number is enough to go on.
    if (!GetDataUnitMinimumsAndMaximums(minimum, maximum, foundX, foundY, firstRow, lastRow) ||
        !mAutoScaleOnDataChange)
        return;
    for (const bool horizontal : {true, false})
    {
        ZLinearAxis* axis = horizontal ? mIndependentAxis : mDependentAxis;
        if (axis == nullptr)
            continue;
        // Each axis as it stands when its turn comes: the x axis may have moved before the y axis' turn.
        ZAutoscaleOnAppend::Axis state;
        state.horizontal = horizontal;
        state.translationLocked = axis->GetTranslationLocked();
        state.scalingLocked = axis->GetScalingLocked();
        state.minimum = axis->GetUnitMinimum();
        state.maximum = axis->GetUnitMaximum();
        // The found flag goes along because one axis may have had no valid number. Its minimum and
        // maximum are then still the DBL_MAX seeds and mean nothing as a range.
        const ZAutoscaleOnAppend autoscale(state, minimum, maximum, horizontal ? foundX : foundY);
        switch (autoscale.GetRequest())
        {
        case ZAutoscaleOnAppend::Nothing:
            break;
        case ZAutoscaleOnAppend::BringIntoView:
            axis->BringUnitMinimumAndMaximumValuesIntoView(autoscale.GetMinimum(), autoscale.GetMaximum());
            break;
        case ZAutoscaleOnAppend::BringIntoViewThenWidened:
        {
            axis->BringUnitMinimumAndMaximumValuesIntoView(autoscale.GetMinimum(), autoscale.GetMaximum());
            // Margins converted with the scale the axis has now.
            ZPointEx<double> widenedMinimum = minimum;
            ZPointEx<double> widenedMaximum = maximum;
            // Copies are widened because the y axis' turn still needs the plain minimum and
            // maximum. The call widens both axes, and Along picks the one in hand.
            AdjustUnitMinimumsAndMaximumsForDataAdornments(widenedMinimum, widenedMaximum);
            axis->BringUnitMinimumAndMaximumValuesIntoView(Along(widenedMinimum, horizontal),
                                                           Along(widenedMaximum, horizontal));
            break;
        }
        case ZAutoscaleOnAppend::ScaleForLockedOrigin:
            axis->ScaleAxisRulerForLockedOrigin(autoscale.GetStart(), autoscale.GetEnd(),
                                                autoscale.GetOverflow(), true);
            break;
        }
    }
}

bool ZTwoDimensionDataRender::GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimum,
                                                             ZPointEx<double>& maximum, bool& foundX,
                                                             bool& foundY, unsigned int firstRow,
                                                             unsigned int lastRow)
{
    // Inverted seeds let the first valid number replace both ends: for the values 3 and 7 the
    // minimum goes from DBL_MAX to 3 and stays, the maximum from -DBL_MAX to 3 and then 7. An axis
    // without a valid number keeps its seeds, so callers must look at foundX and foundY.
    minimum = ZPointEx<double>(DBL_MAX, DBL_MAX);
    maximum = ZPointEx<double>(-DBL_MAX, -DBL_MAX);
    foundX = false;
    foundY = false;
    if (mDataBundle == nullptr)
        return false;
    // A large append, a whole opened run say, costs no more than a pass.
    unsigned int start = firstRow;
    // With mPointsPerPass at 1000, an append of rows 0 to 5000 is read from row 4000 on, so the
    // extents describe the newest rows and not the whole append.
    if (lastRow - firstRow > mPointsPerPass)
        start = lastRow - mPointsPerPass;
    if (lastRow < start)
        return false;
    // The test for the end stands after the work, so lastRow is read too and row is not counted
    // past it. Counting on would wrap round to 0 if lastRow were the largest unsigned int.
    for (unsigned int row = start;; ++row)
    {
        ZDataValue x;
        ZDataValue y;
        // A row that gives an error is skipped, and x and y are judged apart, so a row with only a
        // valid y still counts for the y axis.
        if (mDataBundle->GetDataPoint(row, x, y) == ZData::DataError::NoError)
        {
            if (x.IsValidNumber())
            {
                minimum.x = std::min(minimum.x, x.GetValue());
                maximum.x = std::max(maximum.x, x.GetValue());
                foundX = true;
            }
            if (y.IsValidNumber())
            {
                minimum.y = std::min(minimum.y, y.GetValue());
                maximum.y = std::max(maximum.y, y.GetValue());
                foundY = true;
            }
        }
        if (row == lastRow)
            break;
    }
    return foundX || foundY;
}

bool ZTwoDimensionDataRender::GetDataAdornmentPixelSizes(double& xMinimumSide, double& xMaximumSide,
                                                         double& yMinimumSide, double& yMaximumSide)
{
    // A negative point size counts as 0. With points of 6 and symbols of 10 pixels, both shown,
    // the margin is 10 on the four sides, and a shown maximum statistic then raises the upper y
    // side to 25.
    double margin = GetShowDataPoints() ? std::max(0, GetDataPointSize()) : 0.0;
    if (GetShowDataSymbol())
        margin = std::max(margin, double(GetDataSymbolSize()));
    xMinimumSide = xMaximumSide = yMinimumSide = yMaximumSide = margin;
    // Statistics labels need room above the maximum and below the minimum.
    bool statisticsShown = false;
    if (GetShowSelectedStatistics())
    {
        if (GetShowMaximumStatistic())
        {
            yMaximumSide = std::max(yMaximumSide, 25.0);
            statisticsShown = true;
        }
        if (GetShowMinimumStatistic())
        {
            yMinimumSide = std::max(yMinimumSide, 25.0);
            statisticsShown = true;
        }
    }
    // True when an adornment is shown, even if its size comes to 0. False makes
    // AdjustUnitMinimumsAndMaximumsForDataAdornments leave the extents alone.
    return GetShowDataPoints() || GetShowDataSymbol() || statisticsShown;
}

bool ZTwoDimensionDataRender::AdjustUnitMinimumsAndMaximumsForDataAdornments(ZPointEx<double>& minimum,
                                                                             ZPointEx<double>& maximum)
{
    double xMinimumSide = 0.0;
    double xMaximumSide = 0.0;
    double yMinimumSide = 0.0;
    double yMaximumSide = 0.0;
    if (!GetDataAdornmentPixelSizes(xMinimumSide, xMaximumSide, yMinimumSide, yMaximumSide))
        return false;
    // The conversion uses the scale the axis has now, so the result is out of date once the axis
    // is scaled again. A fraction of a pixel is cut off, and a missing axis gives a margin of 0.
    // If 25 pixels convert to 0.5, a y maximum of 10 becomes 10.5.
    auto units = [](const ZLinearAxis* axis, double pixels)
    { return axis != nullptr ? axis->PixelChangeToValueChange(int(pixels)) : 0.0; };
    minimum.x -= units(mIndependentAxis, xMinimumSide);
    maximum.x += units(mIndependentAxis, xMaximumSide);
    minimum.y -= units(mDependentAxis, yMinimumSide);
    maximum.y += units(mDependentAxis, yMaximumSide);
    return true;
}

void ZTwoDimensionDataRender::ComputeUncertaintyEndpoints(unsigned int input, double value, double& low,
                                                          double& high) const
{
    // Without a bundle both ends stay at the value, which gives an uncertainty of no length.
    low = value;
    high = value;
    if (mDataBundle == nullptr)
        return;
    const double below = mDataBundle->GetErrorUncertainty(input, ZData::ErrorUncertaintyValue::Minimum);
    const double above = mDataBundle->GetErrorUncertainty(input, ZData::ErrorUncertaintyValue::Maximum);
    // Type 1 is a percentage of the value.
    if (mDataBundle->GetErrorUncertaintyType(input) == ZData::ErrorUncertaintyType::Type1)
    {
        // The absolute value keeps low on the lower side for negative numbers: for -200 with 5
        // percent below and 10 percent above, low is -210 and high is -180.
        low = value - below * 0.01 * std::fabs(value);
        high = value + above * 0.01 * std::fabs(value);
    }
    else
    {
        // Fixed amounts count by size, so a stored -2 and a stored 2 both move the low end of 10
        // to 8.
        low = value - std::fabs(below);
        high = value + std::fabs(above);
    }
}

void ZTwoDimensionDataRender::ComputeIndependentUncertaintyEndpoints(double value, double& low,
                                                                     double& high) const
{
    ComputeUncertaintyEndpoints(0, value, low, high);
}

void ZTwoDimensionDataRender::ComputeDependentUncertaintyEndpoints(double value, double& low,
                                                                   double& high) const
{
    ComputeUncertaintyEndpoints(1, value, low, high);
}

bool ZTwoDimensionDataRender::GetDataUncertaintyUnitMinimumAndMaximum(ZPointEx<double>& minimum,
                                                                      ZPointEx<double>& maximum)
{
    if (mDataBundle == nullptr)
        return false;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN marks an end that has no value yet. An input without statistics leaves its axis at NaN,
    // which the caller has to expect even when the result is true.
    minimum = ZPointEx<double>(nan, nan);
    maximum = ZPointEx<double>(nan, nan);
    // Taken at the data's minimum and maximum only.
    auto widen = [&](unsigned int input, bool horizontal)
    {
        ZStatisticsInfo info;
        if (!mDataBundle->GetStatistics(input, info))
            return;
        for (const int index : {int(ZStatisticsInfo::Minimum), int(ZStatisticsInfo::Maximum)})
        {
            if (index >= info.statistics.size() || !info.statistics[index].IsValid())
                continue;
            double low = 0.0;
            double high = 0.0;
            ComputeUncertaintyEndpoints(input, info.statistics[index].GetValue(), low, high);
            double& least = Along(minimum, horizontal);
            double& most = Along(maximum, horizontal);
            // A comparison with NaN is false, so the first value has to come in through the
            // IsValid test. With statistics of 10 and 100 and 10 percent on both sides, the ends
            // are 9 to 11 and 90 to 110, which gives 9 to 110.
            if (!ZDoubleHelper::IsValid(least) || low < least)
                least = low;
            if (!ZDoubleHelper::IsValid(most) || high > most)
                most = high;
        }
    };
    const bool dependent = GetShowDependentUncertainty();
    const bool independent = GetShowIndependentUncertainty();
    if (dependent)
        widen(1, false);
    if (independent)
        widen(0, true);
    return dependent || independent;
}

void ZTwoDimensionDataRender::OnInputDataSetDeleted(ZData::IDataBundle&,
                                                    ZData::ZInputDataSetDeletedEventArgs& args)
{
    // Losing the data set of input 0 is ignored, so it neither hides the trace nor overwrites the
    // stored state.
    if (args.GetInputIndex() == 0)
        return;
    ZDataToken token =
        args.GetDataSet() != nullptr ? args.GetDataSet()->GetDataToken() : ZDataToken::EMPTY_TOKEN;
    // Both states are stored before SetShowRenderer(false). Read afterwards, they would describe
    // the hidden trace, and OnInputDataSetRecovered would leave it hidden.
    mShowRendererBeforeSourceDeleted = GetShowRenderer();
    mActiveBeforeSourceDeleted = GetActive();
    SetShowRenderer(false);
    if (mOwner == nullptr)
        return;
    // A recoverable loss keeps mOwner, which OnInputDataSetRecovered needs to announce the return.
    if (args.IsRecoverable())
    {
        mOwner->TwoDimensionDataRenderDataSetDeleted(*this);
        return;
    }
    // Gone for good: the owner deletes the renderer, which then tells nobody again.
    mOwner->TwoDimensionDataRenderBeingDestroyed(*this, token);
    if (mRendererAggregator != nullptr)
        mRendererAggregator->DeleteDataRender(this);
    mOwner = nullptr;
    mRendererAggregator = nullptr;
}

void ZTwoDimensionDataRender::OnInputDataSetRecovered(ZData::IDataBundle&,
                                                      ZData::ZInputDataSetChangedEventArgs& args)
{
    if (args.GetInputIndex() == 0)
        return;
    // The owner hears of the return even if the trace was hidden before the loss and so stays
    // hidden.
    if (mOwner != nullptr)
        mOwner->TwoDimensionDataRenderDataSetRecovered(*this);
    if (!mShowRendererBeforeSourceDeleted)
        return;
    SetShowRenderer(true);
    // The trace becomes active again only if it was active before, and after it has been shown.
    if (mActiveBeforeSourceDeleted)
        SetActive(true);
}

void ZTwoDimensionDataRender::SelectionChanged(bool bringStatisticsIntoView)
{
    if (mOwner != nullptr)
        mOwner->TwoDimensionDataRenderDataAttributesChanged(
            *this, ZData::DataValueChangeAction::Attribute_Selection);
    // OnStatsDataChanged reads these flags and moves the axes when statistics arrive. Deactivating
    // or deleting a selection passes false and sets neither flag.
    if (bringStatisticsIntoView)
    {
        mBringDependentStatisticsIntoView = true;
        mBringIndependentStatisticsIntoView = true;
    }
    // The selected runs and the area under the curve follow the selection.
    StartRedrawTimer();
}

void ZTwoDimensionDataRender::OnInputSelectionAdded(ZData::IDataBundle&, ZData::ZSelectionEventArgs&)
{
    SelectionChanged(true);
}

void ZTwoDimensionDataRender::OnInputSelectionUpdated(ZData::IDataBundle&, ZData::ZSelectionUpdatedEventArgs&)
{
    SelectionChanged(true);
}

void ZTwoDimensionDataRender::OnInputSelectionActivated(ZData::IDataBundle&, ZData::ZSelectionEventArgs&)
{
    SelectionChanged(true);
}

void ZTwoDimensionDataRender::OnInputSelectionDeactivated(ZData::IDataBundle&, ZData::ZSelectionEventArgs&)
{
    SelectionChanged(false);
}

void ZTwoDimensionDataRender::OnInputSelectionDeleted(ZData::IDataBundle&, ZData::ZSelectionEventArgs&)
{
    SelectionChanged(false);
}
