/*
 * Computes look-back functions over a data column: integral, derivative, previous and difference,
 * block average, and wave measures taken from crest to crest. An indexed entry checks the row
 * order and hands the row to the class's own method, which adds it to mHistory and answers NoValue
 * until enough rows are held. Integral and derivative need the row's independent value and work in
 * the overload with x; the others do without it. Results accumulate in the instance, so
 * InitializeTransform has to clear whatever a pass leaves behind.
 */
#include "ZCalcAverageFilterTransform.h"
#include "ZCalcDerivativeTransform.h"
#include "ZCalcIntegralTransform.h"
#include "ZCalcPreviousTransform.h"
#include "ZCalcWaveTransform.h"
#include "ZDataPoint2D.h"
#include <cfloat>
#include <cmath>
#include <limits>

using namespace ZCalcParserLib;

namespace
{
// The state byte and the preview flag: what a history result keeps of its inputs' attributes.
ZDataValue Reduced(ZDataValue value)
{
    value.SetAttributes(value.GetState() | (value.GetFlags() & ZDataValue::PreviewFlag));
    return value;
}

// The number a point gives the derivative calculator: none for an empty or imaginary value, infinities
// held at the largest doubles.
double DerivativeInput(const ZDataValue& value)
{
    if (value.IsEmpty() || value.IsImaginary())
        return std::numeric_limits<double>::quiet_NaN();
    const double number = value.GetValue();
    if (std::isinf(number))
        return number > 0 ? DBL_MAX : -DBL_MAX;
    return number;
}
} // namespace

ZCalcFunctionTransformWHP::ZCalcFunctionTransformWHP(FuncType type, unsigned long span)
    : ZCalcFunctionTransformWD(type)
{
    mHistory.SetHistorySpan(span);
}

int ZCalcFunctionTransformWHP::EvaluateTransform(unsigned int index, const ZDataValue& x,
                                                 const ZDataPoint2D& in, ZDataPoint2D& out)
{
    // A refused row returns before the history is touched, so the stored rows stay consecutive.
    return AcceptRow(index) ? EvaluateTransform(x, in, out) : RowOutOfOrder;
}

// The transforms that define only the version without x are reached through here; integral and
// derivative replace this one.
int ZCalcFunctionTransformWHP::EvaluateTransform(const ZDataValue&, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    return EvaluateTransform(in, out);
}

ZCalcIntegralTransform::ZCalcIntegralTransform() : ZCalcFunctionTransformWHP(FuncIntegral, 2)
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcIntegralTransform::Clone() const
{
    return std::make_unique<ZCalcIntegralTransform>();
}

void ZCalcIntegralTransform::InitializeTransform()
{
    ZCalcFunctionTransformWHP::InitializeTransform();
    // The area outlives the two-row history, so without its own reset a new pass would continue
    // the old total.
    mArea = ZDataValue(0.0);
}

int ZCalcIntegralTransform::EvaluateTransform(const ZDataPoint2D&, ZDataPoint2D&)
{
    return IndependentValueMissing;
}

int ZCalcIntegralTransform::EvaluateTransform(const ZDataValue& x, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    // The first row only fills the history, since a trapezoid needs two. Points (0, 2) and (1, 4)
    // then add 1 * 6 / 2 = 3.
    if (!mHistory.AddHistoryPoint(in, x))
        return NoValue;
    HistoryPoint previous;
    mHistory.GetPreviousPoint(1, previous);
    // The result sits midway between the two rows' independent values, while the trapezoid's width
    // comes from the points' own x.
    out.x = (previous.z + x) / 2.0;
    // The area is a running data-value sum: one empty row leaves it empty from then on.
    mArea += (in.x - previous.x) * (in.y + previous.y) / 2.0;
    out.y = mArea;
    return HasValue;
}

// The history span is set in the body because it comes from the calculator, a member constructed
// only after the base.
ZCalcDerivativeTransform::ZCalcDerivativeTransform(int span)
    : ZCalcFunctionTransformWHP(FuncDerivative, 0), mSpan(span)
{
    mCalculator.SetDerivativeAlgorithm(ZDerivativeAlgorithm::Averaging);
    mCalculator.SetDerivativeSpan(span);
    mCalculator.SetEnablePrefill(false);
    mCalculator.SetForceAlignment(false);
    // The calculator bounds its window; the history follows it, so the result sits at that window's
    // middle rather than at the middle of a longer span it never averaged.
    mHistory.SetHistorySpan(static_cast<unsigned long>(mCalculator.GetDerivativeSpan()));
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcDerivativeTransform::Clone() const
{
    // Passes the requested span, not the bounded one, so the clone's calculator bounds it again in
    // the same way.
    return std::make_unique<ZCalcDerivativeTransform>(mSpan);
}

void ZCalcDerivativeTransform::InitializeTransform()
{
    ZCalcFunctionTransformWHP::InitializeTransform();
    // History and calculator slide together; clearing only one would pair a slope with another
    // window's x.
    mCalculator.Reset();
}

int ZCalcDerivativeTransform::EvaluateTransform(const ZDataPoint2D&, ZDataPoint2D&)
{
    return IndependentValueMissing;
}

int ZCalcDerivativeTransform::EvaluateTransform(const ZDataValue& x, const ZDataPoint2D& in,
                                                ZDataPoint2D& out)
{
    // Both windows take the row before any return. Skipping the calculator while the history fills
    // would leave them holding different rows.
    const bool full = mHistory.AddHistoryPoint(in, x);
    ZPointEx<double> slope;
    const bool computed = mCalculator.CalculateDerivative(
        ZPointEx<double>(DerivativeInput(in.x), DerivativeInput(in.y)), slope);
    HistoryPoint oldest;
    // The oldest row lies span - 1 places back. For a span of 0 the subtraction wraps to the
    // largest unsigned value and the lookup answers false.
    if (!computed || !full || !mHistory.GetPreviousPoint(mHistory.GetHistorySpan() - 1, oldest))
        return NoValue;
    // A window holding a row without a number has no slope: empty rather than a NaN that passes for data.
    if (std::isnan(slope.y))
        out.y = ZDataValue();
    else
        out.y = ZDataValue::MakeRaw(ZDataValue::StateReal |
                                        (mHistory.CompositeHistoryAttributes() & ZDataValue::PreviewFlag),
                                    slope.y);
    // Independent values 0, 1 and 2 in a span of 3 place the slope at (0 + 2) / 2 = 1.
    out.x = (oldest.z + x) / 2.0;
    return HasValue;
}

// The span counts the current row too: a distance of 2 holds three rows, so rows 0 and 1 have no
// value and row 2 reads row 0.
ZCalcPreviousTransform::ZCalcPreviousTransform(unsigned int distance, bool difference)
    : ZCalcFunctionTransformWHP(difference ? FuncDiff : FuncPrevious, distance + 1UL), mDistance(distance),
      mDifference(difference)
{
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcPreviousTransform::Clone() const
{
    return std::make_unique<ZCalcPreviousTransform>(mDistance, mDifference);
}

int ZCalcPreviousTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    if (!mHistory.AddHistoryPoint(in))
        return NoValue;
    HistoryPoint back;
    mHistory.GetPreviousPoint(mDistance, back);
    out.x = in.x;
    out.y = mDifference ? in.y - back.y : back.y;
    return HasValue;
}

ZCalcAverageFilterTransform::ZCalcAverageFilterTransform(unsigned int count)
    : ZCalcFunctionTransformWHP(FuncAvgfilter, count), mCount(count)
{
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcAverageFilterTransform::Clone() const
{
    return std::make_unique<ZCalcAverageFilterTransform>(mCount);
}

// With a count of 3, values 3, 6 and 9 at x 0, 1 and 2 give NoValue twice, then 18 / 3 = 6 at x 1.
// Clearing the history afterwards leaves the expected row number alone, so the column simply
// continues.
int ZCalcAverageFilterTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    if (!mHistory.AddHistoryPoint(in))
        return NoValue;
    ZDataValue sum = in.y;
    HistoryPoint back;
    for (unsigned int n = 1; n < mCount; ++n)
    {
        mHistory.GetPreviousPoint(n, back);
        sum += back.y;
    }
    mHistory.GetPreviousPoint(mCount - 1, back);
    out.x = (in.x + back.x) / 2.0;
    out.y = sum / double(mCount);
    // The next block starts empty.
    InitializeTransform();
    return HasValue;
}

// The first number is a percentage down from the highest value, the second a percentage up from
// the lowest. Both are also kept unscaled for Clone.
ZCalcWaveTransform::ZCalcWaveTransform(FuncType type, double a, double b, double c)
    : ZCalcFunctionTransformWHP(type, 0), mA(a), mB(b), mLowFraction(b / 100.0), mHighFraction(a / 100.0),
      mMinimumSpan(c)
{
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcWaveTransform::Clone() const
{
    return std::make_unique<ZCalcWaveTransform>(GetFunctionType(), mA, mB, mMinimumSpan);
}

void ZCalcWaveTransform::InitializeTransform()
{
    ZCalcFunctionTransformWHP::InitializeTransform();
    // Unconditional adds raised the span along with the count, and ClearHistory leaves it there.
    mHistory.SetHistorySpan(0);
    mFirstX = 0.0;
}

// Both ends are included, as the last point is added before the loop stops. Points without a valid
// number enter neither the sum nor the divisor; if none is valid the answer is 0.
double ZCalcWaveTransform::GetPeakToPeakMean(ZCalcDataHistory::Iterator first,
                                             ZCalcDataHistory::Iterator last) const
{
    double sum = 0.0;
    unsigned long count = 0;
    const ZCalcDataHistory::Iterator end = mHistory.GetEndHistoryPointIterator();
    for (ZCalcDataHistory::Iterator it = first; it != end; ++it)
    {
        if (it->y.IsValidNumber())
        {
            sum += it->y.GetValue();
            ++count;
        }
        if (it == last)
            break;
    }
    return count ? sum / double(count) : 0.0;
}

// Rescans the held history on each call that gets past the minimum span, because a new extreme
// moves both thresholds. A crest is reported only after the values drop below low behind it, so
// the result's x lies before the incoming row. For y 10, 0, 10, 0 at x 0 to 3, both percentages 20
// and a minimum span of 1, the fourth row answers x 2 with a period of 2.
int ZCalcWaveTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    const unsigned long before = mHistory.GetCount();
    mHistory.AddHistoryPointUnconditionally(in);
    const double x = in.x.GetRealOrNaN();
    if (before == 0)
    {
        // Erasing always leaves the crest in the history, so only a reset empties it and mFirstX
        // stays the x of the pass's first row.
        mFirstX = x;
        return NoValue;
    }
    if (x - mFirstX < mMinimumSpan)
        return NoValue;

    ZDataValue lowest = in.y;
    ZDataValue highest = in.y;
    HistoryPoint back;
    for (unsigned long n = 1; mHistory.GetPreviousPoint(n, back); ++n)
    {
        if (back.y < lowest)
            lowest = back.y;
        if (back.y > highest)
            highest = back.y;
        if (back.x.GetRealOrNaN() - x > mMinimumSpan)
            break;
    }
    const ZDataValue range = highest - lowest;
    // Values from 0 to 10 with both percentages 20 give low 2 and high 8. Ripples that stay
    // between the two never count as a crest or a fall.
    const ZDataValue low = Reduced(lowest + range * mLowFraction);
    const ZDataValue high = Reduced(highest - range * mHighFraction);

    bool armed = false;
    bool fell = false;
    bool rose = false;
    ZCalcDataHistory::Iterator start = mHistory.Get1stHistoryPointIterator();
    ZCalcDataHistory::Iterator peak = mHistory.GetEndHistoryPointIterator();
    ZDataValue peakY(0.0);
    ZDataValue trough(0.0);
    for (ZCalcDataHistory::Iterator it = mHistory.Get1stHistoryPointIterator();
         it != mHistory.GetEndHistoryPointIterator(); ++it)
    {
        const ZDataValue& y = it->y;
        if (!armed)
        {
            if (y > high)
            {
                start = it;
                armed = true;
            }
        }
        else if (!fell)
        {
            if (y < low)
            {
                fell = true;
                trough = y;
            }
            else if (y > high && y > start->y)
            {
                // A higher point before the fall replaces the start, so the cycle is measured from
                // the crest's top, not from where it first crossed high.
                start = it;
            }
        }
        else if (!rose)
        {
            if (y > high)
            {
                peakY = y;
                peak = it;
                rose = true;
            }
            else if (y < trough)
            {
                trough = y;
            }
        }
        else
        {
            if (y > peakY)
            {
                peakY = y;
                peak = it;
            }
            if (y < low)
            {
                // A copy, because erasing rewrites the peak iterator and the crest is still read
                // afterwards.
                const HistoryPoint crest = *peak;
                out.x = crest.x;
                // For y 10, 0, 10 from start to peak, the type other than FuncPeriod gives 10 - 20
                // / 3, about 3.33.
                out.y = Reduced(GetFunctionType() == FuncPeriod ? crest.x - start->x
                                                                : crest.y - GetPeakToPeakMean(start, peak));
                // The second crest starts the next cycle.
                const unsigned long erased = peak.Index();
                mHistory.EraseIteratedPoints(peak);
                if (crest.x.GetRealOrNaN() > mMinimumSpan)
                    return HasValue;
                // Erasing renumbers the points, so the loop's position moves down by the same
                // count: index 9 with 6 erased becomes 3.
                it = ZCalcDataHistory::Iterator(&mHistory, it.Index() - erased);
                start = mHistory.Get1stHistoryPointIterator();
            }
        }
    }
    return NoValue;
}
