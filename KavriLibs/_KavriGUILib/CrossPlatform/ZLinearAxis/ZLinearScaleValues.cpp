#include "ZLinearScaleValues.h"

#include "IScaleValueControllerOwner.h"
#include "ZDoubleHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>

ZLinearScaleValues::ZLinearScaleValues() { BuildTickSettingsTables(); }

void ZLinearScaleValues::BuildTickSettingsTables()
{
    mState.CurrentlySelectedTickSettingsIndex = 0;
    mMantissaUpperBound = 10.0;
    mMantissaLowerBound = 1.0;
    mExponentStep = 1.0;
    mTickSettings = {{0.1, 5.0}, {0.2, 4.0}, {0.5, 5.0}};
    mMinorDivisionChoices = {2.0, 4.0, 5.0, 10.0};
}

double ZLinearScaleValues::SizeOfEntry(int index) const
{
    if (index < 0 || index >= mTickSettings.size())
        index = 0;
    return std::pow(10.0, mState.UnitRangeExponent) * mTickSettings[index].first;
}

double ZLinearScaleValues::DivisionCountFor(double size) const
{
    const double first = std::floor(mState.MinimumUnitValue / size) * size;
    double count = std::ceil((mState.MaximumUnitValue - first) / size);
    // Rounding can leave the last division short of the maximum.
    if (size * count + first < mState.MaximumUnitValue)
        count += 1.0;
    return count;
}

bool ZLinearScaleValues::SetUnitMinimumAndMaximumValues(double a, double b)
{
    if (a == b)
        return false;
    mState.MinimumUnitValue = std::min(a, b);
    mState.MaximumUnitValue = std::max(a, b);
    mState.UnitRange = mState.MaximumUnitValue - mState.MinimumUnitValue;

    // A range never gets narrower than the last representable digits of its ends.
    const double largest = std::max(std::fabs(a), std::fabs(b));
    const double digits = largest < 10.0 ? 1.0 : std::min(308.0, std::floor(std::log10(largest)) + 1.0);
    const double guard = std::pow(10.0, digits) * std::numeric_limits<double>::epsilon();
    if (guard > mState.UnitRange)
    {
        mState.MaximumUnitValue += guard / 2.0;
        mState.MinimumUnitValue -= guard / 2.0;
        mState.UnitRange = mState.MaximumUnitValue - mState.MinimumUnitValue;
    }

    BuildTickSettingsTables();
    AdjustStartingDivision();
    mState.LastCommandedMinimum = mState.MinimumUnitValue;
    mState.LastCommandedMaximum = mState.MaximumUnitValue;
    return true;
}

void ZLinearScaleValues::ComputeMantissaAndExponent(double value, double& mantissa, double& exponent) const
{
    value = std::min(std::max(value, std::numeric_limits<double>::min()), std::numeric_limits<double>::max());
    double e = 0.0;
    while (value > mMantissaUpperBound)
    {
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

double ZLinearScaleValues::GetMinorDivisionChoice() const
{
    int index = mState.CurrentlySelectedMinorDivisionIndex;
    if (index < 0 || index >= mMinorDivisionChoices.size())
        index = 0;
    return mMinorDivisionChoices.isEmpty() ? mState.NumberOfMinorDivisions : mMinorDivisionChoices[index];
}

bool ZLinearScaleValues::ApplyCurrentTickSettings(int index)
{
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
        if (SizeOfEntry(i) == size)
        {
            mState.NumberOfMinorDivisions = mTickSettings[i].second;
            return;
        }
    }
}

bool ZLinearScaleValues::SetDesiredNumberOfMajorDivisions(double count)
{
    if (mState.ManuallyControlScaleSettings)
        return false;
    if (mState.MinimumUnitValue < 0.0 && mState.MaximumUnitValue > 0.0 && count <= 1.0)
        count = 5.0;
    const double target = mState.UnitRange / count;
    ComputeMantissaAndExponent(mState.UnitRange, mState.UnitRangeMantissa, mState.UnitRangeExponent);
    ApplyCurrentTickSettings(mState.CurrentlySelectedTickSettingsIndex);
    if (mState.MajorDivisionSize == target)
        return false;

    const double limit = mOwner != nullptr ? mOwner->GetMaximumMajorDivisions() : 10.0;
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
    while (mState.NumberOfMajorDivisions > limit)
        UseNextTickSettings();

    AdjustStartingDivision();
    if (mState.NumberOfMajorDivisions > 30.0 || !ZDoubleHelper::IsValid(mState.NumberOfMajorDivisions))
        mState.NumberOfMajorDivisions = 30.0;
    return true;
}

void ZLinearScaleValues::ComputeCandidates(double start, double count, double& size, double& first,
                                           double& last) const
{
    size = SizeOfEntry(mState.CurrentlySelectedTickSettingsIndex);
    first = size * start;
    last = count * size + first;
}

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
        if (tenfold != std::floor(tenfold))
            digits += 1.0;
    }
    return digits;
}

ZLinearAxisEnums::ViewableStatus ZLinearScaleValues::GetViewableStatus(double value, double first, double last)
{
    if (value > last)
        return ZLinearAxisEnums::AboveView;
    if (first > value)
        return ZLinearAxisEnums::BelowView;
    return ZLinearAxisEnums::InView;
}

ZLinearAxisEnums::ViewableStatus ZLinearScaleValues::GetRangeViewableStatus(double cmin, double cmax, double first,
                                                                            double last)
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
