/*
 * Holds the request and parameter numbers of the device and the state that callers share with the
 * sample thread. A session sets the device and its parameters, calls StartSampling, takes data
 * repeatedly with GetSampleData and ends with StopSampling. The state flags are atomic, so the
 * getters need no lock; mWakeMutex serves the start and stop handshakes. The parameter queue and
 * the batch flag have neither, so parameter calls must not overlap between threads.
 */
#pragma once
#include "LockedByteQueue.h"
#include "MinkaFlashCalData.h"
#include "_AnalogCalData.h"

#include <QMutex>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class UsbDriver;

// Driver of the universal USB interfaces: their parameter block, their sensors and signal generator,
// and a sample thread reading the stream of bulk endpoint 0x82 into one byte queue.
class VelkaDriver
{
public:
    // The USB direction bit 0x80 is set, so this is endpoint 2, device to host. The start request
    // below has the same number but is a request code.
    static constexpr int kSampleEndpoint = 0x82;
    static constexpr long kQueueCapacity = 262144;
    // Lies 20 bytes below the capacity; the sample thread hands it to AppendBelow and treats a
    // refusal as an overflow.
    static constexpr long kOverflowLimit = 262124;
    // The most one bulk read asks for; the queue's capacity equals 16 such blocks.
    static constexpr int kReadBlockSize = 16384;
    // The thread waits this long before each read, so at 10 ms and one block per pass it takes in
    // at most about 1.6 million bytes a second.
    static constexpr int kDefaultPollPeriodMs = 10;
    // Merely bounds the idle sleep, as StartSampling and the destructor cut it short through
    // mWake.
    static constexpr unsigned long kIdleWaitMs = 5000;
    // After this StopSampling gives up on the drain and ends sampling itself.
    static constexpr unsigned long kStopWaitMs = 1000;
    static constexpr unsigned long kKillWaitMs = 5000;

    static constexpr int kRequestResetParams = 96;
    // Used in both directions: OUT sets a parameter, with the channel as value and the parameter
    // number as index, and IN reads one back.
    static constexpr int kRequestParam = 97;
    static constexpr int kRequestFlushParams = 98;
    static constexpr int kRequestAnalogSources = 101;
    static constexpr int kRequestAnalogCal = 102;
    static constexpr int kRequestReadDataSheet = 1;
    static constexpr int kRequestWriteDataSheet = 2;
    static constexpr int kRequestOneSample = 33;
    // Serves reading and writing alike; the transfer direction tells them apart.
    static constexpr int kRequestSpi = 0xC6;
    static constexpr int kRequestStart = 0x82;
    static constexpr int kRequestStop = 0x83;
    static constexpr int kRequestWriteMemory = 0xA0;
    static constexpr int kRequestFlashCal = 0xA1;
    static constexpr int kFlashCalValue = 0xF000;
    static constexpr int kFlashCalIndex = 0xD41F;
    static constexpr int kRequestCopyToFlash = 0xA2;
    static constexpr int kRequestAlloc = 0xA3;
    static constexpr int kRequestReconfigureFpga = 0xA5;
    static constexpr int kRequestFirmwareVersion = 0xF2;
    // Goes where a parameter number would, with channel 0, though it is not part of Param.
    static constexpr int kDetectedChannelsIndex = 2;
    static constexpr int kOvercurrentChannel = 35;

    // Parameter numbers of the device's block.
    enum Param : int
    {
        // These numbers go to the device as they are, so they must not be renumbered. A batch word
        // keeps them in its upper 16 bits, which limits them to 65535.
        SamplePeriodMs = 3,
        SamplePeriodNs = 4,
        SampleSize = 5,
        Gain = 6,
        TriggerMode = 7,
        TriggerLevel = 8,
        PreTriggerCount = 9,
        PostTriggerCount = 10,
        SubSampleSize = 11,
        AverageSize = 12,
        SendInitialReset = 13,
        TriggerChannel = 15,
        ADCClkPeriodPs = 16,
        SampleOffsetUs = 17,
        InhibitData = 18,
        CalOffset = 19,
        OutputFrequency = 101,
        OutputWaveform = 106,
        OutputVoltage = 107,
        OutputVoltageOffset = 108,
        OutputEnable = 110,
        OutputCurrentLimit = 111,
        OutputSweepType = 112,
        OutputSweepDuration = 113,
        OutputSweepInitialFrequency = 114,
        OutputSweepFinalFrequency = 115,
        OutputSweepStepFrequency = 116,
        // The one entry without a setter: GetOutputOvercurrent reads it.
        OutputOvercurrent = 117,
        OutputPhase = 118,
        OutputAutoEnable = 119,
        DigitalMode = 201,
        DigitalDebounce = 205,
        DigitalPulseBegin = 206,
        DigitalPulseEnd = 207,
        RMSResolution = 208
    };
    // SetSubSampleSize and SetAverageSize take no channel and use this one.
    static constexpr int kAveragingChannel = 4;
    // About 2^32 / 360,000: a phase in thousandths of a degree as a fraction of the full turn.
    static constexpr double kPhaseScale = 11930.46471;
    static constexpr int kFullTurnMillidegrees = 360000;

    VelkaDriver();
    ~VelkaDriver();
    VelkaDriver(const VelkaDriver&) = delete;
    VelkaDriver& operator=(const VelkaDriver&) = delete;

    // The pointer is kept but not owned: the destructor does not delete it, so the device must
    // stay alive while it is set or being read.
    bool SetUsbDriver(UsbDriver* driver);
    // Null while none is set.
    UsbDriver* GetUsbDriver() const;

    // Set by the owner around a series of setters, which then queue until FlushParams.
    void SetBatchParams(bool batch) { mBatchParams = batch; }
    bool GetBatchParams() const { return mBatchParams; }
    // Zero and negative periods become 1, because the thread casts the value to unsigned and -1
    // would turn into a huge wait. A wait already begun keeps its old length.
    void SetPollPeriodMs(int ms) { mPollPeriodMs = ms > 0 ? ms : 1; }
    int GetPollPeriodMs() const { return mPollPeriodMs; }
    // Stays true during a stop until the drain is over, and turns false on its own after a read
    // error.
    bool IsSampling() const { return mSampling; }
    // Like the read error flag, it outlasts the end of sampling and is cleared by the next
    // StartSampling.
    bool HasOverflow() const { return mOverflow; }
    bool HasReadError() const { return mReadError; }
    long GetQueuedCount() const { return mSampleQueue.Count(); }

    bool ResetParams();
    bool SetParam(int channel, int id, int value);
    // Leaving batch mode sends nothing by itself; queued words go out here or ahead of the next
    // direct SetParam.
    bool FlushParams();
    int GetDetectedChannels();
    bool GetOutputOvercurrent();
    bool SetAnalogSampleSources(const char* sources, int n);
    bool CalibrateVexoChannels(_AnalogCalData& data);
    bool ReadDataSheet(int port, void* buffer, int length);
    bool WriteDataSheet(int port, const void* data, int length);
    int GetSensorID(int port);
    bool GetOneSample(int channel, void* buffer, int length, int* actual);
    bool ReadSpiSensor(int port, void* buffer, int length);
    bool WriteSpiSensor(int port, const void* data, int length);
    bool StartSampling(int code);
    bool StopSampling();
    bool GetSampleData(void* buffer, int length, int* actual);

    bool WriteMemory(int address, const void* data, int length);
    bool ReadFlashCalData(MinkaFlashCalData& data);
    bool CopyRamToSerialFlash(int source, int destination, int length, int checksum);
    int AllocMemory(int size);
    bool ReconfigureFpga();
    bool GetFirmwareVersion(int& major, int& minor, int& build);

    bool SetSamplePeriod(int channel, double seconds);
    bool SetSampleSize(int channel, int bytes);
    bool SetGain(int channel, int gain);
    bool SetTriggerMode(int mode);
    bool SetTriggerLevel(int channel, int level);
    bool SetPreTriggerCount(int samples);
    bool SetPostTriggerCount(int samples);
    bool SetSubSampleSize(int size);
    bool SetAverageSize(int size);
    bool SetSendInitialReset(int channel, bool reset);
    bool SetTriggerChannel(int channel);
    bool SetADCClkPeriodPs(int picoseconds);
    bool SetSampleOffset(int channel, double seconds);
    bool SetInhibitData(int channel, bool inhibit);
    bool SetCalOffset(int channel, int offset);
    bool SetOutputFrequency(int channel, int frequency);
    bool SetOutputWaveform(int channel, int waveform);
    bool SetOutputVoltage(int channel, int voltage);
    bool SetOutputVoltageOffset(int channel, int offset);
    bool SetOutputEnable(int channel, bool enable);
    bool SetOutputCurrentLimit(int channel, int limit);
    bool SetOutputSweepType(int channel, int type);
    bool SetOutputSweepDuration(int channel, int duration);
    bool SetOutputSweepInitialFrequency(int channel, int frequency);
    bool SetOutputSweepFinalFrequency(int channel, int frequency);
    bool SetOutputSweepStepFrequency(int channel, int frequency);
    bool SetOutputPhase(int channel, int millidegrees);
    bool SetOutputAutoEnable(int channel, bool enable);
    bool SetDigitalMode(int channel, int mode);
    bool SetDigitalDebounce(int channel, int debounce);
    bool SetDigitalPulseBegin(int channel, int edge);
    bool SetDigitalPulseEnd(int channel, int edge);
    bool SetRMSResolution(int channel, int resolution);

    // The value of the phase parameter for a phase in thousandths of a degree.
    static uint32_t PhaseParamValue(int millidegrees);
    // The value plus one half, cut toward zero and held to the int range.
    static int Rounded(double value);

    // Tests replace the waits between sensor-ID reads.
    void SetSleepFunction(std::function<void(int ms)> sleep);

private:
    class VelkaThread;

    UsbDriver* Device() const { return mDevice.load(); }
    bool In(int request, int value, int index, void* buffer, int length, int* actual);
    bool Out(int request, int value, int index, const void* data, int length);
    // An IN request that must answer exactly `length` bytes.
    bool InExactly(int request, int value, int index, void* buffer, int length);
    void SampleThread();
    // Ends a stop in progress: sampling is over and StopSampling may return.
    void FinishStopping();

    // Atomic because the sample thread loads it while the owner may be swapping devices.
    std::atomic<UsbDriver*> mDevice;
    // Holds two words per parameter, so its length is even.
    QVector<uint32_t> mParamQueue;
    // VelkaThread is incomplete in this header, so the destructor has to be defined where the
    // class is. Members declared below are destroyed before it, which is why the destructor body
    // waits for the thread to end.
    std::unique_ptr<VelkaThread> mThread;
    LockedByteQueue mSampleQueue{kQueueCapacity};
    // Signals from callers to the sample thread; mDrained answers in the other direction, and both
    // are used with mWakeMutex.
    QWaitCondition mWake;
    QWaitCondition mDrained;
    QMutex mWakeMutex;
    QWaitCondition mEnded;
    QMutex mEndMutex;
    std::atomic<int> mPollPeriodMs{kDefaultPollPeriodMs};
    std::atomic<bool> mStop{false};
    // Set by StopSampling or by an overflow, and cleared when the drain ends, when StopSampling
    // finishes or when a new run starts.
    std::atomic<bool> mStopping{false};
    std::atomic<bool> mSampling{false};
    std::atomic<bool> mOverflow{false};
    std::atomic<bool> mReadError{false};
    std::atomic<bool> mThreadRunning{false};
    bool mBatchParams = false;
    std::function<void(int)> mSleep;
};
