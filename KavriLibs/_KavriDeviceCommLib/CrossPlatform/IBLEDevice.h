#pragma once
#include "BLEDeviceInfo.h"
#include "IBLEDeviceEvents.h"
#include "RSSIAveragingBuffer.h"
#include "RssiBufferStats.h"

#include <QByteArray>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>

// A Bluetooth Low Energy device as the drivers see it, whatever reaches it (the system's stack, the
// dongle or the USB cable). Devices are addressed by display name, characteristics by the 32-bit
// identifier ConvertUuid makes of their UUID.
class IBLEDevice
{
public:
    static constexpr uint64_t kDefaultExpiryMs = 2000;
    static constexpr uint64_t kScannedExpiryMs = 5000;

    // Interface types announced by advertised names.
    static constexpr int kBalanceType = 18;
    static constexpr int kHeartRateStrapType = 24;
    static constexpr int kWirelessTypeBase = 1024;
    static constexpr int kCartType = 1029;

    // The maker's identifiers read 0x4A00ccrr: cc the channel, rr the characteristic's role.
    static constexpr int kMakerUuidByte = 0x4A;
    static constexpr int kMakerIdBase = 0x4A000000;
    static constexpr int kHeartRateService = 0x0D18;
    static constexpr int kHeartRateMeasurement = 0x372A;
    static constexpr int kBalanceService = 0x70C399CD;
    static constexpr int kBalanceCharacteristic = 0x6EC399CD;
    static constexpr uint32_t kBaseUuidTail = 0xFB349B5F;

    IBLEDevice();
    virtual ~IBLEDevice();
    IBLEDevice(const IBLEDevice&) = delete;
    IBLEDevice& operator=(const IBLEDevice&) = delete;

    virtual bool Connect(int timeoutMs);
    virtual bool Disconnect();
    virtual bool IsConnected();
    virtual bool IsExpired(uint64_t nowMs);
    virtual bool EnableNotifications(int characteristicId, bool enable);
    virtual int GetRSSI() const;
    virtual double GetDistance() const;
    virtual void SetRSSI(int rssi, int txPower);
    virtual RssiBufferStats GetRssiStats() const;
    virtual void ClearRssi();
    virtual bool SendData(int characteristicId, const void* data, int length, bool withResponse);
    virtual bool RecvData(int characteristicId, void* buffer, int length, int& received);
    // Asks for the characteristic's value, which arrives through OnRecvData.
    virtual bool RecvData(int characteristicId, int length);
    virtual void OnError(int code);

    // The peer's address or the stack's identifier of it; empty when the transport has none.
    virtual QString GetPeerAddress() const;
    // The record the scanners list.
    virtual BLEDeviceInfo Describe();
    // The device has left its scanner's list: from now on it no longer reaches the transport.
    virtual void DetachFromScanner();

    // Replaces the listener. From another thread than the one calling the listener it waits until a
    // running call has returned, so a listener that has removed itself is not called again.
    void SetEventHandler(IBLEDeviceEvents* handler);
    bool HasEventHandler() const;
    template <typename Call> void NotifyListener(Call&& call)
    {
        QMutexLocker lock(&mHandlerMutex);
        if (mEventHandler != nullptr)
            call(*mEventHandler);
    }

    QString GetName() const;
    void SetName(const QString& name);

    static int ConvertUuid(const unsigned char* uuid, int length);
    static int ConvertUuid(const QByteArray& uuid)
    {
        return ConvertUuid(reinterpret_cast<const unsigned char*>(uuid.constData()), uuid.size());
    }
    // The services the back ends discover: the maker's, the balance's and Heart Rate.
    static bool IsWantedService(int id);
    static bool ProcessName(const QString& advertisedName, QString& displayName, int& interfaceType,
                            int& subType, bool& statusFlagA, bool& statusFlagB);

    std::atomic<int> mInterfaceType{0};
    std::atomic<int> mSubType{0};
    std::atomic<uint64_t> mLastSeenMs{0};
    std::atomic<uint64_t> mExpiryMs{kDefaultExpiryMs};
    std::atomic<bool> mDiscovered{false};
    std::atomic<bool> mConnected{false};
    std::atomic<bool> mClaimed{false};
    std::atomic<bool> mStatusFlagA{false};
    std::atomic<bool> mStatusFlagB{false};

protected:
    static uint64_t Now();
    // The identifiers of a back end's service or characteristic list.
    template <typename List> static QVector<int> IdsOf(const List& list)
    {
        QVector<int> ids;
        for (const auto& entry : list)
            ids.append(entry.id);
        return ids;
    }

private:
    mutable QMutex mNameMutex;
    QString mName;
    RSSIAveragingBuffer mRssi;
    mutable QRecursiveMutex mHandlerMutex;
    IBLEDeviceEvents* mEventHandler = nullptr;
};
