/*
 * Feeds numbered packets, compressed bytes and driver messages into the sample receiver and
 * compares what can be read back from its queue. OnPacket sorts packets by number and fills in an
 * acknowledgement, while ProcessData takes payload bytes without a number. Read then hands out
 * whole units and leaves any remainder queued. The last tests reach the same queues through
 * KavriBLEDriver, where the message number selects the channel. Call order matters: numbering, the
 * previous sample and an unfinished difference carry over between calls.
 */
#include "KavriBLEDriver.h"
#include "KavriBLESensorInfo.h"
#include "LogRecorder.h"
#include "SampleStreamEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Decoded 16-bit samples of a channel's queue.
std::vector<int> Samples(KavriBLESensorInfo& stream)
{
    QByteArray bytes(stream.QueuedBytes(), '\0');
    int got = 0;
    stream.Read(bytes.data(), bytes.size(), 2, got);
    std::vector<int> samples;
    // The low byte comes first. The uchar casts stop a byte such as 0xA5 from sign-extending over
    // the high byte, and int16_t then restores the sign, so FF FF reads as -1.
    for (int i = 0; i + 1 < got; i += 2)
        samples.push_back(int16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return samples;
}

// One numbered packet carrying one payload byte equal to its number, so the queue shows the order.
QByteArray Packet(int sequence, bool resend = false)
{
    // Bit 7 marks a resend and the lower bits keep the number: Packet(1, true) is 81 01.
    return QByteArray().append(char(sequence | (resend ? 0x80 : 0))).append(char(sequence));
}

struct Step
{
    QByteArray packet;
    const char* ack; // empty: no acknowledgement
};
} // namespace

TEST(SampleStream, PacketsArePutInOrderAndAcknowledgedWithWhatIsMissing)
{
    struct Row
    {
        const char* what;
        std::vector<Step> steps;
        const char* decoded;
    };
    // An acknowledgement is a mask of missing numbers followed by the newest number. With 0 and 3
    // received, bits 1 and 2 give 06; the resend of 1 leaves 04. A jump from 0 to 5 sets bits 1 to
    // 4, which is 1E, and bytes past the gap are held back. Number 30 after 1 counts as behind,
    // not as a jump of 29.
    const Row rows[] = {
        {"eight in order: one acknowledgement",
         {{Packet(0), ""},
          {Packet(1), ""},
          {Packet(2), ""},
          {Packet(3), ""},
          {Packet(4), ""},
          {Packet(5), ""},
          {Packet(6), ""},
          {Packet(7), "0000000007"}},
         "0001020304050607"},
        {"a gap filled by resends",
         {{Packet(0), ""},
          {Packet(3), "0600000003"},
          {Packet(1, true), "0400000003"},
          {Packet(2, true), "0000000003"}},
         "00010203"},
        {"a resend that fills no gap is dropped", {{Packet(0), ""}, {Packet(1, true), ""}}, "00"},
        {"a second copy of the last packet changes nothing",
         {{Packet(0), ""}, {Packet(0), ""}, {Packet(1), ""}},
         "0001"},
        {"an old packet is a duplicate", {{Packet(0), ""}, {Packet(1), ""}, {Packet(30), ""}}, "0001"},
        {"a one-byte packet asks for an acknowledgement",
         {{Packet(0), ""}, {QByteArray(1, '\1'), "0000000000"}},
         "00"},
        {"a jump ahead leaves a gap", {{Packet(0), ""}, {Packet(5), "1E00000005"}}, "00"},
    };
    for (const Row& row : rows)
    {
        KavriTest::LogRecorder quiet;
        KavriBLESensorInfo stream;
        for (const Step& step : row.steps)
        {
            unsigned char ack[KavriBLESensorInfo::kAckSize] = {};
            const bool acknowledged = stream.OnPacket(
                reinterpret_cast<const unsigned char*>(step.packet.constData()), step.packet.size(), ack);
            EXPECT_EQ(acknowledged ? QByteArray(reinterpret_cast<char*>(ack), 5).toHex().toUpper()
                                   : QByteArray(),
                      QByteArray(step.ack))
                << row.what << " at " << step.packet.toHex().constData();
        }
        // A unit of one byte empties the queue whatever its length.
        QByteArray decoded(stream.QueuedBytes(), '\0');
        int got = 0;
        stream.Read(decoded.data(), decoded.size(), 1, got);
        EXPECT_EQ(decoded.toHex(), QByteArray(row.decoded)) << row.what;
    }
}

TEST(SampleStream, CompressedDifferencesDecodeToSamples)
{
    struct Row
    {
        const char* what;
        const char* bytes;
        int shift;
        std::vector<int> samples;
    };
    // A byte's top bits select the kind; except in a run, the rest is a signed difference from the
    // previous sample. A5 is 101 00101, giving 5; C2 is 11 000 010, a pair of 0 and +2, giving 5
    // and 7; 03 repeats 7 three times; 9F FF is a 13-bit -1, giving 6. Longer kinds put the lowest
    // five bits in the first byte, so 20 01 00 00 00 is 1 << 5.
    const Row rows[] = {
        {"every short kind", "A5C2039FFF", 0, {5, 5, 7, 7, 7, 7, 6}},
        {"a full difference", "2001000000", 0, {0x20}},
        {"21 bits, negative", "7FFFFF", 0, {-1}},
        {"29 bits", "40000100", 0, {0x20 << 8}},
        {"Delta3 pair, both negative", "FF", 0, {-1, -2}},
        {"Delta5 negative", "B0", 0, {-16}},
        {"shifted", "A3", 2, {12}},
        {"an empty run", "00", 0, {}},
    };
    for (const Row& row : rows)
    {
        KavriBLESensorInfo stream;
        // The shift scales the differences: A3 carries 3, and 3 << 2 gives 12.
        stream.SetCompression(true, row.shift);
        const QByteArray bytes = QByteArray::fromHex(row.bytes);
        stream.ProcessData(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
        EXPECT_EQ(Samples(stream), row.samples) << row.what;
    }
}

TEST(SampleStream, ADifferenceMaySpanTwoPacketsAndRawBytesPassAsTheyAre)
{
    KavriBLESensorInfo stream;
    stream.SetCompression(true, 0);
    unsigned char ack[KavriBLESensorInfo::kAckSize];
    // 0x9F opens a two-byte difference whose second half, FF, arrives behind the next packet's
    // number. The decoder has to keep the first half until then: 4, then 4 - 1 = 3.
    const unsigned char first[] = {0x00, 0xA4, 0x9F};
    const unsigned char second[] = {0x01, 0xFF};
    stream.OnPacket(first, 3, ack);
    stream.OnPacket(second, 2, ack);
    EXPECT_EQ(Samples(stream), (std::vector<int>{4, 3}));

    KavriBLESensorInfo raw;
    const unsigned char packet[] = {0x00, 0xA5, 0x01, 0x02};
    raw.OnPacket(packet, 4, ack);
    EXPECT_EQ(Samples(raw), (std::vector<int>{0x01A5}));
    EXPECT_EQ(raw.QueuedBytes(), 1);
}

TEST(SampleStream, WholeSamplesAreHandedOutAndTheRestWaits)
{
    KavriBLESensorInfo stream;
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7};
    stream.ProcessData(bytes, 7);
    char out[8] = {};
    int got = -1;
    // A null buffer only counts: 6 of the 7 bytes form whole samples. Nothing is consumed, as the
    // reads below still get 4 and then 2 bytes.
    stream.Read(nullptr, 8, 2, got);
    EXPECT_EQ(got, 6) << "a query";
    stream.Read(out, 8, 0, got);
    EXPECT_EQ(got, 0);
    stream.Read(out, 5, 2, got);
    EXPECT_EQ(got, 4);
    stream.Read(out, 8, 2, got);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(QByteArray(out, 2), QByteArray("\x05\x06"));
    EXPECT_EQ(stream.QueuedBytes(), 1);
}

TEST(SampleStream, TheEncodersStreamDecodesBackAcrossPackets)
{
    std::vector<int16_t> signal;
    // The spike at 1500 forces differences of about 30000, more than 13 bits can hold. The sum
    // stays at or below 30303, so it fits int16_t.
    for (int i = 0; i < 3000; ++i)
        signal.push_back(int16_t(std::lround(300.0 * std::sin(i / 40.0)) + (i % 7 == 0 ? 3 : 0) +
                                 (i == 1500 ? 30000 : 0)));
    KavriTest::SampleStreamEncoder encoder(true);
    const QByteArray stream = encoder.Encode(signal);
    KavriBLESensorInfo decoder;
    decoder.SetCompression(true, 0);
    unsigned char ack[KavriBLESensorInfo::kAckSize];
    for (const QByteArray& packet : KavriTest::SampleStreamEncoder::Packetize(stream, 19))
        decoder.OnPacket(reinterpret_cast<const unsigned char*>(packet.constData()), packet.size(), ack);
    const std::vector<int> decoded = Samples(decoder);
    EXPECT_EQ(decoded, std::vector<int>(signal.begin(), signal.end()));
    EXPECT_LT(stream.size(), int(signal.size()) * 2);
}

TEST(SampleStream, TriggeredModeHoldsSamplesUntilTheTriggerAndABurstBeginDiscardsThem)
{
    KavriBLEDriver driver;
    EXPECT_FALSE(driver.SetTriggerMode(4, 1, 0, 0, 0)) << "only four channels";
    driver.SetTriggerMode(0, 1, 0, 0, 0);
    const QByteArray packet = QByteArray::fromHex("0001020304");
    driver.OnRecvData(0x4A000104, packet.constData(), packet.size());
    char out[8];
    int got = -1;
    driver.ReadSampleData(0, out, 8, 2, got);
    EXPECT_EQ(got, 0);
    driver.OnRecvData(0x4A000103, "\x87", 1);
    driver.ReadSampleData(0, nullptr, 8, 2, got);
    EXPECT_EQ(got, 4);

    // The length is passed separately because the literal contains zero bytes. Message 0x86
    // discards the 4 bytes that the query above counted but left queued.
    driver.OnRecvData(0x4A000103, "\x86\x01\x00\x00\x00", 5);
    driver.ReadSampleData(0, nullptr, 8, 2, got);
    EXPECT_EQ(got, 0);
    driver.ReadSampleData(7, out, 8, 2, got);
    EXPECT_EQ(got, 0);
}

TEST(SampleStream, StartingSamplingStartsEveryChannelAfresh)
{
    KavriBLEDriver driver;
    KavriTest::LogRecorder quiet;
    for (int sequence = 0; sequence < 3; ++sequence)
    {
        const QByteArray packet = Packet(sequence);
        driver.OnRecvData(0x4A000204, packet.constData(), packet.size());
    }
    driver.StartSampling(nullptr, 0);
    // Number 0 was already received, so without a restart this packet would be dropped as a
    // duplicate. Reading back a single byte shows that the three earlier ones are gone too.
    const QByteArray first = QByteArray::fromHex("0055");
    driver.OnRecvData(0x4A000204, first.constData(), first.size());
    char out[4];
    int got = 0;
    driver.ReadSampleData(1, out, 4, 1, got);
    ASSERT_EQ(got, 1);
    EXPECT_EQ(out[0], 0x55);
}
