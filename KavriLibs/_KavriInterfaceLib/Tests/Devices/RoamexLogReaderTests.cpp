/*
 * Builds Roamex logs byte by byte in memory, passes them to RoamexLogReader::Read and checks the
 * callbacks that come back. The small builder functions each produce one record, and a test joins
 * records with + to form a file. ReadRoamex feeds that file to a recording handler and returns the
 * handler by value, so a test inspects plain vectors after the read is over. The handler also
 * steers the reader, because its answer to a sensor selection decides whether the values that
 * follow are delivered.
 */
#include "LittleEndianWriter.h"
#include "LogRecorder.h"
#include "RoamexLogReader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// What the reader reported, in order.
class RoamexRecordingHandler : public RoamexLogReader::Handler
{
public:
    struct Value
    {
        int id;
        double time;
        double value;
    };

    // Appends rather than overwrites, so a test can tell one reported run from several.
    void OnRunStart(double startSeconds, double endSeconds) override
    {
        runs.push_back({startSeconds, endSeconds});
    }
    // Notes the id before answering, so refused sensors show up in selected too. With the default
    // knownSensor, 5001 gives true and 7 gives false.
    bool OnSelectSensor(int sensorID) override
    {
        selected.push_back(sensorID);
        return sensorID == knownSensor;
    }
    void OnValue(int measurementID, double time, double value) override
    {
        values.push_back({measurementID, time, value});
    }
    // Copies count doubles out, so the parameters outlive the array behind the pointer.
    void OnMacroParameters(int measurementID, const double* v, int count) override
    {
        macroID = measurementID;
        parameters.assign(v, v + count);
    }
    // This QByteArray constructor makes a deep copy. That matters because ReadRoamex destroys its
    // buffer when it returns, while the handler lives on.
    void OnRawSamples(double period, unsigned char* data, int length) override
    {
        rawPeriod = period;
        raw = QByteArray(reinterpret_cast<const char*>(data), length);
    }

    int knownSensor = 5001;
    std::vector<std::pair<double, double>> runs;
    std::vector<int> selected;
    std::vector<Value> values;
    // The values -1 here and -1.0 in rawPeriod mean that the matching callback has not come.
    int macroID = -1;
    std::vector<double> parameters;
    double rawPeriod = -1.0;
    QByteArray raw;
};

// Lays out a record as a 16-bit kind, the payload length and then the payload. The length is 32
// bits wide if the kind has kLongLengthFlag set and 16 bits otherwise, so a payload above 65535
// bytes needs a flagged kind.
QByteArray RoamexRecord(int kind, const QByteArray& payload)
{
    LittleEndianWriter record;
    record.U16(kind);
    if (kind & RoamexLogReader::kLongLengthFlag)
        record.U32(uint32_t(payload.size()));
    else
        record.U16(payload.size());
    return record.Bytes(payload).Get();
}

// The long form of a time record, with 4 bytes of seconds and 2 of milliseconds: (1000, 250)
// stands for 1000.25.
QByteArray RoamexTime(uint32_t seconds, int milliseconds)
{
    return RoamexRecord(RoamexLogReader::Kind::Time,
                        LittleEndianWriter().U32(seconds).U16(milliseconds).Get());
}

QByteArray RoamexSensor(int id)
{
    return RoamexRecord(RoamexLogReader::Kind::Sensor, LittleEndianWriter().U16(id).U8(0).Get());
}

// Writes the format byte once, then 6 bytes an entry: a 16-bit id and the float's 4 bytes as they
// lie in memory. Two entries make a payload of 13 bytes.
QByteArray RoamexFloatValues(const std::vector<std::pair<int, float>>& entries)
{
    LittleEndianWriter payload;
    payload.U8(RoamexLogReader::kFloatFormat);
    for (const auto& entry : entries)
        payload.U16(entry.first).Bytes(&entry.second, 4);
    return RoamexRecord(RoamexLogReader::Kind::Values, payload.Get());
}

// Takes the array by value because Read wants a pointer to non-const bytes. The call to data()
// detaches the copy, so the caller's array cannot change.
RoamexRecordingHandler ReadRoamex(QByteArray bytes)
{
    RoamexRecordingHandler handler;
    RoamexLogReader::Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), handler);
    return handler;
}
} // namespace

TEST(RoamexLogReader, AShortTimeRecordCountsHundredthsAndEndsTheRunAtItsStart)
{
    // The payload has 5 bytes, not 6, and its last byte counts hundredths: 7 gives 0.07. The
    // record for 1100 would end the run if the first one were long, as the first row of the next
    // test shows.
    const QByteArray file =
        RoamexRecord(RoamexLogReader::Kind::Time, LittleEndianWriter().U32(1000).U8(7).Get()) +
        RoamexTime(1100, 0);
    const RoamexRecordingHandler handler = ReadRoamex(file);
    ASSERT_EQ(handler.runs.size(), 1u);
    EXPECT_DOUBLE_EQ(handler.runs[0].first, 1000.07);
    EXPECT_DOUBLE_EQ(handler.runs[0].second, 1000.07)
        << "only a long first time record looks at the file's end";
}

TEST(RoamexLogReader, TheClosingTimeRecordEndsTheRunOnlyWithinAMillionSeconds)
{
    struct Row
    {
        const char* name;
        uint32_t last;
        double end;
    };
    // The run starts at 1000.25. An end at 1001000 is 999,999.75 seconds later and is accepted,
    // while 2001000 is too far and 999 lies before the start, so both fall back to the start
    // itself.
    const Row rows[] = {{"one hundred seconds later", 1100, 1100.0},
                        {"a million seconds later", 1001000, 1001000.0},
                        {"two million seconds later", 2001000, 1000.25},
                        {"before the start", 999, 1000.25}};
    for (const Row& row : rows)
    {
        const RoamexRecordingHandler handler = ReadRoamex(RoamexTime(1000, 250) + RoamexTime(row.last, 0));
        ASSERT_EQ(handler.runs.size(), 1u) << row.name;
        EXPECT_DOUBLE_EQ(handler.runs[0].second, row.end) << row.name;
    }
}

TEST(RoamexLogReader, ValuesGoToTheSelectedSensorAtTheTimeSinceTheRunStarted)
{
    const float infinite = std::numeric_limits<float>::infinity();
    // Of the five values written, 9.0 comes before a sensor is selected and 8.0 follows sensor 7,
    // which the handler refuses. That leaves 1.5 and minus infinity at time 0 and 4.0 at 502.5 -
    // 500 = 2.5.
    const QByteArray file = RoamexFloatValues({{1, 9.0f}}) + RoamexTime(500, 0) + RoamexSensor(5001) +
                            RoamexFloatValues({{1, 1.5f}, {2, -infinite}}) + RoamexTime(502, 500) +
                            RoamexFloatValues({{2, 4.0f}}) + RoamexSensor(7) + RoamexFloatValues({{1, 8.0f}});
    const RoamexRecordingHandler handler = ReadRoamex(file);
    ASSERT_EQ(handler.values.size(), 3u) << "values before any sensor and of an unknown one are skipped";
    EXPECT_EQ(handler.values[0].id, 1);
    EXPECT_DOUBLE_EQ(handler.values[0].time, 0.0);
    EXPECT_DOUBLE_EQ(handler.values[0].value, 1.5);
    // Minus infinity arrives as the lowest finite double, so receivers get a number they can
    // compute with.
    EXPECT_EQ(handler.values[1].value, -std::numeric_limits<double>::max());
    EXPECT_DOUBLE_EQ(handler.values[2].time, 2.5);
    EXPECT_EQ(handler.selected, (std::vector<int>{5001, 7}));
}

TEST(RoamexLogReader, DoubleValuesTakeTenBytesAnEntry)
{
    LittleEndianWriter payload;
    const double a = 0.125;
    const double b = -3.0;
    // Format 2 stores a 16-bit id and an 8-byte double. After the format byte come two entries of
    // 10 bytes, and the final 0xEE is too short for a third, so it must not yield a value.
    payload.U8(2).U16(4).Bytes(&a, 8).U16(5).Bytes(&b, 8).U8(0xEE);
    const RoamexRecordingHandler handler =
        ReadRoamex(RoamexSensor(5001) + RoamexRecord(RoamexLogReader::Kind::Values, payload.Get()));
    ASSERT_EQ(handler.values.size(), 2u);
    EXPECT_EQ(handler.values[1].id, 5);
    EXPECT_DOUBLE_EQ(handler.values[1].value, -3.0);
}

TEST(RoamexLogReader, UnknownKindsAreSkippedByTheirOwnLengthWord)
{
    // The value with id 3 arrives only if the reader lands exactly on the start of each following
    // record. The first payload of 70000 bytes does not fit a 16-bit length, so it also covers the
    // 32-bit one.
    const QByteArray file = RoamexSensor(5001) + RoamexRecord(0x8005, QByteArray(70000, '\x05')) +
                            RoamexRecord(RoamexLogReader::Kind::Text, QByteArray("note\0", 5)) +
                            RoamexRecord(RoamexLogReader::Kind::Word, LittleEndianWriter().U16(3).Get()) +
                            RoamexFloatValues({{3, 2.0f}});
    const RoamexRecordingHandler handler = ReadRoamex(file);
    ASSERT_EQ(handler.values.size(), 1u);
    EXPECT_EQ(handler.values[0].id, 3);
}

TEST(RoamexLogReader, MacroParametersAreFixedPointAndAtMostSixteen)
{
    LittleEndianWriter payload;
    // The measurement id comes first, then twenty 32-bit numbers with 16 fraction bits. The first
    // is 32768 / 65536 = 0.5 and the sixteenth 16 * 32768 / 65536 = 8.0; the last four are
    // dropped.
    payload.U16(2);
    for (int i = 0; i < 20; ++i)
        payload.U32(uint32_t((i + 1) * 32768));
    const RoamexRecordingHandler handler = ReadRoamex(RoamexRecord(7, payload.Get()));
    EXPECT_EQ(handler.macroID, 2);
    ASSERT_EQ(handler.parameters.size(), 16u);
    EXPECT_DOUBLE_EQ(handler.parameters[0], 0.5);
    EXPECT_DOUBLE_EQ(handler.parameters[15], 8.0);
}

TEST(RoamexLogReader, ALengthBeyondTheFileIsCutToItsEnd)
{
    KavriTest::LogRecorder log;
    const float period = 0.05f;
    QByteArray file =
        RoamexSensor(5001) +
        RoamexRecord(RoamexLogReader::Kind::Period, QByteArray(reinterpret_cast<const char*>(&period), 4));
    // The header is written by hand because RoamexRecord would store the true length. It claims
    // 1000 bytes where 3 follow, and those 3 must still be delivered.
    file += LittleEndianWriter().U16(RoamexLogReader::Kind::RawSamples).U32(1000).Get() +
            QByteArray("\x01\x02\x03", 3);
    const RoamexRecordingHandler handler = ReadRoamex(file);
    EXPECT_TRUE(log.Contains("RetrieveLoggedRoamexData: Block count too large."));
    EXPECT_EQ(handler.raw, QByteArray("\x01\x02\x03", 3));
    EXPECT_FLOAT_EQ(float(handler.rawPeriod), 0.05f);
}
