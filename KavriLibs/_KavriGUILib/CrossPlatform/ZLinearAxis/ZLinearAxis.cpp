/*
 * Keeps an axis' value range, its division ruler and its pixel scale in step, and passes changes
 * on to the customers registered with it. Zooming, dragging, following data and undo all write the
 * range into mScaleValues; the pixel scale and the label precision are then derived again and
 * NotifyCustomers carries the news. Axes tied together are customers of each other, so mNotifying
 * and the list of suspended customers keep a change from echoing back.
 * ConstructionCompleteInitialization has to follow the constructor, since it creates the
 * measurement selector and clears mSuppressNotifications.
 */
#include "ZLinearAxis.h"

#include "IDataBundle.h"
#include "IDataSelector.h"
#include "IAxisPlotArea.h"
#include "IRepository.h"
#include "ILinearAxisOwner.h"
#include "UndoLinearAxisChange.h"
#include "ZDataToken.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZDataValue.h"
#include "ZDoubleHelper.h"
#include "ZUndoStack.h"
#include "ZUnitConverter.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneResizeEvent>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

// The destructor does not lower it, so it numbers the axes built and does not count the living
// ones.
int ZLinearAxis::sCountOfAxes = 0;

// Keeps the axis from notifying the other one until the end of the block, on whichever path the
// block is left. Suspensions are not counted: the first guard to end restores the pair, so two
// guards for the same pair must not overlap.
ZLinearAxis::ZSuspendNotificationsAutomator::ZSuspendNotificationsAutomator(ZLinearAxis& axis,
                                                                            const ZLinearAxis& other)
    : mAxis(axis), mOther(other)
{
    mAxis.SuspendCustomerNotifications(mOther);
}

ZLinearAxis::ZSuspendNotificationsAutomator::~ZSuspendNotificationsAutomator()
{
    mAxis.RestoreCustomerNotifications(mOther);
}

// Leaves mDataBundle null when neither the owner nor the repository supplies a bundle, which is
// why later code tests it. mOwnsBundle remembers whether the bundle was built here and has to be
// released again.
ZLinearAxis::ZLinearAxis(QGraphicsWidget* parent, IAxisPlotArea* plotArea, ILinearAxisOwner* owner,
                         bool horizontal, bool minorDivisions)
    : QGraphicsWidget(parent), mInstanceNumber(sCountOfAxes++), mPlotArea(plotArea),
      mMinorDivisions(minorDivisions), mMaximumMajorDivisions(horizontal ? 15.0 : 12.0),
      mMinimumMajorDivisions(horizontal ? 4.0 : 6.0), mSizeContainer(plotArea), mHorizontal(horizontal)
{
    if (horizontal && owner != nullptr)
    {
        mDataBundle = owner->GetIndependentAxisDataBundle();
        mOwnsBundle = false;
    }
    // Reached by a vertical axis, and by a horizontal one whose owner is missing or gave no
    // bundle.
    if (mDataBundle == nullptr && ZData::Repository() != nullptr)
    {
        mDataBundle = ZData::Repository()->CreateDataBundle2D(this);
        mOwnsBundle = true;
        if (mDataBundle != nullptr)
        {
            mDataBundle->SetGenericTokenMode(0);
            mDataBundle->DisableBundleStatistics(true);
            mDataBundle->LockInputDataSetTracking(0);
            mDataBundle->LockInputDataSetTracking(1);
        }
    }
    setFocusPolicy(Qt::StrongFocus);
    setAcceptHoverEvents(true);
    // The controller asks its owner for the division limits and the orientation, so it gets its
    // owner before the first range is set below.
    mScaleValues.SetOwner(this);

    mNumberFormatter.SetScientificNotationExponentLowerTransitionThreshold(-9);
    mNumberFormatter.SetScientificNotationExponentUpperTransitionThreshold(9);
    mNumberFormatter.SetAllowAutoTransitionToScientificNotation(true);
    mNumberFormatter.SetNumericOutputFormatMode(ZNumberFormatter::FixedDecimalsMode);
    mNumberFormatter.SetAllowZeroThresholdDetection(true);

    if (horizontal)
        InternalSetUnitMinimumAndMaximumValues(-1.0, 10.0, true);
    else
        InternalSetUnitMinimumAndMaximumValues(-10.0, 10.0, true);
    SetILinearAxisOwner(owner);
    setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setFlag(QGraphicsItem::ItemClipsToShape);
}

// Releases the bundle only when this axis built it; a borrowed one stays with the owner. Customers
// hear of the destruction last, when the selector and the bundle are already gone, so they can use
// the reference to drop their pointers but not to ask for the measurement.
ZLinearAxis::~ZLinearAxis()
{
    mPendingChange.reset();
    delete mMeasurementSelector;
    mMeasurementSelector = nullptr;
    if (mOwnsBundle && mDataBundle != nullptr && ZData::Repository() != nullptr)
        ZData::Repository()->ReleaseBundleInterface(mDataBundle);
    mDataBundle = nullptr;
    NotifyCustomers(ZLinearAxisEnums::BeingDestroyed, true);
}

// Second step of construction, to be run once: another call would overwrite the selector pointer
// and connect a second selector to the same slots.
void ZLinearAxis::ConstructionCompleteInitialization()
{
    mMeasurementSelector = CreateMeasurementSelector();
    if (mMeasurementSelector != nullptr)
    {
        ZDataSelectorGraphicsItem* selector = mMeasurementSelector;
        selector->SetEditEnabled(false);
        selector->SetNamingConvention(ZData::NamingConventionID::LongName);
        // Input 0 of the bundle carries the horizontal measurement and input 1 the vertical one,
        // the same numbering IsDateTimeAxis uses.
        mInputIndex = mHorizontal ? 0 : 1;
        selector->SetDataBundle(GetInputIndex(), mDataBundle);
        selector->setCursor(Qt::PointingHandCursor);
        selector->SetLookAndFeel(mHorizontal ? Qt::Horizontal : Qt::Vertical, false);
        selector->setVisible(true);
        connect(selector, &ZDataSelectorGraphicsItem::UserRequestMeasurementChange, this,
                &ZLinearAxis::SlotUserRequestMeasurementChange);
        connect(selector, &ZDataSelectorGraphicsItem::UserRequestAddMeasurement, this,
                &ZLinearAxis::SlotUserRequestAddMeasurement);
        connect(selector, &ZDataSelectorGraphicsItem::UserRequestRemoveMeasurement, this,
                &ZLinearAxis::SlotUserRequestRemoveMeasurement);
        connect(selector, &ZDataSelectorGraphicsItem::UserRequestUnitChange, this,
                &ZLinearAxis::SlotUserRequestUnitChange);
        connect(selector, &ZDataSelectorGraphicsItem::UserRequestAdapterChange, this,
                &ZLinearAxis::SlotUserRequestAdapterChange);
        connect(selector, &ZDataSelectorGraphicsItem::SizeChanged, this,
                &ZLinearAxis::SlotMeasurementSelectorSizeChanged);
        connect(selector, &ZDataSelectorGraphicsItem::ReplaceMeasurement, this,
                &ZLinearAxis::SlotReplaceMeasurement);
        connect(selector, &ZDataSelectorGraphicsItem::ReplaceAddedMeasurement, this,
                &ZLinearAxis::SlotReplaceAddedMeasurement);
    }
    // From here on changes reach the customers. Room is requested after the selector exists,
    // because its size counts towards the thickness the axis needs.
    mSuppressNotifications = false;
    CheckBoundsAndRequestSpace();
    update();
}

void ZLinearAxis::SetILinearAxisOwner(ILinearAxisOwner* owner)
{
    if (owner == mOwner)
        return;
    // Sent before the pointer changes, so customers still find the old owner in place during the
    // callback.
    NotifyCustomers(ZLinearAxisEnums::ChangingOwners, true);
    mOwner = owner;
}

// Limits each edge on its own, so the range can shrink and is not shifted: with 0 to 100 allowed,
// -10 to 50 becomes 0 to 50. Returns true when an edge was moved.
bool ZLinearAxis::ClampToAllowableUnitRange(double& minimum, double& maximum) const
{
    bool changed = false;
    if (GetEnforceMinimumAllowableUnitValue() && minimum < GetMinimumAllowableUnitValue())
    {
        minimum = GetMinimumAllowableUnitValue();
        changed = true;
    }
    if (GetEnforceMaximumAllowableUnitValue() && maximum > GetMaximumAllowableUnitValue())
    {
        maximum = GetMaximumAllowableUnitValue();
        changed = true;
    }
    return changed;
}

// Sets a range from outside, within the enforced limits. Invalid numbers are turned away before
// clamping, and customers hear nothing when mScaleValues does not accept the range.
bool ZLinearAxis::SetUnitMinimumAndMaximumValues(double minimum, double maximum)
{
    if (!ZDoubleHelper::IsValid(minimum) || !ZDoubleHelper::IsValid(maximum))
        return false;
    ClampToAllowableUnitRange(minimum, maximum);
    if (!InternalSetUnitMinimumAndMaximumValues(minimum, maximum, true))
        return false;
    NotifyCustomers(ZLinearAxisEnums::ScalingChanged, true);
    return true;
}

// Shared last step of the range setters; it tells customers nothing about the new range, which is
// left to the caller. The precision comes last because it follows the major division that the
// ruler has settled on.
bool ZLinearAxis::InternalSetUnitMinimumAndMaximumValues(double minimum, double maximum, bool computeRuler)
{
    if (!mScaleValues.SetUnitMinimumAndMaximumValues(minimum, maximum))
        return false;
    if (computeRuler)
        ComputeRuler();
    UpdateUnitToPixelScale();
    UpdateScaleValueDisplayPrecision();
    return true;
}

// Keeps the length of the range and puts zero in its middle: 2 to 12 becomes -5 to 5. An enforced
// minimum of -3 would cut that to -3 to 5.
void ZLinearAxis::CenterZeroPoint()
{
    if (GetScalingLocked())
        return;
    const double range = GetUnitRange();
    double minimum = -range / 2.0;
    double maximum = range / 2.0;
    ClampToAllowableUnitRange(minimum, maximum);
    InternalSetUnitMinimumAndMaximumValues(minimum, maximum, true);
    NotifyCustomers(ZLinearAxisEnums::ScalingChanged, true);
}

// Keeps the point at the same fraction of the axis, so it stays under the same pixel. With 0 to
// 10, point 4 and factor 0.5 the new minimum is 4 - 0.4 * 0.5 * 10 = 2 and the maximum 7, and 4
// still lies at 40 percent. A factor below 1 zooms in. Both locks block it, because a zoom changes
// the length of the range and moves its edges.
void ZLinearAxis::ZoomToSpecifiedPoint(double factor, double point, bool notifyAllCustomers)
{
    if (GetScalingLocked() || GetTranslationLocked())
        return;
    const double range = GetUnitRange();
    double minimum = point - ((point - GetUnitMinimum()) / range) * factor * range;
    double maximum = minimum + factor * range;
    // An enforced limit can cut one edge here, and then the point no longer keeps its pixel.
    ClampToAllowableUnitRange(minimum, maximum);
    InternalSetUnitMinimumAndMaximumValues(minimum, maximum, true);
    NotifyCustomers(ZLinearAxisEnums::ScalingChanged, notifyAllCustomers);
}

// Widens a range that is not applied yet by 10 pixels a side, measured at that range's own scale.
// For 0 to 100 on 200 pixels, 10 pixels are 5 units and the result is -5 to 105. When no scale can
// be worked out the border is zero.
void ZLinearAxis::AddPleasingBorder(double& minimum, double& maximum)
{
    const double border = PixelChangeToValueChange(10, minimum, maximum);
    minimum -= border;
    maximum += border;
}

ZLinearAxis::ViewableStatus ZLinearAxis::GetCommandedDataViewableStatus() const
{
    return mScaleValues.GetCommandedDataViewableStatus();
}

// Follows data running from a to b once it leaves the view; a is taken as the lower value. Returns
// true only when the range was changed and customers were told.
bool ZLinearAxis::BringUnitMinimumAndMaximumValuesIntoView(double a, double b)
{
    if (mOwner == nullptr || !mOwner->GetShouldRespondToDataChanges() ||
        mAutomaticScalingMechanism == NoAutomaticScaling || !ZDoubleHelper::IsValid(a) ||
        !ZDoubleHelper::IsValid(b))
        return false;
    const double oldMinimum = GetUnitMinimum();
    const double oldMaximum = GetUnitMaximum();
    if (a >= oldMinimum && b <= oldMaximum)
        return false;
    const double range = GetUnitRange();
    double minimum = oldMinimum;
    double maximum = oldMaximum;
    // Widening would alter the scale, so a locked axis pages, which keeps the length of the range.
    const AutomaticScalingMechanism mechanism = GetScalingLocked() ? Page : mAutomaticScalingMechanism;
    if (mechanism == WidenBySeventh || mechanism == WidenByPixels || mechanism == WidenToData)
    {
        // The margin leaves room for the next values, so that the range does not change with each
        // of them: 0 to 14 with b at 15 gets a margin of 2 and ends at 17. WidenToData keeps the
        // margin at zero and stops exactly at the data.
        double margin = 0.0;
        if (mechanism == WidenBySeventh)
            margin = range / 7.0;
        else if (mechanism == WidenByPixels)
            margin = PixelChangeToValueChange(5);
        if (a < oldMinimum)
            minimum = a - margin;
        if (b > oldMaximum)
            maximum = b + margin;
    }
    else if (mechanism != Slide && mHorizontal)
    {
        // Pages: 0 to 10 becomes 12 to 22 for b at 12, and -13 to -3 for a at -3. When the data
        // exceeds both edges the second block overwrites the first, so the upper end wins.
        if (a < oldMinimum)
        {
            minimum = a - range;
            maximum = a;
        }
        if (b > oldMaximum)
        {
            minimum = b;
            maximum = b + range;
        }
    }
    else
    {
        // Slides by the smallest move that shows the value: 0 to 10 becomes 2 to 12 for b at 12. A
        // vertical axis comes here for Page as well. The upper end wins here too.
        if (a < oldMinimum)
        {
            minimum = a;
            maximum = a + range;
        }
        if (b > oldMaximum)
        {
            minimum = b - range;
            maximum = b;
        }
    }
    ClampToAllowableUnitRange(minimum, maximum);
    // A move smaller than a tenth of a minor division is not worth a new ruler. An axis without minor
    // divisions measures against the major division.
    const ZLinearScaleValuesStateControls& state = mScaleValues.State();
    const double minorSize = state.NumberOfMinorDivisions > 0.0
                                 ? state.MajorDivisionSize / state.NumberOfMinorDivisions
                                 : state.MajorDivisionSize;
    // A major division of 2 with 10 minor ones gives 0.2 and a threshold of 0.02.
    const double threshold = minorSize / 10.0;
    // Counts outward moves of either edge. The negated form also turns away a result that is not a
    // number, as both comparisons are then false.
    if (!(oldMinimum - minimum > threshold || maximum - oldMaximum > threshold))
        return false;
    if (!mScaleValues.SetUnitMinimumAndMaximumValues(minimum, maximum))
        return false;
    UpdateUnitToPixelScale();
    ComputeRuler();
    UpdateScaleValueDisplayPrecision();
    NotifyCustomers(ZLinearAxisEnums::ScalingChanged, true);
    // A drag under way continues from the new range.
    if (mPendingChange)
        InitializeDragOrScaleOperations(mDragPoint);
    return true;
}

// Rescales the axis during a drag while zero keeps its pixel, whenever zero lies inside the range.
// The two points carry the values wanted at the low and high end, in x for a horizontal axis and
// in y for a vertical one. With locked division settings the tick size is stepped instead, and the
// points are not used. Returns false when nothing was applied.
bool ZLinearAxis::ScaleAxisRulerForLockedOrigin(ZPointEx<double> minimumPoint, ZPointEx<double> maximumPoint,
                                                double pixelMovement, bool notify)
{
    if (GetScalingLocked() || pixelMovement == 0.0)
        return false;
    if (GetLockDivisionSettings())
    {
        const double change = pixelMovement / mUnitToPixelScale;
        // Pixels grow downwards, so the sign is turned on a vertical axis and a move towards
        // larger values counts as positive on both.
        if (!StepTickSizeForDrag(mHorizontal ? change : -change))
            return false;
    }
    else
    {
        const double a = mHorizontal ? minimumPoint.x : minimumPoint.y;
        const double b = mHorizontal ? maximumPoint.x : maximumPoint.y;
        const double origin = ValueToPixel(0.0);
        double minimum = GetUnitMinimum();
        double maximum = GetUnitMaximum();
        // Signed distances of the near (smaller values) and far edge from the origin, towards larger values.
        const double nearDistance = mHorizontal ? mLeft - origin : origin - (mTop + mHeight);
        // With the left edge at 0, a width of 200 and the origin at pixel 50, the near distance is
        // -50 and the far one 150.
        const double farDistance = mHorizontal ? (mLeft + mWidth) - origin : origin - mTop;
        mOriginPixelAtDragStart = origin;
        // A horizontal axis keeps the region of the drag under way; without one it takes it from the range
        // and the data as a vertical axis does.
        int region = mScalingRegionAtDragStart;
        // Regions 1 and 2 are kept on both kinds of axis. A vertical axis chooses between 3 and 4
        // anew on each call, by the side that now reaches further from zero.
        if (!(mHorizontal && region != 0) && region != 1 && region != 2)
        {
            // Region 1 is a range at or above zero, region 2 one at or below it. In 3 and 4 zero
            // lies inside, and the side with the larger absolute value leads.
            if (minimum >= 0.0)
                region = 1;
            else if (maximum <= 0.0)
                region = 2;
            else
                region = std::fabs(b) > std::fabs(a) ? 3 : 4;
        }
        // Finds the scale that puts the value at the given distance from the origin and derives
        // both edges from it, which is what keeps zero on its pixel. With distances -50 and 150,
        // the value 30 at the far edge gives 5 pixels per unit and the range -10 to 30. An
        // unusable scale leaves the range as it was.
        auto fit = [&](double distance, double value)
        {
            const double scale = distance / value;
            if (!ZDoubleHelper::IsValid(scale) || scale == 0.0)
                return;
            minimum = nearDistance / scale;
            maximum = farDistance / scale;
        };
        switch (region)
        {
        case 1:
            // With zero at or beyond the lower edge just the upper edge moves; region 2 mirrors
            // this.
            maximum = b;
            break;
        case 2:
            minimum = a;
            break;
        case 3:
            fit(farDistance, b);
            // The leading side may leave the other value out of view. In the example above, a =
            // -20 lies below -10, so the fit is repeated on the near side: 2.5 pixels per unit and
            // the range -20 to 60.
            if (minimum > a)
                fit(nearDistance, a);
            break;
        default:
            fit(nearDistance, a);
            if (maximum < b)
                fit(farDistance, b);
            break;
        }
        ApplyScaledRange(minimum, maximum);
    }
    UpdateUnitToPixelScale();
    UpdateScaleValueDisplayPrecision();
    if (notify)
        NotifyCustomers(ZLinearAxisEnums::ScalingChanged, true);
    return true;
}

// Shifts the range so that zero comes to lie at the pixel, worked out in whole pixels. The move is
// silent, so the caller notifies, as SynchronizeToAxis does. Locks, limits and origin snapping
// still apply and can stop zero short of the pixel.
void ZLinearAxis::SetOriginLocationInPixelSpace(int pixel)
{
    const int zero = static_cast<int>(ValueToPixel(0.0));
    TranslateAxisRulerPixelSpace(pixel - zero, false);
}

double ZLinearAxis::ValueToPixel(double value) const
{
    return GetPixelMap().ValueToPixel(value);
}

double ZLinearAxis::PixelToValue(double pixel) const
{
    return GetPixelMap().PixelToValue(pixel);
}

double ZLinearAxis::PixelChangeToValueChange(int pixels) const
{
    return GetPixelMap().PixelChangeToValueChange(pixels);
}

// Works from the range passed in and not from the one shown, so a range can be padded before it is
// applied. Returns 0 when the range or the length of the axis gives no positive scale.
double ZLinearAxis::PixelChangeToValueChange(int pixels, double minimum, double maximum) const
{
    if (!ZDoubleHelper::IsValid(minimum) || !ZDoubleHelper::IsValid(maximum))
        return 0.0;
    const double scale = ZValuePixelMap::ScaleFor(AxisLength(), maximum - minimum);
    if (ZDoubleHelper::IsValid(scale) && scale > 0.0)
        return pixels / scale;
    return 0.0;
}

double ZLinearAxis::ValueChangeToPixelChange(double change) const
{
    return GetPixelMap().ValueChangeToPixelChange(change);
}

// Falls back to 1 pixel per unit, because the drag code divides by this scale and must never meet
// zero.
void ZLinearAxis::SetScale(double pixelsPerUnit)
{
    mUnitToPixelScale = (pixelsPerUnit > 0.0 && ZDoubleHelper::IsValid(pixelsPerUnit)) ? pixelsPerUnit : 1.0;
}

void ZLinearAxis::SetDrawFlag(bool draw)
{
    if (draw == mDraw)
        return;
    mDraw = draw;
    // The gridlines follow the divisions the axis reports.
    NotifyCustomers(ZLinearAxisEnums::DivisionSettingsChanged, false);
    update();
}

// Converting a double that does not fit into an int is undefined, so an infinite or huge count
// becomes 0 divisions. Other counts are cut to whole numbers: 4.9 gives 4.
int ZLinearAxis::DrawableDivisionCount(double count)
{
    return std::isfinite(count) && std::fabs(count) < 1e9 ? static_cast<int>(count) : 0;
}

// Any of the pointers may be null when the caller does not need that value. Counts of zero tell
// the caller to draw no divisions of that kind; the sizes and values are filled in regardless.
void ZLinearAxis::GetDivisionSettings(int* minorDivisions, int* majorDivisions, double* firstMajorValue,
                                      double* majorDivisionSize, double* zeroTolerance, int* precision) const
{
    const ZLinearScaleValuesStateControls& state = mScaleValues.State();
    if (minorDivisions != nullptr)
        *minorDivisions = mMinorDivisions ? DrawableDivisionCount(state.NumberOfMinorDivisions) : 0;
    if (majorDivisions != nullptr)
        *majorDivisions = mDraw ? DrawableDivisionCount(state.NumberOfMajorDivisions) : 0;
    if (firstMajorValue != nullptr)
        *firstMajorValue = state.FirstMajorDivisionValue;
    if (majorDivisionSize != nullptr)
        *majorDivisionSize = state.MajorDivisionSize;
    if (zeroTolerance != nullptr)
        *zeroTolerance = mZeroThreshold;
    if (precision != nullptr)
        *precision = mDisplayPrecision;
}

// Works out how many major divisions the axis has room for and leaves their size and position to
// mScaleValues. Without auto-fit the configured maximum is used as it is; otherwise the labels at
// both ends of the range are measured as samples.
void ZLinearAxis::ComputeRuler()
{
    int count = 0;
    if (!GetAutoFitMajorDivisions())
    {
        count = static_cast<int>(GetMaximumNumberOfMajorDivisions());
    }
    else
    {
        // The number of decimals changes the width of the labels, so it has to be current before
        // they are measured.
        UpdateScaleValueDisplayPrecision();
        const double length = AxisLength();
        const double usable = std::max(5.0, length);
        const QRectF maximumText = MeasureText(GetTickTextValue(GetUnitMaximum(), false));
        const QRectF minimumText = MeasureText(GetTickTextValue(GetUnitMinimum(), false));
        int textHeight = static_cast<int>(maximumText.height());
        // An empty label measures 0 high, and the height is a divisor below. The width has a floor
        // of 32 for the same reason, and to keep short labels apart.
        if (textHeight == 0)
            textHeight = 16;
        const int textWidth = std::max(static_cast<int>(minimumText.width()),
                                       std::max(static_cast<int>(maximumText.width()), 32));
        // Upper bound for the count. A horizontal label takes its width plus 5 pixels: 400 pixels
        // with labels 35 wide give 10. It is limited to 20, or to 10 on a date-time axis.
        if (length <= 0.0)
            mMaximumMajorDivisions = 30.0;
        else
            mMaximumMajorDivisions =
                std::min(IsDateTimeAxis() ? 10.0 : 20.0,
                         mHorizontal ? length / (textWidth + 5) : 2.0 * (length / textHeight));
        // Lets labels cover about 30 percent of a horizontal axis or 25 percent of a vertical one:
        // 850 pixels with labels 40 wide give 255 / 40, cut to 6.
        const int wanted = mHorizontal ? static_cast<int>(static_cast<int>(usable) * 0.3 / textWidth)
                                       : static_cast<int>(static_cast<int>(usable) * 0.25 / textHeight);
        // The upper bound is applied last and wins over the lower one on a short axis: 100 pixels
        // with labels 40 wide allow 2 divisions, although the minimum starts at 4.
        count = std::min(std::max(wanted, static_cast<int>(mMinimumMajorDivisions)),
                         static_cast<int>(mMaximumMajorDivisions));
    }
    // The precision is taken again because the division size may have changed since the labels
    // were measured. When the controller reports no change customers are left in peace.
    if (mScaleValues.SetDesiredNumberOfMajorDivisions(count))
    {
        UpdateScaleValueDisplayPrecision();
        NotifyCustomers(ZLinearAxisEnums::DivisionSettingsChanged, true);
    }
}

// Has to run after each change of the range or the length. The fallback of 0.1 keeps later
// divisions by the scale defined while the axis has no length.
void ZLinearAxis::UpdateUnitToPixelScale()
{
    mUnitToPixelScale = ZValuePixelMap::ScaleFor(AxisLength(), GetUnitRange());
    if (!(mUnitToPixelScale > 0.0))
        mUnitToPixelScale = 0.1;
    // Three pixels expressed in units: 0 to 10 on 300 pixels gives 0.1. The formatter uses it as
    // its zero level, and the drag code uses it to tell whether zero already sits at an edge.
    mZeroThreshold = PixelChangeToValueChange(3);
    mNumberFormatter.SetSymmetricalZeroLevelThresholds(mZeroThreshold, false);
}

void ZLinearAxis::UpdateScaleValueDisplayPrecision()
{
    mDisplayPrecision = GetIntegerScaleValues()
                            ? 0
                            : static_cast<int>(mScaleValues.GetMajorDivisionDisplayDigitsToRightOfDecimal());
    mNumberFormatter.SetFixedPrecision(mDisplayPrecision);
}

int ZLinearAxis::DateTimeLevel() const
{
    return ZLinearScaleValues::DateTimeRangeClass(GetUnitRange());
}

bool ZLinearAxis::IsDateTimeAxis() const
{
    return mDataBundle != nullptr && mDataBundle->IsInputConnectedToDateTime(mHorizontal ? 0u : 1u);
}

// Formats a tick value as a number, or as a date and time when the connected measurement is one.
// An axis without an owner shows plain numbers in either case.
QString ZLinearAxis::GetTickTextValue(double value, bool first) const
{
    if (mOwner == nullptr || !IsDateTimeAxis())
        return mNumberFormatter.GetTextualRepresentation(value);
    // (format of the first label, format of the others) by the length of the range.
    static const DateTimeFormat::Enum kFormats[7][2] = {{DateTimeFormat::Enum(1), DateTimeFormat::Enum(5)},
                                                        {DateTimeFormat::Enum(1), DateTimeFormat::Enum(5)},
                                                        {DateTimeFormat::Enum(1), DateTimeFormat::Enum(5)},
                                                        {DateTimeFormat::Enum(7), DateTimeFormat::Enum(4)},
                                                        {DateTimeFormat::Enum(7), DateTimeFormat::Enum(4)},
                                                        {DateTimeFormat::Enum(6), DateTimeFormat::Enum(3)},
                                                        {DateTimeFormat::Enum(2), DateTimeFormat::Enum(2)}};
    // A separate formatter, so that the fixed-decimals setup of mNumberFormatter is left alone.
    ZNumberFormatter formatter;
    formatter.SetNumericOutputFormatMode(ZNumberFormatter::DateTimeMode);
    // The table has seven rows, so DateTimeLevel has to stay within 0 to 6.
    formatter.SetDateTimeFormat(kFormats[DateTimeLevel()][first ? 0 : 1]);
    return formatter.GetTextualRepresentation(value);
}

QRectF ZLinearAxis::MeasureText(const QString& text) const
{
    return QFontMetricsF(GetFont()).boundingRect(text);
}

// Works out the thickness the axis needs, from the ticks, gap, labels and measurement selector,
// and stores it in mCriticalDimension. Returns true when the present thickness is too small or
// more than 10 pixels too large.
bool ZLinearAxis::UpdateCriticalDimenson()
{
    const QRectF maximumText = MeasureText(GetTickTextValue(GetUnitMaximum(), false));
    const QRectF minimumText = MeasureText(GetTickTextValue(GetUnitMinimum(), false));
    double tick = 0.0;
    if (GetShowMajorDivisions())
        tick = GetMajorTickLength();
    else if (GetShowMinorDivisions())
        tick = GetMinorTickLength();
    double need = tick;
    if (GetShowScaleValues())
    {
        // Across a horizontal axis the labels take up their height. Across a vertical one they
        // take up their width, with half as much again as slack.
        const double across =
            mHorizontal ? (maximumText.width() >= minimumText.width() ? maximumText : minimumText).height()
                        : 1.5 * std::max(maximumText.width(), minimumText.width());
        need = tick + GetScaleValueGap() + across;
    }
    if (mMeasurementSelector != nullptr)
    {
        // Mapped into the axis' own coordinates, so that a rotated or moved selector counts with
        // the extent it really covers.
        const QRectF selector = mapRectFromItem(mMeasurementSelector, mMeasurementSelector->boundingRect());
        need += mLabelMargins[0] + (mHorizontal ? selector.height() : selector.width()) + mLabelMargins[1];
    }
    const double thickness = mHorizontal ? mHeight : mWidth;
    mCriticalDimension = std::max(15.0, need);
    // A need of 40 accepts any thickness from 40 to 50. The band keeps small changes in label
    // width from causing a new layout each time.
    return !(mCriticalDimension <= thickness && thickness - mCriticalDimension <= 10.0);
}

void ZLinearAxis::CheckBoundsAndRequestSpace()
{
    // Without a container the thickness is not even computed, as nobody could grant the room.
    if (mSizeContainer == nullptr || !UpdateCriticalDimenson())
        return;
    if (mHorizontal)
        mSizeContainer->RequestVerticalSizeChange(this, 1.0);
    else
        mSizeContainer->RequestHorizontalSizeChange(this, 1.0);
}

// Tells the registered customers about one event, then checks the needed room and repaints. A call
// made while another is running is dropped and not queued, which ends the loops between axes that
// are customers of each other.
void ZLinearAxis::NotifyCustomers(MappingAxisNotification notification, bool notifyAllCustomers)
{
    if (mNotifying || mSuppressNotifications)
        return;
    mNotifying = true;
    // Works on a copy, because customers may register or unregister during their callback; one
    // added now hears from the next event on.
    const QList<ZLinearAxisCustomer*> customers = mCustomers;
    for (ZLinearAxisCustomer* customer : customers)
    {
        // A vertical axis leaves its peers and its plot area out unless told otherwise.
        if (!notifyAllCustomers && !mHorizontal && customer->IsAxisOrPlotArea())
            continue;
        if (!GetSendNotificationToThisCustomer(customer))
            continue;
        const unsigned int input = GetInputIndex();
        switch (notification)
        {
        case ZLinearAxisEnums::ScalingChanged:
            customer->AxisScalingHasChanged(*this);
            break;
        case ZLinearAxisEnums::ScalingChangedForAutoScale:
            customer->AxisScalingHasChangedForAutoScale(*this);
            break;
        case ZLinearAxisEnums::TranslationChanged:
            customer->AxisTranslationHasChanged(*this);
            break;
        case ZLinearAxisEnums::DivisionSettingsChanged:
            customer->AxisDivisionSettingsHaveChanged(*this);
            break;
        case ZLinearAxisEnums::RemovedFromPlotArea:
            customer->AxisRemovedFromPlotArea(*this);
            break;
        case ZLinearAxisEnums::AddedToPlotArea:
            customer->AxisAddedToPlotArea(*this);
            break;
        case ZLinearAxisEnums::BeingDestroyed:
            customer->AxisBeingDestroyed(*this);
            break;
        case ZLinearAxisEnums::ChangingOwners:
            customer->AxisChangingOwners(*this);
            break;
        // The token comes from the bundle, so without a bundle the measurement and unit events
        // reach no one.
        case ZLinearAxisEnums::BeginningChangeMeasurement:
            if (mDataBundle != nullptr)
                customer->AxisBeginningChangeMeasurement(*this, mDataBundle->GetDataTokenForInput(input));
            break;
        case ZLinearAxisEnums::EndingChangeMeasurement:
            if (mDataBundle != nullptr)
                customer->AxisEndingChangeMeasurement(*this, mDataBundle->GetDataTokenForInput(input));
            break;
        case ZLinearAxisEnums::UnitOfMeasureChanging:
            if (mDataBundle != nullptr)
                customer->AxisChangingUnitOfMeasure(*this, mUnitBeforeChange,
                                                    mDataBundle->GetCurrentUnitForInput(input));
            break;
        case ZLinearAxisEnums::FocusChanged:
            customer->AxisChangingFocus(*this, hasFocus());
            break;
        case ZLinearAxisEnums::HoverChanged:
            customer->AxisHoverChange(*this, mHovered);
            break;
        }
    }
    // An axis being destroyed neither asks for room nor repaints, and hovering does not change its
    // size. mNotifying is still set here, so a resize granted by the container does not start a
    // second round of notifications.
    if (notification != ZLinearAxisEnums::BeingDestroyed)
    {
        if (notification != ZLinearAxisEnums::HoverChanged)
            CheckBoundsAndRequestSpace();
        update();
    }
    mNotifying = false;
}

// Each customer is listed once and so called once per event. The list does not own its entries: a
// customer has to be removed before it is destroyed.
void ZLinearAxis::AddLinearAxisCustomer(ZLinearAxisCustomer* customer)
{
    if (customer != nullptr && !mCustomers.contains(customer))
        mCustomers.append(customer);
}

void ZLinearAxis::RemoveLinearAxisCustomer(ZLinearAxisCustomer* customer)
{
    mCustomers.removeAll(customer);
}

bool ZLinearAxis::HasLinearAxisCustomer(const ZLinearAxisCustomer* customer) const
{
    return mCustomers.contains(const_cast<ZLinearAxisCustomer*>(customer));
}

void ZLinearAxis::SuspendCustomerNotifications(const ZLinearAxis& other)
{
    // The list holds customer pointers, and the address of an axis seen as a customer can differ
    // from the address of the axis itself. Converting first makes the later lookups match.
    const ZLinearAxisCustomer* customer = &other;
    if (!mSuspendedCustomers.contains(customer))
        mSuspendedCustomers.append(customer);
}

void ZLinearAxis::RestoreCustomerNotifications(const ZLinearAxis& other)
{
    mSuspendedCustomers.removeAll(static_cast<const ZLinearAxisCustomer*>(&other));
}

bool ZLinearAxis::GetSendNotificationToThisCustomer(const ZLinearAxisCustomer* customer) const
{
    return !mSuspendedCustomers.contains(customer);
}

// Joins the ranges the customers ask for: 2 to 8 and 5 to 12 give 2 to 12. The extreme starting
// values let the first answer replace them. When no customer answers, the arguments stay untouched
// and the result is false.
bool ZLinearAxis::GetCustomerDesiredUnitRange(double& minimum, double& maximum)
{
    double low = DBL_MAX;
    double high = -DBL_MAX;
    bool answered = false;
    for (ZLinearAxisCustomer* customer : mCustomers)
    {
        double a = 0.0;
        double b = 0.0;
        if (customer->GetDesiredUnitRange(*this, a, b))
        {
            low = std::min(low, a);
            high = std::max(high, b);
            answered = true;
        }
    }
    if (answered)
    {
        minimum = low;
        maximum = high;
    }
    return answered;
}

void ZLinearAxis::AxisRemovedFromPlotArea()
{
    NotifyCustomers(ZLinearAxisEnums::RemovedFromPlotArea, true);
}

void ZLinearAxis::AxisAddedToPlotArea(const ILinearAxisOwner*)
{
    NotifyCustomers(ZLinearAxisEnums::AddedToPlotArea, true);
}

// Ties this axis to a master, or unties it when the master is null. The previous link is removed
// in both directions first. The new one also runs both ways, so a change of either axis reaches
// the other, and the scale is taken over at once.
void ZLinearAxis::SetMasterSynchronizedAxis(ZLinearAxis* master, SynchronizationMode mode)
{
    if (mMasterAxis != nullptr)
    {
        mMasterAxis->RemoveLinearAxisCustomer(this);
        RemoveLinearAxisCustomer(mMasterAxis);
        mMasterAxis = nullptr;
    }
    mMasterAxis = master;
    mSynchronizationMode = mode;
    if (master == nullptr)
        return;
    master->AddLinearAxisCustomer(this);
    AddLinearAxisCustomer(master);
    SynchronizeToAxis(ZLinearAxisEnums::ScalingChanged, *master);
}

// Takes over the master's whole scale state, including the division choices and their lock, along
// with its tick positions and number format. The pixel scale is worked out afresh and not copied,
// because a vertical axis keeps its own size.
void ZLinearAxis::CopyScaleFrom(const ZLinearAxis& master)
{
    master.GetTickLocations(mMasterMajorLines, mMasterMinorLines);
    mScaleValues.State() = master.mScaleValues.State();
    mNumberFormatter = master.mNumberFormatter;
    if (mHorizontal)
        resize(master.size());
    UpdateUnitToPixelScale();
}

// Follows a change of the master in the way the chosen mode asks for. Customers are then told with
// the flag off, so a vertical follower leaves out other axes and the plot area.
void ZLinearAxis::SynchronizeToAxis(MappingAxisNotification notification, const ZLinearAxis& master)
{
    switch (mSynchronizationMode)
    {
    case ZLinearAxisEnums::SameScale:
        CopyScaleFrom(master);
        NotifyCustomers(notification, false);
        break;
    case ZLinearAxisEnums::SameZeroPixel:
        // Lines up the zero points alone; this axis keeps its own units per pixel.
        SetOriginLocationInPixelSpace(static_cast<int>(master.ValueToPixel(0.0)));
        NotifyCustomers(notification, false);
        break;
    case ZLinearAxisEnums::SharedGridlines:
        FollowSharedGridlines(notification, master);
        break;
    default:
        break;
    }
}

// Differs from SynchronizeToAxis in one mode: SameZeroPixel takes over the whole scale here, where
// it otherwise just moves zero.
void ZLinearAxis::SynchronizeToAxisForAutoScale(MappingAxisNotification notification,
                                                const ZLinearAxis& master)
{
    if (mSynchronizationMode == ZLinearAxisEnums::SameScale ||
        mSynchronizationMode == ZLinearAxisEnums::SameZeroPixel)
    {
        CopyScaleFrom(master);
        NotifyCustomers(notification, false);
    }
    else if (mSynchronizationMode == ZLinearAxisEnums::SharedGridlines)
        FollowSharedGridlines(notification, master);
}

// A positive distance is to the right or downwards; TranslateAxisRulerDataSpace turns the sign for
// a vertical axis.
bool ZLinearAxis::TranslateAxisRulerPixelSpace(double pixels, bool notify)
{
    if (pixels == 0.0)
        return false;
    return TranslateAxisRulerDataSpace(pixels / mUnitToPixelScale, notify);
}

// Moves the range against the drag, so that the content follows the pointer: dragging 0 to 10 by 2
// units to the right shows -2 to 8. Returns false when a lock, a limit, the kept origin or
// snapping leaves the range where it is.
bool ZLinearAxis::TranslateAxisRulerDataSpace(double units, bool notify)
{
    if (GetTranslationLocked())
        return false;
    if (!mHorizontal)
        units = -units;
    const double oldMinimum = GetUnitMinimum();
    const double oldMaximum = GetUnitMaximum();
    // Blocks a move that would push zero out over the edge it already touches, within the
    // three-pixel threshold. Moving back the other way stays possible.
    if (GetKeepOriginInView())
    {
        if (units < 0.0 && oldMinimum >= -mZeroThreshold)
            return false;
        if (units > 0.0 && oldMaximum <= mZeroThreshold)
            return false;
    }
    double minimum = oldMinimum - units;
    double maximum = oldMaximum - units;
    if (!AllowMinimumUnitValueChange(minimum) || !AllowMaximumUnitValueChange(maximum))
        return false;
    if (GetOriginSnapEnabled())
    {
        // Snapping distance in units: 10 pixels at 20 pixels per unit are 0.5, so a minimum of 0.3
        // snaps to 0 and the maximum to the full range. When both edges are within reach the
        // minimum has precedence.
        const double reach = GetOriginSnapDistance() / mUnitToPixelScale;
        const double range = GetUnitRange();
        const bool minimumSnaps = std::fabs(minimum) < reach;
        const bool maximumSnaps = !minimumSnaps && std::fabs(maximum) < reach;
        if (minimumSnaps)
        {
            // The edge already sits at zero and the step would snap straight back to it, so this
            // is reported as no movement.
            if (oldMinimum == 0.0)
                return false;
            minimum = 0.0;
            maximum = range;
        }
        else if (maximumSnaps)
        {
            if (oldMaximum == 0.0)
                return false;
            minimum = -range;
            maximum = 0.0;
        }
    }
    // Done after snapping, so an enforced limit has the last word over the snapped edges.
    ClampToAllowableUnitRange(minimum, maximum);
    mScaleValues.SetUnitMinimumAndMaximumValues(minimum, maximum);
    ComputeRuler();
    UpdateUnitToPixelScale();
    UpdateScaleValueDisplayPrecision();
    if (notify)
        NotifyCustomers(ZLinearAxisEnums::TranslationChanged, true);
    return true;
}

// Refuses a move when the edge already sits at its enforced limit and would go further out. With a
// limit of 0, a minimum at 0 may not go to -1. A minimum at 2 passes with the same request and is
// clamped to 0 by the caller.
bool ZLinearAxis::AllowMinimumUnitValueChange(double value) const
{
    return !(GetEnforceMinimumAllowableUnitValue() && GetUnitMinimum() <= GetMinimumAllowableUnitValue() &&
             value < GetMinimumAllowableUnitValue());
}

bool ZLinearAxis::AllowMaximumUnitValueChange(double value) const
{
    return !(GetEnforceMaximumAllowableUnitValue() && GetUnitMaximum() >= GetMaximumAllowableUnitValue() &&
             value > GetMaximumAllowableUnitValue());
}

// Opens the undo record of a drag with the present scale as its starting state. A record already
// open is kept, so a repeated call cannot replace the start of the drag with a later state.
void ZLinearAxis::InitializeTranslateDataArea()
{
    if (!mPendingChange)
        mPendingChange = std::make_unique<UndoLinearAxisChange>(this, true, false);
}

void ZLinearAxis::UpdateTranslateDataArea()
{
    if (mPendingChange)
        mPendingChange->UpdateRedo();
}

void ZLinearAxis::CompleteTranslateDataArea()
{
    if (!mPendingChange)
        return;
    // Each drag step records the state before it moves the axis: take the state after the last step too.
    mPendingChange->UpdateRedo();
    // The move hands the record to the stack and leaves mPendingChange empty, so the next drag
    // opens a new one.
    ZUndoStack::Instance()->Push(std::move(mPendingChange));
}

// Drops the record but does not move the axis back: the range reached so far stays.
void ZLinearAxis::CancelTranslateDataArea()
{
    mPendingChange.reset();
}

// Writes the recorded state straight into the controller, past the limits and without a new ruler,
// so the divisions come back exactly as recorded. Customers are told of a scaling change even when
// the record was a translation.
void ZLinearAxis::ApplyUndoRedoSettings(ZLinearScaleValuesStateControls& state)
{
    mScaleValues.State() = state;
    UpdateUnitToPixelScale();
    UpdateScaleValueDisplayPrecision();
    NotifyCustomers(ZLinearAxisEnums::ScalingChanged, true);
}

// Pulls the present range inside the enforced limits: -200 to 50 with a minimum of -100 becomes
// -100 to 50. An edge already inside its limit keeps its value.
void ZLinearAxis::BehaviorSettingsHaveChanged()
{
    if (GetEnforceMaximumAllowableUnitValue() || GetEnforceMinimumAllowableUnitValue())
    {
        double maximum = GetUnitMaximum();
        double minimum = GetUnitMinimum();
        if (GetEnforceMaximumAllowableUnitValue() && GetMaximumAllowableUnitValue() < maximum)
            maximum = GetMaximumAllowableUnitValue();
        if (GetEnforceMinimumAllowableUnitValue() && GetMinimumAllowableUnitValue() > minimum)
            minimum = GetMinimumAllowableUnitValue();
        mScaleValues.SetUnitMinimumAndMaximumValues(minimum, maximum);
    }
    update();
}

void ZLinearAxis::SetTranslationLocked(bool locked)
{
    IAxisBehaviorControl::SetTranslationLocked(locked);
}

// Runs after each of the base class' setters. While auto-fit is on, only the selector's font and
// the repaint are dealt with; while it is off, the minor count is put under manual control and the
// ruler is worked out again.
void ZLinearAxis::AppearanceSettingsHaveChanged()
{
    if (!GetAutoFitMajorDivisions())
    {
        ZLinearScaleValuesStateControls& state = mScaleValues.State();
        state.ManuallyControlMinorDivisionCount = true;
        state.NumberOfMinorDivisions = mScaleValues.GetMinorDivisionChoice();
        // The last choice (10 in the ordinary list), and never past the choices present.
        state.CurrentlySelectedMinorDivisionIndex =
            std::max(0, std::min(3, mScaleValues.GetMinorDivisionChoiceCount() - 1));
        ComputeRuler();
    }
    if (mMeasurementSelector != nullptr)
        mMeasurementSelector->setFont(GetFont());
    update();
}

// Stores the lock in the scale state, where undo records and CopyScaleFrom carry it along with the
// range. Locking also fixes the minor count at the present choice. It does not pass through the
// base setter, so the appearance reaction does not run.
void ZLinearAxis::SetLockDivisionSettings(bool lock)
{
    mLockDivisionSettings = lock;
    ZLinearScaleValuesStateControls& state = mScaleValues.State();
    state.ManuallyControlScaleSettings = lock;
    state.ManuallyControlMinorDivisionCount = lock;
    if (lock)
        state.NumberOfMinorDivisions = mScaleValues.GetMinorDivisionChoice();
}

// Reads the scale state because undo or a master can replace that state without touching
// mLockDivisionSettings.
bool ZLinearAxis::GetLockDivisionSettings() const
{
    return mScaleValues.State().ManuallyControlScaleSettings;
}

// While this axis is notifying, NotifyCustomers repaints at its end anyway.
void ZLinearAxis::AxisDivisionSettingsHaveChanged(const ZLinearAxis&)
{
    if (!mNotifying)
        update();
}

void ZLinearAxis::AxisScalingHasChanged(const ZLinearAxis& other)
{
    // A tied axis answers a change with one of its own. Ignoring that answer while this axis is
    // still sending stops the two from calling each other endlessly.
    if (mNotifying)
        return;
    // Vertical axes follow through their plot area.
    if (mHorizontal)
        SynchronizeToAxis(ZLinearAxisEnums::ScalingChanged, other);
    update();
}

void ZLinearAxis::AxisScalingHasChangedForAutoScale(const ZLinearAxis& other)
{
    AxisScalingHasChanged(other);
}

void ZLinearAxis::AxisTranslationHasChanged(const ZLinearAxis& other)
{
    if (mNotifying)
        return;
    if (mHorizontal)
        SynchronizeToAxis(ZLinearAxisEnums::TranslationChanged, other);
    update();
}

// Drops the pointers held to the other axis and calls nothing on it, since it is already being
// destroyed. Clearing its suspension too keeps a later axis at the same address from being
// silenced.
void ZLinearAxis::AxisBeingDestroyed(const ZLinearAxis& other)
{
    RemoveLinearAxisCustomer(const_cast<ZLinearAxis*>(&other));
    RestoreCustomerNotifications(other);
    if (mMasterAxis == &other)
        mMasterAxis = nullptr;
}

// Takes over a measurement change made on a tied axis. The beginning is announced before the guard
// is in place; what the change itself sends out is then kept from the axis it came from. An owner
// decides how to carry out the change, and without one the axis does it itself.
void ZLinearAxis::AxisEndingChangeMeasurement(const ZLinearAxis& other, const ZDataToken& token)
{
    NotifyCustomers(ZLinearAxisEnums::BeginningChangeMeasurement, true);
    ZSuspendNotificationsAutomator suspend(*this, other);
    if (mOwner != nullptr)
        mOwner->SynchronizedAxisRequestedChangeOfDisplayedMeasurement(*this, token);
    else
        ChangeAxisMeasurement(token);
}

// Same path as for a measurement: the guard keeps the new unit from being sent back to the axis
// that reported it.
void ZLinearAxis::AxisChangingUnitOfMeasure(const ZLinearAxis& other, ZData::UnitType::Enum,
                                            ZData::UnitType::Enum newUnit)
{
    ZSuspendNotificationsAutomator suspend(*this, other);
    if (mOwner != nullptr)
        mOwner->SynchronizedAxisRequestedChangeOfUnitOfMeasure(*this, newUnit);
    else
        ChangeAxisUnitOfMeasure(newUnit);
}

void ZLinearAxis::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    // The bounds are in the item's own coordinates, so a resize always starts them at zero.
    mLeft = 0.0;
    mTop = 0.0;
    mWidth = event->newSize().width();
    mHeight = event->newSize().height();
    // Ties the snapping distance to the length: 400 pixels give 20. This replaces any distance set
    // before.
    SetOriginSnapDistance(std::max(5.0, AxisLength()) / 20.0);
    PositionMeasurementSelector();
    // Runs before the customers are told, so they convert pixels with the scale of the new size.
    UpdateUnitToPixelScale();
    NotifyCustomers(ZLinearAxisEnums::ScalingChangedForAutoScale, true);
}

void ZLinearAxis::moveEvent(QGraphicsSceneMoveEvent* event)
{
    QGraphicsWidget::moveEvent(event);
    PositionMeasurementSelector();
    // While the axes are being rearranged the pixel scale is left alone, though customers still
    // hear of the move.
    if (mOwner != nullptr && mOwner->GetAxisRearrangementMode() == 0)
        UpdateUnitToPixelScale();
    NotifyCustomers(ZLinearAxisEnums::ScalingChangedForAutoScale, true);
}

void ZLinearAxis::focusInEvent(QFocusEvent* event)
{
    QGraphicsWidget::focusInEvent(event);
    NotifyCustomers(ZLinearAxisEnums::FocusChanged, true);
    update();
}

void ZLinearAxis::focusOutEvent(QFocusEvent* event)
{
    QGraphicsWidget::focusOutEvent(event);
    // Losing the focus during a drag drops its undo record, so the movement made so far stays and
    // cannot be undone through this record.
    mPendingChange.reset();
    NotifyCustomers(ZLinearAxisEnums::FocusChanged, true);
    update();
}

// mHovered is set before customers are told, because NotifyCustomers passes it on. The repaint
// below covers the rearrangement mode when NotifyCustomers returns early and so does not repaint.
void ZLinearAxis::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    mHovered = true;
    NotifyCustomers(ZLinearAxisEnums::HoverChanged, true);
    if (mOwner != nullptr && mOwner->GetAxisRearrangementMode() != 0)
        update();
}

void ZLinearAxis::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    mHovered = false;
    NotifyCustomers(ZLinearAxisEnums::HoverChanged, true);
    if (mOwner != nullptr && mOwner->GetAxisRearrangementMode() != 0)
        update();
}
