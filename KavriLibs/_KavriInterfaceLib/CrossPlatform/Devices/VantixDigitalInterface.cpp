/*
 * Gives each digital adapter a consecutive run of channels and answers look-ups between adapters,
 * inputs and channels. The shared state is mRecords, whose entries store a first channel index and
 * an input count, so a run is found by arithmetic in the channel list. AddAdapter refills a
 * vacated record or appends a record together with its channels, while RemoveAdapter only empties
 * the adapter pointer, which keeps later indices valid. Names and ID strings are rebuilt from the
 * records after AddAdapter succeeds.
 */
#include "VantixDigitalInterface.h"
#include "KavriHardware.h"
#include "QStringHelper.h"
#include "ZHWResourceInfo.h"
#include <QtDebug>

namespace
{
constexpr double kMinGateSpacing = 0.013;
constexpr double kMaxGateSpacing = 0.017;
// Zero-based, so this is the input shown as 3 in the ID strings. It keeps its plain name while
// inputs 0, 1 and 3 get the gate format.
constexpr int kGateUnnamedInput = 2;
} // namespace

VantixDigitalInterface::VantixDigitalInterface()
{
    SetType(static_cast<ZData::InterfaceType::Enum>(kType));
}

VantixDigitalInterface::~VantixDigitalInterface()
{
    ClearAllInputs();
}

// Zero means "not a digital adapter", and both add methods rely on it to refuse a sensor.
int VantixDigitalInterface::InputsOf(int sensorID)
{
    if (IsFourPortGate(sensorID))
        return 4;
    return KavriSensor::IsDigitalAdapterID(sensorID) ? 2 : 0;
}

// Guards direct indexing into the channel list: a record starting at channel 2 with 4 inputs needs
// at least 6 channels.
bool VantixDigitalInterface::ChannelsExist(const AdapterRecord& record) const
{
    return record.firstChannel + record.inputs <= static_cast<int>(GetChannels().size());
}

const VantixDigitalInterface::AdapterRecord* VantixDigitalInterface::FindRecord(KavriSensor* adapter) const
{
    // Vacated records hold a null adapter, so a null argument would otherwise match one of them.
    if (adapter == nullptr)
        return nullptr;
    for (const AdapterRecord& record : mRecords)
        if (record.adapter == adapter)
            return &record;
    return nullptr;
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

// Refuses a null sensor, one without digital inputs and one that already has a record, leaving
// everything unchanged.
bool VantixDigitalInterface::AddAdapter(KavriSensor* adapter, int portIndex)
{
    if (adapter == nullptr || InputsOf(adapter->GetSensorID()) == 0 || FindRecord(adapter) != nullptr)
        return false;
    const int inputs = InputsOf(adapter->GetSensorID());
    for (AdapterRecord& record : mRecords)
    {
        // The input count has to match because a run cannot grow: a four-input gate in a
        // two-channel run would spill into the next record's channels.
        if (record.adapter == nullptr && record.inputs == inputs)
        {
            record.adapter = adapter;
            UpdateUniqueChannelIDStrings();
            return true;
        }
    }
    AdapterRecord record;
    record.adapter = adapter;
    record.portIndex = portIndex;
    // The run starts at the current end of the list, so this is read before the loop appends. With
    // a two-input adapter and a gate already recorded, the new run starts at 6.
    record.firstChannel = static_cast<int>(GetChannels().size());
    record.inputs = inputs;
    for (int i = 0; i < inputs; ++i)
    {
        auto* channel = new KavriInterfaceChannel(this);
        const int index = record.firstChannel + i;
        // The ID is the zero-based list index while the name counts from 1, so index 6 starts as
        // "Digital 7" until the string update replaces it.
        channel->SetChannelID(index);
        channel->SetPlugDetect(true);
        channel->SetChannelType(Vorlan::ChannelType::VexoDigital);
        channel->SetChannelName(QStringLiteral("Digital %1").arg(index + 1));
        AppendChannel(channel);
    }
    mRecords.push_back(record);
    // Runs after the push because the update walks mRecords and would miss the new channels
    // otherwise.
    UpdateUniqueChannelIDStrings();
    return true;
}

// The position is an index into mRecords, as GetAdapterIndex returns it, not a port or channel. No
// record or channel is created.
bool VantixDigitalInterface::AddAdapterAtPosition(KavriSensor* adapter, int position)
{
    if (adapter == nullptr || InputsOf(adapter->GetSensorID()) == 0 || FindRecord(adapter) != nullptr ||
        position < 0 || position >= static_cast<int>(mRecords.size()))
        return false;
    mRecords[position].adapter = adapter;
    return true;
}

void VantixDigitalInterface::RemoveAdapter(KavriSensor* adapter)
{
    // The record itself stays, since erasing it would change the positions of the records behind
    // it.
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

KavriSensor* VantixDigitalInterface::GetAdapterAtChannel(int channelIndex, int& port) const
{
    if (channelIndex < 0 || channelIndex >= static_cast<int>(GetChannels().size()))
        return nullptr;
    // Records are stored by ascending first channel, so the first one from the back that starts at
    // or before the index owns it. With runs starting at 0, 2 and 6, channel 4 belongs to the
    // second record as port 2. A vacated record sets the port but returns null.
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

Vorlan::ISensor* VantixDigitalInterface::GetDigitalAdapterForSensor(Vorlan::IInterfaceChannel* channel,
                                                                    int& port)
{
    if (channel == nullptr)
        return nullptr;
    const KavriInterfaceChannels& channels = GetChannels();
    // Matches by channel pointer and skips vacated records, so a channel left behind by a removed
    // adapter gives null and leaves port unchanged.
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

// All or nothing: the list is empty for an unknown adapter and for a run that is not wholly
// present.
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

// The search goes by record order, then input order. Channels of vacated records are not offered.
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

// An input is in use when it has a sensor or a non-zero probe ID. An adapter without a record has
// no channels to object, so the answer is true.
bool VantixDigitalInterface::CanRemoveAdapter(KavriSensor* adapter) const
{
    for (KavriInterfaceChannel* channel : GetChannelsForDigitalAdapter(adapter))
        if (channel->GetKavriSensor() != nullptr || channel->GetDigitalProbeID() != 0)
            return false;
    return true;
}

void VantixDigitalInterface::ClearAllInputs()
{
    // Records hold indices into the channel list, so the two must be emptied together.
    mRecords.clear();
    DeleteChannels();
}

void VantixDigitalInterface::RemoveTimersForDigitalAdapter(Vorlan::ISensor* adapter)
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    if (hardware == nullptr)
        return;
    // The loop runs over a returned copy of the channel list. A sensor that is not a KavriSensor
    // casts to null, which gives an empty list and removes nothing.
    for (KavriInterfaceChannel* channel : GetChannelsForDigitalAdapter(dynamic_cast<KavriSensor*>(adapter)))
        if (KavriSensor* sensor = channel->GetKavriSensor())
            hardware->RemoveSensor(sensor, true, nullptr);
}

void VantixDigitalInterface::UpdateUniqueChannelIDStrings()
{
    ZHWResourceInfo* resources = ZHWResourceInfo::Instance();
    const QString pattern = resources->GetLocalizedInterfaceName("DAPortJoin");
    KavriHardware* hardware = KavriHardware::Instance();
    for (const AdapterRecord& record : mRecords)
    {
        // Later records start further along, so once one run does not fit, none behind it can.
        if (!ChannelsExist(record))
            break;
        const QString adapterText =
            record.adapter == nullptr ? QString() : record.adapter->GetUniqueChannelIDString();
        for (int j = 0; j < record.inputs; ++j)
        {
            KavriInterfaceChannel* channel = GetChannels()[record.firstChannel + j];
            // The adapter's ID text and the one-based input number fill the pattern in one call,
            // so a percent sign in the adapter text is not taken for a placeholder. A vacated
            // record contributes an empty text.
            const QString id = QString(pattern).arg(adapterText, QString::number(j + 1));
            channel->SetChannelIDTag(id, false);
            QString name = QStringHelper::BuildDataName(
                resources->GetLocalizedSensorName(channel->GetDigitalProbeID()), id, false);
            const int adapterID = record.adapter == nullptr ? 0 : record.adapter->GetSensorID();
            if (IsFourPortGate(adapterID) && j != kGateUnnamedInput && hardware != nullptr)
                name = hardware->GetGlidegateFormatString().arg(name);
            channel->SetChannelName(name);
        }
    }
}

// Reads through the real interface the adapter is plugged into, using the port kept in its record.
// The spacing is written only on success, so a default set by the caller survives a failure.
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
