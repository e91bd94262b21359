/*
 * Implements an interface's channel handling for two models, with mIsVelka picking the larger
 * model's channel numbers, mirror offset, scales and calibration route. Polling compares the
 * driver's detect word with the one stored in mDetectedChannels, turns changed bits into channel
 * events, and passes new arrivals on bus and analog channels to auto-identification. Sensors
 * present on the channels in turn decide the analog source list, which has to be rebuilt after
 * they change. The remaining methods exchange calibration, data sheets, IDs, validity and mode
 * settings with sensors through mDriver. Those sensor exchanges check GetUsbDriver() first and
 * report failure or a neutral value when there is no driver.
 */
#include "VelkaInterface.h"

#include "ChannelEventArgs.h"
#include "DatasheetManager.h"
#include "KavriDigitalInterface.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "SensorEventArgs.h"
#include "VelkaDriver.h"
#include "_ByteOrder.h"
#include "_CounterAdapter.h"
#include "_SummaryItems.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The detect word holds three groups of four bits: 0 to 3 for bus ports, 4 to 7 for analog
// channels and 8 to 11 for digital channels. Higher bits are stored but not acted on.
constexpr int kDetectedBits = 12;
constexpr int kFirstAnalogBit = 4;
constexpr int kFirstDigitalBit = 8;

// Candidates of the larger model's source list, in the order they are placed.
constexpr int kLargerCandidates[] = {11, 12, 13, 8, 9, 10, 7, 4, 5, 6};
// Parity limits on positions in the larger model's source list. Candidates in neither table (4, 5
// and 6) may take an even or an odd position, which is why they can fill gaps left by the others.
constexpr int kEvenOnly[] = {7, 8, 11, 12};
constexpr int kOddOnly[] = {9, 10, 13};

constexpr int kBusGroup = 1;
constexpr int kAnalogChannelGroup = 6;
constexpr int kDigitalGroup = 8;
constexpr int kExpansionAnalogSensor = 20128;
constexpr int kExpansionDigitalSensor = 21022;
constexpr int kMonitorSensor = 20303;
constexpr int kMirrorSensor = 20304;
constexpr int kGeneratorSensor = 20302;
constexpr int kInternalVoltageSensor = 20300;
constexpr int kSmallerCurrentMirrorSensor = 20306;
constexpr int kSmallerCurrentSensor = 20305;
// Channel numbers from here to kExpansionAnalogLast have a meaning only together with mIsVelka.
// For example, 13 is tested as the current mirror on the smaller model and as an internal voltage
// on the larger one.
constexpr int kSmallerCurrentMirror = 13;
constexpr int kSmallerInternalVoltage = 4;
constexpr int kInternalVoltageFirst = 12;
constexpr int kInternalVoltageLast = 13;
constexpr int kExpansionAnalogFirst = 8;
constexpr int kExpansionAnalogLast = 10;

constexpr int kCounterAdapter = 1128;
// The adapter state sits in bits 4 and 5, so a byte of 0x20 gives (0x20 >> 4) & 3 = 2.
constexpr int kAdapterStateShift = 4;
constexpr int kAdapterStateMask = 3;
constexpr int kDoubleCalibrationSensor = 266;
constexpr int kMaxValidityBytes = 4;
// Has each bit set, so a sensor whose validity cannot be read is reported with no bit cleared.
constexpr int kAllValidityBits = -1;

// Raises one event, chosen by member pointer, with the hardware as sender. The argument object
// lives on this stack frame, so a handler must not keep a reference to it after Raise returns.
template <class Args, class Subject>
void Announce(IInterfaceHardware& hardware, ZEvent<Vorlan::IVorlan&, Args&> Vorlan::IVorlan::*event,
              Subject* subject)
{
    Args args(subject);
    (hardware.*event).Raise(hardware, args);
}
} // namespace

bool VelkaInterface::ChannelExists(int channel) const
{
    return channel >= 0 && channel < static_cast<int>(GetChannels().size());
}

// Gives nullptr for a channel number out of range as well as for an empty channel. Callers rely on
// this to probe computed numbers, such as mirrors, without checking them first.
KavriSensor* VelkaInterface::SensorOn(int channel) const
{
    return ChannelExists(channel) ? GetChannels()[size_t(channel)]->GetKavriSensor() : nullptr;
}

// The channel number is the position in GetChannels(). A null sensor, or one that has no channel,
// gives -1, which callers must test before using the result as a port.
int VelkaInterface::ChannelOf(KavriSensor* sensor) const
{
    KavriInterfaceChannel* channel = sensor != nullptr ? GetSensorChannel(sensor) : nullptr;
    if (channel == nullptr)
        return -1;
    const KavriInterfaceChannels& channels = GetChannels();
    const auto at = std::find(channels.begin(), channels.end(), channel);
    return static_cast<int>(at - channels.begin());
}

// GetVexoScale subtracts the same offsets to get back from a mirror to its analog channel, so the
// two must stay in step.
int VelkaInterface::MirrorOf(int analogChannel) const
{
    return analogChannel + (mIsVelka ? kLargerMirrorOffset : kSmallerMirrorOffset);
}

// A set mSleep replaces the hardware clock altogether. With neither mSleep nor a manager the call
// returns at once, without any delay.
void VelkaInterface::Wait(int ms)
{
    if (mSleep)
        mSleep(ms);
    else if (IInterfaceHardware* hardware = Manager())
        hardware->Clock().DelayMs(static_cast<unsigned int>(ms));
}

// Plug detection.

void VelkaInterface::PollForConnections()
{
    if (GetUsbDriver() == nullptr)
        return;
    const uint32_t word = static_cast<uint32_t>(mDriver->GetDetectedChannels());
    // XOR leaves just the bits that differ from the previous poll. With 0x001 stored and 0x011
    // read, pending is 0x010, so bit 4 is handled as an arrival on the first analog channel.
    uint32_t pending = word ^ mDetectedChannels;
    // Stored before the bits are handled, so the loop below can reload pending from the new state
    // when a requery is asked for.
    mDetectedChannels = word;
    for (int bit = 0; bit < kDetectedBits && pending != 0; ++bit)
    {
        if ((pending & (1u << bit)) == 0)
            continue;
        bool requery = false;
        HandleChangedBit(bit, (word & (1u << bit)) != 0, requery);
        // A requery brings back bits that are set but did not change, so channels plugged in
        // earlier can be identified again. The loop only moves upwards, so this affects higher
        // bits and does not repeat those already passed.
        if (requery)
            pending = mDetectedChannels;
    }
    // Sensors on the bus ports get their own poll on each pass, whether or not a detect bit
    // changed.
    for (int port = mBusPorts.first; port <= mBusPorts.last; ++port)
        if (KavriSensor* sensor = SensorOn(port))
            sensor->PollForConnections();
}

// Updates the channel first, then timer validity, then raises the sensor event and the channel
// event, and only then starts identification. Handlers therefore see the new detect state, but run
// before auto-detection has dealt with the change. The sensor announced is the one that was on the
// channel when the bit was handled.
void VelkaInterface::HandleChangedBit(int bit, bool set, bool& requery)
{
    int index = mBusPorts.first + bit;
    // Tested from the highest group down, so each bit lands in one group. Bit 9, for instance,
    // becomes mDigitalChannels.first + 1, and bit 5 becomes mAnalogChannels.first + 1.
    if (bit >= kFirstDigitalBit)
        index = mDigitalChannels.first + bit - kFirstDigitalBit;
    else if (bit >= kFirstAnalogBit)
        index = mAnalogChannels.first + bit - kFirstAnalogBit;
    if (!ChannelExists(index))
        return;
    KavriInterfaceChannel* channel = GetChannels()[size_t(index)];
    if (channel->HasPlugDetect())
        channel->SetSensorDetected(set);
    KavriSensor* sensor = channel->GetKavriSensor();
    IInterfaceHardware* hardware = Manager();
    if (hardware != nullptr)
    {
        if (KavriDigitalInterface* digital = hardware->GetKavriDigitalInterface())
            digital->UpdateCustomTimerMeasurementValidity();
        if (sensor != nullptr && channel->GetChannelType() == Vorlan::ChannelType::VexoDigital)
            sensor->UpdateTimerMeasurementValidity();
        if (sensor != nullptr)
            Announce(*hardware,
                     set ? &Vorlan::IVorlan::SensorConnected : &Vorlan::IVorlan::SensorDisconnected, sensor);
        Announce(*hardware, set ? &Vorlan::IVorlan::ChannelPlugged : &Vorlan::IVorlan::ChannelUnplugged,
                 channel);
    }
    // Only indexes from the first bus port to the last analog channel go on to auto-detection; for
    // others the events above are the whole response.
    if (index < mBusPorts.first || index > mAnalogChannels.last)
        return;
    if (!set)
    {
        OnAutoDetectSensorRemoved(index);
        return;
    }
    // The pause must come before GetSensorID, giving a newly plugged sensor time before its ID is
    // read. A removal needs no such read and has already returned without waiting.
    Wait(kIdentifyWaitMs);
    OnAutoDetectSensorAdded(index, mDriver->GetSensorID(index), requery, false);
}

// The analog source list.

bool VelkaInterface::WantsSource(int channel) const
{
    return SensorOn(channel) != nullptr || SensorOn(MirrorOf(channel)) != nullptr;
}

// The smaller model gets a plain ascending list of the wanted analog channels. The larger one
// starts with kMaxSources empty positions and gives each wanted candidate the first free position
// its parity allows. Unpaired channels 13, 4 and 5 show the effect: 13 takes position 1, 4 then
// takes position 0, and 5 takes position 2. A candidate that finds no fitting position is left
// out.
void VelkaInterface::BuildAnalogSourceList()
{
    mAnalogSources.clear();
    if (!mIsVelka)
    {
        for (int channel = mAnalogChannels.first; channel <= mAnalogChannels.last; ++channel)
            if (WantsSource(channel))
                mAnalogSources.push_back(static_cast<int8_t>(channel));
        return;
    }
    mAnalogSources.assign(kMaxSources, kNoSource);
    for (int channel : kLargerCandidates)
    {
        if (!WantsSource(channel))
            continue;
        // This channel brings kGeneratorCurrentChannel with it, so it needs two neighbouring free
        // positions and cannot start at the last one.
        const bool pairWithCurrent = channel == kPairedGeneratorChannel;
        for (int position = 0; position < kMaxSources; ++position)
        {
            if (mAnalogSources[size_t(position)] != kNoSource)
                continue;
            const bool even = position % 2 == 0;
            if ((InList(kEvenOnly, channel) && !even) || (InList(kOddOnly, channel) && even))
                continue;
            if (pairWithCurrent &&
                (position + 1 >= kMaxSources || mAnalogSources[size_t(position + 1)] != kNoSource))
                continue;
            mAnalogSources[size_t(position)] = static_cast<int8_t>(channel);
            if (pairWithCurrent)
                mAnalogSources[size_t(position + 1)] = kGeneratorCurrentChannel;
            break;
        }
    }
    // Cuts the list at the first pair with both positions empty, which keeps its length even. A
    // half-filled pair stays, so kNoSource can still appear in the finished list.
    for (int position = 0; position + 1 < kMaxSources; position += 2)
    {
        if (mAnalogSources[size_t(position)] == kNoSource &&
            mAnalogSources[size_t(position + 1)] == kNoSource)
        {
            mAnalogSources.resize(size_t(position));
            break;
        }
    }
}

// The list is rebuilt from scratch out of the sensors found on the channels, so the change must
// already be in place there when this is called.
void VelkaInterface::OnSensorAddedOrRemoved()
{
    BuildAnalogSourceList();
}

double VelkaInterface::GetActualVexoVoltage(double volts, int channel) const
{
    return GetVexoScale(channel).Apply(volts);
}

VelkaInterface::VexoScale VelkaInterface::GetVexoScale(int channel) const
{
    VexoScale scale;
    // A mirror is scaled exactly like the analog channel it reflects, so its number is mapped back
    // before the range tests.
    if (mMirrorChannels.Contains(channel))
        channel -= mIsVelka ? kLargerMirrorOffset : kSmallerMirrorOffset;
    // Channels outside the analog range keep the default scale.
    if (!mAnalogChannels.Contains(channel))
        return scale;
    if (mMainAnalogInputs.Contains(channel))
    {
        scale.mul = mIsVelka ? kLargerInputScale : 1.0;
        // Gain factors are indexed from the first main input, not by channel number, so the range
        // test above also guards this access.
        scale.div = mGainFactor[channel - mMainAnalogInputs.first];
    }
    else if (mIsVelka && channel == kPairedGeneratorChannel)
        scale.mul = kGeneratorVoltageScale;
    else if (mIsVelka && channel == kGeneratorCurrentChannel)
        scale.div = kGeneratorCurrentDivisor;
    else if (!mIsVelka && channel == kSmallerCurrentChannel)
        scale.div = kSmallerCurrentDivisor;
    return scale;
}

// A sensor on any mirror channel blocks automatic adding on all main analog inputs, not just on
// the input it mirrors. Channels other than the main analog inputs are not restricted.
bool VelkaInterface::CanAutoAddSensor(int channel, int)
{
    if (!mMainAnalogInputs.Contains(channel))
        return true;
    for (int mirror = mMirrorChannels.first; mirror <= mMirrorChannels.last; ++mirror)
        if (SensorOn(mirror) != nullptr)
            return false;
    return true;
}

// Returns the other sensors on the analog channels, provided the given one is itself on an analog
// channel. For a null sensor, or one found elsewhere, the result is empty. A sensor that occupies
// several channels is listed once.
Vorlan::SensorCollection
VelkaInterface::GetSensorsWithAssociatedSampleRates(const Vorlan::ISensor* sensor) const
{
    Vorlan::SensorCollection sensors;
    bool onAnalog = false;
    for (int channel = mAnalogChannels.first; channel <= mAnalogChannels.last; ++channel)
        onAnalog = onAnalog || (sensor != nullptr && SensorOn(channel) == sensor);
    if (!onAnalog)
        return sensors;
    for (int channel = mAnalogChannels.first; channel <= mAnalogChannels.last; ++channel)
    {
        KavriSensor* other = SensorOn(channel);
        if (other != nullptr && other != sensor && !sensors.contains(other))
            sensors.append(other);
    }
    return sensors;
}

bool VelkaInterface::GetPossibleSensors(int channel, NameValuePairVector& sensors)
{
    DatasheetManager* catalogue = DatasheetManager::instance();
    KavriSensor* sensor = SensorOn(channel);
    // The first matching test wins, so the order matters. An analog adapter offers the analog
    // group on whatever channel it sits, and specific channels such as the smaller model's current
    // mirror are tested before the general mirror range.
    if (sensor != nullptr && sensor->IsAnalogAdapter())
        catalogue->GetSensorSummary(kAnalogChannelGroup, sensors);
    else if (mBusPorts.Contains(channel))
        catalogue->GetSensorSummary(kBusGroup, sensors);
    else if (mMainAnalogInputs.Contains(channel))
        catalogue->GetSensorSummary(kAnalogChannelGroup, sensors);
    else if (mIsVelka && channel >= kExpansionAnalogFirst && channel <= kExpansionAnalogLast)
        AddSummaryItem(sensors, kExpansionAnalogSensor);
    else if (mMainDigitalInputs.Contains(channel))
        catalogue->GetSensorSummary(kDigitalGroup, sensors);
    else if (mIsVelka && channel >= kExpansionFirstChannel && channel <= mDigitalChannels.last)
        AddSummaryItem(sensors, kExpansionDigitalSensor);
    else if (mMonitorFirstPart.Contains(channel))
        AddSummaryItem(sensors, kMonitorSensor);
    else if (!mIsVelka && channel == kSmallerCurrentMirror)
        AddSummaryItem(sensors, kSmallerCurrentMirrorSensor);
    else if (mMirrorChannels.Contains(channel))
        AddSummaryItem(sensors, kMirrorSensor);
    else if (mIsVelka && channel == kPairedGeneratorChannel)
        AddSummaryItem(sensors, kGeneratorSensor);
    else if (mIsVelka && (channel == kInternalVoltageFirst || channel == kInternalVoltageLast))
        AddSummaryItem(sensors, kInternalVoltageSensor);
    else if (!mIsVelka && channel == kSmallerInternalVoltage)
        AddSummaryItem(sensors, kInternalVoltageSensor);
    else if (!mIsVelka && channel == kSmallerCurrentChannel)
        AddSummaryItem(sensors, kSmallerCurrentSensor);
    // Also reached when no test matched; the list is then left as it was passed in.
    return true;
}

// Converter calibration.

bool VelkaInterface::ParseConverterCalibration(const unsigned char* bytes, int length, double offsets[2])
{
    if (bytes == nullptr || length < 8)
        return false;
    for (int converter = 0; converter < 2; ++converter)
        offsets[converter] = kConverterTop - kConverterSpan *
                                                 double(LittleEndianU32At(bytes + 4 * converter)) /
                                                 kCalibrationCodes;
    return true;
}

bool VelkaInterface::CalibrateVexoAnalogChannels(bool calibrate)
{
    // Cleared first, so turning calibration off, or failing before new values are stored, leaves
    // both converters without an offset.
    mAdcOffset[0] = mAdcOffset[1] = 0.0;
    if (!calibrate)
        return true;
    if (mIsVelka)
    {
        // Parsed into a local array and copied to mAdcOffset only after both the driver call and
        // the parsing have succeeded.
        _AnalogCalData record{};
        double offsets[2] = {};
        if (!mDriver->CalibrateVexoChannels(record) ||
            !ParseConverterCalibration(record.bytes, _AnalogCalData::kSize, offsets))
        {
            qDebug().noquote() << "Velka Calibration failed";
            return false;
        }
        for (int converter = 0; converter < 2; ++converter)
        {
            mAdcOffset[converter] = offsets[converter];
            qDebug().noquote() << QString::asprintf("ADC%d Calibration: %.3f mv", converter,
                                                    offsets[converter] * 1000.0);
        }
        return true;
    }
    MinkaFlashCalData record{};
    if (!mDriver->ReadFlashCalData(record))
    {
        qDebug().noquote() << "Failed to read Minkan calibration data";
        return false;
    }
    qDebug().noquote() << QString::asprintf(
        "Minkan calibration data: mux0=%.1fmV mux1=%.1fmV Vout=%.1fmV Iout=%.1fmV", record.mux0, record.mux1,
        record.Vout, record.Iout);
    // All four values are checked before one is used, so a single bad value rejects the whole
    // record and no part of it is applied.
    for (double value : {record.mux0, record.mux1, record.Vout, record.Iout})
    {
        // A NaN is no offset either.
        if (!(std::abs(value) <= kMaxMinkaOffset))
        {
            qDebug().noquote() << "Invalid Minkan calibration data";
            return false;
        }
    }
    mAdcOffset[0] = record.mux0;
    mAdcOffset[1] = record.mux1;
    // A failed write of the output offset is only logged; the converter offsets and the output
    // current offset still count as a successful calibration.
    if (!mDriver->SetCalOffset(mOutputChannels.first, static_cast<int>(record.Vout * 1000000.0)))
        qDebug().noquote() << "Failed to write Minkan Vout calibration offset voltage";
    mOutputCurrentOffset = record.Iout;
    return true;
}

// Sensor memory and commands.

int VelkaInterface::DataSheetSize(const unsigned char* header, int length)
{
    if (header == nullptr || length < kDataSheetHeaderSize)
        return 0;
    const int size = (header[4] | (header[5] << 8)) + (header[6] | (header[7] << 8));
    return size >= kMinDataSheetSize && size <= kMaxDataSheetSize ? size : 0;
}

bool VelkaInterface::ReadSensorDatasheet(int port, QDomElement& datasheet)
{
    if (GetUsbDriver() == nullptr)
        return false;
    std::vector<unsigned char> sheet;
    // A failure at any step restarts the whole sequence, header included, because the size has to
    // come from a fresh read. The wait falls between attempts, not before the first one.
    for (int attempt = 0; attempt < kDataSheetAttempts; ++attempt)
    {
        if (attempt > 0)
            Wait(kIdentifyWaitMs);
        unsigned char header[kDataSheetHeaderSize] = {};
        if (!mDriver->ReadDataSheet(port, header, kDataSheetHeaderSize))
        {
            qDebug().noquote() << "Failed to read the sensor id and data sheet size.";
            continue;
        }
        const int size = DataSheetSize(header, kDataSheetHeaderSize);
        if (size == 0)
        {
            qDebug().noquote() << "Invalid DS header info";
            continue;
        }
        // The header read served only to learn the size; the sheet itself is requested again into
        // a buffer of exactly that size.
        sheet.assign(size_t(size), 0);
        if (!mDriver->ReadDataSheet(port, sheet.data(), size))
        {
            qDebug().noquote() << "Failed to read the sensor data sheet.";
            continue;
        }
        if (DatasheetManager::ImportRawDS(
                QString(), QByteArray(reinterpret_cast<const char*>(sheet.data()), size), datasheet))
            return true;
        qDebug().noquote() << "Failed to parse the sensor data sheet.";
    }
    return false;
}

bool VelkaInterface::ReadSensorFactoryCalData(int port, int count, QVector<double>& values)
{
    // Dividing the limit by the unit size keeps the product below from exceeding 0xFFFF, without
    // the multiplication being able to overflow during the check.
    if (GetUsbDriver() == nullptr || count <= 0 || count > 0xFFFF / kFactoryCalibrationUnitSize)
        return false;
    const int length = kFactoryCalibrationUnitSize * count;
    const unsigned char command[4] = {kReadMemoryCommand, kFactoryArea,
                                      static_cast<unsigned char>(length & 0xFF), 0};
    if (!mDriver->WriteSpiSensor(port, command, 4))
        return false;
    std::vector<unsigned char> bytes(size_t(length), 0);
    if (!mDriver->ReadSpiSensor(port, bytes.data(), length))
    {
        qDebug().noquote() << "Failed to read factory calibration data from the sensor\n";
        return false;
    }
    KavriSensor* sensor = SensorOn(port);
    // This sensor stores one floating-point double instead of fixed-point words, so a single value
    // is appended whatever count was asked for. The memcpy avoids an unaligned read through a cast
    // pointer.
    if (sensor != nullptr && sensor->GetSensorID() == kDoubleCalibrationSensor)
    {
        double value = 0.0;
        std::memcpy(&value, bytes.data(), sizeof(value));
        values.append(value);
        return true;
    }
    // The words are signed 16.16 fixed point: 0x00018000 becomes 98304 / 65536 = 1.5, and
    // 0xFFFF8000 becomes -0.5. Results are appended, so values already in the vector stay.
    for (int at = 0; at + 4 <= length; at += 4)
        values.append(static_cast<int32_t>(LittleEndianU32At(bytes.data() + at)) / 65536.0);
    return true;
}

// A four-byte command naming the area and the size, low byte first, has to go out before the read.
// The caller's buffer must hold at least size bytes; the limit of 0xFFFF comes from the two size
// bytes.
bool VelkaInterface::ReadRawUserCalDataFromSensor(int port, int size, void* data)
{
    if (GetUsbDriver() == nullptr || data == nullptr || size < 0 || size > 0xFFFF)
        return false;
    const unsigned char command[4] = {kReadMemoryCommand, kUserArea, static_cast<unsigned char>(size & 0xFF),
                                      static_cast<unsigned char>((size >> 8) & 0xFF)};
    if (!mDriver->WriteSpiSensor(port, command, 4))
        return false;
    if (!mDriver->ReadSpiSensor(port, data, size))
    {
        qDebug().noquote() << "Failed to read user calibration data from the sensor\n";
        return false;
    }
    return true;
}

bool VelkaInterface::WriteRawUserCalDataToSensor(int port, int size, const void* data)
{
    if (GetUsbDriver() == nullptr || data == nullptr || size < 0 || size > 0xFFFF)
        return false;
    const unsigned char command[4] = {kWriteMemoryCommand, kUserArea, static_cast<unsigned char>(size & 0xFF),
                                      static_cast<unsigned char>((size >> 8) & 0xFF)};
    // The command announces the area and length, and the data follows as a second transfer. If the
    // command fails, no data is sent.
    if (!mDriver->WriteSpiSensor(port, command, 4))
        return false;
    if (!mDriver->WriteSpiSensor(port, data, size))
    {
        qDebug().noquote() << "Failed to write user calibration data from the sensor\n";
        return false;
    }
    return true;
}

// True means only that the one-byte command was written; nothing is read back from the sensor.
bool VelkaInterface::TareSensor(int port)
{
    const unsigned char command = kTareCommand;
    return GetUsbDriver() != nullptr && mDriver->WriteSpiSensor(port, &command, 1);
}

bool VelkaInterface::CanWriteSensorIDToSensor(int channel)
{
    return mMainAnalogInputs.Contains(channel);
}

bool VelkaInterface::WriteSensorIDToSensor(int channel, int sensorID)
{
    if (!CanWriteSensorIDToSensor(channel) || GetUsbDriver() == nullptr)
        return false;
    // The ID goes out as two bytes, low byte first, so 266 is written as 0A 01 in hex. Bits above
    // the lowest 16 are dropped.
    const unsigned char id[2] = {static_cast<unsigned char>(sensorID & 0xFF),
                                 static_cast<unsigned char>((sensorID >> 8) & 0xFF)};
    return mDriver->WriteDataSheet(channel, id, 2);
}

int VelkaInterface::ReadSensorIDFromSensor(int channel)
{
    return GetUsbDriver() != nullptr ? mDriver->GetSensorID(channel) : 0;
}

// Uses one of two routes. The counter adapter's state is taken from a byte inside a full sample,
// while other sensors answer a validity command with one to four bytes. Both adapter kinds return
// a state from 0 to 3, and other sensors return the word as read.
int VelkaInterface::GetValidityBits(KavriSensor* sensor)
{
    const int channel = ChannelOf(sensor);
    if (GetUsbDriver() == nullptr || channel < 0)
        return kAllValidityBits;
    const int id = sensor->GetSensorID();
    if (id == kCounterAdapter)
    {
        unsigned char sample[kAdapterSampleSize] = {};
        int actual = 0;
        // A short sample is refused too, since the state byte might not have been filled in.
        if (!mDriver->GetOneSample(channel, sample, kAdapterSampleSize, &actual) ||
            actual != kAdapterSampleSize)
            return kAllValidityBits;
        return (sample[kAdapterStateByte] >> kAdapterStateShift) & kAdapterStateMask;
    }
    const int size = sensor->GetValidityBitsSize();
    if (size < 1 || size > kMaxValidityBytes)
        return kAllValidityBits;
    const unsigned char command = kValidityCommand;
    // Zero-filled because size may be less than four: bytes 34 12 with size 2 then decode to
    // 0x1234, with the upper half zero.
    unsigned char word[kMaxValidityBytes] = {};
    if (!mDriver->WriteSpiSensor(channel, &command, 1) || !mDriver->ReadSpiSensor(channel, word, size))
        return kAllValidityBits;
    const uint32_t bits = LittleEndianU32At(word);
    if (id == kDigitalAdapterSensor)
        return static_cast<int>((bits >> kAdapterStateShift) & kAdapterStateMask);
    return static_cast<int>(bits);
}

// The size counts mode bytes, not the command byte, hence size + 1 on the wire. With size 1 only
// the low byte of mode is sent, so mode 0x0102 arrives as 0x02.
bool VelkaInterface::SetDigitalAdapterMode(KavriSensor* sensor, int mode, int size)
{
    const int channel = ChannelOf(sensor);
    if (channel < 0 || GetUsbDriver() == nullptr || size < 1 || size > 2)
        return false;
    const unsigned char command[3] = {kAdapterModeCommand, static_cast<unsigned char>(mode & 0xFF),
                                      static_cast<unsigned char>((mode >> 8) & 0xFF)};
    return mDriver->WriteSpiSensor(channel, command, size + 1);
}
