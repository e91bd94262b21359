/*
 * Stores the spectrometer's settings and passes on to the driver those the device needs. Lamp and
 * ADC values go out at once; an integration time waits behind a flag, and
 * SendPendingIntegrationTime sends it ahead of a dark or reference read. The band, smoothing and
 * colour temperature settings change under mSpectrumLock. AutoSetIntegrationTime pauses sampling,
 * searches for the time at which the signal begins to saturate, then restores sampling and wakes
 * the data thread.
 */
#include "SpectrometerInterface.h"

#include "ProgressCancelException.h"
#include "ZProgressTask.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
bool IsLamp(int lamp)
{
    return lamp >= 0 && lamp < SpectrometerInterface::kLampCount;
}
} // namespace

// The value is stored before the flag, so whoever finds the flag set reads the new time. Nothing
// is sent here, hence no failure to report.
bool SpectrometerInterface::SetIntegrationTime(int microseconds)
{
    mIntegrationTime = microseconds;
    mIntegrationTimeChanged = true;
    return true;
}

bool SpectrometerInterface::SetIntegrationTimeNow(int microseconds)
{
    mIntegrationTime = microseconds;
    mIntegrationTimeChanged = false;
    return mDriver.SetIntegrationTime(microseconds);
}

bool SpectrometerInterface::SendPendingIntegrationTime()
{
    // Test and clear are one step: a time set after it raises the flag again and goes out at a
    // later call.
    if (!mIntegrationTimeChanged.exchange(false))
        return true;
    return mDriver.SetIntegrationTime(mIntegrationTime);
}

bool SpectrometerInterface::SetAveraging(int count)
{
    RestartAveraging(count);
    return true;
}

bool SpectrometerInterface::SetBoxcarWidth(int halfWidth)
{
    QMutexLocker locker(&mSpectrumLock);
    mBoxcarWidth = halfWidth;
    return true;
}

// The wavelength is kept even if it lies outside the valid pixels; the call then returns false and
// leaves the band width as it was.
bool SpectrometerInterface::SetTimeAcquisitionWavelength(double nanometres)
{
    QMutexLocker locker(&mSpectrumLock);
    mTimeAcquisitionWavelength = nanometres;
    if (!LocateTimeAcquisitionPixel())
        return false;
    // The band's width in pixels depends on where it lies.
    ComputeBandHalfWidth();
    return true;
}

bool SpectrometerInterface::SetTimeAcquisitionBandwidth(double nanometres)
{
    QMutexLocker locker(&mSpectrumLock);
    mTimeAcquisitionBandwidth = nanometres;
    ComputeBandHalfWidth();
    return true;
}

bool SpectrometerInterface::SetLampState(int lamp, bool on)
{
    if (!IsLamp(lamp))
        return false;
    mLampState[size_t(lamp)] = on;
    return mDriver.SetLampState(lamp, on);
}

bool SpectrometerInterface::SetLampIntensity(int lamp, int value)
{
    if (!IsLamp(lamp))
        return false;
    mLampIntensity[size_t(lamp)] = value;
    return mDriver.SetLampIntensity(lamp, value);
}

// A NaN fails the comparisons and is refused by the negated test. The bounds reach one beyond the
// integer's range because the cast cuts the fraction: 2147483647.5 still fits, 2147483648 does
// not.
bool SpectrometerInterface::SetColorTemperature(double kelvin)
{
    // Only a temperature that fits the stored integer is taken.
    if (!(kelvin > double(INT32_MIN) - 1.0 && kelvin < double(INT32_MAX) + 1.0))
        return false;
    QMutexLocker locker(&mSpectrumLock);
    mColorTemperature = int32_t(kelvin);
    BuildBlackbody();
    return true;
}

// At 3100 K and 500 nm the exponent is 14388 / (0.5 * 3100) = 9.28 and the result about 0.30; near
// the peak, at 935 nm, it is about 1.00.
double SpectrometerInterface::BlackbodyAt(double nanometres, int kelvin)
{
    const double x = nanometres / kNanometresPerMicrometre;
    const double t = kelvin;
    const double exitance = kPlanckFirst / (std::pow(x, 5) * (std::exp(kPlanckSecond / (x * t)) - 1.0));
    return exitance / (kPlanckPeakFactor * std::pow(t, 5));
}

bool SpectrometerInterface::SetStoredFlag(bool flag)
{
    mStoredFlag = flag;
    return true;
}

bool SpectrometerInterface::SetAdcGain(int gain)
{
    mAdcGain = gain;
    return mDriver.SetAdcGain(gain);
}

bool SpectrometerInterface::SetAdcOffset(int offset)
{
    mAdcOffset = offset;
    return mDriver.SetAdcOffset(offset);
}

int SpectrometerInterface::GetIntegrationTime()
{
    return mIntegrationTime;
}

int SpectrometerInterface::GetAveraging()
{
    QMutexLocker locker(&mSpectrumLock);
    return mAveraging;
}

int SpectrometerInterface::GetBoxcarWidth()
{
    QMutexLocker locker(&mSpectrumLock);
    return mBoxcarWidth;
}

double SpectrometerInterface::GetTimeAcquisitionWavelength()
{
    QMutexLocker locker(&mSpectrumLock);
    return mTimeAcquisitionWavelength;
}

double SpectrometerInterface::GetTimeAcquisitionBandwidth()
{
    QMutexLocker locker(&mSpectrumLock);
    return mTimeAcquisitionBandwidth;
}

// Gives the last state asked for, not one read from the device; a lamp outside 0 to 6 counts as
// off.
bool SpectrometerInterface::GetLampState(int lamp)
{
    return IsLamp(lamp) && mLampState[size_t(lamp)];
}

double SpectrometerInterface::GetColorTemperature()
{
    QMutexLocker locker(&mSpectrumLock);
    return mColorTemperature;
}

bool SpectrometerInterface::GetStoredFlag()
{
    return mStoredFlag;
}

int SpectrometerInterface::GetAdcGain()
{
    return mAdcGain;
}

int SpectrometerInterface::GetAdcOffset()
{
    return mAdcOffset;
}

// Reads into a local first, so a failed read keeps the earlier spectrum. The result is stored as
// the driver delivers it, with no smoothing or averaging here.
bool SpectrometerInterface::ReadCalibrationSpectrum(QVector<double>& target)
{
    QMutexLocker locker(&mSpectrumLock);
    // A dark or reference taken at another integration time than the run's would not match it.
    if (!SendPendingIntegrationTime())
        return false;
    QVector<double> spectrum;
    if (!mDriver.ReadSpectrum(spectrum))
        return false;
    target = std::move(spectrum);
    return true;
}

bool SpectrometerInterface::SaveReference()
{
    return ReadCalibrationSpectrum(mReference);
}

bool SpectrometerInterface::SaveDark()
{
    return ReadCalibrationSpectrum(mDark);
}

bool SpectrometerInterface::HasReference()
{
    QMutexLocker locker(&mSpectrumLock);
    return !mReference.isEmpty();
}

bool SpectrometerInterface::HasDark()
{
    QMutexLocker locker(&mSpectrumLock);
    return !mDark.isEmpty();
}

// While the two are empty, Save adds no calibration element.
bool SpectrometerInterface::ClearCalibration()
{
    QMutexLocker locker(&mSpectrumLock);
    mDark.clear();
    mReference.clear();
    return true;
}

bool SpectrometerInterface::AutoSetIntegrationTime()
{
    ZProgressTask progress(kAutoSteps);
    progress.StartTask();
    const bool wasSampling = mSampling.exchange(false);
    const auto fail = [&]()
    {
        mReadError = true;
        mSampling = wasSampling;
        progress.CompleteTask();
        WakeDataThread();
        return false;
    };
    const double saturation = GetMaxSpectrumValue(kAutoLongestUs);
    if (saturation == 0.0)
        return fail();
    int lower = kAutoShortestUs;
    int upper = kAutoLongestUs;
    int tried = upper;
    try
    {
        for (int step = 0; step < kAutoSteps; ++step)
        {
            // The first try is (10000 + 1000000) / 2 = 505000; if that saturates, the next is
            // 257500. Ten halvings narrow the 990000 us range to about 1 ms.
            tried = (lower + upper) / 2;
            const double largest = GetMaxSpectrumValue(tried);
            if (largest == 0.0)
                return fail();
            progress.UpdateTask();
            // A value within 3 of the saturation level counts as saturated: with a level of 4000,
            // a reading of 3998 lowers the upper bound.
            if (saturation > largest + kAutoSaturationMargin)
                lower = tried;
            else
                upper = tried;
        }
    }
    catch (const ProgressCancelException&)
    {
        // A cancel bypasses fail(), so sampling is restored here before the exception goes on to
        // the caller.
        mReadError = true;
        mSampling = wasSampling;
        WakeDataThread();
        throw;
    }
    // The device keeps the last time tried; the run goes on with it.
    mIntegrationTime = tried;
    // A request still pending would otherwise replace the time just found.
    mIntegrationTimeChanged = false;
    progress.CompleteTask();
    mSampling = wasSampling;
    WakeDataThread();
    return true;
}
