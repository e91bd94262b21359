/*
 * Turns the byte stream of a running measurement into sensor values, digital events and trigger
 * state, and also reads single values on request. PollForData wraps the driver's queue in a
 * BlockSource; ReadBlocks cuts it into blocks, and HandleBlock picks a handler by the kind in the
 * header. Handlers read the payload from mBlockBuffer, which the next block overwrites, so they
 * finish with it before returning. SetBlockSetup must supply the source list and timing before
 * analog blocks arrive, since the payload carries no channel numbers. The header in progress, the
 * minute count and the last reading of a source persist between polls.
 */
#include "VelkaInterface.h"

#include "DigitalEventArgs.h"
#include "DigitalEventRecord.h"
#include "ErrorEventArgs.h"
#include "KavriDigitalInterface.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriTriggerState.h"
#include "VantixDigitalInterface.h"
#include "VelkaDriver.h"
#include "ZSystemUtility.h"
#include "_ByteOrder.h"
#include "_TimeUnits.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kBlockHeaderSize = 4;
// Layout of a digital word: bits 0 to 25 hold the value, bits 26 to 29 the channel offset and bits
// 30 to 31 the code. The value reaches 67,108,863, so a time in microseconds can cover a full
// minute between minute marks.
constexpr int kDigitalWordValueMask = 0x3FFFFFF;
constexpr int kDigitalWordOffsetShift = 26;
constexpr int kMinuteMark = 15;
constexpr double kSecondsPerMinute = 60.0;
constexpr int kTimedValueLatencyUs = 329;
constexpr int kRecordSize = 8;
constexpr int kDifferenceRecordSize = 12;
constexpr double kValueRecordScale = 1000.0;
// Sensors spanning two digital channels: the second channel's count is taken from the first's.
constexpr int kTwoChannelCounters[] = {1131, 2047, 23013, 21131};
constexpr int kEchoSensor = 21130;
constexpr int kOneValueMaxSize = 255;
constexpr int kMinkaOneValueSize = 4;
constexpr int kVelkaOneValueSize = 2;
constexpr int kDigitalOneValueSize = 4;
constexpr double kMinkaOneValuePeriod = 0.01;
constexpr int kMinkaOneValueAveraging = 1000;

// Kinds 0 to 3 are bus port numbers, which is why the named kinds begin with the last of them.
enum BlockKind : int
{
    LastBusPortKind = 3,
    AnalogWords = 4,
    DigitalWords = 5,
    TriggerPosition = 6,
    TriggerDone = 7,
    DeviceOverflow = 8,
    AnalogSums = 9,
    ValueRecords = 10,
    DifferenceRecords = 11,
    SensorDisconnect = 12
};

int32_t I32At(const unsigned char* p)
{
    return static_cast<int32_t>(LittleEndianU32At(p));
}

void PutI32(unsigned char* p, int32_t value)
{
    // Shifts an unsigned copy so that negative values split cleanly; the lowest byte goes first,
    // so 258 becomes 2, 1, 0, 0.
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A converter code, or a sum's mean, in volts, less the converter's offset.
inline double ConverterVolts(double raw, double offset)
{
    // The scale is inverted: with no offset, code 0 is 10 V, 8192 is 0 V and 12288 is -5 V.
    return VelkaInterface::kConverterTop -
           VelkaInterface::kConverterSpan * raw / VelkaInterface::kConverterCodes - offset;
}

// Gives false when there is no sensor, so handlers can pass the result of a channel lookup
// straight in. The cast is needed because ProcessData takes a non-const pointer.
bool DeliverBytes(KavriSensor* sensor, const void* data, int length)
{
    return sensor != nullptr &&
           sensor->ProcessData(static_cast<unsigned char*>(const_cast<void*>(data)), length, false);
}

// The driver's sample queue as the poll reads it.
class DriverBlockSource : public VelkaInterface::BlockSource
{
public:
    explicit DriverBlockSource(VelkaDriver& driver) : mDriver(driver) {}
    long Available() override { return mDriver.GetQueuedCount(); }
    bool Take(unsigned char* buffer, int length) override
    {
        int actual = 0;
        // A short read counts as a failure, so a handler is not run on a partly filled buffer.
        return mDriver.GetSampleData(buffer, length, &actual) && actual == length;
    }
    bool HasOverflow() const override { return mDriver.HasOverflow(); }
    bool HasReadError() const override { return mDriver.HasReadError(); }

private:
    VelkaDriver& mDriver;
};
} // namespace

uint64_t VelkaInterface::Ticks() const
{
    // An injected clock wins, then the hardware manager's clock, then the system's.
    if (mTicks)
        return mTicks();
    IInterfaceHardware* hardware = Manager();
    return hardware != nullptr ? hardware->Clock().TickCountMs() : ZSystemUtility::GetTickCountMilliseconds();
}

// Starts a fresh run: a half-read header and the minutes of an earlier run are dropped. The stored
// source values need no clearing, because mFirstBlock keeps the first reading from using them.
void VelkaInterface::SetBlockSetup(const std::vector<int8_t>& sources, double analogPeriod,
                                   double adcClockStep)
{
    mAnalogSources = sources;
    mAnalogPeriod = analogPeriod;
    mAdcClockStep = adcClockStep;
    mFirstBlock = true;
    mEventMinutes = 0;
    mBlockHeader = 0;
}

void VelkaInterface::PollForData()
{
    if (!mSampling || !mDriver)
        return;
    DriverBlockSource source(*mDriver);
    ReadBlocks(source);
}

// Handles blocks until the queue holds no complete one or the time budget is spent. The budget is
// checked after a block, so a poll handles at least one waiting block and may overrun by the time
// that block takes.
void VelkaInterface::ReadBlocks(BlockSource& source)
{
    const uint64_t deadline = Ticks() + kPollBudgetMs;
    for (;;)
    {
        // Zero marks that no header is pending. A valid header cannot be zero, because its low
        // byte is the sync value 0xC3.
        if (mBlockHeader == 0 && source.Available() >= kBlockHeaderSize)
        {
            unsigned char word[kBlockHeaderSize];
            if (!source.Take(word, kBlockHeaderSize))
                return;
            mBlockHeader = LittleEndianU32At(word);
            // With the sync byte wrong, the block boundaries are lost and nothing after this point
            // can be read, so the run ends.
            if ((mBlockHeader & 0xFF) != kBlockSync)
            {
                qDebug("Invalid Velka block header %08x\n", mBlockHeader);
                mBlockHeader = 0;
                StopSampling();
                RaiseError(kOverflowError);
                return;
            }
        }
        // The length sits in the upper 16 bits and the stream pads payloads to whole 4-byte words.
        // Header 0x000A04C3 means kind 4 and 10 bytes, so 12 are taken. The longest length,
        // 65,535, pads to 65,536, exactly the size of mBlockBuffer.
        const int padded = ((mBlockHeader >> 16) + 3) & ~3;
        // The zero test is needed as well: without a header the padded size is 0 and would pass as
        // a complete empty block. An incomplete payload leaves the header in place for the next
        // poll.
        if (mBlockHeader == 0 || padded > source.Available())
        {
            // Driver errors are looked at once no complete block is left, so data queued before
            // the error still reaches the sensors.
            if (source.HasOverflow())
            {
                StopSampling();
                RaiseError(kOverflowError);
            }
            else if (source.HasReadError())
            {
                qDebug("Velka driver read error");
                StopSampling();
                RaiseError(kReadError);
            }
            return;
        }
        const uint32_t header = mBlockHeader;
        // Cleared before the payload is handled, so the next pass reads a new header.
        mBlockHeader = 0;
        if (padded > 0 && !source.Take(mBlockBuffer.get(), padded))
            return;
        if (!HandleBlock(header) || Ticks() > deadline)
            return;
    }
}

// Returns false when the block ended the run, which makes ReadBlocks leave at once. The length
// passed on is the unpadded one.
bool VelkaInterface::HandleBlock(uint32_t header)
{
    const int kind = static_cast<int>((header >> 8) & 0xFF);
    const int length = static_cast<int>(header >> 16);
    switch (kind)
    {
    case AnalogWords:
    case AnalogSums:
        HandleAnalogBlock(kind, length);
        return true;
    case DigitalWords:
        HandleDigitalWords(length);
        return true;
    case TriggerPosition:
    case TriggerDone:
        HandleTriggerBlock(kind, length);
        return true;
    case DeviceOverflow:
        StopSampling();
        RaiseError(kOverflowError);
        return false;
    case ValueRecords:
        HandleValueRecords(length);
        return true;
    case DifferenceRecords:
        HandleDifferenceRecords(length);
        return true;
    case SensorDisconnect:
        qDebug("Velka sensor disconnect error: src=%d", length >= 4 ? I32At(mBlockBuffer.get()) : -1);
        StopSampling();
        RaiseError(kReadError);
        return false;
    default:
        if (kind <= LastBusPortKind)
        {
            // The smaller model has two bus ports, so kinds 2 and 3 are dropped there.
            if (mBusPorts.first + kind <= mBusPorts.last)
                HandlePortBlock(mBusPorts.first + kind, length);
            return true;
        }
        // The payload has already been taken from the source, so an unknown kind can be skipped
        // without losing the block boundaries.
        qDebug("Unsupported data request: %08x", header);
        return true;
    }
}

void VelkaInterface::RaiseError(int code)
{
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return;
    Vorlan::ErrorEventArgs args(code);
    hardware->Error.Raise(*hardware, args);
}

// Splits interleaved readings by source and delivers them as doubles, one call per sensor. Reading
// j of list position k lies at index j * n + k. Words hold one code each; sums begin with the
// number of readings added up, by which the sums are divided.
void VelkaInterface::HandleAnalogBlock(int kind, int length)
{
    const int n = static_cast<int>(mAnalogSources.size());
    if (n == 0)
        return;
    const unsigned char* payload = mBlockBuffer.get();
    int samples = 0;
    double divisor = 1.0;
    if (kind == AnalogWords)
    {
        if (length < 2)
            return;
        // Division drops a partial scan at the end: 48 bytes from 4 sources give 6 samples each.
        samples = length / n / 2;
    }
    else
    {
        if (length < 4)
            return;
        const int32_t d = I32At(payload);
        // A sum of no readings carries no value; dividing by it would corrupt the run.
        if (d <= 0)
        {
            qDebug("Velka analog sums with %d readings dropped", d);
            return;
        }
        divisor = d;
        // The first 4 bytes are the reading count: 52 bytes from 4 sources leave 48, or 3 sums
        // each.
        samples = (length - 4) / n / 4;
    }
    if (samples <= 0)
        return;
    const bool words = kind == AnalogWords;
    auto raw = [payload, words, divisor](int index) -> double
    {
        if (words)
            return LittleEndianU16At(payload + 2 * index);
        return I32At(payload + 4 + 4 * index) / divisor;
    };

    for (int k = 0; k < n; ++k)
    {
        const int channel = mAnalogSources[static_cast<size_t>(k)];
        // The generator's sensor takes voltage and current together, the current being the next
        // entry of the source list. Its output alternates voltage and current, hence the stride of
        // 2.
        const bool paired = mIsVelka && channel == kPairedGeneratorChannel && k + 1 < n;
        const int stride = paired ? 2 : 1;
        const size_t count = static_cast<size_t>(samples * stride);
        // The scratch buffer grows and is kept, so a steady run stops allocating.
        if (mScratch.size() < count)
            mScratch.resize(count);
        double* out = mScratch.data();
        // Even list positions belong to the first converter, odd ones to the second.
        const double offset = mAdcOffset[k & 1];
        const double currentOffset =
            !mIsVelka && channel == kSmallerCurrentChannel ? mOutputCurrentOffset : 0.0;
        const VexoScale scale = GetVexoScale(channel);
        // The converters take the list in pairs; pair p samples p clock steps after pair 0.
        auto skewed = [this](int position)
        { return position >= 2 && position < kMaxSources && mAnalogPeriod > 0.0; };
        // Share of the step from the previous reading to the new one that brings a late pair back
        // to the time of pair 0. Position 4 is pair 2; with a clock step of 10 µs and a period of
        // 100 µs the weight is 1 - 20/100 = 0.8.
        auto weight = [this](int position) { return 1.0 - (position / 2) * mAdcClockStep / mAnalogPeriod; };
        const bool skewedVoltage = skewed(k);
        const bool skewedCurrent = paired && skewed(k + 1);
        const double wVoltage = skewedVoltage ? weight(k) : 1.0;
        const double wCurrent = skewedCurrent ? weight(k + 1) : 1.0;
        auto deskew = [this](double v, int j, int position, double w)
        {
            // The first reading of a run has no predecessor and passes unchanged. Otherwise, with
            // a weight of 0.8, going from 1.0 to 2.0 gives 1.8. The uncorrected reading is stored,
            // since the next step interpolates from it.
            const double prev = mFirstBlock && j == 0 ? v : mLastSourceValue[position];
            mLastSourceValue[position] = v;
            return prev + (v - prev) * w;
        };
        for (int j = 0; j < samples; ++j)
        {
            double v = ConverterVolts(raw(j * n + k), offset);
            if (currentOffset != 0.0)
                v += currentOffset;
            if (skewedVoltage)
                v = deskew(v, j, k, wVoltage);
            out[j * stride] = scale.Apply(v);
            if (paired)
            {
                double current = ConverterVolts(raw(j * n + k + 1), offset);
                if (skewedCurrent)
                    current = deskew(current, j, k + 1, wCurrent);
                out[j * stride + 1] = current / kGeneratorCurrentDivisor;
            }
        }
        DeliverBytes(SensorOn(channel), out, static_cast<int>(count * sizeof(double)));
        // Skips the current's list entry, which has just been delivered with the voltage.
        if (paired)
            ++k;
    }
    // Cleared after a block that held samples; the early returns above leave it set.
    mFirstBlock = false;
}

void VelkaInterface::HandleDigitalWords(int length)
{
    const unsigned char* payload = mBlockBuffer.get();
    // Rounding up is within the buffer because the payload was read with its padding.
    const int words = (length + 3) / 4;
    IInterfaceHardware* hardware = Manager();
    for (int i = 0; i < words; ++i)
    {
        const uint32_t word = LittleEndianU32At(payload + 4 * i);
        const int value = static_cast<int>(word & kDigitalWordValueMask);
        const int offset = static_cast<int>((word >> kDigitalWordOffsetShift) & 15);
        const int code = static_cast<int>(word >> 30);
        // Carries no channel; it only moves the time base of later events on by 60 seconds.
        if (offset == kMinuteMark)
        {
            ++mEventMinutes;
            continue;
        }
        const int channel = mDigitalChannels.first + offset;
        // Offsets 12 to 14 on the larger model, and 2 to 14 on the smaller, lie outside the
        // digital group and are skipped.
        if (channel > mDigitalChannels.last || !ChannelExists(channel))
            continue;
        KavriSensor* sensor = SensorOn(channel);
        if (code == 2)
        {
            if (sensor == nullptr)
                continue;
            const int id = sensor->GetSensorID();
            if (std::find(std::begin(kTwoChannelCounters), std::end(kTwoChannelCounters), id) !=
                std::end(kTwoChannelCounters))
            {
                // The same sensor on the channel before marks this as the second channel. Its word
                // completes the pair: a first count of 500 and a second of 480 deliver 20. The
                // first channel's word just stores its count, so it has to arrive earlier.
                if (channel > mDigitalChannels.first && SensorOn(channel - 1) == sensor)
                {
                    unsigned char bytes[4];
                    PutI32(bytes, mCounterValue - value);
                    DeliverBytes(sensor, bytes, 4);
                }
                else
                    mCounterValue = value;
                continue;
            }
            // Other counters get the low 16 bits, lowest byte first, so a count of 70,000 arrives
            // as 4,464.
            const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                                            static_cast<unsigned char>((value >> 8) & 0xFF)};
            DeliverBytes(sensor, bytes, 2);
        }
        else if (code == 3)
        {
            if (sensor == nullptr)
                continue;
            // The sensor's start offset is turned from seconds into microseconds and added to the
            // fixed 329, rounded to the nearest. An offset of 0.0001 s gives 429, so a value of
            // 1000 is delivered as 571, and one of 300 is held at 0.
            const int latency = static_cast<int>(sensor->GetStartOffset() * kMicrosecondsPerSecond +
                                                 kTimedValueLatencyUs + 0.5);
            unsigned char bytes[4];
            PutI32(bytes, std::max(value - latency, 0));
            DeliverBytes(sensor, bytes, 4);
        }
        else
        {
            DigitalEventRecord event;
            // A value of 5,000,000 after two minute marks gives 5 + 120 = 125 seconds.
            event.time = value / kMicrosecondsPerSecond + mEventMinutes * kSecondsPerMinute;
            event.channel = GetChannels()[static_cast<size_t>(channel)];
            event.kind = code == 1 ? DigitalEventRecord::Blocked : DigitalEventRecord::Unblocked;
            if (hardware == nullptr)
                continue;
            // The timers process the event before it is raised to outside handlers. No sensor is
            // needed on the channel for either.
            if (KavriDigitalInterface* timers = hardware->GetKavriDigitalInterface())
                timers->ProcessData(event);
            Vorlan::DigitalEventArgs args(event);
            hardware->DigitalEvent.Raise(*hardware, args);
        }
    }
}

// Takes two kinds: TriggerDone marks the trigger and ends the burst on the analog sensors, while
// TriggerPosition carries the sample index of the trigger.
void VelkaInterface::HandleTriggerBlock(int kind, int length)
{
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return;
    KavriTriggerState& trigger = hardware->GetTriggerState();
    if (kind == TriggerDone)
    {
        trigger.SetTriggered(true);
        for (int c = mAnalogChannels.first; c <= mAnalogChannels.last; ++c)
            if (KavriSensor* sensor = SensorOn(c))
                sensor->SetBurstDone(true);
        return;
    }
    if (length < 4)
        return;
    const uint32_t index = LittleEndianU32At(mBlockBuffer.get());
    KavriMeasurement* source = trigger.GetSource();
    KavriSensor* sourceSensor = source != nullptr ? source->GetKavriSensor() : nullptr;
    // Looks for the trigger source among the analog sensors, as the index counts samples of its
    // period. If it is not there, the trigger time keeps its earlier value.
    for (int c = mAnalogChannels.first; c <= mAnalogChannels.last; ++c)
    {
        KavriSensor* sensor = SensorOn(c);
        if (sensor != nullptr && sensor == sourceSensor)
        {
            trigger.SetTriggerTime(index * sensor->GetSamplePeriod(true));
            break;
        }
    }
    // A second loop, because the first indexes need the final trigger time. Index 8 at a period of
    // 0.25 s puts the trigger at 2.0 s; with 0.5 s of pre-trigger, a sensor at 0.25 s starts at
    // sample 6 and one at 0.5 s at sample 3.
    for (int c = mAnalogChannels.first; c <= mAnalogChannels.last; ++c)
    {
        KavriSensor* sensor = SensorOn(c);
        const double period = sensor != nullptr ? sensor->GetSamplePeriod(true) : 0.0;
        // Guards the division and also covers a channel without a sensor, whose period was set to
        // 0 above.
        if (period > 0.0)
            sensor->SetFirstSampleIndex(
                static_cast<int>((trigger.GetTriggerTime() - trigger.GetPreTriggerSize()) / period));
    }
}

// Digital adapters are tested first and go to their own decoder. The sensor that is the hardware
// trigger's source sends status rather than samples, so it takes a separate path.
void VelkaInterface::HandlePortBlock(int port, int length)
{
    KavriSensor* sensor = SensorOn(port);
    if (sensor == nullptr)
        return;
    IInterfaceHardware* hardware = Manager();
    if (sensor->IsDigitalAdapter() && hardware != nullptr)
    {
        hardware->GetVantixDigitalInterface(true)->ProcessData(sensor, mBlockBuffer.get(), length, false);
        return;
    }
    if (hardware != nullptr)
    {
        KavriTriggerState& trigger = hardware->GetTriggerState();
        KavriMeasurement* source = trigger.GetSource();
        if (trigger.IsUsingHardwareTrigger() && source != nullptr && source->GetKavriSensor() == sensor)
        {
            ReadTriggeredPort(sensor, port, length);
            return;
        }
    }
    sensor->ProcessData(mBlockBuffer.get(), length, false);
}

// Polls the trigger status of a sensor that buffers its own samples and, once it has fired,
// fetches the burst. The caller has checked that a hardware manager exists, so it is used here
// without a test.
void VelkaInterface::ReadTriggeredPort(KavriSensor* sensor, int port, int length)
{
    const unsigned char* payload = mBlockBuffer.get();
    // Bit 0 of a status byte reports the trigger; until one has it set, there is nothing to fetch.
    if (std::none_of(payload, payload + length, [](unsigned char byte) { return (byte & 1) != 0; }))
        return;
    IInterfaceHardware* hardware = Manager();
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetTriggered(true);
    // Streaming stops before the direct SPI transfers below use the same port.
    mDriver->StopSampling();

    const unsigned char statusCommand = kTriggerStatusCommand;
    unsigned char status[kTriggerStatusSize] = {};
    mDriver->WriteSpiSensor(port, &statusCommand, 1);
    mDriver->ReadSpiSensor(port, status, kTriggerStatusSize);
    const uint32_t index = LittleEndianU32At(status + kTriggerStatusIndexOffset);

    const double period = sensor->GetSamplePeriod(true);
    const double pre = trigger.GetPreTriggerSize();
    const double post = trigger.GetPostTriggerSize();
    // The index counts to the end of the post-trigger part. With a period of 0.25 s, index 20 and
    // 2 s after the trigger, the trigger lies at (20 - 8) * 0.25 = 3 s. With 1 s before it, the
    // burst starts at sample 20 - 12 = 8.
    trigger.SetTriggerTime((static_cast<double>(index) - static_cast<int>(post / period)) * period);
    sensor->SetFirstSampleIndex(static_cast<int>(index) - static_cast<int>((pre + post) / period));

    // Samples before and after the trigger together, 4 + 8 = 12 in the same example, capped at
    // 512.
    const int count =
        std::min<int>(static_cast<uint16_t>(static_cast<int>(pre / period) + static_cast<int>(post / period)),
                      kMaxBurstSamples);
    const int bytes = count * sensor->GetRecordLength();
    const unsigned char fetchCommand = kBufferedReadCommand;
    // Two 16-bit numbers, low byte first: minus the byte count, then the byte count. For 72 bytes
    // that is B8 FF 48 00.
    const unsigned char fetch[4] = {
        static_cast<unsigned char>(-bytes & 0xFF), static_cast<unsigned char>((-bytes >> 8) & 0xFF),
        static_cast<unsigned char>(bytes & 0xFF), static_cast<unsigned char>((bytes >> 8) & 0xFF)};
    mDriver->WriteSpiSensor(port, &fetchCommand, 1);
    mDriver->WriteSpiSensor(port, fetch, 4);
    std::vector<unsigned char> burst(static_cast<size_t>(std::max(bytes, 1)));
    mDriver->ReadSpiSensor(port, burst.data(), bytes);
    // Raised before the burst is processed, so handlers learn of the trigger ahead of its data.
    hardware->HardwareTriggered.Raise(*hardware, 0);
    sensor->ProcessData(burst.data(), bytes, false);
    sensor->SetBurstDone(true);
}

void VelkaInterface::HandleValueRecords(int length)
{
    const unsigned char* payload = mBlockBuffer.get();
    // A record is a 4-byte channel and a 4-byte value in thousandths, so 2500 is delivered as 2.5.
    // An incomplete record at the end is ignored.
    for (int i = 0; i + kRecordSize <= length; i += kRecordSize)
    {
        const uint32_t channel = LittleEndianU32At(payload + i);
        // The channel is unsigned, so this one comparison also rejects what would be a negative
        // number.
        if (channel >= GetChannels().size())
            continue;
        const double value = I32At(payload + i + 4) / kValueRecordScale;
        DeliverBytes(SensorOn(static_cast<int>(channel)), &value, sizeof value);
    }
}

void VelkaInterface::HandleDifferenceRecords(int length)
{
    if (length < kDifferenceRecordSize)
        return;
    const unsigned char* payload = mBlockBuffer.get();
    const int32_t d = I32At(payload);
    // The device divides by its reading count; a count of zero would crash the poll.
    if (d <= 0)
    {
        qDebug("Velka difference records with %d readings dropped", d);
        return;
    }
    const int records = (length - 4) / kDifferenceRecordSize;
    for (int r = 0; r < records; ++r)
    {
        const unsigned char* record = payload + 4 + r * kDifferenceRecordSize;
        const uint32_t channel = LittleEndianU32At(record);
        if (channel >= GetChannels().size())
            continue;
        // Widened to 64 bits, since the difference of two 32-bit values may not fit in 32.
        const int64_t difference = int64_t(I32At(record + 8)) - I32At(record + 4);
        // The division by the reading count is an integer one: 1000 over 3 readings gives 333, or
        // about 0.203 V before the channel's own scaling.
        const double v = GetActualVexoVoltage(
            static_cast<double>(difference / d) * kConverterTop / kConverterCodes, static_cast<int>(channel));
        DeliverBytes(SensorOn(static_cast<int>(channel)), &v, sizeof v);
    }
}

// Takes a single sample outside the block stream and returns the measurement's macro value.
// Failures also return 0.0, so callers cannot tell them from a real zero.
double VelkaInterface::ReadOneValue(KavriMeasurement* measurement)
{
    KavriSensor* sensor = measurement != nullptr ? measurement->GetKavriSensor() : nullptr;
    const int channel = ChannelOf(sensor);
    if (sensor == nullptr || GetUsbDriver() == nullptr || channel < 0)
        return 0.0;
    int size = 0;
    double divisor = 1.0;
    const bool analog = mMainAnalogInputs.Contains(channel);
    if (mBusPorts.Contains(channel))
    {
        size = sensor->GetRecordLength();
        // The device must be told the record size, and the size must fit the local buffer.
        if (size < 1 || size > kOneValueMaxSize)
            return 0.0;
        mDriver->SetSampleSize(channel, size);
    }
    else if (analog)
    {
        SendGain(channel - mMainAnalogInputs.first, sensor);
        size = mIsVelka ? kVelkaOneValueSize : kMinkaOneValueSize;
        if (!mIsVelka)
        {
            // The smaller model adds up 1000 readings and returns a 4-byte sum, hence the divisor:
            // a sum of 8,192,000 is code 8192, or 0 V. The larger model returns one 2-byte code.
            mDriver->SetSamplePeriod(channel, kMinkaOneValuePeriod);
            mDriver->SetSubSampleSize(kMinkaOneValueAveraging);
            mDriver->SetAverageSize(kMinkaOneValueAveraging);
            divisor = kMinkaOneValueAveraging;
        }
    }
    else if (mMainDigitalInputs.Contains(channel))
        size = kDigitalOneValueSize;
    else
        return 0.0;

    unsigned char sample[kOneValueMaxSize + 1] = {};
    int got = 0;
    if (!mDriver->GetOneSample(channel, sample, size, &got) || got < size)
        return 0.0;
    if (sensor->GetSensorID() == kEchoSensor)
    {
        const uint32_t echo = LittleEndianU32At(sample);
        // Removes the fixed latency, so 1000 becomes 671. The comparison comes first because the
        // unsigned subtraction would wrap for smaller values.
        PutI32(sample, echo > kTimedValueLatencyUs ? static_cast<int32_t>(echo - kTimedValueLatencyUs) : 0);
    }
    if (analog)
    {
        const double raw = mIsVelka ? LittleEndianU16At(sample) : LittleEndianU32At(sample);
        const double volts = GetActualVexoVoltage(ConverterVolts(raw / divisor, 0.0), channel);
        // The buffer is reused for the converted voltage, and size changes with it so that
        // ProcessData receives a whole double.
        std::memcpy(sample, &volts, sizeof volts);
        size = sizeof volts;
    }
    sensor->ProcessData(sample, size, true);
    // Read after ProcessData, so the macro can reflect the new sample.
    KavriMeasurementMacro* macro = measurement->GetMacro();
    return macro != nullptr ? macro->GetValue() : 0.0;
}
