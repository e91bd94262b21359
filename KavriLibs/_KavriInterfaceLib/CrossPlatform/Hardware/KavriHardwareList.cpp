/*
 * Keeps the lists of interfaces and sensors and announces changes to them through events. An
 * interface can be in the active list, in the list of removed ones that may be restored, or in the
 * queue for deletion, and adding it to the active list takes it off the other two. A sensor sits
 * on a channel, in the unconnected list or in the map of removed sensors; lookups search the first
 * two. Removing an interface together with its sensors settles the sensors first, then unlists the
 * interface and raises the event, and releases it last.
 */
#include "KavriDigitalInterface.h"
#include "KavriHardware.h"
#include "BLEInterface.h"
#include "KavriOutput.h"
#include "VantixDigitalInterface.h"
#include "VantixInterface.h"

namespace
{
bool IsLastTypeExempt(int type)
{
    return type == 1 || type == 2 || type == 11 || type == 14;
}
} // namespace

// For the exempt types the earlier value stays: setting 3 and then 11 leaves 3.
void KavriHardware::SetLastInterfaceType(ZData::InterfaceType::Enum type)
{
    if (!IsLastTypeExempt(type))
        mLastInterfaceType = type;
}

bool KavriHardware::QueryInterfaceSupported(ZData::InterfaceType::Enum type)
{
    constexpr int kOnBoardType = 23;
    Vorlan::InterfaceSupportQueryEventArgs args(type);
    // The default goes in before the event, so a handler can overrule it in either direction. With
    // no handler, type 23 is unsupported and other types are supported.
    args.SetSupported(type != kOnBoardType);
    InterfaceSupportQuery.Raise(*this, args);
    return args.GetSupported();
}

// The append does not look for duplicates, so the caller must not pass an interface that is
// already listed.
bool KavriHardware::AddInterface(KavriInterface* iface)
{
    if (iface == nullptr || iface->GetType() == ZData::InterfaceType::DigitalAdapter)
        return false;
    mInterfaces.append(iface);
    mRemovedInterfaces.removeAll(iface);
    // An interface back in use must leave the queue, or the next pass over it would delete an
    // active object.
    mInterfacesToDelete.removeAll(iface);
    // The ID strings are renewed before InterfaceAdded, so handlers already see the final ones.
    GenerateUniqueInterfaceIDStrings();
    HandleAddedGlidecartPreferredColor(iface);
    RaiseInterfaceEvent(InterfaceAdded, iface);
    return true;
}

// Returns null when CreateInterface makes nothing. It does not look for a USB device, which is why
// opening a document can call it directly.
KavriInterface* KavriHardware::AddUnconnectedInterface(ZData::InterfaceType::Enum type,
                                                       ZData::InterfaceSubType::Enum subType, bool force)
{
    KavriInterface* iface = CreateInterface(type, subType, force);
    if (iface == nullptr)
        return nullptr;
    AddInterface(iface);
    // Uses the type the new interface reports, not the requested one.
    SetLastInterfaceType(iface->GetType());
    return iface;
}

// Adds the interface and then looks for an unused USB device for it, the step that
// AddUnconnectedInterface leaves out.
Vorlan::IInterface* KavriHardware::AddInterface(ZData::InterfaceType::Enum type,
                                                ZData::InterfaceSubType::Enum subType)
{
    KavriInterface* iface = AddUnconnectedInterface(type, subType, true);
    if (iface != nullptr)
        RedetectUnusedKavriUsbDevice(iface);
    return iface;
}

// Puts a removed interface back with its sensors. The map gives the channels for each sensor, and
// InterfaceAdded comes before SensorRestored, so handlers know the interface before its sensors.
Vorlan::IInterface* KavriHardware::AddInterface(Vorlan::IInterface* restored,
                                                Vorlan::SensorChannelMap sensors)
{
    auto* iface = dynamic_cast<KavriInterface*>(restored);
    if (iface == nullptr)
        return nullptr;
    mInterfaces.append(iface);
    mRemovedInterfaces.removeAll(iface);
    mInterfacesToDelete.removeAll(iface);
    iface->OnInterfaceRestored();
    GenerateUniqueInterfaceIDStrings();
    RaiseInterfaceEvent(InterfaceAdded, iface);
    for (auto it = sensors.begin(); it != sensors.end(); ++it)
    {
        auto* sensor = dynamic_cast<KavriSensor*>(it.key());
        if (sensor == nullptr)
            continue;
        // A sensor that is both unconnected and on a channel would appear twice in GetAllSensors.
        mUnconnectedSensors.removeAll(sensor);
        if (iface->RestoreSensor(sensor, it.value()))
        {
            Vorlan::SensorEventArgs args(sensor);
            SensorRestored.Raise(*this, args);
        }
    }
    RedetectUnusedKavriUsbDevice(iface);
    return iface;
}

// Prefers an exact match, then the same type with another subtype, then a new interface. Asked for
// subtype 2, it remembers a fitting subtype 1 but goes on, and returns a fitting subtype 2 as soon
// as it meets one.
Vorlan::IInterface* KavriHardware::AddInterfaceIfNotExists(ZData::InterfaceType::Enum type,
                                                           ZData::InterfaceSubType::Enum subType,
                                                           const QString& connectionName)
{
    KavriInterface* sameTypeOtherSubtype = nullptr;
    for (KavriInterface* iface : mInterfaces)
    {
        if (iface->GetType() != type)
            continue;
        // An interface fits if it already uses the named connection or is not connected to
        // hardware and so is free to be taken.
        const bool fits = iface->GetSerialPortName() == connectionName || !iface->IsConnectedToHardware();
        if (!fits)
            continue;
        if (iface->GetSubType() == subType)
            return iface;
        // Later candidates overwrite earlier ones, so the fallback is the last one in list order.
        sameTypeOtherSubtype = iface;
    }
    if (sameTypeOtherSubtype != nullptr)
        return sameTypeOtherSubtype;
    return AddInterface(type, subType);
}

// RemoveInterfaceCore returns false for a null or unlisted interface, so such a pointer is not
// released. Without disconnect, the interface stays alive and someone else has to delete it.
void KavriHardware::RemoveInterface(Vorlan::IInterface* removed, bool disconnect, bool keep)
{
    auto* iface = dynamic_cast<KavriInterface*>(removed);
    // Disconnected and not kept, nobody holds the interface any more.
    if (RemoveInterfaceCore(iface, disconnect, keep) && disconnect && !keep)
        ReleaseInterface(iface);
}

// Unlists the interface now but leaves it alive until DeleteInterfacesAwaitingDeletion runs, so a
// caller can go on using the pointer until then.
void KavriHardware::RemoveInterfaceAndDeleteLater(KavriInterface* iface)
{
    // Recorded before the removal, because afterwards an interface just taken out looks the same
    // as one that was never listed.
    const bool listed = iface != nullptr && mInterfaces.contains(iface);
    static_cast<Vorlan::IVorlan*>(this)->RemoveInterface(iface, false, false);
    // While every interface is being removed the list keeps it, and whoever empties the list deletes it.
    if (listed && !mInterfaces.contains(iface) && !mInterfacesToDelete.contains(iface))
        mInterfacesToDelete.append(iface);
}

bool KavriHardware::IsInterfaceAwaitingDeletion(const KavriInterface* iface) const
{
    return mInterfacesToDelete.contains(const_cast<KavriInterface*>(iface));
}

// Takes the interface off the list and raises InterfaceRemoved, but does not delete it. True means
// it was listed; what happens to the object next is up to the caller.
bool KavriHardware::RemoveInterfaceCore(KavriInterface* iface, bool disconnect, bool keep)
{
    if (iface == nullptr || !mInterfaces.contains(iface))
        return false;
    // During a removal of all interfaces the list stays as it is.
    if (!mRemovingAllInterfaces)
    {
        mInterfaces.removeAll(iface);
        GenerateUniqueInterfaceIDStrings();
    }
    if (disconnect)
    {
        iface->ConnectToHardware(QString());
        iface->SetUsbDriver(nullptr);
        // Keep has an effect only together with disconnect; otherwise the interface enters no
        // other list here.
        if (keep)
            mRemovedInterfaces.append(iface);
    }
    RaiseInterfaceRemoved(iface, true);
    return true;
}

// Works in three stages: the sensors in the map are placed elsewhere, the interface is unlisted,
// and sensors still on its channels are taken off and reported as disconnected. The sensors in the
// map are handled even when the interface is null.
void KavriHardware::RemoveInterface(Vorlan::IInterface* removed, Vorlan::SensorChannelMap sensors, bool keep)
{
    auto* iface = dynamic_cast<KavriInterface*>(removed);
    // A digital-sensor sensor leaves the device classes that place them as a removal for undo.
    const bool movesOffChannels =
        dynamic_cast<VantixInterface*>(iface) != nullptr || dynamic_cast<BLEInterface*>(iface) != nullptr;
    for (auto it = sensors.begin(); it != sensors.end(); ++it)
    {
        auto* sensor = dynamic_cast<KavriSensor*>(it.key());
        if (sensor == nullptr)
            continue;
        // Timers do not become unconnected sensors; they are removed and kept for restoring.
        if (sensor->IsPhotogateTimer())
        {
            RemoveSensor(sensor, true, nullptr);
            continue;
        }
        // An adapter that the shared digital interface can remove is left to it and stays out of
        // the unconnected list.
        if (sensor->IsDigitalAdapter() && mVantixDigitalInterface != nullptr &&
            mVantixDigitalInterface->CanRemoveAdapter(sensor))
            continue;
        // When movesOffChannels is true the cast has succeeded, so the interface cannot be null
        // here.
        if (sensor->IsVantixSensor() && movesOffChannels)
            iface->MoveExistingSensorFromChannel(sensor, false);
        else
            AddUnconnectedSensor(sensor);
    }
    if (iface == nullptr)
        return;
    // The loop below still uses these channels after the interface is unlisted, so
    // ReleaseInterface has to come last.
    const KavriInterfaceChannels channels = iface->GetChannels();
    const bool removedNow = RemoveInterfaceCore(iface, true, keep);
    for (KavriInterfaceChannel* channel : channels)
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor == nullptr)
            continue;
        // The sensor was read before this, since the event still has to name it once the channel
        // is empty.
        channel->SetSensor(nullptr);
        Vorlan::SensorEventArgs args(sensor);
        SensorDisconnected.Raise(*this, args);
    }
    if (removedNow && !keep)
        ReleaseInterface(iface);
}

// Clears the pointers that sensors hold to the interface and then discards it. The interface must
// already be unlisted, or DiscardInterface will leave it alone.
void KavriHardware::ReleaseInterface(KavriInterface* iface)
{
    for (KavriSensor* sensor : mUnconnectedSensors)
        if (sensor != nullptr && sensor->GetKavriInterface() == iface)
            sensor->SetInterface(nullptr);
    // A sensor kept for undo comes back unconnected.
    for (auto& entry : mRemovedSensors)
        if (entry.first->GetKavriInterface() == iface)
        {
            entry.first->SetInterface(nullptr);
            // The remembered channels go as well, because they may not outlive the interface.
            entry.second.clear();
        }
    // The shared digital interface goes only when it has no adapters and each channel is free of
    // sensors, probes and custom timers. A single probe on one port is enough to keep it.
    if (iface == mVantixDigitalInterface)
    {
        // Timers or probes on its ports keep it as the manager's host, for the next adapter.
        if (mVantixDigitalInterface->CountAdapters() > 0)
            return;
        for (KavriInterfaceChannel* channel : mVantixDigitalInterface->GetChannels())
            if (channel->GetKavriSensor() != nullptr || channel->GetDigitalProbeID() != 0 ||
                channel->HasCustomTimers())
                return;
        // DiscardInterface refuses the object this member points to, so the member is cleared
        // first. The next GetVantixDigitalInterface call then creates a new one.
        mVantixDigitalInterface = nullptr;
    }
    DiscardInterface(iface);
}

// Only takes it off the list. ResetRemovedInterfaceList will no longer delete it, so the caller
// becomes responsible for it.
bool KavriHardware::RemoveInterfaceFromRemovedInterfaceList(KavriInterface* iface)
{
    return mRemovedInterfaces.removeAll(iface) > 0;
}

// Created at the first call, so the result is not null. From then on Save writes an element for
// it.
KavriDigitalInterface* KavriHardware::GetKavriDigitalInterface()
{
    if (!mKavriDigitalInterface)
        mKavriDigitalInterface = std::make_unique<KavriDigitalInterface>(this);
    return mKavriDigitalInterface.get();
}

Vorlan::IDigitalInterface* KavriHardware::GetDigitalInterface()
{
    return GetKavriDigitalInterface();
}

// Creates the shared interface at first use. Unlike AddInterface, listing it here raises no event
// and renews no ID strings; with addToList false it may exist without being listed.
VantixDigitalInterface* KavriHardware::GetVantixDigitalInterface(bool addToList)
{
    if (mVantixDigitalInterface == nullptr)
        mVantixDigitalInterface = new VantixDigitalInterface(this);
    if (addToList && !mInterfaces.contains(mVantixDigitalInterface))
        mInterfaces.append(mVantixDigitalInterface);
    return mVantixDigitalInterface;
}

IDigitalAdapterHost* KavriHardware::GetDigitalAdapterHost(bool listed)
{
    return GetVantixDigitalInterface(listed);
}

void KavriHardware::UpdateCustomTimerMeasurementValidity()
{
    GetKavriDigitalInterface()->UpdateCustomTimerMeasurementValidity();
}

// A type counts if it is one of the cases or lies in the wireless range, both ends included. For
// example, 13 is a case, while 14 is not and would have to fall in the range.
bool KavriHardware::IsVantixType(ZData::InterfaceType::Enum type) const
{
    switch (static_cast<int>(type))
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
        return type >= ZData::InterfaceType::WirelessRangeFirst &&
               type <= ZData::InterfaceType::WirelessRangeLast;
    }
}

// Deletes directly, because DiscardInterface skips the interface while the member still points to
// it. Both lists drop the pointer first, and no removal event is raised here.
void KavriHardware::DeleteVantixDigitalInterface()
{
    if (mVantixDigitalInterface == nullptr)
        return;
    mVantixDigitalInterface->ResetInterface();
    mInterfaces.removeAll(mVantixDigitalInterface);
    mRemovedInterfaces.removeAll(mVantixDigitalInterface);
    delete mVantixDigitalInterface;
    mVantixDigitalInterface = nullptr;
}

void KavriHardware::SetSensorConnected(KavriInterface* iface, bool connected)
{
    if (iface == nullptr)
        return;
    for (KavriInterfaceChannel* channel : iface->GetChannels())
    {
        // Empty channels are passed over. A channel with custom timers but no sensor raises only
        // the channel event; one with a sensor raises the sensor event first.
        if (channel->GetKavriSensor() == nullptr && !channel->HasCustomTimers())
            continue;
        if (KavriSensor* sensor = channel->GetKavriSensor())
        {
            Vorlan::SensorEventArgs args(sensor);
            (connected ? SensorConnected : SensorDisconnected).Raise(*this, args);
        }
        Vorlan::ChannelEventArgs args(channel);
        (connected ? ChannelPlugged : ChannelUnplugged).Raise(*this, args);
    }
}

// Adding a sensor twice has no effect and raises no second event.
void KavriHardware::AddUnconnectedSensor(KavriSensor* sensor)
{
    if (sensor == nullptr || mUnconnectedSensors.contains(sensor))
        return;
    mUnconnectedSensors.append(sensor);
    Vorlan::SensorEventArgs args(sensor);
    SensorChannelIDNameChanged.Raise(*this, args);
}

// Looks for the sensor in the unconnected list, then on the interfaces, then among the removed
// ones. Without keep the pointer may be dangling after a true result, so callers must not use it
// again.
bool KavriHardware::RemoveSensor(Vorlan::ISensor* removed, bool keep, bool toUnconnected,
                                 Vorlan::IInterfaceChannel* channel)
{
    auto* sensor = dynamic_cast<KavriSensor*>(removed);
    if (sensor == nullptr)
        return false;
    if (mUnconnectedSensors.removeAll(sensor) > 0)
    {
        KavriSensor::RemoveAllMeasurements(sensor, keep);
        Vorlan::SensorEventArgs args(sensor);
        // Raised before the sensor is stored or deleted, so handlers get a live object that is
        // already off the list.
        SensorRemoved.Raise(*this, args);
        if (keep)
            MoveSensorToRemovedList(sensor, {});
        else
            delete sensor;
        return true;
    }
    bool connected = false;
    KavriSensorVector sensors;
    // Iterates over a copy, since removing a sensor can lead to changes in mInterfaces.
    for (KavriInterface* iface : QVector<KavriInterface*>(mInterfaces))
    {
        iface->GetConnectedSensors(sensors);
        if (std::find(sensors.begin(), sensors.end(), sensor) == sensors.end())
            continue;
        connected = true;
        // An adapter leaves its host before the interface drops it from the channel.
        if (sensor->IsDigitalAdapter() && mVantixDigitalInterface != nullptr)
            mVantixDigitalInterface->RemoveAdapter(sensor);
        iface->RemoveSensor(iface->GetSensorChannel(sensor), keep, toUnconnected, channel);
    }
    if (connected)
        return true;
    // A sensor kept earlier is deleted for good when removed without keep. Asked to keep it again,
    // the method changes nothing and returns false.
    if (!keep && mRemovedSensors.erase(sensor) > 0)
    {
        delete sensor;
        return true;
    }
    return false;
}

bool KavriHardware::GetAllInterfaces(QVector<KavriInterface*>& out) const
{
    out = mInterfaces;
    return true;
}

QVector<Vorlan::IInterface*> KavriHardware::GetInterfaces() const
{
    QVector<Vorlan::IInterface*> out;
    for (KavriInterface* iface : mInterfaces)
        out.append(iface);
    return out;
}

// The order is unconnected sensors, then those of each interface in list order, then the timer
// sensor. The ID lookups return the first match, so this order decides between equal IDs.
void KavriHardware::GetAllSensors(KavriSensorVector& out) const
{
    out.clear();
    for (KavriSensor* sensor : mUnconnectedSensors)
        if (sensor != nullptr)
            out.push_back(sensor);
    KavriSensorVector connected;
    for (KavriInterface* iface : mInterfaces)
    {
        iface->GetConnectedSensors(connected);
        out.insert(out.end(), connected.begin(), connected.end());
    }
    // The member is tested directly because a query should not create the digital interface, as
    // its getter would.
    if (mKavriDigitalInterface && mKavriDigitalInterface->GetTimerSensor() != nullptr)
        out.push_back(mKavriDigitalInterface->GetTimerSensor());
}

// Leaves out the unconnected sensors and the timer sensor of the digital interface, which
// GetAllSensors includes.
void KavriHardware::GetConnectedSensors(KavriSensorVector& out) const
{
    out.clear();
    KavriSensorVector connected;
    for (KavriInterface* iface : mInterfaces)
    {
        iface->GetConnectedSensors(connected);
        for (KavriSensor* sensor : connected)
            if (sensor != nullptr)
                out.push_back(sensor);
    }
}

void KavriHardware::GetAllMeasurements(KavriMeasurementVector& out) const
{
    out.clear();
    KavriSensorVector sensors;
    GetAllSensors(sensors);
    KavriMeasurementVector own;
    for (KavriSensor* sensor : sensors)
    {
        sensor->GetMeasurements(own);
        out.insert(out.end(), own.begin(), own.end());
    }
}

Vorlan::SensorCollection KavriHardware::GetSensors() const
{
    KavriSensorVector sensors;
    GetAllSensors(sensors);
    return Vorlan::SensorCollection(sensors.begin(), sensors.end());
}

Vorlan::MeasurementCollection KavriHardware::GetMeasurements() const
{
    KavriMeasurementVector measurements;
    GetAllMeasurements(measurements);
    return Vorlan::MeasurementCollection(measurements.begin(), measurements.end());
}

// Sensors kept in the removed map are not searched, so their IDs give null.
Vorlan::ISensor* KavriHardware::GetSensor(ExperimentUID id) const
{
    KavriSensorVector sensors;
    GetAllSensors(sensors);
    for (KavriSensor* sensor : sensors)
        if (sensor->GetEUID() == id)
            return sensor;
    return nullptr;
}

Vorlan::ISensor* KavriHardware::GetSensor(int sensorID) const
{
    KavriSensorVector sensors;
    GetAllSensors(sensors);
    for (KavriSensor* sensor : sensors)
        if (sensor->GetSensorID() == sensorID)
            return sensor;
    return nullptr;
}

Vorlan::IOutput* KavriHardware::GetOutput(ExperimentUID id) const
{
    for (KavriInterface* iface : mInterfaces)
        for (KavriInterfaceChannel* channel : iface->GetChannels())
            if (KavriOutput* output = channel->GetKavriOutput())
                if (output->GetEUID() == id)
                    return output;
    return nullptr;
}

void KavriHardware::ResetUnconnectedSensorList()
{
    // Each round takes an entry off the member list, so the loop needs its own copy.
    const QVector<KavriSensor*> sensors = mUnconnectedSensors;
    for (KavriSensor* sensor : sensors)
    {
        KavriSensor::RemoveAllMeasurements(sensor, false);
        mUnconnectedSensors.removeAll(sensor);
        // The pointer leaves the list and the map before the event and the delete, so neither can
        // hand out a sensor that is about to go.
        mRemovedSensors.erase(sensor);
        Vorlan::SensorEventArgs args(sensor);
        SensorRemoved.Raise(*this, args);
        delete sensor;
    }
}

void KavriHardware::ResetRemovedInterfaceList()
{
    // Takes one entry at a time instead of iterating, so handlers may change the list during the
    // loop.
    while (!mRemovedInterfaces.isEmpty())
    {
        KavriInterface* iface = mRemovedInterfaces.takeFirst();
        iface->ResetInterface();
        // RemoveInterfaceCore raised this event with true when the interface was unlisted. Here it
        // carries false, and types from WirelessRangeFirst upwards raise nothing.
        if (iface->GetType() < ZData::InterfaceType::WirelessRangeFirst)
            RaiseInterfaceRemoved(iface, false);
        delete iface;
    }
}

void KavriHardware::ResetRemovedSensorList()
{
    std::map<KavriSensor*, Vorlan::InterfaceChannelCollection> sensors;
    // Swapped into a local map, so the member is already empty while the sensors are being
    // deleted.
    sensors.swap(mRemovedSensors);
    mRemovedAdapterPositions.clear();
    for (auto& entry : sensors)
        delete entry.first;
}

void KavriHardware::RaiseInterfaceEvent(ZEvent<Vorlan::IVorlan&, Vorlan::InterfaceEventArgs&>& event,
                                        KavriInterface* iface)
{
    // The arguments live on the stack for this one call, so handlers must not keep a reference to
    // them.
    Vorlan::InterfaceEventArgs args(iface);
    event.Raise(*this, args);
}

void KavriHardware::RaiseInterfaceRemoved(KavriInterface* iface, bool flag)
{
    Vorlan::InterfaceRemovedEventArgs args(iface, flag);
    InterfaceRemoved.Raise(*this, args);
}

// The sensors are collected before the first event, so a handler that changes the channels does
// not disturb the loop.
void KavriHardware::RaiseForSensors(KavriInterface* iface,
                                    ZEvent<Vorlan::IVorlan&, Vorlan::SensorEventArgs&>& event)
{
    KavriSensorVector sensors;
    iface->GetConnectedSensors(sensors);
    for (KavriSensor* sensor : sensors)
    {
        Vorlan::SensorEventArgs args(sensor);
        event.Raise(*this, args);
    }
}
