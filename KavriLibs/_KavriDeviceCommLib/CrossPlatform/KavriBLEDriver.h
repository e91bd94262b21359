#pragma once
#include "BleConnectionInfo.h"
#include "IBLEDeviceEvents.h"
#include "KavriBLESensorInfo.h"

#include <QByteArray>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class IBLEDevice;
class IKavriBLEDriverEvents;
class UsbDriver;

// The maker's BLE sensor protocol for one device, radio or cable: numbered commands answered on the
// response characteristic, burst transfers of up to 1 KiB, non-volatile records, time
// synchronisation, events to the owner, and the numbered, compressed sample stream of each channel.
class KavriBLEDriver : public IBLEDeviceEvents
{
public:
    // Characteristic roles: identifiers read 0x4A00ccrr.
    enum Role : int
    {
        CommandRole = 2,
        ResponseRole = 3,
        SampleRole = 4,
        AckRole = 5
    };
    enum Command : int
    {
        NopCmd = 0x00,
        SetSampleConfigCmd = 0x01,
        SetSampleSizeCmd = 0x02,
        GetDeviceNameCmd = 0x04,
        ReadOneSampleCmd = 0x05,
        StartSamplingCmd = 0x06,
        StopSamplingCmd = 0x07,
        RequestSensorIDCmd = 0x08,
        BurstStartCmd = 0x09,
        WriteBurstDataCmd = 0x0A,
        BurstStatusCmd = 0x0B,
        EraseFlashCmd = 0x0D,
        XferBurstRamCmd = 0x0E,
        XferSpiDataCmd = 0x0F,
        InstallFirmwareCmd = 0x10,
        GetFirmwareVersionCmd = 0x15,
        RequestBatteryInfoCmd = 0x18,
        StartLoggingCmd = 0x19,
        StopLoggingCmd = 0x20,
        GetLogStatusCmd = 0x22,
        WriteNVRCmd = 0x24,
        ReadNVRCmd = 0x25,
        DeleteNVRCmd = 0x26,
        GetBleConnectionInfoCmd = 0x27,
        SetRangeCmd = 0x28,
        SetTriggerModeCmd = 0x29,
        XferAccessoryCmdCmd = 0x2A,
        SetAccessoryPortCmd = 0x2B,
        SyncStartCmd = 0x30,
        CO2ProbeRawCmd = 0x35,
        GlidegateCmd = 0x37,
        SetCompressionParamsCmd = 0x3A
    };
    // First bytes of what the device sends on the response characteristic.
    enum Incoming : int
    {
        BurstDataByte = 0x0A,
        BurstStatusByte = 0x0B,
        SyncEvent = 0x81,
        SensorIDEvent = 0x82,
        ErrorEvent = 0x83,
        BatteryEvent = 0x85,
        BurstBeginEvent = 0x86,
        TriggerEvent = 0x87,
        AccessoryEvent = 0x88,
        ResponseByte = 0xC0
    };

    static constexpr int kDeviceChannel = 0;
    static constexpr int kSensorChannels = 4;
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kShortWaitMs = 1000;
    static constexpr int kLongWaitMs = 2000;
    static constexpr int kEraseWaitMs = 5000;
    static constexpr int kBurstReadWaitMs = 3000;
    static constexpr int kResponseAreaSize = 144;
    static constexpr int kMinResponseWithPayload = 4;
    static constexpr int kMaxResponseWithPayload = 143;
    static constexpr int kMaxBurstSize = 1024;
    static constexpr int kMaxBurstPackets = 31;
    static constexpr int kMaxBurstPasses = 5;
    static constexpr int kMaxBurstWriteFailures = 3;
    static constexpr int kBurstRetryMs = 20;
    static constexpr int kMaxStatusRequests = 3;
    static constexpr int kMaxBurstData = 144;
    static constexpr int kMaxNVRCount = 16;
    static constexpr int kLogStatusRecord = 31;
    static constexpr int kMaxSpiPiece = 16;
    static constexpr int kMaxCO2Bytes = 59;
    static constexpr int kMaxStartValues = 8;
    static constexpr int kDefaultLogCapacity = 131072;
    static constexpr int kSyncModulus = 2048;
    static constexpr int kSyncSmallestStart = 1000000;
    static constexpr int kDeviceTicksPerMs = 100;
    // The cable device is told of the host taking it over and letting it go.
    static constexpr int kCableRequest = 251;
    static constexpr int kCableIndex = 0x3500;

    KavriBLEDriver();
    ~KavriBLEDriver() override;
    KavriBLEDriver(const KavriBLEDriver&) = delete;
    KavriBLEDriver& operator=(const KavriBLEDriver&) = delete;

    // Claims the device of that display name from the system's scanner, else the dongle's, connects
    // and sets up notifications. Once connected, later connects by the same name take only that peer.
    bool Connect(const QString& name);
    // The same, taking only the peer at `peerAddress` when that is not empty.
    bool Connect(const QString& name, const QString& peerAddress);
    // A device on its USB cable (not owned); null lets it go.
    void SetUsbDriver(UsbDriver* usb);
    // The cable's USB driver; null over the air.
    UsbDriver* GetUsbDriver() const;
    bool Disconnect();
    // Connects the device the driver holds unless it is connected already (a cable device always is);
    // false without one.
    bool ConnectDevice(int timeoutMs);
    // The address of the peer the last connect by name took; empty before one.
    QString GetPeerAddress() const;
    void SetEventHandler(IKavriBLEDriverEvents* owner);
    int GetInterfaceID() const;
    QString GetPortName() const;
    // The last time synchronisation's device-minus-host offset in ms, modulo 2048; -1 before one.
    int GetSyncOffset() const { return mSyncOffset; }
    int GetMaxSendPacket() const { return mMaxSendPacket; }
    int GetMaxRecvPacket() const { return mMaxRecvPacket; }

    // IBLEDeviceEvents
    void OnRecvData(int characteristicId, const void* data, int length) override;
    void OnConnected() override;
    void OnDisconnected(int reason) override;
    void OnError(int characteristicId, int code) override;
    void OnError(int code) override;

    bool SendNop();
    bool SetSampleConfig(int channel, unsigned period, int size, bool flag);
    bool SetSampleSize(int channel, int size);
    QString GetDeviceName(int index);
    bool ReadOneSample(int channel, void* buffer, int length);
    bool StartSampling(const unsigned short* values, int count);
    bool StopSampling();
    bool RequestSensorID(int channel);
    bool WriteBurstData(int index, const void* data, int length);
    bool EraseFlash(int a, int b, int c);
    bool XferBurstRam(bool direction, int kind, int address, int count, int* moved);
    bool XferSingleVantixSpiData(int channel, const void* out, int outCount, void* in, int inCount);
    bool XferVantixSpiData(int channel, const void* out, int outCount, void* in, int inCount);
    bool InstallFirmware(int value);
    bool GetFirmwareVersion(int& major, int& minor, QString* build);
    bool RequestBatteryInfo();
    bool StartLogging(qint64 start, bool flag);
    bool StopLogging();
    // Not serialised with other commands: the owner issues it alone.
    bool GetLogStatus(bool& logging, bool& configured, int& count, int& capacity);
    bool WriteNVR(int id, const void* data, int count);
    bool ReadNVR(int id, void* buffer, int count, int& got);
    bool DeleteNVR(int id);
    bool GetBleConnectionInfo(BleConnectionInfo& info);
    bool SetRange(int channel, int range);
    bool SetTriggerMode(int channel, int a, int b, int c, int d);
    // Copies back at most what the response carried, within `length`.
    bool XferAccessoryCmd(unsigned char* buffer, int length);
    int SetAccessoryPort(int mode);
    // Not serialised with other commands: the owner issues it alone.
    bool SyncStartSyncEvents(int a, int b, int c);
    bool XferCO2ProbeRawCmd(int a, const unsigned char* data, int length);
    bool CO2ProbeCalZero();
    int GetGlidegateStatus();
    bool SetGlidegateMode(int mode);
    bool SetRMSLEDOffWhileNotSampling(bool off);
    bool SetCompressionParams(int channel, bool enable, int shift);

    // Writes to characteristic 0x4A00ccrr without response and without the command lock.
    bool SendData(int channel, int role, const void* data, int length, bool needResp);

    // Blocks of at most 1 KiB in at most 31 numbered packets.
    bool DoBurstWriteTransfer(const void* data, int size);
    bool DoBurstReadTransfer(void* buffer, int size);
    int GetRecommendedBurstSize(bool forRead) const;

    // The sample stream (channel 0 to 3).
    void OnRecvSampleData(int channel, const void* data, int length);
    void ReadSampleData(int channel, void* buffer, int maxBytes, int sampleSize, int& got);
    void OnRecvBurstBegin(int channel, unsigned value);

private:
    struct Reply
    {
        bool sent = false;
        int status = -1;
        QByteArray payload;
        bool Ok() const { return sent && status == 0; }
    };

    std::shared_ptr<IBLEDevice> CurrentDevice() const;
    // Lets the device go (not owned by a cable connection any more, no listener, not claimed).
    void ReleaseDevice(const std::shared_ptr<IBLEDevice>& device);
    std::shared_ptr<IBLEDevice> TakeDevice();
    void EnableNotifications(IBLEDevice& device);

    bool SendGenericData(int channel, int command, const void* payload, int length, bool needResp,
                         int waitMs);
    // Writes the command packet; the wait's deadline starts before the write.
    bool WriteGeneric(int channel, int command, const void* payload, int length, bool needResp, int waitMs,
                      uint64_t& deadline);
    bool WaitGeneric(int command, uint64_t deadline);
    Reply Exchange(int channel, int command, const QByteArray& payload, int waitMs);
    bool SensorChannel(int channel) const { return channel >= 0 && channel < kSensorChannels; }
    int BurstPacketSize(int limit) const;
    bool StartBurst(bool read, int size, int packetSize);
    bool WaitForBurstDone(int waitMs);

    void OnResponse(const unsigned char* data, int length);
    void OnBurstData(const unsigned char* data, int length);
    void OnBurstStatus(const unsigned char* data, int length);
    void OnSyncEvent(const unsigned char* data, int length);

    mutable QMutex mDeviceMutex;
    UsbDriver* mUsbDriver = nullptr;
    std::shared_ptr<IBLEDevice> mDevice;
    QString mPeerName;
    QString mPeerAddress;

    std::atomic<IKavriBLEDriverEvents*> mOwner{nullptr};
    std::atomic<int> mSyncOffset{-1};
    std::atomic<int> mLargestOffset{0};
    std::atomic<int> mSmallestOffset{kSyncSmallestStart};
    std::array<std::unique_ptr<KavriBLESensorInfo>, kSensorChannels> mChannels;
    std::atomic<int> mMaxSendPacket{BleConnectionInfo::kDefaultMaxPacket};
    std::atomic<int> mMaxRecvPacket{BleConnectionInfo::kDefaultMaxPacket};
    std::atomic<bool> mExtendedPackets{false};
    QString mPortName;

    // Burst and response state, under the response lock.
    uint32_t mPending = 0;
    unsigned char* mDestination = nullptr;
    int mTransferSize = 0;
    int mPacketSize = 0;
    bool mDone = false;
    int mDeviceChecksum = 0;
    int mAwaitedCommand = -1;
    int mStatus = -1;
    int mResponseLength = 0;
    unsigned char mResponse[kResponseAreaSize] = {};

    QRecursiveMutex mCommandMutex;
    QWaitCondition mResponseWait;
    QMutex mResponseMutex;
};
