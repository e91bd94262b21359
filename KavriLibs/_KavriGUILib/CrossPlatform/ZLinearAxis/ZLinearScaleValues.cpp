/*
 * Chooses where an axis puts its major and minor divisions. SetUnitMinimumAndMaximumValues takes a
 * range, rebuilds the tick table and aligns the first division. SetDesiredNumberOfMajorDivisions
 * searches for a size near a wanted count, and SetRequiredNumberOfDivisions for a size that fits
 * the commanded data onto a fixed grid. They share mState, where a numeric size is a power of ten
 * times a table entry and a date/time size is a number of seconds. The searches move the index and
 * exponent in mState as they go, so the order of steps matters.
 */
#include "ZLinearScaleValues.h"

#include "IScaleValueControllerOwner.h"
#include "DomUtils.h"
#include "ZDateTime.h"
#include "ZDoubleHelper.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <algorithm>
#include <cmath>
#include <limits>

// The table is filled at once because SizeOfEntry can only return the current size while it is
// empty.
ZLinearScaleValues::ZLinearScaleValues()
{
    BuildTickSettingsTables();
}

// The result is an index into kTables, so the number of classes and the number of tables must stay
// equal. The limits are in seconds and belong to the class above: 150 already gives 1. A range of
// one day, 86400, is below 259200 and gives 2, the table with steps of 1, 6 and 12 hours.
int ZLinearScaleValues::DateTimeRangeClass(double range)
{
    if (range < 150.0)
        return 0;
    if (range < 21600.0)
        return 1;
    if (range < 259200.0)
        return 2;
    if (range < 1123200.0)
        return 3;
    if (range < 5184000.0)
        return 4;
    if (range < 63072000.0)
        return 5;
    return 6;
}

// Rebuilding puts the selected index back to 0, since an index into the old table means nothing in
// the new one. The date/time table depends on UnitRange, so the range must be stored before this
// runs. On a date/time axis the list of minor choices stays empty.
void ZLinearScaleValues::BuildTickSettingsTables()
{
    mTickSettings.clear();
    mMinorDivisionChoices.clear();
    mState.CurrentlySelectedTickSettingsIndex = 0;
    if (IsDateTimeAxis())
    {
        // (size in seconds, minor divisions) by the length of the range.
        static const QList<QPair<double, double>> kTables[] = {
            {{1.0, 5.0}, {2.0, 4.0}, {5.0, 5.0}, {30.0, 3.0}, {60.0, 6.0}},
            {{60.0, 6.0}, {300.0, 5.0}, {900.0, 4.0}, {1800.0, 6.0}},
            {{3600.0, 6.0}, {21600.0, 6.0}, {43200.0, 6.0}},
            {{86400.0, 4.0}},
            {{604800.0, 7.0}},
            {{2592000.0, 4.0}},
            {{31536000.0, 2.0}, {157680000.0, 2.0}, {315360000.0, 5.0}, {3153600000.0, 2.0}}};
        mTickSettings = kTables[DateTimeRangeClass(mState.UnitRange)];
        return;
    }
    mMantissaUpperBound = 10.0;
    mMantissaLowerBound = 1.0;
    mExponentStep = 1.0;
    // The entries are fractions of a power of ten. With exponent 2 they stand for sizes of 10, 20
    // and 50, split into 5, 4 and 5 minor divisions.
    mTickSettings = {{0.1, 5.0}, {0.2, 4.0}, {0.5, 5.0}};
    mMinorDivisionChoices = {2.0, 4.0, 5.0, 10.0};
}

// An index outside the table counts as 0. On a numeric axis the entry is scaled by
// UnitRangeExponent: exponent 2 and entry 0.2 give 20. Date/time entries are whole sizes already
// and ignore the exponent.
double ZLinearScaleValues::SizeOfEntry(int index) const
{
    if (index < 0 || index >= mTickSettings.size())
        index = 0;
    if (mTickSettings.isEmpty())
        return mState.MajorDivisionSize;
    if (IsDateTimeAxis())
        return mTickSettings[index].first;
    return std::pow(10.0, mState.UnitRangeExponent) * mTickSettings[index].first;
}

// Counts from the multiple of the size at or below the minimum, not from the minimum itself. For
// -3 to 47 and size 10 the first line is at -10, and 57 / 10 rounds up to 6 divisions.
double ZLinearScaleValues::DivisionCountFor(double size) const
{
    const double first = std::floor(mState.MinimumUnitValue / size) * size;
    double count = std::ceil((mState.MaximumUnitValue - first) / size);
    // Rounding can leave the last division short of the maximum.
    if (size * count + first < mState.MaximumUnitValue)
        count += 1.0;
    return count;
}

// Returns false and leaves the state untouched when the range is refused. The ends may come in
// either order. On success the stored range may be slightly wider than the one asked for, and that
// stored range also becomes the last commanded one.
bool ZLinearScaleValues::SetUnitMinimumAndMaximumValues(double a, double b)
{
    // A unit conversion without a number or a damaged document must not leave a range of NaN behind.
    if (a == b || !ZDoubleHelper::IsValid(a) || !ZDoubleHelper::IsValid(b))
        return false;
    if (!IsValidDateTimeMinimum(a))
        return false;
    // The smallest date/time step is one second, so a range shorter than two seconds is refused.
    if (IsDateTimeAxis() && std::fabs(b - a) < 2.0)
        return false;
    mState.MinimumUnitValue = std::min(a, b);
    mState.MaximumUnitValue = std::max(a, b);
    mState.UnitRange = mState.MaximumUnitValue - mState.MinimumUnitValue;

    // A range never gets narrower than the last representable digits of its ends.
    const double largest = std::max(std::fabs(a), std::fabs(b));
    // Counts the digits before the decimal point. For 12345 that is 5, so the guard is 1e5 times
    // epsilon, about 2.2e-11. Values under 10 skip the logarithm, which has no finite result for
    // 0, and the cap of 308 keeps the power of ten finite.
    const double digits = largest < 10.0 ? 1.0 : std::min(308.0, std::floor(std::log10(largest)) + 1.0);
    const double guard = std::pow(10.0, digits) * std::numeric_limits<double>::epsilon();
    if (guard > mState.UnitRange)
    {
        // Half the guard goes to each end, so the middle of the range stays in place. UnitRange is
        // then taken again from the ends, because their rounding can change it.
        mState.MaximumUnitValue += guard / 2.0;
        mState.MinimumUnitValue -= guard / 2.0;
        mState.UnitRange = mState.MaximumUnitValue - mState.MinimumUnitValue;
    }

    // Needs the final ends and UnitRange, as both the table and the first division are derived
    // from them.
    RecalculateTickSettings();
    mState.LastCommandedMinimum = mState.MinimumUnitValue;
    mState.LastCommandedMaximum = mState.MaximumUnitValue;
    return true;
}

bool ZLinearScaleValues::IsValidDateTimeMinimum(double value) const
{
    if (!IsDateTimeAxis())
        return true;
    // The bound is in whole seconds, the unit of the date/time range, so the milliseconds are
    // divided first.
    const double epoch = static_cast<double>(ZDateTime::FromSecsSinceEpoch(0).ToMSecsSinceEpoch() / 1000);
    return !(value < epoch);
}

// A numeric axis keeps its MajorDivisionSize here and only realigns the first line and the count;
// a new size comes from SetDesiredNumberOfMajorDivisions. A date/time axis takes the first entry
// of its new table as the size.
void ZLinearScaleValues::RecalculateTickSettings()
{
    if (IsDateTimeAxis())
    {
        RecalculateTickSettingsForDateTime();
        AdjustStartingDivisionForDateTime();
        return;
    }
    BuildTickSettingsTables();
    AdjustStartingDivision();
}

// Scales the value by tens until it lies between the mantissa bounds, both included. 250 becomes
// 2.5 with exponent 2, 0.04 becomes 4 with exponent -2, and 10 stays 10 with exponent 0.
void ZLinearScaleValues::ComputeMantissaAndExponent(double value, double& mantissa, double& exponent) const
{
    // Zero and negative values are raised to the smallest normal double. Without this the second
    // loop would multiply them in vain until its exponent limit.
    value = std::min(std::max(value, std::numeric_limits<double>::min()), std::numeric_limits<double>::max());
    double e = 0.0;
    while (value > mMantissaUpperBound)
    {
        // At the limit the mantissa is set to 1 rather than left out of bounds. The exponent stays
        // far enough inside the range of double for pow() to give a finite, non-zero size.
        if (e + 1.0 > 306.0)
        {
            e = 306.0;
            value = 1.0;
            break;
        }
        e += 1.0;
        value /= 10.0;
    }
    while (value < mMantissaLowerBound)
    {
        if (e - 1.0 <= -305.0)
        {
            e = -305.0;
            value = 1.0;
            break;
        }
        e -= 1.0;
        value *= 10.0;
    }
    mantissa = value;
    exponent = e;
}

// Passing the last entry goes on at the first one of the next power of ten, so numeric sizes run
// 1, 2, 5, 10, 20, 50. Only the index and exponent change; the callers work out the size.
void ZLinearScaleValues::StepTickSettingUp()
{
    int index = mState.CurrentlySelectedTickSettingsIndex + 1;
    if (index >= mTickSettings.size())
    {
        index = 0;
        mState.UnitRangeExponent += mExponentStep;
    }
    mState.CurrentlySelectedTickSettingsIndex = index;
}

void ZLinearScaleValues::StepTickSettingDown()
{
    int index = mState.CurrentlySelectedTickSettingsIndex;
    if (index >= mTickSettings.size())
        index = 0;
    // Below the first entry comes the last one of the power of ten beneath: from 10 (entry 0.1,
    // exponent 2) the step leads to 5 (entry 0.5, exponent 1).
    if (index == 0)
    {
        index = mTickSettings.size() - 1;
        mState.UnitRangeExponent -= mExponentStep;
    }
    else
    {
        index -= 1;
    }
    mState.CurrentlySelectedTickSettingsIndex = index;
}

// Updates just the size and the count, which is what the searches compare. The first division and
// the minor count stay as they were until a caller sets them.
int ZLinearScaleValues::IncrementTickSettingIndex()
{
    StepTickSettingUp();
    mState.MajorDivisionSize = SizeOfEntry(mState.CurrentlySelectedTickSettingsIndex);
    mState.NumberOfMajorDivisions = DivisionCountFor(mState.MajorDivisionSize);
    return mState.CurrentlySelectedTickSettingsIndex;
}

int ZLinearScaleValues::DecrementTickSettingIndex()
{
    StepTickSettingDown();
    mState.MajorDivisionSize = SizeOfEntry(mState.CurrentlySelectedTickSettingsIndex);
    mState.NumberOfMajorDivisions = DivisionCountFor(mState.MajorDivisionSize);
    return mState.CurrentlySelectedTickSettingsIndex;
}

// An index outside the list counts as 0. With an empty list, as on a date/time axis, the present
// minor count is kept.
double ZLinearScaleValues::GetMinorDivisionChoice() const
{
    int index = mState.CurrentlySelectedMinorDivisionIndex;
    if (index < 0 || index >= mMinorDivisionChoices.size())
        index = 0;
    return mMinorDivisionChoices.isEmpty() ? mState.NumberOfMinorDivisions : mMinorDivisionChoices[index];
}

// Makes a table entry the current one and derives size, counts and first division from it. On a
// numeric axis the result tells whether the index differs from the one held on entry. A date/time
// axis ignores the index, chooses its own entry and returns true.
bool ZLinearScaleValues::ApplyCurrentTickSettings(int index)
{
    if (IsDateTimeAxis())
    {
        ChooseDateTimeTickSettings();
        return true;
    }
    const int previous = mState.CurrentlySelectedTickSettingsIndex;
    const int j = (index >= 0 && index < mTickSettings.size()) ? index : 0;
    mState.MajorDivisionSize = SizeOfEntry(j);
    mState.NumberOfMajorDivisions = DivisionCountFor(mState.MajorDivisionSize);
    mState.NumberOfMinorDivisions =
        mState.ManuallyControlMinorDivisionCount ? GetMinorDivisionChoice() : mTickSettings[j].second;
    mState.CurrentlySelectedTickSettingsIndex = j;
    AdjustStartingDivision();
    return j != previous;
}

bool ZLinearScaleValues::UseNextTickSettings()
{
    StepTickSettingUp();
    return ApplyCurrentTickSettings(mState.CurrentlySelectedTickSettingsIndex);
}

bool ZLinearScaleValues::UsePreviousTickSettings()
{
    StepTickSettingDown();
    return ApplyCurrentTickSettings(mState.CurrentlySelectedTickSettingsIndex);
}

// Puts the first line on the multiple of the size at or below the minimum: for -3 and size 2 that
// is -4. Locked end points keep both the first line and the count.
void ZLinearScaleValues::AdjustStartingDivision()
{
    if (mState.LockEndPoints)
        return;
    const double size = mState.MajorDivisionSize;
    mState.FirstMajorDivisionValue = std::floor(mState.MinimumUnitValue / size) * size;
    mState.NumberOfMajorDivisions = DivisionCountFor(size);
    if (mState.ManuallyControlScaleSettings || mState.ManuallyControlMinorDivisionCount)
        return;
    for (int i = 0; i < mTickSettings.size(); ++i)
    {
        // The exact comparison works because a size taken from the table came from this same
        // expression with the same exponent. A size that matches no entry keeps its minor count,
        // as do the manual modes above.
        if (SizeOfEntry(i) == size)
        {
            mState.NumberOfMinorDivisions = mTickSettings[i].second;
            return;
        }
    }
}

// Starts at the current entry and steps through the sizes towards range / count. For 0 to 100, a
// count of 5, a limit of 10 and index 0, it starts at size 1 with 100 divisions. Size 2 still
// gives 50, so the walk stops and goes back to 1. The last loop then takes 2, 5 and 10 and ends
// with 10 divisions.
bool ZLinearScaleValues::SetDesiredNumberOfMajorDivisions(double count)
{
    if (mState.ManuallyControlScaleSettings)
        return false;
    if (IsDateTimeAxis())
    {
        ChooseDateTimeTickSettings();
        return true;
    }
    if (mState.MinimumUnitValue < 0.0 && mState.MaximumUnitValue > 0.0 && count <= 1.0)
        count = 5.0;
    const double target = mState.UnitRange / count;
    // The exponent must match the present range before the next call, because SizeOfEntry
    // multiplies by it.
    ComputeMantissaAndExponent(mState.UnitRange, mState.UnitRangeMantissa, mState.UnitRangeExponent);
    ApplyCurrentTickSettings(mState.CurrentlySelectedTickSettingsIndex);
    if (mState.MajorDivisionSize == target)
        return false;

    const double limit = mOwner != nullptr ? mOwner->GetMaximumMajorDivisions() : 10.0;
    // Either walk ends once it reaches or passes the target or the count exceeds the limit, and
    // then takes one step back. A walk that ends at the target therefore settles on the side it
    // came from.
    if (mState.MajorDivisionSize > target)
    {
        do
        {
            DecrementTickSettingIndex();
        } while (mState.MajorDivisionSize > target && mState.NumberOfMajorDivisions <= limit);
        IncrementTickSettingIndex();
    }
    else
    {
        do
        {
            IncrementTickSettingIndex();
        } while (target > mState.MajorDivisionSize && mState.NumberOfMajorDivisions <= limit);
        DecrementTickSettingIndex();
    }
    // Makes the size coarser until the count fits, which is needed when the walk above stopped
    // because of the limit.
    while (mState.NumberOfMajorDivisions > limit)
        UseNextTickSettings();

    AdjustStartingDivision();
    // The separate validity test catches NaN, for which the comparison with 30 is false.
    if (mState.NumberOfMajorDivisions > 30.0 || !ZDoubleHelper::IsValid(mState.NumberOfMajorDivisions))
        mState.NumberOfMajorDivisions = 30.0;
    return true;
}

// The start is given in divisions from zero, so the lines stay on multiples of the size. With size
// 10, start -2 and count 5 the grid runs from -20 to 30. Changing the size stretches or shrinks it
// about zero.
void ZLinearScaleValues::ComputeCandidates(double start, double count, double& size, double& first,
                                           double& last) const
{
    size = SizeOfEntry(mState.CurrentlySelectedTickSettingsIndex);
    first = size * start;
    last = count * size + first;
}

// Takes the digits from the exponent of the size: 0.2 is 2 with exponent -1 and needs one digit,
// 0.05 needs two. Sizes of 1 and above need none.
double ZLinearScaleValues::GetMajorDivisionDisplayDigitsToRightOfDecimal() const
{
    double mantissa = 0.0;
    double exponent = 0.0;
    ComputeMantissaAndExponent(mState.MajorDivisionSize, mantissa, exponent);
    if (exponent >= 0.0)
        return 0.0;
    double digits = -exponent;
    const int index = mState.CurrentlySelectedTickSettingsIndex;
    if (index >= 0 && index < mTickSettings.size())
    {
        const double tenfold = mTickSettings[index].first * 10.0;
        // An entry with a second decimal needs one digit more: 0.25 would give 2.5 here, which is
        // not whole.
        if (tenfold != std::floor(tenfold))
            digits += 1.0;
    }
    return digits;
}

// The names tell where the value lies as seen from the view, so AboveView means that it is greater
// than the last line. A value on an end line is in view.
ZLinearAxisEnums::ViewableStatus ZLinearScaleValues::GetViewableStatus(double value, double first,
                                                                       double last)
{
    if (value > last)
        return ZLinearAxisEnums::AboveView;
    if (first > value)
        return ZLinearAxisEnums::BelowView;
    return ZLinearAxisEnums::InView;
}

// The order of the tests matters: a range equal to the view passes both containment tests and must
// count as InView. A range of 2 to 12 against a view of 0 to 10 gives MinimumOnlyInView.
ZLinearAxisEnums::ViewableStatus ZLinearScaleValues::GetRangeViewableStatus(double cmin, double cmax,
                                                                            double first, double last)
{
    if (cmin > last)
        return ZLinearAxisEnums::AboveView;
    if (first > cmax)
        return ZLinearAxisEnums::BelowView;
    if (cmin >= first && last >= cmax)
        return ZLinearAxisEnums::InView;
    if (first >= cmin && cmax >= last)
        return ZLinearAxisEnums::PartialClippedExtremes;
    if (cmin >= first && cmax >= last)
        return ZLinearAxisEnums::MinimumOnlyInView;
    return (last >= cmax && first >= cmin) ? ZLinearAxisEnums::MaximumOnlyInView
                                           : ZLinearAxisEnums::PartialClippedExtremes;
}

// Gives the share of cmin to cmax that the view shows: 2 to 12 in a view of 0 to 10 gives 0.8.
// When the view holds the whole range the result is view length over range length and can exceed
// 1, as 2.5 for 2 to 6. The range must not be empty, as its length is the divisor.
double ZLinearScaleValues::ComputeInViewRatio(double cmin, double cmax, double first, double last)
{
    if (cmin > last || first > cmax)
        return 0.0;
    const double range = cmax - cmin;
    if ((cmin >= first && last >= cmax) || (first >= cmin && cmax >= last))
        return (last - first) / range;
    if (cmin >= first && cmax >= last)
        return (last - cmin) / range;
    if (first >= cmin && last >= cmax)
        return (cmax - first) / range;
    return 1.0;
}

ZLinearAxisEnums::ViewableStatus ZLinearScaleValues::GetCommandedDataViewableStatus() const
{
    return GetRangeViewableStatus(mState.LastCommandedMinimum, mState.LastCommandedMaximum,
                                  mState.MinimumUnitValue, mState.MaximumUnitValue);
}

void ZLinearScaleValues::StepCandidates(bool grow, double start, double count, double& size, double& first,
                                        double& last)
{
    if (grow)
        IncrementTickSettingIndex();
    else
        DecrementTickSettingIndex();
    ComputeCandidates(start, count, size, first, last);
}

// Keeps the count and the start fixed and looks for the size that shows the last commanded range
// best. It does nothing for a distribution outside the handled values, or when the grid lies
// wholly on one side of zero and the commanded data wholly on the other.
void ZLinearScaleValues::SetRequiredNumberOfDivisions(double major, double minor, double start,
                                                      ZLinearAxisEnums::ScaleValueDistribution distribution)
{
    double size = 0.0;
    double first = 0.0;
    double last = 0.0;
    ComputeCandidates(start, major, size, first, last);
    const ZLinearAxisEnums::ScaleValueDistribution commanded =
        ZLinearAxisEnums::DistributionOf(mState.LastCommandedMinimum, mState.LastCommandedMaximum);
    if (distribution < ZLinearAxisEnums::AllPositive || distribution > ZLinearAxisEnums::MostlyPositive)
        return;
    if ((distribution == ZLinearAxisEnums::AllPositive && commanded == ZLinearAxisEnums::AllNegative) ||
        (distribution == ZLinearAxisEnums::AllNegative && commanded == ZLinearAxisEnums::AllPositive))
        return;
    int index = mState.CurrentlySelectedTickSettingsIndex;
    double exponent = mState.UnitRangeExponent;
    // The index and exponent come back through the last two arguments. The size and first line
    // below are derived from them, so they are stored first.
    if (!FixedGridlinesMaximizeView(distribution, mState.LastCommandedMinimum, mState.LastCommandedMaximum,
                                    start, major, size, first, last, index, exponent))
        return;
    mState.CurrentlySelectedTickSettingsIndex = index;
    mState.UnitRangeExponent = exponent;
    mState.MajorDivisionSize = SizeOfEntry(index);
    mState.FirstMajorDivisionValue = mState.MajorDivisionSize * start;
    mState.NumberOfMajorDivisions = major;
    mState.NumberOfMinorDivisions = minor;
}

bool ZLinearScaleValues::FixedGridlinesMaximizeView(ZLinearAxisEnums::ScaleValueDistribution distribution,
                                                    double cmin, double cmax, double start, double count,
                                                    double& size, double& first, double& last, int& index,
                                                    double& exponent)
{
    // With three table entries this allows 44 steps, nearly 15 powers of ten. It ends searches
    // whose condition no size can meet.
    const int bound = 15 * mTickSettings.size() - 1;
    auto report = [&]()
    {
        index = mState.CurrentlySelectedTickSettingsIndex;
        exponent = mState.UnitRangeExponent;
    };
    auto stepWhile = [&](bool grow, const auto& condition)
    {
        for (int step = 0; step < bound && condition(); ++step)
            StepCandidates(grow, start, count, size, first, last);
    };
    auto entirelyInView = [&]() { return first <= cmin && cmax <= last; };
    switch (distribution)
    {
    case ZLinearAxisEnums::AllPositive:
        // With the bottom line on zero, changing the size moves only the top line, so fitting the
        // largest value is enough.
        if (start == 0.0)
            return FixedGridlinesMaximizeViewPoint(cmax, start, count, size, first, last, index, exponent);
        if (cmin <= 0.0)
        {
            // Grows until the grid has passed above the data, then shrinks back towards it. The
            // other branch comes from below. Starting clear of the data makes the second search
            // meet the sizes in one direction.
            stepWhile(true, [&]() { return first < cmax; });
            DecreaseGridSize(cmin, cmax, start, count, size, first, last, index, exponent,
                             ZLinearAxisEnums::AboveView);
        }
        else
        {
            stepWhile(false, [&]() { return cmin < last; });
            IncreaseGridSize(cmin, cmax, start, count, size, first, last, index, exponent,
                             ZLinearAxisEnums::BelowView);
        }
        return true;
    case ZLinearAxisEnums::AllNegative:
        // The mirror of the case above: the top line is on zero, so only the smallest value has to
        // fit.
        if (start + count == 0.0)
            return FixedGridlinesMaximizeViewPoint(cmin, start, count, size, first, last, index, exponent);
        if (cmax >= 0.0)
        {
            stepWhile(true, [&]() { return cmin < last; });
            DecreaseGridSize(cmin, cmax, start, count, size, first, last, index, exponent,
                             ZLinearAxisEnums::BelowView);
        }
        else
        {
            stepWhile(false, [&]() { return first < cmax; });
            IncreaseGridSize(cmin, cmax, start, count, size, first, last, index, exponent,
                             ZLinearAxisEnums::AboveView);
        }
        return true;
    default:
        break;
    }
    const ZLinearAxisEnums::ViewableStatus status = GetRangeViewableStatus(cmin, cmax, first, last);
    switch (status)
    {
    case ZLinearAxisEnums::PartialClippedExtremes:
    case ZLinearAxisEnums::MaximumOnlyInView:
    case ZLinearAxisEnums::BelowView:
        if (cmin < 0.0 && start == 0.0)
        {
            // Zero sits on the bottom line: fit the top end.
            if (last < cmax)
                stepWhile(true, [&]() { return last < cmax; });
            else if (last > cmax)
            {
                // Shrinks until the top line no longer lies above the data, then goes back one
                // step. With 5 divisions, a maximum of 30 and size 20 the top goes 100, 50, 25 and
                // then back to 50, which is size 10.
                stepWhile(false, [&]() { return cmax < last; });
                StepCandidates(true, start, count, size, first, last);
            }
        }
        else
            stepWhile(true, [&]() { return !entirelyInView(); });
        break;
    case ZLinearAxisEnums::AboveView:
    case ZLinearAxisEnums::MinimumOnlyInView:
        stepWhile(true, [&]() { return !entirelyInView(); });
        break;
    case ZLinearAxisEnums::InView:
        // Finds the smallest size that still shows everything by going one step too far and
        // returning. For data from -15 to 22, start -2 and count 5, size 10 gives -20 to 30 and
        // fits, size 5 gives -10 to 15 and does not, so 10 is kept.
        stepWhile(false, [&]() { return entirelyInView(); });
        StepCandidates(true, start, count, size, first, last);
        break;
    }
    report();
    return true;
}

// Fits the grid to a single value. If it is in view, the grid shrinks until the value leaves and
// then takes one step back. Otherwise the grid moves towards the value until it is in view, and
// the result is false if a step jumps past it. For 80 with start 0, count 5 and size 10, the top
// grows from 50 to 100 and the search ends.
bool ZLinearScaleValues::FixedGridlinesMaximizeViewPoint(double point, double start, double count,
                                                         double& size, double& first, double& last,
                                                         int& index, double& exponent)
{
    const int bound = 50 * mTickSettings.size() - 1;
    auto report = [&]()
    {
        index = mState.CurrentlySelectedTickSettingsIndex;
        exponent = mState.UnitRangeExponent;
    };
    auto inView = [&]() { return GetViewableStatus(point, first, last) == ZLinearAxisEnums::InView; };
    bool result = true;
    // Taken once, before the loops, so the search keeps the case it began with.
    const ZLinearAxisEnums::ViewableStatus status = GetViewableStatus(point, first, last);
    if (status == ZLinearAxisEnums::InView)
    {
        for (int step = 0; step < bound && inView(); ++step)
        {
            StepCandidates(false, start, count, size, first, last);
            report();
        }
        StepCandidates(true, start, count, size, first, last);
        report();
        return true;
    }
    for (int step = 0; step < bound; ++step)
    {
        if (status == ZLinearAxisEnums::BelowView)
        {
            // Shrinking only helps while zero is outside the grid.
            StepCandidates(first > 0.0 || last < 0.0 ? false : true, start, count, size, first, last);
            if (point > last)
                result = false;
        }
        else
        {
            StepCandidates(true, start, count, size, first, last);
            if (point < first)
                result = false;
        }
        report();
        if (inView())
            return result;
        if (!result)
            return false;
    }
    return result;
}

void ZLinearScaleValues::IncreaseGridSize(double cmin, double cmax, double start, double count, double& size,
                                          double& first, double& last, int& index, double& exponent,
                                          ZLinearAxisEnums::ViewableStatus target)
{
    ChangeGridSize(true, cmin, cmax, start, count, size, first, last, index, exponent, target);
}

void ZLinearScaleValues::DecreaseGridSize(double cmin, double cmax, double start, double count, double& size,
                                          double& first, double& last, int& index, double& exponent,
                                          ZLinearAxisEnums::ViewableStatus target)
{
    ChangeGridSize(false, cmin, cmax, start, count, size, first, last, index, exponent, target);
}

// Steps the size one way until the grid holds all the data, has passed it, or shows less of it
// than before. For data from 9 to 21, start 1 and one division, the sizes 2, 5, 10 and 20 show
// about 0, 0.08, 0.83 and 0.08 of it, so the search goes back to 10. The target is the status that
// means the grid has passed the data.
void ZLinearScaleValues::ChangeGridSize(bool grow, double cmin, double cmax, double start, double count,
                                        double& size, double& first, double& last, int& index,
                                        double& exponent, ZLinearAxisEnums::ViewableStatus target)
{
    const ZLinearScaleValuesStateControls saved = mState;
    const ZLinearAxisEnums::ViewableStatus status = GetRangeViewableStatus(cmin, cmax, first, last);
    double ratio = ComputeInViewRatio(cmin, cmax, first, last);
    if (status != target && status != ZLinearAxisEnums::InView)
    {
        enum
        {
            RanOut,
            InViewReached,
            TargetReached,
            RatioFell
        } ending = RanOut;
        const int bound = 5 * mTickSettings.size() - 1;
        for (int step = 0; step < bound; ++step)
        {
            StepCandidates(grow, start, count, size, first, last);
            const double nextRatio = ComputeInViewRatio(cmin, cmax, first, last);
            // Tested first, since a complete view ends the search whatever the ratio does.
            if (first <= cmin && cmax <= last)
            {
                ending = InViewReached;
                break;
            }
            if (GetRangeViewableStatus(cmin, cmax, first, last) == target)
            {
                ending = TargetReached;
                break;
            }
            if (nextRatio < ratio)
            {
                ending = RatioFell;
                break;
            }
            ratio = nextRatio;
        }
        if (ending == TargetReached)
        {
            // The grid passed the data, so the whole state returns to where the search began. The
            // candidates must be computed again because they still belong to the last step.
            mState = saved;
            ComputeCandidates(start, count, size, first, last);
        }
        else if (ending != InViewReached)
            StepCandidates(!grow, start, count, size, first, last);
    }
    index = mState.CurrentlySelectedTickSettingsIndex;
    exponent = mState.UnitRangeExponent;
}

// The rebuild sets the index to 0, so the size is the first entry of the table for the present
// range. A size that is not finite is replaced by one second before it is stored.
void ZLinearScaleValues::RecalculateTickSettingsForDateTime()
{
    BuildTickSettingsTables();
    double size = SizeOfEntry(mState.CurrentlySelectedTickSettingsIndex);
    if (ZDoubleHelper::IsNan(size))
    {
        qDebug() << "ApplyCurrentTickSettings NaN";
        size = 1.0;
    }
    else if (ZDoubleHelper::IsInfinite(size))
    {
        qDebug() << "ApplyCurrentTickSettings Infinity";
        size = 1.0;
    }
    SetMajorDivisionSize(size);
}

// Takes the first entry whose count is within the owner's maximum. For one day the table starts at
// 3600 with 24 divisions; with a maximum of 10 the next entry, 21600, gives 4 and is chosen.
// Without an owner the loop runs to the end and the last entry is used.
void ZLinearScaleValues::ChooseDateTimeTickSettings()
{
    const int length = mTickSettings.size();
    if (length == 0)
        return;
    auto countFor = [&](int index)
    {
        const double size = mTickSettings[index].first;
        return size == 0.0 ? 1.0 : std::ceil(mState.UnitRange / size);
    };
    int index = 0;
    double count = countFor(0);
    if (mOwner != nullptr)
    {
        while (count > mOwner->GetMaximumMajorDivisions() && index < length)
        {
            ++index;
            if (index < length)
                count = countFor(index);
        }
    }
    else
    {
        for (index = 1; index < length; ++index)
            count = countFor(index);
    }
    const bool pastEnd = index >= length;
    if (pastEnd)
    {
        // When no entry fits, the count is raised until it covers the range, measured with the
        // size in force before this call, and stops at 100.
        while (count < 100.0 && mState.UnitRange > count * mState.MajorDivisionSize)
            count += 1.0;
    }
    if (mOwner != nullptr)
    {
        if (count < mOwner->GetMinimumMajorDivisions())
            count = mOwner->GetMinimumMajorDivisions();
        else if (!pastEnd && count > mOwner->GetMaximumMajorDivisions())
            count = mOwner->GetMaximumMajorDivisions();
    }
    if (pastEnd)
        index = length - 1;
    // The index, the count and the size must all be stored before the closing call, which reads
    // them to place the first line and may add a division.
    mState.CurrentlySelectedTickSettingsIndex = index;
    mState.NumberOfMajorDivisions = count;
    mState.NumberOfMinorDivisions = mTickSettings[index].second;
    SetMajorDivisionSize(mTickSettings[index].first);
    AdjustStartingDivisionForDateTime();
}

void ZLinearScaleValues::AdjustStartingDivisionForDateTime()
{
    if (mState.LockEndPoints)
        return;
    const double size = mState.MajorDivisionSize;
    mState.FirstMajorDivisionValue = std::floor(mState.MinimumUnitValue / size) * size;
    // Moving the first line below the minimum can leave the last one short of the maximum. For
    // 90000 to 176400, size 21600 and 4 divisions, the first line is at 86400 and the last at
    // 172800, so a fifth division is added.
    if (mState.FirstMajorDivisionValue < mState.MinimumUnitValue &&
        mState.FirstMajorDivisionValue + size * mState.NumberOfMajorDivisions < mState.MaximumUnitValue)
        mState.NumberOfMajorDivisions += 1.0;
    const int index = mState.CurrentlySelectedTickSettingsIndex;
    if (index >= 0 && index < mTickSettings.size())
        mState.NumberOfMinorDivisions = mTickSettings[index].second;
}

namespace
{
const char* const kControllerElement = "ZLinearAxisScaleValueController";

// Up to 16 significant digits keep the text short, so 0.1 is written as 0.1. Very large and very
// small values get an exponent.
QString DoubleText(double value)
{
    return QString::number(value, 'g', 16);
}
} // namespace

// The attribute names are the keys that RestoreAttributes looks up, so a name has to change in
// both places. The element is attached to the axis element only after it is filled.
void ZLinearScaleValues::SaveAttributes(QDomElement& axisElement) const
{
    QDomDocument document = axisElement.ownerDocument();
    QDomElement element = document.createElement(QString::fromLatin1(kControllerElement));
    if (element.isNull())
        return;
    DomUtils::SetAttribute(element, QStringLiteral("ZLASVCLockEndPoints"), mState.LockEndPoints ? 1 : 0);
    DomUtils::SetAttribute(element, QStringLiteral("ZLASVCManuallyControlScaleSettings"),
                           mState.ManuallyControlScaleSettings ? 1 : 0);
    DomUtils::SetAttribute(element, QStringLiteral("ZLASVCCurrentlySelectedTickSettingsIndex"),
                           mState.CurrentlySelectedTickSettingsIndex);
    DomUtils::SetAttribute(element, QStringLiteral("ZLASVCManuallyControlMinorDivisionCount"),
                           mState.ManuallyControlMinorDivisionCount ? 1 : 0);
    DomUtils::SetAttribute(element, QStringLiteral("ZLASVCCurrentlySelectedMinorDivisionIndex"),
                           mState.CurrentlySelectedMinorDivisionIndex);
    const QList<QPair<const char*, double>> doubles = {
        {"ZLASVCMinimumUnitValue", mState.MinimumUnitValue},
        {"ZLASVCMaximumUnitValue", mState.MaximumUnitValue},
        {"ZLASVCUnitRange", mState.UnitRange},
        {"ZLASVCDesiredNumberOfMajorDivisions", mState.DesiredNumberOfMajorDivisions},
        {"ZLASVCNumberOfMajorDivisions", mState.NumberOfMajorDivisions},
        {"ZLASVCNumberOfMinorDivisions", mState.NumberOfMinorDivisions},
        {"ZLASVCFirstMajorDivisionValue", mState.FirstMajorDivisionValue},
        {"ZLASVCMajorDivisionSize", mState.MajorDivisionSize},
        {"ZLASVCUnitRangeMantissa", mState.UnitRangeMantissa},
        {"ZLASVCUnitRangeExponent", mState.UnitRangeExponent},
        {"ZLASVCLastCommandedMinimum", mState.LastCommandedMinimum},
        {"ZLASVCLastCommandedMaximum", mState.LastCommandedMaximum}};
    for (const auto& attribute : doubles)
        DomUtils::SetAttribute(element, QString::fromLatin1(attribute.first), DoubleText(attribute.second));
    axisElement.appendChild(element);
}

// Fills a copy of the state and assigns it in one go. The date/time mode is not read here, so the
// caller has to set it first. Without the controller element nothing changes.
void ZLinearScaleValues::RestoreAttributes(QDomElement& axisElement)
{
    const QDomElement element = axisElement.firstChildElement(QString::fromLatin1(kControllerElement));
    if (element.isNull())
        return;
    auto readInt = [&](const char* name) { return element.attribute(QString::fromLatin1(name)).toInt(); };
    // A missing or unreadable number reads as 0; one that is not finite keeps the field as it is.
    auto readDouble = [&](const char* name, double& field)
    {
        const double value = element.attribute(QString::fromLatin1(name)).toDouble();
        if (ZDoubleHelper::IsValid(value))
            field = value;
    };
    ZLinearScaleValuesStateControls state = mState;
    state.LockEndPoints = readInt("ZLASVCLockEndPoints") != 0;
    state.ManuallyControlScaleSettings = readInt("ZLASVCManuallyControlScaleSettings") != 0;
    // A damaged document may hold any index; keep it inside the table.
    state.CurrentlySelectedTickSettingsIndex =
        std::max(0, std::min(readInt("ZLASVCCurrentlySelectedTickSettingsIndex"),
                             static_cast<int>(mTickSettings.size()) - 1));
    state.ManuallyControlMinorDivisionCount = readInt("ZLASVCManuallyControlMinorDivisionCount") != 0;
    state.CurrentlySelectedMinorDivisionIndex = 0;
    readDouble("ZLASVCMinimumUnitValue", state.MinimumUnitValue);
    readDouble("ZLASVCMaximumUnitValue", state.MaximumUnitValue);
    readDouble("ZLASVCUnitRange", state.UnitRange);
    readDouble("ZLASVCDesiredNumberOfMajorDivisions", state.DesiredNumberOfMajorDivisions);
    readDouble("ZLASVCNumberOfMajorDivisions", state.NumberOfMajorDivisions);
    readDouble("ZLASVCNumberOfMinorDivisions", state.NumberOfMinorDivisions);
    readDouble("ZLASVCFirstMajorDivisionValue", state.FirstMajorDivisionValue);
    readDouble("ZLASVCMajorDivisionSize", state.MajorDivisionSize);
    readDouble("ZLASVCUnitRangeMantissa", state.UnitRangeMantissa);
    readDouble("ZLASVCUnitRangeExponent", state.UnitRangeExponent);
    // The commanded ends start out as the restored range. The attribute tests below are needed
    // because a missing number would read as 0 and replace that fallback.
    state.LastCommandedMinimum = state.MinimumUnitValue;
    state.LastCommandedMaximum = state.MaximumUnitValue;
    if (element.hasAttribute(QStringLiteral("ZLASVCLastCommandedMinimum")))
        readDouble("ZLASVCLastCommandedMinimum", state.LastCommandedMinimum);
    if (element.hasAttribute(QStringLiteral("ZLASVCLastCommandedMaximum")))
        readDouble("ZLASVCLastCommandedMaximum", state.LastCommandedMaximum);
    mState = state;
    // Sends the restored range through the usual checks and, if it is accepted, rebuilds the table
    // and the first division for it. The state must be assigned before this, since the call works
    // on mState.
    SetUnitMinimumAndMaximumValues(state.MinimumUnitValue, state.MaximumUnitValue);
}
