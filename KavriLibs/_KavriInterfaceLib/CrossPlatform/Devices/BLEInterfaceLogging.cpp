// On-device logging: starting it, its duration and time stamp, and the download and decoding of the log.
#include "BLEInterface.h"

#include "BLELogBlockReader.h"
#include "HarvestDataProgressEventArgs.h"
#include "KavriBLEDriver.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "KavriInterfaceChannel.h"
#include "KavriSensor.h"
#include "_TimeUnits.h"

#include <QByteArray>
#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Bytes per sample passed to the driver for each channel, and the sample size the decoder assumes
// for a channel without a sensor.
constexpr int kLogSampleSize = 2;
// Sent for channel 0 when no periods are given and it has no sensor: 10000 us, or 100 samples a
// second.
constexpr unsigned kNoSensorLogPeriodUs = 10000;
constexpr int kLogMemoryKind = 4;
// A log shorter than this counts as empty and is not downloaded.
constexpr int kMinLogBytes = 3;
// Lies below 0, so it can't be mistaken for a percentage.
constexpr int kStartProgress = -1;
// Download and decoding share one progress scale: the download fills 0 to 50, decoding fills 50 to
// 100.
constexpr int kHalfProgress = 50;
constexpr int kFullProgress = 100;
// Bytes added to each sample when estimating how long the memory lasts.
constexpr int kLogSizeOverhead = 2;

// One channel's logged bytes that do not make a whole sample yet.
struct LoggedChannel
{
    int sampleSize = kLogSampleSize;
    // Holds less than one sample between calls; a sample may be split over two blocks, so the tail
    // waits here for the rest.
    QByteArray pending;
};

// Hands the decoded blocks to the interface's fields and sensors.
class LogDecoder : public BLELogBlockReader::Handler
{
public:
    LogDecoder(const KavriInterfaceChannels& channels, bool headerOnly, int loggedBytes, uint64_t& startTime,
               uint32_t& timeOffset, std::function<bool()> stopped, std::function<void(int)> progress)
        : mChannels(channels), mHeaderOnly(headerOnly), mLoggedBytes(loggedBytes), mStartTime(startTime),
          mTimeOffset(timeOffset), mStopped(std::move(stopped)), mProgress(std::move(progress)),
          mLogged(channels.size())
    {
        // A sample size of at least 1 keeps the division in OnChannelData from dividing by zero.
        for (size_t i = 0; i < channels.size(); ++i)
            if (KavriSensor* sensor = channels[i]->GetKavriSensor())
                mLogged[i].sampleSize = std::max(sensor->GetRecordLength(), 1);
    }

    // An offset counts from a start time, so a new start sets it back to 0. Like the other
    // callbacks, this returns false once a cancel or failure is pending.
    bool OnStartTime(uint64_t startMs) override
    {
        mStartTime = startMs;
        mTimeOffset = 0;
        return !mStopped();
    }
    bool OnTimeOffset(uint32_t offset) override
    {
        mTimeOffset = offset;
        return !mStopped();
    }
    // A period of 0 marks the channel's sensor as turned off. A channel without a sensor is
    // skipped without ending the walk.
    bool OnChannelPeriod(int channel, uint32_t periodUs) override
    {
        if (KavriSensor* sensor = SensorOf(channel))
        {
            sensor->SetStoredSamplePeriods(periodUs / kMicrosecondsPerSecond);
            sensor->SetDecimationFactor(1);
            sensor->SetSensorTurnedOn(periodUs != 0);
        }
        return !mStopped();
    }
    bool OnChannelData(int channel, int address, const unsigned char* data, int length) override
    {
        KavriSensor* sensor = SensorOf(channel);
        if (sensor == nullptr)
            return !mStopped();
        // A header-only run wants the times and periods, so the first data block belonging to a
        // sensor ends it before any sample is processed.
        if (mHeaderOnly)
            return false;
        // With 1000 logged bytes, address 500 gives 50 + 50 * 500 / 1000 = 75. The product is
        // 64-bit so that a large address can't overflow it, and the divisor is at least
        // kMinLogBytes because ExportLoggedData turns shorter logs away.
        mProgress(kHalfProgress + int(qint64(kHalfProgress) * address / mLoggedBytes));
        LoggedChannel& logged = mLogged[size_t(channel)];
        logged.pending.append(reinterpret_cast<const char*>(data), length);
        // Integer division rounds down to whole samples: 7 pending bytes at size 2 give 6, and the
        // last byte stays for the next block.
        const int whole = logged.pending.size() / logged.sampleSize * logged.sampleSize;
        if (whole > 0)
        {
            sensor->ProcessData(reinterpret_cast<unsigned char*>(logged.pending.data()), whole, false);
            logged.pending.remove(0, whole);
        }
        return !mStopped();
    }

private:
    // The channel number comes from the log, so it may not match a channel of this interface; such
    // a number gives null.
    KavriSensor* SensorOf(int channel) const
    {
        return channel >= 0 && size_t(channel) < mChannels.size()
                   ? mChannels[size_t(channel)]->GetKavriSensor()
                   : nullptr;
    }

    const KavriInterfaceChannels& mChannels;
    const bool mHeaderOnly;
    const int mLoggedBytes;
    // Both references point at locals of ExportLoggedData, which must outlive the decoder and are
    // copied back to the interface after the walk.
    uint64_t& mStartTime;
    uint32_t& mTimeOffset;
    std::function<bool()> mStopped;
    std::function<void(int)> mProgress;
    std::vector<LoggedChannel> mLogged;
};
} // namespace

bool BLEInterface::HasLoggingSupport() const
{
    return mSupportsLogging;
}

qint64 BLEInterface::GetLoggingTimeStamp()
{
    return qint64(mLogStartTime + mLogTimeOffset);
}

double BLEInterface::GetLoggingDuration()
{
    return GetLoggingDuration(QVector<double>());
}

// Adds up the bytes per second of the sensors that are turned on and divides the log capacity by
// the sum. A record of 2 bytes every 0.5 s costs (2 + 2) / 0.5 = 8 bytes per second, so 8000 bytes
// last 1000 s. The result is 0 when nothing would be logged.
double BLEInterface::GetLoggingDuration(const QVector<double>& periods)
{
    const KavriInterfaceChannels& channels = GetChannels();
    if (channels.empty())
        return 0.0;
    double bytesPerSecond = 0.0;
    for (int i = 0; i < int(channels.size()); ++i)
    {
        KavriSensor* sensor = channels[size_t(i)]->GetKavriSensor();
        if (sensor == nullptr || !sensor->IsSensorTurnedOn())
            continue;
        // An empty list means each sensor's own period. In a given list, a missing entry reads as
        // 0 and adds nothing.
        const double period = periods.isEmpty() ? sensor->GetSamplePeriod(true) : periods.value(i, 0.0);
        if (period > 0.0)
            bytesPerSecond += (sensor->GetRecordLength() + kLogSizeOverhead) / period;
    }
    if (bytesPerSecond <= 0.0)
        return 0.0;
    return std::trunc(mLogCapacity / bytesPerSecond);
}

// Sets the sample periods, saves the calibrations, marks new data and only then starts logging.
// Each failure returns at once, so the device is not told to start with a partial setup.
bool BLEInterface::StartDataLogging(const QVector<double>& periods, bool flag)
{
    if (!mDriver)
        return false;
    const KavriInterfaceChannels& channels = GetChannels();
    bool configured = true;
    if (periods.isEmpty())
    {
        KavriSensor* sensor = channels.empty() ? nullptr : channels.front()->GetKavriSensor();
        unsigned periodUs = kNoSensorLogPeriodUs;
        // A sensor that is disabled or off gets period 0. Without a list, channel 0 is the one
        // channel configured.
        if (sensor != nullptr)
            periodUs = sensor->IsSensorEnabledAndOn()
                           ? unsigned(std::lround(sensor->GetSamplePeriod(true) * kMicrosecondsPerSecond))
                           : 0u;
        configured = mDriver->SetSampleConfig(0, periodUs, kLogSampleSize, false);
    }
    else
    {
        // The list gives seconds, as GetLoggingDuration reads it; the device takes whole microseconds.
        for (int i = 0; configured && i < int(channels.size()) && i < periods.size(); ++i)
        {
            KavriSensor* sensor = channels[size_t(i)]->GetKavriSensor();
            unsigned periodUs = 0;
            if (sensor != nullptr && sensor->IsSensorEnabledAndOn())
            {
                const int order = sensor->GetSensorDisplayOrder();
                // The sensor's display order picks its entry in the list; the channel index serves
                // when that order falls outside the list.
                const double seconds = order >= 0 && order < periods.size() ? periods[order] : periods[i];
                // A negative double has no defined conversion to unsigned, so it is raised to 0
                // first.
                periodUs = unsigned(std::max(0.0, std::trunc(seconds * kMicrosecondsPerSecond)));
            }
            configured = mDriver->SetSampleConfig(i, periodUs, kLogSampleSize, false);
        }
    }
    if (!configured)
    {
        qDebug("StartDataLogging:Failed to set sample rate");
        return false;
    }
    if (!SaveUserCalsToDevice())
    {
        qDebug("StartDataLogging: Failed to save calibration info");
        return false;
    }
    // This one-byte record marks the device as holding new logged data; DeleteLoggedData removes
    // it.
    const unsigned char newData = 1;
    if (!mDriver->WriteNVR(kNewLogRecord, &newData, 1))
    {
        qDebug("StartDataLogging: Failed to indicate new logged data");
        return false;
    }
    IInterfaceHardware* hardware = Manager();
    const qint64 now =
        (hardware != nullptr ? hardware->Clock().Now() : QDateTime::currentDateTime()).toMSecsSinceEpoch();
    if (!mDriver->StartLogging(now, flag))
    {
        qDebug("StartDataLogging: Failed to start logging");
        return false;
    }
    return true;
}

// Stops logging before the new-data record goes; the result tells whether that record was deleted.
bool BLEInterface::DeleteLoggedData()
{
    if (!mDriver)
        return false;
    mDriver->StopLogging();
    return mDriver->DeleteNVR(kNewLogRecord);
}

// Listeners can cancel from inside the event. That sets mErrorPending, which the download loop and
// the decoder both check, so a cancel takes the same path as a failure.
void BLEInterface::AnnounceHarvestProgress(int progress, bool done, bool error)
{
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return;
    Vorlan::HarvestDataProgressEventArgs args(this, progress, done, error);
    hardware->HarvestDataProgress.Raise(*hardware, args);
    if (args.GetCancel())
        mErrorPending = true;
}

// Copies the log into memory burst by burst, then decodes it in one walk. With headerOnly it takes
// a single burst, leaves logging and calibrations alone and reports no progress.
bool BLEInterface::ExportLoggedData(bool headerOnly)
{
    if (!mDriver)
        return false;
    const bool full = !headerOnly;
    if (full)
    {
        mDriver->StopLogging();
        // The stored calibrations are back on the sensors before any logged sample reaches
        // ProcessData.
        if (!RestoreUserCalsFromDevice())
        {
            qDebug("ExportLoggedData: Failed to restore calibration info");
            return false;
        }
    }

    bool logging = false;
    bool newData = false;
    int logged = 0;
    int capacity = 0;
    mDriver->GetLogStatus(logging, newData, logged, capacity);
    if (full)
        AnnounceHarvestProgress(kStartProgress, false, false);
    // An empty log, or a size beyond the capacity, ends the export without a transfer. That is not
    // a failure in itself, but a cancel during the start event still makes the result false.
    if (logged < kMinLogBytes || logged > capacity)
    {
        if (full)
            AnnounceHarvestProgress(kFullProgress, true, false);
        return !mErrorPending;
    }

    QByteArray log;
    QElapsedTimer timer;
    timer.start();
    const int burst = std::max(mDriver->GetRecommendedBurstSize(true), 1);
    // Each pass moves a piece from log memory to burst RAM and then from there to the program.
    // With 250 logged bytes and a burst of 100, the pieces are 100, 100 and 50 bytes.
    for (int address = 0; address < logged && !mErrorPending;)
    {
        const int length = std::min(burst, logged - address);
        QByteArray piece(length, '\0');
        if (!mDriver->XferBurstRam(true, kLogMemoryKind, address, length, nullptr))
        {
            qDebug("Failed to copy burst of %d bytes of data to flash addr 0x%06d", length, address);
            FailDownload(full);
            break;
        }
        if (!mDriver->DoBurstReadTransfer(piece.data(), length))
        {
            qDebug("Failed to send burst of %d bytes of data to RAM", length);
            FailDownload(full);
            break;
        }
        log.append(piece);
        address += length;
        if (full)
            AnnounceHarvestProgress(int(qint64(kHalfProgress) * address / logged), false, false);
        if (headerOnly)
            break;
    }
    qDebug("***** Download time: %d ms", int(timer.elapsed()));

    const KavriInterfaceChannels& channels = GetChannels();
    // The sensors start sampling before the decoder hands them logged data.
    if (full)
        for (KavriInterfaceChannel* channel : channels)
            if (KavriSensor* sensor = channel->GetKavriSensor())
                sensor->StartSampling();

    if (!mErrorPending)
    {
        // The decoder works on copies that begin with the current values, so a log without time
        // entries leaves the stored times as they were.
        uint64_t startTime = mLogStartTime;
        uint32_t timeOffset = mLogTimeOffset;
        LogDecoder decoder(
            channels, headerOnly, logged, startTime, timeOffset, [this] { return bool(mErrorPending); },
            [this](int progress) { AnnounceHarvestProgress(progress, false, false); });
        // Only the bytes that arrived are walked: a header-only download holds the first piece alone.
        BLELogBlockReader::Read(reinterpret_cast<const unsigned char*>(log.constData()), log.size(), decoder);
        mLogStartTime = startTime;
        mLogTimeOffset = timeOffset;
    }
    if (full)
        AnnounceHarvestProgress(kFullProgress, true, false);
    return !mErrorPending;
}

// Setting mErrorPending keeps the decoder from running on a partial log and makes ExportLoggedData
// return false.
void BLEInterface::FailDownload(bool full)
{
    mErrorPending = true;
    if (full)
        AnnounceHarvestProgress(0, true, true);
}
