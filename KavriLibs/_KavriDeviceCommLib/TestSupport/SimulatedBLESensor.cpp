/*
 * Answers the host's writes as a sensor would, from state that tests set beforehand. OnWrite
 * splits a characteristic's id into channel and role; a command goes to the test's script first
 * and to Behave if the script declines, and an acknowledgement may trigger resends. Replies are
 * collected in a list under mMutex and handed to the notify callback by Send after the lock is
 * released. Flash, records and burst transfers keep their state between commands.
 */
#include "SimulatedBLESensor.h"

#include "SampleStreamEncoder.h"
#include "_TestBytes.h"

#include <QMutexLocker>

namespace KavriTest
{
namespace
{
constexpr int kResponse = 0xC0;
constexpr int kBurstData = 0x0A;
constexpr int kBurstStatus = 0x0B;
constexpr int kResendFlag = 0x80;
// The last ten of a UUID's sixteen bytes; CharacteristicUuid puts the six that vary in front.
const QByteArray kUuidTail = QByteArray::fromHex("00001000800000805F9B");

QByteArray U32(uint32_t value)
{
    return U16(int(value & 0xFFFF)) + U16(int(value >> 16));
}

uint32_t ReadU32(const QByteArray& bytes, int at)
{
    // Least significant byte first; the caller must make sure that four bytes are there from `at`.
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uchar(bytes[at + i]);
    return value;
}

int Checksum(const QByteArray& data)
{
    unsigned sum = 0;
    for (char c : data)
        sum += uchar(c);
    // The inverted byte sum, cut to 16 bits: bytes 1 and 2 give 0xFFFC, and empty data gives
    // 0xFFFF.
    return int(~sum & 0xFFFF);
}
} // namespace

SimulatedBLESensor::SimulatedBLESensor()
{
    SetConnectionInfo(20, 20);
    SetFirmware(1, 7, "b42");
    mBatteryEvent = QByteArray::fromHex("85100e640003");
}

QByteArray SimulatedBLESensor::ModuleFlash(uint32_t address, int length) const
{
    QMutexLocker lock(&mMutex);
    return mModuleFlash.Read(address, length);
}

int SimulatedBLESensor::Installs() const
{
    QMutexLocker lock(&mMutex);
    return mInstalls;
}

int SimulatedBLESensor::RefusedInstalls() const
{
    QMutexLocker lock(&mMutex);
    return mRefusedInstalls;
}

void SimulatedBLESensor::SetDeviceName(const QByteArray& shortName, const QByteArray& longName)
{
    QMutexLocker lock(&mMutex);
    mShortName = shortName;
    mLongName = longName;
}

void SimulatedBLESensor::SetBattery(int percent, bool low)
{
    QMutexLocker lock(&mMutex);
    mBatteryEvent = QByteArray(1, char(0x85)) + U16(3600) + U16(percent) + QByteArray(1, char(low ? 2 : 0));
}

void SimulatedBLESensor::PresentAs(int interfaceType)
{
    static const QHash<int, QVector<int>> kSensorsOfType = {
        {1024, {0, 0, 0}},    {1025, {2030}}, {1026, {2031}},       {1028, {2048}},
        {1029, {2027, 2028}}, {1030, {2033}}, {1036, {2038, 2045}}, {1041, {2027, 2028}},
    };
    const QVector<int> ids = kSensorsOfType.value(interfaceType);
    QMutexLocker lock(&mMutex);
    // Channels are numbered from 1: type 1036 puts 2038 on channel 1 and 2045 on channel 2. An
    // unknown type changes nothing, and channels beyond the list keep the identifier they had.
    for (int i = 0; i < ids.size(); ++i)
        mSensorIDs[i + 1] = ids[i];
}

void SimulatedBLESensor::SetRecord(int id, const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mRecords[id] = bytes;
}

QByteArray SimulatedBLESensor::Record(int id) const
{
    QMutexLocker lock(&mMutex);
    return mRecords.value(id);
}

bool SimulatedBLESensor::HasRecord(int id) const
{
    QMutexLocker lock(&mMutex);
    return mRecords.contains(id);
}

void SimulatedBLESensor::SetLogStatus(bool logging, int byteCount, int capacityKiB)
{
    QMutexLocker lock(&mMutex);
    // The byte count takes 24 bits, its low 16 first: 70000 is sent as 0x1170 and then 0x01.
    mLogStatus = QByteArray(1, char(logging ? 1 : 0)) + U16(byteCount & 0xFFFF) +
                 QByteArray(1, char((byteCount >> 16) & 0xFF)) + U16(capacityKiB);
}

void SimulatedBLESensor::SetAccessoryPortAnswer(int answer)
{
    QMutexLocker lock(&mMutex);
    mAccessoryPortAnswer = answer;
}

void SimulatedBLESensor::SetFanPresent(bool present)
{
    QMutexLocker lock(&mMutex);
    mFanPresent = present;
}

std::vector<QByteArray> SimulatedBLESensor::AccessoryCommands() const
{
    QMutexLocker lock(&mMutex);
    return mAccessoryCommands;
}

QVector<int> SimulatedBLESensor::CharacteristicIds(int channel)
{
    // Channel 0 carries only commands and responses, no samples or acknowledgements.
    if (channel == 0)
        return {Id(0, kCommandRole), Id(0, kResponseRole)};
    return {Id(channel, kCommandRole), Id(channel, kResponseRole), Id(channel, kSampleRole),
            Id(channel, kAckRole)};
}

QByteArray SimulatedBLESensor::CharacteristicUuid(int id)
{
    QByteArray uuid;
    // The channel goes into the fourth byte and the role into the sixth, the same two parts that
    // OnWrite takes out of an id.
    uuid.append(char(0x4A)).append(char(0x5C)).append(char(0)).append(char((id >> 8) & 0xFF));
    uuid.append(char(0)).append(char(id & 0xFF)).append(kUuidTail);
    return uuid;
}

QByteArray SimulatedBLESensor::ServiceUuid(int channel)
{
    // Role 0 stands for the service itself.
    return CharacteristicUuid(Id(channel, 0));
}

void SimulatedBLESensor::SetNotify(Notify notify)
{
    QMutexLocker lock(&mMutex);
    mNotify = std::move(notify);
}

// The script sees each command before the built-in behaviour; an empty optional from it passes the
// command on to Behave.
void SimulatedBLESensor::SetScript(Script script)
{
    QMutexLocker lock(&mMutex);
    mScript = std::move(script);
}

void SimulatedBLESensor::SetConnectionInfo(int maxRecv, int maxSend)
{
    QMutexLocker lock(&mMutex);
    // Each limit is sent as a single byte, so it must not exceed 255.
    mConnectionInfo = QByteArray::fromHex("01000000") +
                      QByteArray().append(char(maxRecv)).append(char(maxSend)) + U16(32) + U16(4096);
}

void SimulatedBLESensor::SetFirmware(int major, int minor, const QByteArray& build)
{
    QMutexLocker lock(&mMutex);
    mFirmware = QByteArray().append(char(major)).append(char(minor)) + build + QByteArray(1, '\0');
}

void SimulatedBLESensor::SetSensorID(int channel, int id)
{
    QMutexLocker lock(&mMutex);
    mSensorIDs[channel] = id;
}

std::vector<SimulatedBLESensor::Command> SimulatedBLESensor::Commands() const
{
    QMutexLocker lock(&mMutex);
    return mCommands;
}

int SimulatedBLESensor::CountOf(int code) const
{
    int n = 0;
    // Counts over a copy of the commands, whatever channel they came in on.
    for (const Command& command : Commands())
        n += command.code == code ? 1 : 0;
    return n;
}

void SimulatedBLESensor::SetBurstReadData(const QByteArray& data)
{
    QMutexLocker lock(&mMutex);
    mBurstData = data;
}

QByteArray SimulatedBLESensor::BurstWritten() const
{
    QMutexLocker lock(&mMutex);
    return mBurstReceived;
}

// Pass 1 is the transfer that follows the burst start, and each status request begins the next
// one. The set applies to packets in either direction.
void SimulatedBLESensor::DropBurstPackets(int pass, const QSet<int>& packets)
{
    QMutexLocker lock(&mMutex);
    mBurstDrops[pass] = packets;
}

QVector<int> SimulatedBLESensor::BurstPacketsReceived() const
{
    QMutexLocker lock(&mMutex);
    return mBurstPacketsReceived;
}

QVector<int> SimulatedBLESensor::BurstPacketsSent() const
{
    QMutexLocker lock(&mMutex);
    return mBurstPacketsSent;
}

void SimulatedBLESensor::SetAutoResend(bool on)
{
    QMutexLocker lock(&mMutex);
    mAutoResend = on;
}

std::vector<QByteArray> SimulatedBLESensor::Acks(int channel) const
{
    QMutexLocker lock(&mMutex);
    const auto found = mAcks.find(channel);
    return found == mAcks.end() ? std::vector<QByteArray>() : found->second;
}

void SimulatedBLESensor::Emit(int characteristicId, const QByteArray& value)
{
    Send({Outgoing{characteristicId, value}});
}

void SimulatedBLESensor::SendPacket(int channel, const QByteArray& packet)
{
    Emit(Id(channel, kSampleRole), packet);
}

// `withheld` names sequence numbers as they stand in the header, 0 to 31, not positions in this
// stream. Starting from 30, three packets are numbered 30, 31 and 0.
void SimulatedBLESensor::StreamSamples(int channel, const QByteArray& stream, int payloadSize,
                                       const QSet<int>& withheld)
{
    std::vector<Outgoing> out;
    {
        QMutexLocker lock(&mMutex);
        const int first = mNextSequence.value(channel);
        const QVector<QByteArray> packets = SampleStreamEncoder::Packetize(stream, payloadSize, first);
        // Kept without wrapping; Packetize masks it to five bits for the header.
        mNextSequence[channel] = first + packets.size();
        for (const QByteArray& packet : packets)
        {
            const int sequence = uchar(packet[0]) & 0x1F;
            // Withheld packets are stored too, so that an acknowledgement can ask for them. A
            // later packet with the same number replaces the older one.
            mSent[channel][sequence] = packet;
            if (!withheld.contains(sequence))
                out.push_back(Outgoing{Id(channel, kSampleRole), packet});
        }
    }
    // Send takes mMutex itself, so it has to run after the block above has released it.
    Send(out);
}

void SimulatedBLESensor::OnWrite(int characteristicId, const QByteArray& value)
{
    const int channel = (characteristicId >> 8) & 0xFF;
    const int role = characteristicId & 0xFF;
    std::vector<Outgoing> out;
    if (role == kCommandRole && !value.isEmpty())
    {
        const Command command{channel, uchar(value[0]), value.mid(1)};
        Script script;
        {
            QMutexLocker lock(&mMutex);
            // Recorded before any answer is made, so scripted commands and those left unanswered
            // show up in Commands as well.
            mCommands.push_back(command);
            script = mScript;
        }
        // Called without the mutex, so a script may use this object's setters and getters.
        const std::optional<Reply> scripted = script ? script(command) : std::nullopt;
        if (scripted)
        {
            // With `send` false the sensor stays silent, and Behave is still skipped.
            if (scripted->send)
                out.push_back(Outgoing{Id(channel, kResponseRole), QByteArray()
                                                                           .append(char(kResponse))
                                                                           .append(char(scripted->status))
                                                                           .append(char(command.code)) +
                                                                       scripted->payload});
        }
        else
        {
            // Behave reads and changes the shared state and relies on the caller to hold the
            // mutex.
            QMutexLocker lock(&mMutex);
            Behave(command, out);
        }
    }
    else if (role == kAckRole && value.size() == 5)
    {
        QMutexLocker lock(&mMutex);
        mAcks[channel].push_back(value);
        // The first four bytes form a bitmap, lowest byte first, where bit n asks for sequence n:
        // a first byte of 0x05 asks for 0 and 2. The fifth byte is only recorded.
        const uint32_t missing = uchar(value[0]) | (uchar(value[1]) << 8) | (uchar(value[2]) << 16) |
                                 (uint32_t(uchar(value[3])) << 24);
        for (int sequence = 0; mAutoResend && sequence < 32; ++sequence)
        {
            const QByteArray packet = mSent.value(channel).value(sequence);
            // A number that was never sent since sampling started has no stored packet and is
            // passed over.
            if ((missing & (1u << sequence)) == 0 || packet.isEmpty())
                continue;
            QByteArray resend = packet;
            // The flag sits above the five sequence bits, so the number stays readable; the stored
            // packet is left unmarked.
            resend[0] = char(uchar(resend[0]) | kResendFlag);
            out.push_back(Outgoing{Id(channel, kSampleRole), resend});
        }
    }
    Send(out);
}

// Appends the replies to `out` and sends nothing itself, since the caller holds mMutex. Most
// commands answer through `respond`, which puts the response marker, the status and the command
// code before the payload.
void SimulatedBLESensor::Behave(const Command& command, std::vector<Outgoing>& out)
{
    auto respond = [&](int status, const QByteArray& payload)
    {
        out.push_back(Outgoing{
            Id(command.channel, kResponseRole),
            QByteArray().append(char(kResponse)).append(char(status)).append(char(command.code)) + payload});
    };
    const QByteArray& p = command.payload;
    switch (command.code)
    {
    case 0x06: // start sampling
        // A new run numbers its packets from 0, and without clearing the stored ones an
        // acknowledgement could bring back samples of the previous run.
        mNextSequence.clear();
        mSent.clear();
        respond(0, QByteArray());
        break;
    case 0x08: // sensor identifier
        // A channel with no identifier set reports 0x100 plus its number, so channel 2 gives
        // 0x102.
        out.push_back(Outgoing{Id(command.channel, kResponseRole),
                               QByteArray(1, char(0x82)) +
                                   U16(mSensorIDs.value(command.channel, 0x100 + command.channel))});
        break;
    case 0x09: // burst start
        // A start that is too short gets no answer at all and leaves the previous burst as it was.
        if (p.size() < 4)
            break;
        // Payload: direction, total size with the low byte first, and packet size. A non-zero
        // direction means the host reads.
        mBurstRead = p[0] != 0;
        mBurstSize = uchar(p[1]) | (uchar(p[2]) << 8);
        mBurstPacketSize = uchar(p[3]);
        mBurstPass = 1;
        mBurstArrived.clear();
        // Filled to its full size at once, so packets may come in any order and the checksum takes
        // gaps as zeros.
        mBurstReceived = QByteArray(mBurstSize, '\0');
        // A read is answered with the data itself; a write gets no reply until the host asks for
        // the status.
        if (mBurstRead)
            BurstPackets(mBurstPass, out);
        break;
    case 0x0A: // burst data
    {
        if (p.isEmpty() || mBurstRead || mBurstPacketSize == 0)
            break;
        const int index = uchar(p[0]);
        // Noted before the drop check, so BurstPacketsReceived also lists packets that are then
        // dropped.
        mBurstPacketsReceived.append(index);
        // A dropped packet is not marked as arrived, so the next status reports it missing and the
        // host has to send it again.
        if (mBurstDrops[mBurstPass].contains(index))
            break;
        const QByteArray data = p.mid(1);
        // The index gives the place: with packets of 16 bytes, packet 3 goes to offset 48. One
        // that would run past the announced size is neither stored nor marked.
        const int at = index * mBurstPacketSize;
        if (at + data.size() <= mBurstReceived.size())
        {
            mBurstReceived.replace(at, data.size(), data);
            mBurstArrived.insert(index);
        }
        break;
    }
    case 0x0B: // burst status request
        // Moves on to the next pass first, so packets sent after this request fall under that
        // pass's drops.
        ++mBurstPass;
        // For a read the request means another try: the whole data goes out again, less what the
        // new pass drops.
        if (mBurstRead)
        {
            BurstPackets(mBurstPass, out);
            break;
        }
        {
            // Rounds up to count a shorter last packet: 100 bytes in packets of 16 make 7. A
            // packet size of 0 counts none.
            const int packets =
                mBurstPacketSize == 0 ? 0 : (mBurstSize + mBurstPacketSize - 1) / mBurstPacketSize;
            uint32_t missing = 0;
            // Bit i is set for each packet that has not arrived; a missing word of 0 means the
            // write is complete.
            for (int i = 0; i < packets; ++i)
                missing |= mBurstArrived.contains(i) ? 0u : (1u << i);
            out.push_back(Outgoing{Id(0, kResponseRole), QByteArray(1, char(kBurstStatus)) + U32(missing) +
                                                             U16(Checksum(mBurstReceived))});
        }
        break;
    case 0x0D: // erase module flash: address, length
        if (p.size() < 6)
        {
            respond(1, QByteArray());
            break;
        }
        // Erased bytes read as 0xFF. The address takes four bytes and the length two, both low
        // byte first.
        mModuleFlash.Fill(ReadU32(p, 0), uint32_t(uchar(p[4]) | uchar(p[5]) << 8), char(0xFF));
        respond(0, QByteArray());
        break;
    case 0x0E: // burst RAM to or from flash: mode, address, count
    {
        // The low seven bits of the mode choose the kind of memory, and the top bit the direction
        // towards the host.
        const int kind = p.isEmpty() ? 0 : uchar(p[0]) & 0x7F;
        const bool toHost = !p.isEmpty() && (uchar(p[0]) & 0x80) != 0;
        // A payload too short to hold a count gives -1, which is refused below for kind 1.
        const int count = p.size() < 7 ? -1 : uchar(p[5]) | uchar(p[6]) << 8;
        // The other kinds of memory are the tests' to script.
        if (kind != 1 || toHost)
            respond(0, QByteArray());
        else if (count < 0 || count > mBurstReceived.size())
            respond(1, QByteArray());
        else
        {
            // Takes the bytes from the start of the last burst written, so that transfer has to
            // come before this command; the reply repeats the count.
            mModuleFlash.Program(ReadU32(p, 1), mBurstReceived.left(count));
            respond(0, U16(count));
        }
        break;
    }
    case 0x10: // install the image in flash
    {
        // The header is four words of 32 bits, low byte first: a fixed value, zero, the image's
        // length and the inverted sum of its words. The image follows at address 16.
        const QByteArray header = mModuleFlash.Read(0, 16);
        const uint32_t length = ReadU32(header, 8);
        uint32_t sum = 0;
        // An implausible length is not read; the image then stays empty and fails the size check
        // below.
        const QByteArray image = length <= 0x100000 ? mModuleFlash.Read(16, int(length)) : QByteArray();
        // The sum wraps at 32 bits: an image of the single word 1 needs 0xFFFFFFFE in the header.
        for (int i = 0; i + 3 < image.size(); i += 4)
            sum += ReadU32(image, i);
        const bool valid = ReadU32(header, 0) == 0xA965E24D && ReadU32(header, 4) == 0 && length % 4 == 0 &&
                           image.size() == int(length) && ReadU32(header, 12) == ~sum;
        ++(valid ? mInstalls : mRefusedInstalls);
        respond(valid ? 0 : 1, QByteArray());
        break;
    }
    case 0x15: // firmware version
        respond(0, mFirmware);
        break;
    case 0x04: // device name
        // A first payload byte other than 0 asks for the long name; an empty payload gets the
        // short one.
        respond(0, (!p.isEmpty() && p[0] != 0 ? mLongName : mShortName) + QByteArray(1, '\0'));
        break;
    case 0x18: // battery
        // Goes out on channel 0 whatever channel asked, as an event without the usual response
        // header.
        out.push_back(Outgoing{Id(0, kResponseRole), mBatteryEvent});
        break;
    case 0x22: // log status
        respond(0, mLogStatus);
        break;
    case 0x2A: // accessory command
    {
        mAccessoryCommands.push_back(p);
        QByteArray reply = p;
        // The command is echoed back, except that for 0xA5 the second byte tells whether the fan
        // is present.
        if (reply.size() >= 2 && uchar(reply[0]) == 0xA5)
            reply[1] = char(mFanPresent ? 1 : 0);
        respond(0, reply);
        break;
    }
    case 0x2B: // accessory port
        // Until a test sets an answer, the reply is a success without payload.
        if (mAccessoryPortAnswer)
            respond(0, QByteArray(1, char(*mAccessoryPortAnswer)));
        else
            respond(0, QByteArray());
        break;
    case 0x24: // write record
        if (!p.isEmpty())
            mRecords[uchar(p[0])] = p.mid(1);
        respond(0, QByteArray());
        break;
    case 0x25: // read record
        // Needs a record number and a length byte. An unknown record gives status 1 without data,
        // and a known one is cut to the length asked for.
        respond(p.size() >= 2 && mRecords.contains(uchar(p[0])) ? 0 : 1,
                mRecords.value(p.isEmpty() ? -1 : uchar(p[0])).left(p.size() >= 2 ? uchar(p[1]) : 0));
        break;
    case 0x26: // delete record
        // An empty payload maps to -1, which no payload byte can be, so nothing is removed; the
        // reply is a success either way.
        mRecords.remove(p.isEmpty() ? -1 : uchar(p[0]));
        respond(0, QByteArray());
        break;
    case 0x27: // connection information
        respond(0, mConnectionInfo);
        break;
    default:
        // Commands without a case of their own are acknowledged as successful, so the host can go
        // on.
        respond(0, QByteArray());
        break;
    }
}

void SimulatedBLESensor::BurstPackets(int pass, std::vector<Outgoing>& out)
{
    const QSet<int> dropped = mBurstDrops[pass];
    // Sends no more than the test provided: with 100 bytes announced, 40 set and packets of 16,
    // three go out, the last with 8 bytes.
    const int size = std::min(mBurstSize, int(mBurstData.size()));
    for (int i = 0; mBurstPacketSize > 0 && i * mBurstPacketSize < size; ++i)
    {
        // Only the packet is left out; its index is not reused, so the host can see the gap.
        if (dropped.contains(i))
            continue;
        mBurstPacketsSent.append(i);
        out.push_back(Outgoing{
            Id(0, kResponseRole),
            QByteArray().append(char(kBurstData)).append(char(i)) +
                mBurstData.mid(i * mBurstPacketSize, mBurstPacketSize).left(size - i * mBurstPacketSize)});
    }
    // Closes each pass. The checksum covers the dropped packets too, so it matches only once the
    // host has all the data.
    out.push_back(Outgoing{Id(0, kResponseRole), QByteArray(1, char(kBurstStatus)) + U32(0) +
                                                     U16(Checksum(mBurstData.left(size)))});
}

void SimulatedBLESensor::Send(const std::vector<Outgoing>& out)
{
    Notify notify;
    {
        QMutexLocker lock(&mMutex);
        // The callback runs on a copy without the mutex, so it may write back to the sensor or
        // call its getters. Without a callback the values are discarded.
        notify = mNotify;
    }
    if (!notify)
        return;
    for (const Outgoing& outgoing : out)
        notify(outgoing.id, outgoing.value);
}
} // namespace KavriTest
