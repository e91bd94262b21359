/*
 * Runs a serial interface with analog and digital channels through TrioDriver, turning the sensors
 * on its channels into device settings and decoding the byte stream that comes back.
 * PreStartSampling sends the settings and also records which sensor owns each entry of a sample
 * record; the decoder takes record length and ownership from that table, so set-up has to come
 * before data. Polled bytes collect in one intake buffer, where an incomplete record waits for the
 * next poll. ReadOneValue uses the same path with a flag that marks the values as single readings.
 */
#include "TrioInterface.h"

#include "DatasheetManager.h"
#include "DigitalEventRecord.h"
#include "ErrorEventArgs.h"
#include "KavriDigitalInterface.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriTriggerState.h"
#include "TrioDriver.h"
#include "_ByteOrder.h"
#include "_SensorIdLists.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// The device sends the high byte first: FF 38 reads as -200.
int16_t I16At(const unsigned char* bytes)
{
    return static_cast<int16_t>((bytes[0] << 8) | bytes[1]);
}

// Hands the value over in the host's byte order, not the device's; the byte count, 8, 4 or 2,
// follows from the type the caller picks. A null sensor is skipped, so callers need not test for
// an empty channel.
template <typename T> void DeliverValueBytes(KavriSensor* sensor, T value, bool single)
{
    if (sensor == nullptr)
        return;
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    sensor->ProcessData(bytes, int(sizeof(T)), single);
}
} // namespace

TrioInterface::TrioInterface(IInterfaceHardware* hardware)
    : KavriSerialInterface(hardware, ZData::InterfaceType::Trio), mIntake(new unsigned char[kIntakeSize])
{
}

TrioInterface::~TrioInterface() = default;

bool TrioInterface::IsMotionSensor(int id)
{
    return std::find(std::begin(kMotionSensors), std::end(kMotionSensors), id) != std::end(kMotionSensors);
}

bool TrioInterface::IsRotarySensor(int id)
{
    return std::find(std::begin(kRotarySensors), std::end(kRotarySensors), id) != std::end(kRotarySensors);
}

// These sensors travel as entries of the same sample record and so have one period in common.
// Motion and edge-timed sensors have timing of their own.
bool TrioInterface::SharesRate(KavriSensor* sensor)
{
    return sensor != nullptr && (sensor->IsVexoAnalogSensor() || sensor->IsDigitalCounter());
}

// Converts seconds to a whole number of units: 0.25 s at 1000 per second gives 250. The slack
// saves a product that falls just short of a whole number from losing one. Zero and negative
// periods give 0, and large ones stop at UINT_MAX, since the cast would otherwise be undefined.
unsigned TrioInterface::Units(double period, double perSecond)
{
    const double units = std::trunc(period * perSecond + kRoundingSlack);
    return units <= 0.0 ? 0u : unsigned(std::min(units, double(UINT_MAX)));
}

// Null means either no such channel or no sensor on it, so callers can loop over fixed channel
// numbers even when fewer channels exist.
KavriSensor* TrioInterface::SensorOn(int channel) const
{
    const KavriInterfaceChannels& channels = GetChannels();
    return channel >= 0 && channel < int(channels.size()) ? channels[size_t(channel)]->GetKavriSensor()
                                                          : nullptr;
}

// A sensor that sits on two channels gives the lower one; null or a sensor from elsewhere gives
// -1.
int TrioInterface::ChannelOf(const Vorlan::ISensor* sensor) const
{
    const KavriInterfaceChannels& channels = GetChannels();
    for (size_t i = 0; sensor != nullptr && i < channels.size(); ++i)
        if (channels[i]->GetKavriSensor() == sensor)
            return int(i);
    return -1;
}

// Driver and connection.

ISerialPort* TrioInterface::GetSerialDriver()
{
    return mDriver ? mDriver->GetPort() : nullptr;
}

bool TrioInterface::SetSerialDriver(ISerialPort* port)
{
    // The old driver is destroyed before the port changes, since it was built on the old port. A
    // null port leaves no driver, and connecting and sampling then return false.
    mDriver.reset();
    KavriSerialInterface::SetSerialDriver(port);
    if (port != nullptr)
        mDriver = std::make_unique<TrioDriver>(port);
    return true;
}

bool TrioInterface::ConnectToHardware(const QString&)
{
    return mDriver && mDriver->Connect();
}

bool TrioInterface::Open(QDomElement& element)
{
    return KavriInterface::Open(element);
}

bool TrioInterface::Save(QDomElement& element)
{
    KavriInterface::Save(element);
    return true;
}

// Channels and periods.

bool TrioInterface::GetPossibleSensors(int channel, NameValuePairVector& sensors)
{
    // A channel outside both ranges adds nothing to the list, and the result is still true.
    if (channel >= 0 && channel < kAnalogChannels)
        DatasheetManager::instance()->GetSensorSummary(kAnalogGroup, sensors);
    else if (channel >= kFirstDigitalChannel && channel < kFirstDigitalChannel + kDigitalInputs)
        DatasheetManager::instance()->GetSensorSummary(kDigitalGroup, sensors);
    return true;
}

Vorlan::SensorCollection
TrioInterface::GetSensorsWithAssociatedSampleRates(const Vorlan::ISensor* sensor) const
{
    Vorlan::SensorCollection sensors;
    const int channel = ChannelOf(sensor);
    if (channel < 0 || !SharesRate(SensorOn(channel)))
        return sensors;
    for (KavriInterfaceChannel* each : GetChannels())
    {
        KavriSensor* other = each->GetKavriSensor();
        // The sensor asked about is left out, and the contains test keeps one that occupies two
        // channels from being listed twice.
        if (other != sensor && SharesRate(other) && !sensors.contains(other))
            sensors.append(other);
    }
    return sensors;
}

double TrioInterface::ValidateSamplePeriod(KavriSensor* sensor, double period, bool)
{
    if (ChannelOf(sensor) < 0)
        return 0.0;
    // The fastest period allowed depends on how many analog channels are occupied at this moment,
    // so a period accepted for one analog sensor may be raised once a second is added.
    int analog = 0;
    for (int channel = 0; channel < kAnalogChannels; ++channel)
        analog += SensorOn(channel) != nullptr ? 1 : 0;
    const double fastest = analog >= 2 ? kFastestShared : kFastestSingle;
    const double limited = std::min(std::max(period, fastest), kSlowest);
    // The limited period is cut to a whole number of units, with slack against rounding just below
    // one.
    return std::trunc(limited * kMicroseconds + kRoundingSlack) / kMicroseconds;
}

// Set-up.

TrioInterface::SampleState TrioInterface::PrepareSampleState()
{
    SampleState state;
    mAnalogCount = 0;
    mCounterCount = 0;
    std::fill(std::begin(mEntrySensors), std::end(mEntrySensors), nullptr);
    double period = 0.0;
    for (int channel = 0; channel < kAnalogChannels; ++channel)
    {
        KavriSensor* sensor = SensorOn(channel);
        if (sensor == nullptr)
            continue;
        int gain = sensor->GetGainCode();
        if (gain >= 2)
        {
            // The device has gains 1 and 10 only; channel 2's wiring takes the lower.
            gain = channel < 2 ? 1 : 0;
            sensor->SetGainCode(gain);
            sensor->SetAnalogSensorGain(channel, gain);
        }
        // The range follows the gain selected, also after the index was changed above.
        mEntryRanges[mAnalogCount] = gain == 1 ? kHighGainRange : 1.0;
        mEntryChannels[mAnalogCount] = uint32_t(channel);
        mEntrySensors[mAnalogCount] = sensor;
        ++mAnalogCount;
        // Each entry overwrites the period and the last one counts, which relies on all entries
        // having the same rate.
        period = sensor->GetSamplePeriod(true);
        // Each channel has two bits, the lower for gain index 0 and the upper for index 1. Channel
        // 1 at index 1 sets bit 3 and channel 2 at index 0 sets bit 4, 24 together.
        state.analogSelect |= 1 << (2 * channel + (gain == 1 ? 1 : 0));
    }

    IInterfaceHardware* hardware = Manager();
    KavriDigitalInterface* digital = hardware != nullptr ? hardware->GetKavriDigitalInterface() : nullptr;
    const bool customTimers = digital != nullptr && !digital->GetCustomTimers().isEmpty();
    KavriTriggerState* trigger = hardware != nullptr ? &hardware->GetTriggerState() : nullptr;
    bool timed = false;
    for (int input = 0; input < kDigitalInputs; ++input)
    {
        KavriSensor* sensor = SensorOn(kFirstDigitalChannel + input);
        if (sensor == nullptr)
        {
            // Custom timers work from input edges, so an input without a sensor is still timed for
            // them.
            if (customTimers)
            {
                state.digitalMask |= 1 << (kEdgeTimingBit + input);
                timed = true;
            }
            continue;
        }
        const double sensorPeriod = sensor->GetSamplePeriod(true);
        // Only the first digital sensor that is the source of an edge trigger and samples fast
        // enough is taken. With none, triggerSensor stays null and SendTrigger sends nothing.
        if (state.triggerSensor == nullptr && trigger != nullptr &&
            (trigger->GetMode() == ZData::TriggerMode::PositiveEdge ||
             trigger->GetMode() == ZData::TriggerMode::NegativeEdge) &&
            trigger->GetSource() != nullptr && trigger->GetSource()->GetSensor() == sensor &&
            sensorPeriod <= kTriggerSlowest)
        {
            state.triggerSensor = sensor;
            state.triggerEntry = int(mAnalogCount);
        }
        const int id = sensor->GetSensorID();
        if (IsMotionSensor(id))
        {
            // The tick count is sent less one: 250 ticks go out as 249.
            state.motionPeriod = Units(sensorPeriod, kTicksPerSecond) - 1;
            state.digitalMask |= kMotionMask;
            timed = true;
        }
        else if (!sensor->IsDigitalCounter())
        {
            state.digitalMask |= 1 << (kEdgeTimingBit + input);
            timed = true;
        }
        else
        {
            mCounterInputs[mCounterCount] = uint32_t(input);
            // Counters follow the analog entries. With two analog sensors and a rotary sensor on
            // both inputs, entries 0 and 1 are analog and 2 and 3 both hold the rotary sensor,
            // which is how DeliverSample recognises the pair.
            mEntrySensors[mAnalogCount + mCounterCount] = sensor;
            ++mCounterCount;
            if (IsRotarySensor(id))
                state.resolution =
                    sensor->GetResolution() == kCoarseRotary ? kCoarseResolution : kFineResolution;
            period = sensorPeriod;
            state.digitalMask |= 1 << (kCounterBit + input);
        }
    }

    const bool entries = mAnalogCount + mCounterCount > 0;
    // Edge and motion timing need the fixed tick as base, so the entries' period becomes a number
    // of ticks, or 0 when there are no entries. Without them the base is the period itself and the
    // divider 1.
    if (timed)
    {
        state.basePeriod = kTickBaseUs;
        state.divider = entries ? Units(period, kTicksPerSecond) : 0;
    }
    else if (entries)
    {
        state.basePeriod = Units(period, kMicroseconds);
        state.divider = 1;
    }
    return state;
}

bool TrioInterface::SendSampleState()
{
    if (!mDriver)
        return false;
    // Overwrites the trigger of an earlier set-up, because SendTrigger sends none when no sensor
    // qualifies.
    mDriver->SetTrigger(0, false, 0);
    const SampleState state = PrepareSampleState();
    mDriver->SetInputSelect(state.analogSelect, state.digitalMask);
    mDriver->SetSamplePeriods(int(state.basePeriod), int(state.divider), int(state.motionPeriod), false);
    mDriver->SetRMSResolution(state.resolution);
    if (IInterfaceHardware* hardware = Manager())
        hardware->GetTriggerState().SetUsingHardwareTrigger(false);
    SendTrigger(state);
    return true;
}

void TrioInterface::SendTrigger(const SampleState& state)
{
    IInterfaceHardware* hardware = Manager();
    if (state.triggerSensor == nullptr || hardware == nullptr)
        return;
    KavriTriggerState& trigger = hardware->GetTriggerState();
    KavriMeasurementMacro* macro = trigger.GetSource() != nullptr ? trigger.GetSource()->GetMacro() : nullptr;
    double scale = 1.0;
    double offset = 0.0;
    if (macro == nullptr || macro->GetRootMeasurement(&scale, &offset) == nullptr)
        return;
    // The level is converted to the root measurement's value by scale and offset, then to device
    // counts. It is bounded to the int range first, as casting a larger double would be undefined,
    // and then the low 16 bits are kept: 40000 counts become -25536.
    const double counts = std::trunc((trigger.GetLevel() * scale + offset) * kTriggerCountsPerVolt);
    const double bounded = std::max(std::min(counts, double(INT_MAX)), double(INT_MIN));
    const auto level = static_cast<int16_t>(static_cast<uint16_t>(static_cast<int>(bounded) & 0xFFFF));
    // A negative scale turns the direction round: a measurement that rises then has a falling raw
    // signal, so a positive edge is sent as falling.
    const bool rising = (trigger.GetMode() == ZData::TriggerMode::PositiveEdge && scale >= 0.0) ||
                        (trigger.GetMode() == ZData::TriggerMode::NegativeEdge && scale < 0.0);
    mDriver->SetTrigger(state.triggerEntry, rising, level);
}

// Sampling.

bool TrioInterface::PreStartSampling()
{
    if (!mDriver)
        return false;
    const int count = int(GetChannels().size());
    for (int channel = 0; channel < count; ++channel)
    {
        KavriSensor* sensor = SensorOn(channel);
        if (sensor == nullptr)
            continue;
        if (sensor->GetZeroOnStart() && sensor->SupportsZeroOnStart())
            sensor->ZeroSensor();
        // A motion sensor takes both inputs.
        if (channel >= kFirstDigitalChannel && IsMotionSensor(sensor->GetSensorID()))
            ++channel;
        sensor->StartSampling();
    }
    // Sent last, when the sensors have been zeroed and started, since it reads their gains and
    // periods.
    return SendSampleState();
}

bool TrioInterface::StartSampling(int)
{
    if (!mDriver)
        return false;
    // Inputs are taken as high at the start, so one that is low in the first edge record is
    // reported as blocked.
    mInputStates = kAllInputsHigh;
    // Drops bytes left from an earlier run, which the new entry table would split wrongly.
    mBuffered = 0;
    return mDriver->StartSampling();
}

bool TrioInterface::StopSampling()
{
    if (!mDriver)
        return false;
    // The result is the driver's; the base class is stopped whether or not that succeeded.
    const bool stopped = mDriver->StopSampling();
    KavriSerialInterface::StopSampling();
    return stopped;
}

// mSleep, when set, replaces the hardware clock's delay. With neither available the call returns
// at once.
void TrioInterface::Wait(int ms)
{
    if (mSleep)
        mSleep(ms);
    else if (IInterfaceHardware* hardware = Manager())
        hardware->Clock().DelayMs(static_cast<unsigned int>(ms));
}

double TrioInterface::ReadOneValue(KavriMeasurement* measurement)
{
    if (measurement == nullptr)
        return 0.0;
    // Sending the settings again also rebuilds the entry table, so a reading can be decoded
    // without a run having been started.
    SendSampleState();
    if (mDriver)
        mDriver->DoOneShotSample();
    Wait(kOneValueWaitMs);
    // Set just around the poll, so that values decoded in it reach the sensors as a single
    // reading. If nothing has arrived after the wait, the macro returns what it already held.
    mSingleReading = true;
    PollForData();
    mSingleReading = false;
    KavriMeasurementMacro* macro = measurement->GetMacro();
    return macro != nullptr ? macro->GetValue() : 0.0;
}

void TrioInterface::PollForData()
{
    if (!mDriver)
        return;
    int count = 0;
    // New bytes go behind those left from the last poll, and the size passed is the room that
    // remains. A false result is treated as an overflow, which ends sampling.
    if (!mDriver->ReadData(mIntake.get() + mBuffered, int(kIntakeSize - mBuffered), &count, 0))
    {
        ReportOverflow("Trio driver overflow error");
        return;
    }
    if (count <= 0)
        return;
    if (IInterfaceHardware* hardware = Manager())
    {
        KavriTriggerState& trigger = hardware->GetTriggerState();
        // With a hardware trigger the first bytes to arrive show that it has fired, and that
        // moment becomes time zero.
        if (trigger.GetSource() != nullptr && trigger.IsUsingHardwareTrigger() && !trigger.IsTriggered())
        {
            trigger.SetTriggered(true);
            trigger.SetTriggerTime(0.0);
        }
    }
    // Capping the count keeps mBuffered within the intake, so the remaining room cannot wrap below
    // zero.
    mBuffered += uint32_t(std::min(count, int(kIntakeSize - mBuffered)));
    DecodeRecords();
}

// Feeds bytes from the caller through the same decoder as PollForData. Bytes beyond the free room
// are dropped, and a negative count is taken as none.
void TrioInterface::AcceptBytes(const unsigned char* bytes, int count)
{
    const int taken = std::max(0, std::min(count, int(kIntakeSize - mBuffered)));
    if (taken > 0)
        std::memcpy(mIntake.get() + mBuffered, bytes, size_t(taken));
    mBuffered += uint32_t(taken);
    DecodeRecords();
}

// Records.

void TrioInterface::DecodeRecords()
{
    int at = 0;
    const int end = int(mBuffered);
    while (at < end)
    {
        const int used = DecodeRecord(mIntake.get() + at, end - at);
        // An overflow record makes everything buffered void, including what follows it.
        if (used < 0)
        {
            mBuffered = 0;
            return;
        }
        if (used == 0)
            break;
        at += used;
    }
    // Moves the incomplete record at the end to the front, where the next poll appends the rest.
    // The two ranges may overlap, so memcpy would not do.
    std::memmove(mIntake.get(), mIntake.get() + at, size_t(end - at));
    mBuffered = uint32_t(end - at);
}

// Returns the bytes used, 0 when the record is not complete yet, or -1 after an overflow. Needs at
// least one byte, as the high half of the first byte gives the kind. A byte of unknown kind counts
// as a record of size 1, so decoding moves on past it.
int TrioInterface::DecodeRecord(const unsigned char* record, int available)
{
    const unsigned kind = record[0] >> 4;
    int size = 1;
    if (kind == 0x1)
        size = 1 + 2 * int(mAnalogCount + mCounterCount);
    else if (kind == 0x2)
        size = kEdgeRecordSize;
    else if (kind == 0x5)
        size = kReadingRecordSize;
    else if (kind == 0xF)
        size = kSkippedRecordSize;
    else if (record[0] == kOverflowRecord)
    {
        HandleOverflow();
        return -1;
    }
    if (available < size)
        return 0;
    if (kind == 0x1)
        DeliverSample(record);
    else if (kind == 0x2)
        DeliverEdges(record);
    else if (kind == 0x5)
        DeliverReading(record);
    return size;
}

void TrioInterface::DeliverSample(const unsigned char* record)
{
    const int entries = int(mAnalogCount + mCounterCount);
    for (int k = 0; k < entries; ++k)
    {
        const int16_t v = I16At(record + 1 + 2 * k);
        KavriSensor* sensor = mEntrySensors[k];
        // Counts become volts at the sensor: first by the converter's scale, then by the range of
        // the gain chosen in PrepareSampleState.
        if (k < int(mAnalogCount))
            DeliverValueBytes<double>(sensor, v / kCountsPerVolt / mEntryRanges[k], mSingleReading);
        else if (k + 1 < entries && mEntrySensors[k + 1] == sensor)
        {
            // A rotary sensor on both inputs counts the difference of the two.
            const int16_t w = I16At(record + 1 + 2 * (k + 1));
            // Counts of 100 and 30 give 70. The difference is 32 bits wide because two 16-bit
            // counts can differ by up to 65535.
            DeliverValueBytes<int32_t>(sensor, int32_t(v) - int32_t(w), mSingleReading);
            // The second entry of the pair has been used up and must not be delivered by itself.
            ++k;
        }
        else
            DeliverValueBytes<int16_t>(sensor, v, mSingleReading);
    }
}

void TrioInterface::DeliverEdges(const unsigned char* record)
{
    // The low half of the header holds the level of every input, and all changes in the record
    // have one time.
    const uint8_t states = record[0] & 0x0F;
    const double time = BigEndianU32At(record + 1) / kTicksPerSecond;
    for (int input = 0; input < kDigitalInputs; ++input)
    {
        const uint8_t bit = uint8_t(1u << input);
        // Only changed inputs give an event. From 0x3 to 0x2 the difference is 0x1, so input 0
        // went low and is reported as blocked.
        if (((states ^ mInputStates) & bit) == 0)
            continue;
        const int channel = kFirstDigitalChannel + input;
        if (channel >= int(GetChannels().size()))
            continue;
        DigitalEventRecord event;
        event.time = time;
        event.value = 0;
        event.channel = GetChannels()[size_t(channel)];
        event.kind = (states & bit) != 0 ? DigitalEventRecord::Unblocked : DigitalEventRecord::Blocked;
        DeliverDigitalEvent(event);
    }
    // Stored after the loop, so each input is compared with the previous record.
    mInputStates = states;
}

void TrioInterface::DeliverDigitalEvent(DigitalEventRecord& event)
{
    IInterfaceHardware* hardware = Manager();
    if (KavriDigitalInterface* digital = hardware != nullptr ? hardware->GetKavriDigitalInterface() : nullptr)
        digital->ProcessData(event);
}

// The record names no channel, so the value goes to the sensor on the first digital channel. It is
// unsigned, high byte first: 01 2C gives 300.
void TrioInterface::DeliverReading(const unsigned char* record)
{
    const uint32_t value = (uint32_t(record[1]) << 8) | record[2];
    DeliverValueBytes<uint32_t>(SensorOn(kFirstDigitalChannel), value, mSingleReading);
}

void TrioInterface::HandleOverflow()
{
    IInterfaceHardware* hardware = Manager();
    // With a trigger source set, this record is no error: the analog sensors are marked done and
    // StopSampling is not called from here.
    if (hardware != nullptr && hardware->GetTriggerState().GetSource() != nullptr)
    {
        // The triggered burst has ended.
        for (uint32_t k = 0; k < mAnalogCount; ++k)
            if (mEntrySensors[k] != nullptr)
                mEntrySensors[k]->SetBurstDone(true);
        return;
    }
    ReportOverflow("Trio hardware overflow error");
}

// Used for overflows seen by the driver as well as those sent by the device. The error is raised
// before sampling stops, and sampling stops even when there is no hardware object to raise it on.
void TrioInterface::ReportOverflow(const char* message)
{
    qDebug("%s", message);
    if (IInterfaceHardware* hardware = Manager())
    {
        Vorlan::ErrorEventArgs args(kOverflowError);
        hardware->Error.Raise(*hardware, args);
    }
    StopSampling();
}
