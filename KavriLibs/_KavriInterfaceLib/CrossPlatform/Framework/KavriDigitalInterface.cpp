/*
 * Keeps custom digital timers as measurements of one timer sensor, made on first use by
 * CreateCustomTimer or afresh by Open. ProcessData offers a digital event to the sensor on the
 * event's channel and then to that timer sensor. Digital channels are also told which timers use
 * them, so ForgetTimersOnChannels has to run before the timer sensor is destroyed. Channel and
 * photogate queries walk the manager's interface list on each call and keep no cache. Save and
 * Open tie a timer's events to channels by channel ID, so the interfaces must have their channels
 * before Open runs.
 */
#include "KavriDigitalInterface.h"
#include "DigitalEventDetector.h"
#include "ICustomTimer.h"
#include "IInterfaceHardware.h"
#include "KavriInterfaceChannel.h"
#include "KavriMacroCustomTimer.h"
#include "MeasurementEventArgs.h"
#include "SensorEventArgs.h"
#include "VantixDigitalInterface.h"
#include <QDomElement>
#include <algorithm>

namespace
{
// Guards the cast in OpenMeasurementEvents: a number read from a document becomes an EventType
// only if it is one of these four kinds.
bool IsEventKind(int kind)
{
    switch (kind)
    {
    case Vorlan::DigitalTimer::AnyKind:
    case Vorlan::DigitalTimer::Blocked:
    case Vorlan::DigitalTimer::Unblocked:
    case Vorlan::DigitalTimer::ValueEvent:
        return true;
    default:
        return false;
    }
}

bool IsDigitalChannel(Vorlan::IInterfaceChannel* channel)
{
    return channel->GetChannelType() == Vorlan::ChannelType::VexoDigital;
}

// A channel counts only if it is digital and its probe ID is in the photogate list, so a listed
// probe ID on another type of channel adds nothing.
int CountPhotogateChannels(const KavriInterfaceChannels& channels)
{
    return static_cast<int>(std::count_if(channels.begin(), channels.end(),
                                          [](KavriInterfaceChannel* channel)
                                          {
                                              return IsDigitalChannel(channel) &&
                                                     KavriDigitalInterface::IsPhotogateProbeID(
                                                         channel->GetDigitalProbeID());
                                          }));
}

// A null manager gives an empty list, so callers can loop over the result without a check of their
// own.
QVector<KavriInterface*> ManagerInterfaces(IInterfaceHardware* hardware)
{
    QVector<KavriInterface*> interfaces;
    if (hardware != nullptr)
        hardware->GetAllInterfaces(interfaces);
    return interfaces;
}
} // namespace

// The body runs before the members are destroyed, so the timer sensor still exists here and its
// timers can be listed and taken off the channels. The manager must still be able to list its
// interfaces at this point.
KavriDigitalInterface::~KavriDigitalInterface()
{
    ForgetTimersOnChannels();
}

void KavriDigitalInterface::ForgetTimersOnChannels()
{
    // The timers are gathered first, so with none of them the walk over the interfaces is skipped.
    // Otherwise each timer is taken off each digital channel, whether or not one of its events is
    // bound there.
    const QVector<Vorlan::ICustomTimer*> timers = GetCustomTimers();
    if (timers.isEmpty())
        return;
    for (Vorlan::IInterfaceChannel* channel : GetAllDigitalChannels())
        for (Vorlan::ICustomTimer* timer : timers)
            channel->RemoveCustomTimerMeasurement(timer);
}

void KavriDigitalInterface::DiscardTimerSensor()
{
    if (!mTimerSensor)
        return;
    // The order matters: channels drop their timers while these can still be listed, then the
    // measurements go, then SensorRemoved is raised while the sensor object still exists for its
    // listeners, and only after ForgetSensor is the object freed.
    ForgetTimersOnChannels();
    KavriSensor::RemoveAllMeasurements(mTimerSensor.get(), false);
    if (IInterfaceHardware* hardware = mHardware)
    {
        Vorlan::SensorEventArgs args(mTimerSensor.get());
        hardware->SensorRemoved.Raise(*hardware, args);
        hardware->ForgetSensor(mTimerSensor.get());
    }
    mTimerSensor.reset();
}

bool KavriDigitalInterface::IsPhotogateProbeID(int probeID)
{
    return std::find(std::begin(kPhotogateProbeIDs), std::end(kPhotogateProbeIDs), probeID) !=
           std::end(kPhotogateProbeIDs);
}

Vorlan::SensorCollection KavriDigitalInterface::GetUserTimers()
{
    Vorlan::SensorCollection out;
    IInterfaceHardware* hardware = mHardware;
    if (hardware == nullptr)
        return out;
    KavriSensorVector sensors;
    hardware->GetAllSensors(sensors);
    // Both the digital-counter and photogate-timer kinds qualify. The timer sensor is left out by
    // its ID, since its timers are reported by GetCustomTimers, and the contains test keeps a
    // sensor the manager lists twice from appearing twice.
    for (KavriSensor* sensor : sensors)
        if ((sensor->IsDigitalCounter() || sensor->IsPhotogateTimer()) &&
            sensor->GetSensorID() != kTimerSensorID && !out.contains(sensor))
            out.append(sensor);
    return out;
}

// Gives null for a null measurement and for one whose macro is missing or of another kind, so
// callers use it both as the conversion and as the test for a custom timer.
Vorlan::ICustomTimer* KavriDigitalInterface::CustomTimerOf(KavriMeasurement* measurement)
{
    if (measurement == nullptr)
        return nullptr;
    return dynamic_cast<KavriMacroCustomTimer*>(measurement->GetMacro());
}

QVector<Vorlan::ICustomTimer*> KavriDigitalInterface::GetCustomTimers()
{
    QVector<Vorlan::ICustomTimer*> out;
    if (!mTimerSensor)
        return out;
    KavriMeasurementVector measurements;
    mTimerSensor->GetMeasurements(measurements);
    for (KavriMeasurement* measurement : measurements)
        if (Vorlan::ICustomTimer* timer = CustomTimerOf(measurement))
            out.append(timer);
    return out;
}

// With announce false no SensorAdded is raised, which lets Open fill the sensor before listeners
// hear of it. The reset below frees any earlier sensor without taking its timers off the channels,
// so callers make sure there is none: CreateCustomTimer tests for it and Open calls
// DiscardTimerSensor.
bool KavriDigitalInterface::CreateTimerSensor(bool announce)
{
    IInterfaceHardware* hardware = mHardware;
    if (hardware == nullptr)
        return false;
    mTimerSensor.reset(hardware->CreateSensor(kTimerSensorID));
    if (!mTimerSensor)
        return false;
    if (announce)
    {
        Vorlan::SensorEventArgs args(mTimerSensor.get());
        hardware->SensorAdded.Raise(*hardware, args);
    }
    return true;
}

// Goes from the timer to its measurement's ID and looks that ID up in the timer sensor, so the
// result belongs to this object's own sensor. A null timer, a missing sensor or a timer without a
// measurement gives null.
KavriMeasurement* KavriDigitalInterface::FindTimerMeasurement(Vorlan::ICustomTimer* timer) const
{
    if (timer == nullptr || !mTimerSensor || timer->GetMeasurement() == nullptr)
        return nullptr;
    return mTimerSensor->FindMeasurement(timer->GetMeasurement()->GetMeasurementID());
}

Vorlan::ICustomTimer* KavriDigitalInterface::CreateCustomTimer(const QString& definition)
{
    // The first timer brings the timer sensor into being and announces it; later ones reuse it.
    // Without a manager no sensor can be made and the call gives null.
    if (!mTimerSensor && !CreateTimerSensor(true))
        return nullptr;
    return CustomTimerOf(mTimerSensor->CreateCustomTimerMeasurement(definition, true));
}

bool KavriDigitalInterface::RemoveCustomTimer(Vorlan::ICustomTimer* timer, bool keepForUndo)
{
    KavriMeasurement* measurement = FindTimerMeasurement(timer);
    if (measurement == nullptr)
        return false;
    return mTimerSensor->RemoveCustomTimerMeasurement(measurement, keepForUndo);
}

bool KavriDigitalInterface::RestoreCustomTimer(Vorlan::ICustomTimer* timer)
{
    KavriMeasurement* measurement = FindTimerMeasurement(timer);
    if (measurement == nullptr)
        return false;
    return mTimerSensor->RestoreCustomTimerMeasurement(measurement);
}

// The result follows the manager's interface order and, within an interface, its channel order.
Vorlan::InterfaceChannelCollection KavriDigitalInterface::GetAllDigitalChannels()
{
    Vorlan::InterfaceChannelCollection out;
    for (KavriInterface* iface : ManagerInterfaces(mHardware))
        for (KavriInterfaceChannel* channel : iface->GetChannels())
            if (IsDigitalChannel(channel))
                out.append(channel);
    return out;
}

// Stricter than NumPhotogates: a lone probe 21022 makes the count 1 but does not make this true.
// On the other hand, a sensor in the photogate group on a digital channel is enough here, though
// the count looks only at probe IDs.
bool KavriDigitalInterface::HasPhotogates()
{
    for (KavriInterface* iface : ManagerInterfaces(mHardware))
        for (KavriInterfaceChannel* channel : iface->GetChannels())
        {
            if (!IsDigitalChannel(channel))
                continue;
            const int probe = channel->GetDigitalProbeID();
            if (IsPhotogateProbeID(probe) && probe != kCountOnlyPhotogateProbeID)
                return true;
            KavriSensor* sensor = channel->GetKavriSensor();
            if (sensor != nullptr && sensor->IsInGroup(KavriSensor::kPhotogateGroup))
                return true;
        }
    return false;
}

int KavriDigitalInterface::NumPhotogates()
{
    int count = 0;
    for (KavriInterface* iface : ManagerInterfaces(mHardware))
        count += CountPhotogateChannels(iface->GetChannels());
    return count;
}

// With adapters included, photogates plugged into a digital adapter on this interface are added to
// its own: two on its ports and one on the adapter give 3. An interface that is not a
// KavriInterface gives 0.
int KavriDigitalInterface::NumInterfacePhotogates(Vorlan::IInterface* iface, bool includeAdapters)
{
    auto* kavri = dynamic_cast<KavriInterface*>(iface);
    if (kavri == nullptr)
        return 0;
    int count = CountPhotogateChannels(kavri->GetChannels());
    if (!includeAdapters)
        return count;
    IInterfaceHardware* hardware = mHardware;
    // The adapter's channels are reached through this host object, so without a manager or a host
    // only the interface's own count can be given.
    VantixDigitalInterface* host = hardware != nullptr ? hardware->GetVantixDigitalInterface(false) : nullptr;
    if (host == nullptr)
        return count;
    for (KavriInterfaceChannel* channel : kavri->GetChannels())
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor != nullptr && sensor->GetSensorID() == IInterfaceHardware::kRestoredDigitalAdapterID)
            count += CountPhotogateChannels(host->GetChannelsForDigitalAdapter(sensor));
    }
    return count;
}

bool KavriDigitalInterface::ProcessData(DigitalEventRecord& record)
{
    // The timer sensor is given the event even when the channel is of another class or carries no
    // sensor, because a custom timer can have events bound to several channels.
    if (auto* channel = dynamic_cast<KavriInterfaceChannel*>(record.channel))
        if (KavriSensor* sensor = channel->GetKavriSensor())
            sensor->ProcessDigitalEvent(record);
    if (mTimerSensor)
        mTimerSensor->ProcessDigitalEvent(record);
    return true;
}

void KavriDigitalInterface::UpdateCustomTimerMeasurementValidity()
{
    IInterfaceHardware* hardware = mHardware;
    for (Vorlan::ICustomTimer* timer : GetCustomTimers())
    {
        bool valid = true;
        // One failing port is enough to make the timer invalid, and the loop then stops. A timer
        // without events, or with events that have no bound channel, stays valid.
        for (int i = 0; i < timer->GetNumEvents() && valid; ++i)
        {
            Vorlan::IInterfaceChannel* channel = nullptr;
            Vorlan::DigitalTimer::EventType kind{};
            if (!timer->GetEvent(i, channel, kind))
                continue;
            auto* kavri = dynamic_cast<KavriInterfaceChannel*>(channel);
            if (kavri == nullptr)
                continue;
            // Only a channel with plug detection can report a missing sensor; for the others just
            // the owner's connection counts.
            if (kavri->HasPlugDetect() && !kavri->IsSensorDetected())
                valid = false;
            KavriInterface* owner = kavri->GetKavriInterface();
            if (owner != nullptr && !owner->IsConnectedToHardware())
                valid = false;
        }
        // The cast relies on GetCustomTimers, which takes its timers from KavriMeasurement
        // objects.
        auto* measurement = static_cast<KavriMeasurement*>(timer->GetMeasurement());
        measurement->SetValid(valid);
        // The flag is set even without a manager; only the event is dropped. With one, an event is
        // raised on each call, whether or not the flag changed.
        if (hardware == nullptr)
            continue;
        Vorlan::MeasurementEventArgs args(measurement);
        if (valid)
            hardware->MeasurementValid.Raise(*hardware, args);
        else
            hardware->MeasurementInvalid.Raise(*hardware, args);
    }
}

// Searches the tests of each timer's detector and compares channels by pointer. A measurement that
// passes the CustomTimerOf test surely has a macro, which is why GetMacro is used below without a
// null check.
bool KavriDigitalInterface::IsChannelUsedByCustomTimer(Vorlan::IInterfaceChannel* channel) const
{
    if (channel == nullptr || !mTimerSensor)
        return false;
    KavriMeasurementVector measurements;
    mTimerSensor->GetMeasurements(measurements);
    for (KavriMeasurement* measurement : measurements)
    {
        if (CustomTimerOf(measurement) == nullptr)
            continue;
        const DigitalEventDetector* detector = measurement->GetMacro()->GetTimerTest();
        if (detector == nullptr)
            continue;
        for (int i = 0; i < detector->GetTestCount(); ++i)
        {
            int kind = 0;
            Vorlan::IInterfaceChannel* bound = nullptr;
            if (detector->GetTest(i, kind, bound) && bound == channel)
                return true;
        }
    }
    return false;
}

// The insert overwrites, so if two digital channels share an ID the later one in manager order is
// the one found.
bool KavriDigitalInterface::ConstructIndexToChannelMap(QMap<int, Vorlan::IInterfaceChannel*>& map)
{
    for (Vorlan::IInterfaceChannel* channel : GetAllDigitalChannels())
        map.insert(channel->GetChannelID(), channel);
    return !map.isEmpty();
}

// Returns false and writes nothing for a measurement that is no custom timer or has no events.
// Save ignores the result, and Open then finds no EventList on that measurement.
bool KavriDigitalInterface::SaveMeasurementEvents(KavriMeasurement* measurement, QDomElement& element)
{
    Vorlan::ICustomTimer* timer = CustomTimerOf(measurement);
    if (timer == nullptr || timer->GetNumEvents() == 0)
        return false;
    QDomDocument document = element.ownerDocument();
    QDomElement list = document.createElement(QStringLiteral("EventList"));
    for (int i = 0; i < timer->GetNumEvents(); ++i)
    {
        Vorlan::IInterfaceChannel* channel = nullptr;
        Vorlan::DigitalTimer::EventType kind{};
        // An event without a bound channel has no Index to write.
        if (!timer->GetEvent(i, channel, kind) || channel == nullptr)
            continue;
        QDomElement event = document.createElement(QStringLiteral("Event"));
        event.setAttribute(QStringLiteral("EventType"), static_cast<int>(kind));
        event.setAttribute(QStringLiteral("Index"), channel->GetChannelID());
        list.appendChild(event);
    }
    element.appendChild(list);
    return true;
}

bool KavriDigitalInterface::Save(QDomElement& element)
{
    QDomDocument document = element.ownerDocument();
    element.setAttribute(QStringLiteral("Type"), kElementType);
    QDomElement channel = document.createElement(QStringLiteral("Channel"));
    channel.setAttribute(QStringLiteral("Index"), 0);
    if (mTimerSensor)
    {
        QDomElement sensor = document.createElement(QStringLiteral("Sensor"));
        sensor.setAttribute(QStringLiteral("ID"), mTimerSensor->GetSensorID());
        sensor.setAttribute(QStringLiteral("Name"), mTimerSensor->GetName());
        sensor.setAttribute(QStringLiteral("EUID"), mTimerSensor->GetEUID().ToString());
        channel.appendChild(sensor);
        KavriMeasurementVector measurements;
        mTimerSensor->GetMeasurements(measurements);
        for (KavriMeasurement* measurement : measurements)
        {
            // Measurement elements are written beside the Sensor element, not inside it, and Open
            // looks for them there.
            QDomElement child = document.createElement(QStringLiteral("Measurement"));
            measurement->Save(child);
            SaveMeasurementEvents(measurement, child);
            channel.appendChild(child);
        }
    }
    element.appendChild(channel);
    return false;
}

// Restores both links of each event: the channel learns of the timer, and the timer gets the
// channel and kind. An event with an unknown channel or kind is dropped and makes the result
// false, while the remaining ones are still placed.
bool KavriDigitalInterface::OpenMeasurementEvents(KavriMeasurement* measurement, QDomElement& element,
                                                  const QMap<int, Vorlan::IInterfaceChannel*>& map)
{
    Vorlan::ICustomTimer* timer = CustomTimerOf(measurement);
    QDomElement list = element.firstChildElement(QStringLiteral("EventList"));
    if (timer == nullptr || list.isNull())
        return false;
    bool placed = true;
    for (QDomElement event = list.firstChildElement(QStringLiteral("Event")); !event.isNull();
         event = event.nextSiblingElement(QStringLiteral("Event")))
    {
        const int kind = event.attribute(QStringLiteral("EventType")).toInt();
        Vorlan::IInterfaceChannel* channel =
            map.value(event.attribute(QStringLiteral("Index")).toInt(), nullptr);
        if (channel == nullptr || !IsEventKind(kind))
        {
            placed = false;
            continue;
        }
        channel->AddCustomTimerMeasurement(timer);
        timer->AppendEvent(channel, static_cast<Vorlan::DigitalTimer::EventType>(kind));
    }
    return placed;
}

bool KavriDigitalInterface::Open(QDomElement& element)
{
    QDomElement channel = element.firstChildElement(QStringLiteral("Channel"));
    if (channel.isNull())
        return false;
    QDomElement sensor = channel.firstChildElement(QStringLiteral("Sensor"));
    // A channel element without a sensor is what Save writes when there are no timers. This return
    // comes before the discard, so timers already present stay.
    if (sensor.isNull())
        return true;
    // The document's timers replace the ones there were.
    DiscardTimerSensor();
    if (!CreateTimerSensor(false))
        return false;
    mTimerSensor->OpenBasicAttributes(sensor);
    if (channel.firstChildElement(QStringLiteral("Measurement")).isNull())
        return true;
    QMap<int, Vorlan::IInterfaceChannel*> map;
    // Built once for all the measurements. An empty map is no error in itself; events then find no
    // channel and turn the result false.
    ConstructIndexToChannelMap(map);
    bool result = true;
    for (QDomElement child = channel.firstChildElement(QStringLiteral("Measurement")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Measurement")))
    {
        KavriMeasurement* measurement =
            mTimerSensor->CreateCustomTimerMeasurement(child.attribute(QStringLiteral("Name")), false);
        if (measurement == nullptr)
            continue;
        measurement->Open(child);
        // A timer with unplaced events, or without an event list, is kept; only the overall result
        // records it.
        if (!OpenMeasurementEvents(measurement, child, map))
            result = false;
    }
    // Sent after the loop, so listeners meet the sensor with its names, measurements and events in
    // place.
    mTimerSensor->SendSensorAndMeasurementAddedEvents();
    return result;
}
