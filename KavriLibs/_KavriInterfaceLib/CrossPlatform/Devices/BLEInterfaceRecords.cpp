// The values a wireless device keeps for the program (user calibrations, range, stored constant,
// ion-selective-electrode choice, factory calibration) and the commands passed through to its sensors.
#include "BLEInterface.h"

#include "BLEUserCalRecords.h"
#include "KavriBLEDriver.h"
#include "IInterfaceHardware.h"
#include "KavriInterfaceChannel.h"
#include "KavriMeasurementMacro.h"
#include "MeasurementQueryEventArgs.h"
#include "_CounterAdapter.h"

#include <QDebug>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace
{
// Records move through burst RAM as kind 3 of the driver's transfers.
constexpr int kRecordKind = 3;
// Channels 0 to 7 have a user calibration record each.
constexpr int kRecordChannels = 8;
// A user calibration record is moved into burst RAM with room for this much.
constexpr int kUserCalCapacity = 128;

// Range codes of the voltage and current devices.
constexpr int kLowRangeCode = 3;
// On the two device types with fixed codes, any range index other than 0 maps to this one.
constexpr int kHighRangeCode = 4;

// Digital adapters.
constexpr int kCounterAdapterID = 1128;
constexpr int kDigitalAdapterID = 1129;

// Commands to digital-bus sensors.
constexpr unsigned char kTareCommand = 0x0E;
constexpr unsigned char kOneSampleCommand = 0x21;
constexpr unsigned char kValidityCommand = 0x40;
constexpr unsigned char kAdapterModeCommand = 9;
// The block commands are followed by a block number and a two-byte length, low byte first.
constexpr unsigned char kReadBlockCommand = 0xCB;
constexpr unsigned char kWriteBlockCommand = 0xC3;
constexpr unsigned char kUserCalBlock = 0xC5;
constexpr unsigned char kFactoryCalBlock = 0x01;
// One group of four 4-byte values.
constexpr int kFactoryCalUnitSize = 16;
// Limits a read through the port interface to 15 units, since 15 * 16 = 240 fits and 16 * 16 = 256
// does not.
constexpr int kMaxCommandByteCount = 0xFF;
// Turns a signed integer with 16 fraction bits into a double: 98304 becomes 1.5.
constexpr double kFixedPointScale = 1.0 / 65536.0;

// Photogate accessory: the bits it always reports, and the one its status adds.
constexpr int kPhotogateBits = 0x0B;
constexpr int kPhotogateStatusBit = 0x10;
// Joined with the fixed bits, this gives 0x0B | 0x04 = 0x0F.
constexpr int kPhotogateExtraBit = 0x04;
// Answer of GetValidityBits when the device can't be asked, doesn't reply, or the sensor has no
// validity bits.
constexpr int kAllBits = -1;

// Factory calibrations come in groups of raw 1, calibrated 1, raw 2, calibrated 2.
constexpr int kFactoryGroup = 4;

int Type(BLEInterface& iface)
{
    return static_cast<int>(iface.GetType());
}

bool IsGateAdapter(int sensorID)
{
    return sensorID == KavriSensor::kGateAdapterID || sensorID == KavriSensor::kGateAdapterNewID;
}

// The ion-selective-electrode measurements of the sensor, as the sensor's own type.
KavriMeasurementVector ISEMeasurementsOf(KavriSensor& sensor)
{
    // Each entry is looked up again by ID to get the sensor's own object. An ID the sensor doesn't
    // find is dropped, so the result can be shorter than the source list.
    KavriMeasurementVector out;
    for (Vorlan::IMeasurement* m : sensor.ISEMeasurements())
        if (KavriMeasurement* own = sensor.FindMeasurement(m->GetMeasurementID()))
            out.push_back(own);
    return out;
}

// The little-endian double at `at`.
double DoubleAt(const uchar* at)
{
    // Reading through qFromLittleEndian works for any host byte order and any alignment of the
    // buffer; memcpy then reuses the bits without breaking the aliasing rules.
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A removed measurement is still held by the sensor; just its data stream is disabled.
bool IsRemoved(KavriMeasurement& m)
{
    return !m.IsDataStreamEnabled();
}
} // namespace

// Gives null both for an index outside the channel list and for a channel without a sensor, so
// callers have one check to make.
KavriSensor* BLEInterface::SensorOnChannel(int channel) const
{
    const KavriInterfaceChannels& channels = GetChannels();
    if (channel < 0 || channel >= static_cast<int>(channels.size()))
        return nullptr;
    return channels[size_t(channel)]->GetKavriSensor();
}

// Gives -1 for a sensor that is on no channel. The null test in the loop condition matters:
// without it, a null sensor would match the first empty channel.
int BLEInterface::ChannelOfSensor(KavriSensor* sensor) const
{
    const KavriInterfaceChannels& channels = GetChannels();
    for (size_t i = 0; sensor != nullptr && i < channels.size(); ++i)
        if (channels[i]->GetKavriSensor() == sensor)
            return static_cast<int>(i);
    return -1;
}

// Keeps kUserCalRecord + channel within the eight calibration records: an interface with 10
// channels still yields 8.
int BLEInterface::RecordChannelCount() const
{
    return std::min(kRecordChannels, static_cast<int>(GetChannels().size()));
}

// The order is fixed: the second step copies to the record whatever the first one left in burst
// RAM. A failed first step must therefore end the write, or old RAM contents would be stored.
bool BLEInterface::WriteRecord(int record, const void* data, int length)
{
    KavriBLEDriver* driver = GetBLEDriver();
    if (driver == nullptr)
        return false;
    if (!driver->DoBurstWriteTransfer(data, length))
    {
        qDebug("Failed to write user cal data to the burst RAM");
        return false;
    }
    if (!driver->XferBurstRam(false, kRecordKind, record, length, nullptr))
    {
        qDebug("Failed to transfer user calibration data to the non-volatile storage");
        return false;
    }
    return true;
}

// Keeps the low byte alone, so values must lie in 0 to 255; 256 would be stored as 0.
bool BLEInterface::WriteByteRecord(int record, int value)
{
    KavriBLEDriver* driver = GetBLEDriver();
    const unsigned char byte = static_cast<unsigned char>(value);
    return driver != nullptr && driver->WriteNVR(record, &byte, 1);
}

// The value changes only when exactly one byte arrives, so a caller's default survives a missing
// record.
bool BLEInterface::ReadByteRecord(int record, int& value)
{
    KavriBLEDriver* driver = GetBLEDriver();
    unsigned char byte = 0;
    int got = 0;
    if (driver == nullptr || !driver->ReadNVR(record, &byte, 1, got) || got != 1)
        return false;
    value = byte;
    return true;
}

// Stores as many calibrations as fit. When some are left out, those that fit are still written,
// but the result is false. A negative channel is caught by the null sensor.
bool BLEInterface::SaveUserCalForChannel(int channel)
{
    KavriSensor* sensor = SensorOnChannel(channel);
    if (sensor == nullptr || channel >= kRecordChannels || GetBLEDriver() == nullptr)
        return false;
    BLEUserCalRecords records;
    const bool allFit = BLEUserCalRecords::Pack(*sensor, records);
    if (!allFit)
        qDebug("User calibrations of channel %d take more than %d bytes; the rest is not stored", channel,
               BLEUserCalRecords::kMaxBytes);
    // With nothing packed, no write takes place and a record already on the device stays as it is.
    if (records.Bytes().isEmpty())
        return allFit;
    return WriteRecord(kUserCalRecord + channel, records.Bytes().constData(), records.Bytes().size()) &&
           allFit;
}

// Fetches the channel's record through burst RAM and applies its entries one by one to the sensor.
// Entries applied before a parse error stay applied, so a false result can mean a partial restore.
bool BLEInterface::RestoreUserCalForChannel(int channel)
{
    KavriSensor* sensor = SensorOnChannel(channel);
    KavriBLEDriver* driver = GetBLEDriver();
    if (sensor == nullptr || channel >= kRecordChannels || driver == nullptr)
        return false;
    int length = 0;
    // The request names the room available and the device reports the length it moved. That length
    // is checked against kMaxBytes because the buffer below has exactly that size.
    if (!driver->XferBurstRam(true, kRecordKind, kUserCalRecord + channel, kUserCalCapacity, &length) ||
        length < 1 || length > BLEUserCalRecords::kMaxBytes)
    {
        qDebug("Failed to Read burst RAM");
        return false;
    }
    unsigned char bytes[BLEUserCalRecords::kMaxBytes] = {};
    if (!driver->DoBurstReadTransfer(bytes, length))
    {
        qDebug("Failed to read user cal data from the burst RAM");
        return false;
    }
    int at = 0;
    // The lambda applies each parsed record and can refuse it. On failure, at marks the record
    // concerned: its first byte is the tag and the next one the measurement ID, which the messages
    // below print.
    const BLEUserCalRecords::ParseResult result = BLEUserCalRecords::Parse(
        bytes, length,
        [sensor](const BLEUserCalRecords::Record& r) { return BLEUserCalRecords::Apply(*sensor, r); }, &at);
    switch (result)
    {
    case BLEUserCalRecords::ParseResult::Complete:
        return true;
    case BLEUserCalRecords::ParseResult::Refused:
        qDebug("Warning: Unexpected user cal measurement restore ID: chan=%d, id=%d", channel, bytes[at + 1]);
        return false;
    case BLEUserCalRecords::ParseResult::UnknownTag:
        qDebug("Warning: Unexpected user cal data restore: chan=%d, type=0x%02x", channel, bytes[at]);
        return false;
    case BLEUserCalRecords::ParseResult::Truncated:
        qDebug("Warning: User cal record cut short: chan=%d, %d of %d bytes", channel, length - at, length);
        return false;
    }
    return false;
}

// Saves the calibrations, then the range of channel 0, then the electrode choice. A channel that
// can't be saved doesn't stop the rest or change the result; a failed range or electrode write
// does.
bool BLEInterface::SaveUserCalsToDevice()
{
    if (GetBLEDriver() == nullptr)
        return false;
    for (int channel = 0; channel < RecordChannelCount(); ++channel)
        SaveUserCalForChannel(channel);
    // An index of -1 means there is no range, or its value is not in the list. The stored range is
    // then left alone.
    const int range = GetCurrentRangeIndex(0);
    if (range >= 0 && !WriteByteRecord(kRangeRecord, range))
    {
        qDebug("Failed to write the current range to the non-volatile storage");
        return false;
    }
    KavriSensor* sensor = SensorOnChannel(0);
    if (Type(*this) != kIonSelectiveType || sensor == nullptr)
        return true;
    // The first measurement that isn't internal counts as the chosen one. There is room for one
    // ID, so the loop ends after writing it.
    for (KavriMeasurement* m : ISEMeasurementsOf(*sensor))
    {
        if (m->IsInternal())
            continue;
        if (!WriteByteRecord(kIonSelectiveRecord, m->GetMeasurementID()))
        {
            qDebug("Failed to write the ISE meas ID to the non-volatile storage");
            return false;
        }
        break;
    }
    return true;
}

// Stores just the electrode choice. Unlike SaveUserCalsToDevice, it also passes over removed
// measurements and returns false when no candidate is left.
bool BLEInterface::UpdateStoredSensorProperties()
{
    KavriSensor* sensor = SensorOnChannel(0);
    if (GetBLEDriver() == nullptr || Type(*this) != kIonSelectiveType || sensor == nullptr)
        return false;
    for (KavriMeasurement* m : ISEMeasurementsOf(*sensor))
    {
        if (m->IsInternal() || IsRemoved(*m))
            continue;
        if (WriteByteRecord(kIonSelectiveRecord, m->GetMeasurementID()))
            return true;
        qDebug("Failed to write the ISE meas ID to the non-volatile storage");
        return false;
    }
    return false;
}

// Restores what can be read: an unreadable channel or range keeps its present setting, and the
// result is false only when there is no driver.
bool BLEInterface::RestoreUserCalsFromDevice()
{
    if (GetBLEDriver() == nullptr)
        return false;
    for (int channel = 0; channel < RecordChannelCount(); ++channel)
        RestoreUserCalForChannel(channel);
    int range = 0;
    // SetCurrentRange sends the range back to the device as well as setting it on the sensor.
    if (ReadByteRecord(kRangeRecord, range))
        SetCurrentRange(0, range);
    else
        qDebug("Warning: Failed to read the current range from the non-volatile storage");
    KavriSensor* sensor = SensorOnChannel(0);
    int stored = 0;
    if (Type(*this) == kIonSelectiveType && sensor != nullptr && ReadByteRecord(kIonSelectiveRecord, stored))
        RestoreISEChoice(*sensor, stored);
    return true;
}

// Brings the electrode measurements in line with the stored ID: the chosen one should stream and
// not be internal, the others should be removed and internal. Listeners of CanRemoveMeasurement
// can object to a removal. If the ID matches none of them, the first measurement takes its place.
void BLEInterface::RestoreISEChoice(KavriSensor& sensor, int storedID)
{
    const KavriMeasurementVector ise = ISEMeasurementsOf(sensor);
    IInterfaceHardware* manager = Manager();
    bool anyChosen = false;
    for (KavriMeasurement* m : ise)
    {
        Vorlan::MeasurementQueryEventArgs args(m);
        // Yes is the default, so removal goes ahead when there is no manager or no listener
        // answers.
        args.SetAnswer(true);
        if (manager != nullptr)
            manager->CanRemoveMeasurement.Raise(*manager, args);
        const bool chosen = m->GetMeasurementID() == storedID;
        anyChosen = anyChosen || chosen;
        // Measurements already in the wanted state are skipped. A chosen one that streams but is
        // still internal fails the test and is configured again.
        const bool inState = chosen ? !IsRemoved(*m) && !m->IsInternal() : IsRemoved(*m) && m->IsInternal();
        if (!inState)
            sensor.ConfigureSensorMeasurmentEnabled(m->GetMeasurementID(), chosen,
                                                    chosen || !args.GetAnswer(), false, false);
    }
    if (ise.empty())
        return;
    KavriMeasurement* first = ise.front();
    // If the record holds 5 and the sensor offers 1 and 2, the loop above has treated both as not
    // chosen, so the first is enabled here unless it is already in use.
    if (!anyChosen)
    {
        if (IsRemoved(*first) || first->IsInternal())
            sensor.ConfigureSensorMeasurmentEnabled(first->GetMeasurementID(), true, true, false, true);
        return;
    }
    // The default flags are rewritten only when the choice is not the first measurement.
    if (first->GetMeasurementID() == storedID)
        return;
    KavriMeasurementVector all;
    sensor.GetMeasurements(all);
    // The electrode measurements are added in case the sensor's list leaves some out; one listed
    // twice simply gets the same flag again.
    all.insert(all.end(), ise.begin(), ise.end());
    for (KavriMeasurement* m : all)
        m->SetIsDefaultMeasurement(m->GetMeasurementID() == storedID);
}

bool BLEInterface::RemoveUserCalForChannel(int channel)
{
    KavriBLEDriver* driver = GetBLEDriver();
    if (driver == nullptr || channel < 0 || channel >= RecordChannelCount())
        return false;
    return driver->DeleteNVR(kUserCalRecord + channel);
}

// On a port interface the given bytes go to the sensor itself. Other types ignore the length and
// data and save the sensor object's current calibrations in the device's record instead.
bool BLEInterface::WriteRawUserCalDataToSensor(int channel, int length, const void* data)
{
    KavriBLEDriver* driver = GetBLEDriver();
    if (driver == nullptr)
        return false;
    if (Type(*this) != kPortInterfaceType)
        return SaveUserCalForChannel(channel);
    if (length < 0 || (length > 0 && data == nullptr))
        return false;
    QByteArray command;
    command.append(char(kWriteBlockCommand)).append(char(kUserCalBlock));
    // The length goes low byte first: 300, or 0x012C, is sent as 2C 01.
    command.append(char(length & 0xFF)).append(char((length >> 8) & 0xFF));
    command.append(static_cast<const char*>(data), length);
    if (!driver->XferVantixSpiData(channel, command.constData(), command.size(), nullptr, 0))
    {
        qDebug("Failed to write user calibration data to the sensor\n");
        return false;
    }
    return true;
}

bool BLEInterface::ReadRawUserCalDataFromSensor(int channel, int length, void* buffer)
{
    KavriBLEDriver* driver = GetBLEDriver();
    if (driver == nullptr || length < 0 || (length > 0 && buffer == nullptr))
        return false;
    const unsigned char command[] = {kReadBlockCommand, kUserCalBlock,
                                     static_cast<unsigned char>(length & 0xFF),
                                     static_cast<unsigned char>((length >> 8) & 0xFF)};
    // One transfer sends the four command bytes and receives the reply straight into the caller's
    // buffer, which must hold at least length bytes.
    if (!driver->XferVantixSpiData(channel, command, sizeof command, buffer, length))
    {
        qDebug("Failed to read user calibration data from the sensor\n");
        return false;
    }
    return true;
}

// Finds the position of the current range value in the list of choices. The doubles are compared
// exactly, so a value that differs slightly from its list entry gives -1, as does a sensor without
// a range.
int BLEInterface::GetCurrentRangeIndex(int channel)
{
    KavriSensor* sensor = SensorOnChannel(channel);
    if (sensor == nullptr || !sensor->GetSupportsRange())
        return -1;
    KavriMeasurement* range = sensor->FindRangeMeasurement();
    if (range == nullptr)
        return -1;
    QStringList names;
    QList<double> values;
    bool hasCustom = false;
    range->GetConstantValues(names, values, hasCustom);
    return values.indexOf(range->GetConstantValue());
}

bool BLEInterface::SetCurrentRange(int channel, int index)
{
    KavriBLEDriver* driver = GetBLEDriver();
    KavriSensor* sensor = SensorOnChannel(channel);
    if (index < 0 || driver == nullptr || sensor == nullptr || !sensor->GetSupportsRange())
        return false;
    sensor->SetSelectMacroInput(index);
    // Two device types have fixed codes, 3 for index 0 and 4 for any other. The rest count from 1,
    // so index 2 is sent as 3.
    const int type = Type(*this);
    const int code = type == kRangeCodeTypeA || type == kRangeCodeTypeB
                         ? (index == 0 ? kLowRangeCode : kHighRangeCode)
                         : index + 1;
    return driver->SetRange(channel, code);
}

// Leaves the value unchanged when either transfer fails.
bool BLEInterface::ReadConstantValueFromSensor(double& value)
{
    KavriBLEDriver* driver = GetBLEDriver();
    if (driver == nullptr)
        return false;
    uchar bytes[sizeof(double)] = {};
    int length = 0;
    if (!driver->XferBurstRam(true, kRecordKind, kConstantRecord, sizeof bytes, &length) ||
        !driver->DoBurstReadTransfer(bytes, sizeof bytes))
        return false;
    value = DoubleAt(bytes);
    return true;
}

// Stores the eight bytes of the double low byte first on any host, the order in which
// ReadConstantValueFromSensor reads them back.
bool BLEInterface::WriteConstantValueToSensor(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    uchar bytes[sizeof bits];
    qToLittleEndian(bits, bytes);
    return WriteRecord(kConstantRecord, bytes, sizeof bytes);
}

bool BLEInterface::RemoveConstantValueFromSensor()
{
    KavriBLEDriver* driver = GetBLEDriver();
    return driver != nullptr && driver->DeleteNVR(kConstantRecord);
}

// Gives the stored constant to the first sensor that takes one. The device has a single record for
// it, so the search stops there, even if the read fails.
bool BLEInterface::RestoreConstantsFromDevice()
{
    if (GetBLEDriver() == nullptr)
        return false;
    for (int channel = 0; channel < RecordChannelCount(); ++channel)
    {
        KavriSensor* sensor = SensorOnChannel(channel);
        KavriMeasurement* constant =
            sensor != nullptr && sensor->GetSensorID() == kStoredConstantSensorID
                ? sensor->FindMeasurementByConstType(KavriMeasurement::ConstantType::TDSConst)
                : nullptr;
        if (constant == nullptr)
            continue;
        double value = 0.0;
        // The macro takes the value itself: setting the measurement's constant would write it back.
        if (ReadConstantValueFromSensor(value) && constant->GetMacro() != nullptr)
            constant->GetMacro()->SetValue(value);
        break;
    }
    return true;
}

// Appends to values without clearing it, so a caller can gather several reads. A port interface
// asks the sensor and gets fixed-point numbers; other devices read a stored record of floats.
bool BLEInterface::ReadSensorFactoryCalData(int channel, int count, QVector<double>& values)
{
    KavriBLEDriver* driver = GetBLEDriver();
    if (driver == nullptr || count <= 0)
        return false;
    // Each unit holds four 4-byte numbers: a count of 2 reads 32 bytes and normally yields 8
    // values.
    const int size = count * kFactoryCalUnitSize;
    if (Type(*this) == kPortInterfaceType)
    {
        // The command carries the byte count in one byte.
        if (size > kMaxCommandByteCount)
            return false;
        const unsigned char command[] = {kReadBlockCommand, kFactoryCalBlock,
                                         static_cast<unsigned char>(size), 0};
        QByteArray bytes(size, '\0');
        if (!driver->XferVantixSpiData(channel, command, sizeof command, bytes.data(), size))
        {
            qDebug("Failed to read factory calibration data from the sensor\n");
            return false;
        }
        const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
        KavriSensor* sensor = SensorOnChannel(channel);
        // A gate adapter keeps one double in the first 8 bytes, so a single value is added
        // whatever the count. The block has at least 16 bytes, which is enough for it.
        if (sensor != nullptr && IsGateAdapter(sensor->GetSensorID()))
        {
            values.append(DoubleAt(raw));
            return true;
        }
        for (int at = 0; at + 4 <= size; at += 4)
            values.append(qFromLittleEndian<qint32>(raw + at) * kFixedPointScale);
        return true;
    }
    QByteArray bytes(size, '\0');
    if (!driver->XferBurstRam(true, kRecordKind, kFactoryCalRecord + channel, size, nullptr))
    {
        qDebug("Failed to transfer calibration data from non-volatile storage to burst RAM");
        return false;
    }
    if (!driver->DoBurstReadTransfer(bytes.data(), size))
    {
        qDebug("Failed to read cal data from the burst RAM");
        return false;
    }
    QVector<double> floats;
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    for (int at = 0; at + 4 <= size; at += 4)
        floats.append(BLEUserCalRecords::FloatAt(raw + at));
    // A calibration line needs two distinct points. A group such as 1, 0, 1, 10 has equal raw
    // values and gives no slope, so the whole read is rejected.
    for (int g = 0; floats.size() >= kFactoryGroup && g + kFactoryGroup <= floats.size(); g += kFactoryGroup)
    {
        const double raw1 = floats[g], calibrated1 = floats[g + 1], raw2 = floats[g + 2],
                     calibrated2 = floats[g + 3];
        if (raw1 == raw2 || calibrated1 == calibrated2)
        {
            qDebug("Invalid calibration values: %f->%f, %f->%f", raw1, calibrated1, raw2, calibrated2);
            return false;
        }
    }
    // Added only after each group has passed, so a rejected read leaves the caller's list as it
    // was.
    values += floats;
    return true;
}

bool BLEInterface::TareSensor(int channel)
{
    return WriteSpiDataToSensor(channel, 1, &kTareCommand);
}

// Sends no command first; it just clocks in length bytes from the sensor.
bool BLEInterface::ReadSpiDataFromSensor(int channel, int length, void* buffer)
{
    KavriBLEDriver* driver = GetBLEDriver();
    return driver != nullptr && length >= 0 && driver->XferVantixSpiData(channel, nullptr, 0, buffer, length);
}

bool BLEInterface::WriteSpiDataToSensor(int channel, int length, const void* data)
{
    KavriBLEDriver* driver = GetBLEDriver();
    return driver != nullptr && length >= 0 && driver->XferVantixSpiData(channel, data, length, nullptr, 0);
}

// Sends the one-sample command and takes the reply in the same transfer.
bool BLEInterface::ReadOneSpiSampleFromSensor(int channel, int length, void* buffer)
{
    KavriBLEDriver* driver = GetBLEDriver();
    return driver != nullptr && length >= 0 &&
           driver->XferVantixSpiData(channel, &kOneSampleCommand, 1, buffer, length);
}

// The source of the bits depends on the sensor: gate status, a sample from the counter adapter, or
// a validity command sent to the sensor. Failures return all bits set, which is -1, so a caller
// can't tell them from a reply with all 32 bits set.
int BLEInterface::GetValidityBits(KavriSensor* sensor)
{
    KavriBLEDriver* driver = GetBLEDriver();
    const int channel = ChannelOfSensor(sensor);
    if (driver == nullptr || channel < 0)
        return kAllBits;
    const int sensorID = sensor->GetSensorID();
    if (sensorID == KavriSensor::kGateAdapterNewID)
    {
        // The status call uses the same -1 for failure, so it must be tested before the bits are;
        // otherwise the status bit would seem to be set.
        const int status = driver->GetGlidegateStatus();
        if (status == kAllBits)
            return kAllBits;
        return kPhotogateBits | ((status & kPhotogateStatusBit) != 0 ? kPhotogateExtraBit : 0);
    }
    if (sensorID == kCounterAdapterID)
    {
        unsigned char sample[kAdapterSampleSize] = {};
        if (!driver->ReadOneSample(channel, sample, kAdapterSampleSize))
            return kAllBits;
        // The state sits in bits 4 and 5: 0x25 gives 2.
        return (sample[kAdapterStateByte] >> 4) & 3;
    }
    const int size = sensor->GetValidityBitsSize();
    if (size <= 0)
        return kAllBits;
    QByteArray bits(size, '\0');
    if (!driver->XferVantixSpiData(channel, &kValidityCommand, 1, bits.data(), size))
        return kAllBits;
    const auto* raw = reinterpret_cast<const uchar*>(bits.constData());
    // The digital adapter packs its state into bits 4 and 5 of the first byte and needs none of
    // the others.
    if (sensorID == kDigitalAdapterID)
        return (raw[0] >> 4) & 3;
    quint32 mask = 0;
    // Joins up to four bytes, low byte first: 01 02 becomes 0x0201. Further bytes are dropped
    // because the mask has 32 bits, and the unsigned type keeps the last shift out of the sign
    // bit.
    for (int i = 0; i < std::min(size, 4); ++i)
        mask |= quint32(raw[i]) << (8 * i);
    return static_cast<int>(mask);
}

bool BLEInterface::SetDigitalAdapterMode(KavriSensor* sensor, int mode, int length)
{
    KavriBLEDriver* driver = GetBLEDriver();
    const int channel = ChannelOfSensor(sensor);
    if (driver == nullptr || channel < 0)
        return false;
    const int type = Type(*this);
    // A photogate takes the mode through its own driver call, and length plays no part.
    if (type == kPhotogateType)
        return driver->SetGlidegateMode(mode);
    if (type != kPortInterfaceType)
        return false;
    // The mode follows the command low byte first, and length sets how many of its bytes are sent:
    // 1 gives a 2-byte transfer, 2 or more give 3 bytes, and 0 or less sends the command alone.
    const unsigned char command[] = {kAdapterModeCommand, static_cast<unsigned char>(mode & 0xFF),
                                     static_cast<unsigned char>((mode >> 8) & 0xFF)};
    // The mode takes at most two bytes after the command.
    const int count = std::max(1, std::min(length + 1, int(sizeof command)));
    return driver->XferVantixSpiData(channel, command, count, nullptr, 0);
}
