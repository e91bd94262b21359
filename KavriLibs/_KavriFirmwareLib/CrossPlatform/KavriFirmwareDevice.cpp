/*
 * Works out what firmware an attached device holds and where it keeps its identity.
 * LoadFirmwareInfo reads the version over the USB or BLE driver, turns it into a list of items
 * whose order depends on the product, and then takes names and shipped versions from the image
 * table. The upgrade actions reach those items by index, so the order matters. LoadDeviceState
 * refreshes just the boot flags when a device comes back. ReadUniqueID and WriteUniqueID share one
 * table of places, so an ID is looked for where it was stored.
 */
#include "KavriFirmwareDevice.h"

#include "KavriBLEDriver.h"
#include "KavriFirmwareFile.h"
#include "KavriFirmwareImageTable.h"
#include "KavriFirmwareMgr.h"
#include "UsbDeviceIDs.h"
#include "UsbDriver.h"
#include "VantixDriver.h"
#include "VantixProgrammer.h"
#include "ZHWResourceInfo.h"
#include "ZSystemUtility.h"

#include <QDebug>

#include <atomic>
#include <cstring>

namespace
{
// The trailing space belongs to the match: "Mar " is not found in a word such as "Market".
const char* const kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                               "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};

// Products by number.
enum Product : int
{
    // These values are compared with the product ID that the USB driver reports.
    kTethra = 2,
    kRoamex = 3,
    kVoltaro = 5,
    kHelvix = 6,
    kGlintwire = 9,
    kFunctionGenerator = 10,
    kSkyhop2 = 11,
    kVelka = 12,
    kGlintwireAir = 13,
    kMinka = 14,
    kGlintTuvi = 15,
    kSpectrometer = 32,
    kPolarimeter = 33,
    kUsbToSerial = 256
};

// Where a product keeps its unique ID.
enum IdPlace : int
{
    kNoPlace,
    kFlash,
    kRam,
    // The last two places are read by the same call but written by different ones, which is why
    // they are kept apart.
    kFirmware,
    kPsocRow
};

// A default-made location means that the product has no place for an ID.
struct UniqueIdLocation
{
    IdPlace place = kNoPlace;
    uint32_t address = 0;
};

constexpr uint32_t kRoamexIdAddress = 0xFFFC;
constexpr uint32_t kVoltaroIdAddress = 0x3FFF0;
constexpr uint32_t kHelvixIdAddress = 0x20FF8000;
constexpr uint32_t kTethraIdAddress = 0x40001F00;
constexpr uint32_t kArmIdAddress = 0x7FD00000;
// Reading goes by this address while writing goes by row number kUniqueIdPsocRow, so the two must
// be changed together.
constexpr uint32_t kPsocIdAddress = 0x40008010;
constexpr uint32_t kBridgeIdAddress = 0x100001FC;
// Erased flash reads as all ones, so this value means that no ID has been written yet.
constexpr uint32_t kErasedId = 0xFFFFFFFF;
const char kHelvixDataSheetFile[] = "\\\\__flash\\datasheets\\datasheet.lang";

// Shared by all device objects; its low byte tells apart IDs made within the same millisecond.
std::atomic<uint32_t> sIdCounter{0};

bool IsWireless(int product)
{
    return product >= KavriFirmwareDevice::kFirstWirelessType &&
           product <= KavriFirmwareDevice::kLastWirelessType;
}

// The place of the ID by product, the version's first character and major number.
UniqueIdLocation IdLocation(int product, char kind, long major)
{
    // The kind and the major number matter for Tethra, the USB-to-serial product and Glintwire
    // alone; callers may pass zeros for the others.
    switch (product)
    {
    case kRoamex:
        return {kFlash, kRoamexIdAddress};
    case kVoltaro:
        return {kRam, kVoltaroIdAddress};
    case kHelvix:
        return {kFirmware, kHelvixIdAddress};
    case kTethra:
    case kUsbToSerial:
        // A version text that starts with any other character yields no place, so reading answers
        // 0 and writing answers false.
        return kind == 'B' || kind == 'F' ? UniqueIdLocation{kFirmware, kTethraIdAddress}
                                          : UniqueIdLocation{};
    case kFunctionGenerator:
    case kSkyhop2:
        return {kFirmware, kArmIdAddress};
    case kGlintwire:
        // Major 2 keeps the ID in a PSoC row and major 1 behind the ARM address; any other major
        // number has no place.
        if (major == 2)
            return {kPsocRow, kPsocIdAddress};
        return major == 1 ? UniqueIdLocation{kFirmware, kArmIdAddress} : UniqueIdLocation{};
    case kGlintwireAir:
    case kGlintTuvi:
    case kSpectrometer:
    case kPolarimeter:
        return {kPsocRow, kPsocIdAddress};
    default:
        // The wireless types are a range of numbers, which case labels cannot express, so they are
        // tested here.
        if (product == KavriFirmwareDevice::kUsbBridgeProduct || IsWireless(product))
            return {kFirmware, kBridgeIdAddress};
        return {};
    }
}

uint32_t LittleEndian(const unsigned char* bytes)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more cannot overflow a
    // signed int. The bytes 78 56 34 12 (hex) give 0x12345678.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void PutLittleEndian(unsigned char* bytes, uint32_t value)
{
    // The inverse of LittleEndian: the lowest eight bits go first, and exactly four bytes are
    // written.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool IsMakerDevice(const UsbDriver* usb)
{
    // False for null, so callers may use the pointer once this has answered true. The Quarto
    // shares the vendor ID but is left out, and its version is therefore not asked for.
    return usb != nullptr && usb->GetVendorID() == UsbDeviceIDs::MakerVendorID() &&
           usb->GetProductID() != KavriFirmwareDevice::kQuartoProduct;
}

bool ReadVersion(VantixDriver& driver, long& major, long& minor, QByteArray& text)
{
    // One byte longer than the size handed to the driver and zeroed, so the text stays terminated
    // even when all 64 characters are used.
    char buffer[KavriFirmwareDevice::kVersionTextSize + 1] = {};
    if (!driver.GetFirmwareVersion(major, minor, buffer, KavriFirmwareDevice::kVersionTextSize))
        return false;
    text = QByteArray(buffer);
    return true;
}

void SetVersion(int (&version)[4], long major, long minor)
{
    // The last two parts are cleared so that nothing of an earlier version stays behind in a
    // comparison.
    version[0] = int(major);
    version[1] = int(minor);
    version[2] = 0;
    version[3] = 0;
}

void SetPacked(int (&version)[4], uint32_t packed)
{
    // The high 16 bits are the major number and the low 16 the minor: 0x00010013 becomes 1.19.
    SetVersion(version, long(packed >> 16), long(packed & 0xFFFF));
}
} // namespace

QString FindDateStamp(const QString& text)
{
    // "B Feb 12 2015" gives "Feb 12 2015". With two months in the text the one earlier in the
    // calendar wins, wherever it stands.
    for (const char* month : kMonths)
    {
        const int at = text.indexOf(QLatin1String(month));
        if (at >= 0)
            return text.mid(at);
    }
    return QString();
}

KavriFirmwareDevice::KavriFirmwareDevice(KavriFirmwareMgr* owner) : mManager(owner) {}

KavriFirmwareDevice::~KavriFirmwareDevice() = default;

void KavriFirmwareDevice::SetUsbDriver(UsbDriver* driver)
{
    mUsb = driver;
    // Setting null drops the driver but keeps the interface id, so the record can still be told
    // apart while the device is away.
    if (driver != nullptr)
        mInterfaceId = uint32_t(driver->GetProductID());
}

void KavriFirmwareDevice::SetBleDriver(KavriBLEDriver* driver)
{
    mBle = driver;
    if (driver != nullptr)
    {
        // Whichever driver is set last decides the interface id, as SetUsbDriver writes the same
        // field.
        mDeviceKey = driver->GetPortName();
        mInterfaceId = uint32_t(driver->GetInterfaceID());
    }
}

void KavriFirmwareDevice::ClearDrivers()
{
    // The drivers are not owned, so nothing is deleted. The unique ID, device key, interface id
    // and state stay for when the device returns.
    mUsb = nullptr;
    mBle = nullptr;
}

void KavriFirmwareDevice::SetRange(int start, int end)
{
    // The slice applies to percents reported from now on, so the upgrade actions set it before
    // they start a stage. The bounds are not checked.
    mRangeStart = start;
    mRangeEnd = end;
}

void KavriFirmwareDevice::PrepareDriver(VantixDriver& driver) const
{
    driver.SetDevice(mUsb);
    // Without a manager or a sleeper the driver keeps its own way of waiting.
    if (mManager != nullptr && mManager->GetSleeper())
        driver.SetSleeper(mManager->GetSleeper());
}

bool KavriFirmwareDevice::ReadUsbVersion(long& major, long& minor, QByteArray& text) const
{
    VantixDriver driver(false);
    PrepareDriver(driver);
    return ReadVersion(driver, major, minor, text);
}

bool KavriFirmwareDevice::LoadFirmwareInfo()
{
    if (mUsb == nullptr && mBle == nullptr)
        return false;
    // Everything is rebuilt from nothing, so a repeated call does not double the items. If a
    // version read below fails, the list is left empty.
    mBootMode = false;
    mExtendedBootMode = false;
    mItems.clear();

    long major = 0;
    long minor = 0;
    QByteArray text;
    // A USB device that is not the maker's skips the read and goes on with version 0.0 and an
    // empty text. A failed read ends the load even when a BLE driver is present.
    if (IsMakerDevice(mUsb) && !ReadUsbVersion(major, minor, text))
        return false;

    if (mBle != nullptr)
    {
        int bleMajor = 0;
        int bleMinor = 0;
        QString bleText;
        bool read = false;
        // Stops at the first success, after two attempts at most.
        for (int attempt = 0; attempt < kBleVersionAttempts && !read; ++attempt)
            read = mBle->GetFirmwareVersion(bleMajor, bleMinor, &bleText);
        // A failed wireless read is fatal only when there is no USB side to describe.
        if (!read && mUsb == nullptr)
            return false;
        if (!read)
        {
            // Whatever the failed call may have left is discarded, so the item shows 0.0 without a
            // date.
            bleMajor = 0;
            bleMinor = 0;
            bleText.clear();
        }
        // The wireless item comes first and the bridge second.
        KavriFirmwareInfo item;
        item.type = uint32_t(mBle->GetInterfaceID());
        SetVersion(item.deviceVersion, bleMajor, bleMinor);
        item.dateStamp = bleText;
        item.wirelessOnly = mUsb == nullptr;
        mItems.append(item);
        if (mUsb != nullptr)
        {
            KavriFirmwareInfo bridge;
            bridge.type = kUsbBridgeImage;
            SetVersion(bridge.deviceVersion, major, minor);
            bridge.dateStamp = FindDateStamp(QString::fromLatin1(text));
            // The bridge's boot loader is the device's: the whole device waits for its image.
            bridge.bootMode = text.startsWith('B');
            // Combined with "or", here and in AppendUsbItems, so that a later item does not clear
            // a boot mode already found.
            mBootMode = mBootMode || bridge.bootMode;
            mItems.append(bridge);
        }
    }

    if (mUsb != nullptr && mUsb->GetVendorID() == UsbDeviceIDs::kEzUsbVendorID)
    {
        // A bare EZ-USB controller is not asked for a version, so both Roamex items are listed
        // without one. The main image comes first and the logic second, as DoRoamexUpgradeAction
        // expects.
        for (uint32_t type : {kRoamexMainImage, uint32_t(6)})
        {
            KavriFirmwareInfo item;
            item.type = type;
            mItems.append(item);
        }
    }
    else if (IsMakerDevice(mUsb))
        AppendUsbItems(mUsb->GetProductID(), major, minor, text);

    mOverWirelessLink = mUsb != nullptr && mUsb->GetConnectionType() == UsbDriver::WirelessLinkConnection;
    // Must come after all items are appended, because it walks the finished list.
    FillFromImageTable();
    return true;
}

void KavriFirmwareDevice::AppendUsbItems(int product, long major, long minor, const QByteArray& text)
{
    const QString date = FindDateStamp(QString::fromLatin1(text));
    const bool boot = text.startsWith('B');
    // Adds one item with the version and date just read. Without withBoot neither the item's flag
    // nor the device's is touched.
    auto append = [&](uint32_t type, bool withBoot, bool bootMode = false)
    {
        KavriFirmwareInfo item;
        item.type = type;
        SetVersion(item.deviceVersion, major, minor);
        item.dateStamp = date;
        if (withBoot)
        {
            item.bootMode = bootMode;
            mBootMode = mBootMode || bootMode;
        }
        mItems.append(item);
    };
    switch (product)
    {
    case kTethra:
    {
        // Major versions up to 1 take image 1 and later ones image 8. An older interface is not
        // treated as being in boot mode, even if its text starts with 'B'.
        append(major <= 1 ? 1 : 8, true, boot && major > 1);
        // Between 1.9 and 2.0 the interface carries programmable logic of its own.
        if (major == 1 && minor > 9)
        {
            VantixDriver driver(false);
            PrepareDriver(driver);
            // Starts at 0, so the item shows 1.0 if the driver supplies no value.
            int logic = 0;
            driver.GetCpldFpgaVersion(0, &logic);
            KavriFirmwareInfo item;
            item.type = 3;
            SetVersion(item.deviceVersion, 1, logic);
            mItems.append(item);
        }
        break;
    }
    case kRoamex:
    {
        append(kRoamexMainImage, false);
        KavriFirmwareInfo logic;
        logic.type = 6;
        // The logic's version is not read here. The shipped one stands in, so the item does not
        // look outdated until DoRoamexUpgradeAction reads the real version byte.
        if (const KavriFirmwareImageTable::Row* row = KavriFirmwareImageTable::Find(6))
            SetPacked(logic.deviceVersion, row->shippedVersion);
        mItems.append(logic);
        break;
    }
    case kVoltaro:
        append(7, false);
        break;
    case kHelvix:
    {
        // Both flags are assigned outright, so a logger that left its boot loader is no longer
        // marked as being in it.
        mBootMode = boot;
        mExtendedBootMode = text.startsWith('X');
        long words[3] = {0, 0, 0};
        // The three versions are asked for only when the text starts with 'G'; otherwise they stay
        // 0.0 and count as older than any higher shipped version.
        if (text.startsWith('G'))
        {
            VantixDriver driver(false);
            PrepareDriver(driver);
            // All three are cleared on failure, so a half-filled answer is not used.
            if (!driver.GetAllHelvixFirmwareVersions(words[0], words[1], words[2]))
                words[0] = words[1] = words[2] = 0;
        }
        // The order is fixed: DoHelvixUpgradeAction uses index 0 for the main firmware, 1 for the
        // FPGA, 2 for the power manager and 3 for the data sheets.
        const uint32_t types[3] = {14, 15, 16};
        for (int i = 0; i < 3; ++i)
        {
            KavriFirmwareInfo item;
            item.type = types[i];
            // Bits 16 to 23 hold the major number and bits 0 to 7 the minor: 0x00020005 gives 2.5.
            SetVersion(item.deviceVersion, (words[i] >> 16) & 0xFF, words[i] & 0xFF);
            item.bootMode = mBootMode;
            mItems.append(item);
        }
        KavriFirmwareInfo sheets;
        sheets.type = KavriFirmwareImageTable::kDataSheetImage;
        if (!mBootMode && !mExtendedBootMode)
        {
            VantixDriver driver(false);
            PrepareDriver(driver);
            // The sheets carry no version that is read here: a data-sheet file that opens counts
            // as 1.0. A handle of 0 means it did not open.
            if (const int handle = driver.FSOpen(QString::fromLatin1(kHelvixDataSheetFile), 0, 0, 0))
            {
                driver.FSClose(handle);
                SetVersion(sheets.deviceVersion, 1, 0);
            }
        }
        mItems.append(sheets);
        break;
    }
    case kGlintwire:
        append(major >= 2 ? 25 : 11, true, boot);
        break;
    case kFunctionGenerator:
        append(18, true, boot);
        break;
    case kSkyhop2:
        append(20, true, boot);
        break;
    case kVelka:
        append(22, false);
        break;
    case kGlintwireAir:
        append(10, true, boot);
        break;
    case kMinka:
        append(28, false);
        break;
    case kGlintTuvi:
        append(32, true, boot);
        break;
    case kSpectrometer:
        append(26, true, boot);
        break;
    case kPolarimeter:
        append(27, true, boot);
        break;
    case kUsbToSerial:
        // The same rule as for Tethra: up to major 1, boot mode is ignored.
        append(major > 1 ? 9 : 0, true, boot && major > 1);
        break;
    default:
        // Other products get no item from here; a wireless device's own item is made in
        // LoadFirmwareInfo.
        if (product == kUsbBridgeProduct)
            append(kUsbBridgeImage, true, boot);
        break;
    }
}

void KavriFirmwareDevice::FillFromImageTable()
{
    for (KavriFirmwareInfo& item : mItems)
    {
        const KavriFirmwareImageTable::Row* row = KavriFirmwareImageTable::Find(item.type);
        // A type without a row keeps its item, but with no file name or shipped version from the
        // table.
        if (row == nullptr)
            continue;
        item.fileName = QString::fromLatin1(row->fileName);
        item.name = KavriFirmwareImageTable::LocalizedName(item.type);
        SetPacked(item.shippedVersion, row->shippedVersion);
        SetPacked(item.optionalVersion, row->optionalVersion);
    }
}

bool KavriFirmwareDevice::LoadDeviceState()
{
    if (mUsb == nullptr)
        return false;
    // A device that shows the EZ-USB vendor is a bare controller, which counts as boot mode.
    if (mUsb->GetVendorID() == UsbDeviceIDs::kEzUsbVendorID)
        mBootMode = true;
    if (!IsMakerDevice(mUsb))
        return true;
    long major = 0;
    long minor = 0;
    QByteArray text;
    // On failure the flags keep their former values.
    if (!ReadUsbVersion(major, minor, text))
        return false;
    const int product = mUsb->GetProductID();
    const bool boot = text.startsWith('B');
    switch (product)
    {
    case kRoamex:
        // Under the maker's vendor ID the Roamex is back in its own firmware, so the flag set for
        // the bare controller is cleared.
        mBootMode = false;
        break;
    case kHelvix:
        mBootMode = boot;
        mExtendedBootMode = text.startsWith('X');
        break;
    case kTethra:
    case kUsbToSerial:
        // Must agree with the rule in AppendUsbItems, or the two would disagree about the same
        // device.
        mBootMode = boot && major > 1;
        break;
    case kGlintwire:
    case kFunctionGenerator:
    case kSkyhop2:
    case kGlintwireAir:
    case kGlintTuvi:
    case kSpectrometer:
    case kPolarimeter:
        mBootMode = boot;
        break;
    default:
        // Products not named here keep the flag they had.
        if (product == kUsbBridgeProduct || IsWireless(product))
            mBootMode = boot;
        break;
    }
    return true;
}

uint32_t KavriFirmwareDevice::ReadUniqueID(UsbDriver* usb)
{
    if (!IsMakerDevice(usb))
        return 0;
    VantixDriver driver(false);
    driver.SetDevice(usb);
    long major = 0;
    long minor = 0;
    QByteArray text;
    const int product = usb->GetProductID();
    // For these three the place depends on the version, so it is read first; the others are spared
    // the exchange.
    if ((product == kTethra || product == kUsbToSerial || product == kGlintwire) &&
        !ReadVersion(driver, major, minor, text))
        return 0;
    const UniqueIdLocation location = IdLocation(product, text.isEmpty() ? '\0' : text[0], major);
    unsigned char bytes[4] = {};
    int read = 0;
    bool ok = false;
    switch (location.place)
    {
    case kFlash:
        // A short read counts as a failure, since a partly filled ID would match no device.
        ok = driver.ReadFlash(bytes, long(location.address), 4, &read) && read == 4;
        break;
    case kRam:
        ok = driver.ReadRam(bytes, long(location.address), 4, &read) && read == 4;
        break;
    case kFirmware:
    case kPsocRow:
        ok = driver.ReadFirmware(4, long(location.address), bytes);
        break;
    case kNoPlace:
        break;
    }
    return ok ? LittleEndian(bytes) : 0;
}

bool KavriFirmwareDevice::WriteUniqueID()
{
    if (mUsb == nullptr)
        return false;
    VantixDriver driver(false);
    PrepareDriver(driver);
    long major = 0;
    long minor = 0;
    QByteArray text;
    const int product = mUsb->GetProductID();
    if ((product == kTethra || product == kUsbToSerial || product == kGlintwire) &&
        !ReadVersion(driver, major, minor, text))
        return false;
    // The first character is taken only from a non-empty text.
    const UniqueIdLocation location = IdLocation(product, text.isEmpty() ? '\0' : text[0], major);
    if (location.place == kNoPlace)
        return false;
    const uint32_t counter = ++sIdCounter;
    // The low 24 bits of the tick count fill the upper three bytes and the counter fills the
    // lowest. Tick 0x01234567 with counter 0x1A2 gives 0x234567A2. The tick part repeats after
    // 2^24 ms, about 4.7 hours.
    const uint32_t id = uint32_t(ZSystemUtility::GetTickCountMilliseconds()) << 8 | (counter & 0xFF);
    // Sized for a whole PSoC row, with zeros after the ID; the other places take just the first
    // four bytes.
    unsigned char bytes[kUniqueIdPsocRowSize] = {};
    PutLittleEndian(bytes, id);
    bool written = false;
    switch (location.place)
    {
    case kFlash:
    {
        // The flash keeps an ID once written: a logger that has one keeps it.
        unsigned char stored[4] = {};
        int read = 0;
        if (!driver.ReadFlash(stored, long(location.address), 4, &read) || read != 4)
            return false;
        const uint32_t value = LittleEndian(stored);
        // Zero is what ReadUniqueID answers for "no ID", so it cannot serve as one.
        if (value == 0)
            return false;
        if (value != kErasedId)
        {
            // The new ID is dropped and the stored one adopted, without a write.
            mUniqueID = value;
            return true;
        }
        written = driver.WriteFlash(bytes, long(location.address), 4);
        break;
    }
    case kRam:
        written = driver.WriteRam(bytes, long(location.address), 4);
        break;
    case kFirmware:
        written = driver.LoadFirmware(4, long(location.address), bytes);
        break;
    case kPsocRow:
        // The PSoC flash is written as one full row, not as four bytes at an address.
        written = driver.WritePSOCFlash(kUniqueIdPsocRow, 1, kUniqueIdPsocRowSize, bytes);
        break;
    case kNoPlace:
        break;
    }
    // Without its ID the device would not be recognised when it comes back from its boot loader.
    if (!written)
        return false;
    // Set only after a successful write. DoHelvixUpgradeAction reads a value of 0 as "not yet sent
    // to the boot loader".
    mUniqueID = id;
    return true;
}

QString KavriFirmwareDevice::GetFirmwareVersionString()
{
    ZHWResourceInfo* resources = ZHWResourceInfo::Instance();
    QString result;
    for (int i = 0; i < mItems.size(); ++i)
    {
        const KavriFirmwareInfo& item = mItems[i];
        // The break goes before each line but the first, so the text does not end with one.
        if (i > 0)
            result += QLatin1Char('\n');
        // Each arg call fills the lowest-numbered marker left, so a translated format must number
        // them as name, major, minor and date.
        if (item.dateStamp.isEmpty())
            result += resources->GetLocalizedInterfaceName(QStringLiteral("FWVersionFormatNoDate"))
                          .arg(item.name)
                          .arg(item.deviceVersion[0])
                          .arg(item.deviceVersion[1]);
        else
            result += resources->GetLocalizedInterfaceName(QStringLiteral("FWVersionFormat"))
                          .arg(item.name)
                          .arg(item.deviceVersion[0])
                          .arg(item.deviceVersion[1])
                          .arg(item.dateStamp);
    }
    // Extended boot mode adds no line.
    if (mBootMode)
        result += QLatin1Char('\n') + resources->GetLocalizedInterfaceName(QStringLiteral("BootMode"));
    return result;
}

KavriFirmwareInfoList KavriFirmwareDevice::GetFirmwareInfoList() const
{
    // The caller gets a snapshot; later changes to the items do not reach it.
    KavriFirmwareInfoList list;
    list.items = mItems;
    list.overWirelessLink = mOverWirelessLink;
    return list;
}

bool KavriFirmwareDevice::RequestUpgrade()
{
    // A second request while one is pending or running is refused, so an upgrade cannot be queued
    // twice.
    if (mState != Idle)
        return false;
    mState = UpgradeRequested;
    return true;
}
