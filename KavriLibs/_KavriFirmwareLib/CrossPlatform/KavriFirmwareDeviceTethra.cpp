// The link interface's upgrade: its programmable logic through the manufacturing programmer, its main
// firmware into the USB controller's RAM.
#include "KavriFirmwareDevice.h"
#include "KavriFirmwareFile.h"
#include "KavriFirmwareImageTable.h"
#include "KavriFirmwareMgr.h"
#include "VantixDriver.h"
#include "VantixProgrammer.h"
#include "ZHWResourceInfo.h"

#include <QDebug>

namespace
{
constexpr uint32_t kMainImage = 1;
constexpr uint32_t kProgrammerImage = 2;
constexpr uint32_t kLogicImage = 3;
// Size limit given to the image reader, 196608 bytes.
constexpr uint32_t kImageSpan = 0x30000;
// Lowest major version that is handled by the ARM action instead of the RAM load.
constexpr int kSecondGeneration = 2;
// Programming fills the first half of the progress bar and verifying the second.
constexpr int kProgramEnd = 50;
// The version text of the manufacturing programmer once it runs.
constexpr char kProgrammerRunning = 'M';

QString ImagePath(uint32_t id)
{
    return ZHWResourceInfo::Instance()->GetFirmwarePath() + KavriFirmwareImageTable::FileName(id);
}

// Loads an image into the USB controller's RAM, where it runs once the controller is released; the
// failure line, or empty.
QString LoadIntoAnchorRam(VantixDriver& driver, uint32_t image, const char* missing, const char* unwritten)
{
    // The returned text goes straight to Fail in the caller, so an empty string is the only sign
    // of success. No progress delegate is bound here, so the load itself moves no percentage.
    KavriFirmwareFile file;
    if (!file.ReadFirmwareFromFile(ImagePath(image), 0, kImageSpan, 0))
        return QString::fromLatin1(missing);
    VantixProgrammer programmer;
    programmer.SetVantixDriver(&driver);
    programmer.SetFirmware(file);
    if (!programmer.WriteFirmwareToAnchorRAM())
        return QString::fromLatin1(unwritten);
    return QString();
}
} // namespace

// Handles the first generation in a single call: logic first if it is outdated, then the main
// firmware if it is outdated. Each failure ends the action through Fail, which returns true, so
// false can only come from the ARM action.
bool KavriFirmwareDevice::DoTethraUpgradeAction()
{
    if ((!mItems.isEmpty() && mItems.front().deviceVersion[0] >= kSecondGeneration) || mBootMode)
        return DoArmDeviceUpgradeAction();

    VantixDriver driver(false);
    PrepareDriver(driver);
    // The second item describes the logic and the first the main firmware. With mUpgradeAll set,
    // both steps run whatever the versions or the number of items.
    if ((mItems.size() > 1 &&
         KavriFirmwareInfo::IsVersionBelow(mItems[1].deviceVersion, mItems[1].shippedVersion)) ||
        mUpgradeAll)
    {
        SetCurFirmware(int(kLogicImage));
        OnProgrammerPercent(0);
        const QString failure =
            LoadIntoAnchorRam(driver, kProgrammerImage, "Failed to find mfgprog firmware.",
                              "Failed to write mfgprog firmware to device.");
        if (!failure.isEmpty())
            return Fail(failure);
        long major = 0;
        long minor = 0;
        QByteArray text;
        // The version text is read back to prove that the programmer is really running from RAM
        // before the logic file is played.
        if (!ReadUsbVersion(major, minor, text) || !text.startsWith(kProgrammerRunning))
            return Fail(QStringLiteral("Failed to run Tethra boot firmware."));

        // A progress report of 40 shows as 20 while programming and as 70 while verifying.
        SetRange(0, kProgramEnd);
        if (!RunLogicFile(driver, kLogicImage, "PROGRAM"))
            return Fail(QStringLiteral("Failed to program CPLD."));
        SetRange(kProgramEnd, 100);
        if (!RunLogicFile(driver, kLogicImage, "VERIFY"))
            return Fail(QStringLiteral("Failed to verify CPLD."));
    }
    if ((!mItems.isEmpty() &&
         KavriFirmwareInfo::IsVersionBelow(mItems.front().deviceVersion, mItems.front().shippedVersion)) ||
        mUpgradeAll)
    {
        // Loaded after the logic step, because that step needs the programmer running from this
        // same RAM.
        const QString failure = LoadIntoAnchorRam(driver, kMainImage, "Failed to find new Tethra firmware.",
                                                  "Failed to write Tethra firmware to device.");
        if (!failure.isEmpty())
            return Fail(failure);
    }
    OnUpdateCompleted(false);
    return true;
}
