#pragma once
#include "IKavriFirmwareDevice.h"
#include "KavriFirmwareInfo.h"
#include "ZEventHandlerHost.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

class KavriBLEDriver;
class KavriFirmwareFile;
class KavriFirmwareMgr;
class UsbDriver;
class VantixDriver;
class VantixProgrammer;

// The date part of a device's version text: from the first month abbreviation ("Jan " to "Dec ", tried in
// calendar order) to the end; empty when none occurs.
QString FindDateStamp(const QString& text);

// The firmware manager's record of one attached device: its drivers, its firmware items with their
// versions, its unique ID (which recognises it after it re-enumerates) and its upgrade state and
// progress. Drivers are not owned. Lives on the polling thread.
class KavriFirmwareDevice : public IKavriFirmwareDevice, public ZEventHandlerHost
{
public:
    static constexpr int kVersionTextSize = 64;
    static constexpr int kQuartoProduct = 257;
    static constexpr int kUsbBridgeProduct = 65535;
    static constexpr int kFirstWirelessType = 1024;
    static constexpr int kLastWirelessType = 1279;
    static constexpr int kGlidecartType = 1029;
    static constexpr uint32_t kRoamexMainImage = 4;
    static constexpr uint32_t kUsbBridgeImage = 29;
    static constexpr uint32_t kGlintwireAirBluetoothImage = 24;
    static constexpr int kBleVersionAttempts = 2;
    static constexpr int kUniqueIdPsocRow = 65;
    static constexpr int kUniqueIdPsocRowSize = 16;

    // Address spans of the boot-loader families' images.
    static constexpr uint32_t kArmImageBase = 0x3000;
    static constexpr uint32_t kPsocImageBase = 0x6000;
    static constexpr uint32_t kModuleImageBase = 0;
    static constexpr uint32_t kBridgeImageBase = 0x2000;
    static constexpr uint32_t kImageSpan = 0x20000;
    static constexpr uint32_t kBridgeImageSpan = 0x6000;
    static constexpr int kModuleImageFill = 0xFF;
    static constexpr int kBridgeStepEnd = 10;

    explicit KavriFirmwareDevice(KavriFirmwareMgr* owner);
    ~KavriFirmwareDevice() override;
    KavriFirmwareDevice(const KavriFirmwareDevice&) = delete;
    KavriFirmwareDevice& operator=(const KavriFirmwareDevice&) = delete;

    // Also take the interface id from the driver (and the device key from a BLE driver), when non-null.
    void SetUsbDriver(UsbDriver* driver) override;
    void SetBleDriver(KavriBLEDriver* driver) override;
    // Builds the items from the device; false without a driver or when its version cannot be read.
    bool LoadFirmwareInfo() override;
    // One line per item, and a boot-mode line.
    QString GetFirmwareVersionString() override;
    KavriFirmwareInfoList GetFirmwareInfoList() const override;
    int GetUpgradeState() const override { return mState; }
    bool RequestUpgrade() override;

    // Re-reads the boot-mode flags of a device that came back.
    bool LoadDeviceState();
    // The ID stored in the device, 0 when none or unreadable.
    static uint32_t ReadUniqueID(UsbDriver* usb);
    // Makes a new unique ID and stores it in the device; false when the device has no place for it or the
    // write fails.
    bool WriteUniqueID();

    // One step of the upgrade: true when it is over for now, false when the device restarts and the
    // upgrade resumes once it is back.
    bool DoNextUpgradeAction();
    void SetCurFirmware(int id);
    // Maps a writer's percent into the current slice of the overall progress and reports it.
    void OnProgrammerPercent(int percent);
    void OnUpdateCompleted(bool failed);

    // Copies the catalogue's sensor data sheets into the handheld logger's file system; false when
    // nothing could be written, in which case the logger's old data sheets are kept.
    bool WriteDatasheetsToHelvix();
    // The data-sheet files of `folder` the logger is given, in order: the sensors' sheets by name
    // (numbered ones left out), the string table of the language when it is not the default one, the
    // default string table and the language file.
    static QStringList HelvixDataSheetNames(const QString& folder, const QString& languageSuffix);
    // The Bluetooth module's firmware step; false when the module did not take the image.
    bool UpdateBluetoothModuleFirmware(const QString& fileName);
    // Writes the module's configuration with its name made from `nameFormat` (printf style, one
    // number: the last two bytes of the module's address); false when it was not read or saved back.
    bool UpdateBluetoothModuleSettings(const QString& nameFormat);

    UsbDriver* GetUsbDriver() const { return mUsb; }
    KavriBLEDriver* GetBleDriver() const { return mBle; }
    void ClearDrivers();
    void SetState(int state) { mState = state; }
    bool IsBootMode() const { return mBootMode; }
    bool IsExtendedBootMode() const { return mExtendedBootMode; }
    bool IsCancelRequested() const { return mCancelRequested; }
    void SetUpgradeAll(bool all) { mUpgradeAll = all; }
    uint32_t GetUniqueID() const { return mUniqueID; }
    const QString& GetPortName() const { return mPortName; }
    void SetPortName(const QString& name) { mPortName = name; }
    const QString& GetDisplayName() const { return mDisplayName; }
    void SetDisplayName(const QString& name) { mDisplayName = name; }
    const QString& GetDeviceKey() const { return mDeviceKey; }
    uint32_t GetInterfaceId() const { return mInterfaceId; }
    void SetInterfaceId(uint32_t id) { mInterfaceId = id; }
    const QVector<KavriFirmwareInfo>& GetItems() const { return mItems; }
    int GetPercent() const { return mPercent; }
    void SetRange(int start, int end);

private:
    using Action = bool (KavriFirmwareDevice::*)();
    // The action of the device's family; null when it has none.
    Action ActionFor(uint32_t interfaceId) const;
    // The families written through their own loaders.
    bool DoRoamexUpgradeAction();
    bool DoHelvixUpgradeAction();
    bool DoVoltaroUpgradeAction();
    bool DoVelkaUpgradeAction();
    // Runs one action ("PROGRAM", "VERIFY") of the programmable-logic file of image `imageId` over
    // the driver's JTAG lines; true when the file ran to its end without a failed transfer.
    bool RunLogicFile(VantixDriver& driver, uint32_t imageId, const char* action);
    // A command to the handheld logger's power manager with its parameter bytes.
    bool SendLoggerCommand(VantixDriver& driver, int command, const QByteArray& parameters,
                           bool flag = false);
    void Sleep(int ms);
    bool DoArmDeviceUpgradeAction();
    bool DoPSoCDeviceUpgradeAction();
    bool DoBleSensorUpgradeAction();
    bool DoGlintwireUpgradeAction();
    bool DoTethraUpgradeAction();

    struct ImageSpan
    {
        uint32_t base;
        uint32_t size;
        int fill;
        // How the failure line of the write ends.
        const char* failureEnd;
    };
    using Writer = std::function<bool(VantixProgrammer&)>;
    // Reads the image of `fileName` from the firmware folder over the span and writes it with `write`,
    // its progress reported; false after a failure, which is logged and ends the upgrade.
    bool WriteImage(VantixDriver* driver, const QString& fileName, const ImageSpan& span,
                    const Writer& write);
    // WriteImage with the family's own failure lines.
    bool WriteImage(VantixDriver* driver, const QString& fileName, const ImageSpan& span, const Writer& write,
                    const QString& missing, const QString& unwritten);
    // The two halves of WriteImage; a span of size 0 reads the file as raw binary.
    bool ReadImage(KavriFirmwareFile& file, const QString& fileName, const ImageSpan& span,
                   const QString& failure);
    bool ProgramImage(VantixDriver* driver, KavriFirmwareFile& file, const Writer& write,
                      const QString& failure);
    bool Fail(const QString& line);
    void PrepareDriver(VantixDriver& driver) const;
    // The version read over the USB driver; the text is NUL-terminated.
    bool ReadUsbVersion(long& major, long& minor, QByteArray& text) const;
    void AppendUsbItems(int product, long major, long minor, const QByteArray& text);
    void FillFromImageTable();
    bool NeedsUpgrade() const;

    QString mPortName;
    KavriFirmwareMgr* mManager = nullptr;
    UsbDriver* mUsb = nullptr;
    KavriBLEDriver* mBle = nullptr;
    int mState = Idle;
    bool mCancelRequested = false;
    bool mBootMode = false;
    bool mExtendedBootMode = false;
    bool mUpgradeAll = false;
    bool mModuleStepPending = false;
    bool mBridgeStepDone = false;
    uint32_t mUniqueID = 0;
    QString mDisplayName;
    QString mDeviceKey;
    uint32_t mInterfaceId = 0;
    QVector<KavriFirmwareInfo> mItems;
    bool mOverWirelessLink = false;
    QString mCurrentItemName;
    uint32_t mCurrentItemId = 0;
    int mRangeStart = 0;
    int mRangeEnd = 100;
    int mPercent = 0;
};
