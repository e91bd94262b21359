/*
 * Works out starting values for the parameters of a fit from its prepared rows and their
 * statistics, so that the minimisation begins near the data. A switch on the function kind picks
 * an estimator, which writes to the shared result vector under the parameter mutex and changes
 * only parameters flagged for an automatic start. Simple kinds take their guesses from means,
 * extremes and spread. Periodic kinds also walk the rows for a repeat of the first value, an
 * extreme or a middle crossing, with a Fourier transform as another source of the frequency. Rows,
 * count and statistics must be filled in first.
 */
#include "FastFourierTransform.h"
#include "IDataCurveFitFunction.h"
#include "ZCurveFit.h"

#include <QMutexLocker>
#include <cmath>
#include <vector>

namespace
{
// The positions of a periodic kind's parameters in the result vector.
struct PeriodicIndexes
{
    int amplitude;
    int offset;
    int frequency;
    int phase;
};

constexpr PeriodicIndexes kSineIndexes{1, 0, 2, 3};
// Index 1 is the decay rate of the damped sine; no guess is made for it, so it keeps the value it
// has.
constexpr PeriodicIndexes kDampedSineIndexes{0, 4, 2, 3};
constexpr PeriodicIndexes kCosineSquaredIndexes{1, 0, 2, 3};
// The largest transform of the frequency estimate, in doubles.
constexpr unsigned int kLargestTransform = 8192;
// x values this close count as equal in the periodic analysis.
constexpr double kSameX = 1e-9;

int Sign(double v)
{
    // A NaN fails both comparisons and gives 0, so it does not push the trend either way.
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

// A row chosen as the best so far, with the counted windows that have kept it.
struct Candidate
{
    unsigned int row = 0;
    // Lies above any real distance, so a search for the smallest distance accepts its first
    // counted window.
    double best = DBL_MAX;
    // Goes back to 0 with each new best; a candidate is believed only after standing for at least
    // h counted windows.
    unsigned int kept = 0;
    bool confirmed = false;
};
} // namespace

// Call this without holding mParamMutex: the estimators lock it themselves and a plain QMutex is
// not recursive. The function must be set, as it is used unchecked. Kinds without a case keep
// their values.
void ZCurveFit::CheckEstimateInitialGuess()
{
    switch (mFunction->GetFunctionType())
    {
    case ZData::CurveFit::INVERSE_SQUARE:
    case ZData::CurveFit::INVERSE_NTH:
        EstimateInverseSquareFitInitialGuess();
        break;
    case ZData::CurveFit::INVERSE_EXPONENTIAL:
        EstimateInverseExponentialFitInitialGuess();
        break;
    case ZData::CurveFit::GAUSSIAN:
        EstimateGaussianFitInitialGuess();
        break;
    case ZData::CurveFit::GAUSSIAN_NORMALIZED:
        EstimateNormalizedGaussianFitInitialGuess();
        break;
    case ZData::CurveFit::SINE:
    case ZData::CurveFit::SINE_DAMPED:
        EstimateSineFitInitialGuess();
        break;
    case ZData::CurveFit::COSINE_SQUARED:
        EstimateCosineFitInitialGuess();
        break;
    default:
        break;
    }
}

namespace
{
// Writes the value only into a parameter that asks for automatic starts.
void Guess(ZCurveFit::ParamList& params, int index, double value)
{
    // The size check turns a guess for a parameter missing from a short list into a no-op.
    if (index < params.size() && params[index].automaticStart)
        params[index].value = value;
}

bool Flagged(const ZCurveFit::ParamList& params, int index)
{
    return index < params.size() && params[index].automaticStart;
}
} // namespace

void ZCurveFit::EstimateInverseSquareFitInitialGuess()
{
    QMutexLocker lock(&mParamMutex);
    Guess(mResultParams, 0, mMeanY);
}

void ZCurveFit::EstimateInverseExponentialFitInitialGuess()
{
    QMutexLocker lock(&mParamMutex);
    // With both guesses taken the curve starts at the lowest y: for y from 1 to 5, p0 = 6 and p1 =
    // -5, so the model gives 1 at x = 0.
    Guess(mResultParams, 0, mMaxY + mMinY);
    Guess(mResultParams, 1, -mMaxY);
}

void ZCurveFit::EstimateGaussianFitInitialGuess()
{
    QMutexLocker lock(&mParamMutex);
    Guess(mResultParams, 1, mMeanX);
    Guess(mResultParams, 2, mSpreadX);
}

void ZCurveFit::EstimateNormalizedGaussianFitInitialGuess()
{
    QMutexLocker lock(&mParamMutex);
    Guess(mResultParams, 0, mMeanX);
    Guess(mResultParams, 2, mSpreadX);
}

void ZCurveFit::EstimateSineFitInitialGuess()
{
    const PeriodicIndexes at =
        mFunction->GetFunctionType() == ZData::CurveFit::SINE_DAMPED ? kDampedSineIndexes : kSineIndexes;
    QMutexLocker lock(&mParamMutex);
    const bool periodic = Flagged(mResultParams, at.frequency) || Flagged(mResultParams, at.phase);
    if (periodic && mPointCount >= 3)
    {
        // The spacing of the first two rows stands for all rows. If they share one x the spacing
        // is 0, the estimate returns 0 and the frequency keeps its value.
        const double omega =
            EstimateFrequencyUsingFFTMethod(mY.data(), mPointCount, std::fabs(mX[1] - mX[0]));
        if (omega != 0.0)
            Guess(mResultParams, at.frequency, omega);
    }
    Guess(mResultParams, at.amplitude, (mMaxY - mMinY) / 2.0);
    Guess(mResultParams, at.offset, mMidY);
    if (periodic)
    {
        double phase = 0.0;
        // Read back from the vector, so a frequency just guessed or given by the user is what the
        // phase is computed with; the analysis replaces it only when it is 0.
        double frequency = at.frequency < mResultParams.size() ? mResultParams[at.frequency].value : 0.0;
        AnalyzePeriodicData(mX.data(), mY.data(), mPointCount, mMinX, mMaxX, mMidY, &phase, &frequency);
        Guess(mResultParams, at.phase, phase);
    }
}

void ZCurveFit::EstimateCosineFitInitialGuess()
{
    const PeriodicIndexes at = kCosineSquaredIndexes;
    QMutexLocker lock(&mParamMutex);
    // The squared cosine runs from 0 to 1, so its factor is the full range of y, not half of it as
    // for the sine, and the offset is the lowest y.
    Guess(mResultParams, at.amplitude, mMaxY - mMinY);
    Guess(mResultParams, at.offset, mMinY);
    if (Flagged(mResultParams, at.frequency) || Flagged(mResultParams, at.phase))
    {
        double phase = 0.0, frequency = 0.0;
        AnalyzePeriodicData(mX.data(), mY.data(), mPointCount, mMinX, mMaxX, mMidY, &phase, &frequency);
        Guess(mResultParams, at.phase, phase - M_PI / 2.0);
        // A squared cosine repeats twice per turn of its argument, so y oscillates at twice p2:
        // rows repeating at 6 rad per unit of x give 3.
        Guess(mResultParams, at.frequency, frequency / 2.0);
    }
}

double ZCurveFit::EstimateFrequencyUsingFFTMethod(const double* values, unsigned int n, double spacing)
{
    if (values == nullptr || n == 0 || spacing == 0.0)
        return 0.0;
    // Ends as the smallest power of two above n, capped at kLargestTransform. For n = 100 it is
    // 128 and the first 64 values are used; half never exceeds n, so the copy stays within the
    // values. Fewer than 4 values give up.
    unsigned int size = 2;
    while (size <= kLargestTransform / 2 && size <= n)
        size *= 2;
    if (size < 7)
        return 0.0;
    const unsigned int half = size / 2;
    // One-based, as the transform reads it; the rest stays zero.
    std::vector<double> buffer(size + 1, 0.0);
    for (unsigned int i = 0; i < half; ++i)
        buffer[i + 1] = values[i];
    FastFourierTransform transform(buffer.data(), half);
    // The transform leaves the one-based position of the strongest harmonic in element 0. Harmonic
    // 4 of 64 values spaced 0.1 apart gives 2π·4/6.4, about 3.93.
    const double harmonic = buffer[0] - 1.0;
    return 2.0 * M_PI * harmonic / (half * spacing);
}

void ZCurveFit::AnalyzePeriodicData(const double* x, const double* y, unsigned int n, double minimumX,
                                    double maximumX, double midY, double* phase, double* frequency)
{
    if (n < 7)
    {
        *phase = 0.0;
        return;
    }
    unsigned int minRow = 0, maxRow = 0;
    for (unsigned int i = 1; i < n; ++i)
    {
        if (x[i] == minimumX)
            minRow = i;
        if (x[i] == maximumX)
            maxRow = i;
    }
    // Without a range of x there is nothing to analyse, and phase and frequency stay as the caller
    // set them.
    if (minRow == maxRow)
        return;
    const int direction = maxRow < minRow ? -1 : 1;
    const unsigned int first = qMin(minRow, maxRow), last = qMax(minRow, maxRow);
    unsigned int start = first;
    while (start + 1 < n && std::fabs(x[start + 1] - x[first]) <= kSameX)
        ++start;
    unsigned int end = last;
    while (end > start && std::fabs(x[end - 1] - x[last]) <= kSameX)
        --end;
    if (start >= end)
        return;

    // The window grows with the cube root of the row count, to smooth noise in long runs: n = 1100
    // gives root 10, w = 9 and h = 4, while n = 20 gives w = 2 and h = 2.
    const unsigned int root = unsigned(std::floor(std::cbrt(double(n))));
    const unsigned int w = root < 3 ? 2 : root - 1;
    const unsigned int h = qMax(w / 2, 2u);
    const double y0 = y[start];
    const double r0 = y[qMin(start + w - 1, n - 1)] - y0;

    bool trendFixed = false, risingFirst = false, trendReversed = false;
    std::vector<int> trendSigns;
    int trendSum = 0;
    Candidate ret, extremum, crossing;
    crossing.row = start;
    crossing.best = std::fabs(y0 - midY);
    bool periodMarked = false, periodSide = false, crossingSide = false;
    unsigned int returns = 0;
    double periodX = 0.0;
    auto markPeriod = [&](unsigned int k)
    {
        periodMarked = true;
        // The period ends where the line through rows k-1 and k meets y0: with y0 = 1, y going 0
        // to 4 and x going 2.0 to 2.4, that is 2.1. Equal y values would divide by zero, so they
        // take x[k] itself.
        if (k == 0 || y[k] == y[k - 1])
            periodX = x[k];
        else
            periodX = x[k - 1] + (y0 - y[k - 1]) * (x[k] - x[k - 1]) / (y[k] - y[k - 1]);
    };

    double lastEndX = x[start + w - 1];
    for (unsigned int i = start; start + w <= end && i + w <= end; ++i)
    {
        const unsigned int j = i + w;
        // Windows whose end does not move on in x are skipped and do not count towards h.
        if (direction * (x[j] - lastEndX) < kSameX)
            continue;
        lastEndX = x[j];

        const int s = Sign(y[j] - y[i]);
        trendSigns.push_back(s);
        trendSum += s;
        // Only the last w + 1 signs are summed. With w = 9 and h = 4, rises must outnumber falls
        // by at least 5 among ten signs to fix a rising trend.
        if (trendSigns.size() > w + 1)
        {
            trendSum -= trendSigns.front();
            trendSigns.erase(trendSigns.begin());
        }
        if (!trendFixed)
        {
            if (unsigned(std::abs(trendSum)) > h || (n > w + 1 && i == n - w - 1))
            {
                trendFixed = true;
                risingFirst = trendSum > 0;
            }
        }
        else if (!trendReversed && unsigned(std::abs(trendSum)) > h && (trendSum > 0) != risingFirst)
            trendReversed = true;

        if (!periodMarked)
        {
            const double distance = std::fabs(y[j] - y0);
            if (distance <= ret.best)
            {
                ret.row = j;
                ret.best = distance;
                ret.kept = 0;
            }
            else
            {
                if (ret.kept >= h && periodSide)
                {
                    ++returns;
                    if (returns == 1)
                    {
                        periodSide = false;
                        ret.best = DBL_MAX;
                    }
                    else if (extremum.confirmed || crossing.confirmed)
                        markPeriod(ret.row);
                }
                ++ret.kept;
            }
            if (trendFixed && (r0 == 0.0 ? y[j] != y0 : Sign(y[j] - y0) == -Sign(r0)))
                periodSide = true;
        }

        if (!extremum.confirmed)
        {
            const double distance = std::fabs(y[j] - midY);
            // This search wants the largest distance, so the initial DBL_MAX has to be recognised
            // as "nothing yet"; no real distance would reach it.
            if (extremum.best == DBL_MAX || distance >= extremum.best)
            {
                extremum.row = j;
                extremum.best = distance;
                extremum.kept = 0;
            }
            else
            {
                // Extremum and crossing exclude each other: whichever is confirmed first blocks
                // the other, and the phase is then taken from that one.
                if (extremum.kept >= h && trendReversed && !crossing.confirmed)
                    extremum.confirmed = true;
                ++extremum.kept;
            }
        }

        if (!crossing.confirmed)
        {
            const double distance = std::fabs(y[j] - midY);
            if (distance <= crossing.best)
            {
                crossing.row = j;
                crossing.best = distance;
                crossing.kept = 0;
            }
            else
            {
                if (crossing.kept >= h && crossingSide && !extremum.confirmed)
                    crossing.confirmed = true;
                ++crossing.kept;
            }
        }
        if (trendFixed && !crossingSide)
            crossingSide = y0 == midY ? y[j] != midY : Sign(y[j] - midY) == -Sign(y0 - midY);

        if (periodMarked && (extremum.confirmed || crossing.confirmed))
            break;
    }
    // The rows can end before the restarted search has held its best row for h windows; that row
    // then marks the period.
    if (!periodMarked && returns == 1 && periodSide)
        markPeriod(ret.row);

    // A frequency from the caller is kept. Otherwise a period of 0.5 gives 4π, about 12.57, and
    // without a marked period the transform decides, using an average spacing.
    if (*frequency == 0.0)
    {
        const double span = std::fabs(periodX - x[start]);
        if (periodMarked && span > 0.0)
            *frequency = 2.0 * M_PI / span;
        else
            *frequency = EstimateFrequencyUsingFFTMethod(y, n, std::fabs(x[n - 1] - x[start]) / n);
    }
    // The phase is the sine's argument at x[start]. Rows that rise first reach a top, where the
    // argument is π/2: with omega 2 and the top 0.5 further on, the phase is π/2 - 1, about 0.57.
    // A frequency that is zero, negative or NaN gives phase 0.
    const double omega = *frequency;
    if (!(omega > 0.0))
        *phase = 0.0;
    else if (extremum.confirmed)
        *phase = (risingFirst ? M_PI / 2.0 : 3.0 * M_PI / 2.0) - omega * (x[extremum.row] - x[start]);
    else if (crossing.confirmed)
        *phase = (risingFirst ? 2.0 * M_PI : M_PI) - omega * (x[crossing.row] - x[start]);
    else
        *phase = 0.0;
}
