#pragma once
#include "KavriInterface.h"
#include "QuartoRecordDecoder.h"
#include "QuartoSetupData.h"

#include <cstdint>
#include <memory>

class KavriOutput;
class QuartoDriver;

// The older serial interface, larger model (type 9): three analog inputs with gain (channels 0 to 2),
// a two-value position (channel 3, channel 4 its companion), four digital inputs (channels 5 to 8)
// and a signal generator (channel 9), reached over a serial port or USB. Before a run it sends one
// set-up block; the device then streams records that the data poll decodes.
class QuartoInterface : public KavriInterface, private QuartoRecordDecoder::Handler
{
public:
    static constexpr int kType = 9;
    static constexpr int kIntakeSize = 2048;
    static constexpr int kAnalogChannels = 3;
    static constexpr int kPositionChannel = 3;
    static constexpr int kPositionCompanion = 4;
    static constexpr int kFirstDigitalChannel = 5;
    static constexpr int kLastDigitalChannel = 8;
    static constexpr int kOutputChannel = 9;
    static constexpr int kMaxEntrySensors =
        QuartoSetupData::kMaxAnalogEntries + QuartoSetupData::kDigitalInputs;

    // Entry codes beside the channel numbers.
    static constexpr uint32_t kPositionCode = 4;
    static constexpr uint32_t kExtraCode = 5;

    // Sensors the interface treats apart.
    static constexpr int kPowerAmplifier = 20129;
    static constexpr int kGeneratorMonitor = 20302;
    static constexpr int kMotionDetector = 21130;
    static constexpr int kAnalogGroup = 6;
    static constexpr int kModuleGroup = 17;
    static constexpr int kDigitalGroup = 8;

    // Sample periods.
    static constexpr double kFastestSingle = 0.000004;
    static constexpr double kFastestShared = 0.00001;
    static constexpr double kSlowest = 3600.0;
    static constexpr double kTwoMotionFastest = 0.025;
    static constexpr double kTriggerFastest = 0.0001;
    static constexpr uint32_t kDefaultPeriodUs = 100000;
    static constexpr uint32_t kTimedBaseUs = 100;
    static constexpr uint32_t kMotionUnitUs = 200;

    // Conversions.
    static constexpr double kCountsPerVolt = 3276.8;
    static constexpr double kTriggerCountsPerVolt = 3276.7;
    static constexpr double kMonitorCurrentScale = 0.05;
    static constexpr double kAmplifierVoltageScale = 2.0;
    static constexpr double kEdgeTicksPerSecond = 10000.0;
    static constexpr double kAmplifierVoltageLimit = 10.0;
    static constexpr double kPlainVoltageLimit = 5.0;

    // Commands and the single reading.
    static constexpr int kSetupAttempts = 3;
    static constexpr int kReadTimeoutMs = 1000;
    static constexpr int kReadLength = 32;
    static constexpr uint32_t kOneValueBaseUs = 10000;
    static constexpr uint16_t kOneValueMotionField = 10000;
    static constexpr unsigned char kPositionEntryBits = 0x2C;

    // The Error event's overflow code.
    static constexpr int kOverflowError = 3;

    explicit QuartoInterface(IInterfaceHardware* hardware);
    ~QuartoInterface() override;

    QVector<Vorlan::IOutput*> Outputs() const override;
    bool ConnectToHardware(const QString& name) override;
    UsbDriver* GetUsbDriver() override;
    bool KeepDisconnectedInterface() override { return true; }
    void PollForConnections() override {}
    void PollForData() override;
    bool PreStartSampling() override;
    bool StartSampling(int startCode) override;
    bool StopSampling() override;
    double ReadOneValue(KavriMeasurement* measurement) override;
    double ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered) override;
    bool GetPossibleSensors(int channel, NameValuePairVector& sensors) override;
    Vorlan::SensorCollection
    GetSensorsWithAssociatedSampleRates(const Vorlan::ISensor* sensor) const override;
    bool GetOutputStatusValue(KavriOutput* output, Vorlan::OutputStatus::Enum status,
                              double& value) const override;
    bool SetOutputEnabled(KavriOutput* output) override;
    bool SetOutputWaveform(KavriOutput* output) override;
    bool SetOutputFrequency(KavriOutput* output) override;
    bool SetOutputVoltage(KavriOutput* output) override;
    bool Open(QDomElement& element) override;
    bool Save(QDomElement& element) override;
    bool SetUsbDriver(UsbDriver* usb) override;
    ISerialPort* GetSerialDriver() override;
    bool SetSerialDriver(ISerialPort* port) override;

    // Builds and sends the set-up block of the sensors in place; false when three sends fail.
    bool SendSampleState();
    // The channel holding the output, searched from the last channel.
    KavriInterfaceChannel* GetOutputChannel(KavriOutput* output) const;

    void OnSensorAdded(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args);
    void OnSensorRemoved(Vorlan::IVorlan& sender, Vorlan::SensorEventArgs& args);

    QuartoDriver* GetTransport() const { return mTransport.get(); }
    const QuartoSetupData& LastSetup() const { return mSetup; }
    int GetInputMode(int input) const { return mInputModes[input & 3]; }
    int GetAnalogEntryCount() const { return static_cast<int>(mAnalogCount); }
    uint32_t GetEntryCode(int entry) const { return mEntryCodes[entry]; }
    // Decodes record bytes as the data poll does after reading them.
    void TakeRecords(const unsigned char* bytes, int length);

private:
    void OnSample(const int16_t* values, int count) override;
    void OnEdge(int states, uint32_t time) override;
    void OnMotion(int input, uint16_t value) override;
    void OnOverflow() override;

    KavriSensor* SensorOn(int channel) const;
    int ChannelOf(const Vorlan::ISensor* sensor) const;
    bool HasAmplifier() const;
    KavriOutput* DrivenOutput(KavriOutput* output) const;
    void AddAnalogEntry(uint32_t code, KavriSensor* sensor, double range);
    void BuildDigitalModes(uint32_t& motionPeriodUs);
    void SetTriggerBytes();
    bool SendSetup(const QuartoSetupData& setup);
    void RaiseVoltageLimit(double limit);

    std::unique_ptr<QuartoDriver> mTransport;
    uint8_t mInputStates = 0x0F;
    std::unique_ptr<unsigned char[]> mIntake;
    uint32_t mBufferedCount = 0;
    uint32_t mSamplePeriodUs = 0;
    uint32_t mReceivedCount = 0;
    uint32_t mAnalogCount = 0;
    uint32_t mEntryCodes[QuartoSetupData::kMaxAnalogEntries] = {};
    uint32_t mDigitalCount = 0;
    uint32_t mDigitalInputs[QuartoSetupData::kDigitalInputs] = {};
    double mEntryRanges[QuartoSetupData::kMaxAnalogEntries] = {};
    KavriSensor* mEntrySensors[kMaxEntrySensors] = {};
    int32_t mInputModes[QuartoSetupData::kDigitalInputs] = {};
    QuartoSetupData mSetup;
};
