/*
 * Implements a channel as the link between one interface and the sensor, output, digital probe and
 * custom timers attached to it. Questions about hardware are forwarded to the interface, and most
 * paths accept a channel without one by returning a neutral answer. Changes to sensor, probe or
 * timers are stored first and then announced through events of the hardware manager, which is
 * reached through the interface and may be null. The channel classifiers depend on the interface
 * type, the channel type and fixed ID ranges.
 */
#include "KavriInterfaceChannel.h"
#include "ChannelSwappedEventArgs.h"
#include "ICustomTimer.h"
#include "IInterfaceHardware.h"
#include "KavriInterface.h"
#include "KavriInterfaceChannels.h"
#include "KavriOutput.h"
#include "KavriSensor.h"
#include "NameValuePairVector.h"
#include "ProbeEventArgs.h"
#include "QStringHelper.h"
#include "SensorClearedEventArgs.h"
#include "VantixDigitalInterface.h"
#include "ZHWResourceInfo.h"

namespace
{
// Probes on this port of a four-port gate keep their plain name; SetDigitalProbeID wraps the name
// for the other ports.
constexpr int kGlidegatePlainPort = 2;

// Fills the lowest-numbered placeholder with the first text and the next one with the second.
QString FillTwoPlaceholders(const QString& format, const QString& first, const QString& second)
{
    // The two-argument form of arg substitutes in a single pass. Chained calls would also replace
    // a "%2" that happens to occur inside the first text.
    return format.arg(first, second);
}
} // namespace

KavriInterfaceChannel::KavriInterfaceChannel(KavriInterface* iface) : mInterface(iface) {}

Vorlan::IInterface* KavriInterfaceChannel::GetInterface() const
{
    return mInterface;
}

Vorlan::ISensor* KavriInterfaceChannel::GetSensor() const
{
    return mSensor;
}

IInterfaceHardware* KavriInterfaceChannel::Manager() const
{
    return mInterface != nullptr ? mInterface->Manager() : nullptr;
}

void KavriInterfaceChannel::SetSensor(Vorlan::ISensor* sensor)
{
    // A null pointer and an ISensor of another class both end up as null here and take the
    // clearing path below.
    mSensor = dynamic_cast<KavriSensor*>(sensor);
    if (mSensor != nullptr)
    {
        mSensor->SetInterface(mInterface);
        return;
    }
    // By now mSensor is already null, so handlers find the channel empty. The event is raised even
    // if the channel held no sensor before.
    if (IInterfaceHardware* hardware = Manager())
    {
        Vorlan::SensorClearedEventArgs args(this);
        hardware->SensorCleared.Raise(*hardware, args);
    }
}

KavriSensor* KavriInterfaceChannel::GetDigitalAdapter(int& port) const
{
    // Just Vantix hosts have digital adapters. For other interfaces the result is null and port
    // keeps the caller's value, so initialise it before the call.
    auto* host = dynamic_cast<VantixDigitalInterface*>(mInterface);
    if (host == nullptr)
        return nullptr;
    return dynamic_cast<KavriSensor*>(
        host->GetDigitalAdapterForSensor(const_cast<KavriInterfaceChannel*>(this), port));
}

Vorlan::IOutput* KavriInterfaceChannel::GetOutput() const
{
    return mOutput;
}

bool KavriInterfaceChannel::RemoveOutput()
{
    if (mOutput == nullptr)
        return false;
    // The output is switched off but the object stays on the channel, which is what lets
    // RestoreOutput switch it on again.
    mOutput->SetOutputEnabled(false);
    return true;
}

bool KavriInterfaceChannel::RestoreOutput()
{
    if (mOutput == nullptr)
        return false;
    mOutput->SetOutputEnabled(true);
    return true;
}

QString KavriInterfaceChannel::GetUniqueIDString() const
{
    // The interface ID is joined in just when it is non-empty and the subtype is 0. With a format
    // of "%1:%2", ID "K7" and tag "CH1" would give "K7:CH1"; otherwise the tag stands alone.
    if (mInterface != nullptr && !mInterface->GetUniqueIDString().isEmpty() && mInterface->GetSubType() == 0)
    {
        const QString format = ZHWResourceInfo::Instance()->GetLocalizedInterfaceName("IfChanJoin");
        return FillTwoPlaceholders(format, mInterface->GetUniqueIDString(), mChannelIDTag);
    }
    return mChannelIDTag;
}

bool KavriInterfaceChannel::IsSensorOrProbeConnected()
{
    return mInterface != nullptr && mInterface->IsSensorConnected(this);
}

bool KavriInterfaceChannel::GetValidSensors(QVector<int>& ids, QStringList& names)
{
    if (mInterface == nullptr)
        return false;
    NameValuePairVector pairs;
    // Whatever pairs were delivered are copied even when the answer is false. Both lists are
    // appended to, not cleared, so they match index by index only if they start at equal length.
    const bool answer = mInterface->GetPossibleSensors(mChannelID, pairs);
    for (const auto& pair : pairs)
    {
        names.append(pair.name);
        ids.append(pair.value);
    }
    return answer;
}

KavriSensor* KavriInterfaceChannel::AddSensor(int sensorID)
{
    if (mInterface == nullptr)
        return nullptr;
    return mInterface->AddSensor(this, sensorID, false);
}

void KavriInterfaceChannel::SetDigitalProbeID(int probeID)
{
    // Setting the same ID again stops here, so no second event is raised and the interface hook is
    // not called.
    if (probeID == mDigitalProbeID)
        return;
    mDigitalProbeID = probeID;
    IInterfaceHardware* hardware = Manager();
    if (probeID == 0)
    {
        mProbeName.clear();
    }
    else
    {
        int port = -1;
        bool gateAdapterPort = false;
        if (auto* host = dynamic_cast<VantixDigitalInterface*>(mInterface))
        {
            KavriSensor* adapter = host->GetAdapterAtChannel(mChannelID, port);
            gateAdapterPort =
                adapter != nullptr && adapter->GetSensorID() == VantixDigitalInterface::kFourPortGate;
        }
        mProbeName = QStringHelper::BuildDataName(
            ZHWResourceInfo::Instance()->GetLocalizedSensorName(probeID), GetUniqueIDString(), false);
        // Behind a four-port gate, port 1 gets the wrapped name and port 2 the plain one. Without
        // a manager there is no format string, so the name stays plain.
        if (gateAdapterPort && port != kGlidegatePlainPort && hardware != nullptr)
            mProbeName = hardware->GetGlidegateFormatString().arg(mProbeName);
    }
    if (hardware != nullptr)
    {
        Vorlan::ProbeEventArgs args(this, probeID);
        hardware->DigitalProbeChanged.Raise(*hardware, args);
    }
    if (mInterface != nullptr)
        mInterface->OnSensorAddedOrRemoved();
}

bool KavriInterfaceChannel::CanWriteSensorIDToSensor()
{
    return mInterface != nullptr && mInterface->CanWriteSensorIDToSensor(mChannelID);
}

int KavriInterfaceChannel::ReadSensorIDFromSensor()
{
    return mInterface == nullptr ? -1 : mInterface->ReadSensorIDFromSensor(mChannelID);
}

bool KavriInterfaceChannel::WriteSensorIDToSensor(int sensorID)
{
    return mInterface != nullptr && mInterface->WriteSensorIDToSensor(mChannelID, sensorID);
}

bool KavriInterfaceChannel::AddCustomTimerMeasurement(Vorlan::ICustomTimer* timer)
{
    // A timer already present is not added twice, yet the answer is still true.
    // RemoveCustomTimerMeasurement, in contrast, answers false for a timer that is not in the
    // list.
    if (!mCustomTimers.contains(timer))
        mCustomTimers.append(timer);
    return true;
}

bool KavriInterfaceChannel::RemoveCustomTimerMeasurement(Vorlan::ICustomTimer* timer)
{
    return mCustomTimers.removeOne(timer);
}

bool KavriInterfaceChannel::IsVelkanExpansionPortChannel() const
{
    return IsVelkanExpansionPortAnalogChannel() || IsVelkanExpansionPortDigitalChannel();
}

bool KavriInterfaceChannel::IsVelkanExpansionPortAnalogChannel() const
{
    if (mInterface == nullptr || mInterface->GetType() != kVelkaType ||
        mChannelType != Vorlan::ChannelType::VexoAnalog)
        return false;
    // Two separate runs of IDs count, 8 to 10 and 45 to 47; 11 and 44 give false.
    switch (mChannelID)
    {
    case 8:
    case 9:
    case 10:
    case 45:
    case 46:
    case 47:
        return true;
    default:
        return false;
    }
}

bool KavriInterfaceChannel::IsVelkanExpansionPortDigitalChannel() const
{
    return mInterface != nullptr && mInterface->GetType() == kVelkaType &&
           mChannelType == Vorlan::ChannelType::VexoDigital && mChannelID >= 27 && mChannelID <= 34;
}

void KavriInterfaceChannel::SwapCustomTimers(Vorlan::IInterfaceChannel* other)
{
    if (other == nullptr)
        return;
    // The probe moves one way: this channel takes the ID before the other is reset to 0, and each
    // change raises its own event. If the other has no probe, this channel keeps its own.
    if (other->GetDigitalProbeID() != 0)
    {
        SetDigitalProbeID(other->GetDigitalProbeID());
        other->SetDigitalProbeID(0);
    }
    // Taken as a copy before clearing, because the loop below still needs the timers once the
    // other channel's list is empty.
    const QVector<Vorlan::ICustomTimer*> timers = other->GetCustomerTimers();
    other->ClearCustomTimers();
    IInterfaceHardware* hardware = Manager();
    for (Vorlan::ICustomTimer* timer : timers)
    {
        mCustomTimers.append(timer);
        // The timer gets the old channel's ID together with the new channel, so it can tell which
        // reference to replace. The event follows per timer: three timers raise three, none raises
        // none.
        timer->UpdateInterfaceChannel(other->GetChannelID(), this);
        if (hardware != nullptr)
        {
            Vorlan::ChannelSwappedEventArgs args(other, this);
            hardware->CustomTimersSwapped.Raise(*hardware, args);
        }
    }
}

bool KavriInterfaceChannel::IsAnalogMinMaxVoltageChannel() const
{
    return mChannelID >= 41 && mChannelID <= 44;
}

bool KavriInterfaceChannel::IsVisibleAnalogChannel() const
{
    // A channel without an interface counts as type 0, which no case matches, so it is not
    // visible.
    const int type = mInterface == nullptr ? 0 : mInterface->GetType();
    switch (type)
    {
    case 9:
    case 10:
        return mChannelType == Vorlan::ChannelType::VexoAnalog && !IsVexoAnalogOutput();
    case 13:
        return mChannelID >= 4 && mChannelID <= 7;
    case 22:
        return mChannelID == 2 || mChannelID == 3;
    default:
        return false;
    }
}

bool KavriInterfaceChannel::IsVexoAnalogOutput() const
{
    // Rests on the channel's name and is case-sensitive: "Output 1" matches, "output 1" does not.
    // Renaming a channel can therefore change what IsVisibleAnalogChannel answers.
    return mChannelType == Vorlan::ChannelType::VexoAnalog &&
           mChannelName.contains("Output", Qt::CaseSensitive);
}

void KavriInterfaceChannel::SetChannelIDTag(const QString& tag, bool isTitle)
{
    mChannelIDTag = tag;
    mHasIDTag = !tag.isEmpty();
    mIDTagIsTitle = isTitle;
}

void KavriInterfaceChannel::SetProbeDirect(int probeID, const QString& name)
{
    // Unlike SetDigitalProbeID, this raises no event, calls no hook and builds no name; the caller
    // supplies a finished one.
    mDigitalProbeID = probeID;
    mProbeName = name;
}

KavriInterfaceChannel* KavriInterfaceChannels::FindChannel(KavriSensor* sensor) const
{
    // Without this test a null sensor would match the first empty channel. For a sensor placed on
    // several channels, the loop returns the first in list order.
    if (sensor == nullptr)
        return nullptr;
    for (KavriInterfaceChannel* channel : *this)
        if (channel->GetKavriSensor() == sensor)
            return channel;
    return nullptr;
}
