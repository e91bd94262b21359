/*
 * Builds small binary logs in memory, runs BLELogBlockReader over them and checks which blocks
 * reach the handler. Helper functions assemble tag, length and payload bytes, and a recording
 * handler turns each callback into a line of text, so one string list shows order, values and
 * addresses together. The tests separate two ways of ending early: a block that does not fit makes
 * the read fail, while a handler that asks to stop still leaves it successful.
 */
#include "BLELogBlockReader.h"

#include <QByteArray>
#include <QStringList>
#include <gtest/gtest.h>

namespace
{
// The length byte cannot hold 256, so that size is written as 0. An empty payload would produce
// the same byte, so payloads here must have 1 to 256 bytes.
QByteArray LogBlock(int tag, const QByteArray& payload)
{
    QByteArray block;
    block.append(char(tag));
    block.append(char(payload.size() == 256 ? 0 : payload.size()));
    return block + payload;
}

// Lowest byte first: 250 in 4 bytes becomes FA 00 00 00.
QByteArray LittleEndianBytes(uint64_t value, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

// Writes down every block the reader hands on; stops after `stopAfter` of them when not negative.
class LogBlockRecorder : public BLELogBlockReader::Handler
{
public:
    bool OnStartTime(uint64_t startMs) override { return Note(QString("start %1").arg(startMs)); }
    bool OnTimeOffset(uint32_t offset) override { return Note(QString("offset %1").arg(offset)); }
    bool OnChannelPeriod(int channel, uint32_t period) override
    {
        return Note(QString("period %1 %2").arg(channel).arg(period));
    }
    bool OnChannelData(int channel, int address, const unsigned char* data, int length) override
    {
        return Note(
            QString("data %1 @%2 %3 last %4").arg(channel).arg(address).arg(length).arg(data[length - 1]));
    }

    QStringList seen;
    int stopAfter = -1;

private:
    // The block that reaches the limit is still recorded: with stopAfter 4, the fourth call stores
    // its text and then returns false.
    bool Note(const QString& text)
    {
        seen << text;
        return stopAfter < 0 || seen.size() < stopAfter;
    }
};

bool ReadLog(const QByteArray& log, LogBlockRecorder& recorder)
{
    return BLELogBlockReader::Read(reinterpret_cast<const unsigned char*>(log.constData()), log.size(),
                                   recorder);
}

// Three valid blocks, so a test that appends a bad tail can expect exactly three recorded entries.
QByteArray LogHeader()
{
    return LogBlock(2, LittleEndianBytes(1751400000000ull, 8)) + LogBlock(5, LittleEndianBytes(250, 4)) +
           LogBlock(4, QByteArray(1, char(1)) + LittleEndianBytes(50000, 4));
}
} // namespace

TEST(BLELogBlockReader, HandsOnEveryBlockAndTakesLengthZeroAs256Bytes)
{
    QByteArray full(256, '\0');
    full[255] = char(0x7E);
    const QByteArray log = LogHeader() + LogBlock(1, "ab") + LogBlock(0x33, "xyz") + LogBlock(3, "q") +
                           LogBlock(64, full) + LogBlock(68, QByteArray(3, char(9)));
    LogBlockRecorder recorder;
    EXPECT_TRUE(ReadLog(log, recorder));
    // Header blocks take 10 + 6 + 7 bytes; tags 1, 0x33 and 3 another 4 + 5 + 3.
    EXPECT_EQ(recorder.seen, (QStringList{"start 1751400000000", "offset 250", "period 1 50000",
                                          "data 0 @35 256 last 126", "data 4 @293 3 last 9"}));
}

TEST(BLELogBlockReader, StopsAtABlockThatDoesNotFitTheLog)
{
    struct Case
    {
        const char* name;
        QByteArray tail;
    };
    // The first three tails end before their block does: 40c8 claims 200 bytes but 20 follow. The
    // last three are complete blocks too short for their tag, each followed by a good data block
    // that would show up as a fourth entry if reading went on.
    const Case cases[] = {
        {"payload past the end", QByteArray::fromHex("40c8") + QByteArray(20, '\0')},
        {"length zero past the end", QByteArray::fromHex("4100") + QByteArray(100, '\0')},
        {"lone tag byte", QByteArray::fromHex("40")},
        {"start time shorter than 8 bytes", LogBlock(2, "abc") + LogBlock(64, "zz")},
        {"channel block shorter than 5 bytes", LogBlock(4, "ab") + LogBlock(64, "zz")},
        {"offset shorter than 4 bytes", LogBlock(5, "ab") + LogBlock(64, "zz")},
    };
    for (const Case& c : cases)
    {
        LogBlockRecorder recorder;
        EXPECT_FALSE(ReadLog(LogHeader() + c.tail, recorder)) << c.name;
        EXPECT_EQ(recorder.seen.size(), 3) << c.name;
    }
}

TEST(BLELogBlockReader, EndsWhenTheHandlerSaysSo)
{
    LogBlockRecorder recorder;
    recorder.stopAfter = 4;
    EXPECT_TRUE(ReadLog(LogHeader() + LogBlock(64, "ab") + LogBlock(65, "cd"), recorder));
    EXPECT_EQ(recorder.seen.size(), 4);
}
