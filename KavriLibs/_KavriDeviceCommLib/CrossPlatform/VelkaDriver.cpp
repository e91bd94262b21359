/*
 * Turns calls into vendor requests and, on a thread that the constructor starts, moves bulk data
 * into a byte queue. The parameter setters funnel through SetParam, which sends at once or, in
 * batch mode, stores words for FlushParams. StartSampling and StopSampling steer the thread
 * through flags and mWake, while GetSampleData empties the queue from the caller's side. A stop is
 * a handshake: the caller sets mStopping, the thread reads on until a read fails or comes back
 * empty, and then it wakes the caller.
 */
#include "VelkaDriver.h"

#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "SensorIDConfirmation.h"
#include "UsbDriver.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

// Being nested gives it access to the driver's private SampleThread.
class VelkaDriver::VelkaThread : public QThread
{
public:
    explicit VelkaThread(VelkaDriver* driver) : mDriver(driver) {}

protected:
    void run() override { mDriver->SampleThread(); }

private:
    VelkaDriver* mDriver;
};

// The inert driver takes the device's place until SetUsbDriver is called, so requests have an
// object to go to from the start.
VelkaDriver::VelkaDriver()
    : mDevice(UsbDriver::GetInertDriver()), mThread(new VelkaThread(this)),
      mSleep([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); })
{
    mSampleQueue.Clear();
    // Set before the start, so that a destructor running at once does not take a thread that has
    // yet to begin for one that has ended. The start comes in the body because the thread uses
    // members that are initialized after mThread.
    mThreadRunning = true;
    mThread->start(QThread::InheritPriority);
}

VelkaDriver::~VelkaDriver()
{
    {
        // Under the lock the thread cannot test mStop, find it false and then miss this wake on
        // its way to sleep.
        QMutexLocker lock(&mWakeMutex);
        mStop = true;
        mWake.wakeAll();
    }
    {
        // The thread clears mThreadRunning under the same mutex, so its end is either seen here or
        // wakes the wait.
        QMutexLocker lock(&mEndMutex);
        if (mThreadRunning)
            mEnded.wait(&mEndMutex, kKillWaitMs);
    }
    // A thread that outlived the wait still has to end before its object goes.
    mThread->wait();
}

// Null puts the inert driver back. Requests load the pointer afresh, but a bulk read already under
// way goes on with the device it loaded.
bool VelkaDriver::SetUsbDriver(UsbDriver* driver)
{
    mDevice = driver != nullptr ? driver : UsbDriver::GetInertDriver();
    return true;
}

UsbDriver* VelkaDriver::GetUsbDriver() const
{
    UsbDriver* device = Device();
    return device == UsbDriver::GetInertDriver() ? nullptr : device;
}

void VelkaDriver::SetSleepFunction(std::function<void(int)> sleep)
{
    mSleep = std::move(sleep);
}

bool VelkaDriver::In(int request, int value, int index, void* buffer, int length, int* actual)
{
    return Device()->VendorRequestIn(request, value, index, buffer, length, actual);
}

bool VelkaDriver::Out(int request, int value, int index, const void* data, int length)
{
    return Device()->VendorRequestOut(request, value, index, data, length);
}

// A short answer counts as a failure even when the request itself succeeded, so callers do not
// decode bytes that never arrived.
bool VelkaDriver::InExactly(int request, int value, int index, void* buffer, int length)
{
    int actual = 0;
    return In(request, value, index, buffer, length, &actual) && actual == length;
}

bool VelkaDriver::ResetParams()
{
    return Out(kRequestResetParams, 0, 0, nullptr, 0);
}

// In batch mode true means only that the parameter was queued; whether the device took it is known
// when FlushParams sends the block.
bool VelkaDriver::SetParam(int channel, int id, int value)
{
    if (mBatchParams)
    {
        // A queued parameter takes two words: the number in the upper 16 bits with the channel in
        // the lower, then the value. Gain (6) on channel 2 gives 6 * 65536 + 2 = 0x00060002.
        mParamQueue.append(uint32_t(id) * 65536u + uint32_t(channel));
        mParamQueue.append(uint32_t(value));
        return true;
    }
    // Words left from an earlier batch go out first, which keeps the parameters in the order they
    // were set.
    FlushParams();
    const QByteArray data = LittleEndianWriter().U32(uint32_t(value)).Get();
    return Out(kRequestParam, channel, id, data.constData(), data.size());
}

bool VelkaDriver::FlushParams()
{
    if (mParamQueue.isEmpty())
        return true;
    LittleEndianWriter words;
    for (uint32_t word : mParamQueue)
        words.U32(word);
    // Emptied before the request, so a failed flush is not repeated by the next one; its
    // parameters have to be set again.
    mParamQueue.clear();
    const QByteArray data = words.Get();
    return Out(kRequestFlushParams, 0, 0, data.constData(), data.size());
}

// Zero stands both for a failed or short answer and for a device that reports zero.
int VelkaDriver::GetDetectedChannels()
{
    unsigned char answer[4] = {};
    if (!InExactly(kRequestParam, 0, kDetectedChannelsIndex, answer, 4))
        return 0;
    return int(LittleEndianReader(answer, 4).U32());
}

// A failed request also gives false, so false alone does not prove that the device answered.
bool VelkaDriver::GetOutputOvercurrent()
{
    unsigned char answer[4] = {};
    return InExactly(kRequestParam, kOvercurrentChannel, OutputOvercurrent, answer, 4) &&
           LittleEndianReader(answer, 4).U32() != 0;
}

bool VelkaDriver::SetAnalogSampleSources(const char* sources, int n)
{
    return Out(kRequestAnalogSources, 0, 0, sources, n);
}

bool VelkaDriver::CalibrateVexoChannels(_AnalogCalData& data)
{
    // Cleared first, so that bytes a failed transfer does not fill read as zero and not as older
    // calibration data.
    std::memset(data.bytes, 0, sizeof(data.bytes));
    return InExactly(kRequestAnalogCal, 0, 0, data.bytes, _AnalogCalData::kSize);
}

bool VelkaDriver::ReadDataSheet(int port, void* buffer, int length)
{
    int actual = 0;
    return In(kRequestReadDataSheet, port, 0, buffer, length, &actual);
}

bool VelkaDriver::WriteDataSheet(int port, const void* data, int length)
{
    return Out(kRequestWriteDataSheet, port, 0, data, length);
}

// Confirm receives a callback that does one read, and mSleep for its waits. The ID is the first
// two data sheet bytes, low byte first: 0x34, 0x12 gives 0x1234.
int VelkaDriver::GetSensorID(int port)
{
    return SensorIDConfirmation::Confirm(
        [this, port](int& id)
        {
            unsigned char answer[2] = {};
            if (!InExactly(kRequestReadDataSheet, port, 0, answer, 2))
                return false;
            id = answer[0] | (answer[1] << 8);
            return true;
        },
        mSleep);
}

// The count goes through a local, so the caller may pass null for it; otherwise it is written even
// when the request fails.
bool VelkaDriver::GetOneSample(int channel, void* buffer, int length, int* actual)
{
    int got = 0;
    const bool ok = In(kRequestOneSample, channel, 0, buffer, length, &got);
    if (actual != nullptr)
        *actual = got;
    return ok;
}

bool VelkaDriver::ReadSpiSensor(int port, void* buffer, int length)
{
    int actual = 0;
    return In(kRequestSpi, port, 0, buffer, length, &actual);
}

bool VelkaDriver::WriteSpiSensor(int port, const void* data, int length)
{
    return Out(kRequestSpi, port, 0, data, length);
}

bool VelkaDriver::StartSampling(int code)
{
    // The endpoint and the queue are cleared before the device is told to start, or old bytes
    // would lead the new stream.
    Device()->ClearEpStall(kSampleEndpoint);
    mSampleQueue.Clear();
    Out(kRequestStart, code, 0, nullptr, 0);
    // Without the lock, the wake could fall between the thread's choice of the idle timeout and
    // its wait, and reading would begin up to five seconds late.
    QMutexLocker lock(&mWakeMutex);
    mOverflow = false;
    mStopping = false;
    mReadError = false;
    mSampling = true;
    mWake.wakeAll();
    return true;
}

// The device is told to stop first, and then the thread reads out what is still on its way.
// Sampling that has already ended, for example by a read error, needs no wait.
bool VelkaDriver::StopSampling()
{
    Out(kRequestStop, 0, 0, nullptr, 0);
    {
        QMutexLocker lock(&mWakeMutex);
        if (mSampling)
        {
            mStopping = true;
            mWake.wakeAll();
            QDeadlineTimer deadline(kStopWaitMs);
            // The wait releases mWakeMutex, which FinishStopping needs to clear mStopping. The
            // loop covers wakeups that come early, and the deadline is shared by all its rounds.
            while (mStopping && !deadline.hasExpired())
                mDrained.wait(&mWakeMutex, deadline);
        }
        // A device still streaming after the wait is no longer read.
        mStopping = false;
        mSampling = false;
    }
    // Whatever the caller has not taken by now is dropped, including bytes that arrived during the
    // drain.
    mSampleQueue.Clear();
    return true;
}

// True with a count of zero means that sampling goes on but nothing is waiting. After a read error
// the queued bytes can still be taken, and false follows once they are gone.
bool VelkaDriver::GetSampleData(void* buffer, int length, int* actual)
{
    const long taken = mSampleQueue.Take(buffer, length);
    if (actual != nullptr)
        *actual = int(taken);
    return taken > 0 || mSampling;
}

// The address is split over two 16-bit request fields: 0x12345678 sends 0x5678 as value and 0x1234
// as index. The shift is unsigned so that a set top bit is not spread into the index.
bool VelkaDriver::WriteMemory(int address, const void* data, int length)
{
    return Out(kRequestWriteMemory, address & 0xFFFF, int(unsigned(address) >> 16), data, length);
}

bool VelkaDriver::ReadFlashCalData(MinkaFlashCalData& data)
{
    unsigned char answer[MinkaFlashCalData::kSize] = {};
    int actual = 0;
    // A failed request reaches Parse as zero bytes, so Parse alone decides the result and what
    // ends up in the caller's data.
    const bool ok =
        In(kRequestFlashCal, kFlashCalValue, kFlashCalIndex, answer, MinkaFlashCalData::kSize, &actual);
    return MinkaFlashCalData::Parse(answer, ok ? actual : 0, data);
}

bool VelkaDriver::CopyRamToSerialFlash(int source, int destination, int length, int checksum)
{
    const QByteArray data = LittleEndianWriter()
                                .U32(uint32_t(source))
                                .U32(uint32_t(destination))
                                .U32(uint32_t(length))
                                .U32(uint32_t(checksum))
                                .Get();
    return Out(kRequestCopyToFlash, 0, 0, data.constData(), data.size());
}

// The size is split like the address in WriteMemory: 70000 sends 4464 and 1. Zero means that the
// request failed or that the device answered zero.
int VelkaDriver::AllocMemory(int size)
{
    unsigned char answer[4] = {};
    if (!InExactly(kRequestAlloc, size & 0xFFFF, int(unsigned(size) >> 16), answer, 4))
        return 0;
    return int(LittleEndianReader(answer, 4).U32());
}

bool VelkaDriver::ReconfigureFpga()
{
    return Out(kRequestReconfigureFpga, 0, 0, nullptr, 0);
}

// On failure the three outputs keep the values they had.
bool VelkaDriver::GetFirmwareVersion(int& major, int& minor, int& build)
{
    unsigned char answer[3] = {};
    if (!InExactly(kRequestFirmwareVersion, 0, 0, answer, 3))
        return false;
    major = answer[0];
    minor = answer[1];
    build = answer[2];
    return true;
}

// Positive halves go up (2.5 gives 3), while negative values lean toward zero (-1.6 gives -1). The
// limits are compared as doubles because converting a double outside the int range is undefined.
int VelkaDriver::Rounded(double value)
{
    const double cut = std::trunc(value + 0.5);
    // Comparisons with NaN are false, so the negated test catches NaN here as well and turns it
    // into 0.
    if (!(cut > double(INT_MIN)))
        return std::isnan(cut) ? 0 : INT_MIN;
    return cut < double(INT_MAX) ? int(cut) : INT_MAX;
}

// The phase is negated and wrapped into 0 to 359999 before scaling: 90000 becomes 270000 and then
// 3221225471, just under three quarters of 2^32. The second remainder keeps a phase of 0 at 0, and
// 64 bits let INT_MIN be negated.
uint32_t VelkaDriver::PhaseParamValue(int millidegrees)
{
    const int64_t turn = kFullTurnMillidegrees;
    const int64_t negated = ((-int64_t(millidegrees)) % turn + turn) % turn;
    return uint32_t(uint64_t(double(negated) * kPhaseScale) & 0xFFFFFFFFu);
}

// An int holds only about 2.1 seconds in nanoseconds, so periods from one second up go out in
// milliseconds: 2.5 sends 2500 as SamplePeriodMs, 0.001 sends 1000000 as SamplePeriodNs.
bool VelkaDriver::SetSamplePeriod(int channel, double seconds)
{
    if (seconds >= 1.0)
        return SetParam(channel, SamplePeriodMs, Rounded(seconds * 1000.0));
    return SetParam(channel, SamplePeriodNs, Rounded(seconds * 1e9));
}

// Like the other plain setters below, this passes its value on without a range check.
bool VelkaDriver::SetSampleSize(int channel, int bytes)
{
    return SetParam(channel, SampleSize, bytes);
}
bool VelkaDriver::SetGain(int channel, int gain)
{
    return SetParam(channel, Gain, gain);
}
// The trigger mode, the pre- and post-trigger counts and the ADC clock period take no channel and
// go out under channel 0.
bool VelkaDriver::SetTriggerMode(int mode)
{
    return SetParam(0, TriggerMode, mode);
}
bool VelkaDriver::SetTriggerLevel(int channel, int level)
{
    return SetParam(channel, TriggerLevel, level);
}
bool VelkaDriver::SetPreTriggerCount(int samples)
{
    return SetParam(0, PreTriggerCount, samples);
}
bool VelkaDriver::SetPostTriggerCount(int samples)
{
    return SetParam(0, PostTriggerCount, samples);
}
bool VelkaDriver::SetSubSampleSize(int size)
{
    return SetParam(kAveragingChannel, SubSampleSize, size);
}
bool VelkaDriver::SetAverageSize(int size)
{
    return SetParam(kAveragingChannel, AverageSize, size);
}
bool VelkaDriver::SetSendInitialReset(int channel, bool reset)
{
    return SetParam(channel, SendInitialReset, reset ? 1 : 0);
}
// The channel field itself carries the choice; the value is a constant 0.
bool VelkaDriver::SetTriggerChannel(int channel)
{
    return SetParam(channel, TriggerChannel, 0);
}
bool VelkaDriver::SetADCClkPeriodPs(int picoseconds)
{
    return SetParam(0, ADCClkPeriodPs, picoseconds);
}
// Sent in whole microseconds: 0.0025 seconds gives 2500.
bool VelkaDriver::SetSampleOffset(int channel, double seconds)
{
    return SetParam(channel, SampleOffsetUs, Rounded(seconds * 1e6));
}
bool VelkaDriver::SetInhibitData(int channel, bool inhibit)
{
    return SetParam(channel, InhibitData, inhibit ? 1 : 0);
}
bool VelkaDriver::SetCalOffset(int channel, int offset)
{
    return SetParam(channel, CalOffset, offset);
}
bool VelkaDriver::SetOutputFrequency(int channel, int frequency)
{
    return SetParam(channel, OutputFrequency, frequency);
}
bool VelkaDriver::SetOutputWaveform(int channel, int waveform)
{
    return SetParam(channel, OutputWaveform, waveform);
}
bool VelkaDriver::SetOutputVoltage(int channel, int voltage)
{
    return SetParam(channel, OutputVoltage, voltage);
}
bool VelkaDriver::SetOutputVoltageOffset(int channel, int offset)
{
    return SetParam(channel, OutputVoltageOffset, offset);
}
bool VelkaDriver::SetOutputEnable(int channel, bool enable)
{
    return SetParam(channel, OutputEnable, enable ? 1 : 0);
}
bool VelkaDriver::SetOutputCurrentLimit(int channel, int limit)
{
    return SetParam(channel, OutputCurrentLimit, limit);
}
bool VelkaDriver::SetOutputSweepType(int channel, int type)
{
    return SetParam(channel, OutputSweepType, type);
}
bool VelkaDriver::SetOutputSweepDuration(int channel, int duration)
{
    return SetParam(channel, OutputSweepDuration, duration);
}
bool VelkaDriver::SetOutputSweepInitialFrequency(int channel, int frequency)
{
    return SetParam(channel, OutputSweepInitialFrequency, frequency);
}
bool VelkaDriver::SetOutputSweepFinalFrequency(int channel, int frequency)
{
    return SetParam(channel, OutputSweepFinalFrequency, frequency);
}
bool VelkaDriver::SetOutputSweepStepFrequency(int channel, int frequency)
{
    return SetParam(channel, OutputSweepStepFrequency, frequency);
}
// Values above INT_MAX turn negative in the cast, but SetParam casts back to uint32_t, so the same
// 32 bits reach the device.
bool VelkaDriver::SetOutputPhase(int channel, int millidegrees)
{
    return SetParam(channel, OutputPhase, int(PhaseParamValue(millidegrees)));
}
bool VelkaDriver::SetOutputAutoEnable(int channel, bool enable)
{
    return SetParam(channel, OutputAutoEnable, enable ? 1 : 0);
}
bool VelkaDriver::SetDigitalMode(int channel, int mode)
{
    return SetParam(channel, DigitalMode, mode);
}
bool VelkaDriver::SetDigitalDebounce(int channel, int debounce)
{
    return SetParam(channel, DigitalDebounce, debounce);
}
bool VelkaDriver::SetDigitalPulseBegin(int channel, int edge)
{
    return SetParam(channel, DigitalPulseBegin, edge);
}
bool VelkaDriver::SetDigitalPulseEnd(int channel, int edge)
{
    return SetParam(channel, DigitalPulseEnd, edge);
}
bool VelkaDriver::SetRMSResolution(int channel, int resolution)
{
    return SetParam(channel, RMSResolution, resolution);
}

// The second look at mStopping, now under the lock, matters when StopSampling has timed out
// meanwhile and a new StartSampling has run: without it the new run would be switched off.
void VelkaDriver::FinishStopping()
{
    QMutexLocker lock(&mWakeMutex);
    if (!mStopping)
        return;
    mStopping = false;
    mSampling = false;
    mDrained.wakeAll();
}

void VelkaDriver::SampleThread()
{
    std::vector<unsigned char> buffer(kReadBlockSize);
    for (;;)
    {
        {
            QMutexLocker lock(&mWakeMutex);
            // Tested before the wait because a wake sent while the thread was reading finds nobody
            // waiting, and again after it because the flag may have changed during the sleep.
            if (mStop)
                break;
            mWake.wait(&mWakeMutex, mSampling ? unsigned(mPollPeriodMs.load()) : kIdleWaitMs);
            if (mStop)
                break;
            if (!mSampling)
                continue;
        }
        // The lock is released by now, so a slow read does not hold up StartSampling or
        // StopSampling. The pointer is loaded once, so the test and the read below use the same
        // device.
        UsbDriver* device = Device();
        int actual = 0;
        // Without a device nothing is read, which drains a stop at once.
        const bool ok = device == UsbDriver::GetInertDriver() ||
                        device->BulkReadRequest(kSampleEndpoint, buffer.data(), kReadBlockSize, &actual);
        // Blocks that still carry data during a stop are queued as usual. A read that fails now
        // simply marks the end of the stream and is not reported as an error.
        if (mStopping && (!ok || actual <= 0))
        {
            FinishStopping();
            continue;
        }
        if (!ok)
        {
            qDebug("Sample thread bulk read error\n");
            // Sampling ends here without a stop request, and the thread idles until the next
            // StartSampling.
            mReadError = true;
            mSampling = false;
            continue;
        }
        if (actual <= 0)
            continue;
        // After an overflow the stream is still read but thrown away, so no later data is queued
        // behind the gap.
        if (mOverflow)
            continue;
        if (!mSampleQueue.AppendBelow(buffer.data(), actual, kOverflowLimit))
        {
            // Setting mStopping lets the drain end sampling without a StopSampling call; mOverflow
            // stays set for the owner until the next start.
            mOverflow = true;
            mStopping = true;
        }
    }
    // Taken so that the destructor cannot test mThreadRunning and then miss this wake.
    QMutexLocker lock(&mEndMutex);
    mThreadRunning = false;
    mEnded.wakeAll();
}
