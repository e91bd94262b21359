/*
 * Evaluates the functions whose result for a row depends on that row alone: testing, clamping or
 * dropping by value, shifting time, and picking rows by value or number. Each EvaluateTransform
 * first copies the input point to the output, then replaces x or y where needed. The return code
 * tells whether the row is kept (HasValue) or left out (NoValue).
 */
#include "ZCalcFilterTransform.h"
#include "ZCalcInRangeTransform.h"
#include "ZCalcIndexedTransform.h"
#include "ZCalcTimeAtValueTransform.h"
#include "ZCalcTimeFilterTransform.h"
#include "ZCalcTimeofTransform.h"
#include "ZDataPoint2D.h"
#include <cmath>

using namespace ZCalcParserLib;

ZCalcInRangeTransform::ZCalcInRangeTransform(double low, double high)
    : ZCalcFunctionTransform(FuncInrange), mLow(low), mHigh(high)
{
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcInRangeTransform::Clone() const
{
    return std::make_unique<ZCalcInRangeTransform>(mLow.GetValue(), mHigh.GetValue());
}

int ZCalcInRangeTransform::EvaluateTransform(unsigned int, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    out = in;
    // Both bounds count as inside: with 2 and 5, a y of 5 gives 1 and 6 gives 0. An unusable y
    // passes through as it is instead of becoming 0.
    if (in.y.IsValidNumber())
        out.y = ZDataValue((in.y < mLow || in.y > mHigh) ? 0.0 : 1.0);
    return HasValue;
}

ZCalcFilterTransform::ZCalcFilterTransform(FuncType type, double low, double high, bool filter)
    : ZCalcFunctionTransform(type), mFilter(filter), mLow(low), mHigh(high)
{
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcFilterTransform::Clone() const
{
    return std::make_unique<ZCalcFilterTransform>(GetFunctionType(), mLow.GetValue(), mHigh.GetValue(),
                                                  mFilter);
}

int ZCalcFilterTransform::EvaluateTransform(unsigned int, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    out = in;
    if (!in.y.IsValidNumber())
        return HasValue;
    // With mFilter set a row outside the bounds is dropped, otherwise its y is clamped to the
    // nearer bound: for 0 and 10, a y of 12 gives NoValue or 10.
    if (mFilter)
        return (in.y < mLow || in.y > mHigh) ? NoValue : HasValue;
    if (in.y < mLow)
        out.y = ZDataValue(mLow.GetValue());
    else if (in.y > mHigh)
        out.y = ZDataValue(mHigh.GetValue());
    return HasValue;
}

ZCalcTimeFilterTransform::ZCalcTimeFilterTransform(double start)
    : ZCalcFunctionTransform(FuncTimefilter), mStart(start)
{
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcTimeFilterTransform::Clone() const
{
    return std::make_unique<ZCalcTimeFilterTransform>(mStart.GetValue());
}

int ZCalcTimeFilterTransform::EvaluateTransform(unsigned int, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    out = in;
    // A row exactly at the start is kept: with a start of 5, x 5 becomes 0 and x 7.5 becomes 2.5.
    if (!(in.x >= mStart))
        return NoValue;
    out.x = in.x - mStart;
    return HasValue;
}

ZCalcTimeAtValueTransform::ZCalcTimeAtValueTransform(double target)
    : ZCalcFunctionTransform(FuncTimeAtValue), mTarget(target)
{
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcTimeAtValueTransform::Clone() const
{
    return std::make_unique<ZCalcTimeAtValueTransform>(mTarget);
}

int ZCalcTimeAtValueTransform::EvaluateTransform(unsigned int, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    out = in;
    if (!in.y.IsValidNumber())
        return NoValue;
    // The tolerance is relative to the target: 200 accepts values within 0.002, while 0 leaves
    // only an exact match.
    if (std::fabs(mTarget - in.y.GetValue()) > std::fabs(mTarget) * 1e-5)
        return NoValue;
    out.y = in.x;
    return HasValue;
}

ZCalcIndexedTransform::ZCalcIndexedTransform(bool value, double rowNumber)
    : ZCalcFunctionTransform(value ? FuncValueAt : FuncTimeAt), mValue(value), mWantedRow(rowNumber - 1.0)
{
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcIndexedTransform::Clone() const
{
    // mWantedRow counts from 0, so 1 is added back for the constructor to subtract again.
    return std::make_unique<ZCalcIndexedTransform>(mValue, mWantedRow + 1.0);
}

int ZCalcIndexedTransform::EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    out = in;
    if (index == 0 && !mFound)
        mCaptured.SetEmpty();
    // valueAt(3, data) answers at index 2 alone; a fractional row number, or one below 1, matches
    // no index.
    if (double(index) != mWantedRow)
        return NoValue;
    mFound = true;
    mCaptured = mValue ? in.y : in.x;
    out.y = mCaptured;
    return HasValue;
}

ZCalcTimeofTransform::ZCalcTimeofTransform() : ZCalcFunctionTransform(FuncTimeof) {}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcTimeofTransform::Clone() const
{
    return std::make_unique<ZCalcTimeofTransform>();
}

int ZCalcTimeofTransform::EvaluateTransform(unsigned int, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    out = in;
    out.y = in.x;
    return HasValue;
}
