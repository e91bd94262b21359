/*
 * Runs the measurement side of the device: set-up, start, data intake, stop and single readings.
 * PreStartSampling starts the sensors and has SendSampleState turn them into an entry table and a
 * set-up block; StartSampling then begins the stream. PollForData appends bytes to the intake
 * buffer and TakeRecords decodes them, which calls back OnSample, OnEdge, OnMotion or OnOverflow.
 * The entry table, analog entries first and sampled digital ones after them, decides who receives
 * each value, so it must match the block last sent. ReadOneValue works apart from this with its
 * own block.
 */
#include "QuartoInterface.h"

#include "DigitalEventArgs.h"
#include "ErrorEventArgs.h"
#include "KavriDigitalInterface.h"
#include "IInterfaceHardware.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriTriggerState.h"
#include "QuartoDriver.h"
#include "_TimeUnits.h"
#include "_SensorIdLists.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Resolutions below this take the low rotary mode: 360 is low, 361 is high.
constexpr int kFineRotaryLimit = 361;
constexpr unsigned char kSetupCommand[QuartoDriver::kCdbSize] = {
    QuartoDriver::kCommandFlushFirst, QuartoDriver::kFlushFirstParameter, 0, 0, QuartoSetupData::kSize, 0};
constexpr unsigned char kReadCommand[QuartoDriver::kCdbSize] = {QuartoDriver::kCommandReadData, 0x20, 0, 0,
                                                                QuartoInterface::kReadLength,   0};
constexpr unsigned char kReadSampleKind = 0x10;
constexpr unsigned char kReadMotionKind = 0x50;
// byte 5 of a single motion reading by its input
constexpr unsigned char kOneValueMotionBits[QuartoSetupData::kDigitalInputs] = {1, 2, 4, 0};

template <size_t N> bool InList(const int (&list)[N], int value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Saturates instead of wrapping: zero or negative gives 0, and anything beyond 32 bits gives the
// maximum. The slowest period, 3600 s, is 3,600,000,000 and still fits. SendSampleState reads 0 as
// no period found yet.
uint32_t RoundedMicroseconds(double seconds)
{
    const double us = std::round(seconds * kMicrosecondsPerSecond);
    return us <= 0.0 ? 0u : us >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(us);
}

// Range 10 for gain index 1, 100 for 2, else 1.
double RangeOf(int gainIndex)
{
    return gainIndex == 1 ? 10.0 : gainIndex == 2 ? 100.0 : 1.0;
}

void PutLE32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool Deliver(KavriSensor* sensor, const void* data, int length, bool single = false)
{
    return sensor != nullptr &&
           sensor->ProcessData(static_cast<unsigned char*>(const_cast<void*>(data)), length, single);
}

bool DeliverDoubles(KavriSensor* sensor, double first, const double* second, bool single = false)
{
    double values[2] = {first, second != nullptr ? *second : 0.0};
    return Deliver(sensor, values, second != nullptr ? 2 * sizeof(double) : sizeof(double), single);
}

// Volts to trigger counts, cut toward zero and held to 16 bits: 2.5 gives 8191, and 11 is held at
// 32767 instead of wrapping negative. NaN gives 0.
int16_t TriggerLevelCounts(double value)
{
    const double counts = std::trunc(value * QuartoInterface::kTriggerCountsPerVolt);
    if (std::isnan(counts))
        return 0;
    return static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, counts)));
}
} // namespace

// Set-up block.

void QuartoInterface::AddAnalogEntry(uint32_t code, KavriSensor* sensor, double range)
{
    if (mAnalogCount >= static_cast<uint32_t>(QuartoSetupData::kMaxAnalogEntries))
        return;
    mEntryCodes[mAnalogCount] = code;
    mEntryRanges[mAnalogCount] = range;
    mEntrySensors[mAnalogCount] = sensor;
    ++mAnalogCount;
}

// Sets the mode of all four inputs and adds rotary and counter sensors to the entry table. It has
// to run after the analog entries are complete, since a digital entry lands at mAnalogCount +
// mDigitalCount: with three analog entries the first goes to slot 3.
void QuartoInterface::BuildDigitalModes(uint32_t& motionPeriodUs)
{
    IInterfaceHardware* hardware = Manager();
    KavriDigitalInterface* digital = hardware != nullptr ? hardware->GetKavriDigitalInterface() : nullptr;
    const bool customTimers = digital != nullptr && !digital->GetCustomTimers().isEmpty();
    for (int input = 0; input < QuartoSetupData::kDigitalInputs; ++input)
    {
        KavriSensor* sensor = SensorOn(kFirstDigitalChannel + input);
        // With any custom timer defined, even an input without a sensor is set to edge timing, so
        // that its edges reach the timers.
        int mode = customTimers ? QuartoSetupData::kModeEdgeTiming : QuartoSetupData::kModeOff;
        if (sensor != nullptr)
        {
            const int id = sensor->GetSensorID();
            const bool sampled = InList(kRotarySensors, id) || sensor->IsDigitalCounter();
            if (InList(kMotionSensors, id))
            {
                mode = QuartoSetupData::kModeMotion;
                // The block has one motion period, so the first motion sensor with a nonzero
                // period decides it.
                if (motionPeriodUs == 0)
                    motionPeriodUs = RoundedMicroseconds(sensor->GetSamplePeriod(true));
            }
            else if (InList(kRotarySensors, id))
                mode = sensor->GetResolution() < kFineRotaryLimit ? QuartoSetupData::kModeRotaryLow
                                                                  : QuartoSetupData::kModeRotaryHigh;
            else if (sensor->IsDigitalCounter())
                mode = QuartoSetupData::kModeCounter;
            else
                mode = QuartoSetupData::kModeEdgeTiming;
            if (sampled)
            {
                mDigitalInputs[mDigitalCount] = static_cast<uint32_t>(input);
                mEntrySensors[mAnalogCount + mDigitalCount] = sensor;
                ++mDigitalCount;
                if (mSamplePeriodUs == 0)
                    mSamplePeriodUs = RoundedMicroseconds(sensor->GetSamplePeriod(true));
            }
        }
        mInputModes[input] = mode;
    }
}

bool QuartoInterface::SendSampleState()
{
    // Counts, sensors and block are reset so nothing from the previous set-up survives; codes and
    // ranges are overwritten as the count grows.
    mSamplePeriodUs = 0;
    mAnalogCount = 0;
    mDigitalCount = 0;
    std::fill(std::begin(mEntrySensors), std::end(mEntrySensors), nullptr);
    mSetup.Clear();

    int limit = kFirstDigitalChannel;
    for (int channel = 0; channel < limit; ++channel)
    {
        KavriSensor* sensor = SensorOn(channel);
        if (sensor == nullptr)
            continue;
        const double range = RangeOf(sensor->GetGainCode());
        // A sensor on the position channel takes two entries, and moving the loop on to the
        // companion ends it, so a sensor on channel 4 is read only when channel 3 is empty.
        if (channel == kPositionChannel)
        {
            AddAnalogEntry(kExtraCode, sensor, range);
            AddAnalogEntry(kPositionCode, sensor, range);
            limit = kFirstDigitalChannel;
            channel = kPositionCompanion;
        }
        else if (channel < kAnalogChannels && sensor->GetSensorID() == kPowerAmplifier)
        {
            // The amplifier also takes two entries and uses the extra code, so the limit drops to
            // 3 and the position channels are left out. An amplifier on channel 0 and a plain
            // sensor on 1 give the codes 5, 0, 1.
            AddAnalogEntry(kExtraCode, sensor, 1.0);
            AddAnalogEntry(static_cast<uint32_t>(channel), sensor, range);
            limit = kAnalogChannels;
        }
        else
            AddAnalogEntry(static_cast<uint32_t>(channel), sensor, range);
        // The first nonzero period found becomes the period of all entries.
        if (mSamplePeriodUs == 0)
            mSamplePeriodUs = RoundedMicroseconds(sensor->GetSamplePeriod(true));
    }

    uint32_t motionPeriodUs = 0;
    BuildDigitalModes(motionPeriodUs);

    mSetup.SetAnalogEntries(mEntryCodes, static_cast<int>(mAnalogCount));
    for (uint32_t k = 0; k < mAnalogCount; ++k)
        if (mEntryCodes[k] < static_cast<uint32_t>(kAnalogChannels))
            mSetup.SetGain(static_cast<int>(mEntryCodes[k]), mEntrySensors[k]->GetGainCode());
    for (int input = 0; input < QuartoSetupData::kDigitalInputs; ++input)
        mSetup.AddDigitalChannel(input, mInputModes[input]);

    if (mSamplePeriodUs == 0)
        mSamplePeriodUs = kDefaultPeriodUs;
    const bool entries = mAnalogCount + mDigitalCount > 0;
    uint32_t base = 0;
    uint32_t divider = 0;
    // Timed inputs fix the base at 100 µs and the sample period is counted in it: 0.1 s is 100000
    // / 100 = 1000. Without them the period itself is the base, with divider 1. With no entries
    // the divider stays 0.
    if (mSetup.HasTimedInputs())
    {
        base = kTimedBaseUs;
        divider = entries ? mSamplePeriodUs / kTimedBaseUs : 0;
    }
    else if (entries)
    {
        base = mSamplePeriodUs;
        divider = 1;
    }
    // Counted in units of 200 µs plus one: a 0.05 s motion period gives 50000 / 200 + 1 = 251, and
    // no motion sensor gives 1.
    mSetup.SetTiming(base, divider, static_cast<uint16_t>(motionPeriodUs / kMotionUnitUs + 1));
    SetTriggerBytes();
    mSetup.Finish();
    return SendSetup(mSetup);
}

void QuartoInterface::SetTriggerBytes()
{
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return;
    KavriTriggerState& trigger = hardware->GetTriggerState();
    // Cleared first so that any early return below leaves the hardware trigger off; PollForData
    // reads this flag.
    trigger.SetUsingHardwareTrigger(false);
    const ZData::TriggerMode::Enum mode = trigger.GetMode();
    KavriMeasurement* source = trigger.GetSource();
    if ((mode != ZData::TriggerMode::PositiveEdge && mode != ZData::TriggerMode::NegativeEdge) ||
        source == nullptr)
        return;
    auto* sensor = dynamic_cast<KavriSensor*>(source->GetSensor());
    if (sensor == nullptr || sensor->GetSamplePeriod(true) > kTriggerFastest)
        return;
    // Searches the analog entries only, and the block takes the index found, not the channel
    // number: after an amplifier on channel 0, a sensor on channel 1 is entry 2.
    KavriSensor* const* end = mEntrySensors + mAnalogCount;
    KavriSensor* const* at = std::find(static_cast<KavriSensor* const*>(mEntrySensors), end, sensor);
    KavriMeasurementMacro* macro = source->GetMacro();
    double scale = 1.0;
    double offset = 0.0;
    if (at == end || macro == nullptr || macro->GetRootMeasurement(&scale, &offset) == nullptr)
        return;
    // The level is taken back to the root measurement before it becomes counts: 5 with scale 0.5
    // and offset 0 is 2.5, or 8191 counts.
    mSetup.SetTrigger(static_cast<int>(at - mEntrySensors), mode == ZData::TriggerMode::PositiveEdge,
                      TriggerLevelCounts(trigger.GetLevel() * scale + offset));
    trigger.SetUsingHardwareTrigger(true);
}

bool QuartoInterface::SendSetup(const QuartoSetupData& setup)
{
    if (mTransport == nullptr)
        return false;
    unsigned char block[QuartoSetupData::kSize];
    std::memcpy(block, setup.Bytes(), sizeof block);
    for (int attempt = 0; attempt < kSetupAttempts; ++attempt)
        if (mTransport->SendQuartonRequest(kSetupCommand, true, block, QuartoSetupData::kSize, nullptr,
                                           kReadTimeoutMs))
            return true;
    return false;
}

// Runs.

bool QuartoInterface::PreStartSampling()
{
    if (mTransport == nullptr)
        return false;
    EnableAutoOutputs(kOutputChannel, kOutputChannel, true);
    const KavriInterfaceChannels& channels = GetChannels();
    for (int i = 0; i < static_cast<int>(channels.size()); ++i)
    {
        KavriSensor* sensor = channels[size_t(i)]->GetKavriSensor();
        if (sensor == nullptr)
            continue;
        if (sensor->SupportsZeroOnStart() && sensor->GetZeroOnStart())
            sensor->ZeroSensor();
        sensor->StartSampling();
        if (i >= kFirstDigitalChannel && i <= kLastDigitalChannel &&
            InList(kMotionSensors, sensor->GetSensorID()))
        {
            // The channel after a motion sensor is stepped over: one on channel 5 makes the loop
            // continue at 7, and whatever sits on 6 is neither zeroed nor started.
            sensor->SetFirstSampleIndex(1);
            ++i;
        }
    }
    return SendSampleState();
}

bool QuartoInterface::StartSampling(int)
{
    if (mTransport == nullptr)
        return false;
    // Assumes all four inputs high, so the first edge record reports the low ones as changes.
    // Clearing the buffered count drops a partial record from an earlier run, which would
    // otherwise be decoded in front of the new stream.
    mInputStates = 0x0F;
    mBufferedCount = 0;
    mReceivedCount = 0;
    const unsigned char start[QuartoDriver::kCdbSize] = {QuartoDriver::kCommandStart, 0, 0, 0, 0, 0};
    return mTransport->SendQuartonRequest(start, true, nullptr, 0, nullptr, kReadTimeoutMs);
}

bool QuartoInterface::StopSampling()
{
    bool answer = false;
    if (mTransport != nullptr)
    {
        const unsigned char stop[QuartoDriver::kCdbSize] = {QuartoDriver::kCommandStop, 0, 0, 0, 0, 0};
        answer = mTransport->SendQuartonRequest(stop, true, nullptr, 0, nullptr, kReadTimeoutMs);
    }
    // Outputs and the base class are stopped even when there is no transport or the command fails;
    // the answer reflects the command alone.
    EnableAutoOutputs(kOutputChannel, kOutputChannel, false);
    KavriInterface::StopSampling();
    return answer;
}

// Data.

void QuartoInterface::PollForData()
{
    if (mTransport == nullptr)
        return;
    long count = 0;
    mTransport->GetSampleData(mIntake.get() + mBufferedCount, long(kIntakeSize) - long(mBufferedCount),
                              &count);
    if (count <= 0)
        return;
    count = std::min<long>(count, long(kIntakeSize) - long(mBufferedCount));
    mReceivedCount += static_cast<uint32_t>(count);
    if (IInterfaceHardware* hardware = Manager())
    {
        KavriTriggerState& trigger = hardware->GetTriggerState();
        // The first bytes received under a hardware trigger mark it as triggered, at time 0.
        if (trigger.GetSource() != nullptr && trigger.IsUsingHardwareTrigger() && !trigger.IsTriggered())
        {
            trigger.SetTriggered(true);
            trigger.SetTriggerTime(0.0);
        }
    }
    const int length = static_cast<int>(mBufferedCount + static_cast<uint32_t>(count));
    mBufferedCount = 0;
    TakeRecords(mIntake.get(), length);
}

void QuartoInterface::TakeRecords(const unsigned char* bytes, int length)
{
    // The entry total tells the decoder how many values a sample holds. Bytes it did not use move
    // to the front: of 100 with 96 used, 4 remain and the next poll writes at offset 4.
    const int used =
        QuartoRecordDecoder::Decode(bytes, length, static_cast<int>(mAnalogCount + mDigitalCount), *this);
    const int left = std::min(length - used, kIntakeSize);
    // The poll passes the intake buffer itself as bytes, so source and target can overlap and
    // memcpy would not do.
    if (left > 0)
        std::memmove(mIntake.get(), bytes + used, size_t(left));
    mBufferedCount = static_cast<uint32_t>(std::max(left, 0));
}

void QuartoInterface::OnSample(const int16_t* values, int count)
{
    // Walks the values in entry order: analog ones are scaled to doubles, digital ones are passed
    // on as raw bytes. Where one sensor owns two neighbouring entries, both go into one delivery
    // and k advances an extra step.
    const int analog = std::min(static_cast<int>(mAnalogCount), count);
    for (int k = 0; k < count; ++k)
    {
        KavriSensor* sensor = mEntrySensors[k];
        const double v = values[k];
        if (k < analog)
        {
            // Falls back to 1 so the division stays defined; 16384 counts at range 10 are 16384 /
            // 3276.8 / 10 = 0.5.
            const double range = mEntryRanges[k] != 0.0 ? mEntryRanges[k] : 1.0;
            const int id = sensor != nullptr ? sensor->GetSensorID() : 0;
            if ((id == kPowerAmplifier || id == kGeneratorMonitor) && k + 1 < analog)
            {
                const double w = values[k + 1];
                // Amplifier counts of 8192 are 2.5, doubled to 5.0; for the generator monitor a
                // second count of 16384 is 5.0 times 0.05, or 0.25.
                const double first =
                    (id == kPowerAmplifier ? kAmplifierVoltageScale : 1.0) * v / kCountsPerVolt / range;
                const double second =
                    w * (id == kPowerAmplifier ? 1.0 : kMonitorCurrentScale) / kCountsPerVolt;
                DeliverDoubles(sensor, first, &second);
                ++k;
            }
            else
                DeliverDoubles(sensor, v / kCountsPerVolt / range, nullptr);
            continue;
        }
        if (sensor == nullptr)
            continue;
        if (k + 1 < count && mEntrySensors[k + 1] == sensor)
        {
            unsigned char bytes[4];
            // Widened to 32 bits before subtracting, so the extremes cannot overflow; 500 and 480
            // give 20.
            PutLE32(bytes, static_cast<uint32_t>(static_cast<int32_t>(values[k]) - values[k + 1]));
            Deliver(sensor, bytes, 4);
            ++k;
        }
        else if (sensor->GetSampleCount() != 0)
        {
            // Delivered only once the sensor already has samples; while it has none the word is
            // dropped and the first sample index is set to 1.
            const auto word = static_cast<uint16_t>(values[k]);
            const unsigned char bytes[2] = {static_cast<unsigned char>(word),
                                            static_cast<unsigned char>(word >> 8)};
            Deliver(sensor, bytes, 2);
        }
        else
            sensor->SetFirstSampleIndex(1);
    }
}

void QuartoInterface::OnEdge(int states, uint32_t time)
{
    // A set bit marks an input that differs from the last record: 0x0F then 0x0E gives 1, so input
    // 0 on channel 5 went low and is reported as blocked.
    const int changed = (states ^ mInputStates) & 0x0F;
    mInputStates = static_cast<uint8_t>(states & 0x0F);
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return;
    for (int input = 0; input < QuartoSetupData::kDigitalInputs; ++input)
    {
        if ((changed & (1 << input)) == 0 || mInputModes[input] != QuartoSetupData::kModeEdgeTiming)
            continue;
        const KavriInterfaceChannels& channels = GetChannels();
        const int channel = kFirstDigitalChannel + input;
        if (channel >= static_cast<int>(channels.size()))
            continue;
        DigitalEventRecord event;
        // Ticks to seconds: 25000 ticks are 2.5 s.
        event.time = time / kEdgeTicksPerSecond;
        event.value = 0;
        event.channel = channels[size_t(channel)];
        event.kind =
            (states & (1 << input)) != 0 ? DigitalEventRecord::Unblocked : DigitalEventRecord::Blocked;
        if (KavriDigitalInterface* timers = hardware->GetKavriDigitalInterface())
            timers->ProcessData(event);
        Vorlan::DigitalEventArgs args(event);
        hardware->DigitalEvent.Raise(*hardware, args);
    }
}

void QuartoInterface::OnMotion(int input, uint16_t value)
{
    unsigned char bytes[4];
    PutLE32(bytes, value);
    Deliver(SensorOn(kFirstDigitalChannel + input), bytes, 4);
}

void QuartoInterface::OnOverflow()
{
    IInterfaceHardware* hardware = Manager();
    // With a trigger source set, an overflow ends the burst: analog sensors are marked done and no
    // error is raised. Otherwise it is reported and the run is stopped.
    if (hardware != nullptr && hardware->GetTriggerState().GetSource() != nullptr)
    {
        for (uint32_t k = 0; k < mAnalogCount; ++k)
            if (mEntrySensors[k] != nullptr)
                mEntrySensors[k]->SetBurstDone(true);
        return;
    }
    qDebug("Quarto hardware overflow error");
    if (hardware != nullptr)
    {
        Vorlan::ErrorEventArgs args(kOverflowError);
        hardware->Error.Raise(*hardware, args);
    }
    StopSampling();
}

// A single reading outside a run.

double QuartoInterface::ReadOneValue(KavriMeasurement* measurement)
{
    // Sends a temporary set-up and reads one reply, leaving the run's block and entry table
    // unchanged. A failure at any step returns 0.0.
    if (measurement == nullptr || mTransport == nullptr)
        return 0.0;
    auto* sensor = dynamic_cast<KavriSensor*>(measurement->GetSensor());
    const int channel = ChannelOf(sensor);
    if (channel < 0)
        return 0.0;
    QuartoSetupData setup;
    const uint32_t codes[2] = {kPositionCode, kExtraCode};
    if (channel < kAnalogChannels)
    {
        const uint32_t code = static_cast<uint32_t>(channel);
        setup.SetAnalogEntries(&code, 1);
        setup.SetGain(channel, sensor->GetGainCode());
        setup.SetTiming(kOneValueBaseUs, 1, 0);
    }
    else if (channel == kPositionChannel)
    {
        setup.SetAnalogEntries(codes, 2);
        setup.SetTiming(kOneValueBaseUs, 1, 0);
    }
    else if (channel >= kFirstDigitalChannel && channel <= kLastDigitalChannel &&
             sensor->GetSensorID() == kMotionDetector)
    {
        setup.Bytes()[QuartoSetupData::kMotionBits] = kOneValueMotionBits[channel - kFirstDigitalChannel];
        setup.SetTiming(kTimedBaseUs, 0, kOneValueMotionField);
    }
    else
        return 0.0;
    setup.Finish();
    unsigned char reply[kReadLength] = {};
    int actual = 0;
    unsigned char read[QuartoDriver::kCdbSize];
    std::memcpy(read, kReadCommand, sizeof read);
    if (!SendSetup(setup) ||
        !mTransport->SendQuartonRequest(read, false, reply, kReadLength, &actual, kReadTimeoutMs))
        return 0.0;
    // The upper half of byte 0 names the reply kind; the values after it have the high byte first,
    // so 01 2C is 300. The length checks cover the kind byte plus one or two values.
    const unsigned char kind = reply[0] & 0xF0;
    if (kind == kReadMotionKind && actual >= 3)
    {
        unsigned char bytes[4];
        PutLE32(bytes, static_cast<uint32_t>(reply[1] << 8 | reply[2]));
        Deliver(sensor, bytes, 4, true);
    }
    else if (kind == kReadSampleKind && actual >= 5)
    {
        const double first = static_cast<int16_t>(reply[1] << 8 | reply[2]) / kCountsPerVolt;
        const double second = static_cast<int16_t>(reply[3] << 8 | reply[4]) / kCountsPerVolt;
        DeliverDoubles(sensor, first, channel == kPositionChannel ? &second : nullptr, true);
    }
    else
        return 0.0;
    // Read after the delivery, so the result is the macro's value and not the raw number from the
    // reply.
    KavriMeasurementMacro* macro = measurement->GetMacro();
    return macro != nullptr ? macro->GetValue() : 0.0;
}
