#pragma once
#include "KavriInterface.h"

#include <cstdint>
#include <functional>
#include <memory>

class VantixDriver;
class ZTimer;
class ZTimerElapsedEventArgs;

// The digital-sensor interfaces on a cable or the wireless link: sensors plug into numbered ports,
// the driver's sample thread sorts the device's stream into one queue per port and every data poll
// hands each port's bytes to its sensor.
class VantixInterface : public KavriInterface
{
public:
    // Product numbers that change what attaching a device does.
    static constexpr int kLinkProduct = 2;
    static constexpr int kDataLoggerProduct = 3;
    static constexpr int kHandheldProduct = 6;
    static constexpr int kSiblingProduct = 8;
    // Link firmware below 1.8 (major × 256 + minor) is replaced on attach.
    static constexpr int kMinLinkFirmware = 264;
    static constexpr int kOldLinkFirmwareMajor = 1;

    static constexpr int kHandheldType = 6;
    static constexpr int kSiblingType = 8;
    static constexpr int kHandheldPort = 7;
    static constexpr int kHandheldSampledPorts = 4;

    static constexpr int kPollBufferSize = 4096;
    static constexpr int kStartCodeCount = 16;
    static constexpr int kStartAtOnce = 65534;
    static constexpr int kStartTimeMask = 0x7FF;

    // Sensor commands.
    static constexpr int kGainCommand = 9;
    static constexpr int kTriggerSetupCommand = 10;
    static constexpr int kTriggerIndexCommand = 11;
    static constexpr int kBurstFetchCommand = 12;
    static constexpr int kRateCommand = 65;
    static constexpr int kZeroRateValue = 5;
    static constexpr int kTriggerIndexReplySize = 12;
    static constexpr int kTriggerIndexOffset = 6;

    // The trigger block: level, pre, post, 0xFFFF, flags as little-endian words.
    static constexpr int kTriggerBlockSize = 10;
    static constexpr int kMaxBurstSamples = 512;
    static constexpr int kTriggerEnabledFlag = 0x10;
    static constexpr int kTriggerMode2Flag = 0x20;
    static constexpr int kTriggerMode1Flag = 0x80;

    // Sampling periods.
    static constexpr double kSlowPeriod = 60.0;
    static constexpr int kSlowPeriodFieldMs = 10000;
    static constexpr double kSlowDeviceSeconds = 10.0;
    static constexpr double kMicrosecondLimit = 0.001;
    static constexpr double kOneValuePeriodMs = 100;
    static constexpr int kMaxDiscardRead = 64;
    static constexpr double kFastestMillisecondPeriod = 0.001;
    static constexpr double kHandheldFastest = 0.00005;
    static constexpr double kHandheldFastest2001 = 0.00002;
    static constexpr double kHandheldStepsPerSecond = 20000.0;
    static constexpr double kPeriodRounding = 0.001;
    static constexpr double kTriggeredTableUnits = 1e7;

    // Sensors the interface treats apart.
    static constexpr int kDigitalAdapter = 1129;
    static constexpr int kCounterAdapter = 1128;
    static constexpr int kTwoGainSensor = 243;
    static constexpr int kGateAdapter = 266;
    static constexpr int kGateAdapterB = 2055;
    static constexpr int kHandheldSensor = 2001;
    static constexpr int kAdapterStateSampleSize = 7;
    static constexpr int kAdapterStateByte = 4;

    // Errors of the hardware manager's Error event.
    static constexpr int kReadError = 2;
    static constexpr int kOverflowError = 3;

    static constexpr int kFactoryCalibrationUnitSize = 16;

    // Builds the driver of an attached device; tests hand in their own.
    using DriverFactory = std::function<std::unique_ptr<VantixDriver>()>;
    static void SetDriverFactory(DriverFactory factory);

    VantixInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type);
    ~VantixInterface() override;

    UsbDriver* GetUsbDriver() override;
    int GetBatteryPercent(bool* charging, bool* full) override;
    bool KeepDisconnectedInterface() override;
    QString GetSerialPortName() override;
    void PollForConnections() override;
    void PollForData() override;
    bool PreStartSampling() override;
    bool StartSampling(int startTime) override;
    bool StopSampling() override;
    double ReadOneValue(KavriMeasurement* measurement) override;
    int GetValidityBits(KavriSensor* sensor) override;
    double ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered) override;
    bool GetPossibleSensors(int port, NameValuePairVector& sensors) override;
    bool SetUsbDriver(UsbDriver* usb) override;
    bool ReadSensorFactoryCalData(int port, int count, QVector<double>& data) override;
    bool ReadSensorDatasheet(int port, QDomElement& datasheet) override;
    bool TareSensor(int port) override;
    bool ReadRawUserCalDataFromSensor(int port, int size, void* data) override;
    bool WriteRawUserCalDataToSensor(int port, int size, const void* data) override;
    bool ReadSpiDataFromSensor(int port, int size, void* data) override;
    bool WriteSpiDataToSensor(int port, int size, const void* data) override;
    bool ReadOneSpiSampleFromSensor(int port, int size, void* data) override;
    bool SetDigitalAdapterMode(KavriSensor* sensor, int mode, int count) override;

    virtual void PollBatteryLevel(ZTimer& timer, ZTimerElapsedEventArgs& args);
    virtual VantixDriver* GetVantixDriver();
    virtual void LoadHelvixFileTree() {}
    virtual void GetFileList(QString, QList<QString>&) {}
    virtual bool DownloadHelvixFile(const QString&, const QString&, const QString&, bool) { return false; }
    virtual bool UploadHelvixFile(const QString&, const QString&, const QString&) { return false; }
    virtual bool DeleteHelvixFile(const QString&, const QString&) { return false; }
    virtual QString GetFullFilePathForComputer(const QString&, const QString&) { return {}; }
    virtual QString GetFullFilePathForHelvix(const QString&, const QString&) { return {}; }
    virtual bool CheckFileExistsOnHelvix(const QString&) { return false; }
    // Replays the data logger's log files as runs of the sensors they name; false when there was
    // nothing to download, no sensor was found or the answer was no.
    bool RetrieveLoggedRoamexData();

    bool SetGain(KavriSensor* sensor, int gain, int stage);

    // The device's period field, units flag and the sensor's keep-one-in divisor for a period.
    struct PeriodConfig
    {
        int field = 0;
        int milliseconds = 1;
        int divisor = 0;
    };
    static PeriodConfig ConfigForPeriod(double period);
    // The bytes fetched after a trigger fired: whole raw samples, at most the poll buffer.
    static int BurstBytes(int samples, int sampleSize);
    // The first triggered period not shorter than the given one; 0.1 s past the table.
    static double TriggeredPeriodAtLeast(double period);
    // Pre- and post-trigger sample counts as the device takes them.
    static void LimitTriggerSamples(int& pre, int& post);
    // The sensor on a digital adapter's first input whose period the adapter samples at, or null.
    static KavriSensor* PeriodFollower(IInterfaceHardware* hardware, KavriSensor* adapter,
                                       bool addAdapterInterface);
    // Sends the gain of each of the sensor's inputs through `setGain(gain, input)` and records the first.
    static void ApplyGains(KavriSensor* sensor, int channel, const std::function<bool(int, int)>& setGain);

private:
    int PortOf(KavriSensor* sensor) const;
    bool IsOccupied(KavriInterfaceChannel* channel) const;
    bool PrepareChannel(KavriInterfaceChannel* channel);
    bool ArmTrigger(KavriSensor* sensor, int port, double period);
    void ReadBurst(KavriSensor* sensor, int port);
    void ReportReadError();
    void HandheldPortSeven();

    std::unique_ptr<VantixDriver> mDriver;
    bool mErrorReported = false;
    bool mPrepared = false;
    bool mUseConnectedMask = false;
    int mBatteryPercent = -1;
    bool mCharging = false;
    bool mFull = false;
    bool mOldLinkFirmware = false;
};
