/*
 * Answers queries about sensors, interfaces and timers from the current lists, and passes a few
 * settings on to KavriMeasurement. The getters that return a sensor collection share one path:
 * FromLists fills a raw vector with all or just the connected sensors, and Filtered copies the
 * ones a predicate accepts. The unconnected list goes straight to Filtered. The other lookups walk
 * the interfaces and their channels, or consult the datasheets.
 */
#include "DatasheetManager.h"
#include "KavriDigitalInterface.h"
#include "KavriHardware.h"
#include "KavriMeasurement.h"
#include "OnBoardSensorInterface.h"
#include "VantixDigitalInterface.h"
#include <QDomElement>
#include <map>

ExperimentUID KavriHardware::sTempAVDeviceID;

namespace
{
// Null entries are dropped before keep is called, so a predicate may dereference its argument. The
// order of the input is preserved.
template <typename Keep> Vorlan::SensorCollection Filtered(const KavriSensorVector& sensors, Keep keep)
{
    Vorlan::SensorCollection out;
    for (KavriSensor* sensor : sensors)
        if (sensor != nullptr && keep(sensor))
            out.push_back(sensor);
    return out;
}

enum class Source
{
    All,
    Connected
};

template <typename Keep>
Vorlan::SensorCollection FromLists(const KavriHardware& hardware, Source source, Keep keep)
{
    KavriSensorVector sensors;
    if (source == Source::All)
        hardware.GetAllSensors(sensors);
    else
        hardware.GetConnectedSensors(sensors);
    return Filtered(sensors, keep);
}

bool Always(KavriSensor*)
{
    return true;
}

bool NotDigitalAdapter(KavriSensor* sensor)
{
    return !sensor->IsDigitalAdapter();
}
} // namespace

ExperimentUID KavriHardware::GetTempAVDeviceID()
{
    return sTempAVDeviceID;
}

void KavriHardware::SetTempAVDeviceID(ExperimentUID& id)
{
    sTempAVDeviceID = id;
}

// A hardware object without sensors also yields true.
bool KavriHardware::AllSensorsTurnedOff() const
{
    KavriSensorVector sensors;
    GetAllSensors(sensors);
    for (KavriSensor* sensor : sensors)
        if (sensor != nullptr && sensor->IsSensorTurnedOn())
            return false;
    return true;
}

Vorlan::SensorCollection KavriHardware::GetConnectedSensors() const
{
    // This does not call itself: FromLists uses the overload that fills a vector passed by
    // reference.
    return FromLists(*this, Source::Connected, Always);
}

Vorlan::SensorCollection KavriHardware::GetSensorsEnabledAndOn() const
{
    return FromLists(*this, Source::Connected,
                     [](KavriSensor* sensor) { return sensor->IsSensorEnabledAndOn(); });
}

Vorlan::SensorCollection KavriHardware::GetConnectedSensorsNoDigitalAdapters() const
{
    return FromLists(*this, Source::Connected, NotDigitalAdapter);
}

Vorlan::SensorCollection KavriHardware::GetSensorsNoDigitalAdapters() const
{
    return FromLists(*this, Source::All, NotDigitalAdapter);
}

Vorlan::SensorCollection KavriHardware::GetSensorsNoDigitalAdaptersNoFixedSampleRates() const
{
    return FromLists(*this, Source::All,
                     [](KavriSensor* sensor)
                     { return NotDigitalAdapter(sensor) && sensor->CanChangeSampleRate(); });
}

Vorlan::SensorCollection KavriHardware::GetUnconnectedSensors() const
{
    // The list is copied into the vector type that Filtered accepts, so the member itself stays
    // untouched.
    return Filtered(KavriSensorVector(mUnconnectedSensors.begin(), mUnconnectedSensors.end()), Always);
}

QList<double> KavriHardware::GetSamplingPeriods() const
{
    KavriSensorVector sensors;
    GetAllSensors(sensors);
    // The map serves as a sorted set: offered periods 0.1, 0.05 and 0.1 come out as 0.05, 0.1.
    // Values merge only when they are exactly equal.
    std::map<double, bool> periods;
    for (KavriSensor* sensor : sensors)
        for (double period : sensor->GetOfferedSamplePeriods())
            periods[period] = true;
    QList<double> out;
    for (const auto& entry : periods)
        out.append(entry.first);
    return out;
}

KavriInterface* KavriHardware::GetInterfaceOfType(ZData::InterfaceType::Enum type) const
{
    // With several interfaces of one type, the first in list order is returned.
    for (KavriInterface* iface : mInterfaces)
        if (iface->GetType() == type)
            return iface;
    return nullptr;
}

bool KavriHardware::IsVantixSelected() const
{
    return IsVantixType(mLastInterfaceType);
}

// Returns true when the user may edit the constant. It returns false, and writes value, when the
// two channels are ports 0 and 1 of a four-port gate and the datasheet marks the measurement as a
// gate spacing.
bool KavriHardware::IsTimerConstantEditable(QVector<Vorlan::IInterfaceChannel*> channels, int sensorID,
                                            int measurementID, double& value)
{
    if (channels.size() < 2 || channels[0] == nullptr || channels[1] == nullptr)
        return true;
    VantixDigitalInterface* host = GetVantixDigitalInterface(true);
    // Starting at -1 makes a port that is never filled in fail the comparison with 0 and 1 below.
    int firstPort = -1;
    int secondPort = -1;
    KavriSensor* adapter = host->GetAdapterAtChannel(channels[0]->GetChannelID(), firstPort);
    host->GetAdapterAtChannel(channels[1]->GetChannelID(), secondPort);
    // The order of the channels matters: ports 0 and 1 pass, but the same ports given as 1 and 0
    // leave the constant editable.
    if (adapter == nullptr || !VantixDigitalInterface::IsFourPortGate(adapter->GetSensorID()) ||
        firstPort != 0 || secondPort != 1)
        return true;
    QDomElement sheet;
    if (!DatasheetManager::instance()->GetDatasheet(sensorID, sheet))
        return true;
    for (QDomElement m = sheet.firstChildElement("Measurement"); !m.isNull();
         m = m.nextSiblingElement("Measurement"))
    {
        // A missing IsPhotogateSpacing attribute converts to 0, so such a measurement is skipped.
        if (m.attribute("ID").toInt() != measurementID || m.attribute("IsPhotogateSpacing").toInt() == 0)
            continue;
        // The spacing stored in the gate replaces the nominal one when it can be read.
        value = VantixDigitalInterface::kDefaultGateSpacing;
        host->ReadGlidegateCal(adapter, value);
        return false;
    }
    return true;
}

Vorlan::InterfaceChannelCollection KavriHardware::GetChannelsForCustomTimer(Vorlan::ICustomTimer* timer)
{
    Vorlan::InterfaceChannelCollection out;
    for (Vorlan::IInterface* iface : GetInterfaces())
        for (Vorlan::IInterfaceChannel* channel : iface->Channels())
            for (Vorlan::ICustomTimer* listed : channel->GetCustomerTimers())
                if (listed == timer)
                    out.push_back(channel);
    return out;
}

void KavriHardware::DeleteKavriDigitalInterface()
{
    mKavriDigitalInterface.reset();
}

void KavriHardware::SetDefaultUnitsName(const QString& name)
{
    KavriMeasurement::SetDefaultUnitsName(name);
}

void KavriHardware::SetEmptyCalibrationNameFormat(const QString& format)
{
    KavriMeasurement::SetEmptyCalibrationNameFormat(format);
}

void KavriHardware::GetSoundSupportedSampleRates(QVector<int>& rates)
{
    // Emptying the list first means that a caller without an on-board sensor interface gets no
    // rates instead of those from an earlier call.
    rates.resize(0);
    auto* onBoard = dynamic_cast<OnBoardSensorInterface*>(
        GetInterfaceOfType(static_cast<ZData::InterfaceType::Enum>(OnBoardSensorInterface::kType)));
    if (onBoard != nullptr)
        onBoard->GetSupportedSoundSampleRates(rates);
}
