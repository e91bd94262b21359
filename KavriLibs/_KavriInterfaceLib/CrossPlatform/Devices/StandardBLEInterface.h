#pragma once
#include "BleIfaceSampleThread.h"
#include "IBLEDeviceEvents.h"
#include "KavriInterface.h"
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class BLEClock;
class IBLEDevice;

// A heart-rate monitor of any maker offering the standard Heart Rate service. The device notifies
// when it likes, so the interface keeps the latest value and its own thread samples it at the run's
// period; the data poll hands the sampled values to the sensor.
class StandardBLEInterface : public KavriInterface, public IBLEDeviceEvents
{
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr uint64_t kReconnectIntervalMs = 2000;
    static constexpr unsigned long kThreadStopWaitMs = 5000;
    // Error code of a lost device.
    static constexpr int kDeviceLostError = 2;
    static constexpr double kSlowestValidPeriod = 1.0;
    // Heart Rate Measurement: flags byte, bit 0 set for a 16-bit value.
    static constexpr unsigned char kWideValueFlag = 0x01;
    static constexpr int kRecordSize = 2;

    StandardBLEInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type);
    ~StandardBLEInterface() override;

    bool ConnectToHardware(const QString& name) override;
    bool IsConnectedToHardware() override;
    int GetBatteryPercent(bool* charging, bool* full) override;
    bool GetIsBatteryLow() const override { return mBatteryLow; }
    bool KeepDisconnectedInterface() override;
    int GetErrorCode() override { return mErrorCode; }
    QString GetSerialPortName() override;
    void PollForConnections() override;
    void PollForData() override;
    bool PreStartSampling() override;
    bool StartSampling(int startCode) override;
    // True once the sample thread has ended; false when it did not end in time.
    bool StopSampling() override;
    double ReadOneValue(KavriMeasurement* measurement) override;
    double ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered) override;
    void ResetInterface() override;

    // IBLEDeviceEvents: called on the device's thread.
    void OnRecvData(int characteristic, const void* data, int length) override;
    void OnError(int code) override;
    void OnError(int characteristic, int code) override;
    void OnConnected() override;
    void OnDisconnected(int reason) override;

    // The peer address of the first device connected; later connections take only that device.
    QString GetPeerAddress() const;
    void SetPeerAddress(const QString& address);
    // The clock the sample thread paces itself by; the BLE layer's clock when none is set.
    void SetSampleClock(std::shared_ptr<BLEClock> clock);
    double GetLatestValue() const { return mLatestValue; }
    bool IsSampling() const { return mSampling; }
    // The sampled values the data poll has not handed on yet, oldest first.
    std::vector<double> GetQueuedValues() const;

    // The heart rate a notification carries; false when it carries none.
    static bool ParseMeasurement(const unsigned char* data, int length, int& value);
    // The sensor's record of a value: truncated to 16 bits, little-endian.
    static void MakeRecord(double value, unsigned char record[kRecordSize]);

private:
    friend class BleIfaceSampleThread;
    void SampleThread();

    KavriSensor* ChannelZeroSensor() const;
    std::shared_ptr<IBLEDevice> Device() const;
    std::shared_ptr<IBLEDevice> TakeDevice();
    // Looks the device up in the dongle's scanner first when `dongleFirst`, else in the system's.
    std::shared_ptr<IBLEDevice> FindDevice(const QString& name, bool dongleFirst) const;
    void RaiseConnectionEvents(bool connected);
    uint64_t TickMs() const;

    QString mDeviceName;
    mutable QMutex mDeviceMutex;
    std::shared_ptr<IBLEDevice> mDevice;
    std::shared_ptr<IBLEDevice> mDeviceToRelease;
    QString mPeerAddress;

    mutable QMutex mQueueMutex;
    std::vector<double> mValueQueue;
    std::vector<int32_t> mSensorsToAdd;

    std::atomic<bool> mSampling{false};
    std::atomic<bool> mKeepWhenDisconnected{true};
    int32_t mBatteryPercent = 0;
    bool mBatteryLow = false;
    int32_t mErrorCode = 0;
    uint64_t mNextReconnectTick = 0;
    std::atomic<bool> mConnectedEventPending{false};
    std::atomic<bool> mDisconnectedEventPending{false};
    std::atomic<bool> mErrorPending{false};
    bool mReconnectEnabled = false;

    BleIfaceSampleThread mSampleThread{*this};
    std::atomic<bool> mStop{false};
    double mNextSampleTime = 0.0;
    QMutex mThreadMutex;
    QWaitCondition mThreadWait;
    std::atomic<uint64_t> mPeriodMs{0};
    std::atomic<double> mLatestValue{0.0};
    std::shared_ptr<BLEClock> mSampleClock;
};
