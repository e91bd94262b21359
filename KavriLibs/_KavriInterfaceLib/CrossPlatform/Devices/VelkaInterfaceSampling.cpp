/*
 * Rounds requested sample periods to ones the device can produce and sends a run's settings to the
 * driver before sampling starts. PreStartSampling drives the setup in a fixed order: sensors,
 * channels, converters, bus ports and last the trigger, with driver parameters batched and then
 * flushed. The steps share state: the source list, analog period and gain factors filled early are
 * read by the converter setup and the converter trigger. mIsVelka picks between two models' clock
 * and converter arithmetic.
 */
#include "VelkaInterface.h"

#include "KavriDigitalInterface.h"
#include "IInterfaceHardware.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriTriggerState.h"
#include "LittleEndianWriter.h"
#include "VantixDigitalInterface.h"
#include "VantixInterface.h"
#include "VelkaDriver.h"
#include "_TimeUnits.h"
#include "_GainCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Sub-sample factors by the period in nanoseconds: upper bounds, then each model's factor.
struct SubSampleBand
{
    long long upTo;
    int larger;
    int smaller;
};
constexpr long long kFirstBandFrom = 10000;
// Rows must ascend, because the first bound not below the period wins, and the last must reach
// kLongestPeriod. 100000 ns passes 99990 and takes the second row, so its factor is 20 or 10.
constexpr SubSampleBand kSubSampleBands[] = {{99990, 10, 1},
                                             {999000, 20, 10},
                                             {9900990, 200, 100},
                                             {90909090, 2000, 1000},
                                             {1000000000, 20000, 10000}};

constexpr long long kMinPeriodNs = 100;
// Keeps the period in nanoseconds within 64 bits.
constexpr double kLongestPeriod = 1e9;
constexpr long long kMinPairedPeriodNs = 1000;
constexpr long long kClockStep = 50;
constexpr long long kFineClockLimit = 10000;
constexpr long long kMidClockLimit = 1000000;
constexpr long long kMidClockNs = 500;
constexpr long long kSlowClockNs = 10000;
constexpr long long kSmallerStep = 2000;
constexpr long long kSingleFastest = 500;
constexpr long long kSingleStep = 1000;
constexpr long long kAwkwardLow = 24000;
constexpr long long kAwkwardLowTo = 20000;
constexpr long long kAwkwardHigh = 26000;
constexpr long long kAwkwardHighTo = 40000;

constexpr int kTimingSensors[] = {1130, 2048, 23012, 21130};
constexpr int kVelkaRotarySensors[] = {1131, 2047, 23013, 21131};
// Holds the IDs of both lists above; an ID added to one of them is needed here too if that sensor
// is to set a digital adapter's period.
constexpr int kAdapterFollowers[] = {1130, 1131, 2047, 2048, 23012, 23013, 21130, 21131};
constexpr int kFineRotary = 360;
constexpr int kCoarseRotary = 1440;
constexpr int kGeneratorCurrentMeasurement = 1;
constexpr int kMaxWord = 0xFFFF;

constexpr double kNanoseconds = 1e9;
constexpr double kMilliseconds = 1e3;
constexpr double kRoundingSlack = 0.001;
constexpr double kConverterHalfSpan = -5.0;
constexpr double kConverterMid = 2.0;
constexpr double kConverterQuarterCodes = 4096.0;

double RoundDown(double period)
{
    const double scale = period < 1.0 ? kMicrosecondsPerSecond : kMilliseconds;
    return std::trunc(period * scale + kRoundingSlack) / scale;
}

// Whole periods in a window, at most the cap.
int Quotient(double size, double period, int cap)
{
    // A period of zero or below gives the cap instead of a division by zero, and a negative size
    // gives 0. Clamping comes before the cast, so a huge quotient cannot overflow the int. A 1 s
    // window at 0.3 s gives 3.
    const double quotient = period > 0.0 ? std::trunc(size / period) : double(cap);
    return static_cast<int>(std::max(0.0, std::min(quotient, double(cap))));
}

// A negative scale turns the signal upside down, so a rising edge in the shown value is a falling
// one in the raw value. Modes other than the two edges pass unchanged.
ZData::TriggerMode::Enum ForScale(ZData::TriggerMode::Enum mode, double scale)
{
    if (scale >= 0.0)
        return mode;
    if (mode == ZData::TriggerMode::PositiveEdge)
        return ZData::TriggerMode::NegativeEdge;
    if (mode == ZData::TriggerMode::NegativeEdge)
        return ZData::TriggerMode::PositiveEdge;
    return mode;
}
} // namespace

// Sample-period rules.

double VelkaInterface::ValidateSamplePeriod(KavriSensor* sensor, double period, bool triggered)
{
    const int channel = ChannelOf(sensor);
    if (channel < 0)
        return 0.0;
    if (channel >= mAnalogChannels.first && channel <= mPeriodRounding.last)
    {
        BuildAnalogSourceList();
        const double current = sensor->GetSamplePeriod(true);
        // Rounds up when the request grew since the last one, or when the same request is repeated
        // and still exceeds the current period. This must be worked out before
        // mLastRequestedPeriod is overwritten.
        const bool roundUp =
            period > mLastRequestedPeriod || (period == mLastRequestedPeriod && period > current);
        if (period > kMinRequestedPeriod && period < kMaxRequestedPeriod && period != current)
            mLastRequestedPeriod = period;
        return GetValidVexoSamplePeriod(period, static_cast<int>(mAnalogSources.size() / 2), roundUp, nullptr,
                                        nullptr);
    }
    if (mBusPorts.Contains(channel))
    {
        const bool burst = period <= kBurstLimit && triggered && sensor->GetSupportsTrigger();
        const double p = std::max(period, sensor->GetFastestSamplePeriod(false, burst));
        return burst ? VantixInterface::TriggeredPeriodAtLeast(p) : RoundDown(p);
    }
    if (mDigitalChannels.Contains(channel))
        return RoundDown(std::max(period, sensor->GetFastestSamplePeriod(false, triggered)));
    return period;
}

// Clamps the period to between 100 ns and 1 s, splits it into a sub-sample factor and a remaining
// period, and rounds the latter by the model's rules. Only the larger model writes clock, in
// nanoseconds, and a period of 0 returns before either output is written, so callers must preset
// both.
double VelkaInterface::GetValidVexoSamplePeriod(double period, int pairs, bool roundUp, int* subSample,
                                                int* clock) const
{
    if (period == 0.0)
        return 0.0;
    long long ns = std::max(std::llround(std::min(period, kLongestPeriod) * kNanoseconds), kMinPeriodNs);
    // Three pairs convert as four; no pair at all (a sensor on a channel that is never a source) as one.
    const long long k = pairs == 3 ? 4 : std::max(pairs, 1);
    if (mIsVelka && k >= 2)
        ns = std::max(ns, kMinPairedPeriodNs);
    int s = 1;
    if (ns >= kFirstBandFrom)
        for (const SubSampleBand& band : kSubSampleBands)
            if (ns <= band.upTo)
            {
                s = mIsVelka ? band.larger : band.smaller;
                break;
            }
    long long q = ns / s;
    if (subSample != nullptr)
        *subSample = s;
    if (mIsVelka)
    {
        // For short periods the clock is the time per pair, cut to a multiple of 50 ns. 13000 ns
        // with four pairs gives factor 10 and 1300 ns left; 325 is cut to a 300 ns clock, four of
        // which fit, so the result is 12000 ns.
        long long c = kSlowClockNs;
        if (q <= kFineClockLimit)
            c = std::max((q / k) / kClockStep * kClockStep, kClockStep);
        else if (q <= kMidClockLimit)
            c = kMidClockNs;
        if (clock != nullptr)
            *clock = static_cast<int>(c);
        return double((q / c) * s * c) / kNanoseconds;
    }
    const size_t n = mAnalogSources.size();
    const bool split = n == 2 && (mAnalogSources[0] - mAnalogSources[1]) % 2 != 0;
    if (n == 1 && q < kSingleStep)
        q = kSingleFastest;
    else if (n == 1 && q < kSmallerStep)
        q = kSingleStep;
    else if (split && q < kSmallerStep)
        q = kSingleStep;
    else if (q < kSmallerStep)
        q = kSmallerStep;
    else
    {
        // Rounds to steps of 2000 ns, after which 24000 and 26000 are replaced. With factor 1,
        // 25000 ns thus becomes 40000 when rounding up and 20000 when rounding down.
        q = (roundUp ? q + kSmallerStep - 1 : q) / kSmallerStep * kSmallerStep;
        if (q == kAwkwardLow)
            q = kAwkwardLowTo;
        else if (q == kAwkwardHigh)
            q = kAwkwardHighTo;
    }
    return double(q * s) / kNanoseconds;
}

// Start and stop.

bool VelkaInterface::StartSampling(int start)
{
    if (GetUsbDriver() == nullptr)
        return false;
    mSampling = mDriver->StartSampling(start);
    mBlockHeader = 0;
    return mSampling;
}

bool VelkaInterface::StopSampling()
{
    if (GetUsbDriver() != nullptr)
        mDriver->StopSampling();
    mSampling = false;
    EnableAutoOutputs(mOutputChannels.first, mOutputChannels.last, false);
    return KavriUsbInterface::StopSampling();
}

bool VelkaInterface::PreStartSampling()
{
    if (GetUsbDriver() == nullptr)
        return false;
    EnableAutoOutputs(mOutputChannels.first, mOutputChannels.last, true);
    mDriver->ResetParams();
    StartSensors();
    mEventMinutes = 0;
    mDriver->SetBatchParams(true);
    SetUpDigitalChannels();
    // The source list must be built before SetUpConverters sends it. SetUpAnalogChannels in turn
    // sets the mAnalogPeriod that SetUpConverters reads and the gain factors that ArmTrigger
    // needs.
    BuildAnalogSourceList();
    SetUpAnalogChannels();
    SetUpMonitorChannels();
    SetUpConverters();
    IInterfaceHardware* hardware = Manager();
    const bool triggered = hardware != nullptr &&
                           hardware->GetTriggerState().GetMode() != ZData::TriggerMode::None &&
                           hardware->GetTriggerState().GetSource() != nullptr;
    mDriver->SetPollPeriodMs(triggered ? kTriggeredReadMs : kUntriggeredReadMs);
    // Must come before ArmTrigger: it writes the trigger-off block to detected sensors that
    // support triggers and sets their size and period, which arming then overwrites for the
    // trigger's own sensor. In the other order the trigger would be wiped.
    SetUpBusPorts();
    const bool armed = ArmTrigger();
    // Whatever the trigger did, nothing stays queued and later setters go out at once.
    mDriver->FlushParams();
    mDriver->SetBatchParams(false);
    if (!armed)
        return false;
    mFirstBlock = true;
    for (int8_t source : mAnalogSources)
        if (mAnalogChannels.Contains(source))
            if (KavriSensor* sensor = SensorOn(source))
                sensor->SetStartOffset(0.0);
    return true;
}

void VelkaInterface::StartSensors()
{
    const KavriInterfaceChannels& channels = GetChannels();
    for (int i = 0; i < static_cast<int>(channels.size()); ++i)
    {
        KavriInterfaceChannel* channel = channels[size_t(i)];
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor == nullptr)
            continue;
        if (sensor->SupportsZeroOnStart() && sensor->GetZeroOnStart() && channel->IsSensorDetected())
        {
            if (channel->GetChannelType() == Vorlan::ChannelType::Vantix && sensor->GetSendsCommand65())
                SendRateCommand(i, kZeroRateValue);
            sensor->ZeroSensor();
        }
        // A timing sensor covers two channels, so the second is skipped; the local pointer still
        // names the sensor, which is started once.
        if (mDigitalChannels.Contains(i) && InList(kTimingSensors, sensor->GetSensorID()))
            ++i;
        sensor->StartSampling();
    }
}

void VelkaInterface::SendRateCommand(int port, int value)
{
    const unsigned char command = kRateCommand;
    mDriver->WriteSpiSensor(port, &command, 1);
    const QByteArray word = LittleEndianWriter().U32(static_cast<uint32_t>(value)).Get();
    mDriver->WriteSpiSensor(port, word.constData(), word.size());
}

// A period of kSlowPeriod or more is not sent as such: the device gets kLongPeriodSent and the
// sensor a decimation factor, the period rounded to whole seconds, so a slow 60.4 s gives 60.
// Shorter periods are sent unchanged and reset the factor to 0, which also tells the caller that
// no decimation applies.
int VelkaInterface::SendPeriod(int channel, KavriSensor* sensor)
{
    const double period = sensor->GetSamplePeriod(true);
    const int decimation = period >= kSlowPeriod ? static_cast<int>(period + 0.5) : 0;
    mDriver->SetSamplePeriod(channel, decimation > 0 ? kLongPeriodSent : period);
    sensor->SetDecimationFactor(decimation);
    return decimation;
}

void VelkaInterface::SetUpDigitalChannels()
{
    IInterfaceHardware* hardware = Manager();
    KavriDigitalInterface* digital = hardware != nullptr ? hardware->GetKavriDigitalInterface() : nullptr;
    const bool customTimers = digital != nullptr && !digital->GetCustomTimers().isEmpty();
    bool pairToggle = false;
    for (int channel = mDigitalChannels.first; channel <= mDigitalChannels.last && ChannelExists(channel);
         ++channel)
    {
        KavriSensor* sensor = SensorOn(channel);
        if (sensor == nullptr)
        {
            if (customTimers && mMainDigitalInputs.Contains(channel))
            {
                mDriver->SetDigitalMode(channel, kEdgeEventMode);
                mDriver->SetDigitalDebounce(channel, kDigitalDebounce);
            }
            continue;
        }
        const int id = sensor->GetSensorID();
        const double period = sensor->GetSamplePeriod(true);
        if (InList(kTimingSensors, id))
        {
            // The added half rounds to the nearest microsecond when cast: 0.00025 s gives 250.5
            // and the pulse begins at 250.
            const double begin = sensor->GetStartOffset() * kMicrosecondsPerSecond + 0.5;
            mDriver->SetSamplePeriod(channel, period);
            mDriver->SetDigitalMode(channel, kTimingFirstMode);
            mDriver->SetDigitalPulseBegin(channel, static_cast<int>(begin));
            mDriver->SetDigitalPulseEnd(channel, static_cast<int>(begin + kPulseWidthUs));
            // Moves to the pair's second channel; the loop's own step then leaves the pair, so the
            // second channel is not handled as one of its own.
            ++channel;
            mDriver->SetSamplePeriod(channel, period);
            mDriver->SetDigitalMode(channel, kTimingSecondMode);
            continue;
        }
        if (!sensor->IsDigitalCounter())
        {
            mDriver->SetDigitalMode(channel, kEdgeEventMode);
            mDriver->SetDigitalDebounce(channel, kDigitalDebounce);
            continue;
        }
        if (InList(kVelkaRotarySensors, id))
        {
            // The toggle sends the resolution for every other rotary channel met, so two channels
            // in a row yield one value. Resolutions other than 360 go out as 1440.
            if (!pairToggle)
                mDriver->SetRMSResolution(channel, sensor->GetResolution() == kFineRotary ? kFineRotary
                                                                                          : kCoarseRotary);
            pairToggle = !pairToggle;
        }
        mDriver->SetSamplePeriod(channel, period);
        mDriver->SetDigitalMode(channel, kCountingMode);
    }
}

// Codes 1 to 3 pick their own gain and others fall back to the first. The input counts from 0
// within the main inputs, and the gain is kept in mGainFactor because ArmConverterTrigger scales
// its level by it.
int VelkaInterface::SendGain(int input, KavriSensor* sensor)
{
    const int index = sensor->GetGainCode();
    const int gain = index >= 1 && index <= 3 ? kGains[index] : kGains[0];
    mDriver->SetGain(mMainAnalogInputs.first + input, gain);
    mGainFactor[input] = gain;
    return gain;
}

// Leaves in mAnalogPeriod the period of the last analog channel that has a sensor, or 0 when there
// is none, which SetUpConverters takes as the sign that no analog sensor is present.
void VelkaInterface::SetUpAnalogChannels()
{
    mAnalogPeriod = 0.0;
    for (int channel = mAnalogChannels.first; channel <= mAnalogChannels.last; ++channel)
    {
        KavriSensor* sensor = SensorOn(channel);
        const bool mainInput = mMainAnalogInputs.Contains(channel);
        if (sensor == nullptr)
        {
            if (mainInput)
                mGainFactor[channel - mMainAnalogInputs.first] = 1.0;
            continue;
        }
        mAnalogPeriod = sensor->GetSamplePeriod(true);
        SendPeriod(channel, sensor);
        if (mainInput)
            SendGain(channel - mMainAnalogInputs.first, sensor);
    }
}

void VelkaInterface::SetUpMonitorChannels()
{
    for (int channel = mMonitorChannels.first; channel <= mMonitorChannels.last && ChannelExists(channel);
         ++channel)
        if (KavriSensor* sensor = SensorOn(channel))
            mDriver->SetSamplePeriod(channel, sensor->GetSamplePeriod(true));
}

void VelkaInterface::SetUpConverters()
{
    if (!mAnalogSources.empty())
        mDriver->SetAnalogSampleSources(reinterpret_cast<const char*>(mAnalogSources.data()),
                                        static_cast<int>(mAnalogSources.size()));
    // With no analog sensor the first analog channel still gets a period, the model's fastest, but
    // its data are inhibited. The new mAnalogPeriod then feeds the sub-sample calculation below.
    if (mAnalogPeriod == 0.0 && static_cast<int>(GetChannels().size()) > mMonitorChannels.last)
    {
        mDriver->SetInhibitData(mAnalogChannels.first, true);
        mAnalogPeriod = mIsVelka ? kLargerFastestPeriod : kSmallerFastestPeriod;
        mDriver->SetSamplePeriod(mAnalogChannels.first, mAnalogPeriod);
    }
    // These presets stay when nothing is written: a period of 0 writes neither value, and the
    // smaller model does not write the clock, so mAdcClockStep is 0 there.
    int subSample = 1;
    int clock = 0;
    GetValidVexoSamplePeriod(mAnalogPeriod, static_cast<int>(mAnalogSources.size() / 2), false, &subSample,
                             &clock);
    mAdcClockStep = clock / kNanoseconds;
    if (mIsVelka)
        mDriver->SetADCClkPeriodPs(clock * 1000);
    mDriver->SetSubSampleSize(subSample);
    mDriver->SetAverageSize(subSample);
}

void VelkaInterface::SetUpBusPorts()
{
    VantixDigitalInterface* adapters = nullptr;
    for (int port = mBusPorts.first; port <= mBusPorts.last && ChannelExists(port); ++port)
    {
        KavriInterfaceChannel* channel = GetChannels()[size_t(port)];
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor == nullptr || !channel->IsSensorDetected())
            continue;
        // A digital adapter takes its period from the sensor plugged into it if that is one of
        // kAdapterFollowers; otherwise the adapter keeps its own period.
        KavriSensor* follower = nullptr;
        if (sensor->GetSensorID() == kDigitalAdapterSensor && Manager() != nullptr)
        {
            adapters = adapters != nullptr ? adapters : Manager()->GetVantixDigitalInterface(true);
            auto* input = adapters != nullptr
                              ? dynamic_cast<KavriInterfaceChannel*>(adapters->GetInputChannel(sensor, 0))
                              : nullptr;
            follower = input != nullptr ? input->GetKavriSensor() : nullptr;
            if (follower != nullptr && !InList(kAdapterFollowers, follower->GetSensorID()))
                follower = nullptr;
        }
        double period = sensor->GetSamplePeriod(true);
        if (follower != nullptr)
        {
            period = follower->GetSamplePeriod(true);
            mDriver->SetSamplePeriod(port, period);
            sensor->SetDecimationFactor(0);
        }
        else if (SendPeriod(port, sensor) > 0)
            period = kLongPeriodSent;
        const int size = sensor->GetRecordLength();
        mDriver->SetSampleSize(port, size);
        mDriver->SetSendInitialReset(port, sensor->GetSendResetCommand());
        mDriver->SetSampleOffset(port, sensor->GetStartOffset());
        // For a sensor that zeroes on reading and is set to zero at the start, one sample is read
        // and thrown away, so the run does not begin with what it held before. The read is cut to
        // the buffer's size.
        if (sensor->GetZeroOnRead() && sensor->SupportsZeroOnStart() && sensor->GetZeroOnStart() && size > 0)
        {
            unsigned char discard[kMaxDiscardRead] = {};
            int actual = 0;
            mDriver->GetOneSample(port, discard, std::min(size, kMaxDiscardRead), &actual);
        }
        // Here period is the value sent to the device, so a decimated sensor gets the rate for
        // kLongPeriodSent. The rate is cut to a whole number, 0.03 s giving 33, and the cap keeps
        // the cast within 32 bits.
        if (sensor->GetSendsCommand65() && period > 0.0)
            SendRateCommand(port, static_cast<int>(std::min(1.0 / period, double(INT32_MAX))));
        if (sensor->GetSupportsTrigger())
            WriteTriggerBlock(port, TriggerOffBlock());
    }
}

// Triggers.

QByteArray VelkaInterface::TriggerOffBlock()
{
    // The word order matches the block in ArmSensorTrigger: level, samples before, samples after,
    // 0xFFFF, flags. Flags of 0 leave the enable bit clear.
    return LittleEndianWriter().U16(0).U16(0).U16(0).U16(0xFFFF).U16(0).Get();
}

bool VelkaInterface::WriteTriggerBlock(int port, const QByteArray& block)
{
    const unsigned char command = kTriggerSetupCommand;
    mDriver->WriteSpiSensor(port, &command, 1);
    return mDriver->WriteSpiSensor(port, block.constData(), block.size());
}

// Returns false only when writing the trigger block to a sensor fails. Where no hardware trigger
// is possible, it sends mode None, leaves the hardware flag false and still returns true, so the
// run goes ahead.
bool VelkaInterface::ArmTrigger()
{
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
    {
        mDriver->SetTriggerMode(ZData::TriggerMode::None);
        return true;
    }
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetUsingHardwareTrigger(false);
    KavriMeasurement* source = trigger.GetSource();
    double scale = 1.0;
    double offset = 0.0;
    KavriMeasurement* root = nullptr;
    KavriSensor* sensor = nullptr;
    if (trigger.GetMode() != ZData::TriggerMode::None && source != nullptr)
    {
        KavriMeasurementMacro* macro = source->GetMacro();
        root = macro != nullptr ? macro->GetRootMeasurement(&scale, &offset) : nullptr;
        sensor = dynamic_cast<KavriSensor*>(source->GetSensor());
    }
    const int channel = ChannelOf(sensor);
    // root stays null without a trigger mode, a source or a macro, and the channel test must come
    // before sensor is dereferenced. Sensors slower than kBurstLimit get no hardware trigger.
    if (root == nullptr || channel < 0 || sensor->GetSamplePeriod(true) > kBurstLimit)
    {
        mDriver->SetTriggerMode(ZData::TriggerMode::None);
        return true;
    }
    if (mBusPorts.Contains(channel) && sensor->GetSupportsTrigger())
        return ArmSensorTrigger(sensor, channel, root, scale, offset);
    if (mAnalogChannels.Contains(channel))
        ArmConverterTrigger(channel, root, scale, offset);
    else
        mDriver->SetTriggerMode(ZData::TriggerMode::None);
    return true;
}

// Needs the manager to exist, which ArmTrigger has checked. With an index below 0 the root is no
// raw measurement of this sensor; the off block is then written and the hardware flag stays false.
bool VelkaInterface::ArmSensorTrigger(KavriSensor* sensor, int port, KavriMeasurement* root, double scale,
                                      double offset)
{
    KavriTriggerState& trigger = Manager()->GetTriggerState();
    QByteArray block = TriggerOffBlock();
    const int index = sensor->GetRawMeasurementIndex(root);
    if (index >= 0)
    {
        const double period = sensor->GetSamplePeriod(true);
        const ZData::TriggerMode::Enum mode = ForScale(trigger.GetMode(), scale);
        int pre = Quotient(trigger.GetPreTriggerSize(), period, kMaxWord);
        int post = Quotient(trigger.GetPostTriggerSize(), period, kMaxWord);
        VantixInterface::LimitTriggerSamples(pre, post);
        int flags = (index & 15) | VantixInterface::kTriggerEnabledFlag;
        if (mode == ZData::TriggerMode::Immediate)
            flags |= VantixInterface::kTriggerMode1Flag;
        else if (mode == ZData::TriggerMode::PositiveEdge)
            flags |= VantixInterface::kTriggerMode2Flag;
        // Converts the level to the sensor's raw units and clamps it to signed 16 bits: level 25
        // with scale 100 and offset 50 gives 2550.
        const double level =
            std::max(std::min(trigger.GetLevel() * scale + offset, double(INT16_MAX)), double(INT16_MIN));
        block =
            LittleEndianWriter().U16(static_cast<int>(level)).U16(pre).U16(post).U16(0xFFFF).U16(flags).Get();
        // Replaces the size, period and reset setting that SetUpBusPorts chose for this port.
        mDriver->SetSampleSize(port, 1);
        mDriver->SetSamplePeriod(port, kBurstStatusPeriod);
        mDriver->SetSendInitialReset(port, true);
        trigger.SetUsingHardwareTrigger(true);
    }
    return WriteTriggerBlock(port, block);
}

void VelkaInterface::ArmConverterTrigger(int channel, KavriMeasurement* root, double scale, double offset)
{
    KavriTriggerState& trigger = Manager()->GetTriggerState();
    trigger.SetUsingHardwareTrigger(true);
    // One more than the whole periods, so a partly covered one is included: 0.01 s at 0.004 s
    // gives 2 and then 3. The second cap is needed because of the added one.
    const int pre =
        std::min(Quotient(trigger.GetPreTriggerSize(), mAnalogPeriod, kMaxConverterTriggerCount) + 1,
                 kMaxConverterTriggerCount);
    const int post =
        std::min(Quotient(trigger.GetPostTriggerSize(), mAnalogPeriod, kMaxConverterTriggerCount) + 1,
                 kMaxConverterTriggerCount);
    int triggerChannel = channel;
    // The measurement decides which converter channel triggers here; channel itself stays
    // unchanged for the offset lookup below.
    if (mIsVelka && channel == kPairedGeneratorChannel &&
        root->GetMeasurementID() == kGeneratorCurrentMeasurement)
        triggerChannel = kGeneratorCurrentChannel;
    const double level = trigger.GetLevel();
    const bool mainInput = mMainAnalogInputs.Contains(channel);
    const double inputLevel =
        mainInput ? level * mGainFactor[channel - mMainAnalogInputs.first] * scale + offset : level;
    double code = 0.0;
    if (!mIsVelka)
    {
        double v = level;
        if (mainInput)
            v = inputLevel;
        else if (channel == kSmallerCurrentChannel)
            v = level * kSmallerCurrentDivisor;
        // The code falls as the voltage rises: kConverterTop gives 0, and a full span lower gives
        // kConverterCodes.
        code = (kConverterTop - v) * kConverterCodes / kConverterSpan;
    }
    else
    {
        double v = level;
        if (mainInput)
            v = inputLevel / kLargerInputScale;
        else if (triggerChannel == kGeneratorCurrentChannel)
            v = level * kGeneratorCurrentDivisor;
        else if (triggerChannel == kPairedGeneratorChannel)
            v = level / kGeneratorVoltageScale;
        const auto at = std::find(mAnalogSources.begin(), mAnalogSources.end(), static_cast<int8_t>(channel));
        // The two offsets alternate along the source list: positions 0 and 2 take the first, 1 and
        // 3 the second. A channel outside the list gets none.
        if (at != mAnalogSources.end())
            v += mAdcOffset[(at - mAnalogSources.begin()) % 2];
        // This code falls with the voltage too: 0 gives 8192, 5 gives 4096 and 10 gives 0.
        code = (v / kConverterHalfSpan + kConverterMid) * kConverterQuarterCodes;
    }
    // A level beyond the converter's range becomes the nearest end of the code range.
    code = std::max(0.0, std::min(std::trunc(code), double(kMaxTriggerLevelCode)));
    const ZData::TriggerMode::Enum mode = ForScale(trigger.GetMode(), scale);
    mDriver->SetTriggerChannel(triggerChannel);
    mDriver->SetTriggerLevel(0, static_cast<int>(code));
    mDriver->SetPreTriggerCount(pre);
    mDriver->SetPostTriggerCount(post);
    const bool sent = mode == ZData::TriggerMode::Immediate || mode == ZData::TriggerMode::PositiveEdge ||
                      mode == ZData::TriggerMode::NegativeEdge;
    mDriver->SetTriggerMode(sent ? mode : ZData::TriggerMode::None);
}
