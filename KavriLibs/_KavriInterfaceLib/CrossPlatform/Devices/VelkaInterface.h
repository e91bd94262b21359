#pragma once
#include "KavriUsbInterface.h"

#include <QByteArray>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KavriOutput;
class VelkaDriver;

// The universal interfaces: the larger model (type 13) with a signal generator and an expansion port,
// and the smaller model (type 22). Both sample their analog channels through two converters that
// take the analog source list in pairs; the device streams data blocks that the data poll converts.
class VelkaInterface : public KavriUsbInterface
{
public:
    static constexpr int kLargerType = 13;
    static constexpr int kSmallerType = 22;

    static constexpr int kBlockBufferSize = 65536;
    static constexpr int kMaxSources = 10;
    // Filler of the larger model's source list: a position no converter samples.
    static constexpr int kNoSource = 22;
    static constexpr int kPairedGeneratorChannel = 11;
    static constexpr int kGeneratorCurrentChannel = 14;
    static constexpr int kExpansionFirstChannel = 27;
    static constexpr int kLargerMirrorOffset = 37;
    static constexpr int kSmallerMirrorOffset = 8;
    static constexpr int kCurrentLimitChannel = 35;
    static constexpr int kSmallerCurrentChannel = 5;
    static constexpr int kDigitalAdapterSensor = 1129;

    // Signal conversions.
    static constexpr double kGeneratorVoltageScale = 1.5;
    static constexpr double kGeneratorCurrentDivisor = 3.413;
    static constexpr double kSmallerCurrentDivisor = 25.0;
    static constexpr double kLargerInputScale = 2.0;

    // Converter codes: v = 10 − 20 × raw ÷ 16,384.
    static constexpr double kConverterSpan = 20.0;
    static constexpr double kConverterTop = 10.0;
    static constexpr double kConverterCodes = 16384.0;
    static constexpr double kCalibrationCodes = 16384000.0;
    static constexpr double kMaxMinkaOffset = 0.1;
    static constexpr int kMaxTriggerLevelCode = 16383;

    // Waits and retries of the sensor identification.
    static constexpr int kIdentifyWaitMs = 100;
    static constexpr int kDataSheetAttempts = 5;
    static constexpr int kDataSheetHeaderSize = 8;
    static constexpr int kMinDataSheetSize = 10;
    static constexpr int kMaxDataSheetSize = 8192;

    // Sensor commands.
    static constexpr int kAdapterModeCommand = 9;
    static constexpr int kTriggerSetupCommand = 10;
    static constexpr int kTriggerStatusCommand = 11;
    static constexpr int kBufferedReadCommand = 12;
    static constexpr int kTareCommand = 14;
    static constexpr int kValidityCommand = 64;
    static constexpr int kRateCommand = 65;
    static constexpr int kZeroRateValue = 5;
    static constexpr int kWriteMemoryCommand = 195;
    static constexpr int kReadMemoryCommand = 203;
    static constexpr int kFactoryArea = 1;
    static constexpr int kUserArea = 197;
    static constexpr int kFactoryCalibrationUnitSize = 16;
    static constexpr int kTriggerStatusSize = 12;
    static constexpr int kTriggerStatusIndexOffset = 6;

    // Sampling set-up.
    static constexpr double kSlowPeriod = 60.0;
    static constexpr double kLongPeriodSent = 1.0;
    static constexpr double kLargerFastestPeriod = 0.000001;
    static constexpr double kSmallerFastestPeriod = 0.000002;
    static constexpr double kMinRequestedPeriod = 0.000001;
    static constexpr double kMaxRequestedPeriod = 10.0;
    static constexpr double kBurstLimit = 0.001;
    static constexpr double kBurstStatusPeriod = 0.01;
    static constexpr int kTriggeredReadMs = 1;
    static constexpr int kUntriggeredReadMs = 10;
    static constexpr int kMaxConverterTriggerCount = 4080;
    static constexpr int kMaxBurstSamples = 512;
    static constexpr int kDigitalDebounce = 100;
    static constexpr int kPulseWidthUs = 200;
    static constexpr int kMaxDiscardRead = 64;

    // Digital modes.
    static constexpr int kCountingMode = 1;
    static constexpr int kEdgeEventMode = 4;
    static constexpr int kTimingSecondMode = 5;
    static constexpr int kTimingFirstMode = 10;

    // Data blocks.
    static constexpr uint32_t kBlockSync = 0xC3;
    static constexpr int kPollBudgetMs = 100;

    // Errors of the hardware manager's Error event.
    static constexpr int kReadError = 2;
    static constexpr int kOverflowError = 3;

    // A group of consecutive channels of the model.
    struct ChannelGroup
    {
        int first = 0;
        int last = -1;
        int count = 0;
        bool Contains(int channel) const { return channel >= first && channel <= last; }
    };

    VelkaInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type);
    ~VelkaInterface() override;

    QVector<Vorlan::IOutput*> Outputs() const override;
    UsbDriver* GetUsbDriver() override;
    bool KeepDisconnectedInterface() override { return true; }
    bool HasExpansionPort() override { return mIsVelka; }
    bool IsExpansionPortActive() const override { return mExpansionPortActive; }
    void SetExpansionPortActive(bool active) override;
    bool HasExpansionPortOutputs() const override;
    int GetExpansionPortFirstChannel() override { return kExpansionFirstChannel; }
    QString GetSerialPortName() override;
    void PollForConnections() override;
    void PollForData() override;
    bool PreStartSampling() override;
    bool StartSampling(int start) override;
    bool StopSampling() override;
    double ReadOneValue(KavriMeasurement* measurement) override;
    int GetValidityBits(KavriSensor* sensor) override;
    double ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered) override;
    bool GetPossibleSensors(int channel, NameValuePairVector& sensors) override;
    bool CanAutoAddSensor(int channel, int sensorID) override;
    void OnSensorAddedOrRemoved() override;
    Vorlan::SensorCollection
    GetSensorsWithAssociatedSampleRates(const Vorlan::ISensor* sensor) const override;
    bool GetOutputStatusValue(KavriOutput* output, Vorlan::OutputStatus::Enum status,
                              double& value) const override;
    bool SetOutputEnabled(KavriOutput* output) override;
    bool SetOutputAutoEnable(KavriOutput* output) override;
    bool SetOutputWaveform(KavriOutput* output) override;
    bool SetOutputFrequency(KavriOutput* output) override;
    bool SetOutputPhase(KavriOutput* output) override;
    bool SetOutputVoltage(KavriOutput* output) override;
    bool SetOutputVoltageOffset(KavriOutput* output) override;
    bool SetOutputCurrentLimitType(KavriOutput* output) override;
    bool SetOutputSweepType(KavriOutput* output) override;
    bool SetOutputSweepInitialFrequency(KavriOutput* output) override;
    bool SetOutputSweepFinalFrequency(KavriOutput* output) override;
    bool SetOutputSweepStepFrequency(KavriOutput* output) override;
    bool SetOutputSweepDuration(KavriOutput* output) override;
    bool ResetExpansionPortOutputs() override;
    bool Open(QDomElement& element) override;
    bool Save(QDomElement& element) override;
    bool SetUsbDriver(UsbDriver* usb) override;
    bool ReadSensorFactoryCalData(int port, int count, QVector<double>& values) override;
    bool ReadSensorDatasheet(int port, QDomElement& datasheet) override;
    bool CanWriteSensorIDToSensor(int channel) override;
    int ReadSensorIDFromSensor(int channel) override;
    bool WriteSensorIDToSensor(int channel, int sensorID) override;
    bool TareSensor(int port) override;
    bool ReadRawUserCalDataFromSensor(int port, int size, void* data) override;
    bool WriteRawUserCalDataToSensor(int port, int size, const void* data) override;
    bool ReadSpiDataFromSensor(int port, int size, void* data) override;
    bool WriteSpiDataToSensor(int port, int size, const void* data) override;
    bool ReadOneSpiSampleFromSensor(int port, int size, void* data) override;
    bool SetDigitalAdapterMode(KavriSensor* sensor, int mode, int size) override;

    void BuildAnalogSourceList();
    bool CalibrateVexoAnalogChannels(bool calibrate);
    double GetActualVexoVoltage(double volts, int channel) const;
    // The conversion of GetActualVexoVoltage as a product and a quotient, taken once for a block.
    struct VexoScale
    {
        double mul = 1.0;
        double div = 1.0;
        double Apply(double volts) const { return mul * volts / div; }
    };
    VexoScale GetVexoScale(int channel) const;
    double GetValidVexoSamplePeriod(double period, int pairs, bool roundUp, int* subSample, int* clock) const;

    // Offsets in volts of the larger model's 104-byte calibration answer; false when it is short.
    static bool ParseConverterCalibration(const unsigned char* bytes, int length, double offsets[2]);
    // The data-sheet size named by the 8-byte header; 0 when the header is short or the size is
    // outside what a sensor memory holds.
    static int DataSheetSize(const unsigned char* header, int length);

    VelkaDriver* GetVelkaDriver() const { return mDriver.get(); }
    bool IsVelka() const { return mIsVelka; }
    const std::vector<int8_t>& AnalogSources() const { return mAnalogSources; }
    double GetAdcOffset(int converter) const { return mAdcOffset[converter & 1]; }
    double GetOutputCurrentOffset() const { return mOutputCurrentOffset; }
    double GetGainFactor(int input) const { return mGainFactor[input & 3]; }
    double GetAnalogPeriod() const { return mAnalogPeriod; }
    double GetAdcClockStep() const { return mAdcClockStep; }
    bool IsSampling() const { return mSampling; }

    const ChannelGroup& BusPorts() const { return mBusPorts; }
    const ChannelGroup& AnalogChannels() const { return mAnalogChannels; }
    const ChannelGroup& MainAnalogInputs() const { return mMainAnalogInputs; }
    const ChannelGroup& PeriodRoundingChannels() const { return mPeriodRounding; }
    const ChannelGroup& DigitalChannels() const { return mDigitalChannels; }
    const ChannelGroup& MainDigitalInputs() const { return mMainDigitalInputs; }
    const ChannelGroup& OutputChannels() const { return mOutputChannels; }
    const ChannelGroup& MonitorChannels() const { return mMonitorChannels; }
    const ChannelGroup& MonitorFirstPart() const { return mMonitorFirstPart; }
    const ChannelGroup& MirrorChannels() const { return mMirrorChannels; }
    // The mirror channel of an analog channel.
    int MirrorOf(int analogChannel) const;

    // Tests replace the waits of the sensor identification and the clock of the data poll.
    void SetSleepFunction(std::function<void(int ms)> sleep);
    void SetTickFunction(std::function<uint64_t()> ticks);

    // Data blocks (VelkaInterfaceBlocks.cpp).
    // The bytes the data poll reads: the driver's sample queue while sampling; tests and fuzzing
    // hand in their own.
    class BlockSource
    {
    public:
        virtual ~BlockSource() = default;
        virtual long Available() = 0;
        virtual bool Take(unsigned char* buffer, int length) = 0;
        virtual bool HasOverflow() const = 0;
        virtual bool HasReadError() const = 0;
    };
    // Cuts the source's bytes into blocks and handles them, for at most the poll's budget.
    void ReadBlocks(BlockSource& source);
    // What the sampling set-up leaves for the blocks: the source list and the converters' timing.
    void SetBlockSetup(const std::vector<int8_t>& sources, double analogPeriod, double adcClockStep);

private:
    template <size_t N> static bool InList(const int (&list)[N], int value)
    {
        return std::find(std::begin(list), std::end(list), value) != std::end(list);
    }

    // Channels and sources.
    KavriSensor* SensorOn(int channel) const;
    bool ChannelExists(int channel) const;
    bool WantsSource(int channel) const;
    int ChannelOf(KavriSensor* sensor) const;
    void HandleChangedBit(int bit, bool set, bool& requery);
    int SendPeriod(int channel, KavriSensor* sensor);
    void Wait(int ms);

    // Outputs.
    bool IsOutputChannel(const KavriInterfaceChannel* channel) const;
    // The channel holding the output; null when there is none or, if asked, it is no output channel.
    KavriInterfaceChannel* OutputChannelOf(KavriOutput* output, bool outputChannelOnly) const;
    bool SendScaled(KavriOutput* output, double value, double scale, bool (VelkaDriver::*setter)(int, int));

    // Sampling set-up.
    void StartSensors();
    void SetUpDigitalChannels();
    void SetUpAnalogChannels();
    void SetUpMonitorChannels();
    void SetUpConverters();
    void SetUpBusPorts();
    bool ArmTrigger();
    bool ArmSensorTrigger(KavriSensor* sensor, int port, KavriMeasurement* root, double scale, double offset);
    void ArmConverterTrigger(int channel, KavriMeasurement* root, double scale, double offset);
    int SendGain(int input, KavriSensor* sensor);
    void SendRateCommand(int port, int value);
    static QByteArray TriggerOffBlock();
    bool WriteTriggerBlock(int port, const QByteArray& block);

    // Data blocks.
    bool HandleBlock(uint32_t header);
    void HandleAnalogBlock(int kind, int length);
    void HandleDigitalWords(int length);
    void HandleTriggerBlock(int kind, int length);
    void HandlePortBlock(int port, int length);
    void ReadTriggeredPort(KavriSensor* sensor, int port, int length);
    void HandleValueRecords(int length);
    void HandleDifferenceRecords(int length);
    void RaiseError(int code);
    uint64_t Ticks() const;

    std::unique_ptr<VelkaDriver> mDriver;
    bool mIsVelka = false;
    ChannelGroup mBusPorts;
    ChannelGroup mAnalogChannels;
    ChannelGroup mMainAnalogInputs;
    ChannelGroup mPeriodRounding;
    ChannelGroup mDigitalChannels;
    ChannelGroup mMainDigitalInputs;
    ChannelGroup mOutputChannels;
    ChannelGroup mMonitorChannels;
    ChannelGroup mMonitorFirstPart;
    ChannelGroup mMirrorChannels;
    std::unique_ptr<unsigned char[]> mBlockBuffer;
    uint32_t mBlockHeader = 0;
    std::vector<int8_t> mAnalogSources;
    int32_t mEventMinutes = 0;
    uint32_t mDetectedChannels = 0;
    bool mSampling = false;
    bool mFirstBlock = true;
    double mAdcClockStep = 0.0;
    double mAnalogPeriod = 0.0;
    double mLastSourceValue[kMaxSources] = {};
    double mLastRequestedPeriod = 0.0;
    double mGainFactor[4] = {1.0, 1.0, 1.0, 1.0};
    double mAdcOffset[2] = {0.0, 0.0};
    double mOutputCurrentOffset = 0.0;
    std::vector<double> mScratch;
    bool mExpansionPortActive = false;
    // First-channel value of a two-channel counting sensor, kept across blocks and runs.
    int32_t mCounterValue = 0;
    std::function<void(int)> mSleep;
    std::function<uint64_t()> mTicks;
};
