#pragma once
#include "KavriSerialInterface.h"

#include <cstdint>
#include <functional>
#include <memory>

class TrioDriver;
struct DigitalEventRecord;

// The older serial interface, smaller model: three analog inputs with two gains (channels 0 to 2) and
// two digital inputs (channels 3 and 4). Its set-up goes out as separate commands; it streams records.
class TrioInterface : public KavriSerialInterface
{
public:
    static constexpr int kIntakeSize = 2048;
    static constexpr int kAnalogChannels = 3;
    static constexpr int kDigitalInputs = 2;
    static constexpr int kFirstDigitalChannel = 3;
    static constexpr int kMaxEntries = kAnalogChannels + kDigitalInputs;
    static constexpr int kAnalogGroup = 6;
    static constexpr int kDigitalGroup = 8;

    // Sample periods in seconds.
    static constexpr double kFastestSingle = 0.00005;
    static constexpr double kFastestShared = 0.0001;
    static constexpr double kSlowest = 3600.0;
    static constexpr double kTriggerSlowest = 0.001;

    // Timing units of the sample-periods command.
    static constexpr int kTickBaseUs = 100;
    static constexpr double kTicksPerSecond = 10000.0;
    static constexpr double kMicroseconds = 1e6;
    static constexpr double kRoundingSlack = 0.001;

    // Set-up bits.
    static constexpr int kEdgeTimingBit = 2;
    static constexpr int kCounterBit = 4;
    static constexpr int kMotionMask = 0x80;
    static constexpr int kHighGainRange = 10;
    static constexpr int kCoarseRotary = 1440;
    static constexpr int kCoarseResolution = 2;
    static constexpr int kFineResolution = 1;

    // Conversions.
    static constexpr double kCountsPerVolt = 3276.8;
    static constexpr double kTriggerCountsPerVolt = 204.7;

    // Records.
    static constexpr int kEdgeRecordSize = 5;
    static constexpr int kReadingRecordSize = 7;
    static constexpr int kSkippedRecordSize = 5;
    static constexpr uint8_t kOverflowRecord = 0x62;
    static constexpr uint8_t kAllInputsHigh = 15;

    static constexpr int kOneValueWaitMs = 50;
    static constexpr int kOverflowError = 3;

    explicit TrioInterface(IInterfaceHardware* hardware);
    ~TrioInterface() override;

    bool ConnectToHardware(const QString& name) override;
    bool KeepDisconnectedInterface() override { return true; }
    void PollForConnections() override {}
    void PollForData() override;
    bool PreStartSampling() override;
    bool StartSampling(int start) override;
    bool StopSampling() override;
    double ReadOneValue(KavriMeasurement* measurement) override;
    double ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered) override;
    bool GetPossibleSensors(int channel, NameValuePairVector& sensors) override;
    Vorlan::SensorCollection
    GetSensorsWithAssociatedSampleRates(const Vorlan::ISensor* sensor) const override;
    bool Open(QDomElement& element) override;
    bool Save(QDomElement& element) override;
    ISerialPort* GetSerialDriver() override;
    bool SetSerialDriver(ISerialPort* port) override;

    // Sends the set-up commands for the sensors on the channels; false only without a driver.
    bool SendSampleState();

    // What the set-up decided, kept for decoding the records.
    struct SampleState
    {
        int analogSelect = 0;
        int digitalMask = 0;
        unsigned basePeriod = 0;
        unsigned divider = 0;
        unsigned motionPeriod = 0;
        int resolution = 0;
        int triggerEntry = -1;
        KavriSensor* triggerSensor = nullptr;
    };
    // Works out the set-up from the sensors (and fixes gain indices the device does not have) without
    // sending anything.
    SampleState PrepareSampleState();
    int AnalogEntryCount() const { return int(mAnalogCount); }
    int CounterEntryCount() const { return int(mCounterCount); }
    double EntryRange(int entry) const { return mEntryRanges[entry]; }

    // Appends device bytes to the intake buffer and decodes every complete record.
    void AcceptBytes(const unsigned char* bytes, int count);
    int BufferedCount() const { return int(mBuffered); }

    TrioDriver* GetTrioDriver() const { return mDriver.get(); }
    // Tests replace the wait of a single reading.
    void SetSleepFunction(std::function<void(int ms)> sleep) { mSleep = std::move(sleep); }

protected:
    // Hands an edge of a digital input to the hardware manager's digital interface.
    virtual void DeliverDigitalEvent(DigitalEventRecord& event);

private:
    KavriSensor* SensorOn(int channel) const;
    int ChannelOf(const Vorlan::ISensor* sensor) const;
    static bool IsMotionSensor(int id);
    static bool IsRotarySensor(int id);
    static bool SharesRate(KavriSensor* sensor);
    // Whole units of a period, with the slack that keeps 0.0003 s from becoming 299 µs.
    static unsigned Units(double period, double perSecond);

    void DecodeRecords();
    // Handles the record at the front; answers its size, 0 when incomplete, -1 after an overflow.
    int DecodeRecord(const unsigned char* record, int available);
    void DeliverSample(const unsigned char* record);
    void DeliverEdges(const unsigned char* record);
    void DeliverReading(const unsigned char* record);
    void HandleOverflow();
    void ReportOverflow(const char* message);
    void SendTrigger(const SampleState& state);
    void Wait(int ms);

    std::unique_ptr<TrioDriver> mDriver;
    uint8_t mInputStates = kAllInputsHigh;
    std::unique_ptr<unsigned char[]> mIntake;
    uint32_t mBuffered = 0;
    bool mSingleReading = false;
    uint32_t mAnalogCount = 0;
    uint32_t mEntryChannels[kAnalogChannels] = {};
    uint32_t mCounterCount = 0;
    uint32_t mCounterInputs[kDigitalInputs] = {};
    double mEntryRanges[kAnalogChannels] = {1.0, 1.0, 1.0};
    KavriSensor* mEntrySensors[kMaxEntries] = {};
    std::function<void(int)> mSleep;
};
