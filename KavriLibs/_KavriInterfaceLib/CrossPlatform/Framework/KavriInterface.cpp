/*
 * Implements the behaviour device interfaces share around an ordered list of channels, which can
 * carry probes, sensors and outputs. BuildFromDatasheet fills the list from a datasheet element;
 * from then on a channel's position in it, not its channel ID, is the index Save and Open use.
 * Whether hardware is connected is worked out from the USB, serial and BLE drivers instead of
 * being stored. Connecting goes through the USB manager list while the hardware manager holds this
 * interface as the connecting one. Output changes are announced through the manager, and its
 * SensorTurnedOn event drives the mutual exclusion of sensors.
 */
#include "KavriInterface.h"
#include "DatasheetManager.h"
#include "IKavriFirmwareMgr.h"
#include "KavriFirmwareInfoList.h"
#include "IInterfaceHardware.h"
#include "KavriTriggerState.h"
#include "KavriOutput.h"
#include "UsbDriver.h"
#include "UsbDriverMgrList.h"
#include "ZExperimentUIDManager.h"
#include "ZHWResourceInfo.h"
#include "SensorNumberFactory.h"
#include "ZNumberFormatter.h"
#include <QDomElement>

namespace
{
// The table is searched in both directions, so neither a type nor a product number may appear in
// two rows; the first match would hide the second.
struct ProductRow
{
    int type;
    int product;
};

// Interface type to the maker's USB product number; types without a product are left out.
constexpr ProductRow kProducts[] = {{3, 2},   {4, 5},   {5, 3},   {6, 6},   {7, 9},   {8, 8},
                                    {9, 257}, {11, 10}, {13, 12}, {16, 13}, {17, 11}, {19, 128},
                                    {20, 32}, {21, 33}, {22, 14}, {25, 15}};

// Lets callers pass on a null manager, which yields a null handler.
UsbDriverEventHandler* UsbHandlerOf(IInterfaceHardware* manager)
{
    return manager != nullptr ? manager->UsbEventHandler() : nullptr;
}

// The match is exact and case-sensitive. A missing attribute arrives as an empty string and gives
// None, as does any unknown text.
int ChannelTypeFromText(const QString& text)
{
    if (text == QLatin1String("Vantix"))
        return Vorlan::ChannelType::Vantix;
    if (text == QLatin1String("VexoAnalog"))
        return Vorlan::ChannelType::VexoAnalog;
    if (text == QLatin1String("VexoDigital"))
        return Vorlan::ChannelType::VexoDigital;
    if (text == QLatin1String("Output"))
        return Vorlan::ChannelType::Output;
    return Vorlan::ChannelType::None;
}
} // namespace

// A new interface starts with an EUID of its own, which Open replaces with the one in the
// document. The delegate is added for each interface; OnSensorTurnedOn decides whether the event
// concerns it.
KavriInterface::KavriInterface(IInterfaceHardware* hardware)
    : mEUID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID()), mHardware(hardware)
{
    if (mHardware != nullptr)
        mHardware->SensorTurnedOn.AddDelegate(MakeDelegate(this, &KavriInterface::OnSensorTurnedOn));
}

KavriInterface::~KavriInterface()
{
    DeleteChannels();
}

// Type 9, for example, gives 257. A type without a row gives 0.
int KavriInterface::IfaceIDToProductID(ZData::InterfaceType::Enum type)
{
    for (const ProductRow& row : kProducts)
        if (row.type == type)
            return row.product;
    return 0;
}

// The reverse lookup: 257 gives type 9, and a product number without a row gives None.
ZData::InterfaceType::Enum KavriInterface::ProductIDToIfaceID(int productID)
{
    for (const ProductRow& row : kProducts)
        if (row.product == productID)
            return static_cast<ZData::InterfaceType::Enum>(row.type);
    return ZData::InterfaceType::None;
}

// Without a datasheet for the type it returns false and leaves the interface as it was. Channels
// are appended to the list and earlier ones are not cleared, so it is meant to run once on an
// interface.
bool KavriInterface::BuildFromDatasheet(ZData::InterfaceType::Enum type)
{
    QDomElement element;
    if (!DatasheetManager::instance()->GetInterfaceDatasheet(type, element))
        return false;
    mMutuallyExclusive = element.attribute("MutuallyExclusive").toInt() != 0;
    mNameTag = element.attribute("NameTag");
    // Has to be read before the loop, which stores a display order on the channels only when this
    // flag is set.
    mHasSensorDisplayOrder = element.attribute("HasSensorDisplayOrder").toInt() == 1;
    ZHWResourceInfo* resources = ZHWResourceInfo::Instance();
    for (QDomElement child = element.firstChildElement("Channel"); !child.isNull();
         child = child.nextSiblingElement("Channel"))
    {
        auto* channel = new KavriInterfaceChannel(this);
        channel->SetChannelID(child.attribute("ID").toInt());
        const bool plugDetect = child.attribute("PlugDetect").toInt() != 0;
        channel->SetPlugDetect(plugDetect);
        // A channel without plug detection counts as occupied from the start, since detection does
        // not apply to it. One with plug detection starts as empty until SetSensorDetected says
        // otherwise.
        channel->SetSensorDetected(!plugDetect);
        const QString tag = child.attribute("ChannelIDTag");
        const QString qualifier = child.attribute("ChannelQualifier");
        // A literal tag wins over a qualifier, and a qualifier is used only if it has a localized
        // text. The second argument is true just for the localized case; with neither, the tag is
        // set to empty.
        if (!tag.isEmpty())
            channel->SetChannelIDTag(tag, false);
        else if (!qualifier.isEmpty() && !resources->GetLocalizedSensorMeasurementName(qualifier).isEmpty())
            channel->SetChannelIDTag(resources->GetLocalizedSensorMeasurementName(qualifier), true);
        else
            channel->SetChannelIDTag(QString(), false);
        QString name = resources->GetLocalizedSensorName(child.attribute("NameTag"));
        // The ordinal fills the placeholder in the localized name: "Port %1" with ordinal 2
        // becomes "Port 2". A missing ordinal reads as 0 and leaves the name as it is.
        const int ordinal = child.attribute("Ordinal").toInt();
        if (ordinal != 0)
            name.replace(QStringLiteral("%1"), ZNumberFormatter::IntegerToString(ordinal, false, false));
        channel->SetChannelName(name);
        channel->SetChannelType(ChannelTypeFromText(child.attribute("Type")));
        if (mHasSensorDisplayOrder)
            channel->SetSensorDisplayOrder(child.attribute("SensorDisplayOrder").toInt());
        // A missing attribute reads as 0, so such a channel gets no output. Otherwise the output
        // takes the channel's finished name, which is why this comes after the ordinal was filled
        // in.
        const int outputType = child.attribute("OutputType").toInt();
        if (outputType != 0)
        {
            auto* output =
                new KavriOutput(Manager(), static_cast<Vorlan::OutputDeviceType::Enum>(outputType));
            output->SetOutputName(name);
            output->SetInterface(this);
            channel->SetOutput(output);
        }
        mChannels.push_back(channel);
    }
    return true;
}

void KavriInterface::AppendChannel(KavriInterfaceChannel* channel)
{
    if (channel != nullptr)
        mChannels.push_back(channel);
}

QString KavriInterface::GetName()
{
    return mNameTag;
}

QString KavriInterface::GetQualifiedName()
{
    return mUniqueIDString;
}

ZData::InterfaceType::Enum KavriInterface::GetType()
{
    return mType;
}

ZData::InterfaceSubType::Enum KavriInterface::GetSubType()
{
    return mSubType;
}

// Both parts are needed: an ID string alone, with no subtype, does not count as a qualified name.
bool KavriInterface::HasQualifiedName() const
{
    return !mUniqueIDString.isEmpty() && mSubType != ZData::InterfaceSubType::None;
}

QString KavriInterface::GetUniqueIDString()
{
    return mUniqueIDString;
}

ExperimentUID KavriInterface::GetEUID()
{
    return mEUID;
}

Vorlan::SensorCollection KavriInterface::GetSensors() const
{
    KavriSensorVector sensors;
    GetConnectedSensors(sensors);
    return Vorlan::SensorCollection(sensors.begin(), sensors.end());
}

Vorlan::InterfaceChannelCollection KavriInterface::Channels() const
{
    return Vorlan::InterfaceChannelCollection(mChannels.begin(), mChannels.end());
}

// Reports only cable and wireless-link connections. Any other USB driver state, and an interface
// connected just by serial or BLE, comes back as NoConnection.
int KavriInterface::GetConnectionType()
{
    UsbDriver* usb = GetUsbDriver();
    if (usb == nullptr)
        return UsbDriver::NoConnection;
    const int type = usb->GetConnectionType();
    return type == UsbDriver::CableConnection || type == UsbDriver::WirelessLinkConnection
               ? type
               : UsbDriver::NoConnection;
}

// Forwards to the Bluetooth route, which also accepts the manager's "connected via USB" text as a
// name and an empty name as a request to disconnect.
bool KavriInterface::ConnectToHardware(const QString& name)
{
    return ConnectToBluetoothHardware(name);
}

bool KavriInterface::IsConnectedToHardware()
{
    return GetUsbDriver() != nullptr || GetSerialDriver() != nullptr || GetBLEDriver() != nullptr;
}

// Compares pointers, so -1 also means the channel does not belong to this interface. Callers use
// it to turn away foreign and null channels before they index the list.
int KavriInterface::IndexOf(const Vorlan::IInterfaceChannel* channel) const
{
    for (size_t i = 0; i < mChannels.size(); ++i)
        if (mChannels[i] == channel)
            return static_cast<int>(i);
    return -1;
}

// A port without plug detection cannot report an empty socket, so it counts as present.
bool KavriInterface::Presence(KavriInterfaceChannel* channel) const
{
    return !channel->HasPlugDetect() || channel->IsSensorDetected();
}

bool KavriInterface::IsConnectedToChannel(Vorlan::IInterfaceChannel* channel)
{
    const int index = IndexOf(channel);
    if (index < 0 || !IsConnectedToHardware())
        return false;
    return Presence(mChannels[index]);
}

// A sensor with several inputs may also sit on the following channel, and then both ports must be
// present. For a sensor on channels 0 and 1, asking about channel 0 tests both; asking about
// channel 1 looks ahead to channel 2, finds another sensor or none, and tests only channel 1.
bool KavriInterface::IsSensorConnected(Vorlan::IInterfaceChannel* channel)
{
    const int index = IndexOf(channel);
    if (index < 0 || !IsConnectedToHardware())
        return false;
    KavriInterfaceChannel* own = mChannels[index];
    bool present = Presence(own);
    KavriSensor* sensor = own->GetKavriSensor();
    if (sensor != nullptr && sensor->GetNumInputs() > 1 && index + 1 < static_cast<int>(mChannels.size()))
    {
        KavriInterfaceChannel* next = mChannels[index + 1];
        if (next->GetKavriSensor() == sensor)
            present = present && Presence(next);
    }
    return present;
}

// The USB driver is tried first and the BLE driver only if that finds no device. Null means there
// is no firmware manager or neither driver is known to it.
IKavriFirmwareDevice* KavriInterface::FindFirmwareDevice()
{
    IKavriFirmwareMgr* firmware = KavriFirmware::Manager();
    if (firmware == nullptr)
        return nullptr;
    IKavriFirmwareDevice* device = firmware->FindDevice(GetUsbDriver());
    return device != nullptr ? device : firmware->FindDevice(GetBLEDriver());
}

QString KavriInterface::GetFirmwareVersion()
{
    IKavriFirmwareDevice* device = FindFirmwareDevice();
    return device == nullptr ? QString() : device->GetFirmwareVersionString();
}

// Without a device the caller's list is left untouched. With one it is overwritten, even by an
// empty list, and the result says whether it holds any items.
bool KavriInterface::GetFirmwareInfo(KavriFirmwareInfoList& list)
{
    IKavriFirmwareDevice* device = FindFirmwareDevice();
    if (device == nullptr)
        return false;
    list = device->GetFirmwareInfoList();
    return !list.items.isEmpty();
}

// A request is passed on only while the device is idle, so an upgrade under way is not asked for
// again. The result is the answer to the request, not the outcome of the upgrade.
bool KavriInterface::StartFirmwareUpgrade()
{
    IKavriFirmwareDevice* device = FindFirmwareDevice();
    if (device == nullptr || device->GetUpgradeState() != IKavriFirmwareDevice::Idle)
        return false;
    return device->RequestUpgrade();
}

bool KavriInterface::IsHandheldLogger()
{
    return mHandheldLogger;
}

bool KavriInterface::IsQuartoOrVelkaFamily()
{
    return mQuartoOrVelkaFamily;
}

bool KavriInterface::IsLinkInterface()
{
    return mLinkInterface;
}

bool KavriInterface::HasSensorDisplayOrder()
{
    return mHasSensorDisplayOrder;
}

// This list and the one in IsVantixInterface overlap but differ: 18, 20 and 21 appear only here.
// Both add the wireless range, so a new type outside that range has to be considered for each list
// separately.
bool KavriInterface::IsExtendedInterfaceType()
{
    switch (static_cast<int>(mType))
    {
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
        return true;
    default:
        return mType >= ZData::InterfaceType::WirelessRangeFirst &&
               mType <= ZData::InterfaceType::WirelessRangeLast;
    }
}

// Looks only at the USB driver, so an interface on serial or BLE also gets the disconnected text.
// The cable text returned here is the one ConnectToBluetoothHardware compares its name with; the
// two must keep using the same manager string.
QString KavriInterface::GetSerialPortName()
{
    IInterfaceHardware* manager = Manager();
    UsbDriver* usb = GetUsbDriver();
    if (usb == nullptr)
        return manager == nullptr ? QString() : manager->GetDisconnectedString();
    if (usb->GetConnectionType() == UsbDriver::CableConnection)
        return manager == nullptr ? QString() : manager->GetConnectedViaUSBString();
    return usb->GetPortName();
}

void KavriInterface::SetUniqueIDString(const QString& id)
{
    mUniqueIDString = id;
}

void KavriInterface::SetType(ZData::InterfaceType::Enum type)
{
    mType = type;
}

void KavriInterface::SetSubType(ZData::InterfaceSubType::Enum subType)
{
    mSubType = subType;
}

bool KavriInterface::StopSampling()
{
    for (KavriInterfaceChannel* channel : mChannels)
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor != nullptr && sensor->IsSensorEnabledAndOn())
            sensor->FinalizeMeasurements();
    }
    return true;
}

// An ARGB value of 0 stands for no preference. The color argument is written in either case, so
// callers need the result to tell the two apart.
bool KavriInterface::GetPreferredMeasurementColor(ZColor& color)
{
    color = mPreferredColor;
    return mPreferredColor.GetARGB() != 0;
}

// Applies the colour to the sensors connected now and remembers it for
// GetPreferredMeasurementColor. Internal measurements keep theirs.
void KavriInterface::SetPreferredMeasurementColor(ZColor color)
{
    mPreferredColor = color;
    KavriSensorVector sensors;
    GetConnectedSensors(sensors);
    KavriMeasurementVector measurements;
    for (KavriSensor* sensor : sensors)
    {
        sensor->GetMeasurements(measurements);
        for (KavriMeasurement* measurement : measurements)
            if (!measurement->IsInternal())
                measurement->SetPreferredColorPreference(true, color);
    }
}

void KavriInterface::OnSensorTurnedOn(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    // The manager raises this for sensors on all interfaces, so those elsewhere are filtered out
    // by their interface. The comparison with turnedOn below is by pointer, which also spares a
    // sensor that occupies several channels.
    Vorlan::ISensor* turnedOn = args.GetSensor();
    if (!mMutuallyExclusive || turnedOn == nullptr || turnedOn->GetInterface() != this)
        return;
    for (KavriInterfaceChannel* channel : mChannels)
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor != nullptr && sensor != turnedOn)
            sensor->SetSensorTurnedOn(false);
    }
}

// Clears the output first, then fills it in channel order or, if the datasheet asked for it, in
// display order.
void KavriInterface::GetConnectedSensors(KavriSensorVector& out) const
{
    out.clear();
    if (!mHasSensorDisplayOrder)
    {
        for (size_t i = 0; i < mChannels.size(); ++i)
        {
            KavriSensor* sensor = mChannels[i]->GetKavriSensor();
            if (sensor == nullptr)
                continue;
            // A sensor on several channels is listed once, at its last channel: sensors A, B, A on
            // channels 0 to 2 give B, A.
            bool later = false;
            for (size_t j = i + 1; j < mChannels.size() && !later; ++j)
                later = mChannels[j]->GetKavriSensor() == sensor;
            if (!later)
                out.push_back(sensor);
        }
        return;
    }
    // Looks for each display position in turn and takes the first occupied channel that has it.
    // Orders 2, 0, 1 on channels holding X, Y, Z give Y, Z, X. Positions start at 0, and one at or
    // above the channel count is not reached.
    for (size_t k = 0; k < mChannels.size(); ++k)
    {
        for (KavriInterfaceChannel* channel : mChannels)
        {
            if (channel->GetKavriSensor() != nullptr &&
                channel->GetSensorDisplayOrder() == static_cast<int>(k))
            {
                out.push_back(channel->GetKavriSensor());
                break;
            }
        }
    }
}

KavriInterfaceChannel* KavriInterface::GetSensorChannel(KavriSensor* sensor) const
{
    return mChannels.FindChannel(sensor);
}

KavriInterfaceChannel* KavriInterface::GetOutputChannel(KavriOutput* output) const
{
    // Without this check a null output would match the first channel that has no output.
    if (output == nullptr)
        return nullptr;
    for (KavriInterfaceChannel* channel : mChannels)
        if (channel->GetKavriOutput() == output)
            return channel;
    return nullptr;
}

QVector<Vorlan::IOutput*> KavriInterface::ChannelOutputs() const
{
    QVector<Vorlan::IOutput*> outputs;
    for (KavriInterfaceChannel* channel : mChannels)
        if (KavriOutput* output = channel->GetKavriOutput())
            outputs.append(output);
    return outputs;
}

bool KavriInterface::IsVantixInterface() const
{
    switch (static_cast<int>(mType))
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
    case 22:
    case 25:
        return true;
    default:
        return mType >= ZData::InterfaceType::WirelessRangeFirst &&
               mType <= ZData::InterfaceType::WirelessRangeLast;
    }
}

// Runs in a fixed order: free the port, let go of the current driver, then connect. An empty name
// stops after the second step and counts as success, so it serves as a disconnect.
bool KavriInterface::ConnectToBluetoothHardware(const QString& name)
{
    IInterfaceHardware* manager = Manager();
    if (manager != nullptr && !name.isEmpty())
    {
        QVector<KavriInterface*> interfaces;
        manager->GetAllInterfaces(interfaces);
        // Another interface that already holds the named port is disconnected first, so that this
        // one can take it over.
        for (KavriInterface* other : interfaces)
            if (other != this && other->GetUsbDriver() != nullptr &&
                other->GetUsbDriver()->GetPortName() == name)
                UsbDriverMgrList::ResetAndDisconnect(UsbHandlerOf(manager), other->GetUsbDriver());
    }
    // A cable driver is only detached here, not reset. It has to go before the next check, which
    // resets and disconnects the driver that is still set.
    if (GetUsbDriver() != nullptr && GetUsbDriver()->GetConnectionType() == UsbDriver::CableConnection)
        SetUsbDriver(nullptr);
    if (GetUsbDriver() != nullptr)
        UsbDriverMgrList::ResetAndDisconnect(UsbHandlerOf(manager), GetUsbDriver());
    if (name.isEmpty())
        return true;
    if (manager == nullptr)
        return false;
    // Tells the manager which interface the coming driver is meant for. It must be cleared again
    // after the attempt, as is done below, so an early return added in between would leave it set.
    manager->SetConnectingBluetoothInterface(this);
    if (name == manager->GetConnectedViaUSBString())
    {
        QVector<UsbDriver*> unassigned;
        manager->GetUnassignedUsbDrivers(unassigned);
        // Only free devices of this interface's own model are reset; an interface of type 7, for
        // instance, looks for product number 9.
        for (UsbDriver* usb : unassigned)
            if (usb->GetProductID() == IfaceIDToProductID(mType))
                UsbDriverMgrList::Reset(UsbHandlerOf(manager),
                                        manager->UsbDriverFromToken(manager->UsbDriverToken(usb)));
    }
    else
    {
        UsbDriverMgrList::ConnectDevice(UsbHandlerOf(manager), name);
    }
    manager->SetConnectingBluetoothInterface(nullptr);
    // The calls above give no result of their own. Success means that a driver was attached to
    // this interface by the time they returned.
    return GetUsbDriver() != nullptr;
}

bool KavriInterface::AppendOutputChannel(Vorlan::OutputDeviceType::Enum deviceType)
{
    auto* channel = new KavriInterfaceChannel(this);
    // The ID is the list size before the channel is added, so it equals the new channel's index:
    // with three channels present the new one gets ID 3.
    channel->SetChannelID(static_cast<int>(mChannels.size()));
    channel->SetSensorDetected(true);
    auto* output = new KavriOutput(Manager(), deviceType);
    output->SetInterface(this);
    channel->SetOutput(output);
    mChannels.push_back(channel);
    return true;
}

// The result is false on each path, so it cannot tell callers whether an output was removed. With
// keep true the output object survives and the caller holds it from then on, for example to hand
// it to RestoreOutput.
bool KavriInterface::RemoveOutput(Vorlan::IInterfaceChannel* removed, bool keep)
{
    const int index = IndexOf(removed);
    if (index < 0)
        return false;
    KavriInterfaceChannel* channel = mChannels[index];
    // The pointer is fetched before the channel lets go of it, since the event and the delete
    // below still need it.
    KavriOutput* output = channel->GetKavriOutput();
    channel->RemoveOutput();
    channel->SetOutput(nullptr);
    if (output == nullptr)
        return false;
    if (IInterfaceHardware* manager = Manager())
    {
        Vorlan::OutputChangedEventArgs args(this, false);
        // Raised before the delete, because the output itself is the sender and must still exist
        // for the listeners.
        manager->OutputRemoved.Raise(*output, args);
    }
    if (!keep)
        delete output;
    return false;
}

bool KavriInterface::RestoreOutput(KavriOutput* output, Vorlan::IInterfaceChannel* restored)
{
    const int index = IndexOf(restored);
    if (index < 0 || output == nullptr)
        return false;
    KavriInterfaceChannel* channel = mChannels[index];
    // The reverse of RemoveOutput: the output is attached first, so that the channel has it when
    // RestoreOutput runs. As there, the result is false even when it worked.
    channel->SetOutput(output);
    channel->RestoreOutput();
    if (IInterfaceHardware* manager = Manager())
    {
        Vorlan::OutputChangedEventArgs args(this, true);
        manager->OutputAdded.Raise(*output, args);
    }
    return false;
}

void KavriInterface::EnableAutoOutputs(int first, int last, bool enable)
{
    IInterfaceHardware* manager = Manager();
    // Automatic outputs are left alone while the trigger is restarting, so they do not switch off
    // and on between runs.
    if ((manager != nullptr && manager->GetTriggerState().IsRestarting()) || first > last)
        return;
    // The range includes both ends and is clipped to the list: -2 to 1 on four channels covers
    // channels 0 and 1.
    for (int i = std::max(first, 0); i <= last && i < static_cast<int>(mChannels.size()); ++i)
    {
        KavriOutput* output = mChannels[i]->GetKavriOutput();
        if (output == nullptr || output->GetOutputEnabledType() != Vorlan::OutputEnabledType::Automatic)
            continue;
        output->SetOutputEnabled(enable);
        // The reset follows the enable and applies only to outputs whose user flag is set;
        // switching off does not reset anything.
        if (enable && output->GetUserFlag())
            output->ResetToZeroForAuto();
    }
}

// The base answer is that there is no log status to read; the argument is left untouched.
bool KavriInterface::ReadLogStatus(LogStatus&)
{
    return false;
}

bool KavriInterface::Save(QDomElement& element)
{
    element.setAttribute("Type", static_cast<int>(mType));
    element.setAttribute("SubType", static_cast<int>(mSubType));
    element.setAttribute("EUID", mEUID.ToString());
    QDomDocument document = element.ownerDocument();
    for (size_t i = 0; i < mChannels.size(); ++i)
    {
        KavriInterfaceChannel* channel = mChannels[i];
        QDomElement child = document.createElement("Channel");
        // Index is the position in the list, not the channel ID, and Open reads it the same way.
        child.setAttribute("Index", static_cast<unsigned int>(i));
        if (channel->GetDigitalProbeID() != 0)
        {
            child.setAttribute("ProbeID", channel->GetDigitalProbeID());
            if (!channel->GetProbeName().isEmpty())
                child.setAttribute("ProbeName", channel->GetProbeName());
        }
        KavriSensor* sensor = channel->GetKavriSensor();
        // A sensor that is not to be saved is treated as absent, so neither its element nor a
        // duplicate reference to it is written.
        if (sensor != nullptr && !IsSensorSaved(sensor))
            sensor = nullptr;
        if (sensor != nullptr)
        {
            // A sensor on several channels is written in full once, under the first of them. For
            // channels 1 and 2, channel 1 gets the Sensor element and channel 2 gets
            // DuplicateSensorIndex 1, which OpenSensor uses to join them again.
            const int first = IndexOf(mChannels.FindChannel(sensor));
            if (first == static_cast<int>(i))
            {
                QDomElement sensorElement = document.createElement("Sensor");
                sensor->Save(sensorElement);
                child.appendChild(sensorElement);
            }
            else
            {
                child.setAttribute("DuplicateSensorIndex", static_cast<unsigned int>(first));
            }
        }
        if (KavriOutput* output = channel->GetKavriOutput())
        {
            QDomElement outputElement = document.createElement("Output");
            output->Save(outputElement);
            child.appendChild(outputElement);
        }
        element.appendChild(child);
    }
    return true;
}

// Leaves out only unconfigured adapters, and those only while the manager's file configuration
// flag is set.
bool KavriInterface::IsSensorSaved(KavriSensor* sensor) const
{
    IInterfaceHardware* manager = Manager();
    return manager == nullptr || !manager->IsFileConfigurationFlagSet() || !sensor->IsUnconfiguredAdapter();
}

// The counterpart of the duplicate references in Save: collects all channels the sensor occupies
// and adds it to them in one call. The caller must pass a valid index whose channel has no sensor
// yet.
void KavriInterface::OpenSensor(QDomElement& element, int index, QDomElement& sensorElement)
{
    const int count = static_cast<int>(mChannels.size());
    Vorlan::InterfaceChannelCollection channels{mChannels[index]};
    for (QDomElement child = element.firstChildElement("Channel"); !child.isNull();
         child = child.nextSiblingElement("Channel"))
    {
        // The default of -1 matters: without it a missing attribute would read as 0 and match a
        // sensor on channel 0.
        if (child.attribute("DuplicateSensorIndex", "-1").toInt() != index)
            continue;
        const int other = child.attribute("Index", "-1").toInt();
        // Skips indexes outside the list, the sensor's own channel and channels already collected,
        // so a malformed document cannot index past the end or add a channel twice.
        if (other < 0 || other >= count || other == index || channels.contains(mChannels[other]))
            continue;
        // The probe ID is needed before AddSensor, but Open has usually not reached this later
        // channel yet. The name is kept as it is here and set when Open gets there.
        mChannels[other]->SetProbeDirect(child.attribute("ProbeID").toInt(),
                                         mChannels[other]->GetProbeName());
        channels.append(mChannels[other]);
    }
    KavriSensor* sensor = AddSensor(channels, sensorElement.attribute("ID").toInt(), true, true);
    if (sensor == nullptr)
        return;
    sensor->Open(sensorElement);
    SensorNumberFactory::Instance()->AddSensorName(sensor->GetName());
    // Sent last, so that listeners see the sensor with its saved name and settings.
    sensor->SendSensorAndMeasurementAddedEvents();
}

bool KavriInterface::Open(QDomElement& element)
{
    mEUID = ExperimentUID::FromString(element.attribute("EUID"));
    // Documents without a subtype leave the current one in place, whereas the EUID is replaced
    // regardless.
    if (element.hasAttribute("SubType"))
        mSubType = static_cast<ZData::InterfaceSubType::Enum>(element.attribute("SubType").toInt());
    for (QDomElement child = element.firstChildElement("Channel"); !child.isNull();
         child = child.nextSiblingElement("Channel"))
    {
        const int index = child.attribute("Index", "-1").toInt();
        bool appended = false;
        QDomElement outputElement = child.firstChildElement("Output");
        // An output channel can be added only directly after the last one. With two channels,
        // Index 2 adds a channel, while Index 3 met before it is skipped by the range check below,
        // so the elements need ascending order.
        if (index == static_cast<int>(mChannels.size()) && CanAddOutputChannels() && !outputElement.isNull())
        {
            const int id = outputElement.attribute("ID").toInt();
            if (id != 0)
                appended = AppendOutputChannel(static_cast<Vorlan::OutputDeviceType::Enum>(id));
        }
        // Repeats the check against the list as it is now, since it may just have grown. A missing
        // Index reads as -1 and is skipped.
        if (index < 0 || index >= static_cast<int>(mChannels.size()))
            continue;
        KavriInterfaceChannel* channel = mChannels[index];
        channel->SetProbeDirect(child.attribute("ProbeID").toInt(), child.attribute("ProbeName"));
        QDomElement sensorElement = child.firstChildElement("Sensor");
        // A channel that already has a sensor keeps it, for instance one filled as the second port
        // of an earlier sensor.
        if (!sensorElement.isNull() && channel->GetKavriSensor() == nullptr)
            OpenSensor(element, index, sensorElement);
        if (!outputElement.isNull() && channel->GetKavriOutput() != nullptr)
        {
            channel->GetKavriOutput()->Open(outputElement);
            IInterfaceHardware* manager = Manager();
            // OutputAdded is raised only for a channel added here, and only after its output was
            // opened, so listeners read the restored settings. Outputs that came with the
            // interface are just updated.
            if (appended && manager != nullptr)
            {
                Vorlan::OutputChangedEventArgs args(this, true);
                manager->OutputAdded.Raise(*channel->GetKavriOutput(), args);
            }
        }
    }
    return true;
}
