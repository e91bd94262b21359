/*
 * Maps digital adapters onto a flat channel list and turns the adapters' raw byte streams into
 * timed edge events and pulse counts. Each record in mRecords ties one adapter to a run of
 * consecutive channels, and an emptied record keeps its run. Plug polling reads validity bits
 * through the adapter's own interface and raises events on changes. PreStartSampling must run
 * before data arrives, because it resets the decoding state and fixes port roles and record sizes.
 * ProcessData then picks a decoder by adapter ID; edges go to the timer interface, counts to the
 * counter sensors.
 */
#include "VantixDigitalInterface.h"
#include "DatasheetManager.h"
#include "ErrorEventArgs.h"
#include "KavriDigitalInterface.h"
#include "IInterfaceHardware.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "QStringHelper.h"
#include "SensorEventArgs.h"
#include "ChannelEventArgs.h"
#include "ZHWResourceInfo.h"
#include "ExperimentUID.h"
#include "_SensorIdLists.h"
#include <QDomElement>
#include <QThread>
#include <QtDebug>
#include <algorithm>

namespace
{
// Both limits are in the same unit as the stored calibration value and are exclusive: exactly
// 0.013 or 0.017 is rejected.
constexpr double kMinGateSpacing = 0.013;
constexpr double kMaxGateSpacing = 0.017;
constexpr int kGateUnnamedInput = 2;

constexpr int kTwoInputAdapter = 1128;
constexpr int kTimedTwoInputAdapter = 1129;
// Four time bytes, one state byte and one count byte for each of the two inputs: 4 + 1 + 2 = 7.
constexpr int kTwoInputRecordSize = 7;
// One tick is 2 microseconds, so a raw time of 500000 is one second.
constexpr double kTwoInputTimeUnitsPerSecond = 500000.0;
constexpr int kPhotogateTimingEntries = 5;
// One state byte plus five timing entries of three bytes: 1 + 5 * 3 = 16. Each counter input adds
// one more byte to the record.
constexpr int kPhotogateBaseRecordSize = 16;
// Seconds per step of the base time: 65536 microseconds, the full span of the 16-bit microsecond
// value in an edge entry.
constexpr double kPhotogateBaseTimeUnit = 0.065536;
constexpr double kPhotogateTimeUnitsPerSecond = 1000000.0;
constexpr int kPhotogateOverflowError = 3;
constexpr int kGlidegateRecordSize = 3;
// Equals 65536 ticks of kGlidegateTimeUnit (65536 * 0.000003 s), the time the 16-bit tick value
// covers before it wraps. Changing one constant means changing the other.
constexpr double kGlidegateRollover = 0.196608;
constexpr double kGlidegateTimeUnit = 0.000003;
constexpr double kCountDeliveryInterval = 1.0;
// Bounds the stack buffer in ReadOneValue. The largest record prepared here is a four-port one
// with four counters, 16 + 4 = 20 bytes.
constexpr int kMaxOneShotRecord = 32;
// Sensors on the first input of a timed two-input adapter that take its time stamps themselves.
constexpr int kTimeStampSensors[] = {21130, 23012, 21131, 23013};
// Those among them that need a moment between the sample request and the answer.
constexpr int kSlowOneShotSensors[] = {23012, 21130};
constexpr unsigned long kSlowOneShotDelayMs = 20;
constexpr int kModeTwoSensors[] = {1130, 2048, 21130, 23012};
constexpr int kModeThreeSensors[] = {1131, 2047, 21131, 23013};
constexpr int kCoarseResolutionLimit = 361;

// Little-endian and signed. The bytes are combined as uint32_t because shifting a set top bit into
// an int's sign position is a trap to avoid. Bytes 0x20 0xA1 0x07 0x00 give 0x0007A120 = 500000.
int Int32At(const unsigned char* bytes)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                (static_cast<uint32_t>(bytes[2]) << 16) |
                                (static_cast<uint32_t>(bytes[3]) << 24));
}

// Low byte first, result 0 to 65535; bytes 0xE8 0x03 give 1000. Reads two bytes, so the caller
// must have checked the length.
int UInt16At(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}
} // namespace

VantixDigitalInterface::VantixDigitalInterface(IInterfaceHardware* hardware) : KavriInterface(hardware)
{
    SetType(static_cast<ZData::InterfaceType::Enum>(kType));
}

VantixDigitalInterface::~VantixDigitalInterface()
{
    ClearAllInputs();
}

// The gate test comes first, so a four-port gate gets 4 whatever IsDigitalAdapterID says about it.
// Zero means the ID is no digital adapter, which is how the add methods reject other sensors.
int VantixDigitalInterface::InputsOf(int sensorID)
{
    if (IsFourPortGate(sensorID))
        return 4;
    return KavriSensor::IsDigitalAdapterID(sensorID) ? 2 : 0;
}

// A record can claim more channels than exist, for example after Open read a size larger than the
// saved channels cover. Code that indexes GetChannels() directly checks this first.
bool VantixDigitalInterface::ChannelsExist(const AdapterRecord& record) const
{
    return record.firstChannel + record.inputs <= static_cast<int>(GetChannels().size());
}

// The null check matters: emptied records hold a null adapter, so a null argument would otherwise
// match the first free record. The pointer goes stale once mRecords grows or is cleared.
const VantixDigitalInterface::AdapterRecord* VantixDigitalInterface::FindRecord(KavriSensor* adapter) const
{
    if (adapter == nullptr)
        return nullptr;
    for (const AdapterRecord& record : mRecords)
        if (record.adapter == adapter)
            return &record;
    return nullptr;
}

VantixDigitalInterface::AdapterRecord* VantixDigitalInterface::FindRecord(KavriSensor* adapter)
{
    return const_cast<AdapterRecord*>(static_cast<const VantixDigitalInterface*>(this)->FindRecord(adapter));
}

VantixDigitalInterface::AdapterRecord VantixDigitalInterface::MakeRecord(KavriSensor* adapter,
                                                                         int firstChannel, int inputs)
{
    AdapterRecord record;
    record.adapter = adapter;
    record.firstChannel = firstChannel;
    record.inputs = inputs;
    // One PortState per input; the decoders index ports by input number without a bounds check, so
    // this size must stay equal to inputs.
    record.ports.resize(static_cast<size_t>(inputs));
    return record;
}

// Creates the record and its channels together. The returned reference points into mRecords and is
// valid only until the vector next grows or is cleared.
VantixDigitalInterface::AdapterRecord& VantixDigitalInterface::AppendRecord(KavriSensor* adapter,
                                                                            int portIndex, int inputs)
{
    // The first channel index is the channel count before the append, so it has to be read ahead
    // of the loop below. With 4 channels present, a two-input adapter gets channels 4 and 5.
    AdapterRecord record = MakeRecord(adapter, static_cast<int>(GetChannels().size()), inputs);
    record.portIndex = portIndex;
    for (int i = 0; i < inputs; ++i)
        AppendInputChannel();
    mRecords.push_back(record);
    return mRecords.back();
}

// The channel ID is the zero-based position and the name is one-based: the fifth channel has ID 4
// and is called "Digital 5". The index must be taken before AppendChannel changes the count.
void VantixDigitalInterface::AppendInputChannel()
{
    auto* channel = new KavriInterfaceChannel(this);
    const int index = static_cast<int>(GetChannels().size());
    channel->SetChannelID(index);
    channel->SetPlugDetect(true);
    channel->SetChannelType(Vorlan::ChannelType::VexoDigital);
    channel->SetChannelName(QStringLiteral("Digital %1").arg(index + 1));
    AppendChannel(channel);
}

// Tolerant lookup: an input outside the record, or a channel that was not created, gives null
// rather than an out-of-range access. SensorAt and ChannelInUse rely on this.
KavriInterfaceChannel* VantixDigitalInterface::ChannelAt(const AdapterRecord& record, int input) const
{
    const int index = record.firstChannel + input;
    if (input < 0 || input >= record.inputs || index >= static_cast<int>(GetChannels().size()))
        return nullptr;
    return GetChannels()[index];
}

KavriSensor* VantixDigitalInterface::SensorAt(const AdapterRecord& record, int input) const
{
    KavriInterfaceChannel* channel = ChannelAt(record, input);
    return channel != nullptr ? channel->GetKavriSensor() : nullptr;
}

// With countProbe set, a channel that has only a digital probe ID and no sensor object also counts
// as used.
bool VantixDigitalInterface::ChannelInUse(const AdapterRecord& record, int input, bool countProbe) const
{
    KavriInterfaceChannel* channel = ChannelAt(record, input);
    if (channel == nullptr)
        return false;
    return channel->GetKavriSensor() != nullptr || (countProbe && channel->GetDigitalProbeID() != 0);
}

bool VantixDigitalInterface::IsConnectedToHardware()
{
    return !mRecords.empty() && mRecords.front().adapter != nullptr;
}

void VantixDigitalInterface::ResetInterface()
{
    ClearAllInputs();
    KavriInterface::ResetInterface();
}

// Refuses null, sensors that are no digital adapter, and an adapter that already has a record. A
// free record with the same input count is reused before a new one is appended, so the channels,
// and sensors still on them, carry over to the new adapter.
bool VantixDigitalInterface::AddAdapter(KavriSensor* adapter, int portIndex)
{
    if (adapter == nullptr || InputsOf(adapter->GetSensorID()) == 0 || FindRecord(adapter) != nullptr)
        return false;
    const int inputs = InputsOf(adapter->GetSensorID());
    auto freeRecord = std::find_if(mRecords.begin(), mRecords.end(),
                                   [inputs](const AdapterRecord& record)
                                   { return record.adapter == nullptr && record.inputs == inputs; });
    if (freeRecord != mRecords.end())
        freeRecord->adapter = adapter;
    else
        AppendRecord(adapter, portIndex, inputs);
    // The names contain the adapter's own ID text, so they have to be rebuilt once the record
    // points at the new adapter.
    UpdateUniqueChannelIDStrings();
    return true;
}

// The position is an index into mRecords, not a channel or port number. Unlike AddAdapter, this
// creates no channels and does not rebuild the channel names.
bool VantixDigitalInterface::AddAdapterAtPosition(KavriSensor* adapter, int position)
{
    if (adapter == nullptr || InputsOf(adapter->GetSensorID()) == 0 || FindRecord(adapter) != nullptr ||
        position < 0 || position >= static_cast<int>(mRecords.size()))
        return false;
    mRecords[position].adapter = adapter;
    return true;
}

// Only the pointer is cleared. Erasing the record would break the layout of consecutive channel
// runs; an emptied one stays available for AddAdapter to fill.
void VantixDigitalInterface::RemoveAdapter(KavriSensor* adapter)
{
    for (AdapterRecord& record : mRecords)
        if (adapter != nullptr && record.adapter == adapter)
            record.adapter = nullptr;
}

int VantixDigitalInterface::CountAdapters() const
{
    int count = 0;
    for (const AdapterRecord& record : mRecords)
        count += record.adapter != nullptr ? 1 : 0;
    return count;
}

int VantixDigitalInterface::GetAdapterIndex(KavriSensor* adapter) const
{
    for (size_t i = 0; i < mRecords.size(); ++i)
        if (adapter != nullptr && mRecords[i].adapter == adapter)
            return static_cast<int>(i);
    return -1;
}

// Records lie in ascending channel order, so the last one starting at or before the index is taken
// as the owner. With records starting at 0 (four inputs) and 4 (two inputs), channel 5 gives the
// second record and port 1. A null result with port set means the slot is empty; for an index out
// of range port is left untouched.
KavriSensor* VantixDigitalInterface::GetAdapterAtChannel(int channelIndex, int& port) const
{
    if (channelIndex < 0 || channelIndex >= static_cast<int>(GetChannels().size()))
        return nullptr;
    for (auto it = mRecords.rbegin(); it != mRecords.rend(); ++it)
    {
        if (it->firstChannel <= channelIndex)
        {
            port = channelIndex - it->firstChannel;
            return it->adapter;
        }
    }
    return nullptr;
}

Vorlan::ISensor* VantixDigitalInterface::GetDigitalAdapterForSensor(Vorlan::IInterfaceChannel* channel)
{
    int port = 0;
    return GetDigitalAdapterForSensor(channel, port);
}

// Searches by channel pointer, not by channel ID, and skips records without an adapter. The port
// is written only on a match, so callers must test the result before using it.
Vorlan::ISensor* VantixDigitalInterface::GetDigitalAdapterForSensor(Vorlan::IInterfaceChannel* channel,
                                                                    int& port)
{
    if (channel == nullptr)
        return nullptr;
    const KavriInterfaceChannels& channels = GetChannels();
    for (const AdapterRecord& record : mRecords)
    {
        if (record.adapter == nullptr)
            continue;
        for (int i = 0; i < record.inputs && record.firstChannel + i < static_cast<int>(channels.size()); ++i)
        {
            if (channels[record.firstChannel + i] == channel)
            {
                port = i;
                return record.adapter;
            }
        }
    }
    return nullptr;
}

// All or nothing: an unknown adapter, or one whose channels are not all present, yields an empty
// list. The list is a copy, so callers may change the interface's channels while walking it.
KavriInterfaceChannels VantixDigitalInterface::GetChannelsForDigitalAdapter(KavriSensor* adapter) const
{
    KavriInterfaceChannels out;
    const AdapterRecord* record = FindRecord(adapter);
    if (record == nullptr || !ChannelsExist(*record))
        return out;
    for (int i = 0; i < record->inputs; ++i)
        out.push_back(GetChannels()[record->firstChannel + i]);
    return out;
}

Vorlan::IInterfaceChannel* VantixDigitalInterface::GetInputChannel(KavriSensor* adapter, int input) const
{
    const AdapterRecord* record = FindRecord(adapter);
    if (record == nullptr || input < 0 || input >= record->inputs ||
        record->firstChannel + input >= static_cast<int>(GetChannels().size()))
        return nullptr;
    return GetChannels()[record->firstChannel + input];
}

// Takes the first match in record order. Only attached sensors are looked at, so a channel with
// just a digital probe ID is still returned as free.
Vorlan::IInterfaceChannel* VantixDigitalInterface::GetFreeChannel() const
{
    for (const AdapterRecord& record : mRecords)
    {
        if (record.adapter == nullptr || !ChannelsExist(record))
            continue;
        for (int i = 0; i < record.inputs; ++i)
        {
            KavriInterfaceChannel* channel = GetChannels()[record.firstChannel + i];
            if (channel->GetKavriSensor() == nullptr)
                return channel;
        }
    }
    return nullptr;
}

// An adapter without a record has no channels to check and therefore counts as removable.
bool VantixDigitalInterface::CanRemoveAdapter(KavriSensor* adapter) const
{
    for (KavriInterfaceChannel* channel : GetChannelsForDigitalAdapter(adapter))
        if (channel->GetKavriSensor() != nullptr || channel->GetDigitalProbeID() != 0)
            return false;
    return true;
}

// Records refer to channels by index, so the two lists are emptied together; a record left behind
// would point at channels that are gone.
void VantixDigitalInterface::ClearAllInputs()
{
    mRecords.clear();
    DeleteChannels();
}

void VantixDigitalInterface::RemoveTimersForDigitalAdapter(Vorlan::ISensor* adapter)
{
    IInterfaceHardware* hardware = Manager();
    if (hardware == nullptr)
        return;
    // A failed cast gives null, for which the channel list is empty, so a foreign sensor type
    // simply does nothing.
    for (KavriInterfaceChannel* channel : GetChannelsForDigitalAdapter(dynamic_cast<KavriSensor*>(adapter)))
        if (KavriSensor* sensor = channel->GetKavriSensor())
            hardware->RemoveSensor(sensor, true, nullptr);
}

// Builds each channel's ID tag from the adapter's ID text and the one-based input number, then
// derives the display name from that tag. It must be rerun when an adapter or probe assignment
// changes.
void VantixDigitalInterface::UpdateUniqueChannelIDStrings()
{
    ZHWResourceInfo* resources = ZHWResourceInfo::Instance();
    const QString pattern = resources->GetLocalizedInterfaceName("DAPortJoin");
    IInterfaceHardware* hardware = Manager();
    for (const AdapterRecord& record : mRecords)
    {
        // Records are in channel order, so once one runs past the channel list the following ones
        // are not filled in either.
        if (!ChannelsExist(record))
            break;
        const QString adapterText =
            record.adapter == nullptr ? QString() : record.adapter->GetUniqueChannelIDString();
        for (int j = 0; j < record.inputs; ++j)
        {
            KavriInterfaceChannel* channel = GetChannels()[record.firstChannel + j];
            // The two-argument form of arg() substitutes both markers in one pass, so a percent
            // marker inside the adapter text is not replaced by the input number.
            const QString id = QString(pattern).arg(adapterText, QString::number(j + 1));
            channel->SetChannelIDTag(id, false);
            QString name = QStringHelper::BuildDataName(
                resources->GetLocalizedSensorName(channel->GetDigitalProbeID()), id, false);
            const int adapterID = record.adapter == nullptr ? 0 : record.adapter->GetSensorID();
            // On a four-port gate the inputs 0, 1 and 3 get their name wrapped in the gate format;
            // input 2 keeps the plain one.
            if (IsFourPortGate(adapterID) && j != kGateUnnamedInput && hardware != nullptr)
                name = hardware->GetGlidegateFormatString().arg(name);
            channel->SetChannelName(name);
        }
    }
}

// Writes spacing only on success, so the caller can preload a default and ignore the result. Fails
// for an adapter without a record, one that is not a four-port gate, a failed or empty read, and a
// value on or outside the limits.
bool VantixDigitalInterface::ReadGlidegateCal(KavriSensor* adapter, double& spacing)
{
    const AdapterRecord* record = FindRecord(adapter);
    if (record == nullptr || !IsFourPortGate(adapter->GetSensorID()))
        return false;
    Vorlan::IInterface* iface = adapter->GetInterface();
    if (iface == nullptr)
        return false;
    QVector<double> values;
    if (!iface->ReadSensorFactoryCalData(record->portIndex, 1, values) || values.isEmpty())
    {
        qDebug().noquote() << "Failed to read factory calibration data from the Glide Gate\n";
        return false;
    }
    if (values.front() <= kMinGateSpacing || values.front() >= kMaxGateSpacing)
    {
        qDebug().noquote() << "Invalid factory calibration value from the Glide Gate\n";
        return false;
    }
    spacing = values.front();
    return true;
}

// Pushes the gate spacing into the constants of the measurements of the sensor on input 0. Gates
// with no sensor there, or with no interface to read from, are skipped.
void VantixDigitalInterface::UpdateFactoryCalibrations()
{
    for (const AdapterRecord& record : mRecords)
    {
        KavriSensor* gate = SensorAt(record, 0);
        if (record.adapter == nullptr || !IsFourPortGate(record.adapter->GetSensorID()) ||
            record.adapter->GetInterface() == nullptr || gate == nullptr)
            continue;
        // Set anew for each gate, so a failed read falls back to the default and not to the
        // spacing of the gate handled before.
        double spacing = kDefaultGateSpacing;
        ReadGlidegateCal(record.adapter, spacing);
        KavriMeasurementVector measurements;
        gate->GetMeasurements(measurements);
        for (KavriMeasurement* measurement : measurements)
            if (measurement->HasConstantMacro())
                measurement->SetConstantValue(spacing);
    }
}

bool VantixDigitalInterface::IsConnectedToChannel(Vorlan::IInterfaceChannel* channel)
{
    Vorlan::ISensor* adapter = GetDigitalAdapterForSensor(channel);
    if (adapter == nullptr || !adapter->IsSensorConnected())
        return false;
    return KavriInterface::IsConnectedToChannel(channel);
}

// A channel is connected only if its adapter is, and a sensor that spans several inputs must be
// connected on its later ones too.
bool VantixDigitalInterface::IsSensorConnected(Vorlan::IInterfaceChannel* channel)
{
    int port = 0;
    auto* adapter = dynamic_cast<KavriSensor*>(GetDigitalAdapterForSensor(channel, port));
    const AdapterRecord* record = FindRecord(adapter);
    if (record == nullptr || !adapter->IsSensorConnected())
        return false;
    KavriSensor* sensor = SensorAt(*record, port);
    if (sensor != nullptr && sensor->GetNumInputs() >= 2)
    {
        // Only higher ports are examined. If the sensor's interface is this object, the call below
        // re-enters this method with a higher port, so the recursion ends at the last input.
        for (int later = port + 1; later < record->inputs; ++later)
        {
            KavriInterfaceChannel* laterChannel = ChannelAt(*record, later);
            if (laterChannel == nullptr || laterChannel->GetKavriSensor() != sensor)
                continue;
            Vorlan::IInterface* own = sensor->GetInterface();
            if (own == nullptr || !own->IsSensorConnected(laterChannel))
                return false;
        }
    }
    return KavriInterface::IsSensorConnected(channel);
}

// True as soon as one input of a present adapter carries a sensor; sensors on the channels of
// emptied records do not count.
bool VantixDigitalInterface::KeepDisconnectedInterface()
{
    for (const AdapterRecord& record : mRecords)
        for (int i = 0; record.adapter != nullptr && i < record.inputs; ++i)
            if (SensorAt(record, i) != nullptr)
                return true;
    return false;
}

// Resolves the sensor through its channel to the port the adapter sits on, so two sensors on one
// adapter give the same number. Returns -1 when the sensor has no channel in a record.
int VantixDigitalInterface::GetPortIndex(KavriSensor* sensor)
{
    KavriInterfaceChannel* first = sensor != nullptr ? GetSensorChannel(sensor) : nullptr;
    if (first == nullptr)
        return -1;
    for (const AdapterRecord& record : mRecords)
        for (int i = 0; i < record.inputs; ++i)
            if (ChannelAt(record, i) == first)
                return record.portIndex;
    return -1;
}

// The selection group depends on adapter type and, for a four-port gate, on the input: inputs 0
// and 1 share a group, while 2 and 3 have their own. An empty slot offers nothing.
bool VantixDigitalInterface::GetPossibleSensors(int channelIndex, NameValuePairVector& sensors)
{
    int port = 0;
    KavriSensor* adapter = GetAdapterAtChannel(channelIndex, port);
    if (adapter == nullptr)
        return false;
    int group = 8;
    if (IsFourPortGate(adapter->GetSensorID()))
        group = port == 2 ? 12 : port == 3 ? 11 : 13;
    else if (adapter->GetSensorID() == kTwoInputAdapter)
        group = 10;
    DatasheetManager::instance()->GetSensorSummary(group, sensors);
    return true;
}

// The detected flag is stored and the timer validity refreshed before events are raised, so
// handlers see the new state. The sensor event comes first, then the channel event, which is
// raised even for a channel without a sensor. With no manager only the flag changes.
void VantixDigitalInterface::SetPlugState(KavriInterfaceChannel* channel, bool connected)
{
    channel->SetSensorDetected(connected);
    IInterfaceHardware* manager = Manager();
    if (manager == nullptr)
        return;
    if (KavriDigitalInterface* timers = manager->GetKavriDigitalInterface())
        timers->UpdateCustomTimerMeasurementValidity();
    if (KavriSensor* sensor = channel->GetKavriSensor())
    {
        sensor->UpdateTimerMeasurementValidity();
        Vorlan::SensorEventArgs args(sensor);
        (connected ? manager->SensorConnected : manager->SensorDisconnected).Raise(*manager, args);
    }
    Vorlan::ChannelEventArgs args(channel);
    (connected ? manager->ChannelPlugged : manager->ChannelUnplugged).Raise(*manager, args);
}

void VantixDigitalInterface::PollForConnections()
{
    for (const AdapterRecord& record : mRecords)
    {
        // Stays zero when the adapter is absent or disconnected, so its inputs are all reported as
        // unplugged in the same pass.
        int bits = 0;
        if (record.adapter != nullptr && record.adapter->IsSensorConnected())
            if (Vorlan::IInterface* host = record.adapter->GetInterface())
                bits = host->GetValidityBits(record.adapter);
        for (int j = 0; j < record.inputs; ++j)
        {
            KavriInterfaceChannel* channel = ChannelAt(record, j);
            if (channel == nullptr || !channel->HasPlugDetect())
                continue;
            // Bit j stands for input j: a value of 5 means inputs 0 and 2 are plugged. Events
            // follow only from a difference to the stored state, so repeated polls stay silent.
            const bool present = (bits & (1 << j)) != 0;
            if (present != channel->IsSensorDetected())
                SetPlugState(channel, present);
        }
    }
}

// Derives port roles, record size and hardware mode from the sensors attached now, so it has to
// run again after they change. A counter with a period of 1 s on an adapter sampling every 0.25 s
// gets samplesPerDelivery = 4, and CountSample sums four samples per delivery.
void VantixDigitalInterface::PrepareRecord(AdapterRecord& record)
{
    const double adapterPeriod = record.adapter != nullptr ? record.adapter->GetSamplePeriod(true) : 0.0;
    for (int j = 0; j < record.inputs; ++j)
    {
        PortState& port = record.ports[static_cast<size_t>(j)];
        KavriSensor* sensor = SensorAt(record, j);
        port = PortState();
        port.counter = sensor != nullptr && sensor->IsDigitalCounter();
        // A counter sampled faster than its adapter still takes every delivery.
        if (port.counter && record.adapter != nullptr && adapterPeriod > 0.0)
            port.samplesPerDelivery =
                std::max(1, static_cast<int>(sensor->GetSamplePeriod(true) / adapterPeriod));
    }
    Vorlan::IInterface* host = record.adapter != nullptr ? record.adapter->GetInterface() : nullptr;
    const int adapterID = record.adapter != nullptr ? record.adapter->GetSensorID() : 0;
    if (adapterID == kTimedTwoInputAdapter)
    {
        record.timingEntries = 1;
        record.recordSize = kTwoInputRecordSize;
        KavriSensor* first = SensorAt(record, 0);
        const int id = first != nullptr ? first->GetSensorID() : 0;
        int mode = 1;
        // The sensor on the first input alone decides the mode. Those in the second list are split
        // by resolution: 360 gives mode 3, 361 gives mode 4. An empty input keeps mode 1.
        if (Contains(kModeTwoSensors, id))
            mode = 2;
        else if (Contains(kModeThreeSensors, id))
            mode = first->GetResolution() < kCoarseResolutionLimit ? 3 : 4;
        if (host != nullptr)
            host->SetDigitalAdapterMode(record.adapter, mode, 1);
    }
    else if (adapterID == kFourPortGate)
    {
        record.timingEntries = kPhotogateTimingEntries;
        record.recordSize = kPhotogateBaseRecordSize;
        // The mode starts at 5 and gains one bit per counter input from bit 4 up. A single counter
        // on input 1 gives 5 | 32 = 37 and a record of 17 bytes. ProcessPhotogate computes the
        // same size from the same counter flags, so both places must change together.
        int mode = 5;
        for (int j = 0; j < record.inputs; ++j)
        {
            if (!record.ports[static_cast<size_t>(j)].counter)
                continue;
            ++record.recordSize;
            mode |= 16 << j;
        }
        if (ChannelInUse(record, 3, true))
            mode |= 0x200;
        KavriDigitalInterface* timers =
            Manager() != nullptr ? Manager()->GetKavriDigitalInterface() : nullptr;
        // This bit is set only when input 1 is wholly unused. A custom timer can use the channel
        // without a sensor being attached, hence the second test.
        if (!ChannelInUse(record, 1, false) &&
            (timers == nullptr || !timers->IsChannelUsedByCustomTimer(ChannelAt(record, 1))))
            mode |= 0x100;
        if (host != nullptr)
            host->SetDigitalAdapterMode(record.adapter, mode, 2);
        // The port is read, and a burst fetched, in whole records of this size.
        record.adapter->SetRecordLength(record.recordSize);
    }
    else if (adapterID == kFourPortGateB)
    {
        KavriDigitalInterface* timers =
            Manager() != nullptr ? Manager()->GetKavriDigitalInterface() : nullptr;
        // Here use of input 1 selects 3 instead of 1, the reverse sense of the other gate's bit.
        // Use of input 3, including a bare probe ID, adds 4, so both in use give 7.
        int mode = ChannelInUse(record, 1, false) ||
                           (timers != nullptr && timers->IsChannelUsedByCustomTimer(ChannelAt(record, 1)))
                       ? 3
                       : 1;
        if (ChannelInUse(record, 3, true))
            mode |= 4;
        if (host != nullptr)
            host->SetDigitalAdapterMode(record.adapter, mode, 2);
        // Its stream is 3-byte records; wider units would split a record between two polls.
        record.adapter->SetRecordLength(kGlidegateRecordSize);
    }
}

bool VantixDigitalInterface::PreStartSampling()
{
    for (KavriInterfaceChannel* channel : GetChannels())
        if (KavriSensor* sensor = channel->GetKavriSensor())
            sensor->StartSampling();
    for (AdapterRecord& record : mRecords)
    {
        // Minus one means no state seen yet. The decoders take the first record's levels as the
        // starting point, so a gate already blocked at the start raises no edge.
        record.lastState = -1;
        record.baseTime = 0.0;
        record.lastCountTime = 0.0;
        if (!ChannelsExist(record))
            break;
        PrepareRecord(record);
    }
    return true;
}

// Events reach the timers only through the manager; without a manager or a timer interface they
// are dropped.
void VantixDigitalInterface::DeliverEvent(DigitalEventRecord& event)
{
    IInterfaceHardware* manager = Manager();
    if (KavriDigitalInterface* timers = manager != nullptr ? manager->GetKavriDigitalInterface() : nullptr)
        timers->ProcessData(event);
}

// Packs the count as two bytes, low byte first: 300 becomes 0x2C 0x01. Only the low 16 bits are
// passed on.
void VantixDigitalInterface::DeliverCount(KavriSensor* counter, uint32_t count)
{
    unsigned char bytes[2] = {static_cast<unsigned char>(count & 0xFF),
                              static_cast<unsigned char>((count >> 8) & 0xFF)};
    counter->ProcessData(bytes, 2, false);
}

// Takes the blocked state ready decoded, because the adapters disagree on polarity: a cleared bit
// means blocked for the two-input ones, a set bit for the four-port gates.
void VantixDigitalInterface::RaiseEvent(const AdapterRecord& record, int input, double time, int value,
                                        bool blocked)
{
    DigitalEventRecord event;
    event.time = time;
    event.value = value;
    event.channel = ChannelAt(record, input);
    event.kind = blocked ? DigitalEventRecord::Blocked : DigitalEventRecord::Unblocked;
    DeliverEvent(event);
}

void VantixDigitalInterface::DeliverCountOf(const AdapterRecord& record, int input, uint32_t count)
{
    if (KavriSensor* sensor = SensorAt(record, input))
        DeliverCount(sensor, count);
}

// Sums counts until enough samples are in, then delivers and restarts. With samplesPerDelivery =
// 4, samples of 3, 0, 2 and 1 deliver a single count of 6 on the fourth call.
void VantixDigitalInterface::CountSample(AdapterRecord& record, int input, uint32_t count)
{
    PortState& port = record.ports[static_cast<size_t>(input)];
    port.pendingCount += count;
    if (++port.samplesSinceDelivery < port.samplesPerDelivery)
        return;
    DeliverCountOf(record, input, port.pendingCount);
    port.pendingCount = 0;
    port.samplesSinceDelivery = 0;
}

// Decodes seven-byte records; a shorter remainder at the end is ignored. Counter inputs add up
// their count byte, other inputs raise an event when their state bit differs from the previous
// record.
void VantixDigitalInterface::ProcessTwoInput(AdapterRecord& record, const unsigned char* bytes, int length,
                                             bool oneShot)
{
    KavriSensor* first = SensorAt(record, 0);
    const bool timeStamped = first != nullptr && Contains(kTimeStampSensors, first->GetSensorID());
    for (int offset = 0; length - offset >= kTwoInputRecordSize; offset += kTwoInputRecordSize)
    {
        const unsigned char* entry = bytes + offset;
        const int state = entry[4];
        if (record.lastState < 0)
            record.lastState = state & 3;
        // These sensors get the four raw time bytes themselves, so the record is not decoded
        // further and the second input produces nothing while one is on the first.
        if (timeStamped)
        {
            unsigned char stamp[4] = {entry[0], entry[1], entry[2], entry[3]};
            first->ProcessData(stamp, 4, oneShot);
            continue;
        }
        const double time = Int32At(entry) / kTwoInputTimeUnitsPerSecond;
        // The count bytes are stored in reverse: byte 6 belongs to input 0 and byte 5 to input 1.
        const int counts[2] = {entry[6], entry[5]};
        for (int j = 0; j < 2; ++j)
        {
            const int bit = 1 << j;
            const bool counter = record.ports[static_cast<size_t>(j)].counter;
            // The XOR leaves a bit set only where the level changed. From state 3 to state 2,
            // input 0 changed and is now 0, so it is raised as blocked.
            if (!counter && ((state ^ record.lastState) & bit) != 0)
                RaiseEvent(record, j, time, counts[j], (state & bit) == 0);
            else if (counter && SensorAt(record, j) != nullptr)
                CountSample(record, j, static_cast<uint32_t>(counts[j]));
        }
        // Must follow the input loop, which compares against the previous record.
        record.lastState = state;
    }
}

// Each record holds a state byte, one count byte per counter input and five timing entries. An
// entry carries either a new base time or an edge relative to the latest base, so entries have to
// be handled in stream order.
void VantixDigitalInterface::ProcessPhotogate(AdapterRecord& record, const unsigned char* bytes, int length)
{
    if (record.inputs != 4)
        return;
    int counters = 0;
    for (const PortState& port : record.ports)
        counters += port.counter ? 1 : 0;
    const int size = kPhotogateBaseRecordSize + counters;
    for (int offset = 0; length - offset >= size; offset += size)
    {
        const unsigned char* entry = bytes + offset;
        if (record.lastState < 0)
            record.lastState = entry[0] & 15;
        // Count bytes start after the state byte and exist for counter inputs only, in ascending
        // input order. The offset left by this loop is where the timing entries begin.
        int at = 1;
        for (int j = 0; j < record.inputs; ++j)
            if (record.ports[static_cast<size_t>(j)].counter)
                CountSample(record, j, entry[at++]);
        for (int t = 0; t < kPhotogateTimingEntries; ++t, at += 3)
        {
            const int flags = entry[at];
            const int value = UInt16At(entry + at + 1);
            // The flag tests are ordered: overflow outranks a base time, which outranks an edge.
            // An entry with none of these bits is skipped.
            if ((flags & 0x20) != 0)
            {
                qDebug().noquote() << "Glide Gate hardware overflow error";
                StopSampling();
                if (IInterfaceHardware* manager = Manager())
                {
                    Vorlan::ErrorEventArgs args(kPhotogateOverflowError);
                    manager->Error.Raise(*manager, args);
                }
            }
            else if ((flags & 0x10) != 0)
                record.baseTime = value * kPhotogateBaseTimeUnit;
            else if ((flags & 0x02) != 0)
            {
                // Bits 2 and 3 hold the input, bit 0 the blocked state: flags 0x0B mean input 2,
                // blocked. Edges of counter inputs are ignored because their pulses already arrive
                // in the count bytes. After a base value of 2, an edge value of 1000 gives
                // 0.131072 + 0.001 = 0.132072 s.
                const int input = (flags >> 2) & 3;
                if (!record.ports[static_cast<size_t>(input)].counter)
                    RaiseEvent(record, input, value / kPhotogateTimeUnitsPerSecond + record.baseTime, 0,
                               (flags & 0x01) != 0);
            }
        }
    }
}

// Each three-byte record holds the levels of the four inputs, a rollover flag and a 16-bit tick
// value. Edges are found by comparing levels with the previous record, and pulses of counter
// inputs are tallied here because the stream has no count bytes.
void VantixDigitalInterface::ProcessGlidegate(AdapterRecord& record, const unsigned char* bytes, int length)
{
    for (int offset = 0; length - offset >= kGlidegateRecordSize; offset += kGlidegateRecordSize)
    {
        const unsigned char* entry = bytes + offset;
        const int flags = entry[0];
        const int state = flags & 15;
        if (record.lastState < 0)
            record.lastState = state;
        // Applied before this record's time is computed, since its tick value already belongs to
        // the new span. After one rollover, 1000 ticks give 0.003 + 0.196608 = 0.199608 s.
        if ((flags & 0x10) != 0)
            record.baseTime += kGlidegateRollover;
        const double time = UInt16At(entry + 1) * kGlidegateTimeUnit + record.baseTime;
        for (int j = 0; j < record.inputs; ++j)
        {
            const int bit = 1 << j;
            if (((state ^ record.lastState) & bit) == 0)
                continue;
            PortState& port = record.ports[static_cast<size_t>(j)];
            if (!port.counter)
                RaiseEvent(record, j, time, 0, (state & bit) != 0);
            else if ((state & bit) != 0)
                ++port.pendingCount;
        }
        record.lastState = state;
        for (int j = 0; j < record.inputs; ++j)
        {
            PortState& port = record.ports[static_cast<size_t>(j)];
            if (!port.counter || SensorAt(record, j) == nullptr ||
                time - record.lastCountTime < kCountDeliveryInterval)
                continue;
            record.lastCountTime += kCountDeliveryInterval;
            DeliverCountOf(record, j, port.pendingCount);
            port.pendingCount = 0;
        }
    }
}

// False means the adapter has no record here or its channels are incomplete. Empty input returns
// true, as the adapter is known and there is just nothing to decode.
bool VantixDigitalInterface::ProcessData(KavriSensor* adapter, const unsigned char* bytes, int length,
                                         bool oneShot)
{
    AdapterRecord* record = FindRecord(adapter);
    if (record == nullptr || !ChannelsExist(*record))
        return false;
    if (bytes == nullptr || length <= 0)
        return true;
    const int id = adapter->GetSensorID();
    if (id == kTwoInputAdapter || id == kTimedTwoInputAdapter)
        ProcessTwoInput(*record, bytes, length, oneShot);
    else if (id == kFourPortGate)
        ProcessPhotogate(*record, bytes, length);
    else if (id == kFourPortGateB)
        ProcessGlidegate(*record, bytes, length);
    return true;
}

// Reads one record from the adapter's port, runs it through the normal decoder and then takes the
// result from the measurement's macro. Every failure returns 0.0, so callers cannot tell it from a
// measured zero.
double VantixDigitalInterface::ReadOneValue(KavriMeasurement* measurement)
{
    KavriSensor* sensor = measurement != nullptr ? measurement->GetKavriSensor() : nullptr;
    KavriInterfaceChannel* channel = sensor != nullptr ? GetSensorChannel(sensor) : nullptr;
    auto* adapter = dynamic_cast<KavriSensor*>(GetDigitalAdapterForSensor(channel));
    Vorlan::IInterface* host = adapter != nullptr ? adapter->GetInterface() : nullptr;
    if (host == nullptr)
        return 0.0;
    // The record size is the one PrepareRecord stored for the adapter, so the number of bytes read
    // agrees with what the decoder expects.
    auto sized = std::find_if(mRecords.begin(), mRecords.end(),
                              [adapter](const AdapterRecord& record)
                              { return record.adapter == adapter && record.recordSize != 0; });
    // Keeps the read within the fixed buffer below.
    if (sized == mRecords.end() || sized->recordSize < 0 || sized->recordSize > kMaxOneShotRecord)
        return 0.0;
    unsigned char buffer[kMaxOneShotRecord] = {};
    if (!host->ReadOneSpiSampleFromSensor(sized->portIndex, sized->recordSize, buffer))
        return 0.0;
    if (Contains(kSlowOneShotSensors, sensor->GetSensorID()))
        QThread::msleep(kSlowOneShotDelayMs);
    ProcessData(adapter, buffer, sized->recordSize, true);
    return measurement->GetMacro() != nullptr ? measurement->GetMacro()->GetValue() : 0.0;
}

bool VantixDigitalInterface::Save(QDomElement& element)
{
    if (!KavriInterface::Save(element))
        return false;
    QDomDocument document = element.ownerDocument();
    for (const AdapterRecord& record : mRecords)
    {
        QDomElement child = document.createElement("Adapter");
        // An emptied record is saved without an EUID, and Open then restores it as an empty slot
        // with the same number of inputs.
        if (record.adapter != nullptr)
            child.setAttribute("EUID", record.adapter->GetEUID().ToString());
        child.setAttribute("Index", record.firstChannel);
        child.setAttribute("Size", record.inputs);
        element.appendChild(child);
    }
    return true;
}

// Rebuilds channels first, then records, and only then lets the base class read the element, so
// both are in place by that time.
bool VantixDigitalInterface::Open(QDomElement& element)
{
    mRecords.clear();
    for (QDomElement child = element.firstChildElement("Channel"); !child.isNull();
         child = child.nextSiblingElement("Channel"))
    {
        // A missing Index becomes -1 and adds nothing. Otherwise the list is filled up to that
        // index, so gaps in the saved numbers still get channels: an Index of 3 on an empty list
        // creates four.
        const int index = child.attribute("Index", "-1").toInt();
        while (index >= static_cast<int>(GetChannels().size()))
            AppendInputChannel();
    }
    bool anyAdapter = false;
    // The first channel is recomputed by adding up the sizes rather than read from the saved
    // Index, so element order sets the layout: sizes 4 and 2 start at channels 0 and 4.
    int first = 0;
    for (QDomElement child = element.firstChildElement("Adapter"); !child.isNull();
         child = child.nextSiblingElement("Adapter"))
    {
        anyAdapter = true;
        int size = child.attribute("Size").toInt();
        if (size <= 0)
            size = 2;
        IInterfaceHardware* manager = Manager();
        KavriSensor* adapter = nullptr;
        // The adapter must already be known to the manager. If it is not found, the record stays
        // empty but still reserves its channels, and AddAdapter can fill it later.
        if (manager != nullptr && child.hasAttribute("EUID"))
            adapter = dynamic_cast<KavriSensor*>(
                manager->GetSensor(ExperimentUID::FromString(child.attribute("EUID"))));
        mRecords.push_back(MakeRecord(adapter, first, size));
        first += size;
    }
    KavriInterface::Open(element);
    const int channels = static_cast<int>(GetChannels().size());
    // Data without Adapter elements is treated as two-input adapters: each full pair of channels
    // gets an empty record. Five channels give two records, starting at 0 and 2.
    for (int pair = 0; !anyAdapter && channels >= 2 && pair < channels / 2; ++pair)
        mRecords.push_back(MakeRecord(nullptr, pair * 2, 2));
    return true;
}
