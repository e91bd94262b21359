#pragma once
#include "IKavriBLEDriverEvents.h"
#include "KavriInterface.h"
#include <QDateTime>
#include <QMutex>
#include <QVector>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The maker's wireless family: the interface with sensor ports, the one-piece wireless sensors and the
// instrumented cart, over the air or on a cable. One driver speaks the device's protocol; its callbacks
// only change fields, which the connection and data polls act on. The manager reads the time-sync
// stamp and flag in every connection poll.
class BLEInterface : public KavriInterface, public IKavriBLEDriverEvents
{
public:
    // Device types with their own behaviour.
    static constexpr int kPortInterfaceType = 1024;
    static constexpr int kIonSelectiveType = 1026;
    static constexpr int kCartType = 1029;
    static constexpr int kRangeCodeTypeA = 1032;
    static constexpr int kRangeCodeTypeB = 1035;
    static constexpr int kMagnetometerType = 1036;
    static constexpr int kLightIdleType = 1041;
    static constexpr int kPhotogateType = 1048;

    // Sensor IDs with their own behaviour.
    static constexpr int kPlaceholderSensorID = 221;
    static constexpr int kTwoInputGainSensorID = 243;
    static constexpr int kStoredConstantSensorID = 2033;
    static constexpr int kPositionSensorID = 2038;
    static constexpr int kMagneticFieldSensorID = 2045;
    static constexpr int kLatitudeMeasurementID = 5;
    static constexpr int kLongitudeMeasurementID = 6;
    static constexpr int kAltitudeMeasurementID = 7;

    // Catalogue sensor groups.
    static constexpr int kPortSensorGroup = 1;
    static constexpr int kPlaceholderSensorGroup = 4;
    static constexpr int kAnalogAdapterSensorGroup = 6;

    // Error codes of GetErrorCode.
    static constexpr int kErrorDisconnected = 1;
    static constexpr int kErrorLink = 2;
    static constexpr int kErrorOverflow = 3;
    static constexpr int kErrorDriver = 6;
    // The driver's own code reported as kErrorDriver.
    static constexpr int kDriverErrorCode = 0x1E240;

    // Non-volatile records.
    static constexpr int kFactoryCalRecord = 2;
    static constexpr int kCartColourRecord = 10;
    static constexpr int kUserCalRecord = 12;
    static constexpr int kRangeRecord = 20;
    static constexpr int kConstantRecord = 28;
    static constexpr int kIonSelectiveRecord = 29;
    static constexpr int kNewLogRecord = 31;

    // The cart's accessory port: the status query, its reply that a fan is plugged in, the fan level.
    static constexpr unsigned char kAccessoryStatusCmd = 0xA5;
    static constexpr unsigned char kFanPresentReply = 1;
    static constexpr unsigned char kFanLevelCmd = 0xA6;
    static constexpr int kFanLevelMax = 100;
    static constexpr int kFanLevelMin = -100;
    static constexpr int kFanLevelLowestKept = -99;

    static constexpr int kSampleBufferSize = 4096;
    static constexpr int kConnectTimeoutMs = 5000;
    // A connect backdates the last time sync so that the manager's next check synchronises at once.
    static constexpr int kSyncBackdateSeconds = 1000;

    BLEInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type,
                 ZData::InterfaceSubType::Enum subType);
    ~BLEInterface() override;

    // Vorlan::IInterface
    QString GetQualifiedName() override;
    QVector<Vorlan::IOutput*> Outputs() const override;
    // Connects a driver of its own to the device of that name; an adopted peer address restricts it
    // to that peer. An empty name only drops the connection.
    bool ConnectToHardware(const QString& name) override;
    bool IsConnectedToHardware() override;
    QString GetConnectionDebugInfo() override;
    UsbDriver* GetUsbDriver() override;
    KavriBLEDriver* GetBLEDriver() override;
    KavriSensor* AddSensor(const Vorlan::InterfaceChannelCollection& channels, int sensorID, bool ignored,
                           bool fromDocument) override;
    bool RemoveSensor(Vorlan::IInterfaceChannel* channel, bool keepForUndo, bool toUnconnected,
                      Vorlan::IInterfaceChannel* probeChannel) override;
    QString GetFirmwareVersion() override;
    bool StartFirmwareUpgrade() override;
    int GetBatteryPercent(bool* charging, bool* full) override;
    bool GetIsBatteryLow() const override;
    bool StartDataLogging(const QVector<double>& periods, bool flag) override;
    bool ExportLoggedData(bool headerOnly) override;
    bool DeleteLoggedData() override;
    qint64 GetLoggingTimeStamp() override;
    bool HasLoggingSupport() const override;
    double GetLoggingDuration() override;
    double GetLoggingDuration(const QVector<double>& periods) override;
    bool KeepDisconnectedInterface() override;
    bool UpdateStoredSensorProperties() override;
    bool CO2ProbeCalZero() override;
    void Sleep() override;
    int GetErrorCode() override;
    QString GetSerialPortName() override;
    void KeepAlive() override;
    void PollForConnections() override;
    void PollForData() override;
    bool PreStartSampling() override;
    bool StartSampling(int startCode) override;
    bool StopSampling() override;
    double ReadOneValue(KavriMeasurement* measurement) override;
    int GetValidityBits(KavriSensor* sensor) override;
    double ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered) override;
    bool GetPossibleSensors(int channelID, NameValuePairVector& sensors) override;
    bool RemoveSensor(Vorlan::IInterfaceChannel* channel, Vorlan::ISensor* replacement,
                      bool keepForUndo) override;
    void OnInterfaceRestored() override;
    bool SetOutputEnabled(KavriOutput* output) override;
    bool SetOutputVoltage(KavriOutput* output) override;
    bool CanAddOutputChannels() override { return true; }
    bool SetUsbDriver(UsbDriver* usb) override;
    void ResetInterface() override;
    bool ReadSensorFactoryCalData(int channelIndex, int count, QVector<double>& values) override;
    bool TareSensor(int channelIndex) override;
    bool ReadRawUserCalDataFromSensor(int channelIndex, int length, void* buffer) override;
    bool WriteRawUserCalDataToSensor(int channelIndex, int length, const void* data) override;
    bool RemoveUserCalForChannel(int channelIndex) override;
    bool ReadSpiDataFromSensor(int channelIndex, int length, void* buffer) override;
    bool WriteSpiDataToSensor(int channelIndex, int length, const void* data) override;
    bool ReadOneSpiSampleFromSensor(int channelIndex, int length, void* buffer) override;
    bool ReadConstantValueFromSensor(double& value) override;
    bool WriteConstantValueToSensor(double value) override;
    bool RemoveConstantValueFromSensor() override;
    bool SetDigitalAdapterMode(KavriSensor* sensor, int mode, int length) override;

    // KavriInterface: the device's log status; false without a driver.
    bool ReadLogStatus(LogStatus& status) override;

    // IKavriBLEDriverEvents, called on the driver's receive path.
    void OnRecvSensorID(int channel, int sensorID) override;
    void OnRecvBatteryInfo(int value, int percent, bool low, bool second, bool third) override;
    void OnSyncDone() override;
    void OnInterfaceConnected() override;
    void OnInterfaceDisconnected(int code) override;
    void OnInterfaceRemoved() override;
    void OnAccessoryDetected(bool present) override;
    void OnError(int code) override;
    void OnError(int first, int second) override;

    // Takes over a driver that is already connected: the next connection poll finds it connected.
    void SetBLEDriver(std::unique_ptr<KavriBLEDriver> driver);

    // Sampling and time.
    bool SetGain(KavriSensor* sensor, int gain, int input);
    // False without a wireless driver; otherwise stamps now, sets the in-progress flag and starts the
    // device's synchronisation exchange.
    bool DetermineTimeOffset(unsigned int* offset = nullptr);
    // The device reported the end of the exchange.
    void OnTimeSyncFinished() { mTimeSyncInProgress = false; }
    QDateTime GetLastTimeSync() const;
    void SetLastTimeSync(const QDateTime& time);
    bool IsTimeSyncInProgress() const { return mTimeSyncInProgress; }
    // The operating system's address of the device the manager adopted this interface for.
    QString GetPeerAddress() const { return mPeerAddress; }
    void SetPeerAddress(const QString& address) { mPeerAddress = address; }
    // Degrees, degrees, kilometres above mean sea level.
    void HandleMagneticDeclination(double longitude, double latitude, double altitude);

    // Values kept in the device.
    bool SaveUserCalsToDevice();
    bool RestoreUserCalsFromDevice();
    bool SaveUserCalForChannel(int channelIndex);
    bool RestoreUserCalForChannel(int channelIndex);
    bool RestoreConstantsFromDevice();
    int GetCurrentRangeIndex(int channelIndex);
    bool SetCurrentRange(int channelIndex, int index);

    // Asks every port for its sensor ID; the answers arrive as OnRecvSensorID.
    bool RequestAllSensorIDs();

    // What the callbacks and polls left behind, for the manager and the tests.
    bool IsConnected() const { return mConnected; }
    bool IsErrorPending() const { return mErrorPending; }
    bool IsAccessoryDetected() const { return mAccessoryDetected; }
    bool IsDeclinationPending() const { return mDeclinationPending; }
    int GetFanOutputChannel() const { return mFanOutputChannel; }
    int GetDeviceTimeOffset() const { return mDeviceTimeOffset; }
    int GetLogCapacity() const { return mLogCapacity; }
    // The sensor ID the channel reports; 0 for none or a channel out of range.
    int GetChannelSensorID(int channel) const;
    QVector<int> GetChannelSensorIDs() const;

private:
    // Deletes the driver (telling the firmware manager of a radio device), clears the accessory flag
    // and takes the auto-detected sensors off every channel.
    void CleanupDriver();
    void AddOrRemoveSensors();
    // Raises the pending error through the manager and clears it; answers its code.
    int RaisePendingError();
    void NotifyHardwareConnected();
    void RemoveInterfaceAndHardware();
    void GetGlidecartColor();
    // The steps a connect over the air and an attach on the cable share once the driver answers.
    void ReadDeviceState();
    void PollFanAccessory();
    void PollDeclination();
    void SelectAccessoryPort();
    void SetChannelSensorID(int channel, int sensorID);
    // False for a null channel or one whose number is not an index of the sensor IDs.
    bool ClearChannelSensorID(Vorlan::IInterfaceChannel* channel);
    bool IsOverCable() const;
    void NotifyFirmwareRemoved();
    // Whether the firmware manager took the device.
    bool NotifyFirmwareAdded(UsbDriver* usb);

    std::unique_ptr<KavriBLEDriver> mDriver;
    QString mDeviceName;
    std::atomic<bool> mConnected{false};
    std::atomic<bool> mErrorPending{false};
    std::atomic<int> mErrorCode{0};
    std::atomic<bool> mKeepWhenDisconnected{true};
    std::atomic<int> mBatteryPercent{0};
    std::atomic<bool> mBatteryLow{false};
    bool mSupportsLogging = false;
    int mLogCapacity = 0;
    uint64_t mNextKeepAliveTick = 0;
    bool mSamplingConfigured = false;
    std::array<unsigned char, kSampleBufferSize> mSampleBuffer{};
    uint64_t mLogStartTime = 0;
    uint32_t mLogTimeOffset = 0;
    // Written by the receive thread, read by the polls.
    mutable QMutex mChannelSensorIDsMutex;
    QVector<int> mChannelSensorIDs;
    int mDeviceTimeOffset = -1;
    int mFanOutputChannel = -1;
    mutable QMutex mLastTimeSyncMutex;
    QDateTime mLastTimeSync;
    std::atomic<bool> mAccessoryDetected{false};
    std::atomic<bool> mTimeSyncInProgress{false};
    std::atomic<bool> mDeclinationPending{false};

    QString mPeerAddress;
    // The fan output was reported connected and not yet disconnected.
    bool mFanConnected = false;
    // Set while the destructor runs: the driver's removal must not reach the manager any more.
    bool mDestroying = false;

    // Records and sensor commands.
    KavriSensor* SensorOnChannel(int channel) const;
    // The index of the channel holding the sensor; -1 without one.
    int ChannelOfSensor(KavriSensor* sensor) const;
    // The channels that have a user calibration record.
    int RecordChannelCount() const;
    // Through burst RAM into the record.
    bool WriteRecord(int record, const void* data, int length);
    bool WriteByteRecord(int record, int value);
    bool ReadByteRecord(int record, int& value);
    void RestoreISEChoice(KavriSensor& sensor, int storedID);
    // Sampling and logged data.
    bool IsPortInterface();
    bool PrepareChannelForRun(int channel, KavriSensor* sensor);
    bool ArmDeviceTrigger(int channel, KavriSensor* sensor, double period);
    bool SendTriggerBlock(int channel, const unsigned char* block);
    // Fetches the burst after the device's trigger fired; false when a command failed.
    bool ReadTriggeredBurst(int channel, KavriSensor* sensor, int received);
    // Raises HarvestDataProgress; a subscriber's cancel leaves an error pending.
    void AnnounceHarvestProgress(int progress, bool done, bool error);
    void FailDownload(bool full);
};
