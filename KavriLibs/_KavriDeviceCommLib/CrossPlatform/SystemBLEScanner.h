#pragma once
#include "IBLEStackBackend.h"
#include "IBLEStackEvents.h"
#include "ZBLEScanner.h"

#include <atomic>
#include <memory>

class SystemBLEDevice;

// The scanner over the system's Bluetooth stack: every advertisement with an acceptable name becomes
// a device, and the stack's reports reach the device they concern. Its own scan flag is not the
// base's, so IsScanning answers false and Sleep and Resume leave the stack's scan running.
class SystemBLEScanner : public ZBLEScanner, private IBLEStackEvents
{
public:
    static constexpr int kSyncAdvertCount = 8;
    static constexpr int kSyncAdvertMs = 400;

    explicit SystemBLEScanner(std::unique_ptr<IBLEStackBackend> backend);
    ~SystemBLEScanner() override;

    bool StartScan() override;
    bool StopScan() override;
    int GetScanFailure() const override { return mScanFailure; }
    bool DoSyncAdvert(const QString& name) override;

private:
    std::shared_ptr<SystemBLEDevice> FindPeripheral(const QString& peripheral) const;

    void OnAdvertisement(const QString& peripheral, const QString& localName, int txPower, int rssi) override;
    void OnConnect(const QString& peripheral, int error) override;
    void OnDisconnect(const QString& peripheral, int error) override;
    void OnServicesDiscovered(const QString& peripheral, int error) override;
    void OnCharacteristicsDiscovered(const QString& peripheral, const QByteArray& service,
                                     int error) override;
    void OnValueUpdated(const QString& peripheral, const QByteArray& characteristic, const QByteArray& value,
                        int error) override;
    void OnValueWritten(const QString& peripheral, const QByteArray& characteristic, int error) override;
    void OnNotifyStateUpdated(const QString& peripheral, const QByteArray& characteristic,
                              int error) override;
    void OnScanFailed(int failure) override;

    std::unique_ptr<IBLEStackBackend> mBackend;
    std::atomic<bool> mStackScanning{false};
    std::atomic<int> mScanFailure{NoScanFailure};
};
