/*
 * Creates sensors from datasheets and moves them between interface channels, the unconnected list
 * and the removed list. A new sensor starts in mUnconnectedSensors; one removed for a possible
 * undo waits in mRemovedSensors with its channels until it is restored or deleted. Digital
 * adapters are also attached to the Vantix digital interface, and their positions there are
 * remembered across a removal. mSensor33002, mOpenedDigitalAdapters and mRemovedAdapterPositions
 * refer to sensors without owning them, so they must be cleared when a sensor goes away.
 * ResetVorlan tears the whole state down in a fixed order.
 */
#include "DatasheetManager.h"
#include "KavriDigitalInterface.h"
#include "KavriHardware.h"
#include "SensorNumberFactory.h"
#include "VantixDigitalInterface.h"
#include <QDomDocument>

namespace
{
constexpr int kOlderSerialTypeA = 9;
constexpr int kOlderSerialTypeB = 10;
// Interfaces with a type below this are reset and detached from their drivers before ResetVorlan
// deletes them.
constexpr int kWiredTypeLimit = 1024;

bool InWirelessFamily(int sensorID)
{
    // Both ranges include their ends: 21010 and 21030 belong, while 21011 to 21029 do not.
    return (sensorID >= 21001 && sensorID <= 21010) || (sensorID >= 21030 && sensorID <= 21035);
}
// A restored adapter takes back the position it had when it was removed, else the first free one.
void ReturnAdapterToHost(VantixDigitalInterface* host, std::map<KavriSensor*, int>& positions,
                         KavriSensor* adapter)
{
    auto position = positions.find(adapter);
    if (position == positions.end())
    {
        host->AddAdapter(adapter, 0);
        return;
    }
    // The position is copied before the erase destroys it. Erasing makes the entry good for one
    // restore, so a stale position is not applied later.
    const int p = position->second;
    positions.erase(position);
    host->AddAdapterAtPosition(adapter, p);
}
} // namespace

// Returns null when the id has no datasheet. Otherwise the filled element goes to the other
// overload, and the caller receives a sensor that is on no list yet.
KavriSensor* KavriHardware::CreateSensor(int id)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Sensor"));
    document.appendChild(element);
    if (!DatasheetManager::instance()->GetDatasheet(id, element))
        return nullptr;
    return CreateSensor(element);
}

KavriSensor* KavriHardware::CreateSensor(QDomElement& element)
{
    // The smart pointer frees the sensor if the datasheet cannot be used; release() hands
    // ownership to the caller on success.
    auto sensor = std::make_unique<KavriSensor>(this);
    if (!sensor->BuildFromDatasheet(element))
        return nullptr;
    // A plain pointer that does not own the sensor. ForgetSensor and ResetVorlan clear it, and a
    // later sensor with this ID replaces it.
    if (sensor->GetSensorID() == kSensor33002)
        mSensor33002 = sensor.get();
    return sensor.release();
}

// The element supplies the ID, but the sensor is built from its datasheet; Open then applies the
// element itself. The events come last, when the sensor is opened and listed.
Vorlan::ISensor* KavriHardware::AddSensor(QDomElement& element)
{
    KavriSensor* sensor = CreateSensor(element.attribute(QStringLiteral("ID")).toInt());
    if (sensor == nullptr)
        return nullptr;
    if (sensor->IsDigitalAdapter())
        GetVantixDigitalInterface(true)->AddAdapter(sensor, -1);
    sensor->Open(element);
    AddUnconnectedSensor(sensor);
    sensor->SendSensorAndMeasurementAddedEvents();
    return sensor;
}

Vorlan::ISensor* KavriHardware::AddUnconnectedSensor(int id)
{
    KavriSensor* sensor = CreateSensor(id);
    if (sensor == nullptr)
        return nullptr;
    if (sensor->IsDigitalAdapter())
        GetVantixDigitalInterface(true)->AddAdapter(sensor, -1);
    AddUnconnectedSensor(sensor);
    sensor->SendSensorAndMeasurementAddedEvents();
    return sensor;
}

Vorlan::ISensor* KavriHardware::AddSensor(int id)
{
    return AddUnconnectedSensor(id);
}

bool KavriHardware::RemoveUnconnectedSensor(KavriSensor* sensor)
{
    return mUnconnectedSensors.removeOne(sensor);
}

// The sensor found is taken off the list as well as returned, so the caller must place or delete
// it. The analog adapter ID also matches any Vexo analog sensor.
KavriSensor* KavriHardware::RemoveUnconnectedSensor(int id)
{
    for (int i = 0; i < mUnconnectedSensors.size(); ++i)
    {
        KavriSensor* sensor = mUnconnectedSensors[i];
        if (sensor == nullptr)
            continue;
        if (sensor->GetSensorID() == id ||
            (id == KavriSensor::kAnalogAdapterID && sensor->IsVexoAnalogSensor()))
        {
            mUnconnectedSensors.remove(i);
            return sensor;
        }
    }
    return nullptr;
}

// Despite being a lookup by name, this removes the match from the unconnected list. For
// kWirelessFamilyID a sensor 21005 or 21033 matches, while 21020 does not.
KavriSensor* KavriHardware::FindDisconnectedSensor(int id)
{
    for (int i = 0; i < mUnconnectedSensors.size(); ++i)
    {
        KavriSensor* sensor = mUnconnectedSensors[i];
        if (sensor == nullptr)
            continue;
        if (sensor->GetSensorID() == id ||
            (id == kWirelessFamilyID && InWirelessFamily(sensor->GetSensorID())))
        {
            mUnconnectedSensors.remove(i);
            return sensor;
        }
    }
    return nullptr;
}

bool KavriHardware::DisconnectSensor(Vorlan::ISensor* removed, bool keep, Vorlan::IInterfaceChannel* channel)
{
    auto* sensor = dynamic_cast<KavriSensor*>(removed);
    // The event is raised before the removal, while the sensor is still in place for the handlers.
    // A sensor that is not connected is removed without it.
    if (sensor != nullptr && sensor->IsSensorConnected())
    {
        sensor->SetMarkedAsDisconnected(true);
        Vorlan::SensorEventArgs args(sensor);
        SensorDisconnected.Raise(*this, args);
    }
    return RemoveSensor(removed, keep, true, channel);
}

bool KavriHardware::RemoveSensor(Vorlan::ISensor* sensor, bool keep, Vorlan::IInterfaceChannel* channel)
{
    return RemoveSensor(sensor, keep, false, channel);
}

// Searches the interface channels for a sensor that is still assigned but no longer connected. The
// two indices are written just on a match and suit RemoveDisconnectedSensor, as long as neither
// the interface list nor the channels change in between.
KavriSensor* KavriHardware::FindDisconnectedSensorMatch(int id, int& interfaceIndex, int& channelIndex)
{
    for (int i = 0; i < mInterfaces.size(); ++i)
    {
        KavriInterface* iface = mInterfaces[i];
        if (iface == nullptr)
            continue;
        const bool vantix = iface->IsVantixInterface();
        const KavriInterfaceChannels& channels = iface->GetChannels();
        for (size_t j = 0; j < channels.size(); ++j)
        {
            KavriSensor* sensor = channels[j]->GetKavriSensor();
            if (sensor == nullptr || sensor->IsSensorConnected())
                continue;
            // The analog adapter ID stands for any Vexo analog sensor, but here only on a Vantix
            // interface.
            const bool analogAdapter =
                id == KavriSensor::kAnalogAdapterID && sensor->IsVexoAnalogSensor() && vantix;
            if (analogAdapter || sensor->GetSensorID() == id)
            {
                interfaceIndex = i;
                channelIndex = static_cast<int>(j);
                return sensor;
            }
        }
    }
    return nullptr;
}

void KavriHardware::RemoveDisconnectedSensor(int interfaceIndex, int channelIndex)
{
    // Indices out of range are ignored, so a result that no longer fits the lists does no harm
    // here.
    if (interfaceIndex < 0 || interfaceIndex >= mInterfaces.size() || mInterfaces[interfaceIndex] == nullptr)
        return;
    const KavriInterfaceChannels& channels = mInterfaces[interfaceIndex]->GetChannels();
    if (channelIndex >= 0 && channelIndex < static_cast<int>(channels.size()))
        channels[channelIndex]->ClearSensorDirect();
}

void KavriHardware::FindAndRemoveDisconnectedInterfaces()
{
    // The index advances only past an interface that stays. After a removal the next one slides
    // into slot i: taking B out of A, B, C puts C at index 1, which must be looked at next.
    for (int i = 0; i < mInterfaces.size();)
    {
        KavriInterface* iface = mInterfaces[i];
        if (iface == nullptr || iface == mVantixDigitalInterface || iface->IsConnectedToHardware() ||
            iface->KeepDisconnectedInterface())
        {
            ++i;
            continue;
        }
        // The interface leaves the list before the ID strings are rebuilt, so they cover just the
        // remaining ones. It is released after the event because handlers receive its pointer.
        mInterfaces.remove(i);
        GenerateUniqueInterfaceIDStrings();
        RaiseInterfaceRemoved(iface, true);
        ReleaseInterface(iface);
    }
}

bool KavriHardware::MoveSensorToRemovedList(KavriSensor* sensor,
                                            const Vorlan::InterfaceChannelCollection& channels)
{
    // A repeated call replaces the stored channels. An empty collection makes RestoreSensor return
    // the sensor to the unconnected list instead of to an interface.
    mRemovedSensors[sensor] = channels;
    return true;
}

bool KavriHardware::RemoveSensorFromRemovedList(KavriSensor* sensor)
{
    // Only the entry is erased; the sensor itself is not deleted.
    return mRemovedSensors.erase(sensor) > 0;
}

// Drops the references that do not own the sensor. The position map is keyed by address, so a
// leftover entry could be matched to a new sensor allocated at the same place.
void KavriHardware::ForgetSensor(KavriSensor* sensor)
{
    if (mSensor33002 == sensor)
        mSensor33002 = nullptr;
    mOpenedDigitalAdapters.removeAll(sensor);
    mRemovedAdapterPositions.erase(sensor);
}

// Puts a sensor back where mRemovedSensors says it was. A sensor without an entry there is
// refused.
bool KavriHardware::RestoreSensor(Vorlan::ISensor* restored)
{
    auto* sensor = dynamic_cast<KavriSensor*>(restored);
    if (sensor == nullptr)
        return false;
    mUnconnectedSensors.removeAll(sensor);
    auto entry = mRemovedSensors.find(sensor);
    if (entry == mRemovedSensors.end())
        return false;
    if (sensor->IsDigitalAdapter())
        sensor->SetRemoved(false);
    KavriInterface* iface = sensor->GetKavriInterface();
    // The channels are copied because erasing the entry destroys the stored collection.
    const Vorlan::InterfaceChannelCollection channels = entry->second;
    mRemovedSensors.erase(entry);
    if (iface == nullptr || channels.isEmpty())
    {
        sensor->RestoreAllMeasurements();
        mUnconnectedSensors.append(sensor);
    }
    else
    {
        iface->RestoreSensor(sensor, channels);
        if (sensor->IsDigitalAdapter())
            ReturnAdapterToHost(GetVantixDigitalInterface(true), mRemovedAdapterPositions, sensor);
    }
    if (SensorRestored.HasDelegates())
    {
        Vorlan::SensorEventArgs args(sensor);
        SensorRestored.Raise(*this, args);
    }
    return true;
}

// Restores to a place chosen by the caller and does not consult mRemovedSensors, unlike the
// overload above.
bool KavriHardware::RestoreSensor(Vorlan::ISensor* restored, Vorlan::IInterface* target,
                                  Vorlan::InterfaceChannelCollection channels)
{
    // A sensor that already sits on a channel and is physically connected must not be placed a
    // second time.
    for (KavriInterface* iface : mInterfaces)
        for (Vorlan::IInterfaceChannel* channel : iface->Channels())
            if (channel->GetSensor() == restored)
                if (auto* placed = dynamic_cast<KavriSensor*>(restored))
                    if (placed->IsVantixSensorPhysicallyConnected())
                        return false;
    auto* sensor = dynamic_cast<KavriSensor*>(restored);
    if (sensor == nullptr)
        return false;
    auto* iface = dynamic_cast<KavriInterface*>(target);
    // Without a usable target the sensor is kept in the unconnected list, at most once. False then
    // means that it is on no channel, not that it was lost.
    if (iface == nullptr || channels.isEmpty())
    {
        sensor->RestoreAllMeasurements();
        if (!mUnconnectedSensors.contains(sensor))
            mUnconnectedSensors.append(sensor);
        return false;
    }
    // Both states are read before the restore: the first decides whether SensorConnected is raised
    // at the end, the second whether a failed restore must put the sensor back on the unconnected
    // list.
    const bool wasMarked = sensor->IsSensorMarkedAsDisconnected();
    const bool wasUnconnected = mUnconnectedSensors.removeAll(sensor) > 0;
    const bool ok = iface->RestoreSensor(sensor, channels);
    if (wasUnconnected && !ok)
        mUnconnectedSensors.append(sensor);
    if (sensor->GetSensorID() == kRestoredDigitalAdapterID)
        ReturnAdapterToHost(GetVantixDigitalInterface(true), mRemovedAdapterPositions, sensor);
    if (!ok)
        return false;
    // Covers an entry that was added while the restore ran.
    mUnconnectedSensors.removeAll(sensor);
    if (SensorRestored.HasDelegates())
    {
        Vorlan::SensorEventArgs args(sensor);
        SensorRestored.Raise(*this, args);
    }
    if (wasMarked)
    {
        sensor->SetMarkedAsDisconnected(false);
        if (sensor->IsSensorConnected())
        {
            Vorlan::SensorEventArgs args(sensor);
            SensorConnected.Raise(*this, args);
        }
    }
    return true;
}

bool KavriHardware::DeleteRemovedSensor(ExperimentUID uid)
{
    for (auto entry = mRemovedSensors.begin(); entry != mRemovedSensors.end(); ++entry)
    {
        KavriSensor* sensor = entry->first;
        if (sensor->GetEUID() != uid)
            continue;
        // The adapter is detached from its host and the event raised while the sensor still
        // exists, since both use its pointer.
        if (sensor->GetSensorID() == kRestoredDigitalAdapterID)
        {
            RemoveDigitalAdapter(sensor);
            Vorlan::SensorEventArgs args(sensor);
            SensorRemoved.Raise(*this, args);
        }
        // Erasing invalidates the iterator, which is harmless because the method returns without
        // continuing the loop.
        mRemovedSensors.erase(entry);
        delete sensor;
        return true;
    }
    return false;
}

// A connected sensor is taken off the interfaces that report it. One that is not connected is
// deleted, provided keep is false and it is on the removed list.
bool KavriHardware::RemoveSensorAndClearAllChannels(Vorlan::ISensor* removed, bool keep)
{
    KavriSensorVector connected;
    GetConnectedSensors(connected);
    if (std::find(connected.begin(), connected.end(), removed) != connected.end())
    {
        auto* sensor = dynamic_cast<KavriSensor*>(removed);
        // The loop runs over a copy because removing a sensor may change mInterfaces.
        for (KavriInterface* iface : QVector<KavriInterface*>(mInterfaces))
        {
            KavriSensorVector own;
            iface->GetConnectedSensors(own);
            if (std::find(own.begin(), own.end(), removed) == own.end())
                continue;
            if (sensor == nullptr)
                return false;
            if (sensor->IsDigitalAdapter())
            {
                VantixDigitalInterface* host = GetVantixDigitalInterface(true);
                // The index has to be read before RemoveAdapter takes the adapter out;
                // ReturnAdapterToHost uses it to restore the same position.
                mRemovedAdapterPositions[sensor] = host->GetAdapterIndex(sensor);
                host->RemoveAdapter(sensor);
            }
            iface->RemoveSensorAndClearAllChannels(iface->GetSensorChannel(sensor), keep);
        }
        return true;
    }
    if (removed == nullptr || keep)
        return false;
    auto* sensor = dynamic_cast<KavriSensor*>(removed);
    // The erase doubles as an ownership test: a sensor that was not on the removed list is not
    // deleted here.
    if (sensor == nullptr || mRemovedSensors.erase(sensor) == 0)
        return false;
    delete sensor;
    return true;
}

// Unlike RemoveSensorAndClearAllChannels, this does not remember the adapter's position, so a
// later restore would use the first free one.
bool KavriHardware::RemoveDigitalAdapter(Vorlan::ISensor* removed)
{
    auto* sensor = dynamic_cast<KavriSensor*>(removed);
    if (sensor == nullptr)
        return false;
    for (KavriInterface* iface : mInterfaces)
    {
        if (iface == nullptr || iface->GetType() != VantixDigitalInterface::kType)
            continue;
        auto* host = dynamic_cast<VantixDigitalInterface*>(iface);
        // The first interface of this type decides the result; an index of -1 means the adapter is
        // not attached to it.
        if (host == nullptr || host->GetAdapterIndex(sensor) == -1)
            return false;
        host->RemoveAdapter(sensor);
        return true;
    }
    return false;
}

bool KavriHardware::RemoveTimersFromDigitalAdapter(Vorlan::IInterfaceChannel* channel)
{
    VantixDigitalInterface* host = mVantixDigitalInterface;
    if (channel == nullptr || host == nullptr || channel->GetInterface() == nullptr)
        return false;
    auto* sensor = dynamic_cast<KavriSensor*>(channel->GetSensor());
    if (sensor == nullptr)
        return false;
    host->RemoveTimersForDigitalAdapter(sensor);
    return true;
}

void KavriHardware::OnAdapterOpened(KavriSensor* sensor)
{
    mOpenedDigitalAdapters.append(sensor);
}

// Returns null when no Vantix digital interface is listed; one is not created for the request.
Vorlan::IInterfaceChannel* KavriHardware::GetFreeDigitalAdapterChannel()
{
    for (KavriInterface* iface : mInterfaces)
        if (iface != nullptr && iface->GetType() == VantixDigitalInterface::kType)
            if (auto* host = dynamic_cast<VantixDigitalInterface*>(iface))
                return host->GetFreeChannel();
    return nullptr;
}

// Returns a collection because a sensor may occupy several channels. A null sensor matches the
// channels that have none.
Vorlan::InterfaceChannelCollection KavriHardware::FindSensorChannel(Vorlan::ISensor* sensor)
{
    Vorlan::InterfaceChannelCollection out;
    for (KavriInterface* iface : mInterfaces)
        for (Vorlan::IInterfaceChannel* channel : iface->Channels())
            if (channel->GetSensor() == sensor)
                out.append(channel);
    return out;
}

Vorlan::InterfaceChannelCollection KavriHardware::FindSensorChannel(int id)
{
    Vorlan::InterfaceChannelCollection out;
    for (KavriInterface* iface : mInterfaces)
        for (Vorlan::IInterfaceChannel* channel : iface->Channels())
            if (Vorlan::ISensor* sensor = channel->GetSensor())
                if (sensor->GetSensorID() == id)
                    out.append(channel);
    return out;
}

// Finds the first channel of the given type that holds no sensor and no digital probe, has an ID
// tag and is not an expansion port. The search follows interface order, then channel order.
Vorlan::IInterfaceChannel* KavriHardware::GetFreeInterfacePort(Vorlan::ChannelType::Enum type)
{
    constexpr int kNoPortType = 5;
    if (type == kNoPortType)
        return nullptr;
    for (KavriInterface* iface : mInterfaces)
    {
        if (iface == nullptr)
            continue;
        for (KavriInterfaceChannel* channel : iface->GetChannels())
        {
            if (channel == nullptr || channel->GetKavriSensor() != nullptr ||
                channel->GetDigitalProbeID() != 0 || channel->GetChannelType() != type ||
                !channel->HasIDTag() || channel->IsVelkanExpansionPortChannel())
                continue;
            if (type == Vorlan::ChannelType::VexoAnalog && channel->IsAnalogMinMaxVoltageChannel())
                continue;
            return channel;
        }
    }
    return nullptr;
}

bool KavriHardware::CheckDuplicateSensorName(const QString& name)
{
    return SensorNumberFactory::Instance()->SensorNameUsed(name);
}

bool KavriHardware::CheckForDuplicateSensors(const int& id)
{
    KavriSensorVector sensors;
    GetConnectedSensors(sensors);
    int count = 0;
    // The counter rises just on a matching ID, and the search ends at the second match.
    for (KavriSensor* sensor : sensors)
        if (sensor->GetSensorID() == id && ++count >= 2)
            return true;
    return false;
}

void KavriHardware::OnSensorAddedOrRemoved()
{
    // Offsets are recomputed first, so interfaces are notified with the new stagger in place.
    StaggerInterferingSensors();
    // A copy is walked in case a notified interface changes the list.
    for (KavriInterface* iface : QVector<KavriInterface*>(mInterfaces))
        iface->OnSensorAddedOrRemoved();
}

// The result tells whether the name was there before: the first registration returns false and a
// repeat returns true.
bool KavriHardware::RegisterCalibratableDevice(const QString& name)
{
    if (mCalibratableDevices.contains(name))
        return true;
    mCalibratableDevices.append(name);
    return false;
}

bool KavriHardware::UnregisterCalibratableDevice(const QString& name)
{
    return mCalibratableDevices.removeOne(name);
}

bool KavriHardware::IsCalibratableDeviceRegistered(const QString& name) const
{
    return mCalibratableDevices.contains(name);
}

// Returns the hardware object to its starting state. Sampling stops first, then the interfaces go,
// followed by the removed and pending lists, the drivers and the scanners. VorlanReset is raised
// after any older serial interface has been added again, so listeners see the final arrangement.
void KavriHardware::ResetVorlan()
{
    if (mIsSampling)
        StopSampling(false, false);
    mTriggerState.HardReset();
    DeleteVantixDigitalInterface();
    ResetUnconnectedSensorList();
    // Marks the teardown for as long as the loop below deletes interfaces.
    mRemovingAllInterfaces = true;
    // The registered names are saved here and written back as the last step, so changes made to
    // them during the reset do not last.
    const QStringList calibratable = mCalibratableDevices;
    // Walking backwards means that remove(i) does not shift entries still to be visited.
    for (int i = mInterfaces.size() - 1; i >= 0; --i)
    {
        KavriInterface* iface = mInterfaces[i];
        if (iface != nullptr && iface->GetType() < kWiredTypeLimit)
        {
            // Handlers are told while the interface is intact. The drivers are detached before the
            // delete because they are dealt with separately, in ResetUsbDrivers further down for
            // the USB ones.
            RaiseInterfaceRemoved(iface, false);
            iface->ResetInterface();
            iface->SetUsbDriver(nullptr);
            iface->SetSerialDriver(nullptr);
        }
        mInterfaces.remove(i);
        delete iface;
    }
    mRemovingAllInterfaces = false;
    ResetRemovedInterfaceList();
    DeleteInterfacesAwaitingDeletion();
    mKavriDigitalInterface.reset();
    ResetRemovedSensorList();
    ResetRemovedOutputList();
    ResetUsbDrivers();
    ResetBLEScanners();
    mInterfaces.clear();
    ResetUnconnectedDigitalTimerChannels();
    // The ID-33002 sensor went with the list or channel that owned it.
    mSensor33002 = nullptr;
    // If the last interface type was 9 or 10, one of that type is requested again; for other types
    // the list stays empty at this point.
    if (mLastInterfaceType == kOlderSerialTypeA || mLastInterfaceType == kOlderSerialTypeB)
        AddInterface(mLastInterfaceType, ZData::InterfaceSubType::None);
    VorlanReset.Raise(*this);
    if (mOnBoardSensorTimer)
        mOnBoardSensorTimer->Start();
    mCalibratableDevices = calibratable;
}
