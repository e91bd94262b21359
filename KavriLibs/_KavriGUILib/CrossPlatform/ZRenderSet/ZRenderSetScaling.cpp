/*
 * Works out the ranges the axes should show and sets them, directly or through undo records. A
 * range starts from the aggregator's statistics, can be widened by a border and by room for
 * adornments, and is joined with the range the customer asked for; FitAxisToRange then applies it
 * as far as the axis locks allow. The x measurement, unit and adapter are passed on to the
 * renderers' bundles, where input 0 is x and input 1 is y. The ratio methods describe a range by
 * how it lies around zero, so that it can shape another set's axis.
 */
#include "ZRenderSet.h"

#include "IDataBundle2D.h"
#include "IPlotAreaOwner.h"
#include "ZDataValue.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IRenderSetOwner.h"
#include "ZTwoDimensionDataRender.h"
#include "ZTwoDimensionDataRenderAggregator.h"
#include "IRepository.h"
#include "UndoLinearAxisChange.h"
#include "ZLinearAxis.h"
#include "ZPhysicalQuantity.h"
#include "IRenderSetPlotArea.h"
#include "ZUndoStack.h"

#include <algorithm>
#include <cmath>
#include <memory>

const QString ZRenderSet::sUnknownDataSourceName = QStringLiteral("Unknown Data Source");

QString ZRenderSet::GetMeasurementNameFromToken(ZDataToken token)
{
    ZData::IDataSource* source = SourceOf(token);
    // The fixed unknown name is returned both when there is no repository and when the repository
    // has no source for the token.
    return source != nullptr ? source->GetMeasurementName() : sUnknownDataSourceName;
}

QString ZRenderSet::GetQualifiedLongName(ZDataToken token)
{
    ZData::IDataSource* source = SourceOf(token);
    return source != nullptr ? source->GetQualifiedLongName() : sUnknownDataSourceName;
}

ZData::IDataSource* ZRenderSet::SourceOf(const ZDataToken& token)
{
    ZData::IRepository* repository = ZData::Repository();
    return repository != nullptr ? repository->GetDataSource(token.GetDataSourceID()) : nullptr;
}

// Moves the renderers and the event delegates to a new x measurement. With changeAxis false the
// stored token and the bundles change, but the axis itself is not told.
void ZRenderSet::SetIndependentAxisMeasurement(ZDataToken token, bool changeAxis)
{
    // The old measurement's delegates come off first, while the stored token is still the old one.
    if (mPlotArea != nullptr)
        RemoveIndependentMeasurementEvents(GetIndependentMeasurement());
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataMeasurement* measurement =
        repository != nullptr ? repository->GetDataMeasurement(token.GetDataSourceID()) : nullptr;
    bool displayedAsDependent = false;
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (renderer->GetDataBundle() != nullptr)
            renderer->GetDataBundle()->ConnectInputToData(0, token);
        // One renderer that draws the same measurement as y is enough to keep the delegates below
        // from being added.
        if (renderer->GetDataTokenForDisplayedDataSource().GetDataSourceID() == token.GetDataSourceID())
            displayedAsDependent = true;
    }
    // Following the x measurement's new data sets only matters for renderers not drawing it as y.
    if (!displayedAsDependent && !token.GetDataSourceID().IsNull() && measurement != nullptr)
    {
        measurement->DataSetAdded.AddDelegate(
            MakeDelegate(this, &ZRenderSet::OnIndependentMeasurementDataSetAdded));
        measurement->DataSetRemoved.AddDelegate(
            MakeDelegate(this, &ZRenderSet::OnIndependentMeasurementDataDeleted));
        measurement->DataSetRecovered.AddDelegate(
            MakeDelegate(this, &ZRenderSet::OnIndependentMeasurementDataUndeleted));
    }
    mIndependentMeasurementToken = token;
    if (changeAxis && GetIndependentAxis() != nullptr)
        GetIndependentAxis()->ChangeAxisMeasurement(token);
}

void ZRenderSet::SetIndependentAxisUnitOfMeasure(ZData::UnitType::Enum unit)
{
    // The unit is stored even when there are no renderers or bundles to pass it to.
    mIndependentUnit = unit;
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (renderer->GetDataBundle() != nullptr)
            renderer->GetDataBundle()->SetUnitForInput(0, unit);
    }
}

void ZRenderSet::SetIndependentAxisAdapterToken(const ZAdapterToken& adapter)
{
    mIndependentAdapter = adapter;
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        if (renderer->GetDataBundle() != nullptr)
            renderer->GetDataBundle()->ProcessAdapterToken(0, adapter);
        // The plot area is told once for each renderer, with that renderer's own displayed token,
        // and also for a renderer that has no bundle.
        if (mPlotArea != nullptr)
            mPlotArea->RenderSetHasChangedAxisAdapter(*this, renderer->GetDataTokenForDisplayedDataSource(),
                                                      false, adapter);
    }
}

namespace
{
// Statistics are usable only with two valid entries, the minimum at index 0 and the maximum at
// index 1. The callers may read both entries once this returns true.
bool Counts(const QList<ZPhysicalQuantity>& range)
{
    return range.size() >= 2 && range[0].IsValid() && range[1].IsValid();
}
} // namespace

// The result speaks for y alone: with usable x data only, the x limits are filled in but false is
// returned. Limits for which neither statistics nor a customer range exist keep the values the
// caller passed in.
bool ZRenderSet::GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimum, ZPointEx<double>& maximum,
                                                bool& hasDependentData)
{
    hasDependentData = false;
    bool hasIndependentData = false;
    TakePoolStatistics(minimum, maximum, true, hasDependentData, hasIndependentData);
    WidenToCustomerRanges(minimum, maximum, hasDependentData, hasIndependentData);
    return hasDependentData;
}

// Overwrites the limits of a direction only where its statistics count, and sets the matching
// found flag. The flags are not cleared here, so the caller has to start them at false. With widen
// false the bare data range is delivered, for callers that add the border later.
void ZRenderSet::TakePoolStatistics(ZPointEx<double>& minimum, ZPointEx<double>& maximum, bool widen,
                                    bool& foundY, bool& foundX)
{
    if (!mRendererAggregator)
        return;
    const QList<ZPhysicalQuantity>& dependent = mRendererAggregator->GetDependentStatistics();
    if (Counts(dependent))
    {
        minimum.y = dependent[0].GetValue();
        maximum.y = dependent[1].GetValue();
        foundY = true;
        if (widen)
        {
            // The border goes on before the adornments, because the adornment pixels are converted
            // to values over the range that is passed in.
            if (ZLinearAxis* axis = GetDependentAxis())
                axis->AddPleasingBorder(minimum.y, maximum.y);
            // AdjustScalesForDataAdornments takes the limits of both directions by reference.
            // Copies go in for the direction that is not being widened, so the caller's limits
            // there cannot be touched.
            double unusedLow = minimum.x;
            double unusedHigh = maximum.x;
            AdjustScalesForDataAdornments(false, true, unusedLow, unusedHigh, minimum.y, maximum.y);
        }
    }
    const QList<ZPhysicalQuantity>& independent = mRendererAggregator->GetIndependentStatistics();
    if (Counts(independent))
    {
        minimum.x = independent[0].GetValue();
        maximum.x = independent[1].GetValue();
        foundX = true;
        if (widen)
        {
            if (ZLinearAxis* axis = GetIndependentAxis())
                axis->AddPleasingBorder(minimum.x, maximum.x);
            double unusedLow = minimum.y;
            double unusedHigh = maximum.y;
            AdjustScalesForDataAdornments(true, false, minimum.x, maximum.x, unusedLow, unusedHigh);
        }
    }
}

void ZRenderSet::WidenToCustomerRanges(ZPointEx<double>& minimum, ZPointEx<double>& maximum, bool& foundY,
                                       bool& foundX)
{
    // Joins the customer's range with what is there. Data from 2 to 8 and a wish for 0 to 5 give 0
    // to 8; without data the wish is taken as it is, 0 to 5, and from then on counts as found.
    auto widen = [](ZLinearAxis* axis, double& low, double& high, bool& have)
    {
        double wantedLow = 0.0;
        double wantedHigh = 0.0;
        if (axis == nullptr || !axis->GetCustomerDesiredUnitRange(wantedLow, wantedHigh))
            return false;
        low = have ? std::min(low, wantedLow) : wantedLow;
        high = have ? std::max(high, wantedHigh) : wantedHigh;
        have = true;
        return true;
    };
    widen(GetDependentAxis(), minimum.y, maximum.y, foundY);
    widen(GetIndependentAxis(), minimum.x, maximum.x, foundX);
}

// Makes room at the edges for what the shown renderers draw beyond their data. The result tells
// whether a renderer reported sizes, not whether a limit was moved.
bool ZRenderSet::AdjustScalesForDataAdornments(bool horizontal, bool vertical, double& xMinimum,
                                               double& xMaximum, double& yMinimum, double& yMaximum)
{
    double pixels[4] = {0.0, 0.0, 0.0, 0.0};
    bool reported = false;
    for (ZTwoDimensionDataRender* renderer : mCurrentRenderers)
    {
        double sides[4] = {0.0, 0.0, 0.0, 0.0};
        if (!renderer->GetShowRenderer() ||
            !renderer->GetDataAdornmentPixelSizes(sides[0], sides[1], sides[2], sides[3]))
            continue;
        reported = true;
        // Each side keeps the largest need of all renderers: 10 pixels from one and 6 from another
        // make 10, not 16. The order is x low, x high, y low, y high.
        for (int i = 0; i < 4; ++i)
            pixels[i] = std::max(pixels[i], sides[i]);
    }
    if (!reported)
        return false;
    // A missing axis yields no change, and fractions of a pixel are cut off, so 7.9 counts as 7.
    auto change = [](ZLinearAxis* axis, double pixelCount, double low, double high)
    { return axis != nullptr ? axis->PixelChangeToValueChange(int(pixelCount), low, high) : 0.0; };
    ZLinearAxis* x = GetIndependentAxis();
    ZLinearAxis* y = GetDependentAxis();
    // All four changes are worked out before a limit moves; otherwise the shift of the low limit
    // would alter the conversion for the high one.
    const double xLow = change(x, pixels[0], xMinimum, xMaximum);
    const double xHigh = change(x, pixels[1], xMinimum, xMaximum);
    const double yLow = change(y, pixels[2], yMinimum, yMaximum);
    const double yHigh = change(y, pixels[3], yMinimum, yMaximum);
    if (horizontal)
    {
        xMinimum -= xLow;
        xMaximum += xHigh;
    }
    if (vertical)
    {
        yMinimum -= yLow;
        yMaximum += yHigh;
    }
    return true;
}

// Applies a range in the way the axis allows. The translation lock is looked at first, so an axis
// with both locks takes that branch. Only an axis without locks gets the two limits as they are,
// after the optional border. The limits are passed by value, so the caller does not see the
// widening.
void ZRenderSet::FitAxisToRange(ZLinearAxis& axis, double minimum, double maximum, bool vertical,
                                bool pleasing)
{
    const bool translationLocked = axis.GetTranslationLocked();
    const bool scalingLocked = axis.GetScalingLocked();
    const double currentMinimum = axis.GetUnitMinimum();
    const double currentMaximum = axis.GetUnitMaximum();
    if (translationLocked)
    {
        // The larger of the two edge shifts is passed on: going from 0 to 10 towards -1 to 14
        // gives shifts of 1 and 4, so 4.
        const double larger =
            std::max(std::fabs(minimum - currentMinimum), std::fabs(maximum - currentMaximum));
        ZPointEx<double> low(minimum, minimum);
        ZPointEx<double> high(maximum, maximum);
        axis.ScaleAxisRulerForLockedOrigin(low, high, larger, true);
        return;
    }
    // A locked scale may only be shifted, and the shift is taken from the maximum alone. With a
    // current maximum of 10 and a wanted one of 12 the move is 2 for a vertical axis and -2 for a
    // horizontal one.
    if (scalingLocked)
    {
        // The two directions run opposite ways across the screen.
        const double move = vertical ? maximum - currentMaximum : currentMaximum - maximum;
        axis.TranslateAxisRulerDataSpace(move, true);
        return;
    }
    // Callers whose range already contains the border pass false here, so that it is not added
    // twice.
    if (pleasing)
    {
        axis.AddPleasingBorder(minimum, maximum);
        double unusedLow = 0.0;
        double unusedHigh = 0.0;
        if (vertical)
            AdjustScalesForDataAdornments(false, true, unusedLow, unusedHigh, minimum, maximum);
        else
            AdjustScalesForDataAdornments(true, false, minimum, maximum, unusedLow, unusedHigh);
    }
    axis.SetUnitMinimumAndMaximumValues(minimum, maximum);
}

void ZRenderSet::UICommandToAdjustScalesToFitData(bool vertical, bool horizontal)
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    bool found = false;
    GetDataUnitMinimumsAndMaximums(minimum, maximum, found);
    ZUndoStack* stack = ZUndoStack::Instance();
    // The macro joins the records of both axes into one step under one title.
    stack->BeginMacro(GetAdjustScalesToFitDataText());
    auto fit = [&](ZLinearAxis* axis, double low, double high, bool isVertical)
    {
        PushAxisChange(axis,
                       [&](ZLinearAxis& target)
                       {
                           // Starting from zero sets both limits freely, so it is left out as soon
                           // as the axis has a lock. The changed limits are copies belonging to
                           // this call of fit; capturing them by reference works because
                           // PushAxisChange runs the function before it returns.
                           if (!target.GetTranslationLocked() && !target.GetScalingLocked() &&
                               mPlotArea != nullptr && mPlotArea->GetOwner() != nullptr &&
                               mPlotArea->GetOwner()->GetAutoScaleFromZero(vertical, horizontal))
                           {
                               IRenderSetPlotArea::GetMinAndMaxForAutoScaleFromZero(low, high);
                               target.AddPleasingBorder(low, high);
                           }
                           FitAxisToRange(target, low, high, isVertical, false);
                       });
    };
    if (vertical)
        fit(GetDependentAxis(), minimum.y, maximum.y, true);
    if (horizontal)
        fit(GetIndependentAxis(), minimum.x, maximum.x, false);
    stack->EndMacro();
}

// Applies ranges the caller has already worked out, with no border, adornment room or lock
// handling added here. An empty range leaves its axis without a record, while a range with a
// single entry still pushes a record but sets nothing.
void ZRenderSet::UICommandToAdjustScalesToFitData(bool vertical, bool horizontal,
                                                  QList<ZPhysicalQuantity>& independentRange,
                                                  QList<ZPhysicalQuantity>& dependentRange)
{
    ZUndoStack* stack = ZUndoStack::Instance();
    stack->BeginMacro(GetAdjustScalesToFitDataText());
    if (vertical && !dependentRange.isEmpty())
        PushAxisChange(GetDependentAxis(),
                       [&](ZLinearAxis& axis)
                       {
                           if (dependentRange.size() >= 2)
                               axis.SetUnitMinimumAndMaximumValuesForAutoScale(dependentRange[0].GetValue(),
                                                                               dependentRange[1].GetValue());
                       });
    if (horizontal && !independentRange.isEmpty())
        PushAxisChange(GetIndependentAxis(),
                       [&](ZLinearAxis& axis)
                       {
                           if (independentRange.size() >= 2)
                               axis.SetUnitMinimumAndMaximumValues(independentRange[0].GetValue(),
                                                                   independentRange[1].GetValue());
                       });
    stack->EndMacro();
}

// Brackets a change with an undo record: the record is made before the change and updated after
// it, so the order of the three steps must stay. The function passed in runs at once and is not
// kept, which lets callers capture locals by reference. It is not called when the axis is missing.
void ZRenderSet::PushAxisChange(ZLinearAxis* axis, const std::function<void(ZLinearAxis&)>& change)
{
    // A record is pushed for a missing axis too: it then carries none.
    auto record = std::make_unique<UndoLinearAxisChange>(axis, false, false);
    if (axis != nullptr)
        change(*axis);
    record->UpdateRedo();
    ZUndoStack::Instance()->Push(std::move(record));
}

// Sets the widened range without an undo record and without asking for the axis locks, unlike the
// UI command.
void ZRenderSet::DirectCommandToAdjustScalesToFitData(bool vertical, bool horizontal)
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    bool found = false;
    GetDataUnitMinimumsAndMaximums(minimum, maximum, found);
    if (vertical && GetDependentAxis() != nullptr)
        GetDependentAxis()->SetUnitMinimumAndMaximumValues(minimum.y, maximum.y);
    if (horizontal && GetIndependentAxis() != nullptr)
        GetIndependentAxis()->SetUnitMinimumAndMaximumValues(minimum.x, maximum.x);
}

// Fits the chosen axes to the data while respecting their locks. The points come back with the
// range before the border, because the border is added to copies inside FitAxisToRange. The result
// tells whether there is a y range, even if only x was asked for.
bool ZRenderSet::SetNewMinimumAndMaximumForScaling(ZPointEx<double>& minimum, ZPointEx<double>& maximum,
                                                   bool vertical, bool horizontal)
{
    bool found = false;
    bool foundX = false;
    TakePoolStatistics(minimum, maximum, false, found, foundX);
    WidenToCustomerRanges(minimum, maximum, found, foundX);
    if (vertical && GetDependentAxis() != nullptr)
        FitAxisToRange(*GetDependentAxis(), minimum.y, maximum.y, true, true);
    if (horizontal && GetIndependentAxis() != nullptr)
        FitAxisToRange(*GetIndependentAxis(), minimum.x, maximum.x, false, true);
    return found;
}

// Only records the y range as the last commanded one; the x range is worked out along with it but
// not used.
void ZRenderSet::SetCommandedScaleValuesToDataRange()
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    bool found = false;
    GetDataUnitMinimumsAndMaximums(minimum, maximum, found);
    if (GetDependentAxis() != nullptr)
        GetDependentAxis()->SetLastCommandedUnitMinimumAndMaximumValues(minimum.y, maximum.y);
}

namespace
{
// The middle tenth of a range: a first guess that the next statistics widen.
void MiddleTenth(double& minimum, double& maximum)
{
    // A range from 0 to 100 has a span of 100 and a middle of 50, which gives 45 to 55.
    const double span = std::fabs(maximum - minimum);
    const double middle = maximum - span / 2.0;
    minimum = middle - span / 20.0;
    maximum = middle + span / 20.0;
}

// A failed query leaves the range as it was.
bool TypicalRange(ZLinearAxis& axis, unsigned int input, const ZDataToken& fallback, double& minimum,
                  double& maximum)
{
    ZDataValue low;
    ZDataValue high;
    // Starting from an error makes the function fail when there is neither a bundle nor a known
    // measurement. The fallback token is used only without a bundle; a bundle whose query fails is
    // not followed by a second try.
    ZData::DataError::Enum code = ZData::DataError::NoDataConnection;
    if (ZData::IDataBundle* bundle = axis.GetDataBundle())
        code = bundle->GetTypicalDataRangeForInput(input, low, high);
    else if (ZData::IRepository* repository = ZData::Repository())
    {
        if (ZData::IDataMeasurement* measurement = repository->GetDataMeasurement(fallback.GetDataSourceID()))
            code = measurement->GetDefaultDataRange(low, high);
    }
    if (code != ZData::DataError::NoError)
        return false;
    minimum = low.GetValue();
    maximum = high.GetValue();
    return true;
}
} // namespace

void ZRenderSet::ScaleToFitNewDataStatisticsAvailable(QList<ZPhysicalQuantity>& independentRange,
                                                      QList<ZPhysicalQuantity>& dependentRange)
{
    // These limits are the last resort, used where no statistics, customer range or typical range
    // replaces them.
    ZPointEx<double> minimum(-1.0, -10.0);
    ZPointEx<double> maximum(10.0, 10.0);
    // Counts the y axes on both sides of the plot. Ranges that are only guessed are applied just
    // when there is one, so that a further axis does not rescale a plot already in use.
    const bool singleAxis =
        mPlotArea != nullptr && mPlotArea->GetLeftAxes().size() + mPlotArea->GetRightAxes().size() == 1;

    if (ZLinearAxis* axis = GetDependentAxis())
    {
        double wantedLow = 0.0;
        double wantedHigh = 0.0;
        const bool customer = axis->GetCustomerDesiredUnitRange(wantedLow, wantedHigh);
        if (customer)
        {
            minimum.y = wantedLow;
            maximum.y = wantedHigh;
        }
        if (axis->GetTranslationLocked() || axis->GetScalingLocked())
        {
            // A locked axis ignores the ranges passed in and goes through the general fit, which
            // takes the aggregator's statistics and respects the lock. Fresh points are used so
            // that the starting guess does not get in.
            ZPointEx<double> zeroMinimum;
            ZPointEx<double> zeroMaximum;
            SetNewMinimumAndMaximumForScaling(zeroMinimum, zeroMaximum, true, false);
        }
        else if (Counts(dependentRange))
        {
            // Valid statistics win over the customer's range, which is used on its own only when
            // there are none.
            double low = dependentRange[0].GetValue();
            double high = dependentRange[1].GetValue();
            axis->AddPleasingBorder(low, high);
            double unusedLow = 0.0;
            double unusedHigh = 0.0;
            AdjustScalesForDataAdornments(false, true, unusedLow, unusedHigh, low, high);
            axis->SetUnitMinimumAndMaximumValues(low, high);
        }
        else if (customer)
            axis->SetUnitMinimumAndMaximumValues(minimum.y, maximum.y);
        else
        {
            // If the query fails, the starting guess of -10 to 10 goes on into MiddleTenth and
            // becomes -1 to 1. With more than one y axis the axis keeps its scale.
            TypicalRange(*axis, 1, GetPrimaryDataSourceToken(), minimum.y, maximum.y);
            if (singleAxis)
            {
                MiddleTenth(minimum.y, maximum.y);
                axis->SetUnitMinimumAndMaximumValues(minimum.y, maximum.y);
            }
        }
    }

    ZLinearAxis* axis = GetIndependentAxis();
    if (axis == nullptr)
        return;
    // The x axis follows the same order as y, but a lock ends the method here because nothing
    // comes after it.
    if (axis->GetTranslationLocked() || axis->GetScalingLocked())
    {
        ZPointEx<double> zeroMinimum;
        ZPointEx<double> zeroMaximum;
        SetNewMinimumAndMaximumForScaling(zeroMinimum, zeroMaximum, false, true);
        return;
    }
    if (!independentRange.isEmpty())
    {
        // A list that has entries but does not count is not applied. It still passes through the
        // border and adornment steps below, which then widen the starting guess, and the method
        // goes on to the typical range.
        const bool valid = Counts(independentRange);
        if (valid)
        {
            minimum.x = independentRange[0].GetValue();
            maximum.x = independentRange[1].GetValue();
        }
        axis->AddPleasingBorder(minimum.x, maximum.x);
        double unusedLow = 0.0;
        double unusedHigh = 0.0;
        AdjustScalesForDataAdornments(true, false, minimum.x, maximum.x, unusedLow, unusedHigh);
        if (valid)
        {
            axis->SetUnitMinimumAndMaximumValues(minimum.x, maximum.x);
            return;
        }
    }
    // The plot area's x measurement comes before the set's own stored one, which serves only when
    // there is no plot area.
    const ZDataToken independent =
        mPlotArea != nullptr ? mPlotArea->GetIndependentAxisMeasurement() : mIndependentMeasurementToken;
    TypicalRange(*axis, 0, independent, minimum.x, maximum.x);
    if (!singleAxis)
        return;
    // The bundle's input 0 tells what the axis really shows; the token above decides only without
    // a bundle.
    const ZData::DataSourceType::Enum type =
        axis->GetDataBundle() != nullptr ? axis->GetDataBundle()->GetDataTokenForInput(0).GetDataSourceType()
                                         : independent.GetDataSourceType();
    // Time and index data get their whole typical range with a border, not just the middle tenth.
    if (type == ZData::DataSourceType::TimeMeasurement || type == ZData::DataSourceType::Index)
    {
        axis->AddPleasingBorder(minimum.x, maximum.x);
        axis->SetUnitMinimumAndMaximumValues(minimum.x, maximum.x);
        return;
    }
    // For frequency data the typical range is not applied and the axis keeps its scale.
    if (type == ZData::DataSourceType::Frequency)
        return;
    MiddleTenth(minimum.x, maximum.x);
    axis->SetUnitMinimumAndMaximumValues(minimum.x, maximum.x);
}

namespace
{
// Classifies a range by its position around zero and expresses its smaller side as a share of the
// larger one. From 2 to 10 is all positive with a low ratio of 0.2; from -10 to -2 is all negative
// with a high ratio of 0.2. A range that touches zero counts as mostly positive or mostly
// negative, not as all of one sign.
void DescribeRange(double low, double high, ZLinearAxisEnums::ScaleValueDistribution& distribution,
                   double& lowRatio, double& highRatio)
{
    if (low <= 0.0 && high >= 0.0)
    {
        // From -2 to 8 is mostly positive with a high ratio of 0.25, and from -8 to 2 mostly
        // negative with a low ratio of 0.25. Equal sides, such as -5 to 5, count as mostly
        // positive.
        if (high >= std::fabs(low))
        {
            distribution = ZLinearAxisEnums::MostlyPositive;
            lowRatio = 1.0;
            // The test is for a range of 0 to 0, which would otherwise divide zero by zero.
            highRatio = high != 0.0 ? std::fabs(low / high) : 0.0;
        }
        else
        {
            distribution = ZLinearAxisEnums::MostlyNegative;
            highRatio = 1.0;
            lowRatio = std::fabs(high / low);
        }
    }
    else if (high < 0.0)
    {
        distribution = ZLinearAxisEnums::AllNegative;
        lowRatio = 0.0;
        highRatio = high / low;
    }
    else
    {
        distribution = ZLinearAxisEnums::AllPositive;
        lowRatio = low / high;
        highRatio = 0.0;
    }
}
} // namespace

// The ratios are filled in even when false is returned; they then describe the default range and
// not data.
bool ZRenderSet::GetScalingRatios(ZLinearAxisEnums::ScaleValueDistribution& xDistribution, double& xLow,
                                  double& xHigh, ZLinearAxisEnums::ScaleValueDistribution& yDistribution,
                                  double& yLow, double& yHigh)
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    const bool found = DataRangeForRatios(minimum, maximum);
    DescribeRange(minimum.x, maximum.x, xDistribution, xLow, xHigh);
    DescribeRange(minimum.y, maximum.y, yDistribution, yLow, yHigh);
    return found;
}

// Applies ratios taken from elsewhere to this set's axes, a record for each direction. The
// functions ignore the axis they are given because the setters look it up themselves, and both
// setters do nothing without one.
void ZRenderSet::SetScalingRatios(ZLinearAxisEnums::ScaleValueDistribution xDistribution, double xLow,
                                  double xHigh, ZLinearAxisEnums::ScaleValueDistribution yDistribution,
                                  double yLow, double yHigh, QPointF&, bool horizontal, bool vertical)
{
    if (vertical)
        PushAxisChange(GetDependentAxis(),
                       [&](ZLinearAxis&) { SetDependentScalingRatios(yDistribution, yLow, yHigh); });
    if (horizontal)
        PushAxisChange(GetIndependentAxis(),
                       [&](ZLinearAxis&) { SetIndependentScalingRatios(xDistribution, xLow, xHigh); });
}

// Shapes the y axis like the given distribution while taking the size from this set's own data.
// Here a is the low ratio and b the high ratio, as DescribeRange delivers them.
void ZRenderSet::SetDependentScalingRatios(ZLinearAxisEnums::ScaleValueDistribution distribution, double a,
                                           double b)
{
    ZLinearAxis* axis = GetDependentAxis();
    if (axis == nullptr)
        return;
    double low = 0.0;
    double high = 0.0;
    const ZLinearAxisEnums::ScaleValueDistribution own = OwnDataDistribution(true, low, high);
    const bool below = own == ZLinearAxisEnums::AllNegative || own == ZLinearAxisEnums::MostlyNegative;
    switch (distribution)
    {
    case ZLinearAxisEnums::MostlyNegative:
    case ZLinearAxisEnums::MostlyPositive:
        // The side where the own data mostly lies stays and the other is derived from it. Own data
        // from 0 to 8 with b at 0.25 gives -2 to 8; own data from -8 to 0 with a at 0.25 gives -8
        // to 2.
        if (below)
            high = std::fabs(low) * a;
        else
            low = -(b * high);
        break;
    case ZLinearAxisEnums::AllPositive:
        if (below)
        {
            low = std::fabs(high) * a;
            high = std::fabs(high);
        }
        else
            low = a * high;
        break;
    case ZLinearAxisEnums::AllNegative:
        // Own data from -10 to -2 with b at 0.5 becomes -10 to -5.
        if (below)
            high = b * low;
        else
        {
            // Positive data is mirrored below zero: 2 to 10 with b at 0.5 becomes -10 to -5. The
            // low limit must be set first, while high still has its old value.
            low = -high;
            high = -high * b;
        }
        break;
    }
    axis->SetUnitMinimumAndMaximumValues(low, high);
}

void ZRenderSet::SetIndependentScalingRatios(ZLinearAxisEnums::ScaleValueDistribution distribution, double a,
                                             double b)
{
    ZLinearAxis* axis = GetIndependentAxis();
    if (axis == nullptr)
        return;
    double low = 0.0;
    double high = 0.0;
    const ZLinearAxisEnums::ScaleValueDistribution own = OwnDataDistribution(false, low, high);
    const bool below = own == ZLinearAxisEnums::AllNegative || own == ZLinearAxisEnums::MostlyNegative;
    // A one-sided shape is applied only when the own data lies on the same side: 2 to 10 with a at
    // 0.5 becomes 5 to 10. If the sides differ, the axis gets the set's own range unchanged.
    if (distribution == ZLinearAxisEnums::AllPositive && own == ZLinearAxisEnums::AllPositive)
        low = a * high;
    else if (distribution == ZLinearAxisEnums::AllNegative && own == ZLinearAxisEnums::AllNegative)
        high = b * low;
    else if (distribution == ZLinearAxisEnums::MostlyNegative ||
             distribution == ZLinearAxisEnums::MostlyPositive)
    {
        if (below)
            high = std::fabs(low / b) + low;
        else
            low = high - std::fabs(high / a);
    }
    axis->SetUnitMinimumAndMaximumValues(low, high);
}

// Delivers the own range of one direction together with its class. The ratios are thrown away,
// since the setters use the ones passed to them.
ZLinearAxisEnums::ScaleValueDistribution ZRenderSet::OwnDataDistribution(bool vertical, double& low,
                                                                         double& high)
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    DataRangeForRatios(minimum, maximum);
    low = vertical ? minimum.y : minimum.x;
    high = vertical ? maximum.y : maximum.x;
    ZLinearAxisEnums::ScaleValueDistribution own;
    double unused[2];
    DescribeRange(low, high, own, unused[0], unused[1]);
    return own;
}

// Without a y range both directions are replaced by fixed limits, x included, so the ratios have a
// range to work on. The range contains the border, the adornment room and the customer's wish.
bool ZRenderSet::DataRangeForRatios(ZPointEx<double>& minimum, ZPointEx<double>& maximum)
{
    bool found = false;
    GetDataUnitMinimumsAndMaximums(minimum, maximum, found);
    if (!found)
    {
        minimum = ZPointEx<double>(-1.0, -1.0);
        maximum = ZPointEx<double>(10.0, 1.0);
    }
    return found;
}
