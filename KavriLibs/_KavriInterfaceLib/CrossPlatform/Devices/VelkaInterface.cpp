/*
 * Sets up and controls a USB interface that comes in two models: it lays out the channel numbers,
 * sends output settings to the device, holds the expansion-port state and forwards SPI transfers
 * to sensors. The constructor fills the channel groups for the model, and later range checks rely
 * on them. Attaching a USB driver resets the device and then sends the output settings again. A
 * setter finds the output's channel, scales or encodes the value as an integer and hands it to
 * VelkaDriver. SetOutputEnabled runs those setters in order, so it brings a whole output in line
 * with its stored settings.
 */
#include "VelkaInterface.h"

#include "ExpansionPortActivatedEventArgs.h"
#include "IFrameMode.h"
#include "IInterfaceHardware.h"
#include "KavriOutput.h"
#include "UsbDriver.h"
#include "VelkaDriver.h"
#include "_TimeUnits.h"

#include <QDomElement>

namespace
{
constexpr double kDigitalOutputVoltageLimit = 5.0;
// Voltages and offsets go to the driver as integers in millionths: 2.5 becomes 2,500,000.
constexpr double kMicro = 1000000.0;
constexpr int kMaxDeviceWaveform = 9;
// Device codes of the waveforms 1 to 9.
constexpr int kVelkaWaveformCodes[kMaxDeviceWaveform + 1] = {-1, 0, 1, 2, 3, 4, 7, 9, 10, 5};
// Indexed by the output's current limit type, so type 1 selects 1100.
constexpr int kCurrentLimitsMa[] = {550, 1100, 1500};
constexpr int kMaxSweepType = 3;
constexpr int kSweepWaveform = 9;
constexpr const char* kExpansionAttribute = "ExpansionPortIsActive";

// Takes the event as a pointer to member, so one helper serves both expansion-port events. Without
// a hardware manager there is no object to raise the event on, and the call does nothing.
void RaiseExpansionEvent(
    ZEvent<Vorlan::IVorlan&, Vorlan::ExpansionPortActivatedEventArgs&> Vorlan::IVorlan::*event,
    KavriInterface* iface, bool active)
{
    IInterfaceHardware* hardware = iface->Manager();
    if (hardware == nullptr)
        return;
    Vorlan::ExpansionPortActivatedEventArgs args(iface, active);
    (hardware->*event).Raise(*hardware, args);
}
} // namespace

// Picks the channel layout once, from the interface type. A group is first channel, last channel
// and count, both ends included: {23, 34, 12} covers 23 to 34. The mirror group starts at the
// first analog channel plus the model's mirror offset: 4 + 37 = 41 on the larger model, 2 + 8 = 10
// on the smaller one. The numbers index the channel list, so they must match its order.
VelkaInterface::VelkaInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type)
    : KavriUsbInterface(hardware, type), mDriver(std::make_unique<VelkaDriver>()),
      mIsVelka(static_cast<int>(type) == kLargerType), mBlockBuffer(new unsigned char[kBlockBufferSize]())
{
    if (mIsVelka)
    {
        mBusPorts = {0, 3, 4};
        mAnalogChannels = {4, 14, 11};
        mMainAnalogInputs = {4, 7, 4};
        mPeriodRounding = {4, 22, 19};
        mDigitalChannels = {23, 34, 12};
        mMainDigitalInputs = {23, 26, 4};
        mOutputChannels = {35, 37, 3};
        mMonitorChannels = {38, 51, 14};
        mMonitorFirstPart = {38, 40, 3};
        mMirrorChannels = {41, 51, 11};
    }
    else
    {
        mBusPorts = {0, 1, 2};
        mAnalogChannels = {2, 5, 4};
        mMainAnalogInputs = {2, 3, 2};
        mPeriodRounding = {2, 5, 4};
        mDigitalChannels = {6, 7, 2};
        mMainDigitalInputs = {6, 7, 2};
        mOutputChannels = {8, 8, 1};
        mMonitorChannels = {9, 13, 5};
        mMonitorFirstPart = {9, 9, 1};
        mMirrorChannels = {10, 13, 4};
    }
    const KavriInterfaceChannels& channels = GetChannels();
    // Runs to the end of the channel list, not just to the end of the digital group, so outputs on
    // later channels get the same limit.
    for (int i = mDigitalChannels.first; i < static_cast<int>(channels.size()); ++i)
    {
        if (KavriOutput* output = channels[size_t(i)]->GetKavriOutput())
            output->SetOutputVoltageLimit(kDigitalOutputVoltageLimit);
    }
}

VelkaInterface::~VelkaInterface()
{
    // Detaches the driver from the USB object before the member itself is destroyed.
    mDriver->SetUsbDriver(nullptr);
}

UsbDriver* VelkaInterface::GetUsbDriver()
{
    return mDriver->GetUsbDriver();
}

// Called with null to detach and with a driver to attach. On attaching, sampling is stopped and
// the parameters reset before calibration; the outputs come last because a reset sent after them
// could undo what they had just set.
bool VelkaInterface::SetUsbDriver(UsbDriver* usb)
{
    mDriver->SetUsbDriver(usb);
    KavriUsbInterface::SetUsbDriver(usb);
    if (usb == nullptr)
        return true;
    int major = 0;
    int minor = 0;
    int build = 0;
    mDriver->GetFirmwareVersion(major, minor, build);
    mDriver->StopSampling();
    mDriver->ResetParams();
    CalibrateVexoAnalogChannels(true);
    const KavriInterfaceChannels& channels = GetChannels();
    // The digital group lies below the output group on both models, so this one size check covers
    // the indexing in both loops.
    if (static_cast<int>(channels.size()) > mOutputChannels.last)
    {
        for (int i = mOutputChannels.first; i <= mOutputChannels.last; ++i)
            if (KavriOutput* output = channels[size_t(i)]->GetKavriOutput())
                SetOutputEnabled(output);
        for (int i = mDigitalChannels.first; i <= mDigitalChannels.last; ++i)
            if (KavriOutput* output = channels[size_t(i)]->GetKavriOutput())
                SetOutputEnabled(output);
    }
    return true;
}

QString VelkaInterface::GetSerialPortName()
{
    UsbDriver* usb = GetUsbDriver();
    IInterfaceHardware* hardware = Manager();
    if (usb == nullptr)
        return hardware != nullptr ? hardware->GetDisconnectedString() : QString();
    if (usb->GetConnectionType() == UsbDriver::CableConnection)
        return hardware != nullptr ? hardware->GetConnectedViaUSBString() : QString();
    return usb->GetPortName();
}

QVector<Vorlan::IOutput*> VelkaInterface::Outputs() const
{
    QVector<Vorlan::IOutput*> outputs;
    const KavriInterfaceChannels& channels = GetChannels();
    auto collect = [&](int first, int last)
    {
        for (int i = first; i <= last && i < static_cast<int>(channels.size()); ++i)
            if (KavriOutput* output = channels[size_t(i)]->GetKavriOutput())
                outputs.append(output);
    };
    collect(mOutputChannels.first, mOutputChannels.last);
    // Starts at channel 27, so the larger model's main digital channels 23 to 26 are not listed as
    // outputs.
    if (mIsVelka)
        collect(kExpansionFirstChannel, mDigitalChannels.last);
    return outputs;
}

// Outputs.

bool VelkaInterface::IsOutputChannel(const KavriInterfaceChannel* channel) const
{
    const KavriInterfaceChannels& channels = GetChannels();
    // Compares channel pointers, and the size test keeps the loop inside a channel list shorter
    // than the layout.
    for (int i = mOutputChannels.first; i <= mOutputChannels.last && i < static_cast<int>(channels.size());
         ++i)
        if (channels[size_t(i)] == channel)
            return true;
    return false;
}

// With outputChannelOnly set, an output on a digital or analog channel counts as not found.
// Setters use this to refuse settings that belong to the output group.
KavriInterfaceChannel* VelkaInterface::OutputChannelOf(KavriOutput* output, bool outputChannelOnly) const
{
    KavriInterfaceChannel* channel = GetOutputChannel(output);
    if (channel == nullptr || (outputChannelOnly && !IsOutputChannel(channel)))
        return nullptr;
    return channel;
}

// Shared path of the numeric setters. The cast drops the fraction rather than rounding: a duration
// of 2.9 with scale 1.0 is sent as 2. The scaled value has to fit an int.
bool VelkaInterface::SendScaled(KavriOutput* output, double value, double scale,
                                bool (VelkaDriver::*setter)(int, int))
{
    KavriInterfaceChannel* channel = OutputChannelOf(output, true);
    if (channel == nullptr)
        return false;
    return (mDriver.get()->*setter)(channel->GetChannelID(), static_cast<int>(value * scale));
}

bool VelkaInterface::SetOutputWaveform(KavriOutput* output)
{
    KavriInterfaceChannel* channel = OutputChannelOf(output, true);
    if (channel == nullptr)
        return false;
    const int waveform = static_cast<int>(output->GetOutputWaveform());
    // Keeps the table index within 1 to 9; entry 0 is a filler and is not sent. Waveform 7, for
    // example, goes out as device code 9.
    if (waveform < 1 || waveform > kMaxDeviceWaveform)
        return false;
    return mDriver->SetOutputWaveform(channel->GetChannelID(), kVelkaWaveformCodes[waveform]);
}

bool VelkaInterface::SetOutputFrequency(KavriOutput* output)
{
    return output != nullptr &&
           SendScaled(output, output->GetOutputFrequency(), kMilli, &VelkaDriver::SetOutputFrequency);
}

bool VelkaInterface::SetOutputPhase(KavriOutput* output)
{
    // Starts at zero, which is the phase sent if the parameter lookup leaves the variable
    // untouched.
    double phase = 0.0;
    if (output == nullptr)
        return false;
    output->GetOutputParameterValue(Vorlan::OutputParameter::Phase, phase);
    return SendScaled(output, phase, kMilli, &VelkaDriver::SetOutputPhase);
}

bool VelkaInterface::SetOutputSweepInitialFrequency(KavriOutput* output)
{
    return output != nullptr && SendScaled(output, output->GetOutputSweepInitialFrequency(), kMilli,
                                           &VelkaDriver::SetOutputSweepInitialFrequency);
}

bool VelkaInterface::SetOutputSweepFinalFrequency(KavriOutput* output)
{
    return output != nullptr && SendScaled(output, output->GetOutputSweepFinalFrequency(), kMilli,
                                           &VelkaDriver::SetOutputSweepFinalFrequency);
}

bool VelkaInterface::SetOutputSweepStepFrequency(KavriOutput* output)
{
    return output != nullptr && SendScaled(output, output->GetOutputSweepStepFrequency(), kMilli,
                                           &VelkaDriver::SetOutputSweepStepFrequency);
}

bool VelkaInterface::SetOutputSweepDuration(KavriOutput* output)
{
    return output != nullptr &&
           SendScaled(output, output->GetOutputSweepDuration(), 1.0, &VelkaDriver::SetOutputSweepDuration);
}

bool VelkaInterface::SetOutputVoltage(KavriOutput* output)
{
    // Accepts channels outside the output group too, because digital channels also take a voltage
    // through this method.
    KavriInterfaceChannel* channel = OutputChannelOf(output, false);
    if (channel == nullptr)
        return false;
    return mDriver->SetOutputVoltage(channel->GetChannelID(),
                                     static_cast<int>(output->GetOutputVoltage() * kMicro));
}

bool VelkaInterface::SetOutputVoltageOffset(KavriOutput* output)
{
    return output != nullptr &&
           SendScaled(output, output->GetOutputVoltageOffset(), kMicro, &VelkaDriver::SetOutputVoltageOffset);
}

bool VelkaInterface::SetOutputSweepType(KavriOutput* output)
{
    KavriInterfaceChannel* channel = OutputChannelOf(output, true);
    if (channel == nullptr)
        return false;
    int type = 0;
    // Waveform 9 sends type 0 whatever sweep type the output holds; for the other waveforms the
    // type must lie within 0 to 3.
    if (static_cast<int>(output->GetOutputWaveform()) != kSweepWaveform)
    {
        type = static_cast<int>(output->GetOutputSweepType());
        if (type < 0 || type > kMaxSweepType)
            return false;
    }
    if (!mDriver->SetOutputSweepType(channel->GetChannelID(), type))
        return false;
    // An output that is on gets its enable again after the type change. During SetOutputEnabled
    // this comes before the sweep frequencies are sent, and the enable at the end of that method
    // follows them.
    if (output->GetOutputEnabled())
        mDriver->SetOutputEnable(channel->GetChannelID(), true);
    return true;
}

bool VelkaInterface::SetOutputCurrentLimitType(KavriOutput* output)
{
    KavriInterfaceChannel* channel = OutputChannelOf(output, true);
    // The limit applies to channel 35 alone, so false is the normal answer for other outputs.
    if (channel == nullptr || channel->GetChannelID() != kCurrentLimitChannel)
        return false;
    const int type = static_cast<int>(output->GetOutputCurrentLimitType());
    if (type < 0 || type >= static_cast<int>(std::size(kCurrentLimitsMa)))
        return false;
    return mDriver->SetOutputCurrentLimit(kCurrentLimitChannel, kCurrentLimitsMa[type]);
}

bool VelkaInterface::SetOutputAutoEnable(KavriOutput* output)
{
    KavriInterfaceChannel* channel = OutputChannelOf(output, true);
    if (channel == nullptr)
        return false;
    IInterfaceHardware* hardware = Manager();
    Vorlan::IFrameMode* frame = hardware != nullptr ? hardware->GetFrameMode() : nullptr;
    // Fast monitoring overrides the automatic setting: the device is told to enable by itself only
    // when the output is automatic and the frame mode is not fast.
    const bool fastMonitor = frame != nullptr && frame->IsFastMonitor();
    const bool automatic = output->GetOutputEnabledType() == Vorlan::OutputEnabledType::Automatic;
    return mDriver->SetOutputAutoEnable(channel->GetChannelID(), automatic && !fastMonitor);
}

// Sends the complete state of an output. The setters' results are ignored on purpose of the flow:
// those limited to the output group return false for a digital channel, which then receives just
// its voltage and the enable. True therefore means that a channel was found, not that the device
// accepted every value.
bool VelkaInterface::SetOutputEnabled(KavriOutput* output)
{
    KavriInterfaceChannel* channel = OutputChannelOf(output, false);
    if (channel == nullptr)
        return false;
    // Outputs on the main analog inputs count as handled, with nothing sent to the device.
    if (mMainAnalogInputs.Contains(channel->GetChannelID()))
        return true;
    SetOutputAutoEnable(output);
    const int id = channel->GetChannelID();
    if (output->GetOutputEnabled())
    {
        // A digital channel is enabled before its voltage is sent, and once more at the end.
        if (mDigitalChannels.Contains(id))
            mDriver->SetOutputEnable(id, true);
        SetOutputWaveform(output);
        SetOutputFrequency(output);
        SetOutputPhase(output);
        SetOutputVoltage(output);
        SetOutputVoltageOffset(output);
        SetOutputCurrentLimitType(output);
        SetOutputSweepType(output);
        SetOutputSweepInitialFrequency(output);
        SetOutputSweepFinalFrequency(output);
        SetOutputSweepStepFrequency(output);
        SetOutputSweepDuration(output);
    }
    // Comes last so that an output group channel has its settings before this enable. A disabled
    // output skips the settings and gets just the off state.
    mDriver->SetOutputEnable(id, output->GetOutputEnabled());
    return true;
}

bool VelkaInterface::GetOutputStatusValue(KavriOutput* output, Vorlan::OutputStatus::Enum status,
                                          double& value) const
{
    // Answers one status, number 1, for device type 1. The overcurrent flag is read from the
    // driver without naming a channel.
    if (output == nullptr || static_cast<int>(status) != 1 ||
        static_cast<int>(output->GetOutputDeviceType()) != 1)
        return false;
    value = mDriver->GetOutputOvercurrent() ? 1.0 : 0.0;
    return true;
}

// Expansion port.

void VelkaInterface::SetExpansionPortActive(bool active)
{
    // Stored before the event is raised, so handlers that ask IsExpansionPortActive see the new
    // state. The event is raised even if the state did not change.
    mExpansionPortActive = active;
    RaiseExpansionEvent(&Vorlan::IVorlan::ExpansionPortActiveChanged, this, active);
}

bool VelkaInterface::HasExpansionPortOutputs() const
{
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        KavriOutput* output = channel->GetKavriOutput();
        if (output != nullptr && output->GetOutputEnabled() && channel->IsVelkanExpansionPortDigitalChannel())
            return true;
    }
    return false;
}

bool VelkaInterface::ResetExpansionPortOutputs()
{
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        KavriOutput* output = channel->GetKavriOutput();
        if (output == nullptr || !channel->IsVelkanExpansionPortDigitalChannel())
            continue;
        // Zeroes both the stored voltage and the device, so a later SetOutputVoltage does not
        // bring the old level back. The enable state is left alone.
        output->SetOutputVoltage(0.0);
        mDriver->SetOutputVoltage(channel->GetChannelID(), 0);
    }
    return true;
}

// The document element.

bool VelkaInterface::Save(QDomElement& element)
{
    element.setAttribute(kExpansionAttribute, mExpansionPortActive ? "TRUE" : "FALSE");
    return KavriUsbInterface::Save(element);
}

bool VelkaInterface::Open(QDomElement& element)
{
    // A missing attribute reads as inactive. Handlers see ActiveChanged, then Activated, and for
    // an active port ActiveChanged once more, all before the base class reads the rest of the
    // element.
    const bool active = element.attribute(kExpansionAttribute).compare("TRUE", Qt::CaseInsensitive) == 0;
    SetExpansionPortActive(active);
    RaiseExpansionEvent(&Vorlan::IVorlan::ExpansionPortActivated, this, active);
    if (active)
        RaiseExpansionEvent(&Vorlan::IVorlan::ExpansionPortActiveChanged, this, active);
    return KavriUsbInterface::Open(element);
}

// Pass-through to the sensors.

bool VelkaInterface::ReadSpiDataFromSensor(int port, int size, void* data)
{
    // The driver takes the buffer before the size, the reverse of this method's own parameter
    // order.
    return GetUsbDriver() != nullptr && mDriver->ReadSpiSensor(port, data, size);
}

bool VelkaInterface::WriteSpiDataToSensor(int port, int size, const void* data)
{
    return GetUsbDriver() != nullptr && mDriver->WriteSpiSensor(port, data, size);
}

bool VelkaInterface::ReadOneSpiSampleFromSensor(int port, int size, void* data)
{
    // The received count stays here; callers get just the driver's success flag.
    int actual = 0;
    return GetUsbDriver() != nullptr && mDriver->GetOneSample(port, data, size, &actual);
}

void VelkaInterface::SetSleepFunction(std::function<void(int ms)> sleep)
{
    // Copied here first, because the next line moves the function into the driver.
    mSleep = sleep;
    mDriver->SetSleepFunction(std::move(sleep));
}

void VelkaInterface::SetTickFunction(std::function<uint64_t()> ticks)
{
    mTicks = std::move(ticks);
}
