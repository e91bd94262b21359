/*
 * Translates the settings of the first channel's output into USB vendor requests and reads the
 * device's over-current flag and RMS current back. Setters scale a value to an integer and pass it
 * to Send, which fails when no driver is set. Attaching a driver pushes the whole state through
 * SendStateToHardware, and switching the output on does so again before the enabling request. Both
 * poll methods lead to PollForStatus, which caches the two status values and raises an event when
 * one changes; GetOutputStatusValue answers from that cache.
 */
#include "DFGInterface.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "KavriOutput.h"
#include "OvercurrentChangedEventArgs.h"
#include "RMSChangedEventArgs.h"
#include "UsbDriver.h"
#include "ZSystemUtility.h"
#include "_TimeUnits.h"
#include <cmath>

namespace
{
constexpr double kScaleFactor = 100.0;
constexpr int kStatusBytes = 4;
constexpr int kFirstCodedWave = 2;
// Device codes of the wave types 2 to 14.
constexpr int kWaveformCodes[] = {1, 2, 3, 4, 0, 0, 0, 5, 6, 7, 8, 9, 10};
constexpr double kCurrentLimitTypeOneA = 1.1;
constexpr double kCurrentLimitTypeTwoA = 1.5;
constexpr double kCurrentLimitOtherA = 0.55;
} // namespace

DFGInterface::DFGInterface(IInterfaceHardware* hardware)
    : KavriUsbInterface(hardware, static_cast<ZData::InterfaceType::Enum>(kType))
{
}

int DFGInterface::WaveformCode(int waveType)
{
    // The table starts at wave type 2: type 2 has index 0 and code 1, type 9 has index 7 and code
    // 5. Types 6 to 8 and those outside 2 to 14 give 0.
    const int index = waveType - kFirstCodedWave;
    if (index < 0 || index >= static_cast<int>(sizeof(kWaveformCodes) / sizeof(kWaveformCodes[0])))
        return 0;
    return kWaveformCodes[index];
}

QVector<Vorlan::IOutput*> DFGInterface::Outputs() const
{
    return ChannelOutputs();
}

KavriOutput* DFGInterface::FirstOutput() const
{
    return GetChannels().empty() ? nullptr : GetChannels().front()->GetKavriOutput();
}

uint32_t DFGInterface::NowMs() const
{
    IInterfaceHardware* manager = Manager();
    // The manager's clock is preferred, with the system tick count used only when there is no
    // manager.
    const uint64_t ticks =
        manager != nullptr ? manager->Clock().TickCountMs() : ZSystemUtility::GetTickCountMilliseconds();
    return static_cast<uint32_t>(ticks);
}

bool DFGInterface::SetUsbDriver(UsbDriver* driver)
{
    // The base class gets the driver first because Send fetches it through GetUsbDriver. A null
    // driver resets the product number to 0 and sends nothing.
    KavriUsbInterface::SetUsbDriver(driver);
    SetUsbProductNumber(driver != nullptr ? driver->GetProductID() : 0);
    if (driver != nullptr)
        SendStateToHardware(true);
    return true;
}

bool DFGInterface::Send(int request, int number)
{
    UsbDriver* usb = GetUsbDriver();
    if (usb == nullptr)
        return false;
    // The number travels in the request's two 16-bit fields. For example, 70000 is 0x11170, so the
    // value is 0x1170 (4464) and the index is 1.
    return usb->VendorRequestOut(request, number & 0xFFFF, number >> 16, nullptr, 0);
}

bool DFGInterface::SendScaled(int request, double number, double scale)
{
    // Digits beyond the scale are cut toward zero, for negative numbers too.
    return Send(request, static_cast<int>(std::trunc(number * scale)));
}

bool DFGInterface::ReadWord(int request, uint32_t& value)
{
    UsbDriver* usb = GetUsbDriver();
    unsigned char bytes[kStatusBytes] = {};
    int actual = 0;
    // A reply shorter than four bytes counts as a failure and leaves the caller's value untouched.
    if (usb == nullptr || !usb->VendorRequestIn(request, 0, 0, bytes, kStatusBytes, &actual) ||
        actual < kStatusBytes)
        return false;
    // The lowest byte comes first: 34 12 00 00 in hex reads as 0x1234. Widening before the shift
    // keeps a top byte of 0x80 or more out of the sign bit of an int.
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool DFGInterface::SetOutputEnabled(KavriOutput* output)
{
    if (output == nullptr || GetUsbDriver() == nullptr)
        return false;
    const bool enabled = output->GetOutputEnabled();
    // Settings go out before the output is switched on, so it starts with the current ones.
    // Passing false keeps SendStateToHardware from calling back into this method.
    if (enabled)
        SendStateToHardware(false);
    // The request disables, so the flag is inverted: 0 switches on and 1 switches off.
    return Send(Disable, enabled ? 0 : 1);
}

bool DFGInterface::SetOutputWaveform(KavriOutput* output)
{
    return output != nullptr && Send(Waveform, WaveformCode(output->GetOutputWaveform()));
}

bool DFGInterface::SetOutputFrequency(KavriOutput* output)
{
    return output != nullptr && SendScaled(Frequency, output->GetOutputFrequency(), kMilli);
}

bool DFGInterface::SetOutputScale(KavriOutput* output)
{
    if (output == nullptr)
        return false;
    // The scale goes out in hundredths, so 1.5 is sent as 150. ScaleB is sent only if ScaleA
    // succeeded.
    const int scale = static_cast<int>(std::trunc(output->GetOutputScale() * kScaleFactor));
    return Send(ScaleA, scale) && Send(ScaleB, scale);
}

bool DFGInterface::SetOutputVoltage(KavriOutput* output)
{
    if (output == nullptr)
        return false;
    const double volts = output->GetOutputVoltage();
    // The device gets the signed voltage and then its magnitude, the second only if the first was
    // accepted.
    return SendScaled(Voltage, volts, kMilli) && SendScaled(AbsoluteVoltage, std::fabs(volts), kMilli);
}

bool DFGInterface::SetOutputVoltageOffset(KavriOutput* output)
{
    return output != nullptr && SendScaled(VoltageOffset, output->GetOutputVoltageOffset(), kMilli);
}

bool DFGInterface::SetOutputVoltageLimit(KavriOutput* output)
{
    return output != nullptr && SendScaled(VoltageLimit, output->GetOutputVoltageLimit(), kMilli);
}

bool DFGInterface::SetOutputCurrentLimitType(KavriOutput* output)
{
    if (output == nullptr)
        return false;
    double amperes = kCurrentLimitOtherA;
    if (output->GetOutputCurrentLimitType() == 1)
        amperes = kCurrentLimitTypeOneA;
    else if (output->GetOutputCurrentLimitType() == 2)
        amperes = kCurrentLimitTypeTwoA;
    // Rounding to nearest matters here because limits such as 1.1 have no exact binary form, and
    // cutting could land one below. Types other than 1 and 2 use 0.55 A.
    return Send(CurrentLimit, static_cast<int>(std::lround(amperes * kMilli)));
}

bool DFGInterface::SetOutputSweepType(KavriOutput* output)
{
    return output != nullptr && Send(SweepType, output->GetOutputSweepType());
}

bool DFGInterface::SetOutputSweepInitialFrequency(KavriOutput* output)
{
    return output != nullptr &&
           SendScaled(SweepInitialFrequency, output->GetOutputSweepInitialFrequency(), kMilli);
}

bool DFGInterface::SetOutputSweepFinalFrequency(KavriOutput* output)
{
    return output != nullptr &&
           SendScaled(SweepFinalFrequency, output->GetOutputSweepFinalFrequency(), kMilli);
}

bool DFGInterface::SetOutputSweepStepFrequency(KavriOutput* output)
{
    return output != nullptr && SendScaled(SweepStepFrequency, output->GetOutputSweepStepFrequency(), kMilli);
}

bool DFGInterface::SetOutputSweepDuration(KavriOutput* output)
{
    // The duration is sent unscaled, so a fraction is dropped: 2.7 goes out as 2.
    return output != nullptr && SendScaled(SweepDuration, output->GetOutputSweepDuration(), 1.0);
}

bool DFGInterface::SendStateToHardware(bool includingEnable)
{
    KavriOutput* output = FirstOutput();
    if (output == nullptr)
        return true;
    // With the output enabled, this call already sends the settings once before enabling; the
    // lines below then send them again. With it disabled, the disabling request goes out first.
    if (includingEnable)
        SetOutputEnabled(output);
    SetOutputWaveform(output);
    SetOutputFrequency(output);
    SetOutputScale(output);
    SetOutputVoltage(output);
    SetOutputVoltageOffset(output);
    SetOutputVoltageLimit(output);
    SetOutputCurrentLimitType(output);
    SetOutputSweepType(output);
    SetOutputSweepInitialFrequency(output);
    SetOutputSweepFinalFrequency(output);
    SetOutputSweepStepFrequency(output);
    SetOutputSweepDuration(output);
    // Results of the single requests are not collected, so true does not mean that the device
    // accepted them.
    return true;
}

bool DFGInterface::GetOverCurrent()
{
    uint32_t value = 0;
    return ReadWord(OverCurrent, value) && value != 0;
}

uint32_t DFGInterface::GetRmsCurrent()
{
    uint32_t value = 0;
    return ReadWord(RmsCurrent, value) ? value : 0;
}

void DFGInterface::PollForStatus()
{
    KavriOutput* output = FirstOutput();
    if (output == nullptr)
        return;
    const uint32_t now = NowMs();
    // The interval must be exceeded: after a poll at 5000 ms, one at 6000 returns and one at 6001
    // reads the device.
    if (now <= static_cast<uint32_t>(mLastStatusPoll + kStatusPollIntervalMs))
        return;
    mLastStatusPoll = now;
    // A failed read gives false here and 0 for the RMS current, so it can raise a change event as
    // well.
    const bool overCurrent = GetOverCurrent();
    if (overCurrent != mOverCurrent)
    {
        mOverCurrent = overCurrent;
        Vorlan::OvercurrentChangedEventArgs args;
        args.overcurrent = overCurrent;
        output->OvercurrentChanged.Raise(*output, args);
    }
    const uint32_t rms = GetRmsCurrent();
    if (rms != mRmsCurrent)
    {
        // The cache keeps the device's raw integer, which makes the comparison exact; scaling
        // happens only for the event and in GetOutputStatusValue.
        mRmsCurrent = rms;
        Vorlan::RMSChangedEventArgs args;
        args.rms = rms / kMilli;
        output->RMSChanged.Raise(*output, args);
    }
}

bool DFGInterface::GetOutputStatusValue(KavriOutput*, Vorlan::OutputStatus::Enum status, double& value) const
{
    // Status 0 is the RMS current and 1 the over-current flag. Others return false and leave the
    // value unset.
    if (status == 0)
        value = mRmsCurrent / kMilli;
    else if (status == 1)
        value = mOverCurrent ? 1.0 : 0.0;
    else
        return false;
    return true;
}

bool DFGInterface::PreStartSampling()
{
    // The range is given by first and last channel index, so a single channel is passed as 0 to 0.
    EnableAutoOutputs(0, static_cast<int>(GetChannels().size()) - 1, true);
    return true;
}

bool DFGInterface::StopSampling()
{
    // Automatic outputs are switched off before the base class stops sampling.
    EnableAutoOutputs(0, static_cast<int>(GetChannels().size()) - 1, false);
    return KavriInterface::StopSampling();
}
