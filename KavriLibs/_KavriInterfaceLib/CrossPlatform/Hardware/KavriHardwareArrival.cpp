/*
 * Turns arriving and departing USB drivers and serial ports into interface objects, and keeps
 * mInterfaces, the names and the listeners in step with them. A USB arrival is recorded as live,
 * mapped to an interface type, then attached to an existing interface without a USB driver or to a
 * new one from CreateInterface. A USB-to-serial bridge has no type of its own, so it is stored and
 * then probed for the device behind it. New interfaces must be in mInterfaces before names are
 * generated, and are named before InterfaceAdded is raised. Removal runs the other way: drivers
 * are detached and events raised before the interface is released. The remaining functions build
 * the list of possible connections and hand out tokens that stand for USB drivers.
 */
#include "BLEInterface.h"
#include "BalanceInterface.h"
#include "DFGInterface.h"
#include "HelvixInterface.h"
#include "IKavriFirmwareMgr.h"
#include "KavriDigitalInterface.h"
#include "KavriHardware.h"
#include "OnBoardSensorInterface.h"
#include "QuartoInterface.h"
#include "QuartoSerialDriver.h"
#include "SkyhopUsbDriverMgr.h"
#include "SpectrometerInterface.h"
#include "StandardBLEInterface.h"
#include "TrioDriver.h"
#include "TrioInterface.h"
#include "USBToSerialDriver.h"
#include "UsbDeviceIDs.h"
#include "UsbDriver.h"
#include "UsbDriverMgrList.h"
#include "VantixDigitalInterface.h"
#include "VantixInterface.h"
#include "VelkaInterface.h"
#include "ZHWResourceInfo.h"
#include <QtDebug>

namespace
{
constexpr int kLetters = 26;

// Rejection kinds: the older serial interfaces and the universal interfaces cannot share a computer
// with each other or with the digital-sensor family.
enum class Kind
{
    Other = 0,
    SmallSerial = 1,
    LargeSerial = 2,
    Universal = 3
};

// Groups a type for the rejection check: 10 and 9 each have a kind of their own, 13 and 22 share
// Universal, and the rest fall into Other. A new interface type counts as Other until it is given
// a case here.
Kind KindOf(int type)
{
    switch (static_cast<int>(type))
    {
    case 10:
        return Kind::SmallSerial;
    case 9:
        return Kind::LargeSerial;
    case 13:
    case 22:
        return Kind::Universal;
    default:
        return Kind::Other;
    }
}

// Tells whether the current type keeps types 9 and 10 out. Those two are absent from the list
// because IsRejected settles their conflict with each other itself.
bool BlocksSerialInterfaces(int current)
{
    switch (current)
    {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 13:
    case 16:
    case 17:
    case 18:
    case 21:
    case 22:
    case 25:
        return true;
    default:
        return current >= ZData::InterfaceType::WirelessRangeFirst &&
               current <= ZData::InterfaceType::WirelessRangeLast;
    }
}

// Compares the last recorded interface type with the kind about to be added. With current 9, a
// type 10 device is SmallSerial and is rejected, while another type 9 passes both tests. With
// current 3, either serial kind is rejected, but a type 5 device, being Other, is accepted.
bool IsRejected(int current, Kind kind)
{
    if (current == 9 || current == 10)
    {
        if (kind == Kind::Other || kind == Kind::Universal)
            return true;
        if (kind == Kind::SmallSerial && current == 9)
            return true;
        if (kind == Kind::LargeSerial && current == 10)
            return true;
    }
    return (kind == Kind::SmallSerial || kind == Kind::LargeSerial) && BlocksSerialInterfaces(current);
}

// Makes a letter label from a zero-based position: 0 gives "A", 25 gives "Z", 26 gives "AA" and 51
// gives "AZ". Labels are distinct for positions 0 to 51.
QString Qualifier(int n)
{
    const QChar letter(QLatin1Char('A' + n % kLetters));
    return n < kLetters ? QString(letter) : QStringLiteral("A") + letter;
}

bool IsWirelessType(int type)
{
    return type >= ZData::InterfaceType::WirelessRangeFirst &&
           type <= ZData::InterfaceType::WirelessRangeLast;
}
} // namespace

// Maps USB IDs to an interface type, or None for a vendor that is not handled. The spectrometer
// vendor is matched whatever the product ID.
ZData::InterfaceType::Enum KavriHardware::InterfaceTypeForDevice(int vendorID, int productID)
{
    if (vendorID == UsbDeviceIDs::kSpectrometerVendorID)
        return ZData::InterfaceType::ThirdPartySpectrometer;
    if (vendorID != UsbDeviceIDs::MakerVendorID())
        return ZData::InterfaceType::None;
    // In the wireless range the product ID is itself the interface type, so it must be caught
    // before the lookup that translates the other product IDs.
    if (IsWirelessType(productID))
        return static_cast<ZData::InterfaceType::Enum>(productID);
    return KavriInterface::ProductIDToIfaceID(productID);
}

// Builds the interface for a type and returns null for an unknown type or a rejected combination.
// The new object is not added to mInterfaces; the caller has to attach a driver and append it.
// Passing force as true skips the rejection check.
KavriInterface* KavriHardware::CreateInterface(ZData::InterfaceType::Enum type,
                                               ZData::InterfaceSubType::Enum subType, bool force)
{
    KavriInterface* iface = nullptr;
    switch (static_cast<int>(type))
    {
    case 1:
        // Returns at once, so the rejection check and its delete below do not touch the object
        // that GetVantixDigitalInterface hands out.
        return GetVantixDigitalInterface(true);
    case 3:
    case 4:
        iface = new VantixInterface(this, type);
        iface->SetLinkInterface(true);
        break;
    case 5:
    case 7:
    case 8:
    case 16:
    case 17:
    case 21:
    case 25:
        iface = new VantixInterface(this, type);
        break;
    case 6:
        iface = new HelvixInterface(this);
        iface->SetHandheldLogger(true);
        break;
    case 9:
        iface = new QuartoInterface(this);
        iface->SetQuartoOrVelkaFamily(true);
        break;
    case 10:
        iface = new TrioInterface(this);
        break;
    case 11:
        iface = new DFGInterface(this);
        break;
    case 12:
    case 20:
        iface = new SpectrometerInterface(this, type);
        break;
    case 13:
    case 22:
        iface = new VelkaInterface(this, type);
        iface->SetQuartoOrVelkaFamily(true);
        break;
    case 18:
        iface = new BalanceInterface(this);
        break;
    case 23:
        iface = new OnBoardSensorInterface(this);
        break;
    case 24:
        iface = new StandardBLEInterface(this, type);
        break;
    default:
        // Wireless types are a range rather than single cases, so they are recognised here;
        // whatever lies outside it is unknown.
        if (!IsWirelessType(type))
            return nullptr;
        iface = new BLEInterface(this, type, subType);
        break;
    }
    const Kind kind = KindOf(type);
    if (!force && IsRejected(mLastInterfaceType, kind))
    {
        // The second number logged is the Kind, not the interface type, so 3 stands for type 13 as
        // well as 22.
        qDebug().noquote() << QStringLiteral(
                                  "Reject interface - current hardware type: %1 interface being deleted: %2")
                                  .arg(static_cast<int>(mLastInterfaceType))
                                  .arg(static_cast<int>(kind));
        delete iface;
        return nullptr;
    }
    return iface;
}

// Records the driver as live before trying to use it. A device that OnDeviceReady turns down
// therefore stays in the live list, where GetUnassignedUsbDrivers and RedetectUnusedKavriUsbDevice
// can still find it.
bool KavriHardware::OnDeviceAdded(UsbDriver* usb)
{
    if (usb != nullptr && !mLiveUsbDrivers.contains(usb))
        mLiveUsbDrivers.append(usb);
    OnDeviceReady(usb);
    return true;
}

void KavriHardware::HandleBridgeArrival(UsbDriver* usb)
{
    auto bridge = std::make_unique<USBToSerialDriver>(false);
    bridge->SetUsbDriver(usb);
    // The list owns the bridge, while interfaces get a plain pointer to it. It must be stored
    // before the check, because CheckForSerialDevices finds bridges by walking this list.
    mUsbSerialDrivers.push_back(std::move(bridge));
    CheckForSerialDevices();
}

// Picks an existing interface for an arriving device, or null when a new one is needed. An
// interface that is in the middle of a Bluetooth connection wins over the others if its type
// matches.
KavriInterface* KavriHardware::ChooseInterfaceForDevice(ZData::InterfaceType::Enum type)
{
    if (mConnectingBluetoothInterface != nullptr && mConnectingBluetoothInterface->GetType() == type)
        return mConnectingBluetoothInterface;
    for (KavriInterface* iface : mInterfaces)
    {
        if (iface->GetType() != type || iface->GetUsbDriver() != nullptr)
            continue;
        // A wireless interface that already has a BLE driver is in use by a device, so a second
        // device of the same type must not be attached to it.
        if (IsWirelessType(type) && iface->GetBLEDriver() != nullptr)
            continue;
        return iface;
    }
    return nullptr;
}

// Attaches a USB driver to an interface, creating one if needed, and raises the matching events.
// False means the device was not taken: a null driver, an unknown type, a clash with an existing
// connection, or an unsupported or rejected type.
bool KavriHardware::OnDeviceReady(UsbDriver* usb)
{
    if (usb == nullptr)
        return false;
    if (usb->GetVendorID() == UsbDeviceIDs::MakerVendorID() &&
        usb->GetProductID() == UsbDeviceIDs::kSerialBridgeProductID)
    {
        HandleBridgeArrival(usb);
        return true;
    }
    const ZData::InterfaceType::Enum type = InterfaceTypeForDevice(usb->GetVendorID(), usb->GetProductID());
    if (type == ZData::InterfaceType::None)
        return false;
    IKavriFirmwareMgr* firmware = KavriFirmware::Manager();
    // A wireless device may be plugged in while it is already connected over BLE, and would then
    // be served twice. During a firmware upgrade this test is skipped, so the device can come back
    // over USB.
    if (IsWirelessType(type) && !(firmware != nullptr && firmware->IsDeviceUpgrading(usb)) &&
        mBLEServices->HasActiveWirelessConnection(usb))
    {
        qDebug() << "USB connection rejected due to possibly already being connected via BLE";
        return false;
    }
    KavriInterface* iface = ChooseInterfaceForDevice(type);
    const bool created = iface == nullptr;
    if (created)
    {
        // A cable arrival is refused while an interface of the same type already runs over a
        // wireless link, which avoids adding a second interface beside it.
        for (KavriInterface* other : mInterfaces)
            if (other->GetType() == type && other->GetUsbDriver() != nullptr &&
                other->GetUsbDriver()->GetConnectionType() == UsbDriver::WirelessLinkConnection &&
                usb->GetConnectionType() == UsbDriver::CableConnection)
                return false;
        if (!QueryInterfaceSupported(type))
            return false;
        iface = CreateInterface(type, ZData::InterfaceSubType::None, false);
        if (iface == nullptr)
            return false;
        SetLastInterfaceType(iface->GetType());
    }
    iface->SetUsbDriver(usb);
    KavriInterface::LogStatus log;
    const bool hasLog = iface->GetBLEDriver() != nullptr && iface->ReadLogStatus(log);
    // Data counts as held while logging runs or when unread samples remain: 500 samples with
    // newData false do not count, with newData true they do. In that case the firmware manager is
    // not told about the device.
    const bool holdsLoggedData = hasLog && (log.logging || (log.sampleCount > 0 && log.newData));
    if (!holdsLoggedData && firmware != nullptr)
        firmware->OnDeviceAdded(usb, iface->GetBLEDriver());
    iface->StopSampling();
    // An interface that was already listed keeps its place and name, so neither InterfaceAdded nor
    // a renaming is needed, just the connection event if the logged-data question allows it.
    if (!created)
    {
        GetKavriDigitalInterface()->UpdateCustomTimerMeasurementValidity();
        if (InterfaceConnected.HasDelegates())
        {
            bool asked = false;
            if (OnTestConnectForLoggedData(iface, true, asked))
            {
                RaiseInterfaceEvent(InterfaceConnected, iface);
                if (dynamic_cast<BLEInterface*>(iface) == nullptr)
                    SetSensorConnected(iface, true);
            }
        }
        return true;
    }
    // Naming and colour choice both walk mInterfaces, so the append has to come first. Listeners
    // of InterfaceAdded then see the interface with its final name and colour.
    mInterfaces.append(iface);
    GenerateUniqueInterfaceIDStrings();
    HandleAddedGlidecartPreferredColor(iface);
    RaiseInterfaceEvent(InterfaceAdded, iface);
    if (InterfaceConnected.HasDelegates())
    {
        bool asked = false;
        const bool goOn = OnTestConnectForLoggedData(iface, true, asked);
        if (!asked)
        {
            RaiseInterfaceEvent(InterfaceConnected, iface);
        }
        else if (goOn)
        {
            RaiseInterfaceEvent(InterfaceConnected, iface);
            SetSensorConnected(iface, true);
        }
        else
        {
            // The listener declined the connection, so the interface that was just added is taken
            // out again. The device still counts as handled and the result is true.
            RemoveInterfaceCore(iface, true, false);
            ReleaseInterface(iface);
        }
    }
    return true;
}

// Detaches a departing USB driver from whatever used it, directly or through a serial bridge, and
// drops the interface unless it asks to be kept. It returns true even if no interface used the
// driver.
bool KavriHardware::OnDeviceRemoved(UsbDriver* usb)
{
    if (IKavriFirmwareMgr* firmware = KavriFirmware::Manager())
        firmware->OnDeviceRemoved(usb, nullptr);
    mLiveUsbDrivers.removeAll(usb);
    // Walks backwards so that removing an entry does not shift those still to be visited. Dropping
    // the tokens also means that a later driver at the same address gets a new one.
    for (int i = mUsbTokens.size() - 1; i >= 0; --i)
        if (mUsbTokens[i].second == usb)
            mUsbTokens.remove(i);
    // Takes ownership of the bridge out of the list but keeps it alive until this function
    // returns, because the interface still points to it until SetSerialDriver(nullptr) below.
    std::unique_ptr<USBToSerialDriver> bridge;
    for (auto it = mUsbSerialDrivers.begin(); it != mUsbSerialDrivers.end(); ++it)
    {
        if ((*it)->GetUsbDriver() == usb)
        {
            bridge = std::move(*it);
            mUsbSerialDrivers.erase(it);
            break;
        }
    }
    KavriInterface* iface = nullptr;
    for (KavriInterface* candidate : mInterfaces)
    {
        if ((bridge && candidate->GetSerialDriver() == bridge.get()) || candidate->GetUsbDriver() == usb)
        {
            iface = candidate;
            break;
        }
    }
    if (iface == nullptr)
        return true;
    // Read once before the drivers are cleared. An interface with a BLE driver remains reachable,
    // so the disconnected and removed events are not raised for it here.
    const bool wireless = iface->GetBLEDriver() != nullptr;
    iface->SetSerialDriver(nullptr);
    iface->SetUsbDriver(nullptr);
    if (!wireless)
        RaiseInterfaceEvent(InterfaceDisconnected, iface);
    GetKavriDigitalInterface()->UpdateCustomTimerMeasurementValidity();
    SetSensorConnected(iface, false);
    if (iface->KeepDisconnectedInterface())
        return true;
    // A sensor on several channels is announced and deleted once.
    KavriSensorVector removed;
    for (KavriInterfaceChannel* channel : iface->GetChannels())
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor == nullptr)
            continue;
        // Each channel lets go of its sensor, including repeated ones, before the duplicate test;
        // otherwise a second channel would keep a pointer to a deleted sensor.
        channel->SetSensor(nullptr);
        if (std::find(removed.begin(), removed.end(), sensor) != removed.end())
            continue;
        removed.push_back(sensor);
        Vorlan::SensorEventArgs args(sensor);
        SensorRemoved.Raise(*this, args);
        if (sensor->IsDigitalAdapter() && mVantixDigitalInterface != nullptr)
            mVantixDigitalInterface->RemoveAdapter(sensor);
    }
    // Deletion waits until the channels are cleared and the listeners and the digital interface
    // have finished with the sensors.
    for (KavriSensor* sensor : removed)
        delete sensor;
    // Removing the entry first lets the others be relabelled: A, B, C without B becomes A, B, and
    // a single one left loses its letter. The interface is released last because the removal event
    // still refers to it.
    mInterfaces.removeAll(iface);
    GenerateUniqueInterfaceIDStrings();
    if (!wireless)
        RaiseInterfaceRemoved(iface, true);
    ReleaseInterface(iface);
    return true;
}

// Offers a serial port to a balance interface, filtering first on two FTDI hardware IDs. A listed
// balance that has no hardware connection is reused before a new one is created.
bool KavriHardware::OnDeviceAdded(ISerialPort* port)
{
    if (port == nullptr)
        return false;
    const QString id = port->GetHardwareID();
    if (id != QLatin1String("FTDIBUS\\COMPORT&VID_0403&PID_6001") &&
        id != QLatin1String("FTDIBUS\\COMPORT&VID_0403&PID_6015"))
        return false;
    constexpr auto kBalanceType = static_cast<ZData::InterfaceType::Enum>(18);
    KavriInterface* iface = nullptr;
    for (KavriInterface* candidate : mInterfaces)
        if (candidate->GetType() == kBalanceType && !candidate->IsConnectedToHardware())
        {
            iface = candidate;
            break;
        }
    // The adapter's chip is common: the balance interface takes the port only once the peer answers.
    if (iface != nullptr)
    {
        if (!iface->SetSerialDriver(port))
            return false;
    }
    else
    {
        // The unique_ptr deletes the new interface if the balance does not answer on this port.
        // CreateInterface can also return null, since type 18 is rejected while the last type is 9
        // or 10. Ownership is released just before the interface is listed.
        std::unique_ptr<KavriInterface> created(
            CreateInterface(kBalanceType, ZData::InterfaceSubType::None, false));
        if (!created || !created->SetSerialDriver(port))
            return false;
        iface = created.release();
        mInterfaces.append(iface);
        GenerateUniqueInterfaceIDStrings();
        RaiseInterfaceEvent(InterfaceAdded, iface);
    }
    if (InterfaceConnected.HasDelegates())
    {
        RaiseInterfaceEvent(InterfaceConnected, iface);
        SetSensorConnected(iface, true);
    }
    return true;
}

// Clears the port from the interface that used it but leaves that interface in mInterfaces, so a
// balance can be picked up again when its port returns.
bool KavriHardware::OnDeviceRemoved(ISerialPort* port)
{
    for (KavriInterface* iface : mInterfaces)
    {
        if (iface->GetSerialDriver() != port)
            continue;
        iface->SetSerialDriver(nullptr);
        if (InterfaceDisconnected.HasDelegates())
        {
            RaiseInterfaceEvent(InterfaceDisconnected, iface);
            SetSensorConnected(iface, false);
        }
        break;
    }
    return false;
}

// Works in two passes: first it drops serial links that no longer answer, then it probes bridges
// that no interface uses. The order matters, because an interface and bridge freed in the first
// pass can be matched again in the second. At most one bridge is attached per call.
void KavriHardware::CheckForSerialDevices()
{
    for (KavriInterface* iface : mInterfaces)
    {
        // The balance's driver watches its own link, and an empty name takes the balance away.
        if (iface->GetType() == BalanceInterface::kType)
            continue;
        if (iface->GetSerialDriver() == nullptr || iface->ConnectToHardware(QString()))
            continue;
        iface->SetSerialDriver(nullptr);
        RaiseInterfaceEvent(InterfaceDisconnected, iface);
        SetSensorConnected(iface, false);
        qDebug() << "Interface not responding to connection request";
    }
    for (const auto& bridge : mUsbSerialDrivers)
    {
        bool used = false;
        for (KavriInterface* iface : mInterfaces)
            used = used || iface->GetSerialDriver() == bridge.get();
        if (used)
            continue;
        const auto type = static_cast<ZData::InterfaceType::Enum>(DetectKavriSerialDevice(bridge.get()));
        if (type == ZData::InterfaceType::None)
            continue;
        // An interface of the detected type without a serial driver is reconnected in place, so it
        // keeps its identity and no InterfaceAdded event is raised.
        for (KavriInterface* iface : mInterfaces)
        {
            if (iface->GetType() != type || iface->GetSerialDriver() != nullptr)
                continue;
            iface->SetSerialDriver(bridge.get());
            RaiseInterfaceEvent(InterfaceConnected, iface);
            SetSensorConnected(iface, true);
            qDebug() << "Attached serial device to interface";
            return;
        }
        KavriInterface* iface = CreateInterface(type, ZData::InterfaceSubType::None, false);
        // A rejected type leaves the bridge unused in the list, and the search goes on with the
        // next bridge.
        if (iface == nullptr)
            continue;
        SetLastInterfaceType(iface->GetType());
        iface->SetSerialDriver(bridge.get());
        mInterfaces.append(iface);
        GenerateUniqueInterfaceIDStrings();
        RaiseInterfaceEvent(InterfaceAdded, iface);
        RaiseInterfaceEvent(InterfaceConnected, iface);
        qDebug() << "Created new interface for serial device";
        return;
    }
}

// Identifies the device by trying to connect with a temporary driver for each protocol, Quarto
// before Trio. It returns 0 for a null port or when neither answers. The caller must pass a port
// that is not in use, since probing talks to the device.
int KavriHardware::DetectKavriSerialDevice(ISerialPort* port)
{
    if (port == nullptr)
        return 0;
    if (QuartoSerialDriver(port).Connect())
    {
        qDebug() << "Detected Quarto on serial port";
        return ZData::InterfaceType::Quarto;
    }
    if (TrioDriver(port).Connect())
    {
        qDebug() << "Detected Trio on serial port";
        return ZData::InterfaceType::Trio;
    }
    return 0;
}

// Labels the interfaces so that several can be told apart. Glidecarts are collected by colour and
// numbered separately; the types listed in the switch get no label and do not count towards the
// total.
void KavriHardware::GenerateUniqueInterfaceIDStrings()
{
    QVector<KavriInterface*> general;
    QVector<KavriInterface*> red;
    QVector<KavriInterface*> blue;
    for (KavriInterface* iface : mInterfaces)
    {
        switch (static_cast<int>(iface->GetType()))
        {
        case 0:
        case 1:
        case 2:
        case 11:
        case 12:
        case 14:
        case 15:
        case 23:
            continue;
        default:
            break;
        }
        if (iface->GetType() == kGlidecartType)
            (iface->GetSubType() == ZData::InterfaceSubType::RedGlidecart ? red : blue).append(iface);
        else
            general.append(iface);
    }
    // The total includes both cart groups, so one ordinary interface beside one red cart already
    // gets the label "A". A single interface gets an empty label.
    const bool qualify = general.size() + red.size() + blue.size() >= 2;
    for (int n = 0; n < general.size(); ++n)
    {
        const QString qualifier = qualify ? Qualifier(n) : QString();
        // An unchanged label is skipped, so sensors are not announced as renamed each time some
        // other interface comes or goes.
        if (general[n]->GetUniqueIDString() == qualifier)
            continue;
        general[n]->SetUniqueIDString(qualifier);
        RaiseForSensors(general[n], SensorChannelIDNameChanged);
    }
    GenerateUniqueInterfaceIDStringsForGlidecarts(red);
    GenerateUniqueInterfaceIDStringsForGlidecarts(blue);
}

// Names carts of a single colour; the first one decides the colour for the whole list. More than
// one cart selects the "Ord" text, whose "%1" is filled with the position counted from 1.
void KavriHardware::GenerateUniqueInterfaceIDStringsForGlidecarts(const QVector<KavriInterface*>& carts)
{
    if (carts.isEmpty())
        return;
    const bool isRed = carts.front()->GetSubType() == ZData::InterfaceSubType::RedGlidecart;
    QString tag = isRed ? QStringLiteral("GlidecartRedQualifier") : QStringLiteral("GlidecartBlueQualifier");
    if (carts.size() > 1)
        tag += QStringLiteral("Ord");
    const QString format = ZHWResourceInfo::Instance()->GetLocalizedInterfaceName(tag);
    for (int i = 0; i < carts.size(); ++i)
    {
        // QString::replace edits in place, so each cart works on a copy. Otherwise the first cart
        // would use up the "%1" and the second would be named 1 as well.
        carts[i]->SetUniqueIDString(QString(format).replace(QStringLiteral("%1"), QString::number(i + 1)));
        RaiseForSensors(carts[i], SensorChannelIDNameChanged);
    }
}

// Assigns colours once both red and blue carts are present; with one colour alone nothing is
// changed. The added cart must already be in mInterfaces, because its group is found by looking
// there.
void KavriHardware::HandleAddedGlidecartPreferredColor(KavriInterface* added)
{
    if (added == nullptr || added->GetType() != kGlidecartType)
        return;
    QVector<KavriInterface*> red;
    QVector<KavriInterface*> blue;
    for (KavriInterface* iface : mInterfaces)
    {
        if (iface->GetType() != kGlidecartType)
            continue;
        if (iface->GetSubType() == ZData::InterfaceSubType::RedGlidecart)
            red.append(iface);
        else if (iface->GetSubType() == ZData::InterfaceSubType::BlueGlidecart)
            blue.append(iface);
    }
    if (red.isEmpty() || blue.isEmpty())
        return;
    if (red.contains(added))
    {
        // A red count of 1 means the added cart is the first red one, so the blue carts already
        // present have had no reason to be coloured yet. With two blue carts and a first red, all
        // three are set; a second red sets just itself. The blue case below mirrors this.
        if (red.size() == 1)
            for (KavriInterface* cart : blue)
                cart->SetPreferredMeasurementColor(ZColor(ZData::GlidecartColorBlue));
        added->SetPreferredMeasurementColor(ZColor(ZData::GlidecartColorRed));
        return;
    }
    if (blue.size() == 1)
        for (KavriInterface* cart : red)
            cart->SetPreferredMeasurementColor(ZColor(ZData::GlidecartColorRed));
    added->SetPreferredMeasurementColor(ZColor(ZData::GlidecartColorBlue));
}

// Asks listeners whether to connect when the device is logging or holds unread samples. Otherwise
// it returns true with asked set to false, so callers can tell "nothing to ask" from "asked and
// accepted". The log status is read only through a BLE driver.
bool KavriHardware::OnTestConnectForLoggedData(KavriInterface* iface, bool connectFirst, bool& asked)
{
    KavriInterface::LogStatus log;
    if (iface != nullptr && iface->GetBLEDriver() != nullptr)
        iface->ReadLogStatus(log);
    if (!log.logging && (log.sampleCount == 0 || !log.newData))
    {
        asked = false;
        return true;
    }
    if (connectFirst)
        iface->PollForConnections();
    Vorlan::ConnectAndHarvestDataQueryEventArgs args(iface);
    ConnectAndHarvestDataQuery.Raise(*this, args);
    asked = true;
    return args.GetConnect();
}

// Appends the live drivers that no interface uses. The output list is not cleared first.
void KavriHardware::GetUnassignedUsbDrivers(QVector<UsbDriver*>& out)
{
    for (UsbDriver* device : LiveUsbDrivers())
    {
        bool used = false;
        for (KavriInterface* iface : mInterfaces)
            used = used || iface->GetUsbDriver() == device;
        if (!used)
            out.append(device);
    }
}

// Resets the first live device that fits the interface's product ID and is not used by any
// interface. True means a reset was requested, not that the device has been attached.
bool KavriHardware::RedetectUnusedKavriUsbDevice(KavriInterface* iface)
{
    if (iface == nullptr)
        return false;
    const int type = iface->GetType();
    const int product = type == ZData::InterfaceType::WirelessRangeFirst
                            ? type
                            : KavriInterface::IfaceIDToProductID(iface->GetType());
    if (product == 0 || type == 19 || type == 20 || type == 21 || type == 22)
        return false;
    for (UsbDriver* device : LiveUsbDrivers())
    {
        if (device->GetProductID() != product)
            continue;
        bool used = false;
        for (KavriInterface* other : mInterfaces)
            used = used || other->GetUsbDriver() == device;
        if (used)
            continue;
        UsbDriverMgrList::Reset(this, device);
        return true;
    }
    return false;
}

// Guesses a type from a Bluetooth name by case-insensitive substring, with the first table match
// winning: a name such as "SKYHOP 12" gives 17. An unmatched name gives None.
ZData::InterfaceType::Enum KavriHardware::IfaceTypeFromBluetoothName(const QString& name)
{
    static const struct
    {
        const char* text;
        int type;
    } kNames[] = {{"Skyhop", 17},      {"Glintwire", 16}, {"Spectrometer", 20},
                  {"Polarimeter", 21}, {"Minka", 22},     {"VanTemp", 1025}};
    for (const auto& entry : kNames)
        if (name.contains(QLatin1String(entry.text), Qt::CaseInsensitive))
            return static_cast<ZData::InterfaceType::Enum>(entry.type);
    return ZData::InterfaceType::None;
}

// Gives a driver a short text token and returns the same one on later calls. The number is written
// in hexadecimal, so a counter of 26 gives "1a". Since the counter moves on each time, a removed
// driver's token is not handed to another driver.
QString KavriHardware::UsbDriverToken(UsbDriver* driver)
{
    for (const auto& entry : mUsbTokens)
        if (entry.second == driver)
            return entry.first;
    const QString token = QString::number(mNextUsbToken++, 16);
    mUsbTokens.append(qMakePair(token, driver));
    return token;
}

UsbDriver* KavriHardware::UsbDriverFromToken(const QString& token)
{
    const QVector<UsbDriver*> live = LiveUsbDrivers();
    // The token alone is not enough: the stored pointer is returned only while the driver is still
    // live, so a stale token gives null instead of a dangling pointer.
    for (const auto& entry : mUsbTokens)
        if (entry.first == token && live.contains(entry.second))
            return entry.second;
    return nullptr;
}

// Merges the drivers recorded on arrival with those the driver managers list, leaving out
// duplicates. A device found by just one of the two sources is still included.
QVector<UsbDriver*> KavriHardware::LiveUsbDrivers() const
{
    QVector<UsbDriver*> live = mLiveUsbDrivers;
    std::vector<UsbDriver*> listed;
    UsbDriverMgrList::GetAllDevices(listed, -1);
    for (UsbDriver* driver : listed)
        if (!live.contains(driver))
            live.append(driver);
    return live;
}

// Appends the connections a user could choose: USB for the given interface, then classic
// Bluetooth, then BLE. A null interface skips the USB part, and type 18 adds nothing at all.
void KavriHardware::GetSerialPortStrings(Vorlan::IInterface* iface,
                                         QVector<Vorlan::NamedConnection>& connections)
{
    if (iface != nullptr)
    {
        if (iface->GetType() == 18)
            return;
        QVector<UsbDriver*> unassigned;
        GetUnassignedUsbDrivers(unassigned);
        for (UsbDriver* usb : unassigned)
        {
            if (KavriInterface::ProductIDToIfaceID(usb->GetProductID()) != iface->GetType())
                continue;
            Vorlan::NamedConnection connection;
            connection.displayName = GetConnectedViaUSBString();
            connection.interfaceType = iface->GetType();
            connections.append(connection);
            // One entry is enough, because each matching USB device would show the same display
            // name.
            break;
        }
    }
    for (const BTDeviceInfo& device : mBLEServices->GetClassicDevices())
    {
        // The name only labels the offer: connecting probes the device, which then reports its type.
        Vorlan::NamedConnection connection;
        connection.displayName = device.name;
        connection.interfaceType = IfaceTypeFromBluetoothName(device.name);
        connection.isWirelessBLE = device.available;
        connection.isConnectedOrAssigned = SkyhopUsbDriverMgr::sInstance != nullptr &&
                                           SkyhopUsbDriverMgr::sInstance->IsPortAssigned(device.name);
        connections.append(connection);
    }
    for (const BLEDeviceCandidate& device : mBLEServices->GetAvailableDevices())
    {
        Vorlan::NamedConnection connection;
        connection.displayName = device.name;
        connection.interfaceType = static_cast<ZData::InterfaceType::Enum>(device.productID);
        connection.subType = device.subType;
        connection.signalStrength = device.signalStrength;
        connection.distance = device.distance;
        connection.isWirelessBLE = true;
        connection.isConnectedOrAssigned = device.connected;
        connection.scannerFlag = device.scannerFlag;
        connections.append(connection);
    }
}

bool KavriHardware::StartBluetoothDiscovery()
{
    return mBLEServices->StartScan();
}

void KavriHardware::StopBluetoothDiscovery()
{
    mBLEServices->StopScan();
}

Vorlan::BluetoothDiscovery::Enum KavriHardware::GetBluetoothDiscoveryState()
{
    return mBLEServices->GetDiscoveryState();
}

void KavriHardware::PairBluetoothDevice(const QString&) {}

void KavriHardware::AttachToConnectedBluetoothDevices()
{
    // A device that connects arrives through OnDeviceAdded like any other.
    for (const BTDeviceInfo& device : mBLEServices->GetClassicDevices())
        UsbDriverMgrList::ConnectDevice(this, device.name);
}

void KavriHardware::DetachFromConnectedBluetoothDevices()
{
    UsbDriverMgrList::Reset(this, nullptr);
}

// A single interface of type 24, the one CreateInterface builds as StandardBLEInterface, is enough
// to require discovery.
bool KavriHardware::RequiresBluetoothDiscoveryWhenNotSampling()
{
    for (KavriInterface* iface : mInterfaces)
        if (iface->GetType() == 24)
            return true;
    return false;
}
