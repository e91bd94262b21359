// The upgrade actions of the families written through their own loaders: the handheld loggers, the
// older interface and the universal interfaces.
#include "KavriFirmwareDevice.h"
#include "KavriFirmwareFile.h"
#include "KavriFirmwareImageTable.h"
#include "KavriFirmwareMgr.h"
#include "UsbDeviceIDs.h"
#include "UsbDriver.h"
#include "VantixDriver.h"
#include "VantixProgrammer.h"
#include "VelkaDriver.h"
#include "ZSystemUtility.h"

#include <QDebug>

namespace
{
// The numbers are image-table types. Images 5 and 13 are helpers loaded into RAM during an upgrade
// and do not appear among the device's items.
enum Image : uint32_t
{
    kRoamexMain = 4,
    kRoamexBoot = 5,
    kRoamexLogic = 6,
    kVoltaroMain = 7,
    kHelvixExtendedBoot = 13,
    kHelvixMain = 14,
    kHelvixFpga = 15,
    kHelvixPowerManager = 16
};

// Power commands of the Roamex: restart as a bare EZ-USB controller, and back to work after the upgrade.
constexpr int kRoamexBareControllerCmd = 101;
constexpr int kRoamexUpgradedCmd = 84;
// The programmable logic's version byte in the controller's external data memory; values 165 to 170
// stand for minor versions 2 down to -3.
constexpr long kRoamexLogicByteAddress = 0x3FFF;
constexpr int kRoamexLogicByteFirst = 165;
constexpr int kRoamexLogicByteLast = 170;
// A lower byte means newer logic, since the minor version is this base minus the byte.
constexpr int kRoamexLogicByteBase = 167;
// Main firmware up to 1.19 cannot work with newer logic.
constexpr int kRoamexLogicMainMinor = 20;

// The handheld logger's power-manager commands.
constexpr int kLoggerRestartCmd = 256;
constexpr int kLoggerQueryCmd = 257;
constexpr int kLoggerEndProgrammingCmd = 263;
constexpr int kLoggerStartProgrammingCmd = 264;
// The boot answer is tested in the third byte, so a shorter response cannot be judged.
constexpr int kLoggerResponseSize = 3;
constexpr char kLoggerBootAnswer = 'B';
constexpr int kLoggerSettleMs = 1000;
// These parameter blocks contain zero bytes, so their length has to come from the array and not
// from a terminator.
const char kLoggerIntoBootLoader[] = {1, 1, 3, 0};
const char kLoggerIntoApplication[] = {1, 0, 0, 0};
const char kLoggerAfterDataSheets[] = {1, 0, 1, 0};

constexpr uint32_t kWholeSpan = 0x30000;
constexpr uint32_t kVelkaSpan = 0x200000;
constexpr uint32_t kHelvixRamSpan = 0x20000;
// The span covers addresses 0x8000 up to, but not including, 0xE000.
constexpr uint32_t kHelvixPowerManagerBase = 0x8000;
constexpr uint32_t kHelvixPowerManagerSpan = 0x6000;
constexpr uint32_t kHelvixMainSpan = 0x800000;

// Steps times percent must stay at 100: 25 steps of 4 percent, at 500 ms each, take 12.5 seconds.
constexpr int kVoltaroCopySteps = 25;
constexpr int kVoltaroCopyStepPercent = 4;
constexpr int kVoltaroCopyStepMs = 500;
constexpr int kVelkaSettleMs = 1000;

// N is deduced from the array, so {1, 0, 0, 0} gives four bytes; built as a C string it would stop
// after the first.
template <int N> QByteArray Bytes(const char (&bytes)[N])
{
    return QByteArray(bytes, N);
}
} // namespace

void KavriFirmwareDevice::Sleep(int ms)
{
    // Uses the manager's sleeper when there is one, as PrepareDriver does for drivers, so all
    // waits of an upgrade go the same way. The time must not be negative, because it is converted
    // to unsigned.
    if (mManager != nullptr && mManager->GetSleeper())
        mManager->GetSleeper()(ms);
    else
        ZSystemUtility::SleepMilliseconds(unsigned(ms));
}

bool KavriFirmwareDevice::SendLoggerCommand(VantixDriver& driver, int command, const QByteArray& parameters,
                                            bool flag)
{
    // Empty parameters are passed as a null pointer with size 0. The flag is set for the query
    // command and left clear for the others.
    return driver.WriteHelvixMSP430Cmd(
        command, flag ? 1 : 0, parameters.isEmpty() ? nullptr : parameters.constData(), parameters.size());
}

// Runs in two calls. The first finds the normal device, restarts it as a bare controller and
// answers false; the second finds the controller and does all the writing.
bool KavriFirmwareDevice::DoRoamexUpgradeAction()
{
    VantixDriver driver(false);
    PrepareDriver(driver);
    OnProgrammerPercent(0);
    if (mUsb == nullptr || mUsb->GetProductID() != UsbDeviceIDs::kEzUsbProductID)
    {
        // It comes back as a bare controller, which takes the boot programming firmware into its RAM.
        driver.SendPowerCmd(kRoamexBareControllerCmd);
        return false;
    }

    // This must come first: the steps below work through the firmware it puts into the
    // controller's RAM. WriteImage has already ended the upgrade when it fails, so true is
    // returned.
    if (!WriteImage(
            &driver, KavriFirmwareImageTable::FileName(kRoamexBoot), {0, kWholeSpan, 0, ""},
            [](VantixProgrammer& programmer) { return programmer.WriteFirmwareToAnchorRAM(); },
            QStringLiteral("Failed to find Roamex boot programming firmware."),
            QStringLiteral("Failed to write Roamex boot programming firmware to device.")))
        return true;

    if (mItems.size() >= 2)
    {
        unsigned char logic = 0;
        int read = 0;
        // A short read or a byte outside 165 to 170 leaves the version the item already had.
        if (driver.ReadXData(&logic, kRoamexLogicByteAddress, 1, &read) && read == 1 &&
            logic >= kRoamexLogicByteFirst && logic <= kRoamexLogicByteLast)
        {
            int(&version)[4] = mItems[1].deviceVersion;
            version[0] = 1;
            // Byte 165 gives 1.2 and byte 167 gives 1.0.
            version[1] = kRoamexLogicByteBase - logic;
            version[2] = 0;
            version[3] = 0;
        }
    }

    // Needs a non-empty item list, which LoadFirmwareInfo provides for this device.
    const KavriFirmwareInfo& main = mItems.front();
    // Looks at the main firmware about to be installed, not the one in the device: shipped 1.19
    // holds the logic back, 1.20 lets it through. Upgrading everything overrides this.
    const bool oldMain = main.shippedVersion[0] <= 1 && main.shippedVersion[1] < kRoamexLogicMainMinor;
    bool logicRan = false;
    if (mUpgradeAll || (!oldMain && mItems.size() >= 2 &&
                        KavriFirmwareInfo::IsVersionBelow(mItems[1].deviceVersion, mItems[1].shippedVersion)))
    {
        // Programming takes 0 to 40 percent and verifying 40 to 80, which leaves 80 to 100 for the
        // main firmware.
        SetRange(0, 40);
        SetCurFirmware(int(kRoamexLogic));
        OnProgrammerPercent(0);
        if (!RunLogicFile(driver, kRoamexLogic, "PROGRAM"))
            return Fail(QStringLiteral("Failed to program Roamex CPLD."));
        SetRange(40, 80);
        // The same file is run again with another action. A mismatch ends the upgrade before the
        // main firmware is touched.
        if (!RunLogicFile(driver, kRoamexLogic, "VERIFY"))
            return Fail(QStringLiteral("Failed to verify Roamex CPLD."));
        logicRan = true;
    }

    if (mUpgradeAll || KavriFirmwareInfo::IsVersionBelow(main.deviceVersion, main.shippedVersion))
    {
        // When the logic was skipped the main firmware gets the whole bar.
        SetRange(logicRan ? 80 : 0, 100);
        SetCurFirmware(int(kRoamexMain));
        OnProgrammerPercent(0);
        if (!WriteImage(
                &driver, KavriFirmwareImageTable::FileName(kRoamexMain), {0, kWholeSpan, 0, ""},
                [](VantixProgrammer& programmer) { return programmer.WriteRoamexFirmwareToFlash(); },
                QStringLiteral("Failed to find Roamex firmware."),
                QStringLiteral("Failed to write Roamex firmware to device.")))
            return true;
    }
    OnUpdateCompleted(false);
    // Sent even when neither image was due, because the device is still running as a bare
    // controller and has to be put back to work.
    driver.SendPowerCmd(kRoamexUpgradedCmd);
    return true;
}

// Runs in up to three calls, told apart by the boot flags and mUniqueID. In the application with
// no ID, it stores one and restarts the logger into its boot loader. In a boot loader, it writes
// the images that are due and restarts into the application. In the application with an ID, it
// copies the data sheets and finishes.
bool KavriFirmwareDevice::DoHelvixUpgradeAction()
{
    VantixDriver driver(false);
    PrepareDriver(driver);
    if (!mBootMode && !mExtendedBootMode)
    {
        if (mUniqueID == 0)
        {
            // First call: the logger is told to restart into its boot loader, where it is known by this ID.
            SetRange(0, 100);
            mCurrentItemId = 0;
            mCurrentItemName.clear();
            OnProgrammerPercent(0);
            // The ID has to be stored before the restart, as the logger is recognised by it
            // afterwards. A failure is not fatal here: the boot-loader call tries again while the
            // ID is still 0.
            WriteUniqueID();
            SendLoggerCommand(driver, kLoggerRestartCmd, Bytes(kLoggerIntoBootLoader));
            return false;
        }
        // Third call, back in its application with the new firmware.
        SetRange(90, 100);
        SetCurFirmware(int(KavriFirmwareImageTable::kDataSheetImage));
        OnProgrammerPercent(0);
        // Index 3 is the data-sheet item. Its version was zeroed if the main firmware has just
        // been written, which makes the sheets due.
        const bool sheetsDue =
            mUpgradeAll || (mItems.size() >= 4 && KavriFirmwareInfo::IsVersionBelow(
                                                      mItems[3].deviceVersion, mItems[3].shippedVersion));
        if (sheetsDue && !WriteDatasheetsToHelvix())
        {
            qDebug("Failed to write the data sheets to the Helvix.");
            OnUpdateCompleted(true);
        }
        else
            OnUpdateCompleted(false);
        // Sent whether or not the sheets were written, so the logger restarts in either case.
        SendLoggerCommand(driver, kLoggerRestartCmd, Bytes(kLoggerAfterDataSheets));
        return true;
    }

    // A logger already in extended boot mode has this loader running and skips the step.
    if (mBootMode)
    {
        if (!WriteImage(
                &driver, KavriFirmwareImageTable::FileName(kHelvixExtendedBoot),
                {VantixProgrammer::kHelvixRam, kHelvixRamSpan, 0, ""},
                [](VantixProgrammer& programmer) { return programmer.WriteFirmwareToHelvixRAM(); },
                QStringLiteral("Failed to find Helvix extended bootloader firmware."),
                QStringLiteral("Failed to write Helvix extended bootloader firmware to device.")))
            return true;
    }

    // Gives the loader just placed in RAM time to start before it is asked for its version.
    Sleep(kLoggerSettleMs);
    // Cancelling is looked at between stages; an image whose writing has begun is not broken off
    // here.
    if (mCancelRequested)
    {
        OnUpdateCompleted(true);
        return true;
    }
    long major = 0;
    long minor = 0;
    QByteArray text;
    // A text starting with 'X' shows that the extended loader is answering. The stages below
    // depend on it, so anything else ends the upgrade.
    if (!ReadUsbVersion(major, minor, text) || !text.startsWith('X'))
        return Fail(QStringLiteral("Failed to get extended boot loader firmware version."));

    if (mUpgradeAll || (mItems.size() >= 3 &&
                        KavriFirmwareInfo::IsVersionBelow(mItems[2].deviceVersion, mItems[2].shippedVersion)))
    {
        // The stages share one bar: power manager 0 to 5, FPGA 5 to 20, main firmware 20 to 90,
        // and the data sheets 90 to 100 in the later call.
        SetRange(0, 5);
        SetCurFirmware(int(kHelvixPowerManager));
        OnProgrammerPercent(0);
        KavriFirmwareFile image;
        // The file is read before the power manager is switched to programming, so a missing file
        // leaves it undisturbed.
        if (!ReadImage(image, KavriFirmwareImageTable::FileName(kHelvixPowerManager),
                       {kHelvixPowerManagerBase, kHelvixPowerManagerSpan, 0, ""},
                       QStringLiteral("Failed to read MSP430 PwrMgr firmware file.")))
            return true;
        // The result is kept and judged after the pause, together with the query that shows
        // whether the switch took effect.
        const bool started = SendLoggerCommand(driver, kLoggerStartProgrammingCmd, QByteArray());
        Sleep(kLoggerSettleMs);
        char answer[kLoggerResponseSize] = {};
        int count = 0;
        if (!started || !SendLoggerCommand(driver, kLoggerQueryCmd, QByteArray(), true) ||
            !driver.ReadHelvixMSP430Response(nullptr, answer, kLoggerResponseSize, &count))
            return Fail(QStringLiteral("Failed to get the MSP430 version."));
        // The count is tested first, so the third byte is judged only if it was really received.
        // Anything but 'B' there means the power manager is not ready to be programmed.
        if (count < kLoggerResponseSize || answer[2] != kLoggerBootAnswer)
            return Fail(QStringLiteral("Helvix is not in MSP430 boot mode."));
        if (!ProgramImage(
                &driver, image,
                [](VantixProgrammer& programmer) { return programmer.WriteRoamexHelvixMSP430Firmware(); },
                QStringLiteral("Failed to write the Helvix MSP430 firmware.")))
            return true;
        SendLoggerCommand(driver, kLoggerEndProgrammingCmd, QByteArray());
        Sleep(kLoggerSettleMs);
        SendLoggerCommand(driver, kLoggerQueryCmd, QByteArray(), true);
    }

    if (mCancelRequested)
    {
        OnUpdateCompleted(true);
        return true;
    }
    if (mUpgradeAll || (mItems.size() >= 2 &&
                        KavriFirmwareInfo::IsVersionBelow(mItems[1].deviceVersion, mItems[1].shippedVersion)))
    {
        SetRange(5, 20);
        SetCurFirmware(int(kHelvixFpga));
        OnProgrammerPercent(0);
        // A span of size 0 makes the file be read as raw binary instead of being laid over an
        // address range.
        if (!WriteImage(
                &driver, KavriFirmwareImageTable::FileName(kHelvixFpga), {0, 0, 0, ""},
                [](VantixProgrammer& programmer) { return programmer.WriteFPGAConfigDataToHelvix(); },
                QStringLiteral("Failed to read FPGA Configuration file."),
                QStringLiteral("Failed to write the Helvix FPGA config to flash.")))
            return true;
    }

    if (mCancelRequested)
    {
        OnUpdateCompleted(true);
        return true;
    }
    if (mUpgradeAll || (!mItems.isEmpty() &&
                        KavriFirmwareInfo::IsVersionBelow(mItems[0].deviceVersion, mItems[0].shippedVersion)))
    {
        // The main firmware is the largest span, 8 MiB, and gets the widest slice of the bar.
        SetRange(20, 90);
        SetCurFirmware(int(kHelvixMain));
        OnProgrammerPercent(0);
        if (!WriteImage(
                &driver, KavriFirmwareImageTable::FileName(kHelvixMain),
                {VantixProgrammer::kHelvixFlash, kHelvixMainSpan, 0, ""},
                [](VantixProgrammer& programmer)
                { return programmer.WriteRoamexHelvixFirmwareToFlash(false); },
                QStringLiteral("Failed to read the Helvix main firmware."),
                QStringLiteral("Failed to write the Helvix main firmware to flash.")))
            return true;
        // New firmware wants the data sheets again.
        if (mItems.size() >= 4)
            std::fill(std::begin(mItems[3].deviceVersion), std::end(mItems[3].deviceVersion), 0);
    }

    // The ID is still 0 when the upgrade began with the logger already in a boot loader, or when
    // the first write failed. Without one, the next call would take the logger for a fresh one and
    // send it back to the boot loader.
    if (mUniqueID == 0)
        WriteUniqueID();
    if (mCancelRequested)
    {
        OnUpdateCompleted(true);
        return true;
    }
    OnUpdateCompleted(false);
    SendLoggerCommand(driver, kLoggerRestartCmd, Bytes(kLoggerIntoApplication));
    // It restarts into its application; the data sheets follow when it is back.
    return false;
}

bool KavriFirmwareDevice::DoVoltaroUpgradeAction()
{
    VantixDriver driver(false);
    PrepareDriver(driver);
    KavriFirmwareFile image;
    // Read before the range and current item are set, so a missing file fails before any writing
    // starts.
    if (!ReadImage(image, KavriFirmwareImageTable::FileName(kVoltaroMain), {0, kWholeSpan, 0, ""},
                   QStringLiteral("Failed to get Voltaro firmware.")))
        return true;
    SetRange(0, 50);
    SetCurFirmware(int(kVoltaroMain));
    OnProgrammerPercent(0);
    // A successful write fills the first half of the bar; the image is then in the configuration
    // EEPROM, not yet in the flash.
    if (!ProgramImage(
            &driver, image,
            [](VantixProgrammer& programmer) { return programmer.WriteVoltaroFirmwareToFlash(); },
            QStringLiteral("Failed to write Voltaro firmware to config EEPROM.")))
        return true;
    // The interface copies the image into its flash meanwhile, without telling how far it is.
    SetRange(50, 100);
    // The progress is timed, not measured: it reports 0, 4, 8 and so on up to 96, and completion
    // follows the last pause.
    for (int step = 0; step < kVoltaroCopySteps; ++step)
    {
        OnProgrammerPercent(step * kVoltaroCopyStepPercent);
        Sleep(kVoltaroCopyStepMs);
    }
    OnUpdateCompleted(false);
    return true;
}

bool KavriFirmwareDevice::DoVelkaUpgradeAction()
{
    // The type and file name come from the first item, so the list must not be empty. The same
    // code can serve both products named in the messages.
    const KavriFirmwareInfo& item = mItems.front();
    SetCurFirmware(int(item.type));
    OnProgrammerPercent(0);
    VelkaDriver velka;
    // This family is written through its own driver, which borrows the device's USB driver for the
    // length of this call.
    velka.SetUsbDriver(mUsb);
    if (mManager != nullptr && mManager->GetSleeper())
        velka.SetSleepFunction(mManager->GetSleeper());
    KavriFirmwareFile image;
    if (!ReadImage(image, item.fileName, {0, kVelkaSpan, 0, ""},
                   QStringLiteral("Failed to get Minka/Velka firmware.")))
        return true;
    // No Vantix driver is involved, hence the null. The lambda holds the local driver by
    // reference, so it must not be kept beyond this call.
    const bool written = ProgramImage(
        nullptr, image,
        [&velka](VantixProgrammer& programmer)
        {
            programmer.SetVelkaDriver(&velka);
            return programmer.WriteFirmwareToVelkaConfigEeprom();
        },
        QStringLiteral("Failed to write Minka/Velka firmware to config EEPROM."));
    // The borrowed USB driver is detached whether or not the write worked, before the local driver
    // goes out of scope.
    velka.SetUsbDriver(nullptr);
    if (!written)
        return true;
    OnProgrammerPercent(100);
    // The device gets a second to settle before the upgrade is reported as complete.
    Sleep(kVelkaSettleMs);
    OnUpdateCompleted(false);
    return true;
}
