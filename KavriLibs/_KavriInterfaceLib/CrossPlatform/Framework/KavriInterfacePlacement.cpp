/*
 * Puts sensors on an interface's channels, swaps them, takes them off and tears the channels down.
 * A sensor arrives by auto-detection, by a request from the program or a document, or by restoring
 * a removed one, and the channel pointers are set before the events announce it. A sensor that
 * leaves goes to the manager's removed list for undo, to its unconnected sensors, or is deleted.
 * One sensor can sit on several channels, so removal searches the whole channel list for its
 * pointer. The manager raises the events and keeps the lists, and it can be null.
 */
#include <algorithm>
#include "DataSheet.h"
#include "DatasheetManager.h"
#include "DigitalEventDetector.h"
#include "IInterfaceHardware.h"
#include "KavriInterface.h"
#include "KavriMeasurementMacro.h"
#include "KavriOutput.h"
#include "VantixDigitalInterface.h"
#include <QDomDocument>
#include <QtDebug>

namespace
{
bool InGroup(int sensorID, int group)
{
    return DatasheetManager::instance()->IsSensorInGroup(sensorID, group);
}

int NumInputsOf(const QDomElement& element)
{
    // A missing attribute counts as one input, so an element left empty, as for a sensor
    // identifier below 1, asks for a single channel.
    return element.attribute(QStringLiteral("NumInputs"), QStringLiteral("1")).toInt();
}

// An older analog sensor on an older analog channel reads its raw value digitally.
void AdaptForVexoAnalogChannel(QDomElement& element)
{
    QDomElement first = DataSheet::FindMeasurement(element, 0);
    QDomElement raw = DataSheet::FindMeasurement(element, 4);
    // Both measurements must be there before either is changed, so a datasheet lacking one of them
    // is left as it was.
    if (first.isNull() || raw.isNull())
        return;
    first.setAttribute(QStringLiteral("DataSize"), 0);
    raw.setAttribute(QStringLiteral("Type"), QStringLiteral("RawDigital"));
    raw.setAttribute(QStringLiteral("DataSize"), 8);
    raw.removeAttribute(QStringLiteral("Inputs"));
}

bool IsVexoAnalogPair(KavriInterfaceChannel* channel, int sensorID)
{
    // Both conditions are needed: a sensor of this group on another type of channel keeps its
    // datasheet unchanged.
    return channel->GetChannelType() == Vorlan::ChannelType::VexoAnalog &&
           InGroup(sensorID, KavriSensor::kVexoGainGroup);
}

void SynchroniseAssociatedRates(IInterfaceHardware* manager, const Vorlan::SensorCollection& sensors)
{
    for (Vorlan::ISensor* associated : sensors)
    {
        auto* sensor = dynamic_cast<KavriSensor*>(associated);
        if (sensor == nullptr)
            continue;
        // The period is stored before the event is raised, so listeners that ask the sensor see
        // the stored value. Without a manager it is still stored, just not announced.
        const double period = sensor->GetSamplePeriod(true);
        sensor->SetStoredSamplePeriods(period);
        if (manager != nullptr)
        {
            Vorlan::SensorEventArgs args(sensor);
            manager->SensorMaxSampleRateChanged.Raise(*manager, args);
        }
    }
}
} // namespace

// The caller names the event by a pointer to member, such as &Vorlan::IVorlan::SensorAdded, and
// the manager raises it on itself. Without a manager nothing is raised.
void KavriInterface::RaiseSensorEvent(
    ZEvent<Vorlan::IVorlan&, Vorlan::SensorEventArgs&> Vorlan::IVorlan::*event, KavriSensor* sensor)
{
    if (IInterfaceHardware* manager = Manager())
    {
        Vorlan::SensorEventArgs args(sensor);
        (manager->*event).Raise(*manager, args);
    }
}

// Ties a sensor to the first channels of the list and numbers its inputs. With a count of 2 and
// three channels, the first two get the sensor with input indices 0 and 1 and the third is not
// touched. After that it registers a digital adapter and refreshes the photogate spacings, both of
// which need a manager. The last parameter is ignored.
void KavriInterface::AddSensorInfo(KavriInterfaceChannels& channels, KavriSensor* sensor, unsigned long count,
                                   int)
{
    sensor->SetInterface(this);
    // The smaller of the two numbers, so a list shorter than the count is not read past its end.
    const size_t n = std::min<size_t>(count, channels.size());
    for (size_t k = 0; k < n; ++k)
    {
        channels[k]->SetSensor(sensor);
        channels[k]->SetInputIndex(static_cast<int>(k));
    }
    // Comes after the loop above, so the sensor already sits on its channels when the detectors
    // resolve theirs.
    KavriMeasurementVector measurements;
    sensor->GetMeasurements(measurements);
    for (KavriMeasurement* measurement : measurements)
        if (KavriMeasurementMacro* macro = measurement->GetMacro())
            if (DigitalEventDetector* detector = macro->GetTimerTest())
                detector->ResolveChannels(false);
    IInterfaceHardware* manager = Manager();
    if (manager == nullptr)
        return;
    // The adapter is registered under the channel ID of its first input; the test on n guards the
    // access to channels[0].
    if (sensor->IsDigitalAdapter() && n > 0)
        manager->GetVantixDigitalInterface(true)->AddAdapter(sensor, channels[0]->GetChannelID());
    const int id = sensor->GetSensorID();
    VantixDigitalInterface* host = manager->GetVantixDigitalInterface(false);
    // Spacing concerns only the two gate adapters and the photogate group, so adding another kind
    // of sensor ends here. So does a host that the manager does not list among its interfaces.
    if (host == nullptr || !manager->GetInterfaces().contains(host) ||
        (id != KavriSensor::kGateAdapterID && id != KavriSensor::kGateAdapterNewID &&
         !InGroup(id, KavriSensor::kPhotogateGroup)))
        return;
    const KavriInterfaceChannels& ports = host->GetChannels();
    // All ports are visited because either partner may arrive last: a new adapter affects gates
    // already in place, and a new gate needs the spacing of an adapter already there.
    for (size_t i = 0; i < ports.size(); ++i)
    {
        int port = 0;
        KavriSensor* adapter = host->GetAdapterAtChannel(static_cast<int>(i), port);
        KavriSensor* gate = ports[i]->GetKavriSensor();
        if (adapter == nullptr || gate == nullptr || adapter->GetKavriInterface() == nullptr ||
            (adapter->GetSensorID() != KavriSensor::kGateAdapterID &&
             adapter->GetSensorID() != KavriSensor::kGateAdapterNewID))
            continue;
        // Set afresh for each port, so the spacing of one adapter does not carry over to the gate
        // of the next.
        double spacing = VantixDigitalInterface::kDefaultGateSpacing;
        host->ReadGlidegateCal(adapter, spacing);
        gate->GetMeasurements(measurements);
        for (KavriMeasurement* measurement : measurements)
            if (measurement->IsPhotogateSpacing())
                measurement->SetConstantValue(spacing);
    }
}

// Reads the factory calibrations of the sensor on one channel and applies them. The result is
// false for an index out of range, an empty channel, a failed or short read, or values the sensor
// refuses. A sensor that has no factory calibrations counts as success.
bool KavriInterface::UpdateFactoryCalData(int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= static_cast<int>(mChannels.size()) ||
        mChannels[channelIndex]->GetKavriSensor() == nullptr)
        return false;
    KavriSensor* sensor = mChannels[channelIndex]->GetKavriSensor();
    if (IInterfaceHardware* manager = Manager())
        manager->GetVantixDigitalInterface(false)->UpdateFactoryCalibrations();
    sensor->RetrieveInstrumentCalibrations();
    const int count = sensor->GetNumFactoryCalibrations();
    if (count == 0)
        return true;
    // Four values per calibration: a device answering fewer has not given them.
    QVector<double> values;
    // ApplyFactoryCalibrations receives a bare pointer and no length, so the size has to be
    // checked here. At four values per calibration, a count of 2 needs at least 8 values; 7 are
    // treated as a failed read.
    if (!ReadSensorFactoryCalData(channelIndex, count, values) ||
        values.size() < count * KavriSensor::kValuesPerFactoryCalibration)
    {
        qDebug("Failed to read factory calibration data from the sensor\n");
        return false;
    }
    if (!sensor->ApplyFactoryCalibrations(count, values.constData()))
    {
        qDebug("Failed to apply %d factory calibrations data to sensor %d\n", count, sensor->GetSensorID());
        return false;
    }
    return true;
}

// Puts an existing sensor object on a channel during auto-detection. The caller must have checked
// the index. raiseAdded is true for a sensor moved from a disconnected interface, whose
// SensorRemoved has just been raised, and false for one taken from the unconnected sensors.
void KavriInterface::PlaceFoundSensor(KavriSensor* sensor, int channelIndex, bool raiseAdded)
{
    KavriInterfaceChannel* channel = mChannels[channelIndex];
    channel->SetSensor(sensor);
    channel->SetInputIndex(0);
    sensor->SetInterface(this);
    sensor->InitMeasurementValidity();
    // Finds the sensor through the channel, so the channel must hold it by now. The result is
    // ignored: a sensor whose calibration cannot be read is placed all the same.
    UpdateFactoryCalData(channelIndex);
    if (IInterfaceHardware* manager = Manager())
        manager->OnSensorAddedOrRemoved();
    if (raiseAdded)
        RaiseSensorEvent(&Vorlan::IVorlan::SensorAdded, sensor);
    RaiseSensorEvent(&Vorlan::IVorlan::SensorConnected, sensor);
    RaiseSensorEvent(&Vorlan::IVorlan::SensorChannelIDNameChanged, sensor);
}

void KavriInterface::ReplaceSensorOnChannels(KavriSensor* sensor, KavriSensor* replacement)
{
    for (KavriInterfaceChannel* held : mChannels)
    {
        // Compares pointers, not identifiers, so a second sensor of the same kind stays where it
        // is.
        if (held->GetKavriSensor() != sensor)
            continue;
        held->SetSensor(replacement);
        held->SetInputIndex(0);
    }
}

void KavriInterface::TakeOffAsUnconnected(KavriSensor* sensor)
{
    // An unconnected sensor sits on no channel: a channel left pointing at it would outlive it.
    ReplaceSensorOnChannels(sensor, nullptr);
    sensor->SetInterface(nullptr);
    // The object lives on with the manager, from where auto-detection can take it back through
    // RemoveUnconnectedSensor.
    if (IInterfaceHardware* manager = Manager())
        manager->AddUnconnectedSensor(sensor);
    RaiseSensorEvent(&Vorlan::IVorlan::SensorDisconnected, sensor);
}

// Looks for an existing sensor before making one: first the sensor already on the channel, then a
// match among the disconnected ones, then an unconnected one, and last a new sensor built from a
// datasheet. forceNew skips straight to the last step. queried becomes true if listeners were
// asked about the sensor, and is otherwise left alone.
void KavriInterface::OnAutoDetectSensorAdded(int channelIndex, int sensorID, bool& queried, bool forceNew)
{
    if (channelIndex < 0 || sensorID < 1 || channelIndex >= static_cast<int>(mChannels.size()) ||
        !CanAutoAddSensor(channelIndex, sensorID))
        return;
    IInterfaceHardware* manager = Manager();
    if (manager == nullptr)
        return;
    KavriInterfaceChannel* channel = mChannels[channelIndex];
    KavriSensor* present = channel->GetKavriSensor();
    if (!forceNew)
    {
        // An analog adapter reported where a Vexo analog sensor sits counts as a match too, so the
        // sensor on the channel is kept and not replaced by the adapter.
        if (present != nullptr &&
            (present->GetSensorID() == sensorID ||
             (sensorID == KavriSensor::kAnalogAdapterID && present->IsVexoAnalogSensor())))
        {
            present->InitMeasurementValidity();
            UpdateFactoryCalData(channelIndex);
            RaiseSensorEvent(&Vorlan::IVorlan::SensorConnected, present);
            return;
        }
        int interfaceIndex = -1;
        int oldChannel = -1;
        if (KavriSensor* found = manager->FindDisconnectedSensorMatch(sensorID, interfaceIndex, oldChannel))
        {
            found->SetMarkedAsDisconnected(false);
            // The match can be the sensor already on this channel. It needs no move, so it is only
            // announced as connected.
            if (found == present)
            {
                RaiseSensorEvent(&Vorlan::IVorlan::SensorConnected, found);
                return;
            }
            // The old place is given up before the new one is filled. Listeners see the move as
            // SensorRemoved followed by SensorAdded, the second raised by PlaceFoundSensor.
            manager->RemoveDisconnectedSensor(interfaceIndex, oldChannel);
            RaiseSensorEvent(&Vorlan::IVorlan::SensorRemoved, found);
            PlaceFoundSensor(found, channelIndex, true);
            if (found->IsDigitalAdapter())
            {
                VantixDigitalInterface* host = manager->GetVantixDigitalInterface(true);
                // The sensors on the moved adapter's ports get new ID strings along with it, so
                // each occupied port is announced as well.
                for (KavriInterfaceChannel* port : host->GetChannelsForDigitalAdapter(found))
                {
                    if (port->GetKavriSensor() == nullptr)
                        continue;
                    host->UpdateUniqueChannelIDStrings();
                    RaiseSensorEvent(&Vorlan::IVorlan::SensorChannelIDNameChanged, port->GetKavriSensor());
                }
            }
            manager->FindAndRemoveDisconnectedInterfaces();
            // By now the channel points at the found sensor, so the displaced one can be handed on
            // without leaving a pointer to it here.
            if (present != nullptr)
                MoveExistingSensorFromChannel(present, true);
            return;
        }
        if (present != nullptr)
        {
            // Cleared first, because the next call hands the sensor over and does not touch the
            // channel itself.
            channel->SetSensor(nullptr);
            MoveExistingSensorFromChannel(present, true);
        }
        if (KavriSensor* waiting = manager->RemoveUnconnectedSensor(sensorID))
        {
            if (waiting->IsDigitalAdapter())
                manager->GetVantixDigitalInterface(true);
            PlaceFoundSensor(waiting, channelIndex, false);
            return;
        }
    }

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Sensor"));
    document.appendChild(element);
    // The sensor itself is read only when the datasheet manager has nothing for this identifier.
    // If both fail, no sensor is added.
    if (!DatasheetManager::instance()->GetDatasheet(sensorID, element) &&
        !ReadSensorDatasheet(channelIndex, element))
    {
        qDebug("Failed to read datasheet from the sensor (channel=%d, id=%d)\n", channelIndex, sensorID);
        return;
    }
    if (IsVexoAnalogPair(channel, sensorID))
        AdaptForVexoAnalogChannel(element);
    // The smart pointer owns the sensor as long as it may still be refused, so the early return
    // below deletes it. release() gives it up once it is accepted.
    std::unique_ptr<KavriSensor> sensor(manager->CreateSensor(element));
    if (!sensor)
        return;
    if (manager->IsPollingAfterOpen())
    {
        Vorlan::SensorQueryEventArgs args(sensor.get());
        // The answer starts as true, so the sensor is added unless a listener says no.
        args.SetAnswer(true);
        manager->AutoAddSensorQuery.Raise(*manager, args);
        queried = true;
        if (!args.GetAnswer())
            return;
    }
    KavriSensor* added = sensor.release();
    added->SetInterface(this);
    added->InitMeasurementValidity();
    channel->SetSensor(added);
    channel->SetInputIndex(0);
    if (added->IsDigitalAdapter())
        manager->GetVantixDigitalInterface(true)->AddAdapter(added, channelIndex);
    UpdateFactoryCalData(channelIndex);
    added->SetSpecialSettings();
    manager->OnSensorAddedOrRemoved();
    // Left until last, so listeners meet a sensor that already has its channel, interface and
    // settings.
    added->SendSensorAndMeasurementAddedEvents();
}

// Decides where a displaced sensor goes. One that cannot be removed, or one displaced while the
// manager is polling after opening, joins the unconnected sensors with its measurements intact;
// any other loses its measurements and goes to the removed list. The channel is not cleared here,
// which is the caller's part. detach matters only in the unconnected case.
void KavriInterface::MoveExistingSensorFromChannel(KavriSensor* sensor, bool detach)
{
    IInterfaceHardware* manager = Manager();
    if (sensor == nullptr || manager == nullptr)
        return;
    if (!sensor->CanRemoveSensor() || manager->IsPollingAfterOpen())
    {
        if (detach)
            sensor->SetInterface(nullptr);
        manager->AddUnconnectedSensor(sensor);
        RaiseSensorEvent(&Vorlan::IVorlan::SensorDisconnected, sensor);
        RaiseSensorEvent(&Vorlan::IVorlan::SensorChannelIDNameChanged, sensor);
        return;
    }
    KavriSensor::RemoveAllMeasurements(sensor, true);
    manager->MoveSensorToRemovedList(sensor, manager->FindSensorChannel(sensor));
    RaiseSensorEvent(&Vorlan::IVorlan::SensorRemoved, sensor);
}

// A sensor that cannot be removed stays on its channel and is only reported as disconnected. Any
// other is taken off and deleted outright, without passing through the removed list.
void KavriInterface::OnAutoDetectSensorRemoved(int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= static_cast<int>(mChannels.size()))
        return;
    KavriSensor* sensor = mChannels[channelIndex]->GetKavriSensor();
    if (sensor == nullptr)
        return;
    if (!sensor->CanRemoveSensor())
    {
        RaiseSensorEvent(&Vorlan::IVorlan::SensorDisconnected, sensor);
        return;
    }
    IInterfaceHardware* manager = Manager();
    if (manager != nullptr && sensor->IsDigitalAdapter())
        if (VantixDigitalInterface* host = manager->GetVantixDigitalInterface(false))
        {
            host->RemoveAdapter(sensor);
            // The host interface exists for its adapters, so it goes when the last one has been
            // unregistered.
            if (host->CountAdapters() == 0)
                static_cast<Vorlan::IVorlan*>(manager)->RemoveInterface(host, true, false);
        }
    // A sensor spanning several inputs must leave none of them pointing at it.
    for (KavriInterfaceChannel* channel : mChannels)
        if (channel->GetKavriSensor() == sensor)
            channel->SetSensor(nullptr);
    if (manager != nullptr)
        manager->OnSensorAddedOrRemoved();
    KavriSensor::RemoveAllMeasurements(sensor, false);
    // Raised before the delete because the event carries the sensor's pointer, which listeners
    // must not keep afterwards.
    RaiseSensorEvent(&Vorlan::IVorlan::SensorRemoved, sensor);
    delete sensor;
}

KavriSensor* KavriInterface::AddSensor(Vorlan::IInterfaceChannel* channel, int sensorID, bool fromDocument)
{
    if (channel == nullptr)
        return nullptr;
    return AddSensor(Vorlan::InterfaceChannelCollection{channel}, sensorID, false, fromDocument);
}

// Works in three stages: settle the list of channels, empty them, then reuse a disconnected sensor
// or create one. A missing datasheet, a lack of channels or a channel of the wrong type is found
// in the first stage, so such a request is refused while the present sensors are still in place.
KavriSensor* KavriInterface::AddSensor(const Vorlan::InterfaceChannelCollection& requested, int sensorID,
                                       bool, bool fromDocument)
{
    // A probe is recorded on the channel and gets no sensor object, so null is returned here even
    // when the request was carried out.
    if (InGroup(sensorID, KavriSensor::kProbeGroup))
    {
        if (!requested.isEmpty() && requested.front() != nullptr)
            requested.front()->SetDigitalProbeID(sensorID);
        return nullptr;
    }
    KavriInterfaceChannels list;
    for (Vorlan::IInterfaceChannel* channel : requested)
        if (auto* own = dynamic_cast<KavriInterfaceChannel*>(channel))
            list.push_back(own);
    if (list.empty())
        return nullptr;

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Sensor"));
    document.appendChild(element);
    // An identifier below 1 has no datasheet to look up; the element stays empty and the call goes
    // on to clear the channels.
    if (sensorID >= 1 && !DatasheetManager::instance()->GetDatasheet(sensorID, element))
    {
        qDebug() << "AddSensor: Could not find datasheet for sensor " << sensorID;
        return nullptr;
    }
    const int n = NumInputsOf(element);
    const int size = static_cast<int>(mChannels.size());
    const int first = list.front()->GetChannelID();
    if (static_cast<int>(list.size()) < n)
    {
        if (GetType() == VantixDigitalInterface::kType)
        {
            // Ports work in pairs of an even and an odd position. An odd port takes the one before
            // it, inserted at the front so that it becomes the first input; an even port takes the
            // one after it. Where ID and position agree, a request for port 3 and one for port 2
            // both give 2 and 3.
            if (IndexOf(list.front()) % 2 == 1)
            {
                if (first >= 1 && first - 1 < size)
                    list.insert(list.begin(), mChannels[first - 1]);
            }
            else if (first + 1 >= 0 && first + 1 < size)
                list.push_back(mChannels[first + 1]);
        }
        else
        {
            // Other interfaces take the channels that follow: a two-input sensor asked for on
            // channel 0 also gets channel 1. Running off the end of the channel list refuses the
            // request.
            for (int index = first + 1; static_cast<int>(list.size()) < n; ++index)
            {
                if (index < 0 || index >= size)
                    return nullptr;
                list.push_back(mChannels[index]);
            }
        }
    }
    // Starts at 1 because the type of the first channel is not tested here; each further input
    // must be digital.
    for (size_t k = 1; k < list.size(); ++k)
    {
        if (list[k]->GetChannelType() != Vorlan::ChannelType::VexoDigital)
        {
            qDebug() << "AddSensor: channel index " << list[k]->GetChannelID() << " is not digital";
            return nullptr;
        }
    }

    IInterfaceHardware* manager = Manager();
    if (manager == nullptr)
        return nullptr;
    for (KavriInterfaceChannel* channel : list)
    {
        KavriSensor* held = channel->GetKavriSensor();
        if (held == nullptr)
            continue;
        if (held->GetNumInputs() < 2 || list.size() > 1)
        {
            // An analog adapter on a Vantix interface is removed even if CanRemoveSensor says no.
            // Other sensors that say no are kept by the manager as unconnected.
            if ((held->GetSensorID() == KavriSensor::kAnalogAdapterID && IsVantixInterface()) ||
                held->CanRemoveSensor())
                RemoveSensor(channel, true, false, nullptr);
            else
                TakeOffAsUnconnected(held);
            continue;
        }
        // Reached when a single channel is wanted and a sensor with several inputs is on it. One
        // removal clears each channel that sensor spans, hence the break. It is not kept for undo
        // here, unlike in the branch above.
        for (int d = 0; d < size; ++d)
        {
            KavriSensor* spanning = mChannels[d]->GetKavriSensor();
            if (spanning == nullptr || spanning->GetSensorID() != held->GetSensorID() ||
                spanning->GetNumInputs() < 2)
                continue;
            if (spanning->CanRemoveSensor())
                RemoveSensor(mChannels[d], false, false, nullptr);
            else
                TakeOffAsUnconnected(spanning);
            break;
        }
    }
    // The request was only to empty the channels, which the loop above has done. Null is the
    // normal result here, not a failure.
    if (sensorID < 1)
    {
        manager->OnSensorAddedOrRemoved();
        return nullptr;
    }
    // Has to happen before CreateSensor, which builds the sensor from this element.
    if (requested.size() == 1 && IsVexoAnalogPair(list.front(), sensorID))
        AdaptForVexoAnalogChannel(element);

    if (!fromDocument)
    {
        // A disconnected sensor with this identifier is put to use again before a new one is made.
        // This is skipped for a document, where a new object is created each time.
        if (KavriSensor* reused = manager->FindDisconnectedSensor(sensorID))
        {
            AddSensorInfo(list, reused, n, 0);
            manager->OnSensorAddedOrRemoved();
            RaiseSensorEvent(&Vorlan::IVorlan::SensorAdded, reused);
            RaiseSensorEvent(&Vorlan::IVorlan::SensorChannelIDNameChanged, reused);
            reused->SetSpecialSettings();
            if (reused->IsSensorMarkedAsDisconnected())
            {
                reused->SetMarkedAsDisconnected(false);
                // Clearing the mark does not prove that the sensor is plugged in, so the connected
                // event depends on a separate test.
                if (reused->IsSensorConnected())
                    RaiseSensorEvent(&Vorlan::IVorlan::SensorConnected, reused);
            }
            return reused;
        }
    }
    KavriSensor* sensor = manager->CreateSensor(element);
    if (sensor == nullptr)
        return nullptr;
    AddSensorInfo(list, sensor, n, 0);
    manager->OnSensorAddedOrRemoved();
    KavriInterfaceChannel* head = list.front();
    // The port can detect a plug and has detected none, so the new measurements start as invalid
    // and are not taken for real readings.
    if (head->HasPlugDetect() && !head->IsSensorDetected() &&
        head->GetChannelType() == Vorlan::ChannelType::VexoDigital)
    {
        KavriMeasurementVector measurements;
        sensor->GetMeasurements(measurements);
        for (KavriMeasurement* measurement : measurements)
            measurement->SetValid(false);
    }
    sensor->SetSpecialSettings();
    if (!fromDocument)
    {
        sensor->SendSensorAndMeasurementAddedEvents();
        RaiseSensorEvent(&Vorlan::IVorlan::SensorChannelIDNameChanged, sensor);
    }
    Vorlan::SensorCollection associated = sensor->GetSensorsWithAssociatedSampleRates();
    // The collection may leave out the sensor itself; adding it makes sure its own period is
    // stored and announced too.
    if (!associated.contains(sensor))
        associated.prepend(sensor);
    SynchroniseAssociatedRates(manager, associated);
    return sensor;
}

bool KavriInterface::RemoveSensor(Vorlan::IInterfaceChannel* channel, bool keepForUndo, bool toUnconnected,
                                  Vorlan::IInterfaceChannel* probeChannel)
{
    return RemoveSensorFromChannels(channel, keepForUndo, toUnconnected, probeChannel, false);
}

// Differs from RemoveSensor in the last argument: each channel that held the sensor also loses its
// probe.
bool KavriInterface::RemoveSensorAndClearAllChannels(Vorlan::IInterfaceChannel* channel, bool keepForUndo)
{
    return RemoveSensorFromChannels(channel, keepForUndo, false, nullptr, true);
}

// Does the work for both public forms. toUnconnected takes precedence and leaves the sensor with
// the manager; otherwise keepForUndo moves it to the removed list, and without that, or without a
// manager, it is deleted. After a deletion the caller's pointers to the sensor are invalid.
bool KavriInterface::RemoveSensorFromChannels(Vorlan::IInterfaceChannel* channel, bool keepForUndo,
                                              bool toUnconnected, Vorlan::IInterfaceChannel* probeChannel,
                                              bool clearAllProbes)
{
    auto* own = dynamic_cast<KavriInterfaceChannel*>(channel);
    KavriSensor* sensor = own != nullptr ? own->GetKavriSensor() : nullptr;
    if (sensor == nullptr)
        return false;
    IInterfaceHardware* manager = Manager();
    // Looked up before the loop below clears the channels, since the removed list needs to know
    // where the sensor sat.
    const Vorlan::InterfaceChannelCollection chans =
        manager != nullptr ? manager->FindSensorChannel(sensor) : Vorlan::InterfaceChannelCollection{};
    // The measurements go once, so that every MeasurementRemoved is raised once.
    const bool removeEarly = !clearAllProbes && !sensor->IsAnalogAdapter();
    if (removeEarly && !toUnconnected)
        KavriSensor::RemoveAllMeasurements(sensor, keepForUndo);
    const Vorlan::SensorCollection associated = sensor->GetSensorsWithAssociatedSampleRates();
    for (KavriInterfaceChannel* held : mChannels)
    {
        if (held->GetKavriSensor() != sensor)
            continue;
        held->SetSensor(nullptr);
        held->SetInputIndex(0);
        // Normally only probeChannel loses its probe; the others keep theirs for the next sensor.
        if (clearAllProbes || held == probeChannel)
            held->SetProbeDirect(0, QString());
    }
    if (manager != nullptr)
        manager->OnSensorAddedOrRemoved();
    // An unconnected sensor keeps its measurements: neither of the two removal calls runs for it.
    if (toUnconnected)
    {
        if (manager != nullptr)
            manager->AddUnconnectedSensor(sensor);
    }
    else if (!removeEarly)
        KavriSensor::RemoveAllMeasurements(sensor, keepForUndo);
    RaiseSensorEvent(&Vorlan::IVorlan::SensorRemoved, sensor);
    RaiseSensorEvent(&Vorlan::IVorlan::SensorChannelIDNameChanged, sensor);
    // Must come before the delete below, because the collection may include the sensor being
    // removed.
    SynchroniseAssociatedRates(manager, associated);
    if (!toUnconnected)
    {
        if (keepForUndo && manager != nullptr)
            manager->MoveSensorToRemovedList(sensor, chans);
        else
        {
            // The manager's removed list must not keep a pointer to a sensor that is about to be
            // deleted.
            if (manager != nullptr)
                manager->RemoveSensorFromRemovedList(sensor);
            delete sensor;
        }
    }
    return true;
}

// Puts the replacement on each channel the sensor held. A replacement that is null or not a
// KavriSensor leaves those channels empty. The old sensor goes to the removed list or is deleted,
// but the replacement's own measurements are not touched here.
bool KavriInterface::RemoveSensor(Vorlan::IInterfaceChannel* channel, Vorlan::ISensor* replacement,
                                  bool keepForUndo)
{
    auto* own = dynamic_cast<KavriInterfaceChannel*>(channel);
    KavriSensor* sensor = own != nullptr ? own->GetKavriSensor() : nullptr;
    if (sensor == nullptr)
        return false;
    IInterfaceHardware* manager = Manager();
    const Vorlan::InterfaceChannelCollection chans =
        manager != nullptr ? manager->FindSensorChannel(sensor) : Vorlan::InterfaceChannelCollection{};
    KavriSensor::RemoveAllMeasurements(sensor, keepForUndo);
    ReplaceSensorOnChannels(sensor, dynamic_cast<KavriSensor*>(replacement));
    RaiseSensorEvent(&Vorlan::IVorlan::SensorRemoved, sensor);
    RaiseSensorEvent(&Vorlan::IVorlan::SensorChannelIDNameChanged, sensor);
    if (keepForUndo && manager != nullptr)
        manager->MoveSensorToRemovedList(sensor, chans);
    else
        delete sensor;
    return true;
}

// Puts a removed sensor back on the given channels. It works only while the sensor still names
// this interface; a null sensor, or one belonging elsewhere, gives false.
bool KavriInterface::RestoreSensor(KavriSensor* sensor, const Vorlan::InterfaceChannelCollection& channels)
{
    if (sensor == nullptr || sensor->GetKavriInterface() != this)
        return false;
    IInterfaceHardware* manager = Manager();
    const bool realSensorsShow =
        manager != nullptr && manager->IsVantixType(GetType()) && IsConnectedToHardware();
    bool restored = false;
    for (size_t i = 0; i < mChannels.size(); ++i)
    {
        KavriInterfaceChannel* channel = mChannels[i];
        if (!channels.contains(channel))
            continue;
        KavriSensor* held = channel->GetKavriSensor();
        // On connected Vantix hardware the sensor now on the channel is a real one, so one with
        // the same datasheet is not pushed aside by the restored object.
        if (realSensorsShow && held != nullptr &&
            held->GetSensorDatasheetID() == sensor->GetSensorDatasheetID())
            return false;
        channel->SetSensor(sensor);
        channel->SetInputIndex(static_cast<int>(i));
        restored = true;
    }
    // Once per sensor, however many channels it spans: each restore event makes its measurements again.
    if (restored)
        sensor->RestoreAllMeasurements();
    // The removed list lets go of the sensor only if a channel took it back; otherwise it stays
    // there.
    if (restored && manager != nullptr)
        manager->RemoveSensorFromRemovedList(sensor);
    RaiseSensorEvent(&Vorlan::IVorlan::SensorChannelIDNameChanged, sensor);
    return restored;
}

void KavriInterface::ResetInterface()
{
    // Loops over a copy of the list, so the loop does not depend on what a removal or its
    // listeners do to mChannels.
    for (KavriInterfaceChannel* channel : KavriInterfaceChannels(mChannels))
        RemoveSensor(channel, false, false, nullptr);
    DeleteChannels();
}

bool KavriInterface::DeleteOutputChannel(KavriInterfaceChannel* channel)
{
    // The search comes first, so a pointer that is not in the list is only compared and not
    // followed. A channel that holds a sensor is refused.
    const auto it = std::find(mChannels.begin(), mChannels.end(), channel);
    if (it == mChannels.end() || channel->GetKavriSensor() != nullptr)
        return false;
    // Taken out of the list before it is deleted, so the list holds no dead pointer. The channels
    // after it move down by one position.
    mChannels.erase(it);
    delete channel->GetKavriOutput();
    channel->SetOutput(nullptr);
    delete channel;
    return true;
}

// Tears down in a fixed order: each sensor, then the output on the same channel, and the channel
// objects last, once nothing reads them any more.
void KavriInterface::DeleteChannels()
{
    IInterfaceHardware* manager = Manager();
    for (size_t i = 0; i < mChannels.size(); ++i)
    {
        KavriInterfaceChannel* channel = mChannels[i];
        if (KavriSensor* sensor = channel->GetKavriSensor())
        {
            // Prevents a double delete. If a sensor spans channels 0 and 1, channel 1 is cleared
            // while channel 0 is handled, so the outer loop finds nothing there at index 1.
            for (size_t j = i + 1; j < mChannels.size(); ++j)
            {
                // The sensor's own further inputs; another sensor sharing its identifier (a document
                // may give two the same) goes at its own channel.
                KavriSensor* later = mChannels[j]->GetKavriSensor();
                if (later == sensor)
                {
                    later->RemoveInputChannel(mChannels[j]);
                    mChannels[j]->ClearSensorDirect();
                }
            }
            // The measurements are removed and the event raised only if someone listens; the
            // sensor is deleted either way.
            if (manager != nullptr && manager->SensorRemoved.HasDelegates())
            {
                KavriSensor::RemoveAllMeasurements(sensor, false);
                Vorlan::SensorEventArgs args(sensor);
                manager->SensorRemoved.Raise(*manager, args);
            }
            channel->ClearSensorDirect();
            delete sensor;
        }
        if (KavriOutput* output = channel->GetKavriOutput())
        {
            if (output->GetOutputVoltage() != 0.0)
            {
                // Sets the value in the output object first, because the next call passes that
                // object on to the interface. Both must happen while the output still exists.
                output->SetOutputVoltage(0.0);
                SetOutputVoltage(output);
            }
            channel->SetOutput(nullptr);
            delete output;
        }
    }
    // Waits until the loop is over because the inner search still reads later channels. clear()
    // then drops the dead pointers.
    qDeleteAll(mChannels);
    mChannels.clear();
}
