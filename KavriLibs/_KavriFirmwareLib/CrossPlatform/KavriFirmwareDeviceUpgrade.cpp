// The upgrade state machine of one device and the boot-loader families' actions.
#include "KavriBLEDriver.h"
#include "KavriFirmwareDevice.h"
#include "KavriFirmwareFile.h"
#include "KavriFirmwareImageTable.h"
#include "KavriFirmwareMgr.h"
#include "UsbDriver.h"
#include "VantixDriver.h"
#include "VantixProgrammer.h"
#include "ZHWResourceInfo.h"

#include <QDebug>

namespace
{
// Matched in ActionFor against the USB product ID or the BLE interface ID. A family listed here
// without a case there gets no action.
enum Family : uint32_t
{
    kTethraFamily = 2,
    kRoamexFamily = 3,
    kVoltaroFamily = 5,
    kHelvixFamily = 6,
    kGlintwireFamily = 9,
    kFunctionGeneratorFamily = 10,
    kSkyhop2Family = 11,
    kGlintwireAirFamily = 13,
    kGlintTuviFamily = 15,
    kSpectrometerFamily = 32,
    kPolarimeterFamily = 33,
    kVelkaFamily = 12,
    kMinkaFamily = 14,
    kUsbToSerialFamily = 256,
    // A Roamex restarted as a bare EZ-USB controller.
    kBareRoamexFamily = 8497
};
// These two image types decide which boot-loader action a Glintwire gets.
constexpr uint32_t kGlintwireArmImage = 11;
constexpr uint32_t kGlintwirePsocImage = 25;

bool IsZero(const int (&version)[4])
{
    return version[0] == 0 && version[1] == 0;
}

// Binds the programmer's progress to the device for the length of one write.
class PercentBinding
{
public:
    PercentBinding(VantixProgrammer& programmer, KavriFirmwareDevice& device)
        : mProgrammer(programmer), mDevice(device)
    {
        mProgrammer.Percent.AddDelegate(MakeDelegate(&mDevice, &KavriFirmwareDevice::OnProgrammerPercent));
    }
    ~PercentBinding()
    {
        // The delegate must name the same object and method as the one added, or it would not be
        // found and removed.
        mProgrammer.Percent.RemoveDelegate(MakeDelegate(&mDevice, &KavriFirmwareDevice::OnProgrammerPercent));
    }
    // A copy would remove the delegate in its own destructor and cut off progress while the
    // original is still in use.
    PercentBinding(const PercentBinding&) = delete;
    PercentBinding& operator=(const PercentBinding&) = delete;

private:
    // Held by reference, so the programmer has to outlive the binding. ProgramImage declares it
    // first for that reason.
    VantixProgrammer& mProgrammer;
    KavriFirmwareDevice& mDevice;
};
} // namespace

// An older device version asks for an upgrade unless an optional version is set and already
// reached. With 3.0 shipped and 2.0 optional, a device at 2.5 may stay and one at 1.9 may not;
// with no optional version both need it. Boot mode counts regardless of versions, but only if
// there is at least one item.
bool KavriFirmwareDevice::NeedsUpgrade() const
{
    bool needs = mUpgradeAll;
    for (const KavriFirmwareInfo& item : mItems)
    {
        // The optional version marks the oldest firmware that may stay.
        if (KavriFirmwareInfo::IsVersionBelow(item.deviceVersion, item.shippedVersion) &&
            (IsZero(item.optionalVersion) ||
             KavriFirmwareInfo::IsVersionBelow(item.deviceVersion, item.optionalVersion)))
            needs = true;
        if (mBootMode || item.bootMode)
            needs = true;
    }
    return needs;
}

// Takes the device one step further and is called again after each restart. True means there is
// nothing more to do for now, including when the upgrade was declined or failed; the actions below
// return false while they expect the device to come back or be called again.
bool KavriFirmwareDevice::DoNextUpgradeAction()
{
    if ((mUsb == nullptr && mBle == nullptr) || mItems.isEmpty())
        return true;
    const bool needs = NeedsUpgrade();
    // USB wins when both links are present, so a wireless sensor on its cable is identified by the
    // product ID.
    const uint32_t interfaceId =
        mUsb != nullptr ? uint32_t(mUsb->GetProductID()) : uint32_t(mBle->GetInterfaceID());
    const bool suppressed = mManager != nullptr && mManager->GetSuppressUpgrades();
    // mUpgradeAll overrides suppression, matching versions and an earlier refusal.
    if (!mUpgradeAll && (suppressed || !needs || mState == Declined))
        return true;
    // A family without an upgrade action is not offered.
    const Action action = ActionFor(interfaceId);
    if (action == nullptr)
    {
        qDebug().noquote() << QStringLiteral("No upgrade action for ") + mDisplayName;
        return true;
    }

    // The first-generation link's main firmware goes into its RAM without asking; only new logic is
    // offered.
    bool ask = mState == New;
    // Item 0 is the main firmware and item 1 the logic. A 1.x link with no logic item, or with
    // logic that is up to date, goes ahead without a request.
    if (interfaceId == kTethraFamily && mItems.front().deviceVersion[0] == 1 && !mUpgradeAll &&
        (mItems.size() == 1 ||
         !KavriFirmwareInfo::IsVersionBelow(mItems[1].deviceVersion, mItems[1].shippedVersion)))
        ask = false;

    if (ask)
    {
        KavriFirmwareUpgradeRequestEventArgs request;
        request.items = GetFirmwareInfoList();
        request.interfacePort = mBle != nullptr ? mBle->GetPortName() : QString();
        request.interfaceId = interfaceId;
        request.mandatory = mUpgradeAll || mBootMode;
        const bool approved = mManager != nullptr && mManager->RaiseRequest(request);
        // Without a manager nobody can approve, so the answer is no. A USB device must also be on
        // a cable connection, otherwise even an approved upgrade ends as Declined and later calls
        // stop early.
        if (!approved || (mUsb != nullptr && mUsb->GetConnectionType() != UsbDriver::CableConnection))
        {
            mState = Declined;
            return true;
        }
        mCancelRequested = false;
        if (mManager != nullptr)
            mManager->RaiseStatus(mDeviceKey, mInterfaceId, 0, false, false);
    }
    else if (mManager != nullptr)
        mManager->RaiseStatus(mDeviceKey, mInterfaceId, mPercent, false, false);
    // The device may have gone while the application answered.
    if (mUsb == nullptr && mBle == nullptr)
        return true;

    // The action was chosen before the request was raised; the links are tested again above
    // because the actions use them.
    return (this->*action)();
}

// Maps the interface to the method that performs its upgrade. Null means there is none, and
// DoNextUpgradeAction then ends without asking the user.
KavriFirmwareDevice::Action KavriFirmwareDevice::ActionFor(uint32_t interfaceId) const
{
    switch (interfaceId)
    {
    case kTethraFamily:
        return &KavriFirmwareDevice::DoTethraUpgradeAction;
    case kGlintwireFamily:
        return &KavriFirmwareDevice::DoGlintwireUpgradeAction;
    case kFunctionGeneratorFamily:
    case kSkyhop2Family:
    case kUsbToSerialFamily:
        return &KavriFirmwareDevice::DoArmDeviceUpgradeAction;
    case kGlintwireAirFamily:
    case kGlintTuviFamily:
    case kSpectrometerFamily:
    case kPolarimeterFamily:
        return &KavriFirmwareDevice::DoPSoCDeviceUpgradeAction;
    case kRoamexFamily:
    case kBareRoamexFamily:
        return &KavriFirmwareDevice::DoRoamexUpgradeAction;
    case kVoltaroFamily:
        return &KavriFirmwareDevice::DoVoltaroUpgradeAction;
    case kHelvixFamily:
        return &KavriFirmwareDevice::DoHelvixUpgradeAction;
    case kVelkaFamily:
    case kMinkaFamily:
        return &KavriFirmwareDevice::DoVelkaUpgradeAction;
    default:
        // Wireless types form a range rather than single cases, and they also need a BLE driver to
        // be present.
        if (int(interfaceId) >= kFirstWirelessType && int(interfaceId) <= kLastWirelessType &&
            mBle != nullptr)
            return &KavriFirmwareDevice::DoBleSensorUpgradeAction;
        return nullptr;
    }
}

// Has to be called before a write starts, because each progress report carries the ID and name
// stored here.
void KavriFirmwareDevice::SetCurFirmware(int id)
{
    mCurrentItemId = uint32_t(id);
    mCurrentItemName = KavriFirmwareImageTable::LocalizedName(uint32_t(id));
}

// Scales a step's own 0 to 100 into the current range, with integer division: in the range 50 to
// 100, a report of 33 gives 50 + 1650 / 100 = 66. A true answer from the manager records a cancel
// request; it does not stop the write from here.
void KavriFirmwareDevice::OnProgrammerPercent(int percent)
{
    mPercent = mRangeStart + (mRangeEnd - mRangeStart) * percent / 100;
    if (mManager != nullptr && mManager->RaiseStatus(mDeviceKey, mInterfaceId, mPercent, false, false,
                                                     mCurrentItemName, mCurrentItemId))
        mCancelRequested = true;
}

void KavriFirmwareDevice::OnUpdateCompleted(bool failed)
{
    // Only an open state is closed, so Declined or an earlier result is kept. The final status is
    // raised in either case.
    if (mState == New || mState == Waiting || mState == UpgradeRequested)
        mState = failed ? FinishedWithFailure : Finished;
    if (mManager != nullptr)
        mManager->RaiseStatus(mDeviceKey, mInterfaceId, 100, true, failed);
}

// Returns true so that an action can end with "return Fail(...)": no further step is due. The
// failure itself travels through the state and the status, not through the return value.
bool KavriFirmwareDevice::Fail(const QString& line)
{
    qDebug().noquote() << line;
    OnUpdateCompleted(true);
    return true;
}

// A span of size zero selects the raw binary reader; any other size uses the base, size and fill
// given. When this returns false the failure has already been reported, so callers must not
// complete the update again.
bool KavriFirmwareDevice::ReadImage(KavriFirmwareFile& file, const QString& fileName, const ImageSpan& span,
                                    const QString& failure)
{
    const QString path = ZHWResourceInfo::Instance()->GetFirmwarePath() + fileName;
    // An empty name is caught first, because the path would then be just the firmware folder.
    const bool read = !fileName.isEmpty() &&
                      (span.size == 0 ? file.ReadDataFromRawBinaryFile(path)
                                      : file.ReadFirmwareFromFile(path, span.base, span.size, span.fill));
    if (!read)
        Fail(failure);
    return read;
}

// Prepares a programmer with both links and lets the callback choose the write method. The driver
// is null when a module is written over BLE alone. As in ReadImage, false means that Fail has
// already run.
bool KavriFirmwareDevice::ProgramImage(VantixDriver* driver, KavriFirmwareFile& file, const Writer& write,
                                       const QString& failure)
{
    VantixProgrammer programmer;
    programmer.SetVantixDriver(driver);
    programmer.SetBleDriver(mBle);
    if (mManager != nullptr && mManager->GetSleeper())
        programmer.SetSleeper(mManager->GetSleeper());
    programmer.SetFirmware(file);
    // Declared after the programmer, so it is destroyed first and can still remove its delegate.
    PercentBinding binding(programmer, *this);
    if (!write(programmer))
    {
        Fail(failure);
        return false;
    }
    return true;
}

// Builds the two failure lines from the full path, then leaves the work to the overload below.
bool KavriFirmwareDevice::WriteImage(VantixDriver* driver, const QString& fileName, const ImageSpan& span,
                                     const Writer& write)
{
    const QString path = ZHWResourceInfo::Instance()->GetFirmwarePath() + fileName;
    return WriteImage(driver, fileName, span, write, QStringLiteral("Failed to find firmware ") + path,
                      QStringLiteral("Failed to write firmware ") + path + QLatin1String(span.failureEnd));
}

bool KavriFirmwareDevice::WriteImage(VantixDriver* driver, const QString& fileName, const ImageSpan& span,
                                     const Writer& write, const QString& missing, const QString& unwritten)
{
    KavriFirmwareFile file;
    // The && stops after a failed read, so nothing is written and only one failure is reported.
    return ReadImage(file, fileName, span, missing) && ProgramImage(driver, file, write, unwritten);
}

// One interface ID covers two kinds of hardware, so the type of the first item picks the action.
bool KavriFirmwareDevice::DoGlintwireUpgradeAction()
{
    const uint32_t type = mItems.front().type;
    if (type == kGlintwireArmImage)
        return DoArmDeviceUpgradeAction();
    if (type == kGlintwirePsocImage)
        return DoPSoCDeviceUpgradeAction();
    return Fail(QStringLiteral("Failed due to invalid Glintwire type"));
}

// Needs two calls. The first finds the device running normally, stores the unique ID and sends it
// to its boot loader; the second finds it in boot mode and writes the image.
bool KavriFirmwareDevice::DoArmDeviceUpgradeAction()
{
    VantixDriver driver(false);
    PrepareDriver(driver);
    const KavriFirmwareInfo& item = mItems.front();
    SetCurFirmware(int(item.type));
    if (!mBootMode)
    {
        // Must succeed before the restart, since the ID is how the returning device is matched to
        // this object.
        if (!WriteUniqueID())
            return Fail(QStringLiteral("Failed to write unique ID to ") + mDisplayName);
        // The device restarts into its boot loader and is recognised by its unique ID when it is back.
        driver.GoBootLoader(0);
        return false;
    }
    // Only success is completed here; WriteImage has already reported a failure, and true is
    // returned for both.
    if (WriteImage(&driver, item.fileName, {kArmImageBase, kImageSpan, 0, "to device"},
                   [](VantixProgrammer& programmer) { return programmer.WriteFirmwareToARMDevice(); }))
        OnUpdateCompleted(false);
    return true;
}

// Runs in two or three calls: into the boot loader, write the image, and then, if the manager asks
// for it, the Bluetooth module once the device is back in normal mode. Unlike the ARM action, it
// writes the unique ID on each call, in boot mode too.
bool KavriFirmwareDevice::DoPSoCDeviceUpgradeAction()
{
    VantixDriver driver(false);
    PrepareDriver(driver);
    const KavriFirmwareInfo& item = mItems.front();
    SetCurFirmware(int(item.type));
    if (!WriteUniqueID())
        return Fail(QStringLiteral("Failed to write unique ID to ") + mDisplayName);
    if (!mBootMode)
    {
        // Normal mode occurs both before and after the image is written; this flag tells the two
        // apart.
        if (!mModuleStepPending)
        {
            driver.GoBootLoader(0);
            return false;
        }
        // Back with its new firmware: its Bluetooth module comes next.
        mModuleStepPending = false;
        // New module firmware takes precedence; the settings are updated only when no firmware
        // upgrade was requested.
        if (mManager != nullptr && mManager->GetUpgradeBluetoothModuleFirmware())
        {
            SetCurFirmware(int(kGlintwireAirBluetoothImage));
            OnUpdateCompleted(!UpdateBluetoothModuleFirmware(
                KavriFirmwareImageTable::FileName(kGlintwireAirBluetoothImage)));
        }
        else if (mManager != nullptr && mManager->GetUpdateBluetoothModuleSettings())
            OnUpdateCompleted(!UpdateBluetoothModuleSettings(QStringLiteral("Glintwire Air %05d")));
        return true;
    }
    if (!WriteImage(&driver, item.fileName, {kPsocImageBase, kImageSpan, 0, "to device"},
                    [](VantixProgrammer& programmer) { return programmer.WriteFirmwareToPSoCDevice(); }))
        return true;
    if (mManager != nullptr &&
        (mManager->GetUpgradeBluetoothModuleFirmware() || mManager->GetUpdateBluetoothModuleSettings()))
    {
        // Completion is held back here and reported by the module step on the next call.
        mModuleStepPending = true;
        return false;
    }
    OnUpdateCompleted(false);
    return true;
}

// Over BLE alone the module is written in one call. On a cable the USB bridge goes first: enter
// the boot loader, write the bridge, then write the module through the restarted bridge.
// mBridgeStepDone carries the position between those calls.
bool KavriFirmwareDevice::DoBleSensorUpgradeAction()
{
    const KavriFirmwareInfo& module = mItems.front();
    const ImageSpan moduleSpan{kModuleImageBase, kImageSpan, kModuleImageFill, " to device"};
    if (mUsb == nullptr)
    {
        SetCurFirmware(int(module.type));
        if (WriteImage(nullptr, module.fileName, moduleSpan,
                       [](VantixProgrammer& programmer) { return programmer.WriteFirmwareToBleModule(); }))
            OnUpdateCompleted(false);
        return true;
    }

    VantixDriver driver(false);
    PrepareDriver(driver);
    if (mBootMode)
    {
        // Boot mode is expected only before the bridge is written; finding it afterwards means the
        // new bridge firmware did not start as planned.
        if (mBridgeStepDone)
            return Fail(QStringLiteral("Unexpected event while updating UsbBridge firmware"));
        if (!WriteUniqueID())
            return Fail(QStringLiteral("Failed to write unique ID to ") + mDisplayName);
        // Item 0 is the module and item 1 the bridge, so the bridge step cannot run with a single
        // item.
        if (mItems.size() < 2)
            return Fail(QStringLiteral("No USBBridge firmware specified for this device"));
        const KavriFirmwareInfo& bridge = mItems[1];
        // The bridge takes the lower part of the progress bar, and the module step continues from
        // the same mark.
        SetRange(0, kBridgeStepEnd);
        SetCurFirmware(int(bridge.type));
        if (!WriteImage(&driver, bridge.fileName, {kBridgeImageBase, kBridgeImageSpan, 0, "to device"},
                        [](VantixProgrammer& programmer) { return programmer.WriteFirmwareToUsbBridge(); }))
            return true;
        // The bridge restarts into its new firmware.
        mBridgeStepDone = true;
        return false;
    }

    if (!mBridgeStepDone)
    {
        if (!WriteUniqueID())
            return Fail(QStringLiteral("Failed to write unique ID to ") + mDisplayName);
        driver.GoBootLoader(0);
        return false;
    }
    // The bridge is rewritten whatever its version, but a module that is already current is left
    // alone and the update ends here.
    if (!KavriFirmwareInfo::IsVersionBelow(module.deviceVersion, module.shippedVersion) && !mUpgradeAll)
    {
        // Reset so that another upgrade of this device starts with the bridge again.
        mBridgeStepDone = false;
        OnUpdateCompleted(false);
        return true;
    }
    SetRange(kBridgeStepEnd, 100);
    SetCurFirmware(int(module.type));
    const bool blank = int(mInterfaceId) == kGlidecartType;
    const bool written = WriteImage(&driver, module.fileName, moduleSpan,
                                    [this, blank](VantixProgrammer& programmer)
                                    {
                                        // The module's boot loader owns the cable's serial line meanwhile.
                                        if (mBle != nullptr)
                                            mBle->SetUsbDriver(nullptr);
                                        return programmer.WriteFirmwareToBleModuleViaBootloader(blank);
                                    });
    if (!written)
        return true;
    if (mManager != nullptr)
        mManager->SetPendingReset(mUsb);
    mBridgeStepDone = false;
    OnUpdateCompleted(false);
    return true;
}
