/*
 * Turns a span into a set of weights and applies them to a window of rows. NotifyDataSize fits the
 * span to the data, GetNumLeftRightSuggestion then gives the window of a row, and Smooth sums that
 * window with the weights. The requested span is kept apart from the current one, so a span
 * shortened for few rows returns when more arrive. Smooth is const but refills a mutable cache, so
 * one object must not be shared by concurrent calls.
 */
#include "ZSmoothOperator.h"
#include "ZSavitskyGolayHelper.h"
#include <algorithm>
#include <cmath>

ZSmoothOperator::ZSmoothOperator()
{
    SetCurrentSmoothingSpan(kDefaultSpan, true);
}

bool ZSmoothOperator::SetSmoothingSpanAlgorithm(unsigned int span, SmoothingType type)
{
    if (span < 2 || span > kMaxSpan)
        return false;
    if (span == mRequestedSpan && !mCoefficients.empty() && type == mType)
        return true;
    const bool grow = mRequestedSpan < span;
    mRequestedSpan = span;
    mType = type;
    // Emptying the weights forces the next call to recompute them even when only the type changed
    // and the span equals the current one.
    mCoefficients.clear();
    SetCurrentSmoothingSpan(span, grow);
    return true;
}

bool ZSmoothOperator::SetCurrentSmoothingSpan(unsigned int span, bool)
{
    if (span == mCurrentSpan && !mCoefficients.empty())
        return false;
    mCurrentSpan = span;
    // An even span uses the next odd window: span 4 gives 5 rows, two on each side of the centre.
    mOddSpan = span | 1u;
    mHalfSpan = span / 2;
    ComputeCoefficients();
    return true;
}

void ZSmoothOperator::Savgol(double* c, int np, int nl, int nr)
{
    // A window of fewer rows than the polynomial has unknowns is fitted exactly by a lower order.
    const int order = std::min(kPolynomialOrder, nl + nr);
    if (np % 2 == 1)
    {
        ZSavitskyGolayHelper::savgol(c, np, nl, nr, 0, order);
        return;
    }
    // An even np is fitted one row wider, then the outermost weights are reduced. With np 4 and
    // two rows each side, c[3] and c[4] are the farthest left and right rows and are halved.
    ZSavitskyGolayHelper::savgol(c, np + 1, nl, nr, 0, order);
    const double fl = double(nl) / np;
    const double fr = double(nr) / np;
    double r = 0.0;
    if (nl > 0 && nr > 0)
    {
        r = fl * std::fabs(c[nl + 1]) + fr * std::fabs(c[nl + 2]);
        c[nl + 1] *= 1.0 - fl;
        c[nl + 2] *= 1.0 - fr;
        for (int i = 1; i <= np + 1; ++i)
            if (i != nl + 1 && i != nl + 2)
                c[i] /= 1.0 - r;
        return;
    }
    // A one-sided window drops its farthest row entirely; dividing the others by 1 - r makes up
    // for the lost weight.
    const int farthest = nl == 0 ? 2 : np + 1;
    r = c[farthest];
    c[farthest] = 0.0;
    for (int i = 1; i <= np + 1; ++i)
        if (i != farthest)
            c[i] /= 1.0 - r;
}

void ZSmoothOperator::ComputeCoefficients()
{
    const unsigned int s = mCurrentSpan;
    if (mType == SimpleAverage)
    {
        const double w = 1.0 / s;
        if (s % 2 == 1)
        {
            mCoefficients.assign(s, w);
        }
        else
        {
            // The two end rows share one weight, which keeps the window centred: span 4 gives 1/8,
            // 1/4, 1/4, 1/4, 1/8.
            mCoefficients.assign(s + 1, w);
            mCoefficients.front() = w / 2;
            mCoefficients.back() = w / 2;
        }
    }
    else
    {
        mCoefficients.assign(mOddSpan + 2, 0.0);
        Savgol(mCoefficients.data(), int(s), int(s / 2), int(s / 2));
    }
    // Smooth rejects negative sides, so -1 matches no window and the next end window is fitted
    // afresh.
    mEndLeft = -1;
    mEndRight = -1;
}

bool ZSmoothOperator::NotifyDataSize(unsigned int size)
{
    unsigned int span = mCurrentSpan;
    if (mRequestedSpan <= size)
    {
        // The window of an even span is one row longer than the span, so 10 rows cannot hold span
        // 10 and get 9.
        if (size % 2 == 0 && size == mRequestedSpan)
            span = size - 1;
        else
            span = mRequestedSpan;
    }
    else if (mType == SavitzkyGolay && size >= 3)
    {
        span = size % 2 == 1 ? size : size - 1;
    }
    else if (mType == SimpleAverage && size >= 2)
    {
        span = size;
    }
    if (span == mCurrentSpan)
        return false;
    return SetCurrentSmoothingSpan(span, false);
}

bool ZSmoothOperator::GetNumLeftRightSuggestion(int row, int size, int& left, int& right) const
{
    const int compared = int(mType == SavitzkyGolay ? mOddSpan : mCurrentSpan);
    if (compared > size)
        return false;
    // The window keeps 2h + 1 rows and slides inwards at the ends. With h 2 and 10 rows, row 0
    // gets 0 and 4, row 8 gets 3 and 1, row 9 gets 4 and 0.
    const int h = int(mHalfSpan);
    left = h;
    right = h;
    if (row < h)
    {
        left = row;
        right = 2 * h - row;
    }
    else if (row + h >= size)
    {
        const int o = row + h + 1 - size;
        left = h + o;
        right = h - o;
        if (right < 0)
        {
            left += right;
            right = 0;
        }
    }
    return true;
}

ZDataValue ZSmoothOperator::Smooth(int, int left, int right, const QVector<ZDataValue>& window) const
{
    ZDataValue result(0.0);
    if (left < 0 || right < 0 || window.size() != left + 1 + right)
        return result;
    ZDataValue centre;
    if (mType == SimpleAverage)
    {
        const int n = window.size();
        if (n > int(mCoefficients.size()))
            return result;
        centre = window[n / 2];
        for (int i = 0; i < n; ++i)
            result += window[i] * mCoefficients[size_t(i)];
    }
    else
    {
        const int np = left + right + 1;
        const double* d = mCoefficients.data();
        if (left != right || np != int(mOddSpan))
        {
            if (left != mEndLeft || right != mEndRight)
            {
                mEndCoefficients.assign(size_t(np) + 2, 0.0);
                Savgol(mEndCoefficients.data(), np, left, right);
                mEndLeft = left;
                mEndRight = right;
            }
            d = mEndCoefficients.data();
        }
        centre = window[left];
        result = window[left] * d[1];
        // Weights run outwards from the centre at d[1]: with two rows each side, the left
        // neighbours use d[2] and d[3], the right ones d[5] and d[4].
        for (int k = 1; k <= left; ++k)
            result += window[left - k] * d[1 + k];
        for (int k = 1; k <= right; ++k)
            result += window[left + k] * d[np + 1 - k];
    }
    // A flag stays only if both the sum and the centre value carry it, so a flag on a neighbour
    // alone does not mark the result.
    result.SetAttributes(result.GetState() | (result.GetFlags() & centre.GetFlags()));
    return result;
}
