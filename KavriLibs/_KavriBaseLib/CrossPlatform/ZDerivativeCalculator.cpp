/*
 * Turns a stream of points into first or second derivatives over a sliding window of mSpan points.
 * StageDerivative appends each new point, asks PointsToUse how many points to work on, takes the
 * time from ResultTime and the slope from Slope, and drops the oldest point once the window is
 * full. For the second order, the slopes go through the same steps in mSlopeWindow. A change of
 * algorithm, order or span ends in Reset, which empties both windows and fits the span to the
 * algorithm. After the last point, repeated Finalize calls draw results from the points left until
 * one returns false.
 */
#include "ZDerivativeCalculator.h"

#include <QDebug>

#include <algorithm>

// The weights mirror each other with opposite signs around a zero centre, so a constant y cancels
// out. For y = x at 0 to 4 the sum is (-8 + 24 - 4) / 12 = 1, the slope.
const double ZDerivativeCalculator::SavitskyGolay1st5[5] = {1.0 / 12, -8.0 / 12, 0.0, 8.0 / 12, -1.0 / 12};
const double ZDerivativeCalculator::SavitskyGolay1st7[7] = {22.0 / 252, -67.0 / 252, -58.0 / 252, 0.0,
                                                            58.0 / 252, 67.0 / 252,  -22.0 / 252};
const double ZDerivativeCalculator::SavitskyGolay1st9[9] = {86.0 / 1188,   -142.0 / 1188, -193.0 / 1188,
                                                            -126.0 / 1188, 0.0,           126.0 / 1188,
                                                            193.0 / 1188,  142.0 / 1188,  -86.0 / 1188};
const double ZDerivativeCalculator::SavitskyGolay1st11[11] = {
    300.0 / 5148, -294.0 / 5148, -532.0 / 5148, -503.0 / 5148, -296.0 / 5148, 0.0,
    296.0 / 5148, 503.0 / 5148,  532.0 / 5148,  294.0 / 5148,  -300.0 / 5148};
const double ZDerivativeCalculator::SavitskyGolay1st13[13] = {
    1133.0 / 24024, -660.0 / 24024, -1578.0 / 24024, -1796.0 / 24024, -1489.0 / 24024, -832.0 / 24024, 0.0,
    832.0 / 24024,  1489.0 / 24024, 1796.0 / 24024,  1578.0 / 24024,  660.0 / 24024,   -1133.0 / 24024};

namespace
{
// Limits that ForceSpanRange applies to a requested span; both ends are inclusive.
struct SpanRule
{
    int minimum;
    int maximum;
    bool odd;
};

SpanRule RuleFor(ZDerivativeAlgorithm::Enum algorithm)
{
    switch (algorithm)
    {
    case ZDerivativeAlgorithm::KavriLegacy:
        return {2, ZDerivativeCalculator::kMaxSpan, true};
    case ZDerivativeAlgorithm::Averaging:
        return {2, ZDerivativeCalculator::kMaxSpan, false};
    // The range matches the weight tables, which exist for 5, 7, 9, 11 and 13 points.
    case ZDerivativeAlgorithm::SavitskyGolay:
        return {5, 13, true};
    case ZDerivativeAlgorithm::Kavri:
        return {3, 13, true};
    case ZDerivativeAlgorithm::KavriCalculatorLegacy:
    default:
        return {3, ZDerivativeCalculator::kMaxSpan, false};
    }
}

// A count without a case gets the five-point table, so callers must pass an odd count from 5 to
// 13.
const double* SavitskyGolayTable(int points)
{
    switch (points)
    {
    case 7:
        return ZDerivativeCalculator::SavitskyGolay1st7;
    case 9:
        return ZDerivativeCalculator::SavitskyGolay1st9;
    case 11:
        return ZDerivativeCalculator::SavitskyGolay1st11;
    case 13:
        return ZDerivativeCalculator::SavitskyGolay1st13;
    default:
        return ZDerivativeCalculator::SavitskyGolay1st5;
    }
}
} // namespace

int ForceSpanRange(ZDerivativeAlgorithm::Enum algorithm, int span)
{
    const SpanRule rule = RuleFor(algorithm);
    int result = qBound(rule.minimum, span, rule.maximum);
    // Setting the lowest bit lifts an even number to the next odd one: for Savitsky-Golay a
    // requested 6 becomes 7.
    if (rule.odd && (span % 2) == 0)
    {
        result |= 1;
    }
    if (result != span)
    {
        qDebug().noquote() << QStringLiteral("%1 Forcing span = %2")
                                  .arg(ZDerivativeCalculator::GetDerivativeString(algorithm))
                                  .arg(result);
    }
    return result;
}

ZDerivativeCalculator::ZDerivativeCalculator() = default;

ZDerivativeCalculator::~ZDerivativeCalculator() = default;

// Setting the current algorithm again keeps the collected points. A span narrowed by Reset stays
// narrowed: Averaging with 21, switched to Savitsky-Golay and back, ends with 13.
void ZDerivativeCalculator::SetDerivativeAlgorithm(ZDerivativeAlgorithm::Enum algorithm)
{
    if (algorithm != mAlgorithm)
    {
        mAlgorithm = algorithm;
        Reset();
    }
}

void ZDerivativeCalculator::SetDerivativeOrder(ZDerivativeOrder::Enum order)
{
    if (order != mOrder)
    {
        mOrder = order;
        Reset();
    }
}

void ZDerivativeCalculator::SetDerivativeSpan(int span)
{
    if (span >= 2 && span != mSpan)
    {
        mSpan = span;
        mCenterOffset = (mForceAlignment && (span % 2) != 0) ? span / 2 : 0;
    }
    // Runs even when the span was ignored or unchanged, so every call discards the points
    // collected so far.
    Reset();
}

// Keeps the collected points, since only the x of later results depends on it. An even span has no
// centre point; its offset of 0 makes ResultTime use the midpoint between first and last x.
void ZDerivativeCalculator::SetForceAlignment(bool on)
{
    mForceAlignment = on;
    mCenterOffset = (on && (mSpan % 2) != 0) ? mSpan / 2 : 0;
}

void ZDerivativeCalculator::SetEnablePrefill(bool on)
{
    mPrefillEnabled = on;
}

void ZDerivativeCalculator::Window::MoveToFront()
{
    // The ranges may overlap; copying forward works because the destination lies before the
    // source.
    std::copy(mPoints + mBegin, mPoints + mEnd, mPoints);
    mEnd -= mBegin;
    mBegin = 0;
}

void ZDerivativeCalculator::Reset()
{
    mWindow.Clear();
    mSlopeWindow.Clear();
    // The span is settled before the weights are looked up, as the table has to have exactly mSpan
    // entries.
    mSpan = ForceSpanRange(mAlgorithm, mSpan);
    mWeights = (mAlgorithm == ZDerivativeAlgorithm::SavitskyGolay) ? SavitskyGolayTable(mSpan) : nullptr;
    mSavedSpan = 0;
}

QString ZDerivativeCalculator::GetDerivativeString(ZDerivativeAlgorithm::Enum algorithm)
{
    switch (algorithm)
    {
    case ZDerivativeAlgorithm::KavriLegacy:
        return QStringLiteral("Kavri Legacy");
    case ZDerivativeAlgorithm::Averaging:
        return QStringLiteral("Averaging");
    case ZDerivativeAlgorithm::SavitskyGolay:
        return QStringLiteral("Savitsky-Golay");
    case ZDerivativeAlgorithm::Kavri:
        return QStringLiteral("Kavri");
    case ZDerivativeAlgorithm::KavriCalculatorLegacy:
        return QStringLiteral("Kavri Calculator Legacy");
    default:
        return QStringLiteral("unknown");
    }
}

bool ZDerivativeCalculator::CalculateDerivative(const ZPointEx<double>& in, ZPointEx<double>& out)
{
    if (mOrder != ZDerivativeOrder::SecondDerivative)
    {
        return StageDerivative(mWindow, in, out);
    }
    // The second stage runs only when the first gives a slope. With span 3 and no pre-fill, the
    // first slope comes at point 3 and the first second derivative at point 5.
    ZPointEx<double> slope;
    return StageDerivative(mWindow, in, slope) && StageDerivative(mSlopeWindow, slope, out);
}

bool ZDerivativeCalculator::StageDerivative(Window& window, const ZPointEx<double>& in, ZPointEx<double>& out)
{
    window.Append(in);
    const int n = window.Size();
    const int m = PointsToUse(n);
    if (m == 0)
    {
        return false;
    }

    const ZPointEx<double>* p = window.Data();
    // Written before the slope is known, so out.x may have changed even when the result is false.
    out.x = ResultTime(p, m);
    const bool produced = Slope(p, m, out.y);
    // Once the window is full, the oldest point goes on every way out, so it never outgrows the span.
    if (n >= mSpan)
    {
        window.RemoveFirst();
    }
    return produced;
}

// The whole span once the window holds it; before that, while pre-filling, every window of the span's parity.
int ZDerivativeCalculator::PointsToUse(int n) const
{
    if (n >= mSpan)
    {
        return mSpan;
    }
    if (!mPrefillEnabled)
    {
        return 0;
    }
    // Windows of the other parity are skipped. Pre-filling a span of 5 uses 3 points, gives
    // nothing at 4, then uses all 5.
    if ((mSpan % 2) != 0)
    {
        return (n < 3 || (n % 2) == 0) ? 0 : n;
    }
    return (n < 2 || (n % 2) != 0) ? 0 : n;
}

double ZDerivativeCalculator::ResultTime(const ZPointEx<double>* p, int m) const
{
    const double midX = (p[0].x + p[m - 1].x) * 0.5;
    if (mCenterOffset < 1)
    {
        return midX;
    }
    // The stored offset belongs to the full span; a shorter window (pre-fill, Finalize) uses its own centre.
    const int fullSpan = mSavedSpan != 0 ? mSavedSpan : mSpan;
    // With alignment on, a full span of 5 has offset 2 and reports the x of its third point, even
    // if the points are unevenly spaced.
    if (m == fullSpan && mCenterOffset < m)
    {
        return p[mCenterOffset].x;
    }
    return (m % 2) != 0 ? p[m / 2].x : midX;
}

bool ZDerivativeCalculator::Slope(const ZPointEx<double>* p, int m, double& slope) const
{
    const int span = mSpan;
    const int h = m / 2;
    // The mean distance between points; Averaging and Savitsky-Golay rely on it and so expect
    // evenly spaced x. PointsToUse hands out 0 or at least 2 points, so m - 1 is not zero here.
    const double spacing = (p[m - 1].x - p[0].x) / (m - 1);
    switch (mAlgorithm)
    {
    case ZDerivativeAlgorithm::Averaging:
    {
        // Mean of the upper half minus mean of the lower half, over the distance between their
        // centres. An odd window counts its middle point in both halves: for y = 1, 2, 5 at
        // spacing 1 that is 3.5 - 1.5 = 2.
        const int k = (m + 1) / 2;
        const int lowerEnd = (m % 2) != 0 ? h : h - 1;
        double upperSum = 0.0;
        for (int i = h; i < m; ++i)
        {
            upperSum += p[i].y;
        }
        double lowerSum = 0.0;
        for (int i = 0; i <= lowerEnd; ++i)
        {
            lowerSum += p[i].y;
        }
        slope = (upperSum / k - lowerSum / k) / (h * spacing);
        return true;
    }
    case ZDerivativeAlgorithm::SavitskyGolay:
    {
        if (m < 5 || m > 13 || (span % 2) == 0 || (m % 2) == 0)
        {
            return false;
        }
        // The table of the points present: the span's table on fewer points is no derivative.
        const double* weights = (m == span && mWeights != nullptr) ? mWeights : SavitskyGolayTable(m);
        double sum = 0.0;
        for (int i = 0; i < m; ++i)
        {
            sum += weights[i] * p[i].y;
        }
        slope = sum / spacing;
        return true;
    }
    case ZDerivativeAlgorithm::Kavri:
    {
        if (m < 3 || m > 13 || (span % 2) == 0 || (m % 2) == 0)
        {
            return false;
        }
        double sum = 0.0;
        for (int j = 1; j <= h; ++j)
        {
            // Slopes between points equally far from the centre, each using its real x distance.
            // The innermost pair weighs most: with 5 points the weights are 2 and 1, and the sum
            // is divided by 3.
            sum += (h + 1 - j) * (p[h + j].y - p[h - j].y) / (p[h + j].x - p[h - j].x);
        }
        slope = sum / (h * (h + 1) / 2.0);
        return true;
    }
    case ZDerivativeAlgorithm::KavriCalculatorLegacy:
    {
        double numerator = 0.0;
        double denominator = 0.0;
        for (int i = 0; i < m; ++i)
        {
            // Regression on distances from the middle point. With x = 0, 1, 2 and y = 5, 7, 9 the
            // distances are -1, 0, 1, giving (-5 + 9) / 2 = 2.
            const double d = p[i].x - p[h].x;
            numerator += p[i].y * d;
            denominator += d * d;
        }
        slope = numerator / denominator;
        return true;
    }
    case ZDerivativeAlgorithm::KavriLegacy:
    default:
        slope = (p[m - 1].y - p[0].y) / (p[m - 1].x - p[0].x);
        return true;
    }
}

// Gives at most one point per call. For the second order with Averaging and span 7, the first call
// feeds one more slope into the full-span second stage, and the next two shrink that stage to 5
// and then 3 slopes.
bool ZDerivativeCalculator::Finalize(ZPointEx<double>& out)
{
    if (mOrder != ZDerivativeOrder::SecondDerivative)
    {
        return StageFinalize(mWindow, kFinalizeMinimum, out);
    }
    // The first stage's leftover slopes go on through the second stage, which then gives up its own.
    ZPointEx<double> slope;
    while (StageFinalize(mWindow, kSecondOrderFinalizeMinimum, slope))
    {
        if (StageDerivative(mSlopeWindow, slope, out))
        {
            return true;
        }
    }
    return StageFinalize(mSlopeWindow, kFinalizeMinimum, out);
}

bool ZDerivativeCalculator::StageFinalize(Window& window, int minimum, ZPointEx<double>& out)
{
    if (window.Size() < minimum)
    {
        return false;
    }
    // A full window rests at span - 1 points, so dropping one restores the parity of the span.
    // Span 7 rests at 6 and is finalized with 5 points, then 3.
    window.RemoveFirst();
    mSavedSpan = mSpan;
    mSpan = window.Size();
    // The newest point is taken off only because StageDerivative appends its input again. The
    // window then reaches the reduced mSpan, counts as full and loses its oldest point, so each
    // call uses up two points.
    const ZPointEx<double> newest = window.TakeLast();
    // Reports what the calculation gave: a window no algorithm can use yields no point.
    const bool produced = StageDerivative(window, newest, out);
    // Must be restored on success and failure alike: later points and the second stage work with
    // the full span.
    mSpan = mSavedSpan;
    mSavedSpan = 0;
    return produced;
}
