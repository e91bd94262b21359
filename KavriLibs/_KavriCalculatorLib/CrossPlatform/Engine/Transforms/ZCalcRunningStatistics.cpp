/*
 * Computes statistics that build up over a column, such as count, sum, extremes and standard
 * deviation. The indexed EvaluateTransform of ZCalcFunctionTransformWD is the gate: AcceptRow lets
 * rows through only in sequence and restarts the state at row 0, then the two-argument
 * EvaluateTransform adds the point and writes the result. Going back to an earlier row therefore
 * means recalculating from row 0. ZCalcFirstTransform replaces the gate, because after row 0 its
 * result no longer depends on order.
 */
#include "ZCalcAverageTransform.h"
#include "ZCalcChangeFilterTransform.h"
#include "ZCalcCountTransform.h"
#include "ZCalcFirstTransform.h"
#include "ZCalcMaximumTransform.h"
#include "ZCalcMinimumTransform.h"
#include "ZCalcPeakAmpTransform.h"
#include "ZCalcStandardDeviationTransform.h"
#include "ZCalcSumTransform.h"
#include "ZDataPoint2D.h"
#include <cfloat>
#include <cmath>

using namespace ZCalcParserLib;

namespace
{
// A usable y replaces the kept extreme when it goes beyond it (by more than the tolerance) or when
// nothing is kept yet.
void KeepExtreme(ZDataValue& kept, const ZDataValue& y, bool smallest)
{
    if (!y.IsValidNumber())
        return;
    if (kept.IsEmpty() || (smallest ? y < kept : y > kept))
        kept = y;
}

ZDataValue NumberOf(const ZDataValue& value)
{
    return ZDataValue(value.GetRealOrNaN());
}
} // namespace

// mNextRow is the row expected next, 0 before the first one. After rows 0 to 4 it is 5: asking for
// row 3 demands a restart from 0, since the accumulated state cannot be wound back, while row 5
// simply carries on.
bool ZCalcFunctionTransformWD::TransformRequiresRecalculationFromIndex(unsigned int index,
                                                                       unsigned int& fromIndex)
{
    const unsigned int next = mNextRow.load(std::memory_order_relaxed);
    if (next == 0 || next <= index)
        return false;
    fromIndex = 0;
    return true;
}

// Row 0 is accepted at any time and clears the state; another row must directly follow the last
// accepted one. A refused row changes neither the state nor mNextRow, so a repeated row is not
// added twice.
bool ZCalcFunctionTransformWD::AcceptRow(unsigned int index)
{
    if (index == 0)
        InitializeTransform();
    else if (index != mNextRow.load(std::memory_order_relaxed))
        return false;
    mNextRow.store(index + 1, std::memory_order_relaxed);
    return true;
}

int ZCalcFunctionTransformWD::EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    return AcceptRow(index) ? EvaluateTransform(in, out) : RowOutOfOrder;
}

ZCalcFirstTransform::ZCalcFirstTransform() : ZCalcFunctionTransformWD(FuncFirst)
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcFirstTransform::Clone() const
{
    return std::make_unique<ZCalcFirstTransform>();
}

void ZCalcFirstTransform::InitializeTransform()
{
    mHaveFirst = false;
    mFirst.SetEmpty();
}

// Only row 0 supplies the result, so asking for a later row never forces earlier ones to be
// evaluated again.
bool ZCalcFirstTransform::TransformRequiresRecalculationFromIndex(unsigned int index, unsigned int& fromIndex)
{
    if (index != 0)
        return false;
    fromIndex = 0;
    return true;
}

// Does not go through AcceptRow: row 0 stores its y, usable or not, and later rows may then repeat
// or come in any order.
int ZCalcFirstTransform::EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    if (index == 0)
    {
        mHaveFirst = true;
        mFirst = in.y;
    }
    return EvaluateTransform(in, out);
}

int ZCalcFirstTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    out.x = in.x;
    out.y = mFirst;
    return HasValue;
}

ZCalcCountTransform::ZCalcCountTransform() : ZCalcFunctionTransformWD(FuncCount)
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcCountTransform::Clone() const
{
    return std::make_unique<ZCalcCountTransform>();
}

void ZCalcCountTransform::InitializeTransform()
{
    mCount = 0;
}

int ZCalcCountTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    // Counts rows, not usable values: y is not looked at.
    ++mCount;
    out.x = in.x;
    out.y = ZDataValue(double(mCount));
    return HasValue;
}

ZCalcMinimumTransform::ZCalcMinimumTransform() : ZCalcFunctionTransformWD(FuncMin)
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcMinimumTransform::Clone() const
{
    return std::make_unique<ZCalcMinimumTransform>();
}

void ZCalcMinimumTransform::InitializeTransform()
{
    mSmallest.SetEmpty();
}

int ZCalcMinimumTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    KeepExtreme(mSmallest, in.y, true);
    out.x = in.x;
    out.y = NumberOf(mSmallest);
    return HasValue;
}

ZCalcMaximumTransform::ZCalcMaximumTransform() : ZCalcFunctionTransformWD(FuncMax)
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcMaximumTransform::Clone() const
{
    return std::make_unique<ZCalcMaximumTransform>();
}

void ZCalcMaximumTransform::InitializeTransform()
{
    mLargest.SetEmpty();
}

int ZCalcMaximumTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    KeepExtreme(mLargest, in.y, false);
    out.x = in.x;
    out.y = NumberOf(mLargest);
    return HasValue;
}

ZCalcSumTransform::ZCalcSumTransform() : ZCalcFunctionTransformWD(FuncSum)
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcSumTransform::Clone() const
{
    return std::make_unique<ZCalcSumTransform>();
}

void ZCalcSumTransform::InitializeTransform()
{
    // Has to be a real 0, because an empty sum stays empty whatever is added to it.
    mSum = ZDataValue(0.0);
}

int ZCalcSumTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    mSum += in.y;
    out.x = in.x;
    out.y = mSum;
    return HasValue;
}

ZCalcAverageTransform::ZCalcAverageTransform() : ZCalcFunctionTransformWD(FuncAvg)
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcAverageTransform::Clone() const
{
    return std::make_unique<ZCalcAverageTransform>();
}

void ZCalcAverageTransform::InitializeTransform()
{
    mCount = 0;
    mSum = ZDataValue(0.0);
}

int ZCalcAverageTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    ++mCount;
    mSum += in.y;
    out.x = in.x;
    // The divisor is the number of rows so far, the current one included: 2, 4, 9 give 2, 3, 5.
    out.y = mSum / double(mCount);
    return HasValue;
}

ZCalcStandardDeviationTransform::ZCalcStandardDeviationTransform() : ZCalcFunctionTransformWD(FuncStddev)
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcStandardDeviationTransform::Clone() const
{
    return std::make_unique<ZCalcStandardDeviationTransform>();
}

void ZCalcStandardDeviationTransform::InitializeTransform()
{
    mCount = 0;
    mSum = ZDataValue(0.0);
    mSumOfSquares = ZDataValue(0.0);
}

int ZCalcStandardDeviationTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    mSum += in.y;
    mSumOfSquares += ZDataValue::Sq(in.y);
    ++mCount;
    out.x = in.x;
    // With one row the divisor mCount - 1 would be 0, so the first result is set to 0. After that
    // the squared deviations come from the two sums: 2, 4, 6 have the sum 12 and the squares 56,
    // so (56 - 144 / 3) / 2 = 4 and the result is 2.
    if (mCount < 2)
        out.y = ZDataValue(0.0);
    else
        out.y = ZDataValue::Sqrt((mSumOfSquares - mSum * mSum / double(mCount)) / double(mCount - 1));
    return HasValue;
}

ZCalcPeakAmpTransform::ZCalcPeakAmpTransform(double width)
    : ZCalcFunctionTransformWD(FuncPeakamp), mWidth(width)
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcPeakAmpTransform::Clone() const
{
    return std::make_unique<ZCalcPeakAmpTransform>(mWidth);
}

void ZCalcPeakAmpTransform::InitializeTransform()
{
    mWindowStart = 0.0;
    // The limits start inside out so that the first usable y replaces both of them. They are not
    // left empty, as min and max leave theirs.
    mSmallest = ZDataValue(DBL_MAX);
    mLargest = ZDataValue(-DBL_MAX);
}

int ZCalcPeakAmpTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    // The row enters the window before the width is tested, so the row that closes a window counts
    // for that window and not for the next.
    KeepExtreme(mSmallest, in.y, true);
    KeepExtreme(mLargest, in.y, false);
    out = in;
    // The first window starts at x 0 and each later one at the x that closed the last. With width
    // 10, rows at x 0, 6, 12 and y 1, 5, 3 give (5 - 1) / 2 = 2 at x 12, and the next window
    // closes at 22 or later. The negated test keeps a NaN distance from closing a window.
    if (!(in.x.GetValue() - mWindowStart >= mWidth))
        return NoValue;
    out.y = ZDataValue((mLargest - mSmallest).GetRealOrNaN() / 2.0);
    mWindowStart = in.x.GetValue();
    mSmallest = ZDataValue(DBL_MAX);
    mLargest = ZDataValue(-DBL_MAX);
    return HasValue;
}

ZCalcChangeFilterTransform::ZCalcChangeFilterTransform(double change)
    : ZCalcFunctionTransformWD(FuncChgfilter),
      mThreshold(change == 0.0 ? 2.220446049250313e-16 : std::fabs(change))
{
    InitializeTransform();
}

std::unique_ptr<ZCalcFunctionBaseTransform> ZCalcChangeFilterTransform::Clone() const
{
    // mThreshold is already positive, so the constructor takes it over unchanged.
    return std::make_unique<ZCalcChangeFilterTransform>(mThreshold);
}

void ZCalcChangeFilterTransform::InitializeTransform()
{
    mHaveLast = false;
}

int ZCalcChangeFilterTransform::EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out)
{
    if (mHaveLast)
    {
        // The comparison is with the last row that passed, not the row before, so a slow drift
        // still gets through: with threshold 1, the values 5, 5.6, 6.2 keep 5 and 6.2. An empty
        // difference counts as no change and drops the row, while NaN fails the <= test and lets
        // it pass.
        const ZDataValue difference = mLast - in.y;
        const double change = difference.IsEmpty() ? 0.0 : difference.GetRealOrNaN();
        if (std::fabs(change) <= mThreshold)
            return NoValue;
    }
    mLast = in.y;
    mHaveLast = true;
    out = in;
    return HasValue;
}
