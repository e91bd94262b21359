/*
 * Ties the device's channels to one transport and translates output settings into device commands.
 * A serial port or a USB driver is wrapped in the single transport slot; connecting and output
 * commands go through it and fail while it is empty. The output setters share one gate,
 * DrivenOutput, which accepts only the output on the generator channel. Other rules depend on the
 * sensors in place: a power amplifier raises the voltage limit and halves the voltage sent, and
 * neighbouring sensors restrict sample periods.
 */
#include "QuartoInterface.h"

#include "DatasheetManager.h"
#include "IInterfaceHardware.h"
#include "KavriOutput.h"
#include "QuartoSerialDriver.h"
#include "QuartoUSBDriver.h"
#include "SensorEventArgs.h"
#include "UsbDriver.h"
#include "VoltageLimitChangedEventArgs.h"
#include "_SummaryItems.h"

#include <QDomElement>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kDcWaveform = 9;
constexpr int kLastGeneratorWaveform = 8;
constexpr double kEnabledStatus = 1.0;
constexpr double kSecondStatus = 0.0;
} // namespace

// Subscribes to sensor events only when a manager exists; the destructor has to undo the same two
// subscriptions.
QuartoInterface::QuartoInterface(IInterfaceHardware* hardware)
    : KavriInterface(hardware), mIntake(new unsigned char[kIntakeSize]())
{
    SetType(static_cast<ZData::InterfaceType::Enum>(kType));
    BuildFromDatasheet(static_cast<ZData::InterfaceType::Enum>(kType));
    if (IInterfaceHardware* hardware = Manager())
    {
        hardware->SensorAdded.AddDelegate(MakeDelegate(this, &QuartoInterface::OnSensorAdded));
        hardware->SensorRemoved.AddDelegate(MakeDelegate(this, &QuartoInterface::OnSensorRemoved));
    }
}

QuartoInterface::~QuartoInterface()
{
    // Without this the manager would keep delegates bound to a destroyed object and call them on
    // the next sensor event.
    if (IInterfaceHardware* hardware = Manager())
    {
        hardware->SensorAdded.RemoveDelegate(MakeDelegate(this, &QuartoInterface::OnSensorAdded));
        hardware->SensorRemoved.RemoveDelegate(MakeDelegate(this, &QuartoInterface::OnSensorRemoved));
    }
}

// Transport.

bool QuartoInterface::SetSerialDriver(ISerialPort* port)
{
    // One slot serves both transports: setting a port also drops a USB transport, and a null port
    // leaves none.
    mTransport.reset();
    if (port != nullptr)
        mTransport = std::make_unique<QuartoSerialDriver>(port);
    return true;
}

bool QuartoInterface::SetUsbDriver(UsbDriver* usb)
{
    mTransport.reset();
    SetUsbProductNumber(usb != nullptr ? usb->GetProductID() : 0);
    if (usb != nullptr)
    {
        auto transport = std::make_unique<QuartoUSBDriver>();
        transport->SetUsbDriver(usb);
        mTransport = std::move(transport);
    }
    return true;
}

ISerialPort* QuartoInterface::GetSerialDriver()
{
    // The cast tells which kind of transport is fitted, so the answer is null while a USB
    // transport or none is in place.
    auto* serial = dynamic_cast<QuartoSerialDriver*>(mTransport.get());
    return serial != nullptr ? serial->GetPort() : nullptr;
}

UsbDriver* QuartoInterface::GetUsbDriver()
{
    auto* usb = dynamic_cast<QuartoUSBDriver*>(mTransport.get());
    return usb != nullptr ? usb->GetUsbDriver() : nullptr;
}

bool QuartoInterface::ConnectToHardware(const QString&)
{
    return mTransport != nullptr && mTransport->Connect();
}

bool QuartoInterface::Open(QDomElement& element)
{
    return KavriInterface::Open(element);
}

bool QuartoInterface::Save(QDomElement& element)
{
    KavriInterface::Save(element);
    return true;
}

// Channels and sensors.

KavriSensor* QuartoInterface::SensorOn(int channel) const
{
    // Null stands for both an empty channel and an index out of range, so callers can scan fixed
    // channel numbers without checking how many channels exist.
    const KavriInterfaceChannels& channels = GetChannels();
    if (channel < 0 || channel >= static_cast<int>(channels.size()))
        return nullptr;
    return channels[size_t(channel)]->GetKavriSensor();
}

int QuartoInterface::ChannelOf(const Vorlan::ISensor* sensor) const
{
    // A null sensor has to be refused here, or it would match the first empty channel.
    if (sensor == nullptr)
        return -1;
    const KavriInterfaceChannels& channels = GetChannels();
    for (int i = 0; i < static_cast<int>(channels.size()); ++i)
        if (channels[size_t(i)]->GetKavriSensor() == sensor)
            return i;
    return -1;
}

bool QuartoInterface::HasAmplifier() const
{
    // Looked up on each call, so the voltage scaling follows the sensors in place instead of a
    // stored flag.
    for (int channel = 0; channel < kAnalogChannels; ++channel)
        if (KavriSensor* sensor = SensorOn(channel))
            if (sensor->GetSensorID() == kPowerAmplifier)
                return true;
    return false;
}

bool QuartoInterface::GetPossibleSensors(int channel, NameValuePairVector& sensors)
{
    DatasheetManager* catalogue = DatasheetManager::instance();
    // The position channel offers only the generator monitor, while its companion offers the same
    // group as the analog inputs. Other channels, such as the generator's, add nothing yet still
    // return true.
    if (channel == kPositionChannel)
        AddSummaryItem(sensors, kGeneratorMonitor);
    else if ((channel >= 0 && channel < kAnalogChannels) || channel == kPositionCompanion)
        catalogue->GetSensorSummary(kAnalogGroup, sensors);
    else if (channel >= kFirstDigitalChannel && channel <= kLastDigitalChannel)
        catalogue->GetSensorSummary(kDigitalGroup, sensors);
    return true;
}

Vorlan::SensorCollection
QuartoInterface::GetSensorsWithAssociatedSampleRates(const Vorlan::ISensor* sensor) const
{
    Vorlan::SensorCollection sensors;
    if (ChannelOf(sensor) < 0)
        return sensors;
    auto* self = const_cast<Vorlan::ISensor*>(sensor);
    const int id = self->GetSensorID();
    // A motion detector is paired with at most one other, the first found on the digital inputs.
    if (id == kMotionDetector)
    {
        for (int channel = kFirstDigitalChannel; channel <= kLastDigitalChannel; ++channel)
        {
            KavriSensor* other = SensorOn(channel);
            if (other != nullptr && other != sensor && other->GetSensorID() == kMotionDetector)
            {
                sensors.append(other);
                break;
            }
        }
        return sensors;
    }
    DatasheetManager* catalogue = DatasheetManager::instance();
    auto timedTogether = [catalogue](int sensorID)
    {
        return catalogue->IsSensorInGroup(sensorID, kAnalogGroup) ||
               catalogue->IsSensorInGroup(sensorID, kModuleGroup);
    };
    if (!timedTogether(id))
        return sensors;
    for (int channel = 0; channel <= kLastDigitalChannel; ++channel)
    {
        KavriSensor* other = SensorOn(channel);
        if (other == nullptr || other == sensor || sensors.contains(other))
            continue;
        if (timedTogether(other->GetSensorID()) || other->GetSensorID() == kGeneratorMonitor)
            sensors.append(other);
    }
    return sensors;
}

double QuartoInterface::ValidateSamplePeriod(KavriSensor* sensor, double period, bool)
{
    const int channel = ChannelOf(sensor);
    if (channel < 0)
        return 0.0;
    // The floor depends on how many of channels 0 to 2 hold a sensor: up to one allows 4 µs, two
    // or more 10 µs. Channels 3 and 4 do not count.
    int analogSensors = 0;
    for (int c = 0; c < kAnalogChannels; ++c)
        analogSensors += SensorOn(c) != nullptr ? 1 : 0;
    double p = std::max(period, analogSensors < 2 ? kFastestSingle : kFastestShared);
    p = std::min(p, kSlowest);
    // Motion detectors on channels 5 and 7 together hold each other to at least 25 ms, so a
    // request of 0.01 s becomes 0.025 s. Other sensors keep their own period.
    if (p < kTwoMotionFastest)
    {
        KavriSensor* first = SensorOn(kFirstDigitalChannel);
        KavriSensor* third = SensorOn(kFirstDigitalChannel + 2);
        const bool twoMotion = first != nullptr && third != nullptr &&
                               first->GetSensorID() == kMotionDetector &&
                               third->GetSensorID() == kMotionDetector;
        if (twoMotion && (sensor == first || sensor == third))
            p = kTwoMotionFastest;
    }
    // Cuts to whole microseconds: 0.0000257 s becomes 25.701, then 25, giving 0.000025 s. The
    // added 0.001 keeps a product such as 3.9999999 from falling to 3.
    return std::trunc(p * 1e6 + 0.001) / 1e6;
}

void QuartoInterface::OnSensorAdded(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    if (args.GetSensor() != nullptr && args.GetSensor()->GetSensorID() == kPowerAmplifier)
        RaiseVoltageLimit(kAmplifierVoltageLimit);
}

void QuartoInterface::OnSensorRemoved(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    if (args.GetSensor() != nullptr && args.GetSensor()->GetSensorID() == kPowerAmplifier)
        RaiseVoltageLimit(kPlainVoltageLimit);
}

void QuartoInterface::RaiseVoltageLimit(double limit)
{
    // Only announces the limit to listeners of the output on channel 9; no voltage is changed
    // here.
    const KavriInterfaceChannels& channels = GetChannels();
    if (static_cast<int>(channels.size()) <= kOutputChannel)
        return;
    KavriOutput* output = channels[size_t(kOutputChannel)]->GetKavriOutput();
    if (output == nullptr)
        return;
    Vorlan::VoltageLimitChangedEventArgs args;
    args.limit = limit;
    output->VoltageLimitChanged.Raise(*output, args);
}

// Outputs.

QVector<Vorlan::IOutput*> QuartoInterface::Outputs() const
{
    return ChannelOutputs();
}

KavriInterfaceChannel* QuartoInterface::GetOutputChannel(KavriOutput* output) const
{
    if (output == nullptr)
        return nullptr;
    const KavriInterfaceChannels& channels = GetChannels();
    for (int i = static_cast<int>(channels.size()) - 1; i >= 0; --i)
        if (channels[size_t(i)]->GetKavriOutput() == output)
            return channels[size_t(i)];
    return nullptr;
}

KavriOutput* QuartoInterface::DrivenOutput(KavriOutput* output) const
{
    // Answers null unless there is a transport and the output sits on channel 9, so the setters
    // need no separate null or transport check.
    if (mTransport == nullptr)
        return nullptr;
    KavriInterfaceChannel* channel = GetOutputChannel(output);
    const KavriInterfaceChannels& channels = GetChannels();
    const bool driven = channel != nullptr && static_cast<int>(channels.size()) > kOutputChannel &&
                        channels[size_t(kOutputChannel)] == channel;
    return driven ? output : nullptr;
}

bool QuartoInterface::GetOutputStatusValue(KavriOutput*, Vorlan::OutputStatus::Enum status,
                                           double& value) const
{
    // The values are fixed, not read from the device; an unlisted status returns false and leaves
    // value untouched.
    switch (static_cast<int>(status))
    {
    case 0:
        value = kEnabledStatus;
        return true;
    case 1:
        value = kSecondStatus;
        return true;
    default:
        return false;
    }
}

bool QuartoInterface::SetOutputEnabled(KavriOutput* output)
{
    if (DrivenOutput(output) == nullptr)
        return false;
    if (!output->GetOutputEnabled())
        return mTransport->SetOutputOff();
    // The level goes first; for a generated waveform SetOutputFrequency follows and itself ends by
    // sending the waveform, so one call sends all three settings.
    bool answer = SetOutputVoltage(output);
    if (output->GetOutputWaveform() != kDcWaveform)
        answer = SetOutputFrequency(output);
    return answer;
}

bool QuartoInterface::SetOutputWaveform(KavriOutput* output)
{
    if (DrivenOutput(output) == nullptr || !output->GetOutputEnabled())
        return false;
    const int waveform = static_cast<int>(output->GetOutputWaveform());
    // Waveforms 1 to 8 map to the driver's 0 to 7, so 3 is sent as 2. DC, which is 9, is refused
    // because it goes out as a voltage.
    if (waveform < 1 || waveform > kLastGeneratorWaveform)
        return false;
    return mTransport->SetOutputWaveform(static_cast<QuartoWaveType>(waveform - 1));
}

bool QuartoInterface::SetOutputFrequency(KavriOutput* output)
{
    if (DrivenOutput(output) == nullptr || !output->GetOutputEnabled())
        return false;
    mTransport->SetOutputFrequency(output->GetOutputFrequency());
    return SetOutputWaveform(output);
}

bool QuartoInterface::SetOutputVoltage(KavriOutput* output)
{
    if (DrivenOutput(output) == nullptr || !output->GetOutputEnabled())
        return false;
    // With the amplifier fitted the requested voltage is halved: 6 V is sent as 3 V, and its 10 V
    // limit becomes the plain 5 V limit.
    const double volts = output->GetOutputVoltage() / (HasAmplifier() ? kAmplifierVoltageScale : 1.0);
    if (output->GetOutputWaveform() == kDcWaveform)
        return mTransport->SetOutputDCVoltage(volts);
    return mTransport->SetOutputACAmplitude(volts);
}
