#pragma once
#include "IKavriFirmwareMgr.h"
#include "KavriFirmwareDevice.h"
#include "KavriFirmwareFile.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

// The process-wide firmware manager: compares every attached device's firmware with the images that
// ship beside the program and, on each connection poll, advances the upgrade of one device by one step.
// It lives on the thread that created it, the thread of the hardware manager's connection poll: the
// list is only walked there, and arrivals or removals reported from another thread are run there.
class KavriFirmwareMgr : public IKavriFirmwareMgr
{
public:
    // The link controller's raw memory image in the firmware folder, when the program has one.
    static constexpr const char* kLinkFirmwareFileName = "TethraLink.bin";

    // Blocks the polling thread for that many milliseconds; tests install their own.
    using Sleeper = std::function<void(int ms)>;

    // Creates the manager on first use, registers it and hands the image reader and the link image
    // to the drivers.
    static KavriFirmwareMgr* Instance();
    static void ExitInstance();

    KavriFirmwareMgr();
    ~KavriFirmwareMgr() override;

    // Fills the image table's versions from "versions.txt", once per process. Always true.
    static bool InitFirmwareFileInfo();

    void PollForUpgrade(UsbDriverEventHandler* handler) override;
    bool OnDeviceAdded(UsbDriver* usb, KavriBLEDriver* ble) override;
    void OnDeviceRemoved(UsbDriver* usb, KavriBLEDriver* ble) override;
    bool IsDeviceUpgrading(UsbDriver* usb) override;
    KavriFirmwareDevice* FindDevice(UsbDriver* usb) override;
    KavriFirmwareDevice* FindDevice(KavriBLEDriver* ble) override;
    std::unique_ptr<IKavriFirmwareDevice> CreateDevice() override;

    // The device the next poll works on: the first in a state that awaits a step (new, resumed or
    // waiting), else the first idle one, else null.
    KavriFirmwareDevice* GetCurrentDevice();
    int GetDeviceCount() const { return int(mDevices.size()); }
    KavriFirmwareDevice* GetDevice(int index) const;

    // Forgets every device and clears the switches.
    void Reset();

    // Raise a status for a device; true when the application asked to cancel.
    bool RaiseStatus(const QString& key, uint32_t interfaceId, int percent, bool completed, bool failed,
                     const QString& itemName = QString(), uint32_t itemId = 0);
    // Raise an approval request; the application's answer.
    bool RaiseRequest(KavriFirmwareUpgradeRequestEventArgs& args);

    // The switches an embedding application may set; all false after Reset.
    void SetUpgradeBluetoothModuleFirmware(bool on) { mUpgradeBluetoothModuleFirmware = on; }
    void SetUpdateBluetoothModuleSettings(bool on) { mUpdateBluetoothModuleSettings = on; }
    void SetUpgradeAll(bool on) { mUpgradeAll = on; }
    void SetSuppressUpgrades(bool on) { mSuppressUpgrades = on; }
    bool GetUpgradeBluetoothModuleFirmware() const { return mUpgradeBluetoothModuleFirmware; }
    bool GetUpdateBluetoothModuleSettings() const { return mUpdateBluetoothModuleSettings; }
    bool GetSuppressUpgrades() const { return mSuppressUpgrades; }

    // A device whose USB connection is reset at the end of the current poll.
    void SetPendingReset(UsbDriver* usb) { mPendingReset = usb; }

    void SetSleeper(Sleeper sleeper) { mSleeper = std::move(sleeper); }
    const Sleeper& GetSleeper() const { return mSleeper; }

    // The display name of a device by its product number or BLE interface type.
    static QString DisplayNameFor(uint32_t interfaceId);

private:
    bool OnPollThread() const;
    bool AddDevice(UsbDriver* usb, KavriBLEDriver* ble);
    void RemoveDevice(UsbDriver* usb, KavriBLEDriver* ble);
    void Erase(KavriFirmwareDevice* device);
    void HandOverDriverImages();

    QMutex mDeviceListMutex;
    std::vector<std::unique_ptr<KavriFirmwareDevice>> mDevices;
    UsbDriver* mPendingReset = nullptr;
    bool mUpgradeBluetoothModuleFirmware = false;
    bool mUpdateBluetoothModuleSettings = false;
    bool mUpgradeAll = false;
    bool mPolling = false;
    bool mSuppressUpgrades = false;
    // The device whose step runs; a removal meanwhile only clears its drivers, and it goes afterwards.
    KavriFirmwareDevice* mStepping = nullptr;
    bool mRemoveAfterStep = false;
    Sleeper mSleeper;
    // Lives on the polling thread; calls from other threads are queued to it.
    std::unique_ptr<QObject> mPollThreadAnchor;
    // The drivers' reader of program images.
    KavriFirmwareFile mImageReader;

    static KavriFirmwareMgr* sInstance;
};
