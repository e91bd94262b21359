#pragma once
#include "ZEvent.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

class KavriBLEDriver;
class KavriFirmwareFile;
class VantixDriver;
class VelkaDriver;

// Writes one firmware image into one part of a device, synchronously on the caller's thread: the flash
// of an ARM controller, a USB bridge or a PSoC, EZ-USB RAM, the loggers' flash, power manager and
// programmable logic, the flash of the older interface, the universal interfaces' configuration
// EEPROM, and a Bluetooth module through the BLE protocol or its ROM boot loader.
class VantixProgrammer
{
public:
    enum Error : int
    {
        NoError = 0,
        NoDriver = 2,
        BadSize = 3,
        LoadFailed = 4,
        NotBlank = 5,
        VerifyFailed = 6,
        CommandFailed = 7,
        TimedOut = 8,
        ClearRamFailed = 9,
        ReadFailed = 10,
        WriteFailed = 11,
        StagingReadFailed = 13,
        StagingLoadFailed = 14,
        NoMemory = 15
    };

    static constexpr int kPageSize = 256;
    static constexpr int kSectorSize = 4096;
    static constexpr int kBlockSize = 4096;
    static constexpr int kBankSize = 16384;
    static constexpr int kAnchorBlockSize = 1008;
    static constexpr int kPsocRowSize = 288;
    static constexpr int kPsocFirstRow = 96;
    static constexpr int kPsocRowsPerArray = 256;
    static constexpr int kBootLoaderBlockSize = 128;
    static constexpr int kMinArmImage = 257;
    static constexpr int kMinPsocImage = 257;
    static constexpr int kMaxAnchorImage = 8192;
    static constexpr int kMaxHelvixRamImage = 0x1000000;
    static constexpr int kMaxHelvixFlashImage = 0x7FFFFF;
    static constexpr int kMaxMsp430Image = 32767;
    static constexpr int kMaxFpgaImage = 0x7FFFF;
    static constexpr int kVoltaroLimit = 0x30000;
    static constexpr int kVoltaroKept = 0x18000;
    static constexpr uint32_t kVoltaroFlash = 0x100000;

    static constexpr uint32_t kArmBase = 0x3000;
    static constexpr uint32_t kArmChecksumOffset = 0x40;
    static constexpr uint32_t kUsbBridgeBase = 0x2000;
    static constexpr uint32_t kUsbBridgeChecksumOffset = 0xC0;
    static constexpr uint32_t kHelvixRam = 0x20000000;
    static constexpr uint32_t kHelvixStaging = 0x20040000;
    static constexpr uint32_t kHelvixFlash = 0x10000000;
    static constexpr uint32_t kHelvixMsp430 = 0x8000;
    static constexpr int kCopyLengthExtra = 4;
    static constexpr int kCopyNotStarted = 0x7FFFFFFF;
    static constexpr uint32_t kClearRamStart = 0x1C000;
    static constexpr int kClearRamBlocks = 4;
    static constexpr int kRoamexEraseAttempts = 40;
    static constexpr int kRoamexEraseWaitMs = 500;
    static constexpr int kCopyPollMs = 1000;
    static constexpr int kWriteAttempts = 5;
    static constexpr int kVersionWaits = 20;
    static constexpr int kAllocExtra = 100;
    static constexpr int kInstallWaits = 10;
    static constexpr int kBootLoaderSettleMs = 500;
    static constexpr uint32_t kBleImageMagic = 0xA965E24D;
    static constexpr int kBleHeaderSize = 16;
    static constexpr int kBleFlashKind = 1;

    // Blocks the calling thread for that many milliseconds; tests install their own.
    using Sleeper = std::function<void(int ms)>;

    VantixProgrammer();
    virtual ~VantixProgrammer();
    VantixProgrammer(const VantixProgrammer&) = delete;
    VantixProgrammer& operator=(const VantixProgrammer&) = delete;

    // Progress of the running write, 0 to 100.
    ZEvent<int> Percent;

    void SetFirmware(KavriFirmwareFile& file);
    void SetImage(const QByteArray& image, uint32_t bankMask);
    const QByteArray& GetImage() const { return mImage; }
    uint32_t GetBankMask() const { return mBankMask; }
    int GetLastError() const { return mLastError; }

    // The drivers are not owned; each writer uses one of them.
    void SetVantixDriver(VantixDriver* driver) { mVantix = driver; }
    void SetVelkaDriver(VelkaDriver* driver) { mVelka = driver; }
    void SetBleDriver(KavriBLEDriver* driver) { mBle = driver; }
    void SetSleeper(Sleeper sleeper);

    bool WriteFirmwareToARMDevice();
    bool WriteFirmwareToUsbBridge();
    bool WriteFirmwareToPSoCDevice();
    bool WriteFirmwareToAnchorRAM();
    bool WriteFirmwareToHelvixRAM();
    bool WriteRoamexFirmwareToFlash();
    bool WriteRoamexHelvixMSP430Firmware();
    bool WriteFPGAConfigDataToHelvix();
    bool WriteRoamexHelvixFirmwareToFlash(bool verify);
    bool WriteVoltaroFirmwareToFlash();
    bool WriteFirmwareToVelkaConfigEeprom();
    bool WriteFirmwareToBleModule();
    bool WriteFirmwareToBleModuleViaBootloader(bool blank);

    // Zeroes the interface RAM used for staging.
    bool ClearVantixRAM();

protected:
    // Stores the code, logs a non-zero one, and answers whether it is 0.
    bool SetLastError(int code);

private:
    struct FlashWriter;
    struct StagedCopy;

    bool WriteChecksummedFlash(const FlashWriter& writer);
    bool WriteStagedCopy(const StagedCopy& copy);
    // Polls the copy status until it leaves "not started"; false with the error set.
    bool WaitForCopyStart(int polls, int progressBase, int wait, int divisor);
    // Polls the copy status until 0; false with the error set.
    bool WaitForCopyEnd(int polls, int progressBase, int share, int length);
    // Loads the image into target memory from `address` on in blocks, reporting each when asked.
    bool LoadBlocks(uint32_t address, int blockSize, int error,
                    const std::function<int(int offset)>* progress);
    // Reads the image back from `address` in blocks and compares.
    bool CompareBack(uint32_t address, int length, int errorRead,
                     const std::function<int(int offset)>& progress);
    bool RoamexEraseWait();
    bool RoamexProgram();
    void Lcd(int position, const char* text);
    void Report(int64_t percent);
    void Sleep(int ms);

    int mLastError = NoError;
    QByteArray mImage;
    uint32_t mBankMask = 0;
    VantixDriver* mVantix = nullptr;
    VelkaDriver* mVelka = nullptr;
    KavriBLEDriver* mBle = nullptr;
    Sleeper mSleeper;
};
