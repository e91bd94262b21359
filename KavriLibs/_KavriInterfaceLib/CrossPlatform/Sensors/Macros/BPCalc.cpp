/*
 * Derives mean, systolic and diastolic pressure and pulse rate from a stream of cuff pressures.
 * AddDataPoint passes each sample through a running mean, a centred difference and a smoothing
 * mean, and watches the baseline for a lasting fall. Once that is seen, TrackPeak collects pulse
 * peaks and ComputeResults is tried at intervals until it finds both limits. Init must run before
 * samples of a new measurement, since it alone clears the histories and the deflation flag.
 */
#include "BPCalc.h"
#include <cstddef>
#include <numeric>

namespace
{
// Sums the whole ring, whose order does not matter for a mean. Callers wait until the ring is
// full, and Init keeps its length above zero.
double Mean(const std::vector<double>& window)
{
    return std::accumulate(window.begin(), window.end(), 0.0) / static_cast<double>(window.size());
}
} // namespace

void BPCalc::Init(int meanLength, int smoothingLength)
{
    mMeanLength = meanLength > 0 ? meanLength : kMeanLength;
    mSmoothingLength = smoothingLength > 0 ? smoothingLength : kSmoothingLength;
    // Half of both windows, the lag between a smoothed index and the sample it describes: (50 +
    // 20) * 0.01 * 0.5 = 0.35 seconds.
    mDelay = (mMeanLength + mSmoothingLength) * kSampleSpacing * 0.5;
    mMeanWindow.assign(mMeanLength, 0.0);
    mSmoothingWindow.assign(mSmoothingLength, 0.0);
    mSamples.clear();
    mBaseline.clear();
    mOscillation.clear();
    mSmoothed.clear();
    mPeaks.clear();
    mInPulse = false;
    mDeflating = false;
    mPeakAmplitude = 0.0;
    mPeakTime = 0.0;
    mLargestPeak = 0;
    mFallingCount = 0.0;
    mDrop = 0.0;
    mMAP = mMAPTime = 0.0;
    mSystolic = mSystolicTime = 0.0;
    mDiastolic = mDiastolicTime = 0.0;
    mPulse = 0.0;
}

void BPCalc::AddDataPoint(double pressure)
{
    const std::size_t n = mSamples.size();
    mSamples.push_back(pressure);
    mMeanWindow[n % mMeanLength] = pressure;
    if (n < static_cast<std::size_t>(mMeanLength - 1))
        return;

    const double mean = Mean(mMeanWindow);
    mBaseline.push_back(mean);

    const std::size_t k = mOscillation.size();
    // The ring now holds samples k to k + mMeanLength - 1, and this slot is the middle one. With
    // length 50 and k = 3 it is slot 28, sample 28 of 3 to 52, so the mean is taken evenly around
    // it.
    const double c = mMeanWindow[(mMeanLength / 2 + k) % mMeanLength] - mean;
    mOscillation.push_back(c);
    mSmoothingWindow[k % mSmoothingLength] = c;
    if (k < static_cast<std::size_t>(mSmoothingLength - 1))
        return;

    mSmoothed.push_back(Mean(mSmoothingWindow));

    if (k >= static_cast<std::size_t>(kDeflationLag))
    {
        const double d = mBaseline[k] - mBaseline[k - kDeflationLag];
        // One comparison without a fall restarts the count, so 200 in a row, two seconds of
        // samples, are needed. mDeflating then stays set until Init.
        if (d >= 0)
        {
            mFallingCount = 0;
        }
        else
        {
            mFallingCount += 1;
            if (mFallingCount >= kFallingToDeflate && !mDeflating)
            {
                mDeflating = true;
                mDrop = d;
            }
        }
    }

    if (!mDeflating || mSmoothed.size() < 3)
        return;
    const int i = static_cast<int>(mSmoothed.size()) - 1;
    TrackPeak(i);

    // Results freeze once both limits are found, while peaks are still collected.
    if (mSystolic != 0 && mDiastolic != 0)
        return;
    if (i % kResultEvery != 0 || mBaseline.back() > kResultPressure)
        return;
    ComputeResults();
}

void BPCalc::TrackPeak(int i)
{
    const double cur = mSmoothed[i];
    const double prev = mSmoothed[i - 1];
    // A pulse opens where the smoothed curve rises through zero and closes where it falls below;
    // the highest value between is its peak.
    if (prev <= 0 && cur > 0 && !mInPulse)
    {
        mInPulse = true;
        mPeakAmplitude = cur;
        mPeakTime = i * kSampleSpacing + mDelay;
    }
    else if (mInPulse && cur < 0 && prev >= 0)
    {
        const double last = mPeaks.empty() ? 0.0 : mPeaks[mPeaks.size() - 2];
        mInPulse = false;
        if (mPeakAmplitude > kMinPeak && mPeakAmplitude < kMaxPeak && i * kSampleSpacing > last + kMinPeakGap)
        {
            mPeaks.push_back(mPeakTime);
            mPeaks.push_back(mPeakAmplitude);
        }
    }
    else if (mInPulse && cur > mPeakAmplitude)
    {
        mPeakAmplitude = cur;
        mPeakTime = i * kSampleSpacing + mDelay;
    }
}

bool BPCalc::BaselineAt(double time, double& value) const
{
    // Undoes the delay added to a peak time: 3.35 seconds gives (3.35 - 0.35) / 0.01, about index
    // 300. On failure value keeps what the caller had.
    const double index = (time - mDelay) / kSampleSpacing;
    if (index < 0 || index >= static_cast<double>(mBaseline.size()))
        return false;
    value = mBaseline[static_cast<std::size_t>(index)];
    return true;
}

void BPCalc::ComputeResults()
{
    // Zero means not found, both here and in AddDataPoint's check.
    mMAP = mSystolic = mDiastolic = mPulse = 0.0;
    double largest = 0.0;
    mLargestPeak = 0;
    const int length = static_cast<int>(mPeaks.size());
    for (int q = 0; q + 1 < length; q += 2)
    {
        if (mPeaks[q + 1] > largest)
        {
            largest = mPeaks[q + 1];
            mLargestPeak = q;
        }
    }
    const int j = mLargestPeak;
    // The largest peak needs a neighbour on each side; the one before it gives the pulse, so 0.8
    // seconds apart means 75 per minute.
    if (j >= 2 && j < length - 2)
    {
        const double tMax = mPeaks[j];
        mPulse = 60.0 / (tMax - mPeaks[j - 2]);
        if (BaselineAt(tMax, mMAP))
            mMAPTime = tMax;
        // Walks back in time to the nearest peak that is small enough: with a largest of 0.8,
        // below 0.52. The diastolic search goes forward with a limit of 0.48.
        for (int q = j - 2; q >= 0; q -= 2)
        {
            if (mPeaks[q + 1] < kSystolicRatio * largest)
            {
                if (BaselineAt(mPeaks[q], mSystolic))
                    mSystolicTime = mPeaks[q];
                break;
            }
        }
        for (int q = j + 2; q + 1 < length; q += 2)
        {
            if (mPeaks[q + 1] < kDiastolicRatio * largest)
            {
                if (BaselineAt(mPeaks[q], mDiastolic))
                    mDiastolicTime = mPeaks[q];
                break;
            }
        }
    }
    // One limit alone is dropped, so that AddDataPoint tries again later; mean pressure and pulse
    // remain.
    if (mSystolic == 0 || mDiastolic == 0)
        mSystolic = mDiastolic = 0.0;
}
