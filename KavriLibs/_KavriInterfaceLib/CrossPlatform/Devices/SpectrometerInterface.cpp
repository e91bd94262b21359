/*
 * Reads spectra on a data thread, corrects them and hands them to the sensor's measurements when
 * polled. A run goes through PreStartSampling, which empties the buffers, and StartSampling, which
 * releases the thread; SampleThread then reads and ProcessSpectrum derives the corrected spectra
 * and time series. PollForData passes the results on from the polling side. Three locks divide the
 * state: mThreadLock for the loop's signals and clock, mSpectrumLock for the driver's reads and
 * the spectra, mQueueLock for the time series. The data thread takes them in that order.
 */
#include "SpectrometerInterface.h"
#include "ErrorEventArgs.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "KavriInterfaceChannel.h"
#include "KavriMeasurement.h"
#include "MeasurementEventArgs.h"
#include "SpectrometerDataThread.h"
#include "UsbDriver.h"
#include "ZPointEx.h"
#include "VorlanTypes.h"
#include <QtEndian>
#include <QDebug>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int kMakerSpectrometerType = 20;
constexpr int kInformationSlots = 4;
constexpr double kNoSensorPeriodS = 1.0;

double SteadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Horner's scheme, with the constant term first: coefficients 1, 2, 3 at x = 2 give 3, then 8,
// then 17. An empty list gives 0.
double Polynomial(const QVector<double>& coefficients, double x)
{
    double sum = 0.0;
    for (int k = coefficients.size() - 1; k >= 0; --k)
        sum = sum * x + coefficients[k];
    return sum;
}
} // namespace

SpectrometerInterface::SpectrometerInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type)
    : KavriUsbInterface(hardware, type), mClock(SteadyMs)
{
    if (GetChannels().empty())
    {
        auto* channel = new KavriInterfaceChannel(this);
        channel->SetChannelID(0);
        channel->SetPlugDetect(false);
        channel->SetSensorDetected(true);
        channel->SetChannelName(QStringLiteral("Spectrometer"));
        AppendChannel(channel);
    }
    GetChannels()[0]->SetChannelType(Vorlan::ChannelType::VexoAnalog);
    mSpectrumRing.resize(mAveraging);
    // Started last, because the loop uses the clock, channel and ring set up above.
    mDataThread = std::make_unique<SpectrometerDataThread>(this);
    mDataThread->start(QThread::InheritPriority);
}

SpectrometerInterface::~SpectrometerInterface()
{
    // The flag must be set before the wake-up, and the thread must have ended before the members
    // it uses are destroyed.
    mExit = true;
    WakeDataThread();
    mDataThread->wait();
    mDataThread.reset();
}

void SpectrometerInterface::SetRunClock(MsClock clock)
{
    // Set before a run: the data thread reads it only while sampling.
    QMutexLocker locker(&mThreadLock);
    mClock = std::move(clock);
}

double SpectrometerInterface::RunClockMs() const
{
    return mClock() - mRunStartMs;
}

void SpectrometerInterface::WakeDataThread()
{
    // The data thread gives this lock up only while it waits. Taking it therefore lasts until a
    // read in progress is done, and a signal cannot fall between the thread's check of its flags
    // and its wait.
    QMutexLocker locker(&mThreadLock);
    mWake.wakeOne();
}

KavriSensor* SpectrometerInterface::ChannelSensor() const
{
    return GetChannels().empty() ? nullptr : GetChannels()[0]->GetKavriSensor();
}

double SpectrometerInterface::SensorPeriodS()
{
    KavriSensor* sensor = ChannelSensor();
    const double period = sensor != nullptr ? sensor->GetSamplePeriod(true) : kNoSensorPeriodS;
    // A missing sensor or a period that is not positive falls back to one second.
    return period > 0.0 ? period : kNoSensorPeriodS;
}

void SpectrometerInterface::SampleThread()
{
    QMutexLocker threadLocker(&mThreadLock);
    while (!mExit)
    {
        // Flags are checked under mThreadLock, which start, stop and destruction take to signal.
        if (!mSampling)
        {
            mWake.wait(&mThreadLock);
            continue;
        }
        const double now = RunClockMs();
        // Any wake-up leads back to this test, so an early one does no harm. Rounding up makes a
        // remainder of 0.4 ms wait 1 ms instead of spinning on a wait of 0.
        if (now < mNextDueMs)
        {
            mWake.wait(&mThreadLock, static_cast<unsigned long>(std::ceil(mNextDueMs - now)));
            continue;
        }
        // The first spectrum of a run is read at once, the next ones each period after the start.
        const double periodS = SensorPeriodS();
        // Added to the due time, not to the current time, so that delays do not add up: a period
        // of 0.5 s is due at 0, 500 and 1000 ms.
        mNextDueMs += int32_t(periodS * 1000.0);

        QMutexLocker spectrumLocker(&mSpectrumLock);
        // With averaging, reads go round the ring: for 4 slots, reads 0 to 5 fill slots 0, 1, 2,
        // 3, 0, 1. Without it the spectrum goes straight into mIntensity.
        QVector<double>& target = mAveraging <= 1 || mSpectrumRing.size() < mAveraging
                                      ? mIntensity
                                      : mSpectrumRing[mSpectraRead % mAveraging];
        // The flag is cleared before the driver call, so a change flagged during the call is
        // applied at the next read.
        if (mIntegrationTimeChanged.exchange(false))
            mDriver.SetIntegrationTime(mIntegrationTime);
        if (!mDriver.ReadSpectrum(target))
        {
            // The loop itself goes on; PollForData sees the flag, ends the run and raises the
            // error.
            mReadError = true;
            continue;
        }
        ProcessSpectrum(target, periodS);
        mNewData = true;
    }
}

// Runs with mSpectrumLock held by SampleThread. The order matters: smoothing works on the single
// spectrum, averaging then fills mIntensity, and the dark and reference corrections start from
// that average.
void SpectrometerInterface::ProcessSpectrum(QVector<double>& spectrum, double periodS)
{
    Boxcar(spectrum, mBoxcarWidth);

    if (mAveraging >= 2 && &spectrum != &mIntensity)
    {
        const int n = spectrum.size();
        if (mSpectraRead == 0)
        {
            mIntensity.resize(n);
            mSpectrumSum.resize(n);
        }
        // Until the ring is full only the slots filled so far count: with averaging 4 the divisor
        // runs 1, 2, 3, 4, 4. This relies on the slots being filled from 0 after each restart.
        const int m = std::min(mSpectraRead + 1, mAveraging);
        mSpectrumSum.fill(0.0, n);
        for (int k = 0; k < m; ++k)
        {
            const QVector<double>& entry = mSpectrumRing[k];
            for (int i = 0; i < std::min(n, int(entry.size())); ++i)
                mSpectrumSum[i] += entry[i];
        }
        mIntensity.resize(n);
        for (int i = 0; i < n; ++i)
            mIntensity[i] = mSpectrumSum[i] / m;
        ++mSpectraRead;
    }

    const int n = mIntensity.size();
    // Dark and reference count only if their size matches this spectrum, and the reference is of
    // use only together with a dark spectrum.
    const bool darkCorrected = mDark.size() == n;
    const bool referenceCorrected = darkCorrected && mReference.size() == n;
    // A correction that cannot run leaves no stale spectrum behind.
    mCorrected.resize(darkCorrected ? n : 0);
    mTransmittance.resize(referenceCorrected ? n : 0);
    mAbsorbance.resize(referenceCorrected ? n : 0);
    mRelative.resize(referenceCorrected ? n : 0);
    for (int i = 0; darkCorrected && i < n; ++i)
        mCorrected[i] = mIntensity[i] - mDark[i];
    for (int i = 0; referenceCorrected && i < n; ++i)
    {
        // A fraction of 0.1 becomes a transmittance of 10 percent and an absorbance of 1. Pixels
        // beyond the blackbody table get a relative value of 0.
        const double t = Transmittance(mCorrected[i], mReference[i], mDark[i]);
        mTransmittance[i] = 100.0 * t;
        mAbsorbance[i] = -std::log10(t);
        mRelative[i] = i < mBlackbody.size() ? t * mBlackbody[i] : 0.0;
    }

    const int c = mTimeAcquisitionPixel;
    const int h = mBandHalfWidth;
    // The whole band must lie inside the wavelength table; pixel 0 as the centre also yields no
    // time series.
    if (c == 0 || c < h || c > mWavelengths.size() - h - 1)
        return;
    // Time comes from the point count, not from the clock: point 3 at a period of 0.5 s lies at
    // 1.5 s.
    const double t = mSampleCount * periodS;
    QMutexLocker queueLocker(&mQueueLock);
    // Each queue holds time and value alternately. The queue numbers are also the measurement
    // indexes in DeliverTimeSeries, so the order here must match the sensor's measurements.
    const auto append = [&](int queue, const QVector<double>& source)
    {
        mTimeSeries[queue].append(t);
        mTimeSeries[queue].append(BandAverage(source, c, h));
    };
    append(0, mIntensity);
    if (darkCorrected)
        append(1, mCorrected);
    if (referenceCorrected)
    {
        append(2, mAbsorbance);
        append(3, mTransmittance);
        append(4, mRelative);
    }
    ++mSampleCount;
}

// Moving average over 2 * halfWidth + 1 pixels. The halfWidth pixels at each end keep their
// values, and a spectrum shorter than the window stays unchanged.
void SpectrometerInterface::Boxcar(QVector<double>& values, int halfWidth)
{
    const int n = values.size();
    if (halfWidth <= 0 || n < 2 * halfWidth + 1)
        return;
    // The sliding sum needs the original values after they are overwritten. With half width 1, the
    // values 1, 2, 6, 4 give sums 9 and 12 and the result 1, 3, 4, 4.
    const QVector<double> source = values;
    const int width = 2 * halfWidth + 1;
    double sum = 0.0;
    for (int i = 0; i < width; ++i)
        sum += source[i];
    for (int i = halfWidth; i < n - halfWidth; ++i)
    {
        values[i] = sum / width;
        // After the last window there is no further pixel to take in.
        if (i + halfWidth + 1 < n)
            sum += source[i + halfWidth + 1] - source[i - halfWidth];
    }
}

double SpectrometerInterface::BandAverage(const QVector<double>& values, int centre, int halfWidth)
{
    // A band that reaches past either end gives 0 instead of a partial average.
    if (centre < halfWidth || centre + halfWidth >= values.size())
        return 0.0;
    double sum = 0.0;
    for (int i = centre - halfWidth; i <= centre + halfWidth; ++i)
        sum += values[i];
    return sum / (2 * halfWidth + 1);
}

// Expects a value with the dark already subtracted: 300 against a reference of 1100 and a dark of
// 100 gives 0.3 before the clamp. Equal reference and dark would divide by zero, so the span then
// counts as 1.
double SpectrometerInterface::Transmittance(double corrected, double reference, double dark)
{
    double span = reference - dark;
    if (span == 0.0)
        span = 1.0;
    return std::clamp(corrected / span, kLowestTransmittance, kHighestTransmittance);
}

bool SpectrometerInterface::IsConnectedToHardware()
{
    return GetUsbDriver() != nullptr;
}

QString SpectrometerInterface::GetSerialNumber()
{
    return mSerialNumber;
}

QString SpectrometerInterface::GetSerialPortName()
{
    IInterfaceHardware* manager = Manager();
    UsbDriver* usb = GetUsbDriver();
    if (usb == nullptr)
        return manager != nullptr ? manager->GetDisconnectedString() : QString();
    if (usb->GetConnectionType() == kUsbConnection)
        return manager != nullptr ? manager->GetConnectedViaUSBString() : QString();
    return usb->GetPortName();
}

bool SpectrometerInterface::SetUsbDriver(UsbDriver* usb)
{
    // Keeps the data thread from reading a spectrum while the driver is exchanged.
    QMutexLocker locker(&mSpectrumLock);
    if (!mDriver.SetUsbDriver(usb))
    {
        KavriUsbInterface::SetUsbDriver(nullptr);
        return false;
    }
    KavriUsbInterface::SetUsbDriver(usb);
    // Detaching leaves the serial number, dark and reference in place, so that the same device can
    // use them when it returns.
    if (usb == nullptr)
        return true;

    const QString serial = mDriver.GetSerialNumber();
    const int pixels = mDriver.GetPixelCount();
    // Stored spectra survive only for the same serial number and a fitting pixel count; an empty
    // one fits any count.
    const bool sameDevice = serial == mSerialNumber && (mDark.isEmpty() || mDark.size() == pixels) &&
                            (mReference.isEmpty() || mReference.size() == pixels);
    if (!sameDevice)
    {
        mDark.clear();
        mReference.clear();
    }
    mSerialNumber = serial;
    // The newly attached device has to be given the settings held here. Lamps are set at once, the
    // integration time before the next sampled spectrum.
    mIntegrationTimeChanged = true;
    for (int lamp = 0; lamp < kLampCount; ++lamp)
        mDriver.SetLampState(lamp, mLampState[lamp]);
    if (!BuildWavelengthTable())
        return false;
    // These three steps read mWavelengths, and the band width also needs the pixel located just
    // before it.
    BuildBlackbody();
    LocateTimeAcquisitionPixel();
    ComputeBandHalfWidth();
    return true;
}

bool SpectrometerInterface::ReadCoefficientBlock(QVector<double>& coefficients)
{
    QByteArray block(kCoefficientBlockSize, '\0');
    int actual = 0;
    if (!mDriver.GetInfo(block.data(), kCoefficientBlockSize, &actual) || actual < kCoefficientBlockSize)
    {
        qDebug("Failed to read back pixel-to-wavelength calibration coefficients: actual=%d", actual);
        return false;
    }
    // Little-endian layout: 4 bytes of signature, 2 of type, 2 of size, then the coefficients as
    // doubles. The size counts bytes, so 32 means 4 coefficients.
    const auto* bytes = reinterpret_cast<const uchar*>(block.constData());
    const uint32_t signature = qFromLittleEndian<quint32>(bytes);
    const int type = qFromLittleEndian<quint16>(bytes + 4);
    const int size = qFromLittleEndian<quint16>(bytes + 6);
    if (signature != kCoefficientSignature || type != kCoefficientBlockType ||
        size < kFewestCoefficientBytes || size > kMostCoefficientBytes)
    {
        qDebug("Invalid calibration coefficient data: sig=%x, type=%d, cnt=%d", signature, type,
               size / int(sizeof(double)));
        return false;
    }
    coefficients.resize(size / int(sizeof(double)));
    for (int k = 0; k < coefficients.size(); ++k)
        coefficients[k] = qFromLittleEndian<double>(bytes + kCoefficientHeaderSize + k * sizeof(double));
    return true;
}

bool SpectrometerInterface::ReadInformationCoefficients(QVector<double>& coefficients)
{
    coefficients.resize(kInformationSlots);
    for (int slot = 1; slot <= kInformationSlots; ++slot)
    {
        QString text;
        if (!mDriver.GetInfo(slot, text))
            return false;
        // Slot 1 holds the constant term. Text that is not a number counts as 0.
        coefficients[slot - 1] = text.trimmed().toDouble();
    }
    return true;
}

bool SpectrometerInterface::BuildWavelengthTable()
{
    const int n = mDriver.GetPixelCount();
    QVector<double> coefficients;
    const bool read = GetType() == kMakerSpectrometerType ? ReadCoefficientBlock(coefficients)
                                                          : ReadInformationCoefficients(coefficients);
    if (!read || n <= 0)
        return false;
    // Built in a local table and stored at the end, so a failed read leaves the previous table and
    // pixel range alone.
    QVector<double> table(n);
    for (int i = 0; i < n; ++i)
        table[i] = Polynomial(coefficients, i);

    double minimum = 0.0;
    double maximum = 0.0;
    mDriver.GetDefaultRange(minimum, maximum);
    int first = 0;
    int last = n - 1;
    // A zero at either limit keeps all pixels. Otherwise the search goes outward from the middle
    // and takes the first pixel beyond each limit. For wavelengths 200, 300 up to 900 and limits
    // 350 and 750, the range is pixel 1 (300) to pixel 6 (800).
    if (minimum != 0.0 && maximum != 0.0)
    {
        for (int i = n / 2; i < n; ++i)
            if (table[i] > maximum)
            {
                last = i;
                break;
            }
        for (int i = n / 2; i >= 1; --i)
            if (table[i] < minimum)
            {
                first = i;
                break;
            }
    }
    mWavelengths = table;
    mFirstValidPixel = first;
    mLastValidPixel = last;
    return true;
}

bool SpectrometerInterface::LocateTimeAcquisitionPixel()
{
    const int n = mWavelengths.size();
    const double wavelength = mTimeAcquisitionWavelength;
    if (mFirstValidPixel < 0 || mLastValidPixel >= n || mFirstValidPixel > mLastValidPixel ||
        wavelength < mWavelengths[mFirstValidPixel] || wavelength > mWavelengths[mLastValidPixel])
        return false;
    // Takes the first pixel at or above the wanted wavelength, which assumes that wavelengths rise
    // with the pixel. When nothing is found, the earlier pixel stays in use.
    for (int i = mFirstValidPixel; i <= mLastValidPixel; ++i)
        if (mWavelengths[i] >= wavelength)
        {
            mTimeAcquisitionPixel = i;
            return true;
        }
    return false;
}

void SpectrometerInterface::ComputeBandHalfWidth()
{
    const int n = mWavelengths.size();
    const int c = mTimeAcquisitionPixel;
    if (c < 0 || c >= n)
    {
        mBandHalfWidth = 0;
        return;
    }
    // Counts upward only and uses the result on both sides. With pixels 0.5 apart and a bandwidth
    // of 2, the distances 0 and 0.5 are below 1, so the half width is 2. A bandwidth of 0 gives 0,
    // a single pixel.
    int f = c;
    while (f < n && std::fabs(mWavelengths[f] - mWavelengths[c]) < mTimeAcquisitionBandwidth / 2.0)
        ++f;
    mBandHalfWidth = f - c;
}

void SpectrometerInterface::BuildBlackbody()
{
    // Without a positive colour temperature the table stays 0, and so does the relative spectrum.
    mBlackbody.fill(0.0, mWavelengths.size());
    if (mColorTemperature <= 0)
        return;
    for (int i = 0; i < mWavelengths.size(); ++i)
        if (mWavelengths[i] > 0.0)
            mBlackbody[i] = BlackbodyAt(mWavelengths[i], mColorTemperature);
}

void SpectrometerInterface::RestartAveraging(int count)
{
    QMutexLocker locker(&mSpectrumLock);
    const int n = std::clamp(count, 1, kMaxAveraging);
    // A new ring and a count of 0 belong together: ProcessSpectrum takes the first slots as filled
    // according to that count.
    mSpectrumRing = QVector<QVector<double>>(n);
    mAveraging = n;
    mSpectraRead = 0;
}

double SpectrometerInterface::GetMaxSpectrumValue(int microseconds)
{
    QMutexLocker locker(&mSpectrumLock);
    QVector<double> spectrum;
    // The extra pixel in the size test leaves at least one value once both edges are cut off. Any
    // failure returns 0.
    if (!mDriver.SetIntegrationTime(microseconds) || !mDriver.ReadSpectrum(spectrum) ||
        spectrum.size() < 2 * kMaxValueEdgePixels + 1)
        return 0.0;
    return *std::max_element(spectrum.begin() + kMaxValueEdgePixels, spectrum.end() - kMaxValueEdgePixels);
}

void SpectrometerInterface::PollForConnections()
{
    UsbDriver* usb = GetUsbDriver();
    if (usb != nullptr && usb->GetConnectionType() == kWirelessConnection)
    {
        const double now = mClock();
        // On a wireless link a small request goes out at this interval; its answer is discarded.
        if (now - mLastKeepAlive >= kKeepAliveIntervalMs)
        {
            QString ignored;
            mDriver.GetInfo(1, ignored);
            mLastKeepAlive = now;
        }
    }
    if (!GetChannels().empty() && ChannelSensor() == nullptr)
        AddSensor(GetChannels()[0], kSensorID, false);
}

bool SpectrometerInterface::PreStartSampling()
{
    if (mSampling)
        return false;
    // Takes mSpectrumLock itself, so it is called before this method locks it.
    RestartAveraging(mAveraging);
    mSampleCount = 0;
    {
        QMutexLocker locker(&mQueueLock);
        for (QVector<double>& queue : mTimeSeries)
            queue.clear();
    }
    QMutexLocker locker(&mSpectrumLock);
    for (QVector<double>* spectrum : {&mIntensity, &mCorrected, &mTransmittance, &mAbsorbance, &mRelative})
        spectrum->clear();
    return true;
}

bool SpectrometerInterface::StartSampling(int)
{
    if (mSampling)
        return false;
    // The clock origin and due time must be in place before mSampling is set, because the data
    // thread uses them as soon as it sees the flag. A due time of 0 makes the first read
    // immediate.
    mRunStartMs = mClock();
    mNextDueMs = 0;
    mNewData = false;
    mSampling = true;
    WakeDataThread();
    return true;
}

bool SpectrometerInterface::StopSampling()
{
    mSampling = false;
    // Once this returns, no read of the run is in progress and no further one begins.
    WakeDataThread();
    KavriInterface::StopSampling();
    return true;
}

void SpectrometerInterface::PollForData()
{
    // An error comes before any data: the run ends and the pending spectrum is not delivered.
    if (mReadError)
    {
        mSampling = false;
        mReadError = false;
        mNewData = false;
        if (IInterfaceHardware* manager = Manager())
        {
            Vorlan::ErrorEventArgs args(kReadErrorCode);
            manager->Error.Raise(*manager, args);
        }
        return;
    }
    // Cleared before delivery, so a spectrum that is finished meanwhile is picked up by the next
    // poll.
    if (!mNewData.exchange(false))
        return;
    KavriSensor* sensor = ChannelSensor();
    if (sensor == nullptr)
        return;
    KavriMeasurementVector measurements;
    sensor->GetMeasurements(measurements);
    // The delivery methods index the measurements without further checks.
    if (int(measurements.size()) < kMeasurementCount)
        return;
    DeliverTimeSeries(sensor);
    DeliverSpectra(sensor);
}

void SpectrometerInterface::DeliverTimeSeries(KavriSensor* sensor)
{
    std::array<QVector<double>, kTimeSeriesCount> queues;
    {
        QMutexLocker locker(&mQueueLock);
        // Swapping keeps the lock short; the data thread can append to the emptied queues while
        // the points are delivered.
        std::swap(queues, mTimeSeries);
    }
    KavriMeasurementVector measurements;
    sensor->GetMeasurements(measurements);
    for (int k = 0; k < kTimeSeriesCount; ++k)
        for (int i = 0; i + 1 < queues[k].size(); i += 2)
        {
            ZPointEx<double> point(queues[k][i], queues[k][i + 1]);
            measurements[k]->OnReceiveData(&point, 1);
        }
}

void SpectrometerInterface::DeliverSpectra(KavriSensor* sensor)
{
    // Points are copied under the lock and delivered after its release, so receivers do not hold
    // up the data thread.
    std::array<std::vector<ZPointEx<double>>, kMeasurementCount - kTimeSeriesCount> blocks;
    {
        QMutexLocker locker(&mSpectrumLock);
        if (mWavelengths.isEmpty())
            return;
        // The order matches the time series queues, with absorbance before transmittance.
        const std::array<const QVector<double>*, kMeasurementCount - kTimeSeriesCount> spectra{
            &mIntensity, &mCorrected, &mAbsorbance, &mTransmittance, &mRelative};
        const int first = std::max(kFirstDeliveredPixel, int(mFirstValidPixel));
        for (size_t k = 0; k < spectra.size(); ++k)
        {
            const QVector<double>& values = *spectra[k];
            if (values.size() < kFewestDeliveredValues)
                continue;
            // The last pixel is included, so the limit is the smallest valid index of the three.
            const int last =
                std::min({int(mLastValidPixel), int(values.size()) - 1, int(mWavelengths.size()) - 1});
            for (int i = first; i <= last; ++i)
                blocks[k].emplace_back(mWavelengths[i], values[i]);
        }
    }
    KavriMeasurementVector measurements;
    sensor->GetMeasurements(measurements);
    IInterfaceHardware* manager = Manager();
    for (size_t k = 0; k < blocks.size(); ++k)
    {
        if (blocks[k].empty())
            continue;
        // The spectra use the measurements that follow the time series ones.
        KavriMeasurement* measurement = measurements[kTimeSeriesCount + int(k)];
        Vorlan::MeasurementEventArgs args(measurement);
        if (manager != nullptr)
            measurement->BurstStarted.Raise(*manager, args);
        measurement->OnReceiveData(blocks[k].data(), int(blocks[k].size()));
        if (manager != nullptr)
            measurement->BurstDone.Raise(*manager, args);
    }
}
