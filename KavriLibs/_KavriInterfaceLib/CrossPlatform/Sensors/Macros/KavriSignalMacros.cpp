/*
 * Computes the signal kinds whose value needs more than a plain formula of one sample: rate, echo
 * distance, rotary position, thermistor temperatures and the period between peaks. Each CalcProc
 * takes input 0, gives up with an invalid point when that input is missing or invalid, and
 * otherwise sets the point and its validity. Rate, echo, rotary and period macros carry state from
 * sample to sample, so ResetMacro has to run before a new series. The sample period comes from the
 * class-wide evaluation state and must be current before each pass.
 */
#include "KavriMacroPeriod.h"
#include "KavriMacroRate.h"
#include "KavriMacroRotaryPos.h"
#include "KavriMacroTemperature.h"
#include "KavriMacroUSoundPos.h"
#include "KavriMacroVexoTemperature.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
constexpr double kKelvinOffset = 273.15;

// Input 0 when it is wired and valid.
const KavriMeasurementMacro* ValidInput0(const std::vector<KavriMeasurementMacro*>& inputs)
{
    if (inputs.empty() || inputs[0] == nullptr || !inputs[0]->IsValid())
        return nullptr;
    return inputs[0];
}

// A zero denominator gives infinity or NaN, which is no reading.
bool IsReading(double value)
{
    return std::isfinite(value);
}

// The start of a pass of a kind that yields at input 0's time: valid follows input 0.
const KavriMeasurementMacro* StartPass(KavriMeasurementMacro& macro)
{
    // The time is copied only from a valid input; otherwise the point keeps its old time and is
    // marked invalid.
    const KavriMeasurementMacro* in = ValidInput0(macro.Inputs());
    macro.SetValid(in != nullptr);
    if (in != nullptr)
        macro.Point().x = in->GetPoint().x;
    return in;
}

// The value is stored even when it is not finite, so callers must look at the validity before
// using it.
void SetReading(KavriMeasurementMacro& macro, double value)
{
    macro.SetValid(IsReading(value));
    macro.SetValue(value);
}

// Thermistor coefficients of 1/T = A + B·L + C·L² + D·L³, by resistance ratio from the lowest.
struct SteinhartHart
{
    double a, b, c, d;
};
// Ordered by rising resistance ratio; CalcProc picks the index by comparing against the thresholds
// below.
constexpr SteinhartHart kThermistorSets[] = {
    {0.003336862, 0.00024057263, -2.6687093e-6, -4.0719355e-7},
    {0.0033539264, 0.00025609446, 1.9621987e-6, 4.604593e-8},
    {0.0033540154, 0.00025627725, 2.082921e-6, 7.3003206e-8},
    {0.0033538646, 0.0002565409, 1.9243889e-6, 1.0960244e-7},
};
// Divider readings at the resistance ratios 3.274, 0.3604 and 0.0683 that separate the sets, as
// numerator and denominator of the fraction of the reference.
constexpr int64_t kThreshold1[] = {32740, 42740};
constexpr int64_t kThreshold2[] = {3604, 13604};
constexpr int64_t kThreshold3[] = {683, 10683};

// For a ratio r = v / (R - v) the reading is v = R · r / (1 + r), which is the fraction given.
// With R = 5000 the three thresholds become 3830, 1324 and 319. The product is formed in 64 bits
// because it can exceed int: 70000 · 32740 already does.
int DividerThreshold(int reference, const int64_t (&fraction)[2])
{
    return static_cast<int>(int64_t{reference} * fraction[0] / fraction[1]);
}

// The older family's thermistor: form A below the divider, form B on the high-resistance range.
constexpr double kVexoDivider = 1.3;
constexpr double kVexoFullScale = 10.0;
constexpr double kVexoHighRangeScale = 36000.0;
constexpr double kVexoMinimumResistance = 0.0001;
constexpr double kVexoMaximumResistance = 360000.0;
constexpr double kVexoFormA[] = {0.003354, 0.0002564, 2.388e-6, 8.377e-8};
constexpr double kVexoFormB[] = {0.0008253, 0.0002045, 0.0, 1.144e-7};

double InverseKelvin(const double (&k)[4], double l)
{
    return k[0] + k[1] * l + k[2] * l * l + k[3] * l * l * l;
}

constexpr double kPercent = 100.0;
} // namespace

void KavriMacroRate::ResetMacro()
{
    mElapsed = 0.0;
    mCount = 0.0;
    mLow = false;
}

// Sums the input over a window of mParameters[0] and yields one value when the window is full. The
// result equals mParameters[1] divided by the mean input times the sample period. With a period of
// 0.5, a window of 1, a factor of 60 and inputs 2 and 2, the first pass yields nothing and the
// second 1 · 60 / (4 · 0.25) = 60.
void KavriMacroRate::CalcProc()
{
    const KavriMeasurementMacro* in = StartPass(*this);
    if (in == nullptr)
        return;
    mElapsed += sSamplePeriod;
    mCount += in->GetValue();
    // One low input anywhere in the window forces the whole window's result to 0.
    if (in->GetValue() < kLowCount)
        mLow = true;
    if (mParameters[0] > mElapsed)
    {
        mValid = false;
        return;
    }
    const double value =
        mLow ? 0.0 : mParameters[0] * mParameters[1] / (mCount * sSamplePeriod * sSamplePeriod);
    SetReading(*this, value);
    // Each window starts from nothing, so successive results share no samples.
    mElapsed = 0.0;
    mCount = 0.0;
    mLow = false;
}

void KavriMacroUSoundPos::ResetMacro()
{
    // Otherwise the first echo of a new series would be paired with the last one of the previous
    // series.
    mPrimed = false;
}

void KavriMacroUSoundPos::CalcProc()
{
    const KavriMeasurementMacro* in = ValidInput0(mInputs);
    mValid = in != nullptr;
    if (!mValid)
        return;
    const ZPointEx<double> echo = in->GetPoint();
    const double speed = mParameters[0];
    double value = 0.0;
    if (mOneShot || sSamplePeriod >= kUncorrectedPeriod)
    {
        // The echo time covers the way out and back, so half of it gives the distance, and a
        // single reading is timed at the moment of reflection.
        mPoint.x = mOneShot ? echo.x + echo.y / (2.0 * kMicroseconds) : echo.x;
        value = echo.y * speed / (2.0 * kMicroseconds);
    }
    else if (!mPrimed)
    {
        // The correction needs two echoes, so the first is only remembered.
        mPrevious = echo;
        mPrimed = true;
        mValid = false;
        return;
    }
    else
    {
        const double t0 = mPrevious.y / kMicroseconds;
        const double t1 = echo.y / kMicroseconds;
        // The value belongs to the previous echo, so the output runs one sample behind the input.
        mPoint.x = mPrevious.x;
        // Scales the plain distance of the previous echo by 2T / (2T + t1 - t0), which is 1 when
        // both echoes are equal. With t0 = 0.010, t1 = 0.012, T = 0.05 and a speed of 340, the
        // plain 1.7 becomes about 1.667.
        value = (1.0 - (t1 - t0) / (2.0 * sSamplePeriod + t1 - t0)) * 0.5 * t0 * speed;
        mPrevious = echo;
    }
    SetReading(*this, value);
}

bool KavriMacroRotaryPos::SkipsZeroSteps(int sensorID)
{
    return sensorID == 207 || sensorID == 21013 || sensorID == 2050;
}

void KavriMacroRotaryPos::ResetMacro()
{
    mStarted = false;
    // Without this setting the position carries on from where the last series ended.
    if (mZeroOnStart)
        mPosition = 0.0;
}

void KavriMacroRotaryPos::CalcProc()
{
    const KavriMeasurementMacro* in = StartPass(*this);
    if (in == nullptr)
        return;
    // The first step gives a point even when it is 0, so a series has a starting position; later
    // zero steps give none. Steps 0, 0, 3 at a scale of 1 yield 0, nothing, 3. A one-shot reading
    // is never skipped.
    if (mSkipZero && !mOneShot)
    {
        if (mStarted && in->GetValue() == 0.0)
        {
            mValid = false;
            return;
        }
        mStarted = true;
    }
    // A step that is no number (a zero p1) would spoil every later position.
    const double step = in->GetValue() * mParameters[0] / mParameters[1];
    mValid = IsReading(step);
    if (!mValid)
        return;
    mPosition += step;
    mPoint.y = mPosition;
}

KavriMacroTemperature::KavriMacroTemperature(KavriMeasurement* owner, double p0)
    : KavriMeasurementMacro(owner)
{
    // Truncated to int; a value out of int's range (a corrupt data sheet) leaves no reference.
    const double reference = p0 * 1000.0;
    // Converting a double outside int's range is undefined. These bounds admit just the values
    // whose truncation fits, and NaN fails both comparisons.
    if (reference > std::numeric_limits<int>::min() - 1.0 &&
        reference < std::numeric_limits<int>::max() + 1.0)
        mReference = static_cast<int>(reference);
    mThreshold1 = DividerThreshold(mReference, kThreshold1);
    mThreshold2 = DividerThreshold(mReference, kThreshold2);
    mThreshold3 = DividerThreshold(mReference, kThreshold3);
}

// Takes v as a divider reading against the reference and uses the logarithm of the resistance
// ratio v / (R - v). At v = 2500 with R = 5000 the ratio is 1 and the logarithm 0, so set 2 gives
// 1 / 0.0033540154 - 273.15, or about 25.
void KavriMacroTemperature::CalcProc()
{
    const KavriMeasurementMacro* in = StartPass(*this);
    if (in == nullptr)
        return;
    const double v = in->GetValue();
    // At or past the reference the ratio has no logarithm (a zero denominator at v = R).
    const double l = std::log(v / (mReference - v));
    if (!IsReading(l))
    {
        mValid = false;
        return;
    }
    // Tested from the lowest threshold up, so the first match is the right range; readings at or
    // above the highest threshold keep set 3.
    int set = 3;
    if (v < mThreshold3)
        set = 0;
    else if (v < mThreshold2)
        set = 1;
    else if (v < mThreshold1)
        set = 2;
    const SteinhartHart& k = kThermistorSets[set];
    const double value = 1.0 / (k.a + k.b * l + k.c * l * l + k.d * l * l * l) - kKelvinOffset;
    SetReading(*this, value);
}

void KavriMacroVexoTemperature::CalcProc()
{
    const KavriMeasurementMacro* in = StartPass(*this);
    if (in == nullptr)
        return;
    const double v = in->GetValue();
    bool formA = true;
    double r = 0.0;
    // With a zero parameter, or a negative reading, r is a divider ratio: v = 5 in the first case
    // and v = -5 in the second both give 1.3. Other readings are scaled linearly and need form B.
    if (mParameters[0] == 0.0)
        r = kVexoDivider * v / (kVexoFullScale - v);
    else if (v < 0.0)
        r = -kVexoDivider * v / (v + kVexoFullScale);
    else
    {
        r = kVexoHighRangeScale * v;
        formA = false;
    }
    // The clamp keeps the logarithm finite when r is zero, negative or infinite, as it is at full
    // scale in the divider case.
    const double l = std::log(std::clamp(r, kVexoMinimumResistance, kVexoMaximumResistance));
    const double value = 1.0 / InverseKelvin(formA ? kVexoFormA : kVexoFormB, l) - kKelvinOffset;
    SetReading(*this, value);
}

void KavriMacroPeriod::ResetMacro()
{
    // A zero count also makes the next pass with a valid input size the window again and restart
    // the peak search.
    mCount = 0;
}

// Keeps the latest samples in a ring, where sample i sits in slot i % n, and yields a point only
// on a pass that completes a new peak. mCount and mLast are running sample numbers, not slots.
void KavriMacroPeriod::CalcProc()
{
    mValid = false;
    const KavriMeasurementMacro* in = ValidInput0(mInputs);
    if (in == nullptr)
        return;
    const double windowSeconds = mParameters[2];
    if (mCount == 0)
    {
        mLast = 0;
        // Truncated toward zero; lengths outside 0 to 9999 keep the previous window.
        const double n = windowSeconds / sSamplePeriod;
        if (n > -1.0 && n < kMaximumWindow + 1.0)
            mWindow.resize(static_cast<size_t>(std::max(0, static_cast<int>(n))));
    }
    const int n = GetWindowSize();
    if (n == 0)
        return;
    mWindow[mCount % n] = in->GetPoint();
    ++mCount;
    if (mCount < n)
        return;
    // Samples before mCount - n have been overwritten, so the search may not start earlier than
    // that.
    mLast = std::max(mLast, mCount - n);

    mMaximum = in->GetValue();
    mMinimum = in->GetValue();
    for (const ZPointEx<double>& p : mWindow)
    {
        mMaximum = std::max(mMaximum, p.y);
        mMinimum = std::min(mMinimum, p.y);
    }
    if (mLast >= mCount)
        return;
    int best = 0;
    if (!FindPeak(best))
        return;
    const ZPointEx<double> previous = mWindow[mLast % n];
    const ZPointEx<double> current = mWindow[best % n];
    // Advances even when no value follows, so the next search begins at this peak.
    mLast = best;
    // A peak within the first window length of time yields no value, since the start of the
    // interval may be just the oldest sample rather than a peak.
    if (current.x > windowSeconds)
    {
        // With mParameters[3] = 60, peaks at 10.0 and 10.8 give 60 / 0.8 = 75. The point is placed
        // at the peak's time, which is earlier than the current sample.
        const double value = mParameters[3] / (current.x - previous.x);
        mValid = IsReading(value);
        mPoint = ZPointEx<double>(current.x, value);
    }
}

// Scans from the last peak: the signal must fall below the low band, rise above the high band and
// fall below it again.
bool KavriMacroPeriod::FindPeak(int& best) const
{
    const int n = GetWindowSize();
    const double range = mMaximum - mMinimum;
    // The bands are percentages of the window's range, so they follow the signal's size. Between 0
    // and 10, parameters of 30 and 20 put the high band at 7 and the low band at 2. A flat signal
    // never falls below its low band, so no peak is found.
    const double high = mMaximum - mParameters[0] / kPercent * range;
    const double low = mMinimum + mParameters[1] / kPercent * range;
    bool armed = false;
    bool above = false;
    double peak = 0.0;
    for (int i = mLast; i < mCount; ++i)
    {
        const double value = mWindow[i % n].y;
        if (!armed)
            armed = value < low;
        else if (!above)
        {
            if (value > high)
            {
                above = true;
                peak = value;
                best = i;
            }
        }
        else if (value > peak)
            best = i;
        else if (value < high)
            return true;
        else
            peak = std::max(peak, value);
    }
    return false;
}
